#include "enlist/terminal_input.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace enlist {
namespace {

struct LineCase {
  const char* name;
  std::string input;
  std::vector<std::string> lines;  // successive ReadLine answers
  size_t chunk = static_cast<size_t>(-1);
  bool fail_at_end = false;
};

TEST(ReadLineTest, Table) {
  const std::string long_text(10000, 'x');
  const LineCase cases[] = {
      {"plain lines", "a\nb\n", {"a", "b", ""}},
      {"blanks stay", "  a b \n", {"  a b "}},
      {"crlf", "name\r\n", {"name"}},
      {"every trailing cr and lf", "x\r\r\n", {"x"}},
      {"inner cr stays", "a\rb\n", {"a\rb"}},
      {"empty line", "\nz\n", {"", "z"}},
      {"end of input without line end", "last", {"last", ""}},
      {"end of input after cr", "last\r", {"last"}},
      {"read error ends the answer", "part", {"part", ""}, 2, true},
      {"line longer than the buffer",
       long_text + "\nnext\n",
       {long_text, "next"}},
      {"terminal-sized reads", "one\ntwo\n", {"one", "two"}, 4},
  };
  for (const LineCase& c : cases) {
    SCOPED_TRACE(c.name);
    base::StringByteSource source(c.input, c.chunk, c.fail_at_end);
    TerminalInput in(&source);
    for (const std::string& want : c.lines) EXPECT_EQ(in.ReadLine(), want);
  }
}

// Serves one byte for ever, counting what it served.
class EndlessSource : public base::ByteSource {
 public:
  explicit EndlessSource(char byte) : byte_(byte) {}
  ssize_t Read(char* buffer, size_t size) override {
    std::fill(buffer, buffer + size, byte_);
    served += size;
    return static_cast<ssize_t>(size);
  }
  size_t served = 0;

 private:
  char byte_;
};

TEST(ReadLineTest, AnAnswerLongerThanTheLimitIsRefused) {
  const size_t max = TerminalInput::kMaxAnswerSize;
  const struct {
    const char* name;
    std::string input;
    bool too_long;
  } kCases[] = {
      {"at the limit", std::string(max, 'a') + "\nnext\n", false},
      {"at the limit, at the end of input", std::string(max, 'a'), false},
      {"a carriage return counts", std::string(max, 'a') + "\r\n", true},
      {"one byte over", std::string(max + 1, 'a') + "\n", true},
      {"one byte over, at the end of input", std::string(max + 1, 'a'), true},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    base::StringByteSource source(c.input);
    TerminalInput in(&source);
    std::string line = in.ReadLine();
    EXPECT_EQ(in.too_long(), c.too_long);
    EXPECT_EQ(line.size(), c.too_long ? 0 : max);
  }
  for (char byte : {'y', '7'}) {
    SCOPED_TRACE(byte);
    EndlessSource endless(byte);
    TerminalInput in(&endless);
    if (byte == 'y') {
      EXPECT_EQ(in.ReadLine(), "");
    } else {
      EXPECT_EQ(in.ReadTypeNumber(), 0);
    }
    EXPECT_TRUE(in.too_long());
    EXPECT_LE(endless.served, max + 2 * TerminalInput::kBufferSize);
  }
}

struct NumberCase {
  std::string input;
  int64_t number;
  std::string rest;  // the next ReadLine answer: what the number left behind
};

TEST(ReadTypeNumberTest, Table) {
  const NumberCase cases[] = {
      {"2\n", 2, ""},
      {"   2\n", 2, ""},
      {"\n\n\t 2\nm\n", 2, "m"},  // empty lines are no answer
      {"0x2\n", 2, ""},
      {"0X1f\n", 31, ""},
      {"0b10\n", 2, ""},
      {"0B10\n", 2, ""},
      {"0o2\n", 2, ""},
      {"0O17\n", 15, ""},
      {"02\n", 2, ""},
      {"010\n", 8, ""},
      {"0\n", 0, ""},
      {"08\nm\n", 0, ""},  // the 8 is dropped, its line end answers at once
      {"abc\n", 0, "bc"},
      {"2 XSS\n", 2, "XSS"},
      {"2 \nm\n", 2, ""},
      {"2,3\n", 2, "3"},
      {"1\r\nm\n", 1, "m"},  // a CR LF line end is dropped whole
      {"1\rm\n", 1, "m"},
      {"+7\n", 7, ""},
      {"-1\n", -1, ""},
      {"-0x10\n", -16, ""},
      {"1_000\n", 1000, ""},
      {"0x_1f\n", 31, ""},
      {"0_7\n", 7, ""},
      {"1__0\n", 0, ""},
      {"1_\n", 0, ""},
      {"_1\n", 0, ""},
      {"0x\nm\n", 0, "m"},  // the line end after the prefix is dropped
      {"0x_\n", 0, ""},
      {"+\nm\n", 0, "m"},
      {"- 1\n", 0, "1"},
      {"9223372036854775807\n", INT64_MAX, ""},
      {"-9223372036854775808\n", INT64_MIN, ""},
      {"9223372036854775808\n", 0, ""},
      {"99999999999999999999999\n", 0, ""},
      {"0b12\n", 1, ""},
      {"12a\n", 12, ""},
      {"3\xc3\xa9z\n", 3, "z"},  // the dropped character is a whole é
      {"\xc2\xa0"
       "5\n",
       5, ""},  // a no-break space is white space
      {"", 0, ""},
      {"   ", 0, ""},
      {"-", 0, ""},
      {"7", 7, ""},
  };
  for (const NumberCase& c : cases) {
    SCOPED_TRACE("input: \"" + c.input + "\"");
    for (size_t chunk : {static_cast<size_t>(-1), static_cast<size_t>(1)}) {
      base::StringByteSource source(c.input, chunk);
      TerminalInput in(&source);
      EXPECT_EQ(in.ReadTypeNumber(), c.number);
      EXPECT_EQ(in.ReadLine(), c.rest);
    }
  }
}

// Serves one scripted chunk per read, as a terminal serves one line.
class ScriptedSource : public base::ByteSource {
 public:
  explicit ScriptedSource(std::vector<std::string> reads)
      : reads_(std::move(reads)) {}
  ssize_t Read(char* buffer, size_t size) override {
    if (next_ == reads_.size()) return 0;
    const std::string& chunk = reads_[next_++];
    size_t n = std::min(size, chunk.size());
    chunk.copy(buffer, n);
    return static_cast<ssize_t>(n);
  }
  size_t reads() const { return next_; }

