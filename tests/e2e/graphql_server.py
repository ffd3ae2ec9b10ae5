"""Small stand-ins for the code hosts' APIs on a loopback address: GitHub's
GraphQL, GitLab's GraphQL and REST, Forgejo's REST. Each answers the
repository requests of `vet -repos` from a table and records every request.
Used by the end-to-end tests and the repository benchmark."""

import datetime
import json
import re
import threading
import time
import urllib.parse
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

import harness

# One alias of the query: rN: repository(owner: "...", name: "...").
ALIAS = re.compile(r'(r\d+): repository\(owner: ("(?:[^"\\]|\\.)*"), '
                   r'name: ("(?:[^"\\]|\\.)*")\)')
# GitLab's projects(fullPaths: [...], first: N).
FULL_PATHS = re.compile(r'projects\(fullPaths: \[(.*?)\], first: \d+\)')
# Ten days ago: a commit that no stale rule minds.
RECENT = (datetime.datetime.now(datetime.timezone.utc)
          - datetime.timedelta(days=10)).strftime("%Y-%m-%dT%H:%M:%SZ")


def graphql_string(literal):
    """The value of a GraphQL string literal (its escapes are JSON's)."""
    return json.loads(literal)


def repository(name_with_owner, archived=False, disabled=False,
               committed=RECENT, pushed=RECENT):
    """The data of one found repository."""
    branch = None
    if committed is not None:
        branch = {"target": {"committedDate": committed}}
    return {"nameWithOwner": name_with_owner, "isArchived": archived,
            "isDisabled": disabled, "pushedAt": pushed,
            "defaultBranchRef": branch}


class Request:
    def __init__(self, path, headers, body):
        self.path = path
        self.headers = headers  # names lower-cased
        self.body = body
        # "owner/name" of each alias, or each path of GitLab's fullPaths, in
        # order.
        self.asked = []
        try:
            query = json.loads(body)["query"]
            for _, owner, name in ALIAS.findall(query):
                self.asked.append(graphql_string(owner) + "/" +
                                  graphql_string(name))
            paths = FULL_PATHS.search(query)
            if paths:
                self.asked = json.loads("[" + paths.group(1) + "]")
        except (ValueError, KeyError, TypeError):
            pass


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    # The head and the body go in two writes: without this the body waits
    # for the client's delayed acknowledgement (some 40 ms).
    disable_nagle_algorithm = True

    def log_message(self, *args):
        pass

    def send(self, status, body, headers=()):
        data = body.encode() if isinstance(body, str) else body
        self.send_response(status)
        self.send_header("Content-Type", "application/json")
        for name, value in headers:
            self.send_header(name, value)
        self.send_header("Content-Length", str(len(data)))
        self.end_headers()
        self.wfile.write(data)

    def do_POST(self):
        length = int(self.headers.get("Content-Length", "0"))
        body = self.rfile.read(length).decode("utf-8", "replace")
        headers = {k.lower(): v for k, v in self.headers.items()}
        request = Request(self.path, headers, body)
        server = self.server
        number = server.record(request)
        if server.delay:
            time.sleep(server.delay)
        status, text, extra = server.answer(number, request)
        self.send(status, text, extra)

    def do_GET(self):
        headers = {k.lower(): v for k, v in self.headers.items()}
        request = Request(self.path, headers, "")
        server = self.server
        server.record(request)
        if server.delay:
            time.sleep(server.delay)
        status, text, extra = server.answer_get(request)
        self.send(status, text, extra)


class ApiServer(harness.LocalServer, ThreadingHTTPServer):
    """What the stand-ins share: the record of every request, in order, a
    delay before each answer (`delay`, seconds), and `fail_when(request)`,
    which may give an answer (status, body, headers) instead of the
    table's. It serves from its making."""

    request_queue_size = 64

    def __init__(self, address=harness.LOOPBACK):
        super().__init__(Handler, address)
        self.lock = threading.Lock()
        self.requests = []
        self.table = {}
        self.delay = 0
        self.fail_when = None
        self.start()

    def record(self, request):
        with self.lock:
            self.requests.append(request)
            return len(self.requests)

    def asked(self):
        """Every request's repositories, in order."""
        with self.lock:
            return [request.asked for request in self.requests]

    # REST: the path before a repository's name, and how its name stands
    # in a Location (rest_name) and its data in a 200 answer (rest_answer).
    rest_prefix = None

    def answer_get(self, request):
        """A REST answer from the table: "gone" a 404, ("moved", NEW) a 301
        to NEW's own address, else the repository's data."""
        prefix = self.rest_prefix
        if prefix is None or not request.path.startswith(prefix):
            return 200, "{}", []
        asked = urllib.parse.unquote(request.path[len(prefix):])
        request.asked = [asked]
        failed = self.failed(request)
        if failed is not None:
            return failed
        entry = self.table.get(asked.lower())
        if entry == "gone":
            return 404, json.dumps({"message": "404 Not Found"}), []
        if isinstance(entry, tuple):
            return 301, "", [("Location", self.origin + prefix +
                              self.rest_name(entry[1]))]
        return 200, json.dumps(self.rest_answer(asked, entry)), []

    def failed(self, request):
        return None if self.fail_when is None else self.fail_when(request)


