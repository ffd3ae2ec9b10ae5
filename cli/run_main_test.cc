#include "cli/run_main.h"

#include <gtest/gtest.h>

#include <new>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace cli {
namespace {

// Counts the flushes of the standard output a run was given.
class CountingBuffer : public std::stringbuf {
 public:
  int syncs = 0;

 protected:
  int sync() override {
    ++syncs;
    return std::stringbuf::sync();
  }
};

TEST(RunMainTest, MemoryRunningOutEndsTheRunWithItsMessage) {
  struct Case {
    const char* label;
    int status;           // what the run returns when it does not throw
    bool throws;          // it throws std::bad_alloc instead
    const char* renamed;  // what the run names *grows as before it throws
    int want_status;
    std::string want_err;
  };
  const Case cases[] = {
      {"a run that ends", 1, false, nullptr, 1, ""},
      {"a run that ends well", 0, false, nullptr, 0, ""},
      {"memory runs out", 0, true, nullptr, kExitOutOfMemory,
       "vet: data.json: too large for memory\n"},
      {"memory runs out once the run knows its list", 0, true, "list/data.json",
       kExitOutOfMemory, "vet: list/data.json: too large for memory\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    CountingBuffer out_buffer;
    std::ostream out(&out_buffer);
    std::ostringstream err;
    Messages messages("vet", err);
    std::string grows = "data.json";
    int status = RunMain(messages, out, &grows, [&]() -> int {
      out << "before\n";
      if (c.renamed != nullptr) grows = c.renamed;
      if (!c.throws) return c.status;
      // What a run holds is freed on the way out.
      std::vector<char> held(1024);
      throw std::bad_alloc();
    });
    EXPECT_EQ(status, c.want_status);
    EXPECT_EQ(err.str(), c.want_err);
    EXPECT_EQ(out_buffer.str(), "before\n");
    // What the run printed is out before the message.
    if (c.throws) {
      EXPECT_GE(out_buffer.syncs, 1);
    }
  }
}

TEST(RunMainTest, OtherExceptionsAreNotItsOwn) {
  std::ostringstream out;
  std::ostringstream err;
  std::string grows = "data.json";
  EXPECT_THROW(RunMain(Messages("tabulate", err), out, &grows,
                       []() -> int { throw std::logic_error("a bug"); }),
               std::logic_error);
  EXPECT_EQ(err.str(), "");
}

}  // namespace
}  // namespace cli
