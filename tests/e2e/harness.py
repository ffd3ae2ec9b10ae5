"""Shared helpers for the end-to-end tests: scratch directories, runs of
the built programs with piped input, and the local servers that stand in
for the web, every wait bounded."""

import os
import shutil
import socket
import subprocess
import sys
import tempfile
import threading
import time
import unittest

ENLIST = os.environ.get("ENLIST", "enlist")
TABULATE = os.environ.get("TABULATE", "tabulate")
EXAMPLE_DIR = os.environ.get("EXAMPLE_DIR", "")
TIMEOUT = 60  # seconds for any one run of a program
MIB = 1 << 20
# Runs under a limit of their address space, with prlimit; not under the
# sanitizers, which reserve far more of it than a run uses.
PRLIMIT = shutil.which("prlimit")
SANITIZED = os.environ.get("ENLIST_SANITIZED") == "1"
ADDRESS_SPACE_LIMITED = bool(PRLIMIT) and not SANITIZED
NOT_LIMITED = "prlimit is not installed, or the build is sanitized"
SERVER_WAIT = 10  # seconds for a server's thread to end once stopped
LOOPBACK = "127.0.0.1"


def enlist_usage(program=ENLIST):
    """The usage text of enlist, invoked as `program`, as bytes."""
    return ("Usage of %s:\n"
            "  -desc string\n"
            "    \tthe description, in place of its prompt or the page's"
            " title\n"
            "  -edit string\n"
            "    \tchange the entry of this name: only what the other options"
            " give\n"
            "  -import string\n"
            "    \tadd every tool of this Markdown list, keeping every entry"
            " stored\n"
            "  -isFirst\n"
            "    \tif you add new type, it use\n"
            "  -method string\n"
            "    \tthe method, in place of its prompt\n"
            "  -name string\n"
            "    \tthe entry's name, in place of its prompt or the"
            " repository's name\n"
            "  -remove string\n"
            "    \tremove the entry of this name, and do nothing else\n"
            "  -type string\n"
            "    \tthe type, a line of type.lst, in place of the menu\n"
            "  -url string\n"
            "    \tany url\n"
            "  -version\n"
            "    \tprint the version\n" % program).encode()


class Result:
    def __init__(self, returncode, stdout, stderr):
        self.returncode = returncode
        self.stdout = stdout
        self.stderr = stderr

    def __repr__(self):
        return "Result(rc=%r, stdout=%r, stderr=%r)" % (
            self.returncode, self.stdout, self.stderr)


def is_root():
    return os.geteuid() == 0


def _command(program, args, env, as_nobody, argv0):
    """The argument list, executable and environment of a run."""
    full_env = {k: v for k, v in os.environ.items()
                if k.lower() not in ("http_proxy", "https_proxy", "no_proxy",
                                     "all_proxy", "request_method")}
    if env:
        full_env.update(env)
    cmd = [program] + list(args)
    executable = None
    if argv0 is not None:
        executable = program
        cmd[0] = argv0
    if as_nobody and is_root():
        setpriv = shutil.which("setpriv")
        cmd = [setpriv, "--reuid=65534", "--regid=65534", "--clear-groups",
               "--"] + ([program] + list(args))
        executable = None
    return cmd, executable, full_env


def run(program, args=(), cwd=None, stdin=b"", env=None, as_nobody=False,
        argv0=None):
    """Runs `program` with `args` in `cwd`, feeding `stdin` (bytes) and
    returning a Result with the raw output bytes. `env` entries are added to
    a clean environment (proxy variables removed unless given). With
    `as_nobody`, a root caller runs the program as the user nobody."""
    cmd, executable, full_env = _command(program, args, env, as_nobody, argv0)
    proc = subprocess.run(cmd, cwd=cwd, input=stdin, capture_output=True,
                          env=full_env, timeout=TIMEOUT, executable=executable)
    return Result(proc.returncode, proc.stdout, proc.stderr)


def run_limited(space, program, args=(), cwd=None, stdin=b""):
    """Runs `program` as run() does, within `space` bytes of address space
    (prlimit --as)."""
    return run(PRLIMIT, ["--as=%d" % space, program] + list(args), cwd=cwd,
               stdin=stdin)


def least_space(runs_through, low=8 * MIB, high=1024 * MIB):
    """The least address space, to a MiB, for which `runs_through(space)`
    (a run within `space`) says the run came to its normal end: `high`
    must be enough and `low` not."""
    while high - low > MIB:
        middle = (low + high) // 2
        if runs_through(middle):
            high = middle
        else:
            low = middle
    return high


def run_stdin_closed(program, args=(), cwd=None, env=None):
    """Runs `program` the way run() runs it, but with its standard input
    closed, so that a run that reads nothing is told from one that reads."""
    cmd, _, full_env = _command(program, args, env, False, None)
    proc = subprocess.run(["sh", "-c", 'exec "$@" <&-', "sh"] + cmd, cwd=cwd,
                          stdin=subprocess.DEVNULL, capture_output=True,
                          env=full_env, timeout=TIMEOUT)
    return Result(proc.returncode, proc.stdout, proc.stderr)


