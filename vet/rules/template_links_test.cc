/*
 * Runs FindTemplateLinks, ClassifyDestination and CheckTemplateFiles on short Markdown texts,
 * single destinations and real directories. Links are compared by line, byte column and
 * destination, in the order the parse enters them. Their expected places are either written out or
 * worked out by json::PositionOf from the offset of the source. The file checks start from
 * hand-made TemplateLinks, so they do not depend on the parse, but their files and symbolic links
 * must be on disk before CheckTemplateFiles runs.
 */
#include "vet/rules/template_links.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/test_support.h"
#include "vet/reports/report.h"

namespace vet {
namespace {

// Each link as "LINE:COLUMN destination".
std::vector<std::string> Found(std::string_view text) {
  std::vector<std::string> found;
  for (const TemplateLink& link : FindTemplateLinks("t.md", text)) {
    // EXPECT, not ASSERT: a fatal assertion returns without a value, which does not compile in a
    // function that returns a vector.
    EXPECT_EQ(link.file, "t.md");
    found.push_back(std::to_string(link.place.line) + ":" +
                    std::to_string(link.place.column) + " " + link.destination);
  }
  return found;
}

TEST(FindTemplateLinksTest, WhatGithubRendersAsLinks) {
  EXPECT_EQ(Found("# Tools [a](https://a.org/x)\n"
                  "\n"
                  "text\n"
                  "more [b](rel/file.md#x) and ![i](https://img.org/i.svg)\n"
                  "  <https://auto.org> and www.bare.org or "
                  "https://bare.org/y.\n"
                  "\n"
                  "> quote [c][ref] [d]\n"
                  "\n"
                  "| a | b |\n"
                  "|---|---|\n"
                  "| [e](http://e.org) | x |\n"
                  "\n"
                  "[ref]: https://ref.org\n"
                  "[d]: <docs/a b.md>\n"
                  "\n"
                  "    [code](http://no.org)\n"
                  "\n"
                  "`[x](http://no.org)` <a href=\"http://html.org\">h</a>\n"
                  "\n"
                  "x\xC3\xA9 [f](http://f.org)\r\n"
                  "[![badge](https://b.org/s.svg)](https://b.org/)\n"),
            (std::vector<std::string>{
                "1:9 https://a.org/x",
                "4:6 rel/file.md#x",
                "4:29 https://img.org/i.svg",
                "5:3 https://auto.org",
                "5:26 http://www.bare.org",
                "5:42 https://bare.org/y",
                "7:9 https://ref.org",
                "7:18 docs/a b.md",
                "11:3 http://e.org",
                "20:5 http://f.org",
                "21:1 https://b.org/",
                "21:2 https://b.org/s.svg",
            }));
}

// The search is for "[real", the bracket with the start of the link's text, so it passes over
// "[not a link]" at 2:4 and stops at 2:21. The third line is indented by four blanks but continues
// the paragraph, so it is not a code block.
TEST(FindTemplateLinksTest, PlacedWhereTheSourceBeginsOnIndentedLines) {
  // cmark-gfm counts these lines' columns wrong: each place is found where
  // the link's source is.
  EXPECT_EQ(Found("A paragraph of words\n"
                  "   [not a link] and [real](https://r.org) x\n"
                  "    ![alt *b*](https://i.org) <https://a.org>\n"),
            (std::vector<std::string>{"2:21 https://r.org", "3:5 https://i.org",
                                      "3:31 https://a.org"}));
}

TEST(FindTemplateLinksTest, ManyLinksEachAtTheByteItsSourceBeginsAt) {
  // Links of every kind and line layout, many of them, each source unique:
  // the place of each is where json::PositionOf puts the first byte of its
  // source (columns in bytes, after multi-byte text and CR LF line ends).
  // Each layout: the source with "#" for the link's number, and its line
  // with "$" for the source.
  const std::pair<std::string, std::string> layouts[] = {
      {"[l#](https://e.org/#)", "- $\n"},
      {"![i#](https://i.org/#)", "\xC3\xA9\xC3\xA9 $\r\n"},
      {"<https://a#.org>", "  x $\n"},
      {"https://b#.org/", "   $ y\n"},
      {"[r#](docs/#.md)", "| $ | c |\n"},
      {"[p#](https://p.org/#)", "\n    $ z\n\n"},
  };
  auto fill = [](std::string pattern, char mark, const std::string& value) {
    for (size_t at = pattern.find(mark); at != std::string::npos;
         at = pattern.find(mark, at + value.size())) {
      pattern.replace(at, 1, value);
    }
    return pattern;
  };
  // The literal is in two pieces because a hex escape takes in every hexadecimal digit that
  // follows: joined, the "ad" would become part of the escape before it.
  std::string text =
      "# H\xC3\xA9"
      "ad\r\n\n";
  std::vector<std::string> sources;
  for (int i = 0; i < 3000; ++i) {
    // The layouts take turns, so neighbouring links differ in kind and each layout gets 500 of the
    // 3000.
    const auto& [source, line] = layouts[i % std::size(layouts)];
    sources.push_back(fill(source, '#', std::to_string(i)));
    text += fill(line, '$', sources.back());
  }
  std::vector<TemplateLink> links = FindTemplateLinks("t.md", text);
  // Fatal, because the loop indexes both vectors by the same number: one link too few or too many
  // would shift the pairs or run past an end.
  ASSERT_EQ(links.size(), sources.size());
  for (size_t i = 0; i < links.size(); ++i) {
    // The first match is the right one: fixed characters close each number, so "[l6]" is not found
    // inside "[l60]".
    json::TextPosition want = json::PositionOf(text, text.find(sources[i]));
    EXPECT_EQ(links[i].place.line, want.line) << sources[i];
    EXPECT_EQ(links[i].place.column, want.column) << sources[i];
  }
}

TEST(FindTemplateLinksTest, NothingInAnEmptyOrPlainText) {
  EXPECT_TRUE(Found("").empty());
  EXPECT_TRUE(Found("Just words, [not a link], `code`.\n").empty());
  // The length is given so that the string keeps its NUL byte and the text after it. "[x]" has no
  // definition to refer to, so it is no link.
  EXPECT_TRUE(Found(std::string("a\0b [x]", 7)).empty());
}

TEST(ClassifyDestinationTest, Table) {
  struct Case {
    const char* destination;
    DestinationKind kind;
    const char* target;
  };
  // Web targets come back as written, "HTTP" in capitals included, except that "//cdn.org/x.svg"
  // gets "https:" in front. "/" is kOther because nothing is left once its slash is removed, while
  // "./docs/guide.md#setup" loses its fragment but keeps its "./".
  const Case cases[] = {
      {"https://e.org/a?b#c", DestinationKind::kWeb, "https://e.org/a?b#c"},
      {"HTTP://E.org", DestinationKind::kWeb, "HTTP://E.org"},
      {"//cdn.org/x.svg", DestinationKind::kWeb, "https://cdn.org/x.svg"},
      {"http://bad host/", DestinationKind::kWeb, "http://bad host/"},
      {"mailto:a@b.org", DestinationKind::kOther, ""},
      {"ftp://f.org/x", DestinationKind::kOther, ""},
      {"#top", DestinationKind::kOther, ""},
      {"?tab=readme", DestinationKind::kOther, ""},
      {"", DestinationKind::kOther, ""},
      {"/", DestinationKind::kOther, ""},
      {"CONTRIBUTING.md", DestinationKind::kFile, "CONTRIBUTING.md"},
      {"./docs/guide.md#setup", DestinationKind::kFile, "./docs/guide.md"},
      {"/LICENSE", DestinationKind::kFile, "LICENSE"},
      {"docs/my%20file.md?raw=1", DestinationKind::kFile, "docs/my file.md"},
      {"docs/100%.md", DestinationKind::kFile, "docs/100%.md"},
      {"a b.md", DestinationKind::kFile, "a b.md"},
  };
  for (const Case& c : cases) {
    // Starts non-empty, so that the kOther rows prove the target is cleared and not merely left
    // alone.
    std::string target = "unchanged";
    EXPECT_EQ(ClassifyDestination(c.destination, &target), c.kind)
        << c.destination;
    EXPECT_EQ(target, c.target) << c.destination;
  }
}

TEST(CheckTemplateFilesTest, MissingFilesOfTheListAtTheirPlaces) {
  // The process id in the name keeps test processes that run at the same time out of each other's
  // directory.
  std::filesystem::path dir =
      std::filesystem::temp_directory_path() /
      ("template_links_test." + std::to_string(getpid()));
  std::filesystem::create_directories(dir / "docs");
  // The unnamed stream is destroyed at the end of the statement, which closes the file before it
  // is looked up.
  std::ofstream(dir / "CONTRIBUTING.md") << "x";
  // Two of the six give problems. A directory such as "docs" counts as present,
  // "CONTRIBUTING.md/x" fails because its parent is a plain file, and the web URL and the lone
  // fragment are not looked up.
  std::vector<TemplateLink> links = {
      {"template/foot.md", {2, 3}, "CONTRIBUTING.md#how"},
      {"template/foot.md", {3, 1}, "docs"},
      {"template/foot.md", {4, 7}, "/docs/missing.md"},
      {"template/head.md", {1, 1}, "CONTRIBUTING.md/x"},
      {"template/head.md", {1, 9}, "https://e.org/missing.md"},
      {"template/head.md", {1, 20}, "#missing"},
  };
  std::vector<Problem> problems;
  CheckTemplateFiles(dir.string(), links, &problems);
  // Removed before the assertions, since a failed ASSERT leaves the test at once and would skip
  // the removal. The problems hold their own strings and no longer need the directory.
  std::filesystem::remove_all(dir);
  ASSERT_EQ(problems.size(), 2u);
  EXPECT_EQ(PlaceText(problems[0]) + ": " + problems[0].message,
            "template/foot.md:4:7: no such file: " + dir.string() +
                "/docs/missing.md");
  EXPECT_EQ(PlaceText(problems[1]) + ": " + problems[1].message,
            "template/head.md:1:1: no such file: " + dir.string() +
                "/CONTRIBUTING.md/x");
  EXPECT_EQ(problems[0].rule, "link");
  EXPECT_FALSE(problems[0].has_entry);
}

TEST(CheckTemplateFilesTest, WhatLeavesTheListOrLoopsIsNoFile) {
  test_support::ScratchDir scratch;
  std::string dir = scratch / "list";
  ASSERT_EQ(::mkdir(dir.c_str(), 0755), 0);
  // This file exists, so "../outside" is reported for leaving the list and not for being missing.
  test_support::WriteFile(scratch / "outside", "x");
  test_support::WriteFile(dir + "/LICENSE", "x");
  // A link to itself: its relative target is resolved in the directory that holds the link.
  ASSERT_EQ(::symlink("loop", (dir + "/loop").c_str()), 0);
  ASSERT_EQ(::symlink("../outside", (dir + "/out").c_str()), 0);
  // Only the last gives no problem: it comes back to LICENSE inside the list, although this test
  // makes no "docs" directory.
  const char* destinations[] = {
      "../../../../etc/passwd", "%2e%2e/outside", "../outside", "loop", "out",
      "docs/../LICENSE",
  };
  std::vector<TemplateLink> links;
  for (const char* destination : destinations) {
    links.push_back({"template/foot.md", {1, 1}, destination});
  }
  std::vector<Problem> problems;
  CheckTemplateFiles(dir, links, &problems);
  std::vector<std::string> messages;
  for (const Problem& problem : problems) messages.push_back(problem.message);
  // "%2e%2e/outside" is decoded before the check, so its message equals that of "../outside", and
  // both are kept. Paths are shown with their ".." as written, not resolved.
  EXPECT_EQ(messages, (std::vector<std::string>{
                          "no such file: " + dir + "/../../../../etc/passwd",
                          "no such file: " + dir + "/../outside",
                          "no such file: " + dir + "/../outside",
                          "no such file: " + dir + "/loop",
                          "no such file: " + dir + "/out",
                      }));
}

}  // namespace
}  // namespace vet
