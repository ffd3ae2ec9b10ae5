#include "catalog/catalogue_view.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <ostream>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "catalog/catalogue.h"
#include "json/json_reader.h"
#include "tests/support/catalogue_view_check.h"
#include "tests/support/test_support.h"

namespace catalog {
namespace {

// `bytes` with every byte outside printable ASCII as \xNN.
std::string Printable(std::string_view bytes) {
  std::string out;
  for (char c : bytes) {
    auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte >= 0x7F || c == '\\') {
      char escape[5];
      std::snprintf(escape, sizeof escape, "\\x%02X", byte);
      out += escape;
    } else {
      out += c;
    }
  }
  return out;
}

}  // namespace

// How a failing check shows an entry (found by argument-dependent lookup,
// so in the namespace of EntryView).
static void PrintTo(const EntryView& e, std::ostream* out) {
  *out << Printable(e.name) << ": Type=" << Printable(e.type)
       << " Data=" << Printable(e.data) << " Method=" << Printable(e.method);
}

namespace {

using test_support::Generator;
using test_support::RecordsOf;

// Whether every string of `view` stands in `text` or is one of its spilled
// strings.
bool ViewsOwned(const InPlaceRecords& view, const std::string& text) {
  auto owned = [&](std::string_view s) {
    auto at = reinterpret_cast<std::uintptr_t>(s.data());
    auto start = reinterpret_cast<std::uintptr_t>(text.data());
    if (at >= start && at + s.size() <= start + text.size()) return true;
    return std::any_of(
        view.spilled.begin(), view.spilled.end(),
        [&](const std::string& spilled) { return spilled.data() == s.data(); });
  };
  return std::all_of(view.entries.begin(), view.entries.end(),
                     [&](const EntryView& e) {
                       return owned(e.name) && owned(e.type) && owned(e.data) &&
                              owned(e.method);
                     });
}

// The decoded name whose opening quotation mark stands at `position` in
// `text`, or std::nullopt when no string starts there.
std::optional<std::string> NameAt(const std::string& text,
                                  const std::vector<size_t>& line_starts,
                                  json::TextPosition position) {
  if (position.line >= line_starts.size()) return std::nullopt;
  size_t offset = line_starts[position.line] + position.column - 1;
  if (offset >= text.size() || text[offset] != '"') return std::nullopt;
  size_t close = offset + 1;
  while (close < text.size() && text[close] != '"') {
    close += text[close] == '\\' ? 2 : 1;
  }
  json::JsonValue name;
  if (close >= text.size() ||
      json::ReadJson(std::string_view(text).substr(offset, close + 1 - offset),
                     kMaxCatalogueDepth, &name) != json::JsonError::kNone ||
      name.AsString() == nullptr) {
    return std::nullopt;
  }
  return *name.AsString();
}

// Checks the places that ViewCatalogue finds in `text` against what
// DecodeCatalogue gives: one per entry, each the place of that entry's name,
// an earlier one before the one that counts; none for a text that is no
// catalogue.
void ExpectPlaces(const std::string& text,
                  const std::optional<json::JsonObject>& decoded) {
  std::string copy = text;
  InPlaceRecords view;
  EntryPlaces places;
  ViewCatalogue(&copy, &view, &places);
  if (!decoded) {
    EXPECT_TRUE(places.last.empty() && places.earlier.empty());
    return;
  }
  ASSERT_EQ(places.last.size(), decoded->size());
  std::vector<size_t> line_starts = {0, 0};  // by line number, from 1
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\n') line_starts.push_back(i + 1);
  }
  for (size_t i = 0; i < places.last.size(); ++i) {
    EXPECT_EQ(NameAt(text, line_starts, places.last[i]), (*decoded)[i].first)
        << Printable((*decoded)[i].first);
  }
  for (const EntryPlaces::Earlier& earlier : places.earlier) {
    ASSERT_LT(earlier.entry, decoded->size());
    EXPECT_EQ(NameAt(text, line_starts, earlier.position),
              (*decoded)[earlier.entry].first);
    const json::TextPosition& last = places.last[earlier.entry];
    EXPECT_LT(std::pair(earlier.position.line, earlier.position.column),
              std::pair(last.line, last.column));
  }
}

