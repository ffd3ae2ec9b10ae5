"""action.yml run as a runner runs a composite action: each step's `if:`
evaluated, its `${{ }}` expressions substituted, its `run:` block given to
bash with the GITHUB_* and RUNNER_* variables set, its outputs and path
lines read back, and actions/cache/restore and actions/cache/save played by
a store of this test's own. The action's release is served from 127.0.0.1;
cmake, sudo and apt-get are stubs that record their calls (the stub cmake
"installs" the programs of this build), so that a build from source is
seen without compiling."""

import io
import itertools
import json
import os
import re
import shutil
import subprocess
import tarfile
import tempfile
import unittest

import harness
import package_test
import vet_links_test
import vet_test

try:
    import yaml
except ImportError:
    raise SystemExit("needs PyYAML: tools/deps.sh --test installs python3-yaml")

SOURCE_DIR = os.environ.get("SOURCE_DIR", "")
STEP_TIMEOUT = 120  # seconds for any one step
VERSION = "1.2.3"  # of the release served; any version will do
ARCHIVE = package_test.archive_name(VERSION)
# The saved paths come back whole, links and all.
EXTRACT = ({"filter": "fully_trusted"} if hasattr(tarfile, "data_filter")
           else {})
PROGRAMS = {"enlist": harness.ENLIST, "tabulate": harness.TABULATE,
            "vet": vet_test.VET}

# Stubs that append their arguments to $STUB_LOG, one JSON list a line.
# sudo and dpkg-query then run their command; the stub cmake makes the
# --install prefix's bin/ of links to this build's programs.
STUB = """#!/usr/bin/env bash
python3 -c 'import json, sys; print(json.dumps(sys.argv[1:]))' \
  "$(basename "$0")" "$@" >> "$STUB_LOG"
"""
STUBS = {
    "sudo": STUB + 'exec "$@"\n',
    "apt-get": STUB,
    # tools/deps.sh asks it first, whoever runs it.
    "dpkg-query": STUB + 'PATH=${PATH#*"$STUB_DIR":} exec dpkg-query "$@"\n',
    "cmake": STUB + """if [[ "$1" == --install ]]; then
  mkdir -p "$4/bin"
  ln -sf "$STUB_ENLIST" "$4/bin/enlist"
  ln -sf "$STUB_TABULATE" "$4/bin/tabulate"
  ln -sf "$STUB_VET" "$4/bin/vet"
fi
""",
}


# The expressions of `if:` and `${{ }}`: literals, context paths, ==, !=,
# !, &&, ||, parentheses and the status functions. Anything else fails the
# test, so that a new kind of expression in action.yml is noticed here.
TOKEN = re.compile(r"\s*(?:('(?:[^']|'')*')|([A-Za-z_][\w.-]*\(\))|"
                   r"([A-Za-z_][\w-]*(?:\.[\w-]+)*)|(==|!=|&&|\|\||!|\(|\)))")


class Expression:

    def __init__(self, text, context, failed):
        self.tokens, at = [], 0
        text = text.strip()
        while at < len(text):
            m = TOKEN.match(text, at)
            if not m or m.end() == at:
                raise ValueError("unknown expression: %r" % text)
            self.tokens.append(m.groups())
            at = m.end()
        self.context, self.failed, self.at = context, failed, 0
        self.status_checked = False

    def value(self):
        result = self.disjunction()
        if self.at != len(self.tokens):
            raise ValueError("trailing tokens in expression")
        return result

    def peek(self):
        return self.tokens[self.at][3] if self.at < len(self.tokens) else None

    def chain(self, operand, operator, combine):
        left = operand()
        while self.peek() == operator:
            self.at += 1
            left = combine(left, operand())
        return left

    def disjunction(self):
        return self.chain(self.conjunction, "||", lambda a, b: a or b)

    def conjunction(self):
        return self.chain(self.comparison, "&&", lambda a, b: a and b)

    def comparison(self):
        left = self.unary()
        while self.peek() in ("==", "!="):
            op = self.peek()
            self.at += 1
            right = self.unary()
            same = str(left).lower() == str(right).lower()
            left = same if op == "==" else not same
        return left

    def unary(self):
        if self.peek() == "!":
            self.at += 1
            return not self.unary()
        if self.peek() == "(":
            self.at += 1
            inner = self.disjunction()
            assert self.peek() == ")", "unbalanced parentheses"
            self.at += 1
            return inner
        literal, call, path, _ = self.tokens[self.at]
        self.at += 1
        if literal is not None:
            return literal[1:-1].replace("''", "'")
        if call is not None:
            self.status_checked = True
            return {"always()": True, "success()": not self.failed,
                    "failure()": self.failed}[call]
        node = self.context
        for part in path.split("."):
            node = node.get(part, "") if isinstance(node, dict) else ""
        return node


