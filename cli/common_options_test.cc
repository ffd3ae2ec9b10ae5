#include "cli/common_options.h"

#include <gtest/gtest.h>

#include <string_view>

#include "cli/version.h"

namespace cli {
namespace {

TEST(CommonOptions, KnowsTheirNamesAndNoOthers) {
  struct Case {
    std::string_view name;
    bool help, version;
  };
  const Case cases[] = {
      {"h", true, false},  {"help", true, false},      {"version", false, true},
      {"", false, false},  {"H", false, false},        {"helpme", false, false},
      {"v", false, false}, {"versions", false, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(IsHelpOption(c.name), c.help) << c.name;
    EXPECT_EQ(IsVersionOption(c.name), c.version) << c.name;
  }
}

TEST(CommonOptions, TheVersionLineIsTheNameAndTheVersion) {
  EXPECT_EQ(VersionLine("vet"), std::string("vet ") + kVersion + "\n");
}

}  // namespace
}  // namespace cli
