#include "catalog/type_list.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace catalog {
namespace {

using Names = std::vector<std::string>;

std::string Line(size_t length, char fill = 'x') {
  return std::string(length, fill);
}

struct TypeListCase {
  const char* label;
  std::string text;
  Names names;
  bool fail_at_end = false;
};

TEST(ReadTypeList, ReadsNamesByTheLineRulesAndTheLengthLimit) {
  const std::vector<TypeListCase> cases = {
      {"mixed line ends", "a\r\nb\n\nc", {"a", "b", "", "c"}},
      {"final line end starts no line", "a\nb\n", {"a", "b"}},
      {"two final line ends give one empty name", "a\n\n", {"a", ""}},
      {"empty file", "", {}},
      {"a lone CR ends no line", "a\rb\nc\r", {"a\rb", "c\r"}},
      {"CR CR LF keeps one CR", "a\r\r\n", {"a\r"}},
      {"nothing trimmed, BOM kept, repeats kept",
       "\xEF\xBB\xBF a \n a \n a \n",
       {"\xEF\xBB\xBF a ", " a ", " a "}},
      {"4096-byte line ends the list", "a\n" + Line(4096) + "\nb\n", {"a"}},
      {"4095 bytes and LF fit", Line(4095) + "\nb", {Line(4095), "b"}},
      {"4095 bytes and CR LF end the list",
       "a\n" + Line(4095) + "\r\nb",
       {"a"}},
      {"4094 bytes and CR LF fit", Line(4094) + "\r\nb", {Line(4094), "b"}},
      {"4095 bytes at the end fit", "a\n" + Line(4095), {"a", Line(4095)}},
      {"4096 bytes at the end do not", "a\n" + Line(4096), {"a"}},
      {"long lines after short ones",
       Line(3000, 'a') + "\n" + Line(3000, 'b') + "\n" + Line(4095, 'c') + "\n",
       {Line(3000, 'a'), Line(3000, 'b'), Line(4095, 'c')}},
      {"read error keeps what was read", "a\nb", {"a", "b"}, true},
      {"read error after a line end", "a\n", {"a"}, true},
  };
  for (const TypeListCase& c : cases) {
    // Small chunks stand for a terminal or a pipe, the large one for a file.
    for (size_t chunk :
         {size_t{1}, size_t{7}, size_t{4096}, static_cast<size_t>(-1)}) {
      SCOPED_TRACE(std::string(c.label) + ", chunk " + std::to_string(chunk));
      base::StringByteSource source(c.text, chunk, c.fail_at_end);
      EXPECT_EQ(ReadTypeListNames(&source), c.names);
    }
  }
}

TEST(ReadTypeList, NoFileGivesNoNames) {
  EXPECT_EQ(ReadTypeListNames(nullptr), Names{});
}

// A source that records how many names had been handed on at each read.
class WatchedSource : public base::ByteSource {
 public:
  explicit WatchedSource(const Names* seen) : seen_(seen) {}
  ssize_t Read(char* buffer, size_t size) override {
    seen_at_read_.push_back(seen_->size());
    static const char* const kChunks[] = {"a\nb\n", "c\n"};
    if (reads_ == 2) return 0;
    std::string chunk = kChunks[reads_++];
    size_t n = std::min(size, chunk.size());
    chunk.copy(buffer, n);
    return static_cast<ssize_t>(n);
  }
  std::vector<size_t> seen_at_read_;

 private:
  const Names* seen_;
  int reads_ = 0;
};

TEST(ReadTypeList, HandsOnEachNameBeforeReadingFurther) {
  Names seen;
  WatchedSource source(&seen);
  ReadTypeList(&source,
               [&seen](const std::string& name) { seen.push_back(name); });
  EXPECT_EQ(seen, (Names{"a", "b", "c"}));
  EXPECT_EQ(source.seen_at_read_, (std::vector<size_t>{0, 2, 3}));
}

}  // namespace
}  // namespace catalog