// Reads `text` with ViewCatalogue, expecting it to take the text or not as
// `viewed` says, and checks it against DecodeCatalogue: the same entries
// when it takes the text, else the text and the view left as they were and
// no catalogue of records in what DecodeCatalogue gives either; and the
// places of the names (ExpectPlaces).
void ExpectAgreement(const std::string& text, bool viewed) {
  std::optional<json::JsonObject> decoded = DecodeCatalogue(text);
  ExpectPlaces(text, decoded);
  std::optional<std::vector<EntryView>> records;
  if (decoded) records = RecordsOf(*decoded);
  std::string copy = text;
  InPlaceRecords view;
  view.entries.push_back(EntryView{"earlier", "", "", ""});
  ASSERT_EQ(ViewCatalogue(&copy, &view), viewed);
  ASSERT_EQ(records.has_value(), viewed) << "DecodeCatalogue disagrees";
  if (!viewed) {
    EXPECT_EQ(copy, text);
    EXPECT_EQ(view.entries, (std::vector<EntryView>{{"earlier", "", "", ""}}));
    return;
  }
  EXPECT_EQ(view.entries, *records);
  EXPECT_TRUE(ViewsOwned(view, copy));
  InPlaceRecords moved = std::move(view);
  EXPECT_EQ(moved.entries, *records);
}

// A catalogue of one entry "e" whose Data has `body` as its text.
std::string WithData(const std::string& body) {
  return R"({"e": {"Type": "", "Data": ")" + body + R"(", "Method": ""}})";
}

const std::string kRecord = R"({"Type": "t", "Data": "d", "Method": "m"})";

struct Case {
  const char* label;
  std::string text;
  bool viewed;
};