def substitute(text, context, failed):
    return re.sub(r"\$\{\{(.*?)\}\}",
                  lambda m: str(Expression(m.group(1), context,
                                           failed).value()), str(text))


class Run:
    """One run of the action: the steps that ran, their outputs and logs."""

    def __init__(self):
        self.outcomes = {}  # step name -> success, failure or skipped
        self.logs = {}      # step name -> its standard output and error
        self.saved = []     # keys saved to the cache store
        self.calls = []     # the stubs' argument lists

    def ran(self, name):
        return self.outcomes[name] != "skipped"


class ActionRunner:
    """Runs action.yml's steps for one job, as the runner would."""

    def __init__(self, test, action, workspace, store):
        self.test, self.action = test, action
        self.workspace, self.store = workspace, store
        self.run_ids = itertools.count(100)
        self.root = tempfile.mkdtemp(prefix="runner-")
        test.addCleanup(shutil.rmtree, self.root, ignore_errors=True)
        self.stubs = os.path.join(self.root, "stubs")
        os.makedirs(self.stubs)
        for name, text in STUBS.items():
            path = os.path.join(self.stubs, name)
            with open(path, "w") as f:
                f.write(text)
            os.chmod(path, 0o755)

    def run(self, inputs, action_ref, action_path, env=()):
        """Runs every step with `inputs` (the rest at their defaults); the
        action checked out at `action_path` as `action_ref`."""
        temp = tempfile.mkdtemp(prefix="temp-", dir=self.root)
        log = os.path.join(self.root, "stubs.log")
        open(log, "w").close()
        given = {name: declared.get("default", "")
                 for name, declared in self.action["inputs"].items()}
        given.update(inputs)
        context = {
            "inputs": given,
            "github": {"action_ref": action_ref,
                       "action_repository": "owner/catalogue-tools",
                       "job": "vet", "run_id": str(next(self.run_ids)),
                       "run_attempt": "1", "workspace": self.workspace},
            "runner": {"temp": temp, "os": "Linux"},
            "steps": {},
        }
        base_env = {k: v for k, v in os.environ.items()
                    if not k.startswith(("GITHUB_", "RUNNER_")) and
                    k.lower() not in ("http_proxy", "https_proxy",
                                      "no_proxy", "all_proxy")}
        base_env.update({
            "PATH": self.stubs + os.pathsep + os.environ["PATH"],
            "GITHUB_ACTION_PATH": action_path,
            "GITHUB_WORKSPACE": self.workspace,
            "GITHUB_ACTIONS": "true",
            "GITHUB_STEP_SUMMARY": os.path.join(temp, "summary.md"),
            "RUNNER_TEMP": temp, "RUNNER_OS": "Linux",
            "STUB_LOG": log, "STUB_DIR": self.stubs,
            "STUB_ENLIST": PROGRAMS["enlist"],
            "STUB_TABULATE": PROGRAMS["tabulate"],
            "STUB_VET": PROGRAMS["vet"],
        })
        base_env.update(env)
        paths = []
        result, failed = Run(), False
        for index, step in enumerate(self.action["runs"]["steps"]):
            name = step["name"]
            condition = Expression(step.get("if", "success()"), context,
                                   failed)
            go = condition.value()
            if not condition.status_checked:
                go = go and not failed
            if not go:
                result.outcomes[name] = "skipped"
                if "id" in step:
                    context["steps"][step["id"]] = {"outcome": "skipped",
                                                    "outputs": {}}
                continue
            if "uses" in step:
                outputs = self.cache_step(step, context, failed, result)
                ok = True
            else:
                ok, outputs = self.run_step(index, step, context, failed,
                                            base_env, paths, result)
            result.outcomes[name] = "success" if ok else "failure"
            failed = failed or not ok
            if "id" in step:
                context["steps"][step["id"]] = {
                    "outcome": result.outcomes[name], "outputs": outputs}
        with open(log) as f:
            result.calls = [json.loads(line) for line in f]
        return result

    def run_step(self, index, step, context, failed, base_env, paths, result):
        self.test.assertEqual(step.get("shell"), "bash", step["name"])
        self.test.assertNotIn("${{", step["run"],
                              "%s: expressions go in env" % step["name"])
        temp = context["runner"]["temp"]
        files = {kind: os.path.join(temp, "%s-%d" % (kind, index))
                 for kind in ("output", "path", "script")}
        for path in files.values():
            open(path, "w").close()
        with open(files["script"], "w") as f:
            f.write(step["run"])
        env = dict(base_env)
        env["PATH"] = os.pathsep.join(paths[::-1] + [base_env["PATH"]])
        env["GITHUB_OUTPUT"] = files["output"]
        env["GITHUB_PATH"] = files["path"]
        for key, value in step.get("env", {}).items():
            env[key] = substitute(value, context, failed)
        done = subprocess.run(
            ["bash", "--noprofile", "--norc", "-eo", "pipefail",
             files["script"]], cwd=self.workspace, env=env,
            capture_output=True, timeout=STEP_TIMEOUT)
        result.logs[step["name"]] = (done.stdout + done.stderr).decode(
            errors="replace")
        with open(files["path"]) as f:
            paths += [line.strip() for line in f if line.strip()]
        outputs = {}
        with open(files["output"]) as f:
            for line in f:
                key, _, value = line.rstrip("\n").partition("=")
                outputs[key] = value
        return done.returncode == 0, outputs

    def cache_step(self, step, context, failed, result):
        """actions/cache/restore and actions/cache/save on self.store, a
        dict from key to the saved path's bytes (a tar archive)."""
        uses = step["uses"].split("@")[0]
        args = {k: substitute(v, context, failed)
                for k, v in step.get("with", {}).items()}
        path = args["path"]
        if uses == "actions/cache/save":
            self.test.assertNotIn(args["key"], self.store, "a key saved twice")
            if os.path.exists(path):
                buffer = io.BytesIO()
                with tarfile.open(fileobj=buffer, mode="w") as tar:
                    tar.add(path, arcname="saved")
                self.store[args["key"]] = (path, buffer.getvalue())
                result.saved.append(args["key"])
            return {}
        self.test.assertEqual(uses, "actions/cache/restore")
        found = args["key"] if args["key"] in self.store else None
        if found is None and args.get("restore-keys"):
            prefixed = [k for k in self.store
                        if k.startswith(args["restore-keys"])]
            found = prefixed[-1] if prefixed else None  # the newest
        if found is None:
            return {}
        saved_path, data = self.store[found]
        self.test.assertEqual(saved_path.rsplit("/", 1)[-1],
                              path.rsplit("/", 1)[-1])
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with tarfile.open(fileobj=io.BytesIO(data)) as tar:
            for member in tar.getmembers():
                member.name = member.name.replace("saved", path, 1)
                tar.extract(member, "/", **EXTRACT)
        return {"cache-hit": str(found == args["key"]).lower(),
                "cache-primary-key": args["key"],
                "cache-matched-key": found}


