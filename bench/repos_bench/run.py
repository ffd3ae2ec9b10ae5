#!/usr/bin/env python3
"""The repository benchmark: `vet -repos` over 2,000 repositories of GitHub,
1,000 of GitLab and 200 of Forgejo.

A generated list directory whose 2,000 entries link repository pages of the
code host, checked against the GraphQL stand-in of the end-to-end tests
(tests/e2e/graphql_server.py) on 127.0.0.1, which answers each request after
300 ms. The first run starts with no cache file and keeps its answers in
one (-cache); the second runs on that warm cache. Reports for each run the
requests the server saw, the wall time and the peak memory, beside the
targets: at most 20 requests and 1.25 x 20 x 0.3 s / 2 = 3.75 s cold, no
request and under 0.2 s warm, under 30 MiB.

Then two lists of the other hosts, each run cold against its stand-in,
beside the floor (the requests at the most in flight, end to end) and the
targets: 1,000 GitLab projects answered after 300 ms, at most 20 GraphQL
requests and 1.25 x 20 x 0.3 s / 2 = 3.75 s; 200 Forgejo repositories
answered after 100 ms, one request each, 1.25 x 200 x 0.1 s / 4 = 6.25 s;
both under 30 MiB.

Run by hand from a build (any build of vet and tabulate will do):
  bench/repos_bench/run.py [--build build] [--scratch DIR] [--runs N]
"""

import argparse
import importlib.util
import json
import os
import shutil
import statistics
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(
    os.path.abspath(__file__))))
sys.path.insert(0, os.path.join(ROOT, "tests", "e2e"))

from graphql_server import (ForgejoServer, GitlabServer,  # noqa: E402
                            GraphQlServer)

# The list writer and the timed run of the link benchmark, whose script has
# the same name.
_spec = importlib.util.spec_from_file_location(
    "link_bench", os.path.join(ROOT, "bench", "link_bench", "run.py"))
link_bench = importlib.util.module_from_spec(_spec)
_spec.loader.exec_module(link_bench)

REPOS = 2000
DELAY = 0.3
IN_FLIGHT, BATCH = 2, 100  # vet's
MAX_REQUESTS = 20
MAX_COLD = 1.25 * (REPOS / BATCH) * DELAY / IN_FLIGHT
MAX_WARM = 0.2
MAX_MIB = 30


def find(build, name):
    for folder in ("vet", "tabulate", "."):
        path = os.path.abspath(os.path.join(build, folder, name))
        if os.path.isfile(path) and os.access(path, os.X_OK):
            return path
    return None


# The other hosts: (name, stand-in, link host, link path, repositories,
# delay, requests in flight, repositories a request, kind).
OTHER_HOSTS = [
    ("gitlab", GitlabServer, "gitlab.com", "group-%02d/sub/tool-%04d", 1000,
     0.3, 2, 50, "gitlab"),
    ("forgejo", ForgejoServer, "codeberg.org", "owner-%02d/tool-%04d", 200,
     0.1, 4, 1, "forgejo"),
]


def write_list(folder, api, tabulate, links=None, hosts=None):
    """A list directory of REPOS repository entries (or `links`), README up
    to date, and a vet.json that points repos.api at the stand-in (and
    repos.hosts as `hosts` gives them)."""
    if os.path.exists(folder):
        shutil.rmtree(folder)
    link_bench.write_list(folder, links or [
        "https://github.com/owner-%02d/tool-%04d" % (i % 97, i)
        for i in range(REPOS)], tabulate)
    with open(os.path.join(folder, "vet.json"), "w") as f:
        json.dump({"repos": {"api": api, "hosts": hosts or {}}}, f)