TEST(ViewCatalogue, AgreesWithDecodeCatalogue) {
  const std::string deepest =
      std::string(999, '[') + std::string(999, ']');  // levels 2 to 1000
  const std::vector<Case> cases = {
      {"empty catalogue", "{}", true},
      {"empty catalogue amid white space", " \t\r\n{ \r\n\t} \n", true},
      {"the writer's layout",
       "{\n \"a\": {\n  \"Type\": \"T\",\n  \"Data\": \"| row |\",\n"
       "  \"Method\": \"M\"\n },\n \"b\": {\n  \"Type\": \"\",\n"
       "  \"Data\": \"\",\n  \"Method\": \"\"\n }\n}",
       true},
      {"members in any order, further string members ignored",
       R"({"a":{"Method":"m","x":"y","Data":"d","":"\u0041","Type":"t"}})",
       true},
      {"simple escapes",
       R"({"\"\\\/":{"Type":"\b\f\n\r\t","Data":"\"\\\/",)"
       R"("Method":"a\/b"}})",
       true},
      {"unicode escapes, NUL among them",
       WithData(R"(\u0041\u00e9\u20AC\u0000\u0026\u00E9)"), true},
      {"escaped pair", WithData(R"(\ud83d\ude00)"), true},
      {"lone high surrogate, then text", WithData(R"(\ud800x)"), true},
      {"high surrogate at the end", WithData(R"(a\uDBFF)"), true},
      {"high surrogate, then a non-low escape", WithData(R"(\ud800\u0041)"),
       true},
      {"two high surrogates, then a low one", WithData(R"(\ud800\ud800\udc00)"),
       true},
      {"lone low surrogate", WithData(R"(\udc00\udfff)"), true},
      {"valid multi-byte UTF-8",
       WithData("\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\xEF\xBF\xBD"), true},
      {"stray continuation byte", WithData("a\x80z"), true},
      {"overlong forms", WithData("\xC0\xAF\xE0\x80\xAF"), true},
      {"encoded surrogate", WithData("\xED\xA0\x80"), true},
      {"beyond U+10FFFF", WithData("\xF4\x90\x80\x80"), true},
      {"sequence cut by the closing quote", WithData("\xE2\x82"), true},
      {"sequence cut by ASCII", WithData("\xF0\x9F\x98z"), true},
      {"0xFF", WithData("\xFF"), true},
      {"invalid byte before escapes: no longer than its text",
       WithData("\x80\\u0041\\n\\u0041"), true},
      {"invalid byte, a run, escapes: decoded aside, back in place",
       WithData("\x80"
                "ab\\u0041\\u0041\\u0041"),
       true},
      {"escapes, UTF-8 and invalid bytes amid long plain runs",
       WithData("a long plain run of ASCII\\u0026then \xC3\xA9 and \x80 and "
                "\\\"quoted\\\" text that goes on past sixteen bytes"),
       true},
      {"invalid bytes in every field and name",
       "{\"\x80\": {\"Type\": \"\xFF\", \"Data\": \"\xC0\", \"Method\": "
       "\"\xF5\"}}",
       true},
      {"names in order as written, out of order decoded",
       "{\"\xEF\xBF\xBE\": " + kRecord + ", \"\xFF\": " + kRecord + "}", true},
      {"repeated entry name: the last wins",
       R"({"b":{"Type":"1","Data":"","Method":""},"a":)" + kRecord +
           R"(,"b":{"Type":"2","Data":"","Method":""}})",
       true},
      {"repeated member: the last wins",
       R"({"a":{"Type":"1","Data":"d","Type":"2","Method":"m","Data":"\n"}})",
       true},
      {"replaced fields that needed decoding",
       R"({"a":{"Data":"\u0041x","Type":"\u0042","Data":"y\u0043",)"
       R"("Method":"\u0044","Method":"plain"}})",
       true},
      {"names in unsigned byte order, a prefix first",
       "{\"\xC3\xA9\":" + kRecord + ",\"ab\":" + kRecord + ",\"a\":" + kRecord +
           ",\"B\":" + kRecord + ",\"\":" + kRecord + "}",
       true},
      {"an escaped name and its decoded form are one name",
       R"({"\u0061":{"Type":"1","Data":"","Method":""},"a":)" + kRecord + "}",
       true},
      {"a name and its escaped form are one name",
       R"({"a":{"Type":"1","Data":"","Method":""},"\u0061":)" + kRecord + "}",
       true},
      {"escaped member names",
       R"({"a":{"\u0054ype":"t","D\u0061ta":"d","Metho\u0064":"m"}})", true},
      {"an entry of another kind, replaced by a record",
       R"({"a":[1,{"b":null}],"a":)" + kRecord + "}", true},
      {"an empty record, replaced by a full one",
       R"({"a":{},"b":)" + kRecord + R"(,"a":)" + kRecord + "}", true},
      {"a record lacking Data, replaced by a full one",
       R"({"a":{"Type":"t","Method":"m"},"a":)" + kRecord + "}", true},
      {"a field of another kind, replaced by a string",
       R"({"a":{"Type":{"x":[true,false,null,-1.5e+3]},"Data":"d",)"
       R"("Method":"m","Type":"t"}})",
       true},
      {"a further member of another kind, replaced by a string",
       R"({"a":{"x":1,"Type":"t","Data":"d","y":[],"Method":"m","y":"",)"
       R"("x":"s"}})",
       true},
      {"numbers of every form, replaced",
       R"({"a":[-0.5e+3,0,-0,1E-2,10,1e400,2.5E+07],"a":)" + kRecord + "}",
       true},
      {"arrays nested as deep as allowed, replaced",
       R"({"a":)" + deepest + R"(,"a":)" + kRecord + "}", true},

      {"empty text", "", false},
      {"white space alone", " \t\r\n", false},
      {"byte-order mark", "\xEF\xBB\xBF{}", false},
      {"top-level array", "[]", false},
      {"top-level null", "null", false},
      {"top-level string", "\"{}\"", false},
      {"bytes after the object", "{} x", false},
      {"a second object", "{}{}", false},
      {"a NUL after the object", std::string("{}\0", 3), false},
      {"form feed is no white space", "\f{}", false},
      {"no-break space is no white space", "{\xC2\xA0}", false},
      {"cut short", R"({"a": {"Type": "x")", false},
      {"cut in a name", R"({"a)", false},
      {"an empty record", R"({"a":{}})", false},
      {"a record lacking Method", R"({"a":{"Type":"t","Data":"d"}})", false},
      {"a string entry", R"({"a":"x"})", false},
      {"a number entry", R"({"a":1})", false},
      {"an array entry", R"({"a":[]})", false},
      {"a null entry", R"({"a":null})", false},
      {"one good entry, one of another kind",
       R"({"a":)" + kRecord + R"(,"b":true})", false},
      {"a number field", R"({"a":{"Type":1,"Data":"d","Method":"m"}})", false},
      {"a null field", R"({"a":{"Type":"t","Data":null,"Method":"m"}})", false},
      {"an array field", R"({"a":{"Type":"t","Data":"d","Method":["m"]}})",
       false},
      {"a further member that is an object",
       R"({"a":{"Type":"t","Data":"d","Method":"m","x":{}}})", false},
      {"a further member that is true",
       R"({"a":{"x":true,"Type":"t","Data":"d","Method":"m"}})", false},
      {"a field replaced by another kind",
       R"({"a":{"Type":"t","Data":"d","Method":"m","Type":1}})", false},
      {"a further string member replaced by another kind",
       R"({"a":{"x":"s","Type":"t","Data":"d","Method":"m","x":false}})",
       false},
      {"a record replaced by another kind", R"({"a":)" + kRecord + R"(,"a":1})",
       false},
      {"raw control byte", WithData("\x01"), false},
      {"raw tab", WithData("a\tb"), false},
      {"raw line end in a name", "{\"\n\":" + kRecord + "}", false},
      {"raw control byte in a further member",
       "{\"a\":{\"x\":\"\x1f\",\"Type\":\"\",\"Data\":\"\",\"Method\":\"\"}}",
       false},
      {"raw control byte in a replaced entry",
       "{\"a\":[\"\x1f\"],\"a\":" + kRecord + "}", false},
      {"unknown escape", WithData(R"(\x41)"), false},
      {"escaped apostrophe", WithData(R"(\')"), false},
      {"capital U escape", WithData(R"(\U0041)"), false},
      {"short unicode escape", WithData(R"(\u12)"), false},
      {"non-hex unicode escape", WithData(R"(\u12G4)"), false},
      {"escaped quote that leaves the string open",
       R"({"e": {"Type": "", "Data": "\", "Method": ""}})", false},
      {"backslash at the end of the text", R"({"a\)", false},
      {"a trailing comma among entries", R"({"a":)" + kRecord + ",}", false},
      {"a trailing comma in a record",
       R"({"a":{"Type":"t","Data":"d","Method":"m",}})", false},
      {"a lone comma", "{,}", false},
      {"no comma between entries",
       R"({"a":)" + kRecord + R"( "b":)" + kRecord + "}", false},
      {"no colon", R"({"a" )" + kRecord + "}", false},
      {"a name that is no string", "{a:" + kRecord + "}", false},
      {"a trailing comma in a replaced array",
       R"({"a":[1,],"a":)" + kRecord + "}", false},
      {"a leading zero", R"({"a":01,"a":)" + kRecord + "}", false},
      {"a fraction without digits", R"({"a":1.,"a":)" + kRecord + "}", false},
      {"no digit before the point", R"({"a":.5,"a":)" + kRecord + "}", false},
      {"a lone minus", R"({"a":-,"a":)" + kRecord + "}", false},
      {"an exponent without digits", R"({"a":1e+,"a":)" + kRecord + "}", false},
      {"a plus sign", R"({"a":+1,"a":)" + kRecord + "}", false},
      {"a cut literal", R"({"a":tru,"a":)" + kRecord + "}", false},
      {"a literal run on", R"({"a":nullx,"a":)" + kRecord + "}", false},
      {"a member without a value in a replaced object",
       R"({"a":{"k"},"a":)" + kRecord + "}", false},
      {"arrays nested one level too deep, replaced",
       R"({"a":[)" + deepest + R"(],"a":)" + kRecord + "}", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.label) + ": " + Printable(c.text.substr(0, 80)));
    ExpectAgreement(c.text, c.viewed);
  }
}