 private:
  std::vector<std::string> reads_;
  size_t next_ = 0;
};

TEST(ReadTypeNumberTest, TakesNoLineBeyondTheNumbersOwn) {
  // At a terminal a further read would wait for the user to type again.
  for (const char* line : {"4\n", "4 \n", "04\n", "0x4\n"}) {
    SCOPED_TRACE(line);
    ScriptedSource source({line, "XSS\n"});
    TerminalInput in(&source);
    EXPECT_EQ(in.ReadTypeNumber(), 4);
    EXPECT_EQ(source.reads(), 1u);
  }
}

TEST(TerminalInputTest, OneReaderKeepsPipedAnswersInOrder) {
  base::StringByteSource source("name\r\ndesc\n 3 XSS\nrest\n");
  TerminalInput in(&source);
  EXPECT_EQ(in.ReadLine(), "name");
  EXPECT_EQ(in.ReadLine(), "desc");
  EXPECT_EQ(in.ReadTypeNumber(), 3);
  EXPECT_EQ(in.ReadLine(), "XSS");
  EXPECT_EQ(in.ReadLine(), "rest");
  EXPECT_EQ(in.ReadLine(), "");
}

// Whether each answer came, line by line and for the type number: only an
// input that ends (or fails) before the answer begins gives none.
TEST(TerminalInputTest, TellsAnAnswerThatDidNotCome) {
  enum Read { kLine, kNumber };
  const struct {
    const char* name;
    std::string input;
    std::vector<std::pair<Read, bool>> reads;  // each read and its ended()
    bool fail_at_end = false;
  } kCases[] = {
      {"nothing", "", {{kLine, true}, {kNumber, true}, {kLine, true}}},
      {"lines, then the end",
       "a\n\n",
       {{kLine, false}, {kLine, false}, {kLine, true}}},
      {"a last line without its end", "a", {{kLine, false}, {kLine, true}}},
      {"a number, then the end", "2", {{kNumber, false}, {kLine, true}}},
      {"white space alone for the number", " \n\t", {{kNumber, true}}},
      {"no number is still an answer",
       "abc\n",
       {{kNumber, false}, {kLine, false}}},
      {"a read error after a part", "part", {{kLine, true}}, true},
      {"a read error after a number", "12", {{kNumber, true}}, true},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    base::StringByteSource source(c.input, static_cast<size_t>(-1),
                                  c.fail_at_end);
    TerminalInput in(&source);
    for (const auto& [read, ended] : c.reads) {
      if (read == kLine) {
        in.ReadLine();
      } else {
        in.ReadTypeNumber();
      }
      EXPECT_EQ(in.ended(), ended);
    }
  }
}

}  // namespace
}  // namespace enlist
