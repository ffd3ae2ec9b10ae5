#!/usr/bin/env python3
"""The link benchmark: `vet -links` beside curl's parallel mode and two link
checkers from npm.

1,000 links (or as many as --links says) over 50 hosts of the loopback range (127.0.0.2 to 127.0.0.51),
served by link_bench_server, which answers every request after 100 ms; a
tenth of the links are dead (404, 500, a closed connection) and a tenth
redirected. vet checks a generated list directory whose rows link the
1,000 URLs; markdown-link-check and linkinator (installed with the
machine's npm into the scratch folder) check a Markdown file of the same
links, and curl (Debian's, when on PATH) fetches them all in its parallel
mode with as many in flight as vet (`curl --parallel --parallel-max 128`,
redirects followed, each body dropped), the peer of the target that the
link check is no slower than curl. curl makes no second request of a closed
connection, so the checker alone also runs without its retries, for the
same requests as curl's; and curl runs again with one retry after 1 s,
vet's wait before asking a closed connection again. vet runs twice, without a policy and with one of 60 exclusion
patterns (that match none of the links, as a real list's patterns match
other sites) and 20 status overrides (for statuses that the server never
gives), the runs of the two taking turns so that both see the same machine.
Reports each one's wall time, peak memory, and the dead links found
against the expected ones, the requests that the server saw at most and on
average at once (over the time from the first request to the last
answer), with the floor: the requests (redirects
included) times 100 ms over the requests in flight, and for vet the later
of that and the end of the last closed connection's second request, which
it makes after a wait of 1 s.

Run by hand from a build with -DBUILD_BENCHMARKS=ON:
  bench/link_bench/run.py [--build build] [--scratch DIR] [--no-peers]
                          [--links N] [--runs N]
"""

import argparse
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time

LINKS = 1000
HOSTS = 50
DELAY = 0.1
JOBS, PER_HOST = 128, 8  # vet's defaults
RETRY_WAIT = 1.0  # vet's wait before trying a failed connection again
PEERS = {"markdown-link-check": "3.15.0", "linkinator": "6.3.0"}
ROOT = os.path.dirname(os.path.dirname(os.path.dirname(
    os.path.abspath(__file__))))


def find(build, name):
    for folder in ("vet", "bench", "tabulate", "."):
        path = os.path.abspath(os.path.join(build, folder, name))
        if os.path.isfile(path) and os.access(path, os.X_OK):
            return path
    return None


def make_links(bases, links):
    """The URL of each link and the expected dead and redirected ones.

    The kinds are spread so that every host has its share of each."""
    urls, dead, moved = [], set(), set()
    dead_kinds = ["missing", "error", "closed"]
    for i in range(links):
        row = i // HOSTS
        if row % 10 == 0:
            kind = dead_kinds[(i + row) % 3]
        elif row % 10 == 5:
            kind = "moved"
        else:
            kind = "ok"
        url = "%s/%s/%d" % (bases[i % HOSTS], kind, i)
        urls.append(url)
        if kind == "moved":
            moved.add(url)
        elif kind != "ok":
            dead.add(url)
    return urls, dead, moved


def write_list(folder, urls, tabulate):
    """A list directory of vet's: one entry per URL, README up to date."""
    os.makedirs(os.path.join(folder, "template"), exist_ok=True)
    entries = {}
    badge = "![](https://img.shields.io/static/v1?label=&message=x&color=gray)"
    for i, url in enumerate(urls):
        name = "tool-%04d" % i
        entries[name] = {
            "Type": "Utility",
            "Data": "| Utility/Check | [%s](%s) | Tool number %d | %s | %s |"
                    % (name, url, i, badge, badge),
            "Method": "Check",
        }
    with open(os.path.join(folder, "data.json"), "w") as f:
        json.dump(entries, f, indent=1, sort_keys=True)
    with open(os.path.join(folder, "type.lst"), "w") as f:
        f.write("Utility\n")
    with open(os.path.join(folder, "template", "head.md"), "w") as f:
        f.write("# Benchmark list\n\n")
    with open(os.path.join(folder, "template", "foot.md"), "w") as f:
        f.write("\nThe end.\n")
    if tabulate:
        subprocess.run([tabulate], cwd=folder, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL, check=False)


