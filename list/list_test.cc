/*
 * Checks the facts that LoadEntries works out for entries of a catalogue, using catalogue text
 * built in memory. Member and Row write the JSON and the table row, and Loaded joins the members
 * into one object, loads it with github.com as the code host and finds entries by name. The two
 * link tests feed a table of URLs through WithLinks, which loads them as a single catalogue, so
 * case i of the table is entry "e" plus i. The other tests spell out their members, since they
 * vary the type, the method, the description or the shape.
 */
#include "list/list.h"

#include <gtest/gtest.h>

#include <string>

namespace list {
namespace {

// The arguments go in unescaped, so none may hold a quote, a backslash or a line break; a URL that
// needs such a character writes it as %22 or %5C.
std::string Member(const std::string& name, const std::string& type,
                   const std::string& method, const std::string& data) {
  return "\"" + name + "\": {\"Type\": \"" + type + "\", \"Method\": \"" +
         method + "\", \"Data\": \"" + data + "\"}";
}

// A row whose link is `url` and whose description is `description`.
std::string Row(const std::string& name, const std::string& url,
                const std::string& description = "d") {
  return "| T/M | [" + name + "](" + url + ") | " + description + " | a | b |";
}

// The entries of a catalogue of `members`, by their place in it.
class Loaded {
 public:
  explicit Loaded(const std::vector<std::string>& members) {
    std::string text = "{";
    for (size_t i = 0; i < members.size(); ++i) {
      // The separator goes before every member but the first, as JSON allows no trailing comma.
      text += (i ? ",\n" : "") + members[i];
    }
    LoadEntries(text + "}", &catalogue_, "github.com");
  }
  // An unknown name fails the test without ending it: the first entry stands in, so at least one
  // member must have been loaded. The reference is good only while this object lives.
  const Entry& Named(std::string_view name) const {
    for (const Entry& entry : catalogue_.entries) {
      if (entry.name == name) return entry;
    }
    ADD_FAILURE() << "no entry " << name;
    return catalogue_.entries.front();
  }

