#include "cli/messages.h"

#include <gtest/gtest.h>

#include <sstream>
#include <streambuf>
#include <string>
#include <vector>

namespace cli {
namespace {

// Keeps each write it is given apart, and counts the flushes.
class PieceBuffer : public std::streambuf {
 public:
  std::vector<std::string> pieces;
  int syncs = 0;

 protected:
  std::streamsize xsputn(const char* data, std::streamsize size) override {
    pieces.emplace_back(data, static_cast<size_t>(size));
    return size;
  }
  int_type overflow(int_type c) override {
    if (c != traits_type::eof()) pieces.emplace_back(1, static_cast<char>(c));
    return traits_type::not_eof(c);
  }
  int sync() override {
    ++syncs;
    return 0;
  }
};

TEST(MessagesTest, EachMessageIsOneFlushedLine) {
  struct Case {
    const char* program;
    std::string message;
    bool verbatim;
    std::string line;
  };
  const Case cases[] = {
      {"vet", "data.json: too large for memory", false,
       "vet: data.json: too large for memory\n"},
      {"enlist", "answer too long", false, "enlist: answer too long\n"},
      // The message's own colons and quotes are its own.
      {"tabulate", "data.json:1:48: unexpected end of the text", false,
       "tabulate: data.json:1:48: unexpected end of the text\n"},
      // An empty message still names the program and ends its line.
      {"vet", "", false, "vet: \n"},
      // The texts whose words are fixed stand alone.
      {"enlist", "Fail to parse html", true, "Fail to parse html\n"},
      {"enlist", "parse \"::\": missing protocol scheme", true,
       "parse \"::\": missing protocol scheme\n"},
      {"vet", "vet.json:3:5: unknown member", true,
       "vet.json:3:5: unknown member\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    PieceBuffer buffer;
    std::ostream err(&buffer);
    Messages messages(c.program, err);
    if (c.verbatim) {
      messages.PrintVerbatim(c.message);
    } else {
      messages.Print(c.message);
    }
    // One write: a line in pieces could be torn apart by another writer's.
    EXPECT_EQ(buffer.pieces, std::vector<std::string>{c.line});
    EXPECT_EQ(buffer.syncs, 1);
    EXPECT_EQ(messages.program(), c.program);
    EXPECT_EQ(&messages.stream(), &err);
  }
}

TEST(MessagesTest, LinesFollowOneAnotherInTheOrderTold) {
  std::ostringstream err;
  Messages messages("tabulate", err);
  messages.Print("data.json: the top level is not an object");
  messages.Print("README.md not written");
  EXPECT_EQ(err.str(),
            "tabulate: data.json: the top level is not an object\n"
            "tabulate: README.md not written\n");
}

}  // namespace
}  // namespace cli