def project(full_path, archived=False, active=RECENT):
    """A GitLab project as its GraphQL answer gives it."""
    return {"fullPath": full_path, "archived": archived,
            "lastActivityAt": active}


class GitlabServer(ApiServer):
    """GitLab's GraphQL (/api/graphql) and REST (/api/v4/projects/PATH)
    from `table`, a path in lower case to project() data, "gone" (neither
    holds it: REST 404) or ("moved", NEW) (GraphQL does not hold it, REST
    answers 301 to NEW's own address); a path not in the table is found as
    asked."""

    @property
    def url(self):
        return self.origin

    def answer(self, number, request):
        failed = self.failed(request)
        if failed is not None:
            return failed
        nodes = []
        for asked in request.asked:
            entry = self.table.get(asked.lower())
            if entry is None:
                nodes.append(project(asked))
            elif isinstance(entry, dict):
                nodes.append(entry)
        return 200, json.dumps({"data": {"projects": {"nodes": nodes}}}), []

    rest_prefix = "/api/v4/projects/"

    @staticmethod
    def rest_name(name):
        return urllib.parse.quote(name, safe="")

    @staticmethod
    def rest_answer(asked, entry):
        found = entry if isinstance(entry, dict) else project(asked)
        return {"path_with_namespace": found["fullPath"],
                "archived": found["archived"],
                "last_activity_at": found["lastActivityAt"]}


def forgejo_repository(full_name, archived=False, updated=RECENT):
    """A Forgejo repository as its REST answer gives it."""
    return {"full_name": full_name, "archived": archived,
            "updated_at": updated}


class ForgejoServer(ApiServer):
    """Forgejo's REST (/api/v1/repos/OWNER/REPO) from `table`, "owner/repo"
    in lower case to forgejo_repository() data, "gone" (404) or ("moved",
    NEW) (a 301 to NEW's address); a repository not in the table is found
    as asked."""

    @property
    def url(self):
        return self.origin

    rest_prefix = "/api/v1/repos/"

    @staticmethod
    def rest_name(name):
        return name

    @staticmethod
    def rest_answer(asked, entry):
        return entry if isinstance(entry, dict) else forgejo_repository(asked)


class GraphQlServer(ApiServer):
    """Answers each alias from `table` ("owner/name" in lower case to the
    data of repository(), "gone" for NOT_FOUND, or ("error", TYPE)); a
    repository not in the table is found as asked, healthy. `script` maps a
    request's number (from 1) to (status, body, headers) given instead;
    `fail_when(request)` may give such an answer too. With `quota` set, the
    answers count it down in X-RateLimit-Remaining, and once it is spent
    every request is refused with 403. It serves from its making."""

    def __init__(self, address=harness.LOOPBACK):
        self.script = {}
        self.quota = None
        self.reset = 1767229200  # 2026-01-01T01:00:00Z
        super().__init__(address)

    @property
    def url(self):
        return self.origin + "/graphql"

    def quota_headers(self):
        """Takes one request from the quota; its headers, and whether the
        quota was spent before."""
        with self.lock:
            if self.quota is None:
                return [], False
            spent = self.quota <= 0
            if not spent:
                self.quota -= 1
            return [("X-RateLimit-Remaining", str(max(self.quota, 0))),
                    ("X-RateLimit-Reset", str(self.reset))], spent

    def answer(self, number, request):
        headers, spent = self.quota_headers()
        if spent:
            return 403, json.dumps({"errors": [
                {"type": "RATE_LIMITED",
                 "message": "API rate limit exceeded"}]}), headers
        scripted = self.script.get(number)
        if scripted is None and self.fail_when is not None:
            scripted = self.fail_when(request)
        if scripted is not None:
            status, body, extra = scripted
            return status, body, list(extra) + headers
        data, errors = {}, []
        for i, asked in enumerate(request.asked):
            alias = "r%d" % i
            entry = self.table.get(asked.lower(), None)
            if entry is None:
                data[alias] = repository(asked)
            elif entry == "gone":
                data[alias] = None
                errors.append({"type": "NOT_FOUND", "path": [alias],
                               "message": "Could not resolve to a "
                                          "Repository with the name '%s'."
                                          % asked})
            elif isinstance(entry, tuple):
                data[alias] = None
                errors.append({"type": entry[1], "path": [alias],
                               "message": "refused"})
            else:
                data[alias] = entry
        document = {"data": data}
        if errors:
            document["errors"] = errors
        return 200, json.dumps(document), headers