class ReleaseHandler(vet_links_test.Handler):
    """The links' answers, and the files of `server.files` by path."""

    def do_GET(self):
        body = self.server.files.get(self.path)
        if body is None:
            super().do_GET()
            return
        self.server.record(self.path, None)
        self.send_response(200)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)


def tools_archive():
    """A release archive as tools/package.sh makes it: bin/ and share/man/
    holding this build's programs and the manual pages."""
    buffer = io.BytesIO()
    with tarfile.open(fileobj=buffer, mode="w:gz") as tar:
        for name, program in PROGRAMS.items():
            tar.add(os.path.realpath(program), arcname="bin/" + name)
            tar.add(os.path.join(SOURCE_DIR, "man", name + ".1"),
                    arcname="share/man/man1/%s.1" % name)
    return buffer.getvalue()


class ActionTest(vet_links_test.LinksTestCase):

    def setUp(self):
        vet_test.VetTestCase.setUp(self)  # with a server of its own
        self.server = vet_links_test.Server(ReleaseHandler)
        self.server.files = {}
        self.addCleanup(self.server.stop)
        with open(os.path.join(SOURCE_DIR, "action.yml")) as f:
            self.action = yaml.safe_load(f)
        self.store = {}
        shutil.copytree(harness.EXAMPLE_DIR, self.dir, dirs_exist_ok=True)
        done = harness.run(harness.TABULATE, cwd=self.dir)
        self.assertEqual(done.returncode, 0, done)
        self.runner = ActionRunner(self, self.action, self.dir, self.store)
        # The action's own checkout, as a runner keeps a downloaded one.
        self.checkout = os.path.join(self.runner.root, "_actions", "owner",
                                     "catalogue-tools", "main")
        shutil.copytree(SOURCE_DIR, self.checkout, ignore=shutil.ignore_patterns(
            ".git", "build*", "__pycache__"))

    def release(self, ref, archive, checksum):
        self.server.files.update({
            "/%s/%s" % (ref, ARCHIVE): archive,
            "/%s/%s.sha256" % (ref, ARCHIVE): ("%s  %s\n" % (
                checksum, ARCHIVE)).encode()})

    def run_action(self, ref, inputs=None, action_path=None, env=None):
        return self.runner.run(
            inputs or {}, ref, action_path or self.checkout,
            env=dict(env or {}, CATALOGUE_TOOLS_RELEASES=self.server.base))

    def assert_checked(self, run, outcome="success"):
        self.assertEqual(run.outcomes["Check the list"], outcome, run.logs)

    def assert_built(self, run):
        self.assertTrue(run.ran("Build and install the tools"), run.outcomes)
        self.assertIn("dpkg-query", [c[0] for c in run.calls])  # deps.sh
        cmake = [c for c in run.calls if c[0] == "cmake"]
        self.assertIn("-DSTATIC_DEPS=ON", cmake[0], cmake)
        self.assertEqual(cmake[-1][1], "--install", cmake)

    def test_release_with_its_checksum_is_used_without_a_build(self):
        archive = tools_archive()
        self.release("v" + VERSION, archive,
                     subprocess.run(["sha256sum"], input=archive,
                                    capture_output=True).stdout.split()[0]
                     .decode())
        run = self.run_action("v" + VERSION)
        self.assertEqual(run.outcomes["Download the tools of this release"],
                         "success", run.logs)
        for step in ("Key the build by the tools' sources and the system",
                     "Restore the built tools", "Install what the build needs",
                     "Build and install the tools", "Save the built tools"):
            self.assertEqual(run.outcomes[step], "skipped", step)
        self.assertEqual(run.calls, [])
        self.assert_checked(run)
        self.assertIn("4 entries, 0 problems", run.logs["Check the list"])

    def test_a_checksum_that_differs_fails_naming_both(self):
        archive = tools_archive()
        wrong = "0" * 64
        self.release("v" + VERSION, archive, wrong)
        run = self.run_action("v" + VERSION)
        step = "Download the tools of this release"
        self.assertEqual(run.outcomes[step], "failure", run.logs)
        actual = subprocess.run(["sha256sum"], input=archive,
                                capture_output=True).stdout.split()[0].decode()
        self.assertIn("::error::%s: checksum mismatch: %s.sha256 says %s, "
                      "the download has %s" % (ARCHIVE, ARCHIVE, wrong, actual),
                      run.logs[step])
        self.assert_checked(run, "skipped")
        self.assertEqual(run.calls, [])

    def test_a_checksum_without_its_archive_fails(self):
        self.release("v" + VERSION, b"", "0" * 64)
        del self.server.files["/v%s/%s" % (VERSION, ARCHIVE)]
        run = self.run_action("v" + VERSION)
        step = "Download the tools of this release"
        self.assertEqual(run.outcomes[step], "failure", run.logs)
        self.assertIn("::error::cannot download %s/v%s/%s (HTTP 404)" % (
            self.server.base, VERSION, ARCHIVE), run.logs[step])
        self.assertEqual(run.calls, [])

    def test_without_a_release_the_tools_are_built_and_saved(self):
        cases = [
            # ref, action path under _actions/, what the server is asked
            ("v9.9.9", True,
             ["/v9.9.9/%s.sha256" % package_test.archive_name("9.9.9")]),
            ("main", True, []),
            ("0123456789abcdef0123456789abcdef01234567", True, []),
            ("", False, []),  # uses: ./ in the action's own repository
        ]
        for ref, downloaded, asked in cases:
            with self.subTest(ref=ref):
                self.store.clear()
                self.server.requests.clear()
                path = self.checkout if downloaded else self.dir + "-own"
                if not downloaded and not os.path.exists(path):
                    shutil.copytree(self.checkout, path)
                    self.addCleanup(shutil.rmtree, path, ignore_errors=True)
                run = self.run_action(ref, action_path=path)
                self.assertEqual(
                    [p for p, _ in self.server.requests], asked)
                self.assert_built(run)
                self.assertEqual(run.saved, list(self.store))
                self.assertTrue(run.saved[0].startswith("catalogue-tools-"))
                self.assert_checked(run)

    def test_a_cache_hit_installs_and_builds_nothing(self):
        first = self.run_action("main")
        self.assert_built(first)
        second = self.run_action("main")
        self.assertEqual(second.outcomes["Restore the built tools"], "success")
        for step in ("Build and install the tools", "Save the built tools"):
            self.assertEqual(second.outcomes[step], "skipped", step)
        self.assertIn("nothing to install",
                      second.logs["Install what the build needs"])
        self.assertEqual(second.calls, [])
        self.assert_checked(second)

    def test_cached_tools_that_cannot_start_get_their_libraries(self):
        # As where a library was linked shared: the packages are installed.
        first = self.run_action("main", env={"STUB_VET": "/bin/false"})
        self.assert_built(first)
        second = self.run_action("main")
        self.assertEqual(second.outcomes["Build and install the tools"],
                         "skipped")
        self.assertIn("dpkg-query", [c[0] for c in second.calls])

    def test_a_red_run_still_saves_both_caches(self):
        self.write_linked_list([("alive", self.server.base + "/ok"),
                                ("dead", self.server.base + "/gone")])
        cache = os.path.join(self.runner.root, "vet-cache.json")
        inputs = {"args": "-links", "cache": cache}
        first = self.run_action("main", inputs)
        self.assert_checked(first, "failure")
        self.assertIn("::error file=data.json", first.logs["Check the list"])
        self.assertEqual(
            first.outcomes["Save vet's cache, whatever the check found"],
            "success")
        self.assertEqual([k.split("-")[0] for k in first.saved],
                         ["catalogue", "vet"], first.saved)
        os.remove(cache)
        self.server.requests.clear()
        second = self.run_action("main", inputs)
        # The built tools come back, and the newest vet cache: the live
        # link's verdict is reused, not asked again.
        self.assertEqual(second.calls, [])
        self.assertTrue(second.ran("Restore vet's cache"))
        self.assert_checked(second, "failure")
        self.assertEqual(self.server.count("/ok"), 0, self.server.requests)
        self.assertEqual(len(second.saved), 1)
        self.assertTrue(second.saved[0].startswith("vet-cache-vet-"))

    def test_without_the_cache_input_no_vet_cache(self):
        run = self.run_action("main")
        for step in ("Restore vet's cache",
                     "Save vet's cache, whatever the check found"):
            self.assertEqual(run.outcomes[step], "skipped", step)
        self.assertNotIn("-cache", run.logs["Check the list"])


if __name__ == "__main__":
    unittest.main()
