#!/usr/bin/env python3
"""The layers of the source tree, as the CMake files declare them.

Each folder's CMakeLists.txt says which of the project's libraries its
targets link and which headers are a library's own (set_private_headers, a
PRIVATE file set). This test holds the sources to that:
  - a source outside a test includes only its own folder's headers and those
    of the libraries that the folder's targets other than its tests link by
    name (a subfolder without a CMakeLists.txt, such as a room of vet/, is
    part of the folder above it);
  - no program folder's header is included from another folder;
  - a PRIVATE header is included only from its own folder;
  - the network and command-line libraries link neither the JSON code nor
    the catalogue format, nor anything that does;
  - each folder links only folders below it in the layer table of
    docs/ARCHITECTURE.md, which names every folder of the programs, in the
    order in which the top CMakeLists.txt adds them.

Run with SOURCE_DIR set to the checkout (ctest does).
"""

import os
import re
import unittest

SOURCE_DIR = os.environ.get(
    "SOURCE_DIR", os.path.join(os.path.dirname(__file__), ".."))

# The folders of the three programs; the others hold libraries, tests,
# benchmarks and fuzzers.
PROGRAM_FOLDERS = {"enlist", "tabulate", "vet"}
# Folders whose code runs in no program and may include what it measures
# or checks.
HARNESS_FOLDERS = {"bench", "fuzz", "tests"}

# The folder of an included header, its subfolders included, and its name.
INCLUDE = re.compile(r'^\s*#\s*include\s+"([a-z_]+(?:/[a-z_]+)*)/([^"/]+)"',
                     re.M)
COMMAND = re.compile(r"\b(add_library|add_executable|target_link_libraries|"
                     r"set_private_headers)\s*\(([^)]*)\)", re.S)
KEYWORDS = {"PUBLIC", "PRIVATE", "INTERFACE", "STATIC", "SHARED"}


def cmake_files():
  for folder, dirs, files in os.walk(SOURCE_DIR):
    dirs[:] = [d for d in dirs if not d.startswith((".", "build"))]
    if "CMakeLists.txt" in files:
      yield os.path.relpath(folder, SOURCE_DIR), os.path.join(
          folder, "CMakeLists.txt")


def read_cmake():
  """(target -> folder, target -> linked targets, private header paths)."""
  owner, links, private = {}, {}, set()
  for folder, path in cmake_files():
    with open(path, encoding="utf-8") as f:
      text = re.sub(r"#.*", "", f.read())
    for command, args in COMMAND.findall(text):
      words = args.split()
      if not words:
        continue
      if command in ("add_library", "add_executable"):
        owner[words[0]] = folder
      elif command == "target_link_libraries":
        names = [w for w in words[1:]
                 if w not in KEYWORDS and "::" not in w and "$" not in w]
        links.setdefault(words[0], set()).update(names)
      elif command == "set_private_headers":
        private.update(os.path.normpath(os.path.join(folder, f))
                       for f in words[1:])
  return owner, links, private


LAYER_ROW = re.compile(r"^\| `([a-z_]+)/` \|", re.M)
SUBDIRECTORY = re.compile(r"^add_subdirectory\(([a-z_]+)\)", re.M)


def layer_order():
  """The folders of the layer table in docs/ARCHITECTURE.md, from the bottom."""
  with open(os.path.join(SOURCE_DIR, "docs", "ARCHITECTURE.md"),
            encoding="utf-8") as f:
    return LAYER_ROW.findall(f.read())


def added_folders():
  """The folders that the top CMakeLists.txt adds, in its order."""
  with open(os.path.join(SOURCE_DIR, "CMakeLists.txt"), encoding="utf-8") as f:
    return [folder for folder in SUBDIRECTORY.findall(f.read())
            if folder not in HARNESS_FOLDERS]


