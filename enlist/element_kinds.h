#ifndef ENLIST_ELEMENT_KINDS_H_
#define ENLIST_ELEMENT_KINDS_H_

// Internal to the lookup library (and its tests): the title search's pieces.

#include <gumbo.h>

#include <array>
#include <cstdint>
#include <string_view>

#include "base/ascii.h"

namespace enlist::nesting {

// A key stands for an element name in one of three spaces: HTML, svg and
// math. An HTML key is gumbo's number for the tag, one and the same for
// every name that it does not know: gumbo matches end tags by that number,
// so any unknown end tag closes an element of any unknown name. A key of svg
// or math tells names apart, as gumbo does in foreign content, by the number
// or else a hash bucket of the name (two names in one bucket pass for one).
using Key = uint16_t;
inline constexpr unsigned kHashBuckets = 1024;
inline constexpr unsigned kTagKeys = GUMBO_TAG_LAST + kHashBuckets;
inline constexpr unsigned kKeys = 3 * kTagKeys;

enum class Space : uint8_t { kHtml, kSvg, kMath };

constexpr Key KeyIn(Space space, unsigned name) {
  return static_cast<Key>(static_cast<unsigned>(space) * kTagKeys + name);
}
constexpr Key Html(GumboTag tag) { return KeyIn(Space::kHtml, tag); }
constexpr Key Svg(GumboTag tag) { return KeyIn(Space::kSvg, tag); }
constexpr Key Math(GumboTag tag) { return KeyIn(Space::kMath, tag); }
// The name part of a key: the tag number, or GUMBO_TAG_LAST and above for
// a hashed name.
constexpr unsigned NameOf(Key key) { return key % kTagKeys; }

// The name part of the key for the tag `name` (any letter case): gumbo's
// number for it, or its hash bucket past GUMBO_TAG_LAST. Inline: every tag
// takes it.
inline unsigned TagKey(std::string_view name) {
  GumboTag tag =
      gumbo_tagn_enum(name.data(), static_cast<unsigned>(name.size()));
  if (tag != GUMBO_TAG_UNKNOWN) return tag;
  uint32_t hash = 2166136261u;
  for (char c : name) {
    hash =
        (hash ^ static_cast<unsigned char>(base::ToLowerAscii(c))) * 16777619u;
  }
  return GUMBO_TAG_LAST + hash % kHashBuckets;
}

// The HTML key for the name part `name`: every unknown name is one.
constexpr Key HtmlKey(unsigned name) {
  return static_cast<Key>(
      name < GUMBO_TAG_UNKNOWN ? name : unsigned{GUMBO_TAG_UNKNOWN});
}

// Gumbo's tag for the name part `name`, GUMBO_TAG_UNKNOWN for a hashed one.
constexpr GumboTag TagOf(unsigned name) {
  return name < GUMBO_TAG_UNKNOWN ? static_cast<GumboTag>(name)
                                  : GUMBO_TAG_UNKNOWN;
}

// What an element is to the tree builder, as bits: it bounds a scope, it is
// special, it is a marker in the list of active formatting elements, or it
// decides an insertion mode for tables.
enum Kind : uint8_t {
  kScopeBound,     // default scope
  kButtonBound,    // button scope
  kListBound,      // list item scope
  kTableBound,     // table scope
  kSpecial,        // the special category
  kSpecialToItem,  // special, but not address, div or p: stops li, dd, dt
  kMarker,
  kTableMode,
  kKindCount,
};

using KindSet = uint16_t;

constexpr KindSet Bit(Kind kind) { return static_cast<KindSet>(1u << kind); }

// The kinds of every key, built once.
const std::array<KindSet, kKeys>& KindsOfKeys();

// Whether `text` holds `lower` (in lower case) in any letter case.
bool ContainsLower(std::string_view text, std::string_view lower);

// The start tags that end foreign content; font only with a color, face or
// size attribute (a loose look at `attributes`, what follows the name).
bool BreaksOutOfForeignContent(GumboTag tag, std::string_view attributes);

// The math elements whose content is text to the tree builder.
bool IsMathTextIntegrationPoint(GumboTag tag);

// The foreign elements in `space` that hold HTML: in svg foreignObject, desc
// and title; in math the text integration points, and annotation-xml with
// an HTML encoding (a loose look at `attributes`).
bool IsIntegrationPoint(Space space, GumboTag tag, std::string_view attributes);

// The formatting elements that the adoption agency moves.
bool IsFormatting(GumboTag tag);

// table and the parts of a table, but not col.
bool IsTablePart(GumboTag tag);

constexpr bool IsHeading(GumboTag tag) {
  return tag >= GUMBO_TAG_H1 && tag <= GUMBO_TAG_H6;
}

// Start tags that close an open p, and end tags that close what is open
// above their element when it is in scope.
bool IsBlock(GumboTag tag);

}  // namespace enlist::nesting

#endif  // ENLIST_ELEMENT_KINDS_H_
