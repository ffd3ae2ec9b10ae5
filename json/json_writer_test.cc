#include "json/json_writer.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <limits>
#include <string>
#include <vector>

namespace json {
namespace {

std::string Str(std::string_view s) {
  std::string out;
  AppendJsonString(&out, s);
  return out;
}

std::string Num(double d) {
  std::string out;
  AppendJsonNumber(&out, d);
  return out;
}

std::string Value(const JsonValue& v, int depth = 0) {
  std::string out;
  AppendJsonValue(&out, v, depth);
  return out;
}

TEST(AppendJsonString, EscapesAsTheCatalogueFormatFixes) {
  const std::pair<std::string, std::string> cases[] = {
      {"plain text, 'quoted' / slashed ~",
       R"("plain text, 'quoted' / slashed ~")"},
      {"\"\\", R"("\"\\")"},
      {"\n\r\t", R"("\n\r\t")"},
      {std::string("\0\b\f\x1b\x1f", 5), R"("\u0000\u0008\u000c\u001b\u001f")"},
      {"<a href=x&y>", R"("\u003ca href=x\u0026y\u003e")"},
      {"\x7F", "\"\x7F\""},
      {"\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80",
       "\"\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\""},
      {"a\xE2\x80\xA8"
       "b\xE2\x80\xA9"
       "c",
       R"("a\u2028b\u2029c")"},
      {"\xE2\x80\xAA", "\"\xE2\x80\xAA\""},  // U+202A is not escaped
      {"\xFF", R"("\ufffd")"},
      {"\xC0\xAF", R"("\ufffd\ufffd")"},
      {"\xED\xA0\x80", R"("\ufffd\ufffd\ufffd")"},
      {"\xE2\x80", R"("\ufffd\ufffd")"},
      {"x\xF0\x9F\x98", R"("x\ufffd\ufffd\ufffd")"},
      {"\xF4\x90\x80\x80", R"("\ufffd\ufffd\ufffd\ufffd")"},
  };
  for (const auto& [in, out] : cases) {
    SCOPED_TRACE(out);
    EXPECT_EQ(Str(in), out);
  }
}

TEST(SkipWrittenAsIs, StopsAtTheFirstByteThatIsWrittenOtherwise) {
  const std::pair<std::string, size_t> cases[] = {
      {"plain text, 'quoted' / slashed ~\x7F", 33},
      {"ab\"", 2},
      {"a\\", 1},
      {"a\n", 1},
      {"a\x1f", 1},
      {"ab<", 2},
      {"a>", 1},
      {"a&", 1},
      {"0123456789abcdef0123456789&", 26},
      {"\xC3\xA9\xF0\x9F\x98\x80z", 7},
      {"\xC3\xA9\xE2\x80\xA8", 2},
      {"\xE2\x80\xA9", 0},
      {"\xE2\x80\xAA", 3},
      {"ab\xFF", 2},
      {"a\xE2\x80", 1},
  };
  for (const auto& [in, stop] : cases) {
    SCOPED_TRACE(in);
    auto* begin = reinterpret_cast<const unsigned char*>(in.data());
    EXPECT_EQ(SkipWrittenAsIs(begin, begin + in.size()) - begin,
              static_cast<std::ptrdiff_t>(stop));
    EXPECT_EQ(Str(in.substr(0, stop)), "\"" + in.substr(0, stop) + "\"");
  }
}

TEST(SkipWrittenAsIs, StopsWithinTheRangeWhateverItsSizeAndFollowingBytes) {
  // Bytes past the range are all to be escaped: none may be taken for it.
  for (size_t size = 0; size <= 40; ++size) {
    for (size_t special = 0; special <= size; ++special) {
      std::string bytes(size, 'x');
      if (special < size) bytes[special] = '&';
      bytes += std::string(16, '&');
      auto* begin = reinterpret_cast<const unsigned char*>(bytes.data());
      EXPECT_EQ(SkipWrittenAsIs(begin, begin + size) - begin,
                static_cast<std::ptrdiff_t>(special))
          << "size " << size << ", '&' at " << special;
    }
  }
}

TEST(AppendJsonNumber, WritesTheShortestFormThatReadsBack) {
  const std::pair<double, const char*> cases[] = {
      {0.0, "0"},
      {-0.0, "-0"},
      {1.0, "1"},
      {2.50, "2.5"},
      {-3.25, "-3.25"},
      {0.1, "0.1"},
      {123.456, "123.456"},
      {1e20, "100000000000000000000"},
      {1e21, "1e+21"},
      {1.5e21, "1.5e+21"},
      {1e-6, "0.000001"},
      {1.25e-6, "0.00000125"},
      {1e-7, "1e-7"},
      {1.5e-7, "1.5e-7"},
      {-1.5e-7, "-1.5e-7"},
      {9007199254740992.0, "9007199254740992"},
      {1.7976931348623157e308, "1.7976931348623157e+308"},
      {5e-324, "5e-324"},
      {1e100, "1e+100"},
      {std::numeric_limits<double>::infinity(), "null"},
      {std::numeric_limits<double>::quiet_NaN(), "null"},
  };
  for (const auto& [number, text] : cases) {
    SCOPED_TRACE(text);
    EXPECT_EQ(Num(number), text);
  }
}

TEST(AppendJsonValue, LaysOutNestedValues) {
  JsonValue value = JsonObject{
      {"a", JsonArray{1.0, JsonArray{}, JsonObject{},
                      JsonArray{JsonObject{{"k", true}}}}},
      {"b", nullptr},
      {"c", false},
  };
  EXPECT_EQ(Value(value),
            "{\n"
            " \"a\": [\n"
            "  1,\n"
            "  [],\n"
            "  {},\n"
            "  [\n"
            "   {\n"
            "    \"k\": true\n"
            "   }\n"
            "  ]\n"
            " ],\n"
            " \"b\": null,\n"
            " \"c\": false\n"
            "}");
  EXPECT_EQ(Value(JsonArray{"x"}, 2), "[\n   \"x\"\n  ]");
}

TEST(AppendJsonValue, WritesAnObjectBuiltOutOfOrderSorted) {
  JsonValue value = JsonObject{{"b", 1.0}, {"a", 2.0}, {"b", 3.0}};
  EXPECT_EQ(Value(value), "{\n \"a\": 2,\n \"b\": 3\n}");
}

TEST(AppendLineBreak, IndentsAtAnyDepth) {
  EXPECT_EQ(LineBreak(0), "\n");
  EXPECT_EQ(LineBreak(2, true), ",\n  ");
  EXPECT_EQ(LineBreak(kMaxLineBreakDepth),
            "\n" + std::string(kMaxLineBreakDepth, ' '));
  for (int depth : {0, 3, static_cast<int>(kMaxLineBreakDepth) + 5}) {
    std::string out = "x";
    AppendLineBreak(&out, depth);
    EXPECT_EQ(out, "x\n" + std::string(static_cast<size_t>(depth), ' '));
  }
}

}  // namespace
}  // namespace json