def sources():
  for folder, dirs, files in os.walk(SOURCE_DIR):
    dirs[:] = [d for d in dirs if not d.startswith((".", "build"))]
    for name in files:
      if name.endswith((".h", ".cc", ".h.in")):
        path = os.path.join(folder, name)
        with open(path, encoding="utf-8") as f:
          yield os.path.relpath(path, SOURCE_DIR), f.read()


def top(path):
  return path.split(os.sep)[0]


def cmake_folder(folder):
  """The folder whose CMakeLists.txt builds the files of `folder`: itself or
  the nearest above it (a program's rooms are subfolders of its target)."""
  while folder and not os.path.exists(
      os.path.join(SOURCE_DIR, folder, "CMakeLists.txt")):
    folder = os.path.dirname(folder)
  return folder


class LayeringTest(unittest.TestCase):

  @classmethod
  def setUpClass(cls):
    cls.owner, cls.links, cls.private = read_cmake()
    cls.sources = list(sources())

  def folders_linked_by(self, targets):
    return {self.owner[linked] for target in targets
            for linked in self.links.get(target, ()) if linked in self.owner}

  def shipped_targets_of(self, folder):
    """The targets of `folder` that the programs are built from."""
    return {t for t, f in self.owner.items()
            if f == folder and not t.endswith("_test")}

  def test_sources_include_only_what_their_folder_links(self):
    faults = []
    for path, text in self.sources:
      folder = cmake_folder(os.path.dirname(path))
      if top(path) in HARNESS_FOLDERS or path.endswith("_test.cc"):
        continue
      allowed = {folder} | self.folders_linked_by(
          self.shipped_targets_of(folder))
      for included_folder, name in INCLUDE.findall(text):
        if cmake_folder(included_folder) not in allowed:
          faults.append(f"{path} includes {included_folder}/{name}, but "
                        f"{folder}/CMakeLists.txt links no library there")
    self.assertEqual(faults, [])

  def test_no_program_folder_is_included_from_another(self):
    faults = []
    for path, text in self.sources:
      for included_folder, name in INCLUDE.findall(text):
        if (top(included_folder) in PROGRAM_FOLDERS
            and top(path) != top(included_folder)
            and top(path) not in HARNESS_FOLDERS):
          faults.append(f"{path} includes {included_folder}/{name}")
    self.assertEqual(faults, [])

  def test_private_headers_are_included_only_from_their_folder(self):
    self.assertTrue(self.private, "no PRIVATE file set found")
    faults = []
    for path, text in self.sources:
      for included_folder, name in INCLUDE.findall(text):
        header = os.path.join(included_folder, name)
        if header in self.private and (cmake_folder(os.path.dirname(path))
                                       != cmake_folder(included_folder)):
          faults.append(f"{path} includes {header}")
    self.assertEqual(faults, [])

  def test_web_and_cli_stay_below_the_json_code(self):
    for library in ("web", "cli"):
      reached, todo = set(), [library]
      while todo:
        target = todo.pop()
        if target not in reached:
          reached.add(target)
          todo.extend(self.links.get(target, ()))
      self.assertTrue(reached.isdisjoint({"json", "catalog", "store"}),
                      f"{library} links {sorted(reached)}")

  def test_the_layer_table_names_every_folder_in_the_build_order(self):
    self.assertEqual(layer_order(), added_folders())

  def test_each_folder_links_only_the_folders_below_it(self):
    rank = {folder: i for i, folder in enumerate(layer_order())}
    faults = []
    for target, folder in sorted(self.owner.items()):
      if top(folder) in HARNESS_FOLDERS or target.endswith("_test"):
        continue
      for linked in sorted(self.links.get(target, ())):
        linked_folder = self.owner.get(linked)
        if linked_folder is None or linked_folder == folder:
          continue
        if rank.get(linked_folder, len(rank)) >= rank.get(folder, -1):
          faults.append(f"{target} ({folder}/) links {linked} "
                        f"({linked_folder}/), which is not below it in "
                        f"docs/ARCHITECTURE.md")
    self.assertEqual(faults, [])


if __name__ == "__main__":
  unittest.main()