def write_policy(path):
    """A policy of the size a large list carries: 60 exclusion patterns for
    sites that are not among the links, 20 status overrides for statuses
    that the server never gives."""
    patterns = []
    for i in range(20):
        patterns.append("^https://(www\\.)?site-%02d\\.example/" % i)
    for i in range(20):
        patterns.append("^https?://[a-z0-9.-]*\\.host-%02d\\.example(:\\d+)?/"
                        % i)
    for i in range(20):
        patterns.append("/(forum|wiki|blog)-%02d/.*\\.(pdf|zip)$" % i)
    statuses = {}
    for code in (401, 402, 403, 405, 406, 407, 408, 409, 418, 425, 426, 429,
                 451, 520, 521, 522, 523, 524, 525, 999):
        statuses[str(code)] = "ok" if code == 999 else "warn"
    policy = {"links": {
        "exclude": [{"pattern": p, "reason": "benchmark"} for p in patterns],
        "status": statuses,
    }}
    with open(path, "w") as f:
        json.dump(policy, f, indent=2)
    return len(patterns), len(statuses)


def install_peers(folder):
    """The npm packages in `folder`; the names of those that are there."""
    os.makedirs(folder, exist_ok=True)
    missing = [name for name in PEERS if not os.path.exists(
        os.path.join(folder, "node_modules", ".bin", name))]
    if missing and shutil.which("npm"):
        subprocess.run(
            ["npm", "install", "--prefix", folder, "--no-audit", "--no-fund",
             "--loglevel=error"] +
            ["%s@%s" % (name, PEERS[name]) for name in missing],
            check=False, stdout=subprocess.DEVNULL)
    return {name: os.path.join(folder, "node_modules", ".bin", name)
            for name in PEERS
            if os.path.exists(os.path.join(folder, "node_modules", ".bin",
                                           name))}


def timed(command, cwd, env=None):
    """Runs `command` in `cwd`, in `env` (by default this environment without
    its proxy variables); its output, exit status, wall time in s and peak
    memory in MiB (measured by /usr/bin/time: a child forked from Python
    would count the interpreter's pages until it execs)."""
    fd, stats = tempfile.mkstemp(suffix=".time")
    os.close(fd)
    try:
        started = time.monotonic()
        done = subprocess.run(["/usr/bin/time", "-v", "-o", stats] + command,
                              cwd=cwd, capture_output=True, text=True,
                              env=clean_environment() if env is None else env)
        wall = time.monotonic() - started
        peak = 0.0
        with open(stats) as f:
            for line in f:
                if "Maximum resident set size" in line:
                    peak = int(line.split(":")[1]) / 1024
    finally:
        os.remove(stats)
    return done.stdout + done.stderr, done.returncode, wall, peak


def clean_environment():
    env = dict(os.environ)
    for name in list(env):
        if name.lower() in ("http_proxy", "https_proxy", "all_proxy",
                            "no_proxy"):
            del env[name]
    return env


def dead_from_vet(output, urls):
    names = set(re.findall(r'"(tool-\d{4})": link: dead: ', output))
    return {urls[int(name[5:])] for name in names}


def dead_from_checker(output):
    return {line.split(" ", 1)[0] for line in output.splitlines()
            if line.startswith("http://")}


def write_curl_config(path, urls):
    """curl's configuration file of the URLs, each body to /dev/null (10,000
    URLs would not fit one command line)."""
    with open(path, "w") as f:
        for url in urls:
            f.write('url = "%s"\noutput = "/dev/null"\n' % url)


def dead_from_curl(output):
    """The URLs whose final answer was an error or none, from the lines
    "<status> <url>" of curl's --write-out."""
    # With retries curl warns on the same stream, which may break a line.
    dead = set()
    for status, url in re.findall(r"(\d{3}) (http://\S+)", output):
        if status == "000" or int(status) >= 400:
            dead.add(url)
    return dead


def dead_from_markdown_link_check(output):
    return set(re.findall(r"\[✖\] (http://127\.\S+)", output))


