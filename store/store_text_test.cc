#include "store/store_text.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "catalog/catalogue.h"
#include "store/writer_layout.h"
#include "tests/support/test_support.h"

namespace store {
namespace {

const catalog::Tools kTools{"Scanner", "| row & <b> |", "XSS"};

std::string Join(const StoredText& stored, std::string_view old_text) {
  std::string text;
  for (std::string_view piece : stored.Pieces(old_text)) text += piece;
  return text;
}

// The store of `name` into `text` both ways: whether copying applied, and
// what each way gave.
struct BothWays {
  bool copied = false;
  std::string by_copying;
  std::string by_decoding;
};

BothWays StoreBothWays(const std::string& text, const std::string& name,
                       const catalog::Tools& tools = kTools) {
  BothWays both;
  StoredText copied;
  both.copied = StoreByCopying(text, name, tools, &copied);
  if (both.copied) both.by_copying = Join(copied, text);
  std::string content = text;
  StoredText decoded;
  catalog::CatalogueProblem problem =
      StoreByDecoding(&content, name, tools, &decoded);
  if (problem == catalog::CatalogueProblem::kNone ||
      problem == catalog::CatalogueProblem::kBlank) {
    both.by_decoding = Join(decoded, content);
  }
  return both;
}

// A text as stores leave it: entries read back and written with their
// members sorted, and the one stored last (d) in field order.
std::string StoredCatalogue() {
  json::JsonObject record = {{"Data", "| b |"}, {"Method", "m"}, {"Type", "t"}};
  json::JsonObject hand = {
      {"k", json::JsonArray{1.5, -0.0, 1e21, nullptr, true}},
      {"z", json::JsonObject{}}};
  catalog::CatalogueTable table;
  table.emplace_back("b", json::JsonValue(record));
  table.emplace_back("d", catalog::Tools{"t", "| d & |", "m"});
  table.emplace_back("f", json::JsonValue(hand));
  table.emplace_back("h", json::JsonValue("a string"));
  return catalog::EncodeCatalogue(table);
}

TEST(StoreTextTest, CopyingGivesTheBytesOfDecodingWhereverTheEntryGoes) {
  const std::string stored = StoredCatalogue();
  const std::pair<const char*, std::string> cases[] = {
      {"first, the empty name", ""},
      {"first", "a"},
      {"between b and d", "c"},
      {"in place of the record stored last", "d"},
      {"in place of a value of another shape", "f"},
      {"in place of the first", "b"},
      {"in place of the last", "h"},
      {"last", "z"},
      {"a name with an escaped &", "a&b"},
      {"a name with a quotation mark", "e\"q"},
      {"a name that is not UTF-8", "e\xFF"},
      {"a name with U+2028", "e\xE2\x80\xA8"},
      {"a name with a control byte", "e\x01"},
      {"a name that sorts by its decoded bytes", "b\\"},
  };
  for (const auto& [label, name] : cases) {
    SCOPED_TRACE(label);
    BothWays both = StoreBothWays(stored, name);
    EXPECT_TRUE(both.copied);
    EXPECT_EQ(both.by_copying, both.by_decoding);
  }
  BothWays into_empty = StoreBothWays("{}", "only");
  EXPECT_TRUE(into_empty.copied);
  EXPECT_EQ(into_empty.by_copying, into_empty.by_decoding);
}

TEST(StoreTextTest, ACatalogueOfRecordsCopiesAllButTheStoredEntries) {
  catalog::CatalogueTable table;
  for (const char* name : {"a", "b", "c", "d"}) {
    table.emplace_back(name,
                       json::JsonValue(json::JsonObject{
                           {"Data", "| x |"}, {"Method", "m"}, {"Type", "t"}}));
  }
  table[2].second = catalog::Tools{"t", "| c |", "m"};
  std::string text = catalog::EncodeCatalogue(table);
  WriterLayout layout;
  ASSERT_TRUE(FindLayoutEdits(text, "bb", &layout));
  ASSERT_EQ(layout.edits.size(), 2u);
  EXPECT_EQ(layout.edits[0].kind, LayoutEdit::kNewEntry);
  EXPECT_EQ(text.substr(layout.edits[0].offset, 3), "\"c\"");
  EXPECT_EQ(layout.edits[1].kind, LayoutEdit::kRewrite);
  EXPECT_EQ(layout.edits[1].offset, layout.edits[0].offset);
}

// The entries of `text` as the layout check tells them, or std::nullopt for
// a text that is not in the layout.
std::optional<std::vector<EntrySpan>> LaidOutEntries(const std::string& text) {
  std::vector<EntrySpan> entries;
  WriterLayout layout;
  layout.entries = &entries;
  if (!FindLayoutEdits(text, "n", &layout)) return std::nullopt;
  return entries;
}

// The entry `value` under the name m, between two entries that the writer
// laid out, as a text.
std::string WithEntry(const std::string& value) {
  return "{\n \"a\": 1,\n \"m\": " + value + ",\n \"z\": 2\n}";
}

TEST(StoreTextTest, AnEntryIsCopiedOnlyWhenEncodingGivesItBack) {
  struct Case {
    const char* value;
    bool unchanged;
  };
  const Case cases[] = {
      {"{\n  \"Data\": \"d\",\n  \"Method\": \"m\",\n  \"Type\": \"t\"\n }",
       true},
      {"{\n  \"Type\": \"t\",\n  \"Data\": \"d\",\n  \"Method\": \"m\"\n }",
       false},
      {"{\n  \"a\": 1,\n  \"a\": 2\n }", false},
      {"{\"a\": 1}", false},
      {"{\n  \"a\":1\n }", false},
      {"{\n  \"a\" : 1\n }", false},
      {"{\n  \"a\": 1\n  }", false},
      {"{\n  \"a\": [\n   1,\n   {}\n  ]\n }", true},
      {"[\n  1,\n  2\n ]", true},
      {"[1, 2]", false},
      {"[\n  1,\n  2\n]", false},
      {"[ ]", false},
      {"{ }", false},
      {"[]", true},
      {"{}", true},
      {"\"plain text, 'quoted' / slashed\"", true},
      {"\"\\u0026 \\u003c \\u003e \\u001b \\u2028 \\u2029 \\\" \\\\ \\n\"",
       true},
      {"\"\xC3\xA9 \xF0\x9F\x98\x80 \xEF\xBF\xBD \x7F\"", true},
      {"\"&\"", false},
      {"\"\\/\"", false},
      {"\"\\u0041\"", false},
      {"\"\\u001B\"", false},
      {"\"\\b\"", false},
      {"\"\\ufffd\"", false},
      {"\"\\ud83d\\ude00\"", false},
      {"\"\\ud800\"", false},
      {"\"\xFF\"", false},
      {"\"\xE2\x80\xA8\"", false},
      {"1e-7", true},
      {"-0", true},
      {"1e+21", true},
      {"123456789.125", true},
      {"1.0", false},
      {"1E5", false},
      {"1e21", false},
      {"0.10", false},
      {"-0.0", false},
      {"1e400", false},
      {"1e-400", false},
      {"true", true},
      {"null", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    std::string text = WithEntry(c.value);
    std::optional<std::vector<EntrySpan>> entries = LaidOutEntries(text);
    ASSERT_TRUE(entries && entries->size() == 3u);
    EXPECT_TRUE((*entries)[0].unchanged && (*entries)[2].unchanged);
    EXPECT_EQ((*entries)[1].unchanged, c.unchanged);
    BothWays both = StoreBothWays(text, "n");
    EXPECT_EQ(both.by_copying, both.by_decoding);
  }
  for (const char* name : {"\"\\u006d\"", "\"m\\/\""}) {
    SCOPED_TRACE(name);
    std::string text =
        "{\n \"a\": 1,\n " + std::string(name) + ": 2,\n \"z\": 2\n}";
    std::optional<std::vector<EntrySpan>> entries = LaidOutEntries(text);
    ASSERT_TRUE(entries && entries->size() == 3u);
    EXPECT_FALSE((*entries)[1].unchanged);
    BothWays both = StoreBothWays(text, "n");
    EXPECT_EQ(both.by_copying, both.by_decoding);
  }
}

TEST(StoreTextTest, OtherTextsAreDecodedWhole) {
  const char* const cases[] = {
      "",
      " ",
      "{ }",
      " {}",
      "{}\n",
      "{\n \"a\": 1\n}\n",
      "{\r\n \"a\": 1\r\n}",
      "{\n\t\"a\": 1\n}",
      "{\n  \"a\": 1\n}",
      "{\n \"a\": 1}",
      "{\n \"a\": 1, \"b\": 2\n}",
      "{\n \"b\": 1,\n \"a\": 2\n}",
      "{\n \"a\": 1,\n \"a\": 2\n}",
      "{\n \"\\u0062\": 1,\n \"a\": 2\n}",
      "{\n \"a\": 1,\n}",
      "{\n \"a\": [1\n}",
      "[]",
      "null",
  };
  for (const char* text : cases) {
    SCOPED_TRACE(text);
    StoredText stored;
    EXPECT_FALSE(StoreByCopying(text, "n", kTools, &stored));
  }
  std::string deep =
      "{\n \"a\": " + std::string(1000, '[') + std::string(1000, ']') + "\n}";
  StoredText stored;
  EXPECT_FALSE(StoreByCopying(deep, "n", kTools, &stored));
}

// What the store that decodes must give: the catalogue as DecodeCatalogue
// reads it, the entry set in it, encoded whole; empty for no catalogue.
std::string DecodedWhole(const std::string& text, const std::string& name,
                         catalog::CatalogueProblem* problem) {
  std::optional<json::JsonObject> decoded =
      catalog::DecodeCatalogue(text, problem);
  if (*problem != catalog::CatalogueProblem::kNone &&
      *problem != catalog::CatalogueProblem::kBlank) {
    return "";
  }
  catalog::CatalogueTable table;
  if (decoded) table = catalog::ToCatalogueTable(std::move(*decoded));
  catalog::SetEntry(&table, name, kTools);
  return catalog::EncodeCatalogue(table);
}

TEST(StoreTextTest, DecodingGivesTheCatalogueEncodedWhole) {
  struct Case {
    std::string text;
    std::string name;
  };
  const Case cases[] = {
      {"", "n"},
      {" \r\n\t", "n"},
      {"{}", "n"},
      {"{ }", ""},
      {"{\r\n\t\"a\": 1,\r\n\t\"c\": \"&\"\r\n}\r\n", "b"},
      {"{\"b\": 1, \"a\": 2, \"c\": 3}", "d"},
      {"{\"b\": 1, \"a\": 2, \"b\": 3, \"a\": 4}", "c"},
      {"{\"b\": 1, \"a\": 2, \"b\": 3}", "b"},
      {"{\"a\": 1, \"a\": 2}", "a"},
      {"{\"a\": 1, \"n\": {\"z\": [], \"y\": {}}, \"z\": null}", "n"},
      {"{\"n\": {\"z\": [1, {\"b\": 2, \"a\": 3, \"b\": 4}], \"y\": true}}",
       "m"},
      {"{\"\\u0062\": 1, \"a\\\\\": 2, \"a\": 3, \"\\u0061\": 4}", "a\\"},
      {"{\"\xFF\": \"\xFE\", \"\\ud800\": -0, \"a\": 1e400}", "\xEF\xBF\xBD"},
      {"{\"a\": \"x\", \"b\": false, \"c\": 0.5}", "z"},
      {"{\n \"a\": " + std::string(999, '[') + std::string(999, ']') + "\n}",
       "b"},
      {"{\n \"a\": " + std::string(1000, '[') + std::string(1000, ']') + "\n}",
       "b"},
      {"{\"a\": 1,}", "n"},
      {"{\"a\": 1} x", "n"},
      {"\xEF\xBB\xBF{}", "n"},
      {"[{\"a\": 1}]", "n"},
      {"\"text\"", "n"},
      {"null", "n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << c.text.substr(0, 80) << " <- " << c.name);
    catalog::CatalogueProblem expected;
    std::string whole = DecodedWhole(c.text, c.name, &expected);
    std::string content = c.text;
    StoredText stored;
    ASSERT_EQ(StoreByDecoding(&content, c.name, kTools, &stored), expected);
    if (whole.empty()) {
      EXPECT_EQ(content, c.text);
    } else {
      EXPECT_EQ(Join(stored, content), whole);
      EXPECT_TRUE(content.empty());
    }
  }
}

// A removal and a store both ways against the catalogue decoded, changed
// and encoded whole; each also tells what the entry held.
TEST(StoreTextTest, RemovalAndPreviousEntryAgreeBothWays) {
  const std::string stored = StoredCatalogue();
  const std::string hand =
      "{\"b\": 1, \"a\": {\"x\": [true]}, \"b\": \"last\"}\r\n";
  const struct {
    const char* label;
    std::string text;
    std::string name;
    bool copied;
  } kCases[] = {
      {"the first", stored, "b", true},
      {"the record stored last", stored, "d", true},
      {"a value of another shape", stored, "f", true},
      {"the last", stored, "h", true},
      {"no such entry", stored, "c", true},
      {"the only entry", "{\n \"n\": 1\n}", "n", true},
      {"an empty catalogue", "{}", "n", true},
      {"a name given twice, hand-written", hand, "b", false},
      {"the other one", hand, "a", false},
      {"the only entry, hand-written", "{ \"n\" : 1 }", "n", false},
      {"a blank text", " \n", "n", false},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.label);
    std::optional<json::JsonObject> decoded = catalog::DecodeCatalogue(c.text);
    ASSERT_TRUE(decoded || c.text == " \n");
    std::optional<json::JsonValue> want;
    catalog::CatalogueTable table;
    if (decoded) {
      if (const json::JsonValue* value = json::FindMember(*decoded, c.name))
        want = *value;
      table = catalog::ToCatalogueTable(std::move(*decoded));
    }
    std::erase_if(table, [&](const catalog::CatalogueEntry& e) {
      return e.first == c.name;
    });
    const std::string removed = catalog::EncodeCatalogue(table);

    std::optional<json::JsonValue> previous = json::JsonValue("unset");
    StoredText copied;
    EXPECT_EQ(RemoveByCopying(c.text, c.name, &copied, &previous), c.copied);
    if (c.copied) {
      EXPECT_EQ(Join(copied, c.text), removed);
      EXPECT_EQ(previous, want);
    }
    previous = json::JsonValue("unset");
    std::string content = c.text;
    StoredText decoding;
    RemoveByDecoding(&content, c.name, &decoding, &previous);
    EXPECT_EQ(Join(decoding, content), removed);
    EXPECT_EQ(previous, want);

    // A store tells the same entry, whichever way it goes.
    previous = json::JsonValue("unset");
    if (StoreByCopying(c.text, c.name, kTools, &copied, &previous)) {
      EXPECT_EQ(previous, want);
    }
    previous = json::JsonValue("unset");
    content = c.text;
    StoreByDecoding(&content, c.name, kTools, &decoding, &previous);
    EXPECT_EQ(previous, want);
  }
}

TEST(StoreTextTest, AChainOfStoresIsCopiedEveryTimeAndMatchesDecoding) {
  // Names in valid UTF-8, which read back as they were stored, so that the
  // text stays in order; anything in the records.
  test_support::Generator names(11, false);
  test_support::Generator fields(12, true);
  std::string text = "{}";
  for (int i = 0; i < 300; ++i) {
    catalog::Tools tools{fields.Bytes(), fields.Bytes(), fields.Bytes()};
    BothWays both = StoreBothWays(text, names.Bytes(), tools);
    ASSERT_TRUE(both.copied) << "store " << i << " into " << text;
    ASSERT_EQ(both.by_copying, both.by_decoding) << "store " << i;
    text = both.by_copying;
  }
}

// The text of one entry as EncodeCatalogue writes it among others.
std::string EntryText(const json::JsonMember& member) {
  catalog::CatalogueTable table;
  table.emplace_back(member.first, member.second);
  std::string text = catalog::EncodeCatalogue(table);
  return text.substr(3, text.size() - 5);  // the entry within "{\n " "\n}"
}

TEST(StoreTextTest, GeneratedCataloguesCopyExactlyTheEntriesThatComeBack) {
  for (unsigned seed = 0; seed < 400; ++seed) {
    // Names that are not UTF-8 read back otherwise and may then stand out of
    // order: such a text need not be in the layout, but whatever the check
    // accepts must come back from decoding and encoding.
    bool invalid_utf8 = seed % 2 == 0;
    test_support::Generator generator(seed, invalid_utf8);
    catalog::CatalogueTable table = generator.Catalogue();
    std::string text = catalog::EncodeCatalogue(table);
    SCOPED_TRACE(text);
    std::optional<std::vector<EntrySpan>> laid_out = LaidOutEntries(text);
    ASSERT_TRUE(laid_out || invalid_utf8);
    if (!laid_out) continue;
    const std::vector<EntrySpan>& entries = *laid_out;
    std::optional<json::JsonObject> decoded = catalog::DecodeCatalogue(text);
    ASSERT_TRUE(decoded);
    ASSERT_EQ(entries.size(), decoded->size());
    ASSERT_EQ(entries.size(), table.size());
    for (size_t i = 0; i < entries.size(); ++i) {
      bool comes_back = text.substr(entries[i].offset, entries[i].size) ==
                        EntryText((*decoded)[i]);
      EXPECT_EQ(entries[i].unchanged, comes_back) << "entry " << i;
      // Only a byte that is not UTF-8 is written in a form that reads back
      // otherwise; a record is written in an order that reads back sorted.
      bool record = std::holds_alternative<catalog::Tools>(table[i].second);
      if (!invalid_utf8) {
        EXPECT_EQ(comes_back, !record) << "entry " << i;
      }
    }
    BothWays both = StoreBothWays(text, generator.Bytes());
    EXPECT_TRUE(both.copied);
    EXPECT_EQ(both.by_copying, both.by_decoding);
  }
}

}  // namespace
}  // namespace store
