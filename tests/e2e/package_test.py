"""The release packages, built by tools/package.sh in a clean build
directory: the archive unpacks to bin/ and share/man/ and its programs run
the example list (the install test's checks, on the unpacked archive); the
Debian package declares its dependencies and holds the same files; each
comes with a .sha256 that matches; and the programs need no library beyond
those every Debian and Ubuntu system has."""

import hashlib
import os
import re
import shutil
import subprocess
import tarfile
import tempfile
import unittest

import install_test

SOURCE_DIR = os.environ.get("SOURCE_DIR", "")
BUILD_TIMEOUT = 900  # seconds for the whole package build
# The libraries a program may name as NEEDED: gumbo, RE2 and cmark-gfm are
# linked in.
ALLOWED = {"libc.so.6", "libm.so.6", "libstdc++.so.6", "libgcc_s.so.1",
           "libcurl.so.4", "libz.so.1"}
DEPENDS = {"libc6", "libcurl4", "libgcc-s1", "libstdc++6", "zlib1g"}


def archive_name(version, machine=os.uname().machine):
    """The released archive's name, which action.yml downloads too."""
    return "catalogue-tools-%s-linux-%s.tar.gz" % (version, machine)


def sha256(path):
    with open(path, "rb") as f:
        return hashlib.sha256(f.read()).hexdigest()


def tree(root):
    """Every file under `root` (relative path -> bytes)."""
    found = {}
    for folder, _, names in os.walk(root):
        for name in names:
            path = os.path.join(folder, name)
            with open(path, "rb") as f:
                found[os.path.relpath(path, root)] = f.read()
    return found


class Packages:
    """The packages of one run of tools/package.sh, made once."""
    build = None
    archive = None
    deb = None

    @classmethod
    def make(cls, test):
        if cls.build is not None:
            return
        build = tempfile.mkdtemp(prefix="package-build-")
        done = subprocess.run(
            [os.path.join(SOURCE_DIR, "tools", "package.sh"), build],
            capture_output=True, timeout=BUILD_TIMEOUT)
        if done.returncode != 0:
            shutil.rmtree(build, ignore_errors=True)
            test.fail(done.stdout + done.stderr)
        cls.build = build
        listed = done.stdout.decode().split()
        cls.archive = [p for p in listed if p.endswith(".tar.gz")]
        cls.deb = [p for p in listed if p.endswith(".deb")]
        cls.listed = listed

    @classmethod
    def remove(cls):
        if cls.build is not None:
            shutil.rmtree(cls.build, ignore_errors=True)


def tearDownModule():
    Packages.remove()


class ArchiveTest(install_test.InstallTest):
    """The install test's checks, on the archive unpacked as the action
    unpacks it."""

    def setUp(self):
        install_test.harness.ScratchTestCase.setUp(self)
        Packages.make(self)
        self.prefix = tempfile.mkdtemp(prefix="unpacked-")
        self.addCleanup(shutil.rmtree, self.prefix, ignore_errors=True)
        subprocess.run(["tar", "-xzf", Packages.archive[0], "-C",
                        self.prefix], check=True, timeout=60)

    def test_archive_holds_bin_and_share_man_at_its_top(self):
        with tarfile.open(Packages.archive[0]) as tar:
            tops = {m.name.split("/")[0] for m in tar.getmembers()}
        self.assertEqual(tops, {"bin", "share"})


class PackagesTest(unittest.TestCase):

    def setUp(self):
        Packages.make(self)

    def test_names_and_checksums(self):
        with open(os.path.join(SOURCE_DIR, "CMakeLists.txt")) as f:
            version = re.search(r"project\(catalogue_tools VERSION ([0-9.]+)",
                                f.read()).group(1)
        arch = subprocess.run(["dpkg", "--print-architecture"],
                              capture_output=True, text=True,
                              timeout=60).stdout.strip()
        packages = [archive_name(version),
                    "catalogue-tools_%s_%s.deb" % (version, arch)]
        self.assertEqual(
            [os.path.basename(p) for p in Packages.listed],
            sorted(packages + [p + ".sha256" for p in packages]))
        for name in packages:
            path = os.path.join(Packages.build, name)
            with open(path + ".sha256") as f:
                self.assertEqual(f.read(), "%s  %s\n" % (sha256(path), name))

    def test_debian_package_declares_its_dependencies(self):
        info = subprocess.run(["dpkg-deb", "--field", Packages.deb[0],
                               "Depends"], capture_output=True, text=True,
                              timeout=60, check=True).stdout
        declared = {}
        for item in info.strip().split(", "):
            m = re.fullmatch(r"([a-z0-9.+-]+) \(>= ([^)]+)\)", item)
            self.assertTrue(m, "%r has no lowest version" % item)
            declared[m.group(1)] = m.group(2)
        self.assertEqual(set(declared), DEPENDS, info)

    def test_debian_package_holds_the_archives_files(self):
        scratch = tempfile.mkdtemp(prefix="packages-")
        self.addCleanup(shutil.rmtree, scratch)
        for kind, command in (("deb", ["dpkg", "-x", Packages.deb[0]]),
                              ("tgz", ["tar", "-xzf", Packages.archive[0],
                                       "-C"])):
            os.makedirs(os.path.join(scratch, kind))
            subprocess.run(command + [os.path.join(scratch, kind)],
                           check=True, timeout=60)
        deb = tree(os.path.join(scratch, "deb"))
        self.assertEqual({"usr/" + k: v for k, v in
                          tree(os.path.join(scratch, "tgz")).items()}, deb)

    def test_programs_need_only_the_common_libraries(self):
        scratch = tempfile.mkdtemp(prefix="packages-")
        self.addCleanup(shutil.rmtree, scratch)
        subprocess.run(["tar", "-xzf", Packages.archive[0], "-C", scratch],
                       check=True, timeout=60)
        for program in ("enlist", "tabulate", "vet"):
            dynamic = subprocess.run(
                ["readelf", "-d", os.path.join(scratch, "bin", program)],
                capture_output=True, text=True, timeout=60,
                check=True).stdout
            needed = set(re.findall(r"\(NEEDED\)\s+Shared library: \[(.*)\]",
                                    dynamic))
            self.assertTrue(needed, program)
            self.assertLessEqual(needed, ALLOWED, program)


if __name__ == "__main__":
    unittest.main()