def dead_from_linkinator(output):
    start = output.find("{")
    try:
        report = json.loads(output[start:])
    except ValueError:
        return set()
    return {link["url"] for link in report.get("links", [])
            if link.get("state") == "BROKEN"
            and link["url"].startswith("http://127.")}


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--build", default=os.path.join(ROOT, "build"))
    parser.add_argument("--scratch", default="/tmp/link_bench")
    parser.add_argument("--no-peers", action="store_true")
    parser.add_argument("--runs", type=int, default=1,
                        help="runs of vet and of the checker alone, the "
                        "median shown (the peers run once)")
    parser.add_argument("--links", type=int, default=LINKS,
                        help="links to check (1000 unless given)")
    options = parser.parse_args()
    if not os.path.exists("/usr/bin/time"):
        sys.exit("run.py: needs /usr/bin/time (Debian package time)")
    server_path = find(options.build, "link_bench_server")
    if server_path is None:
        sys.exit("run.py: no link_bench_server in %s (build with "
                 "-DBUILD_BENCHMARKS=ON)" % options.build)

    os.makedirs(options.scratch, exist_ok=True)
    server = subprocess.Popen([server_path, str(HOSTS)],
                              stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                              text=True)
    bases = []
    for line in server.stdout:
        if not line.strip():
            break
        bases.append(line.strip())
    if len(bases) != HOSTS:
        server.kill()
        sys.exit("run.py: the server did not start")

    def server_stats():
        server.stdin.write("stats\n")
        server.stdin.flush()
        return json.loads(server.stdout.readline())

    urls, dead, moved = make_links(bases, options.links)
    list_dir = os.path.join(options.scratch, "list")
    write_list(list_dir, urls, find(options.build, "tabulate"))
    with open(os.path.join(options.scratch, "links.md"), "w") as f:
        f.write("# Links\n\n")
        for i, url in enumerate(urls):
            f.write("- [tool-%04d](%s)\n" % (i, url))
    with open(os.path.join(options.scratch, "links.txt"), "w") as f:
        f.write("".join(url + "\n" for url in urls))

    runs = []  # (name, command, parse, times)
    vet = find(options.build, "vet")
    policy_name = None
    if vet:
        policy = os.path.join(options.scratch, "policy.json")
        patterns, statuses = write_policy(policy)
        policy_name = "vet -links -policy"
        runs.append(("vet -links", [vet, "-links", list_dir],
                     lambda out: dead_from_vet(out, urls), options.runs))
        runs.append((policy_name, [vet, "-links", "-policy", policy, list_dir],
                     lambda out: dead_from_vet(out, urls), options.runs))
    else:
        print("run.py: no vet in %s: only the checker alone runs"
              % options.build)
    checker = find(options.build, "check_links")
    if checker:
        runs.append(("link checker alone", [checker, "links.txt"],
                     dead_from_checker, options.runs))
        # Without the try again of a closed connection after 1 s, which
        # curl does not make: the same requests as curl's.
        runs.append(("link checker, no retry", [checker, "links.txt", "0"],
                     dead_from_checker, options.runs))
    curl = shutil.which("curl")
    curl_names = []
    if curl:
        write_curl_config(os.path.join(options.scratch, "links.curl"), urls)
        curl_names = ["curl --parallel-max %d" % JOBS]
        runs.append((curl_names[0],
                     [curl, "--parallel", "--parallel-max", str(JOBS), "-s",
                      "-L", "-w", "%{http_code} %{url}\n", "-K",
                      "links.curl"],
                     dead_from_curl, options.runs))
        # vet's wait before its second request of a closed connection, for
        # curl: one more try of a failed transfer after 1 s. curl cannot be
        # told to retry a closed connection alone, so it also asks again
        # for every 500 (more requests than vet's), and curl 7.88 writes no
        # --write-out line for a transfer retried after an HTTP error, which
        # leaves those links out of its dead ones.
        curl_names.append("curl, one retry after 1 s")
        runs.append((curl_names[1],
                     [curl, "--parallel", "--parallel-max", str(JOBS), "-s",
                      "-L", "--retry", "1", "--retry-delay", "1",
                      "--retry-all-errors", "-w", "%{http_code} %{url}\n",
                      "-K", "links.curl"],
                     dead_from_curl, options.runs))
    if not options.no_peers:
        peers = install_peers(os.path.join(options.scratch, "npm"))
        if "markdown-link-check" in peers:
            runs.append(("markdown-link-check " + PEERS["markdown-link-check"],
                         [peers["markdown-link-check"], "links.md"],
                         dead_from_markdown_link_check, 1))
        if "linkinator" in peers:
            runs.append(("linkinator " + PEERS["linkinator"],
                         [peers["linkinator"], "links.md", "--markdown",
                          "--format", "json"],
                         dead_from_linkinator, 1))

    server_stats()  # forget the warm-up
    nominal = len(urls) + len(moved)
    in_flight = min(JOBS, PER_HOST * HOSTS)
    floor = nominal * DELAY / in_flight
    # The last closed connection is answered no sooner than its turn in the
    # order of the links allows, then waits and is asked again.
    closed = [i for i, url in enumerate(urls) if "/closed/" in url]
    retry_floor = max(floor, (max(closed) // in_flight + 1) * DELAY +
                      RETRY_WAIT + DELAY) if closed else floor
    print("%d links over %d hosts, %d dead, %d redirected; floor %.3f s "
          "(%d requests x %.0f ms / %d in flight), %.3f s with the wait and "
          "the second request of the %d closed connections" % (
              len(urls), HOSTS, len(dead), len(moved), floor, nominal,
              DELAY * 1000, in_flight, retry_floor, len(closed)))
    if policy_name:
        print("policy: %d exclusion patterns, %d status overrides"
              % (patterns, statuses))
    print("%-32s %8s %7s %9s %6s %9s %8s %8s %7s" % (
        "tool", "wall s", "x floor", "peak MiB", "dead", "same dead",
        "requests", "at once", "mean"))
    # The runs of several times take turns, round after round.
    measured = {name: [] for name, _, _, _ in runs}
    for round_ in range(max(times for _, _, _, times in runs)):
        for name, command, parse, times in runs:
            if round_ >= times:
                continue
            output, _, wall, peak = timed(command, options.scratch)
            measured[name].append((wall, peak, parse(output), server_stats()))
    results = {}
    for name, command, parse, times in runs:
        walls = sorted(wall for wall, _, _, _ in measured[name])
        wall = walls[len(walls) // 2]
        peak = max(peak for _, peak, _, _ in measured[name])
        _, _, found, stats = measured[name][-1]
        results[name] = (wall, peak, found, stats["requests"])
        shown = name + (" (median of %d)" % times if times > 1 else "")
        print("%-32s %8.2f %7.2f %9.1f %6d %9s %8d %4d/%-3d %7.1f" % (
            shown, wall, wall / floor, peak, len(found),
            "yes" if found == dead else "no", stats["requests"],
            stats["most_at_once"], stats["most_to_one_host"],
            stats.get("mean_at_once", 0)))
        if found != dead:
            extra, lost = sorted(found - dead), sorted(dead - found)
            print("    not dead but reported: %s; dead but missed: %s" % (
                extra[:3], lost[:3]))
    server.stdin.close()
    server.wait(timeout=10)

    if "vet -links" in results:
        wall, peak, found, requests = results["vet -links"]
        print("targets for vet: same dead links %s, at most 1.25 x floor "
              "with the retry %s (%.2f; %.2f x the floor without it), "
              "under 20 MiB %s (%.1f)" % (
                  "met" if found == dead else "MISSED",
                  "met" if wall <= 1.25 * retry_floor else "MISSED",
                  wall / retry_floor, wall / floor,
                  "met" if peak < 20 else "MISSED", peak))
    for curl_name in curl_names:
        peer = results[curl_name][0]
        for name in ("vet -links", "link checker alone",
                     "link checker, no retry"):
            if name in results:
                wall = results[name][0]
                print("target for %s: at most 1.0 x %s %s (%.2f s against "
                      "%.2f s, %.2f x)" % (
                          name, curl_name, "met" if wall <= peer else
                          "MISSED", wall, peer, wall / peer))
    if policy_name in results:
        plain = results["vet -links"][0]
        wall, peak, found, requests = results[policy_name]
        print("target for the policy: same dead links %s, wall within 5%% "
              "of the run without it %s (%.3f s against %.3f s, %+.1f%%; "
              "peak %.1f MiB)" % (
                  "met" if found == dead else "MISSED",
                  "met" if wall <= 1.05 * plain else "MISSED", wall, plain,
                  (wall / plain - 1) * 100, peak))


if __name__ == "__main__":
    main()