// The entries that `table`, whose entries are all records of strings, holds.
std::vector<EntryView> EntriesOf(const CatalogueTable& table) {
  std::vector<EntryView> entries;
  for (const auto& [name, value] : table) {
    if (const Tools* tools = std::get_if<Tools>(&value)) {
      entries.push_back(
          EntryView{name, tools->type, tools->data, tools->method});
      continue;
    }
    const json::JsonObject& record =
        *std::get<json::JsonValue>(value).AsObject();
    auto field = [&](std::string_view field_name) {
      return std::string_view(
          *json::FindMember(record, field_name)->AsString());
    };
    entries.push_back(
        EntryView{name, field("Type"), field("Data"), field("Method")});
  }
  return entries;
}

// The members of `table` as the writer puts them, one text each.
std::vector<std::string> MemberTexts(const CatalogueTable& table) {
  std::vector<std::string> members;
  for (const CatalogueEntry& entry : table) {
    std::string text = EncodeCatalogue({entry});
    members.push_back(text.substr(1, text.size() - 3));  // "{" and "\n}" off
  }
  return members;
}

// The seed texts of the fuzz targets: every text that decodes to records
// is viewed, no other one.
TEST(ViewCatalogue, AgreesWithDecodeCatalogueOnTheJsonCorpus) {
  std::set<std::string> names =
      test_support::ScratchDir::ListDir(JSON_CORPUS_DIR);
  ASSERT_GE(names.size(), 10u);
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    std::string text = test_support::ReadFile(JSON_CORPUS_DIR "/" + name);
    std::optional<json::JsonObject> decoded = DecodeCatalogue(text);
    ExpectAgreement(text, decoded && RecordsOf(*decoded));
  }
}