def other_host(vet, tabulate, scratch, env, runs, host):
    """The cold runs of one other host; its line of the table, and whether
    it met its targets."""
    (name, server_class, link_host, path, count, delay, in_flight, batch,
     kind) = host
    server = server_class()
    server.delay = delay
    folder = os.path.join(scratch, name)
    write_list(folder, "https://api.github.com/graphql", tabulate,
               ["https://%s/%s" % (link_host, path % (i % 97, i))
                for i in range(count)],
               {link_host: {"kind": kind, "api": server.url}})
    requests_needed = -(-count // batch)
    floor = -(-requests_needed // in_flight) * delay
    most = 1.25 * requests_needed * delay / in_flight
    measured = []
    for _ in range(runs):
        before = len(server.requests)
        output, status, wall, peak = link_bench.timed([vet, "-repos"], folder,
                                                      env)
        summary = output.strip().splitlines()[-1]
        expected = ("%d entries, 0 problems, 0 warnings, %d repositories "
                    "checked (%s %d)" % (count, count, link_host, count))
        if status != 0 or summary != expected:
            server.stop()
            sys.exit("run.py: unexpected %s run (exit %d): %s"
                     % (name, status, output[-2000:]))
        measured.append((len(server.requests) - before, wall, peak))
    server.stop()
    requests = max(r for r, _, _ in measured)
    wall = statistics.median(w for _, w, _ in measured)
    peak = max(p for _, _, p in measured)
    ok = requests <= requests_needed and wall <= most and peak < MAX_MIB
    line = ("%-7s %6d %9d %9.3f %9.3f %10.1f   <= %d requests, <= %.2f s, "
            "< %d MiB%s" % (name, count, requests, floor, wall, peak,
                            requests_needed, most, MAX_MIB,
                            "" if ok else "  MISSED"))
    return line, ok



def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--build", default=os.path.join(ROOT, "build"))
    parser.add_argument("--scratch", default="/tmp/repos_bench")
    parser.add_argument("--runs", type=int, default=3,
                        help="pairs of a cold and a warm run; medians shown")
    options = parser.parse_args()
    if not os.path.exists("/usr/bin/time"):
        sys.exit("run.py: needs /usr/bin/time (Debian package time)")
    vet, tabulate = find(options.build, "vet"), find(options.build, "tabulate")
    if vet is None or tabulate is None:
        sys.exit("run.py: no vet or tabulate in %s" % options.build)

    server = GraphQlServer()
    server.delay = DELAY
    folder = os.path.join(options.scratch, "list")
    write_list(folder, server.url, tabulate)
    cache = os.path.join(options.scratch, "cache.json")
    env = {k: v for k, v in os.environ.items()
           if k.lower() not in ("http_proxy", "https_proxy", "all_proxy",
                                "no_proxy", "gh_token", "gitlab_token",
                                "codeberg_token")}
    env["GITHUB_TOKEN"] = "benchmark-token"
    command = [vet, "-repos", "-cache", cache]

    runs = {"cold": [], "warm": []}
    for _ in range(options.runs):
        for kind in ("cold", "warm"):
            if kind == "cold" and os.path.exists(cache):
                os.remove(cache)
            before = len(server.requests)
            output, status, wall, peak = link_bench.timed(command, folder, env)
            requests = len(server.requests) - before
            summary = output.strip().splitlines()[-1]
            # A missing cache file is a silent cold start.
            expected = "%d entries, 0 problems, 0 warnings, %d repositories " \
                       "checked" % (REPOS, REPOS)
            if status != 0 or summary != expected:
                server.stop()
                sys.exit("run.py: unexpected %s run (exit %d): %s"
                         % (kind, status, output[-2000:]))
            runs[kind].append((requests, wall, peak))
    server.stop()

    limits = {"cold": (MAX_REQUESTS, MAX_COLD), "warm": (0, MAX_WARM)}
    print("%d repositories, answers after %.0f ms, %d runs each (medians)"
          % (REPOS, DELAY * 1000, options.runs))
    print("%-5s %9s %9s %10s   %s" % ("run", "requests", "wall s",
                                       "peak MiB", "targets"))
    met = True
    for kind in ("cold", "warm"):
        requests = max(r for r, _, _ in runs[kind])
        wall = statistics.median(w for _, w, _ in runs[kind])
        peak = max(p for _, _, p in runs[kind])
        most, slowest = limits[kind]
        ok = requests <= most and wall < slowest and peak < MAX_MIB
        met = met and ok
        print("%-5s %9d %9.3f %10.1f   <= %d requests, < %.2f s, < %d MiB%s"
              % (kind, requests, wall, peak, most, slowest, MAX_MIB,
                 "" if ok else "  MISSED"))

    print()
    print("other hosts, cold, %d runs each (medians)" % options.runs)
    print("%-7s %6s %9s %9s %9s %10s   %s" % (
        "host", "repos", "requests", "floor s", "wall s", "peak MiB",
        "targets"))
    for host in OTHER_HOSTS:
        line, ok = other_host(vet, tabulate, options.scratch, env,
                              options.runs, host)
        met = met and ok
        print(line)
    return 0 if met else 1


if __name__ == "__main__":
    sys.exit(main())