 private:
  // Holds the text that the entries' views point into. It cannot be copied, so neither can Loaded.
  LoadedEntries catalogue_;
};

// Entries "e0", "e1" and so on, each linking its URL of `urls`.
Loaded WithLinks(const std::vector<std::string>& urls) {
  std::vector<std::string> members;
  for (size_t i = 0; i < urls.size(); ++i) {
    // Entries are sorted by the bytes of their names, which puts "e10" before "e2"; a case is
    // therefore found by its name, not by its position.
    std::string name = "e" + std::to_string(i);
    members.push_back(Member(name, "T", "M", Row(name, urls[i])));
  }
  // Constructed directly in the caller's object, which is what lets a type that can be neither
  // copied nor moved be returned.
  return Loaded(members);
}

// Scheme, host and port must fit before the path is asked for an owner and a name. In the second
// case, port 443 is the default of https and the host matches in any letter case; owner and name
// stay "Acme" and "Tool", the deeper path is dropped, and only the key is lower-cased to
// "acme/tool".
TEST(EntryFactsTest, TheRepositoryOfALinkOfTheCodeHost) {
  const struct {
    const char* url;
    const char* owner;  // null for none
    const char* name;
    const char* key;
  } kCases[] = {
      {"https://github.com/acme/tool", "acme", "tool", "acme/tool"},
      {"https://GitHub.com:443/Acme/Tool/tree/main/docs", "Acme", "Tool",
       "acme/tool"},
      {"http://github.com/acme/tool.git", "acme", "tool", "acme/tool"},
      {"https://github.com/o%22wn/na%5Cme", "o\"wn", "na\\me", "o\"wn/na\\me"},
      {"https://user:pw@github.com/acme/tool?tab=readme#x", "acme", "tool",
       "acme/tool"},
      {"https://github.com/acme", nullptr, nullptr, ""},
      {"https://github.com/acme/", nullptr, nullptr, ""},
      {"https://github.com/acme/.git", nullptr, nullptr, ""},
      {"https://github.com/", nullptr, nullptr, ""},
      {"https://www.github.com/acme/tool", nullptr, nullptr, ""},
      {"https://github.com:8443/acme/tool", nullptr, nullptr, ""},
      {"https://gitlab.com/acme/tool", nullptr, nullptr, ""},
      {"ftp://github.com/acme/tool", nullptr, nullptr, ""},
      {"github.com/acme/tool", nullptr, nullptr, ""},
      {"", nullptr, nullptr, ""},
  };
  std::vector<std::string> urls;
  for (const auto& c : kCases) urls.push_back(c.url);
  Loaded loaded = WithLinks(urls);
  for (size_t i = 0; i < std::size(kCases); ++i) {
    const auto& c = kCases[i];
    SCOPED_TRACE(c.url);
    const Entry& entry = loaded.Named("e" + std::to_string(i));
    // Ends the test on a mismatch, so the comparisons below never meet a null owner or name.
    ASSERT_EQ(entry.repository.has_value(), c.owner != nullptr);
    if (entry.repository) {
      EXPECT_EQ(entry.repository->owner, c.owner);
      EXPECT_EQ(entry.repository->name, c.name);
    }
    EXPECT_EQ(entry.repository ? row::RepositoryKey(*entry.repository) : "",
              c.key);
  }
}

TEST(EntryFactsTest, APageOfTheCodeHostThatNamesNoRepository) {
  const struct {
    const char* url;
    bool without_repository;
  } kCases[] = {
      {"https://github.com/traccar", true},
      {"https://github.com/cozy/", true},
      {"https://github.com/owner//repo", true},
      {"https://github.com", true},
      {"https://GITHUB.com:443/acme", true},  // one code-host test for all
      {"http://github.com:80/acme", true},
      {"//github.com/acme", true},  // no scheme, but a host
      {"ftp://github.com/acme", true},
      {"https://github.com/acme/.git", false},  // a path that names one
      {"https://github.com/acme/tool", false},
      {"https://github.com:8443/acme", false},
      {"https://gitlab.com/acme", false},
      {"github.com/acme", false},
      {"https://github.com/ac%ZZme", false},  // not a URL
  };
  std::vector<std::string> urls;
  for (const auto& c : kCases) urls.push_back(c.url);
  Loaded loaded = WithLinks(urls);
  for (size_t i = 0; i < std::size(kCases); ++i) {
    SCOPED_TRACE(kCases[i].url);
    EXPECT_EQ(
        loaded.Named("e" + std::to_string(i)).code_host_page_without_repository,
        kCases[i].without_repository);
  }
}

TEST(EntryFactsTest, TheGroupKeyAndThePlaceholder) {
  Loaded loaded({
      Member("a", "Scanner", "XSS", Row("a", "https://example.org", "asdf")),
      Member("b", "", "", Row("b", "https://example.org", " asdf ")),
      Member("c", "T/U", "M", Row("c", "https://example.org", "asdf!")),
      Member("d", "T", "M", "no link | asdf | x |"),
  });
  EXPECT_EQ(loaded.Named("a").group_key, "Scanner/XSS");
  EXPECT_EQ(loaded.Named("b").group_key, "/");
  // The key is type, slash, method with nothing escaped, so the slash inside "T/U" stays as it is.
  EXPECT_EQ(loaded.Named("c").group_key, "T/U/M");
  EXPECT_TRUE(loaded.Named("a").placeholder);
  EXPECT_TRUE(loaded.Named("b").placeholder);  // the cell's blanks dropped
  // The whole cell has to match, so one more character makes it an ordinary description.
  EXPECT_FALSE(loaded.Named("c").placeholder);
  EXPECT_FALSE(loaded.Named("d").placeholder);  // no link, no description
}

// The number given as Type is what makes "x" another shape. Its link would otherwise count as a
// code host page without a repository, so the false below comes from the shape and not from the
// URL.
TEST(EntryFactsTest, AnEntryOfAnotherShapeHasNone) {
  Loaded loaded({"\"x\": {\"Type\": 1, \"Method\": \"M\", \"Data\": \"" +
                     Row("x", "https://github.com/acme") + "\"}",
                 Member("y", "T", "M", Row("y", "https://github.com/a/b"))});
  const Entry& x = loaded.Named("x");
  EXPECT_FALSE(x.shaped);
  EXPECT_FALSE(x.link.found);
  EXPECT_FALSE(x.repository);
  EXPECT_FALSE(x.code_host_page_without_repository);
  // One entry of another shape does not cost its neighbours their facts.
  EXPECT_TRUE(loaded.Named("y").repository);
}

}  // namespace
}  // namespace list