def start(program, args=(), cwd=None, env=None, as_nobody=False,
          stdout=subprocess.PIPE):
    """Starts `program` the way run() runs it, its standard input and error
    piped, and returns the Popen; the caller finishes it with finish()."""
    cmd, _, full_env = _command(program, args, env, as_nobody, None)
    return subprocess.Popen(cmd, cwd=cwd, stdin=subprocess.PIPE,
                            stdout=stdout, stderr=subprocess.PIPE,
                            env=full_env)


def finish(proc, stdin=b""):
    """Feeds `stdin` to a process from start() and waits for its end, at
    most TIMEOUT seconds; returns its Result."""
    try:
        out, err = proc.communicate(stdin, timeout=TIMEOUT)
    except subprocess.TimeoutExpired:
        proc.kill()
        proc.communicate()
        raise
    return Result(proc.returncode, out, err)


class TmuxTerminal:
    """A terminal of the test's own: a tmux server on its own socket, so that
    no other session is touched, killed when the test ends. Its one session
    "t" runs a command; every call waits at most `wait` seconds."""

    def __init__(self, test, name, wait):
        self.test = test
        self.wait = wait
        self.socket = "%s-%d" % (name, os.getpid())
        test.addCleanup(subprocess.run,
                        ["tmux", "-L", self.socket, "kill-server"],
                        capture_output=True, timeout=wait)

    def tmux(self, *args):
        return subprocess.run(["tmux", "-L", self.socket] + list(args),
                              capture_output=True, check=True,
                              timeout=self.wait, text=True).stdout

    def start(self, command, columns, rows):
        """Runs `command` with sh in a pane of `columns` by `rows`."""
        self.tmux("new-session", "-d", "-s", "t", "-x", str(columns), "-y",
                  str(rows), "sh", "-c", command)

    def screen(self):
        return self.tmux("capture-pane", "-p", "-t", "t")

    def wait_for(self, text):
        """Returns the screen once it shows `text`; fails the test when it
        does not within the wait."""
        deadline = time.monotonic() + self.wait
        while True:
            shown = self.screen()
            if text in shown:
                return shown
            if time.monotonic() > deadline:
                self.test.fail("%r never appeared; the screen:\n%s"
                               % (text, shown))
            time.sleep(0.05)

    def type_line(self, text):
        self.tmux("send-keys", "-t", "t", "-l", text)
        self.tmux("send-keys", "-t", "t", "Enter")


class ScratchTestCase(unittest.TestCase):
    """A test case with a fresh scratch directory in self.dir, readable by
    every user so that tests can run a program as nobody."""

    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="e2e-")
        os.chmod(self.dir, 0o777)
        self.addCleanup(shutil.rmtree, self.dir, ignore_errors=True)

    def path(self, name):
        return os.path.join(self.dir, name)

    def write(self, name, data, mode=None):
        """Writes `data` (bytes or str) to the scratch file `name`."""
        if isinstance(data, str):
            data = data.encode()
        full = self.path(name)
        os.makedirs(os.path.dirname(full), exist_ok=True)
        with open(full, "wb") as f:
            f.write(data)
        if mode is not None:
            os.chmod(full, mode)
        return full

    def read(self, name):
        with open(self.path(name), "rb") as f:
            return f.read()

    def exists(self, name):
        return os.path.lexists(self.path(name))

    def listdir(self):
        return sorted(os.listdir(self.dir))


class LocalServer:
    """Put before a socketserver server class (ThreadingHTTPServer,
    ThreadingTCPServer): the server listens on a free port of `host`, an
    address of the loopback range, serves each connection in a thread of
    its own from start() to stop(), and never makes a test wait longer than
    SERVER_WAIT for its end. A connection that the program closes at will
    (after a redirect's head, say) is no fault of the test: an OSError of a
    handler is dropped, any other error told."""

    daemon_threads = True

    def __init__(self, handler, host=LOOPBACK):
        super().__init__((host, 0), handler)
        self.thread = None

    def start(self):
        """Serves from a thread of its own; returns the server."""
        self.thread = threading.Thread(target=self.serve_forever,
                                       kwargs={"poll_interval": 0.05},
                                       daemon=True)
        self.thread.start()
        return self

    def stop(self):
        if self.thread is not None:
            self.shutdown()
            self.thread.join(SERVER_WAIT)
            self.thread = None
        self.server_close()

    def handle_error(self, request, client_address):
        if not isinstance(sys.exc_info()[1], OSError):
            super().handle_error(request, client_address)

    @property
    def port(self):
        return self.server_address[1]

    @property
    def origin(self):
        """"http://<host>:<port>", the server's URL without a path."""
        return "http://%s:%d" % (self.server_address[0], self.port)


def serve(test, server):
    """Starts `server` (a LocalServer) for the run of `test`, stopped in its
    cleanup; returns the server."""
    server.start()
    test.addCleanup(server.stop)
    return server


def closed_port(host=LOOPBACK):
    """A port of `host` on which nothing listens: one just freed."""
    with socket.socket() as sock:
        sock.bind((host, 0))
        return sock.getsockname()[1]
