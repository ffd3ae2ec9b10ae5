#include "enlist/parse_arena.h"

#include <gtest/gtest.h>
#include <gumbo.h>

#include <chrono>
#include <cstddef>
#include <string>

namespace enlist {
namespace {

constexpr size_t kPlenty = size_t{256} << 20;
constexpr std::chrono::seconds kLong(60);

std::string Repeat(const std::string& piece, size_t times) {
  std::string text;
  for (size_t i = 0; i < times; ++i) text += piece;
  return text;
}

// The first child of the body, as the parse built it.
std::string FirstInBody(const GumboOutput* output) {
  const GumboNode* html = output->root;
  const GumboNode* body =
      static_cast<const GumboNode*>(html->v.element.children.data[1]);
  const GumboNode* first =
      static_cast<const GumboNode*>(body->v.element.children.data[0]);
  return gumbo_normalized_tagname(first->v.element.tag);
}

TEST(ParseArenaTest, HoldsATreeWithinItsLimits) {
  // Small blocks for the elements (about 150 bytes of tree each), large
  // ones for the text.
  const std::string html =
      Repeat("<br>", 20000) + "<p>" + std::string(4 << 20, 'x');
  ParseArena arena(kPlenty, kLong);
  GumboOutput* output = arena.Parse(html.data(), html.size());
  ASSERT_NE(output, nullptr);
  EXPECT_EQ(FirstInBody(output), "br");
}

TEST(ParseArenaTest, AParsePastTheLimitsIsCutShort) {
  const std::string wide = Repeat("<br>", 20000);
  ParseArena small(size_t{1} << 20, kLong);
  EXPECT_EQ(small.Parse(wide.data(), wide.size()), nullptr);

  const std::string text = "<p>" + std::string(4 << 20, 'x');
  ParseArena under_text(size_t{4} << 20, kLong);
  EXPECT_EQ(under_text.Parse(text.data(), text.size()), nullptr);

  // The clock is read every few thousand blocks.
  ParseArena no_time(kPlenty, std::chrono::nanoseconds(0));
  EXPECT_EQ(no_time.Parse(wide.data(), wide.size()), nullptr);
  ParseArena no_time_short(kPlenty, std::chrono::nanoseconds(0));
  const std::string brief = "<title>short</title>";
  EXPECT_NE(no_time_short.Parse(brief.data(), brief.size()), nullptr);
}

}  // namespace
}  // namespace enlist
