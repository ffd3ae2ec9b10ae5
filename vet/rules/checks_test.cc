#include "vet/rules/checks.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <utility>
#include <vector>

#include "files/file_util.h"
#include "readme/readme.h"
#include "row/compose.h"
#include "row/header.h"
#include "vet/rules/entry_rules.h"

namespace vet {
namespace {

constexpr char kTypes[] = "Scanner\r\nProxy\n\nFuzzer";

// A row as enlist writes it in the manual layout.
std::string Row(const std::string& group, const std::string& name,
                const std::string& url) {
  return "| " + group + "  | [" + name + "](" + url +
         ") |  d|![](https://img.shields.io/b)|![](https://img.shields.io/b)";
}

// One data.json member, on its own line.
std::string Member(const std::string& name, const std::string& type,
                   const std::string& method, const std::string& row) {
  return " \"" + name + "\": {\"Type\": \"" + type + "\", \"Data\": \"" + row +
         "\", \"Method\": \"" + method + "\"}";
}

// What CheckList finds in a list of `data_json` and `type_list` whose
// templates and README.md are missing.
std::vector<Problem> ListProblems(const std::string& data_json,
                                  const list::ListFile& type_list) {
  list::ListFiles files;
  files.data_json.text = data_json;
  files.type_list = type_list;
  for (list::ListFile* missing : {&files.head, &files.foot, &files.readme}) {
    missing->status = files::ErrnoError(ENOENT);
  }
  list::LoadedEntries catalogue;
  return CheckList(&files, "github.com", &catalogue).problems;
}

// The lines of the entry rules for `data_json`, without the summary: what
// CheckList finds but the README's problems and the link rule's, which
// LinkThatIsNoAbsoluteWebUrl tells apart.
std::string EntryRuleLines(const std::string& data_json,
                           const list::ListFile& type_list) {
  Report report;
  for (Problem& problem : ListProblems(data_json, type_list)) {
    if (problem.rule != "readme" && problem.rule != "link") {
      report.problems.push_back(std::move(problem));
    }
  }
  std::string text = TextReport(report);
  return text.substr(0, text.rfind('\n', text.size() - 2) + 1);
}

TEST(EntryRulesTest, Table) {
  const std::string good = Member("good", "Scanner", "XSS",
                                  Row("Scanner/XSS", "good", "https://g.org"));
  struct Case {
    const char* label;
    std::string members;  // after the good entry, each on its own line
    std::string lines;
  } cases[] = {
      {"clean", "", ""},
      {"shape: not an object, missing and non-string members",
       ",\n \"a\": [1],\n \"b\": {\"Type\": 1, \"Data\": \"\"}",
       "data.json:3:2: \"a\": shape: is not an object\n"
       "data.json:4:2: \"b\": shape: Type is not a string, has no Method\n"},
      {"type: empty and unknown, compared as bytes",
       ",\n" + Member("a", "", "XSS", Row("/XSS", "a", "https://a.org")) +
           ",\n" +
           Member("b", "scanner", "XSS",
                  Row("scanner/XSS", "b", "https://b.org")),
       "data.json:3:2: \"a\": type: the type is empty\n"
       "data.json:4:2: \"b\": type: type \"scanner\" is not in type.lst\n"},
      {"empty: name and method",
       ",\n" + Member("", "Proxy", "", Row("Proxy/", "", "https://e.org")),
       "data.json:3:2: \"\": empty: the name is empty\n"
       "data.json:3:2: \"\": empty: the method is empty\n"},
      {"row: another group, another name, no link",
       ",\n" +
           Member("a", "Proxy", "MITM",
                  Row("Proxy/XSS", "a", "https://a.org")) +
           ",\n" +
           Member("b", "Proxy", "MITM",
                  Row("Proxy/MITM", "c", "https://b.org")) +
           ",\n" +
           Member("n", "Proxy", "MITM", "| Proxy/MITM | n | d | x | y |"),
       "data.json:3:2: \"a\": row: the row does not begin with its group "
       "\"| Proxy/MITM\"\n"
       "data.json:4:2: \"b\": row: the row's link names \"c\", not the "
       "entry's name\n"
       "data.json:5:2: \"n\": row: the row has no link [name](target)\n"},
      {"cells: a bar in a value, escaped or not; a line end",
       ",\n" +
           Member("a|b", "Proxy", "MITM",
                  Row("Proxy/MITM", "a|b", "https://a.org")) +
           ",\n" +
           Member("c\\\\|d", "Proxy", "MITM",
                  Row("Proxy/MITM", "c\\\\|d", "https://c.org")) +
           ",\n" +
           Member("e", "Proxy", "MITM",
                  Row("Proxy/MITM", "e", "https://e.org") + "\\n|"),
       "data.json:3:2: \"a|b\": cells: the row makes 6 table cells, not 5: a "
       "\"|\" in a value must be written \"\\|\"\n"
       "data.json:5:2: \"e\": cells: the row holds a line end, which cuts the "
       "table\n"},
      {"row: what GitHub shows of a row that reads right",
       ",\n" +
           Member("a](https://evil.example/)[", "Proxy", "MITM",
                  Row("Proxy/MITM", "a](https://evil.example/)[",
                      "https://real.example/")) +
           ",\n" +
           Member("b\\\\", "Proxy", "MITM",
                  Row("Proxy/MITM", "b\\\\", "https://b.org")) +
           ",\n" +
           Member("c", "Proxy", "MITM",
                  Row("Proxy/MITM", "c", "https://c.org/\\\\_x")) +
           ",\n" +
           // A description that ends in a backslash.
           Member(
               "d", "Proxy", "MITM",
               "| Proxy/MITM  | [d](https://d.org) |  d\\\\|"
               "![](https://img.shields.io/b)|![](https://img.shields.io/b)"),
       "data.json:3:2: \"a](https://evil.example/)[\": row: the name's cell "
       "shows a link \"a\" to https://evil.example/ on GitHub: the name is "
       "read as Markdown\n"
       "data.json:4:2: \"b\\\\\": row: the name's cell shows no link on "
       "GitHub: the name is read as Markdown\n"
       "data.json:5:2: \"c\": row: the name's cell links https://c.org/_x "
       "on GitHub, not https://c.org/\\_x\n"
       "data.json:6:2: \"d\": cells: the row makes 4 table cells, not 5: a "
       "\"|\" in a value must be written \"\\|\"\n"},
      {"duplicate: same target after normalising, names by case",
       ",\n" +
           Member("a", "Proxy", "MITM",
                  Row("Proxy/MITM", "a", "https://GitHub.com/O/R.git")) +
           ",\n" +
           Member("b", "Proxy", "MITM",
                  Row("Proxy/MITM", "b", "https://github.com/o/r/")) +
           ",\n" +
           Member("Good", "Proxy", "MITM",
                  Row("Proxy/MITM", "Good", "https://x.org")),
       "data.json:5:2: \"Good\": duplicate: the name differs only in letter "
       "case from \"good\"\n"
       "data.json:3:2: \"a\": duplicate: links the same target as \"b\"\n"
       "data.json:4:2: \"b\": duplicate: links the same target as \"a\"\n"
       "data.json:2:2: \"good\": duplicate: the name differs only in letter "
       "case from \"Good\"\n"},
      {"a repeated record is placed at its last occurrence",
       ",\n" +
           Member("good", "X", "XSS", Row("X/XSS", "good", "https://g.org")),
       "data.json:2:2: \"good\": duplicate: the name is given twice; only the "
       "last counts\n"
       "data.json:3:2: \"good\": duplicate: the name is given twice; only the "
       "last counts\n"
       "data.json:3:2: \"good\": type: type \"X\" is not in type.lst\n"},
      {"a repeated name is placed at its last occurrence", ",\n \"good\": 1",
       "data.json:2:2: \"good\": duplicate: the name is given twice; only the "
       "last counts\n"
       "data.json:3:2: \"good\": duplicate: the name is given twice; only the "
       "last counts\n"
       "data.json:3:2: \"good\": shape: is not an object\n"},
  };
  list::ListFile type_list;
  type_list.text = kTypes;
  for (const Case& c : cases) {
    std::string text = "{\n" + good + c.members + "\n}";
    EXPECT_EQ(EntryRuleLines(text, type_list), c.lines) << c.label << "\n"
                                                        << text;
  }
}

// The rows that enlist composes for an entry "t" of Scanner/XSS.
std::string RepositoryLayout(const std::string& url, const std::string& path,
                             const std::string& description = "d") {
  return row::RepositoryRow({"Scanner", "XSS", "t", url, description}, path,
                            "https://img.shields.io");
}
std::string ManualLayout(const std::string& url,
                         const std::string& description = "d") {
  return row::ManualRow({"Scanner", "XSS", "t", url, description},
                        "https://img.shields.io");
}

// The lines of the entry rules for a list of the one entry "t" with `row`.
std::string LinesOfT(const std::string& row) {
  list::ListFile type_list;
  type_list.text = kTypes;
  return EntryRuleLines("{\n" + Member("t", "Scanner", "XSS", row) + "\n}",
                        type_list);
}

// The link rule's problems in a list of `data_json`.
std::vector<Problem> LinkProblems(const std::string& data_json) {
  list::ListFile type_list;
  type_list.text = kTypes;
  std::vector<Problem> problems = ListProblems(data_json, type_list);
  std::erase_if(problems,
                [](const Problem& problem) { return problem.rule != "link"; });
  return problems;
}

// A link that GitHub takes for a path of the list; a row without a link
// and an entry of another shape are other rules' faults.
TEST(EntryRulesTest, LinkThatIsNoAbsoluteWebUrl) {
  const struct {
    std::string data;
    const char* shown;  // null: no problem
    const char* url;
  } kCases[] = {
      {Row("Scanner/XSS", "t", "https://example.org/t"), nullptr, ""},
      {Row("Scanner/XSS", "t", "HTTP://EXAMPLE.org"), nullptr, ""},
      {Row("Scanner/XSS", "t", ""), "the link is empty", ""},
      {Row("Scanner/XSS", "t", "github.com/sharkdp/bat"),
       "github.com/sharkdp/bat", "github.com/sharkdp/bat"},
      {Row("Scanner/XSS", "t", "docs/t.md"), "docs/t.md", "docs/t.md"},
      {Row("Scanner/XSS", "t", "//example.org/t"), "//example.org/t",
       "//example.org/t"},
      {Row("Scanner/XSS", "t", "ftp://example.org/t"), "ftp://example.org/t",
       "ftp://example.org/t"},
      {Row("Scanner/XSS", "t", "https://u:pw@/t"), "https://u:***@/t",
       "https://u:***@/t"},
      {"| Scanner/XSS | t | d | x | y |", nullptr, ""},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.data);
    std::vector<Problem> problems =
        LinkProblems("{\n" + Member("t", "Scanner", "XSS", c.data) + "\n}");
    if (c.shown == nullptr) {
      EXPECT_TRUE(problems.empty());
      continue;
    }
    ASSERT_EQ(problems.size(), 1u);
    EXPECT_EQ(problems[0].rule, "link");
    EXPECT_EQ(problems[0].severity, Severity::kError);
    EXPECT_EQ(problems[0].message,
              std::string("not an absolute http or https URL: ") + c.shown);
    EXPECT_EQ(problems[0].url, c.url);
  }
  EXPECT_TRUE(LinkProblems("{\"t\": {\"Type\": 1}}").empty());
}

TEST(EntryRulesTest, PlaceholderDescription) {
  const std::string warning =
      "data.json:2:2: \"t\": description: the description is the placeholder "
      "\"asdf\": the page had no title; set one with enlist -desc\n";
  struct Case {
    const char* label;
    std::string row;
    bool warned;
  } cases[] = {
      {"repository layout",
       RepositoryLayout("https://github.com/o/t", "/o/t", "asdf"), true},
      {"manual layout", ManualLayout("https://x.org", "asdf"), true},
      {"blanks around it, as a table shows it",
       ManualLayout("https://x.org", " asdf  "), true},
      {"another case", ManualLayout("https://x.org", "Asdf"), false},
      {"more than the placeholder", ManualLayout("https://x.org", "asdf tool"),
       false},
      {"the placeholder in a badge's cell",
       "| Scanner/XSS | [t](https://x.org) | d | asdf | asdf |", false},
      {"the placeholder as the link's text or target",
       "| Scanner/XSS | [t](asdf) | d | [asdf](asdf) | x |", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(LinesOfT(c.row), c.warned ? warning : "") << c.label;
  }
}

TEST(EntryRulesTest, CodeHostPageWithoutRepositoryTakesTheManualLayout) {
  const std::string problem =
      "data.json:2:2: \"t\": row: the link names no repository of github.com, "
      "so the star and language badges are broken images: such a link takes "
      "the manual layout\n";
  struct Case {
    const char* url;
    const char* path;  // the decoded path, for the badges
    bool repository;   // whether the path names a repository
  } cases[] = {
      {"https://github.com/o/t", "/o/t", true},
      {"https://github.com/o/t/tree/main", "/o/t/tree/main", true},
      {"https://github.com/o/%74", "/o/t", true},
      {"https://github.com/traccar", "/traccar", false},
      {"https://github.com/traccar/", "/traccar/", false},
      {"https://github.com/cozy/", "/cozy/", false},
      {"https://github.com/owner//repo", "/owner//repo", false},
      {"https://github.com/", "/", false},
      {"https://github.com", "", false},
      {"https://GitHub.COM/traccar", "/traccar", false},
      {"https://user:pw@github.com/traccar", "/traccar", false},
      {"https://github.com/a%2F/t", "/a//t", false},
      {"https://github.com/traccar?o=/o/t", "/traccar", false},
      {"https://github.com/traccar#/o/t", "/traccar", false},
  };
  for (const Case& c : cases) {
    // Either layout for a repository; the manual one for any other page.
    EXPECT_EQ(LinesOfT(ManualLayout(c.url)), "") << c.url;
    EXPECT_EQ(LinesOfT(RepositoryLayout(c.url, c.path)),
              c.repository ? "" : problem)
        << c.url;
  }
  // The repository badges of another host's page are not looked at.
  EXPECT_EQ(
      LinesOfT(RepositoryLayout("https://gitlab.com/traccar", "/traccar")), "");
  EXPECT_EQ(LinesOfT(RepositoryLayout("github.com/traccar", "traccar")), "");
}

TEST(EntryRulesTest, NameGivenMoreThanOnceAtEveryPlace) {
  list::ListFile type_list;
  type_list.text = kTypes;
  const std::string row = Row("Scanner/XSS", "ffuf", "https://f.org");
  struct Case {
    const char* label;
    std::string text;
    std::string lines;
  } cases[] = {
      {"twice",
       "{\n" + Member("ffuf", "Scanner", "XSS", row) + ",\n" +
           Member("ffuf", "Scanner", "XSS", row) + "\n}",
       "data.json:2:2: \"ffuf\": duplicate: the name is given twice; only "
       "the last counts\n"
       "data.json:3:2: \"ffuf\": duplicate: the name is given twice; only "
       "the last counts\n"},
      {"three times, once escaped, on one line, among others",
       "{\"a\": 1, \"ffuf\": 1, \"b\": 2, \"ff\\u0075f\": 2,\n" +
           Member("ffuf", "Scanner", "XSS", row) + "}",
       "data.json:1:2: \"a\": shape: is not an object\n"
       "data.json:1:21: \"b\": shape: is not an object\n"
       "data.json:1:10: \"ffuf\": duplicate: the name is given 3 times; only "
       "the last counts\n"
       "data.json:1:29: \"ffuf\": duplicate: the name is given 3 times; only "
       "the last counts\n"
       "data.json:2:2: \"ffuf\": duplicate: the name is given 3 times; only "
       "the last counts\n"},
      {"names that differ in case are not repeated",
       "{\n" + Member("ffuf", "Scanner", "XSS", row) + ",\n" +
           Member("FFUF", "Scanner", "XSS",
                  Row("Scanner/XSS", "FFUF", "https://F.org/x")) +
           "\n}",
       "data.json:3:2: \"FFUF\": duplicate: the name differs only in letter "
       "case from \"ffuf\"\n"
       "data.json:2:2: \"ffuf\": duplicate: the name differs only in letter "
       "case from \"FFUF\"\n"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(EntryRuleLines(c.text, type_list), c.lines) << c.label << "\n"
                                                          << c.text;
  }
}

TEST(EntryRulesTest, LongRunOfDuplicatesNamesThreeOthers) {
  std::string text = "{\n";
  for (std::string name : {"a", "b", "c", "d", "e"}) {
    text += Member(name, "Scanner", "XSS",
                   Row("Scanner/XSS", name, "https://same.org/")) +
            ",\n";
    text += Member(name + "-own", "Scanner", "XSS",
                   Row("Scanner/XSS", name + "-own", "https://" + name)) +
            ",\n";
  }
  text.resize(text.size() - 2);
  text += "\n}";
  list::ListFile type_list;
  type_list.text = kTypes;
  std::string lines = EntryRuleLines(text, type_list);
  EXPECT_EQ(lines,
            "data.json:2:2: \"a\": duplicate: links the same target as "
            "\"b\", \"c\", \"d\" and 1 more\n"
            "data.json:4:2: \"b\": duplicate: links the same target as "
            "\"a\", \"c\", \"d\" and 1 more\n"
            "data.json:6:2: \"c\": duplicate: links the same target as "
            "\"a\", \"b\", \"d\" and 1 more\n"
            "data.json:8:2: \"d\": duplicate: links the same target as "
            "\"a\", \"b\", \"c\" and 1 more\n"
            "data.json:10:2: \"e\": duplicate: links the same target as "
            "\"a\", \"b\", \"c\" and 1 more\n");
}

TEST(EntryRulesTest, MissingTypeListIsReportedOnce) {
  list::ListFile missing;
  missing.status = files::ErrnoError(ENOENT);
  std::string text =
      "{\n" + Member("a", "X", "M", Row("X/M", "a", "https://a.org")) + ",\n" +
      Member("b", "", "M", Row("/M", "b", "https://b.org")) + "\n}";
  EXPECT_EQ(EntryRuleLines(text, missing),
            "type.lst: type: cannot be read: no such file or directory; the "
            "types are not checked\n"
            "data.json:3:2: \"b\": type: the type is empty\n");
}

// A list whose README.md is what tabulate writes for it.
list::ListFiles CleanList() {
  list::ListFiles files;
  std::string row = Row("Scanner/XSS", "a", "https://a.org");
  files.data_json.text = "{\n" + Member("a", "Scanner", "XSS", row) + "\n}";
  files.type_list.text = kTypes;
  files.head.text = "# Tools\n";
  files.foot.status = files::ErrnoError(ENOENT);
  files.readme.text = "# Tools\n" +
                      std::string(row::TableHeader(row::LineEnd::kCrLf)) + row +
                      "\r\n";
  return files;
}

std::string Lines(list::ListFiles files) {
  list::LoadedEntries catalogue;
  return TextReport(CheckList(&files, "github.com", &catalogue));
}

TEST(CheckListTest, CleanListHasNoProblem) {
  list::LoadedEntries catalogue;
  list::ListFiles files = CleanList();
  Report report = CheckList(&files, "github.com", &catalogue);
  EXPECT_EQ(TextReport(report), "1 entry, 0 problems, 0 warnings\n");
  EXPECT_EQ(ExitStatus(report), 0);
  ASSERT_EQ(catalogue.entries.size(), 1u);
  EXPECT_EQ(LinkOfEntry(catalogue.entries[0]).target, "https://a.org");
}

TEST(CheckListTest, ReadmeTable) {
  struct Case {
    const char* label;
    void (*change)(list::ListFiles*);
    std::string lines;
  } cases[] = {
      {"missing",
       [](list::ListFiles* f) {
         f->readme = list::ListFile{files::ErrnoError(ENOENT), ""};
       },
       "README.md: readme: missing: run tabulate\n"},
      {"unreadable",
       [](list::ListFiles* f) {
         f->readme = list::ListFile{files::ErrnoError(EISDIR), ""};
       },
       "README.md: readme: cannot be read: is a directory\n"},
      {"a changed head",
       [](list::ListFiles* f) { f->head.text = "# Tools!\n"; },
       "README.md:1:1: readme: differs from what tabulate writes: run "
       "tabulate (README.md is generated from data.json)\n"},
      {"a new entry",
       [](list::ListFiles* f) {
         f->data_json.text = "{\n" +
                             Member("a", "Scanner", "XSS",
                                    Row("Scanner/XSS", "a", "https://a.org")) +
                             ",\n" +
                             Member("b", "Scanner", "XSS",
                                    Row("Scanner/XSS", "b", "https://b.org")) +
                             "\n}";
       },
       "README.md:5:1: readme: differs from what tabulate writes: run "
       "tabulate (README.md is generated from data.json)\n"},
      {"a line more at the end",
       [](list::ListFiles* f) { f->readme.text += "\n"; },
       "README.md:5:1: readme: differs from what tabulate writes: run "
       "tabulate (README.md is generated from data.json)\n"},
      {"entries tabulate refuses leave it unchecked",
       [](list::ListFiles* f) { f->data_json.text = "{\"a\": 1}"; },
       "data.json:1:2: \"a\": shape: is not an object\n"},
  };
  for (const Case& c : cases) {
    list::ListFiles files = CleanList();
    c.change(&files);
    std::string lines = Lines(files);
    EXPECT_EQ(lines.substr(0, lines.rfind('\n', lines.size() - 2) + 1), c.lines)
        << c.label;
  }
}

TEST(CheckListTest, BrokenDataJsonIsTheOnlyProblem) {
  struct Case {
    std::string text;
    std::string lines;
  } cases[] = {
      {"{\n \"a\": 1,\n}",
       "data.json:3:1: json: expected a member name after \",\"\n"},
      {"\xEF\xBB\xBF{}",
       "data.json:1:1: json: a byte-order mark is not allowed\n"},
      {"[]", "data.json: json: the top level is not an object\n"},
      {"{\"a\": \"", "data.json:1:8: json: unterminated string\n"},
  };
  for (const Case& c : cases) {
    list::ListFiles files = CleanList();
    files.data_json.text = c.text;
    files.type_list.status = files::ErrnoError(ENOENT);
    EXPECT_EQ(Lines(files), c.lines + "0 entries, 1 problem, 0 warnings\n")
        << c.text;
  }
  list::ListFiles unreadable = CleanList();
  unreadable.data_json = list::ListFile{files::ErrnoError(EACCES), ""};
  EXPECT_EQ(Lines(unreadable),
            "data.json: json: cannot be read: permission denied\n"
            "0 entries, 1 problem, 0 warnings\n");
  // Told to the rules that hold the policy against the list.
  const struct {
    list::ListFile data_json;
    bool readable;
  } kReadable[] = {
      {list::ListFile{files::ErrnoError(EACCES), ""}, false},
      {list::ListFile{base::Status::Ok(), "{"}, false},
      {list::ListFile{base::Status::Ok(), "[]"}, false},
      {list::ListFile{files::ErrnoError(ENOENT), ""}, true},
      {list::ListFile{base::Status::Ok(), ""}, true},
      {list::ListFile{base::Status::Ok(), "{}"}, true},
  };
  for (const auto& c : kReadable) {
    list::ListFiles files = CleanList();
    files.data_json = c.data_json;
    list::LoadedEntries catalogue;
    CheckList(&files, "github.com", &catalogue);
    EXPECT_EQ(catalogue.readable, c.readable) << c.data_json.text;
  }
}

// GitHub shows a README up to 500 KiB; the size is told rounded up.
TEST(CheckListTest, ReadmeLongerThanGithubShows) {
  const struct {
    size_t size;
    const char* warning;  // null for none
  } kCases[] = {
      {512000, nullptr},
      {512001,
       "README.md: readme: README.md is 501 KiB; GitHub shows only the "
       "first 500 KiB of a README\n"},
      {611 * 1024,
       "README.md: readme: README.md is 611 KiB; GitHub shows only "
       "the first 500 KiB of a README\n"},
  };
  for (const auto& c : kCases) {
    list::ListFiles files = CleanList();
    std::string table = files.readme.text.substr(files.head.text.size());
    files.head.text.append(c.size - files.readme.text.size(), 'x');
    files.readme.text = files.head.text + table;
    ASSERT_EQ(files.readme.text.size(), c.size);
    std::string expected = c.warning == nullptr ? "" : c.warning;
    EXPECT_EQ(Lines(files),
              expected + "1 entry, 0 problems, " +
                  (c.warning == nullptr ? "0 warnings\n" : "1 warning\n"));
  }
}

TEST(CheckListTest, MissingOrBlankDataJsonIsAnEmptyList) {
  for (list::ListFile data_json :
       {list::ListFile{files::ErrnoError(ENOENT), ""},
        list::ListFile{base::Status::Ok(), " \n"}}) {
    list::ListFiles files = CleanList();
    files.data_json = data_json;
    files.readme.text =
        "# Tools\n" + std::string(row::TableHeader(row::LineEnd::kCrLf));
    EXPECT_EQ(Lines(files), "0 entries, 0 problems, 0 warnings\n");
  }
}

TEST(CheckListTest, WarningsAloneLeaveTheExitStatusZero) {
  list::ListFiles files = CleanList();
  std::string row = ManualLayout("https://x.org", "asdf");
  files.data_json.text = "{\n" + Member("t", "Scanner", "XSS", row) + "\n}";
  files.readme.text = "# Tools\n" +
                      std::string(row::TableHeader(row::LineEnd::kCrLf)) + row +
                      "\r\n";
  list::LoadedEntries catalogue;
  Report report = CheckList(&files, "github.com", &catalogue);
  ASSERT_EQ(report.problems.size(), 1u);
  EXPECT_EQ(report.problems[0].severity, Severity::kWarning);
  EXPECT_EQ(report.problems[0].rule, "description");
  EXPECT_EQ(ExitStatus(report), 0);
}

}  // namespace
}  // namespace vet