TEST(ViewCatalogue, ReadsGeneratedCataloguesAsWritten) {
  for (bool invalid_utf8 : {false, true}) {
    for (unsigned seed = 1; seed <= 200; ++seed) {
      SCOPED_TRACE("seed " + std::to_string(seed) +
                   (invalid_utf8 ? ", invalid UTF-8" : ""));
      Generator gen(seed, invalid_utf8);
      CatalogueTable table = gen.Records(40);
      std::string text = EncodeCatalogue(table);
      ExpectAgreement(text, true);
      if (!invalid_utf8) {
        InPlaceRecords view;
        ASSERT_TRUE(ViewCatalogue(&text, &view));
        EXPECT_EQ(view.entries, EntriesOf(table));
      }

      // The same members shuffled, some after an earlier one of the same
      // name that they replace: a record, or a value of another kind.
      std::vector<std::string> members = MemberTexts(table);
      CatalogueTable stale;
      for (size_t i = 0; i < table.size(); i += 3) {
        stale.emplace_back(table[i].first,
                           i % 2 == 0 ? CatalogueValue(Tools{"old", "", ""})
                                      : CatalogueValue(json::JsonValue(1.0)));
      }
      std::mt19937 rng(seed);
      std::shuffle(members.begin(), members.end(), rng);
      std::vector<std::string> earlier = MemberTexts(stale);
      std::string shuffled = "{";
      for (const std::string& member : earlier) shuffled += member + ",";
      for (const std::string& member : members) shuffled += member + ",";
      if (shuffled.size() > 1) shuffled.pop_back();
      shuffled += "}";
      ExpectAgreement(shuffled, true);
    }
  }
}

// Far more escapes than the room reserved for them, and a long string that
// grows out of its text.
TEST(ViewCatalogue, DecodesLargeCatalogues) {
  CatalogueTable table;
  std::string escaped;
  for (int i = 0; i < 200; ++i) escaped += "<&>";
  for (int i = 0; i < 1000; ++i) {
    table.emplace_back("entry-" + std::to_string(10000 + i),
                       Tools{"T", escaped, "M"});
  }
  std::string text = EncodeCatalogue(table);
  text.insert(text.size() - 1, ",\"z\":{\"Type\":\"\",\"Data\":\"" +
                                   std::string(400000, '\x80') +
                                   "\",\"Method\":\"\"}");
  ExpectAgreement(text, true);
}

}  // namespace
}  // namespace catalog
