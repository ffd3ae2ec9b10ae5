#include "enlist/nesting_scan.h"

#include <gumbo.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <initializer_list>
#include <new>
#include <string_view>
#include <vector>

#include "catalog/ascii.h"

namespace enlist {
namespace {

constexpr size_t kNowhere = std::string_view::npos;

// A key stands for an element name in one of three spaces: HTML, svg and
// math. An HTML key is gumbo's number for the tag, one and the same for
// every name that it does not know: gumbo matches end tags by that number,
// so any unknown end tag closes an element of any unknown name. A key of svg
// or math tells names apart, as gumbo does in foreign content, by the number
// or else a hash bucket of the name (two names in one bucket pass for one).
using Key = uint16_t;
constexpr unsigned kHashBuckets = 1024;
constexpr unsigned kTagKeys = GUMBO_TAG_LAST + kHashBuckets;
constexpr unsigned kKeys = 3 * kTagKeys;

enum class Space : uint8_t { kHtml, kSvg, kMath };

constexpr Key KeyIn(Space space, unsigned name) {
  return static_cast<Key>(static_cast<unsigned>(space) * kTagKeys + name);
}
constexpr Key Html(GumboTag tag) { return KeyIn(Space::kHtml, tag); }
constexpr Key Svg(GumboTag tag) { return KeyIn(Space::kSvg, tag); }
constexpr Key Math(GumboTag tag) { return KeyIn(Space::kMath, tag); }
constexpr unsigned NameOf(Key key) { return key % kTagKeys; }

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

struct Open {
  Key key;
  Space space;
  bool html_inside;   // a foreign integration point: HTML goes inside
  int32_t next_same;  // the open element below with the same key, or -1
  // For each kind, the topmost open element of that kind up to this one.
  int32_t nearest[kKindCount];
};

using KindSet = uint16_t;

constexpr KindSet Bit(Kind kind) { return static_cast<KindSet>(1u << kind); }

const std::array<KindSet, kKeys>& KindsOfKeys() {
  static const std::array<KindSet, kKeys> kinds = [] {
    std::array<KindSet, kKeys> table{};
    auto add = [&](std::initializer_list<Key> keys, KindSet bits) {
      for (Key key : keys) table[key] |= bits;
    };
    constexpr KindSet kScopes =
        Bit(kScopeBound) | Bit(kButtonBound) | Bit(kListBound);
    add({Html(GUMBO_TAG_APPLET), Html(GUMBO_TAG_CAPTION), Html(GUMBO_TAG_HTML),
         Html(GUMBO_TAG_TABLE), Html(GUMBO_TAG_TD), Html(GUMBO_TAG_TH),
         Html(GUMBO_TAG_MARQUEE), Html(GUMBO_TAG_OBJECT),
         Html(GUMBO_TAG_TEMPLATE), Math(GUMBO_TAG_MI), Math(GUMBO_TAG_MO),
         Math(GUMBO_TAG_MN), Math(GUMBO_TAG_MS), Math(GUMBO_TAG_MTEXT),
         Math(GUMBO_TAG_ANNOTATION_XML), Svg(GUMBO_TAG_FOREIGNOBJECT),
         Svg(GUMBO_TAG_DESC)},
        kScopes | Bit(kSpecial) | Bit(kSpecialToItem));
    // Gumbo leaves the svg title out of the special elements.
    add({Svg(GUMBO_TAG_TITLE)}, kScopes);
    add({Html(GUMBO_TAG_BUTTON)}, Bit(kButtonBound));
    add({Html(GUMBO_TAG_OL), Html(GUMBO_TAG_UL)}, Bit(kListBound));
    add({Html(GUMBO_TAG_HTML), Html(GUMBO_TAG_TABLE), Html(GUMBO_TAG_TEMPLATE)},
        Bit(kTableBound));
    add({Html(GUMBO_TAG_ADDRESS), Html(GUMBO_TAG_DIV), Html(GUMBO_TAG_P)},
        Bit(kSpecial));
    add({Html(GUMBO_TAG_AREA),       Html(GUMBO_TAG_ARTICLE),
         Html(GUMBO_TAG_ASIDE),      Html(GUMBO_TAG_BASE),
         Html(GUMBO_TAG_BASEFONT),   Html(GUMBO_TAG_BGSOUND),
         Html(GUMBO_TAG_BLOCKQUOTE), Html(GUMBO_TAG_BODY),
         Html(GUMBO_TAG_BR),         Html(GUMBO_TAG_BUTTON),
         Html(GUMBO_TAG_CENTER),     Html(GUMBO_TAG_COL),
         Html(GUMBO_TAG_COLGROUP),   Html(GUMBO_TAG_DD),
         Html(GUMBO_TAG_DETAILS),    Html(GUMBO_TAG_DIR),
         Html(GUMBO_TAG_DL),         Html(GUMBO_TAG_DT),
         Html(GUMBO_TAG_EMBED),      Html(GUMBO_TAG_FIELDSET),
         Html(GUMBO_TAG_FIGCAPTION), Html(GUMBO_TAG_FIGURE),
         Html(GUMBO_TAG_FOOTER),     Html(GUMBO_TAG_FORM),
         Html(GUMBO_TAG_FRAME),      Html(GUMBO_TAG_FRAMESET),
         Html(GUMBO_TAG_H1),         Html(GUMBO_TAG_H2),
         Html(GUMBO_TAG_H3),         Html(GUMBO_TAG_H4),
         Html(GUMBO_TAG_H5),         Html(GUMBO_TAG_H6),
         Html(GUMBO_TAG_HEAD),       Html(GUMBO_TAG_HEADER),
         Html(GUMBO_TAG_HGROUP),     Html(GUMBO_TAG_HR),
         Html(GUMBO_TAG_IFRAME),     Html(GUMBO_TAG_IMG),
         Html(GUMBO_TAG_INPUT),      Html(GUMBO_TAG_ISINDEX),
         Html(GUMBO_TAG_LI),         Html(GUMBO_TAG_LINK),
         Html(GUMBO_TAG_LISTING),    Html(GUMBO_TAG_MENU),
         Html(GUMBO_TAG_META),       Html(GUMBO_TAG_NAV),
         Html(GUMBO_TAG_NOEMBED),    Html(GUMBO_TAG_NOFRAMES),
         Html(GUMBO_TAG_NOSCRIPT),   Html(GUMBO_TAG_OL),
         Html(GUMBO_TAG_PARAM),      Html(GUMBO_TAG_PLAINTEXT),
         Html(GUMBO_TAG_PRE),        Html(GUMBO_TAG_SCRIPT),
         Html(GUMBO_TAG_SECTION),    Html(GUMBO_TAG_SELECT),
         Html(GUMBO_TAG_SOURCE),     Html(GUMBO_TAG_STYLE),
         Html(GUMBO_TAG_SUMMARY),    Html(GUMBO_TAG_TBODY),
         Html(GUMBO_TAG_TEXTAREA),   Html(GUMBO_TAG_TFOOT),
         Html(GUMBO_TAG_THEAD),      Html(GUMBO_TAG_TITLE),
         Html(GUMBO_TAG_TR),         Html(GUMBO_TAG_TRACK),
         Html(GUMBO_TAG_UL),         Html(GUMBO_TAG_WBR),
         Html(GUMBO_TAG_XMP)},
        Bit(kSpecial) | Bit(kSpecialToItem));
    add({Html(GUMBO_TAG_APPLET), Html(GUMBO_TAG_OBJECT),
         Html(GUMBO_TAG_MARQUEE), Html(GUMBO_TAG_TD), Html(GUMBO_TAG_TH),
         Html(GUMBO_TAG_CAPTION), Html(GUMBO_TAG_TEMPLATE)},
        Bit(kMarker));
    add({Html(GUMBO_TAG_TABLE), Html(GUMBO_TAG_TBODY), Html(GUMBO_TAG_THEAD),
         Html(GUMBO_TAG_TFOOT), Html(GUMBO_TAG_TR), Html(GUMBO_TAG_TD),
         Html(GUMBO_TAG_TH), Html(GUMBO_TAG_CAPTION), Html(GUMBO_TAG_COLGROUP),
         Html(GUMBO_TAG_TEMPLATE)},
        Bit(kTableMode));
    return table;
  }();
  return kinds;
}

bool IsBlank(char c) {
  return c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' ';
}

bool IsNameEnd(char c) { return IsBlank(c) || c == '/' || c == '>'; }

bool IsAsciiAlpha(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

using catalog::EqualsLowerAscii;
using catalog::ToLowerAscii;

bool ContainsLower(std::string_view text, std::string_view lower) {
  for (size_t i = 0; i + lower.size() <= text.size(); ++i) {
    if (EqualsLowerAscii(text.substr(i, lower.size()), lower)) return true;
  }
  return false;
}

// Start tags that end foreign content.
bool BreaksOutOfForeignContent(GumboTag tag, std::string_view attributes) {
  switch (tag) {
    case GUMBO_TAG_FONT:
      // With one of these attributes; a loose look.
      return ContainsLower(attributes, "color") ||
             ContainsLower(attributes, "face") ||
             ContainsLower(attributes, "size");
    case GUMBO_TAG_B:
    case GUMBO_TAG_BIG:
    case GUMBO_TAG_BLOCKQUOTE:
    case GUMBO_TAG_BODY:
    case GUMBO_TAG_BR:
    case GUMBO_TAG_CENTER:
    case GUMBO_TAG_CODE:
    case GUMBO_TAG_DD:
    case GUMBO_TAG_DIV:
    case GUMBO_TAG_DL:
    case GUMBO_TAG_DT:
    case GUMBO_TAG_EM:
    case GUMBO_TAG_EMBED:
    case GUMBO_TAG_H1:
    case GUMBO_TAG_H2:
    case GUMBO_TAG_H3:
    case GUMBO_TAG_H4:
    case GUMBO_TAG_H5:
    case GUMBO_TAG_H6:
    case GUMBO_TAG_HEAD:
    case GUMBO_TAG_HR:
    case GUMBO_TAG_I:
    case GUMBO_TAG_IMG:
    case GUMBO_TAG_LI:
    case GUMBO_TAG_LISTING:
    case GUMBO_TAG_MENU:
    case GUMBO_TAG_META:
    case GUMBO_TAG_NOBR:
    case GUMBO_TAG_OL:
    case GUMBO_TAG_P:
    case GUMBO_TAG_PRE:
    case GUMBO_TAG_RUBY:
    case GUMBO_TAG_S:
    case GUMBO_TAG_SMALL:
    case GUMBO_TAG_SPAN:
    case GUMBO_TAG_STRONG:
    case GUMBO_TAG_STRIKE:
    case GUMBO_TAG_SUB:
    case GUMBO_TAG_SUP:
    case GUMBO_TAG_TABLE:
    case GUMBO_TAG_TT:
    case GUMBO_TAG_U:
    case GUMBO_TAG_UL:
    case GUMBO_TAG_VAR:
      return true;
    default:
      return false;
  }
}

bool IsMathTextIntegrationPoint(GumboTag tag) {
  return tag == GUMBO_TAG_MI || tag == GUMBO_TAG_MO || tag == GUMBO_TAG_MN ||
         tag == GUMBO_TAG_MS || tag == GUMBO_TAG_MTEXT;
}

bool IsIntegrationPoint(Space space, GumboTag tag,
                        std::string_view attributes) {
  if (space == Space::kSvg) {
    return tag == GUMBO_TAG_FOREIGNOBJECT || tag == GUMBO_TAG_DESC ||
           tag == GUMBO_TAG_TITLE;
  }
  if (tag == GUMBO_TAG_ANNOTATION_XML) {
    // Only with an HTML encoding; a loose look at the attributes.
    return ContainsLower(attributes, "text/html") ||
           ContainsLower(attributes, "application/xhtml+xml");
  }
  return IsMathTextIntegrationPoint(tag);
}

bool IsFormatting(GumboTag tag) {
  switch (tag) {
    case GUMBO_TAG_A:
    case GUMBO_TAG_B:
    case GUMBO_TAG_BIG:
    case GUMBO_TAG_CODE:
    case GUMBO_TAG_EM:
    case GUMBO_TAG_FONT:
    case GUMBO_TAG_I:
    case GUMBO_TAG_NOBR:
    case GUMBO_TAG_S:
    case GUMBO_TAG_SMALL:
    case GUMBO_TAG_STRIKE:
    case GUMBO_TAG_STRONG:
    case GUMBO_TAG_TT:
    case GUMBO_TAG_U:
      return true;
    default:
      return false;
  }
}

bool IsTablePart(GumboTag tag) {
  switch (tag) {
    case GUMBO_TAG_TABLE:
    case GUMBO_TAG_CAPTION:
    case GUMBO_TAG_COLGROUP:
    case GUMBO_TAG_TBODY:
    case GUMBO_TAG_THEAD:
    case GUMBO_TAG_TFOOT:
    case GUMBO_TAG_TR:
    case GUMBO_TAG_TD:
    case GUMBO_TAG_TH:
      return true;
    default:
      return false;
  }
}

bool IsHeading(GumboTag tag) {
  return tag >= GUMBO_TAG_H1 && tag <= GUMBO_TAG_H6;
}

// Start tags that close an open p, and end tags that close what is open
// above their element when it is in scope.
bool IsBlock(GumboTag tag) {
  switch (tag) {
    case GUMBO_TAG_ADDRESS:
    case GUMBO_TAG_ARTICLE:
    case GUMBO_TAG_ASIDE:
    case GUMBO_TAG_BLOCKQUOTE:
    case GUMBO_TAG_CENTER:
    case GUMBO_TAG_DETAILS:
    case GUMBO_TAG_DIR:
    case GUMBO_TAG_DIV:
    case GUMBO_TAG_DL:
    case GUMBO_TAG_FIELDSET:
    case GUMBO_TAG_FIGCAPTION:
    case GUMBO_TAG_FIGURE:
    case GUMBO_TAG_FOOTER:
    case GUMBO_TAG_HEADER:
    case GUMBO_TAG_HGROUP:
    case GUMBO_TAG_LISTING:
    case GUMBO_TAG_MAIN:
    case GUMBO_TAG_MENU:
    case GUMBO_TAG_NAV:
    case GUMBO_TAG_OL:
    case GUMBO_TAG_PRE:
    case GUMBO_TAG_SECTION:
    case GUMBO_TAG_SUMMARY:
    case GUMBO_TAG_UL:
      return true;
    default:
      return false;
  }
}

class Scanner {
 public:
  Scanner(std::string_view text, size_t max_depth, uint64_t max_steps)
      : text_(text),
        max_depth_(max_depth),
        max_steps_(max_steps),
        kinds_(KindsOfKeys()) {
    topmost_.fill(-1);
  }

  NestingEstimate Run() {
    while (!estimate_.over_limits) {
      size_t open = text_.find('<', at_);
      if (open == kNowhere || open + 1 >= text_.size()) break;
      if (frameset_ok_ && HasText(at_, open)) frameset_ok_ = false;
      at_ = open + 1;
      char c = text_[at_];
      if (IsAsciiAlpha(c)) {
        if (!StartTag()) break;
      } else if (c == '/') {
        if (!EndTag()) break;
      } else if (c == '!') {
        MarkupDeclaration();
      } else if (c == '?') {
        SkipPast(">");  // a bogus comment
      }
    }
    return estimate_;
  }

 private:
  // The tokenizer. Each function starts at at_ and leaves it after what it
  // read; false means that the input ended inside a tag, which the
  // tokenizer then drops, so the scan is over.

  // Whether [begin, end) holds a character that makes a page's body (and
  // rules out a frameset): not white space, not NUL.
  bool HasText(size_t begin, size_t end) const {
    for (size_t i = begin; i < end; ++i) {
      if (!IsBlank(text_[i]) && text_[i] != '\0') return true;
    }
    return false;
  }

  std::string_view ReadName() {
    size_t begin = at_;
    while (at_ < text_.size() && !IsNameEnd(text_[at_])) ++at_;
    return text_.substr(begin, at_ - begin);
  }

  // Reads the attributes up to and past the ">" that ends the tag, by the
  // tokenizer's states: a quote opens a value only right after "=".
  bool FinishTag(bool* self_closing) {
    enum {
      kBeforeName,
      kName,
      kBeforeValue,
      kAfterQuoted,
      kSolidus
    } state = kBeforeName;
    *self_closing = false;
    while (at_ < text_.size()) {
      char c = text_[at_];
      switch (state) {
        case kBeforeName:
          ++at_;
          if (c == '>') return true;
          if (c == '/') {
            state = kSolidus;
          } else if (!IsBlank(c)) {
            state = kName;  // "=" here starts a name too
          }
          break;
        case kName:  // and after it
          ++at_;
          if (c == '>') return true;
          if (c == '/') {
            state = kSolidus;
          } else if (c == '=') {
            state = kBeforeValue;
          }
          break;
        case kBeforeValue:
          if (c == '"' || c == '\'') {
            size_t close = text_.find(c, at_ + 1);
            if (close == kNowhere) {
              at_ = text_.size();
              return false;
            }
            at_ = close + 1;
            state = kAfterQuoted;
          } else if (c == '>') {
            ++at_;
            return true;
          } else if (IsBlank(c)) {
            ++at_;
          } else {
            while (at_ < text_.size() && !IsBlank(text_[at_]) &&
                   text_[at_] != '>') {
              ++at_;
            }
            state = kBeforeName;
          }
          break;
        case kAfterQuoted:
          state = kBeforeName;
          if (c == '/') {
            state = kSolidus;
            ++at_;
          } else if (c == '>') {
            ++at_;
            return true;
          } else if (IsBlank(c)) {
            ++at_;
          }
          break;
        case kSolidus:
          if (c == '>') {
            ++at_;
            *self_closing = true;
            return true;
          }
          state = kBeforeName;
          break;
      }
    }
    return false;
  }

  bool StartTag() {
    std::string_view name = ReadName();
    size_t attributes = at_;
    bool self_closing;
    if (!FinishTag(&self_closing)) return false;
    CountSteps();
    OnStartTag(name, text_.substr(attributes, at_ - attributes), self_closing);
    return true;
  }

  bool EndTag() {
    ++at_;  // the "/"
    if (at_ >= text_.size()) return false;
    if (text_[at_] == '>') {
      ++at_;
      return true;
    }
    if (!IsAsciiAlpha(text_[at_])) {
      SkipPast(">");  // a bogus comment
      return true;
    }
    std::string_view name = ReadName();
    bool self_closing;
    if (!FinishTag(&self_closing)) return false;
    CountSteps();
    OnEndTag(name);
    return true;
  }

  void MarkupDeclaration() {
    std::string_view rest = text_.substr(at_ + 1);
    if (rest.starts_with("--")) {
      at_ += 3;
      SkipComment();
    } else if (rest.starts_with("[CDATA[") && !open_.empty() &&
               open_.back().space != Space::kHtml) {
      at_ += 8;
      SkipPast("]]>");
    } else {
      SkipPast(">");  // a doctype or a bogus comment
    }
  }

  // From after "<!--": "<!-->" and "<!--->" are whole comments; any other
  // ends at "--" (more dashes may follow) and then ">" or "!>".
  void SkipComment() {
    std::string_view rest = text_.substr(at_);
    if (rest.starts_with(">")) {
      at_ += 1;
      return;
    }
    if (rest.starts_with("->")) {
      at_ += 2;
      return;
    }
    for (size_t dashes = text_.find("--", at_); dashes != kNowhere;) {
      size_t after = dashes + 2;
      while (after < text_.size() && text_[after] == '-') ++after;
      rest = text_.substr(after);
      if (rest.starts_with(">")) {
        at_ = after + 1;
        return;
      }
      if (rest.starts_with("!>")) {
        at_ = after + 2;
        return;
      }
      dashes = text_.find("--", after);
    }
    at_ = text_.size();
  }

  void SkipPast(std::string_view end) {
    size_t found = text_.find(end, at_);
    at_ = found == kNowhere ? text_.size() : found + end.size();
  }

  // Whether `lower_name` (any letter case) starts at `at` and a name end
  // follows it.
  bool NameAt(size_t at, std::string_view lower_name) const {
    size_t end = at + lower_name.size();
    return end < text_.size() &&
           EqualsLowerAscii(text_.substr(at, lower_name.size()), lower_name) &&
           IsNameEnd(text_[end]);
  }

  // The "</" of the end tag that closes raw text or RCDATA from at_.
  size_t FindTextEnd(std::string_view lower_name) const {
    for (size_t at = text_.find("</", at_); at != kNowhere;
         at = text_.find("</", at + 2)) {
      if (NameAt(at + 2, lower_name)) return at;
    }
    return kNowhere;
  }

  // The "</" of the end tag that closes script data from at_, through the
  // escaped ("<!--") and double escaped ("<!--<script>") states, in which
  // "</script>" does not close it.
  size_t FindScriptEnd() const {
    enum { kData, kEscaped, kDoubleEscaped } state = kData;
    int dashes = 0;
    size_t at = at_;
    const size_t size = text_.size();
    while (at < size) {
      if (state == kData) {
        size_t open = text_.find('<', at);
        if (open == kNowhere) return kNowhere;
        at = open + 1;
        if (at < size && text_[at] == '/' && NameAt(at + 1, "script")) {
          return open;
        }
        if (text_.substr(at).starts_with("!--")) {
          state = kEscaped;
          dashes = 2;
          at += 3;
        }
        continue;
      }
      char c = text_[at++];
      if (c == '-') {
        ++dashes;
        continue;
      }
      if (c == '>' && dashes >= 2) state = kData;
      dashes = 0;
      if (c != '<') continue;
      if (state == kEscaped && at < size && text_[at] == '/' &&
          NameAt(at + 1, "script")) {
        return at - 1;
      }
      bool closing = state == kDoubleEscaped;
      if (closing) {
        if (at >= size || text_[at] != '/') continue;
        ++at;
      }
      size_t word = at;
      while (at < size && IsAsciiAlpha(text_[at])) ++at;
      if (at > word && at < size && IsNameEnd(text_[at]) &&
          EqualsLowerAscii(text_.substr(word, at - word), "script")) {
        state = closing ? kEscaped : kDoubleEscaped;
        ++at;
      }
    }
    return kNowhere;
  }

  // Moves past the text of a raw text or RCDATA element and its end tag.
  void SkipText(GumboTag tag) {
    size_t end = tag == GUMBO_TAG_SCRIPT
                     ? FindScriptEnd()
                     : FindTextEnd(gumbo_normalized_tagname(tag));
    if (end == kNowhere) {
      at_ = text_.size();
      return;
    }
    at_ = end + 2;
    ReadName();
    bool self_closing;
    if (FinishTag(&self_closing)) CountSteps();
  }

  // The stack of open elements.

  int32_t Topmost(Key key) const { return topmost_[key]; }

  int32_t TopmostOf(std::initializer_list<Key> keys) const {
    int32_t found = -1;
    for (Key key : keys) found = std::max(found, topmost_[key]);
    return found;
  }

  // The topmost open element of `kind`, or -1.
  int32_t Nearest(Kind kind) const {
    return open_.empty() ? -1 : open_.back().nearest[kind];
  }

  // Whether the element at `index` is open and in the scope that `bound`
  // elements make.
  bool InScope(int32_t index, Kind bound) const {
    return index >= 0 && Nearest(bound) <= index;
  }

  bool IsTop(Key key) const {
    return !open_.empty() && open_.back().key == key;
  }

  int32_t TopIndex() const { return static_cast<int32_t>(open_.size()) - 1; }

  bool InForeignContent() const {
    return !open_.empty() && open_.back().space != Space::kHtml &&
           !open_.back().html_inside;
  }

  bool InSelect() const {
    return Topmost(Html(GUMBO_TAG_SELECT)) > Topmost(Html(GUMBO_TAG_TEMPLATE));
  }

  bool SelectInTable() const {
    int32_t table = Topmost(Html(GUMBO_TAG_TABLE));
    return table >= 0 && table > Topmost(Html(GUMBO_TAG_TEMPLATE));
  }

  // Whether the insertion mode is one of the table modes where table
  // structure (not a cell or a caption) decides.
  bool InTableMode() const {
    int32_t mode = Nearest(kTableMode);
    if (mode < 0) return false;
    switch (open_[mode].key) {
      case Html(GUMBO_TAG_TABLE):
      case Html(GUMBO_TAG_TBODY):
      case Html(GUMBO_TAG_THEAD):
      case Html(GUMBO_TAG_TFOOT):
      case Html(GUMBO_TAG_TR):
      case Html(GUMBO_TAG_COLGROUP):
        return true;
      default:
        return false;
    }
  }

  void Push(Key key, Space space = Space::kHtml, bool html_inside = false) {
    Open entry{key, space, html_inside, topmost_[key], {}};
    int32_t index = static_cast<int32_t>(open_.size());
    KindSet kinds = kinds_[key];
    for (int kind = 0; kind < kKindCount; ++kind) {
      entry.nearest[kind] = (kinds & (1u << kind)) != 0 ? index
                            : index > 0 ? open_.back().nearest[kind]
                                        : -1;
    }
    topmost_[key] = index;
    open_.push_back(entry);
    if (open_.size() > estimate_.max_depth) {
      estimate_.max_depth = open_.size();
      if (estimate_.max_depth > max_depth_) estimate_.over_limits = true;
    }
  }

  void Pop() {
    topmost_[open_.back().key] = open_.back().next_same;
    open_.pop_back();
  }

  // Pops the element at `index` and all above it.
  void PopFrom(int32_t index) {
    while (TopIndex() >= index) Pop();
  }

  // Pops all above the element at `index`.
  void PopAbove(int32_t index) { PopFrom(index + 1); }

  void PopIfTop(GumboTag tag) {
    if (IsTop(Html(tag))) Pop();
  }

  // Takes the element at `index` out and leaves those above it open. Its
  // cost, the elements above, is counted in the steps of the tag.
  void RemoveAt(int32_t index) {
    above_.assign(open_.begin() + index + 1, open_.end());
    PopFrom(index);
    for (const Open& entry : above_) {
      Push(entry.key, entry.space, entry.html_inside);
    }
  }

  void CountSteps() {
    estimate_.scope_steps += open_.size();
    if (estimate_.scope_steps > max_steps_) estimate_.over_limits = true;
  }

  // The tree builder.

  static unsigned TagKey(std::string_view name) {
    GumboTag tag =
        gumbo_tagn_enum(name.data(), static_cast<unsigned>(name.size()));
    if (tag != GUMBO_TAG_UNKNOWN) return tag;
    uint32_t hash = 2166136261u;
    for (char c : name) {
      hash = (hash ^ static_cast<unsigned char>(ToLowerAscii(c))) * 16777619u;
    }
    return GUMBO_TAG_LAST + hash % kHashBuckets;
  }

  static Key HtmlKey(unsigned key) {
    return static_cast<Key>(std::min<unsigned>(key, GUMBO_TAG_UNKNOWN));
  }

  static GumboTag TagOf(unsigned key) {
    return key < GUMBO_TAG_UNKNOWN ? static_cast<GumboTag>(key)
                                   : GUMBO_TAG_UNKNOWN;
  }

  void OnStartTag(std::string_view name, std::string_view attributes,
                  bool self_closing) {
    unsigned key = TagKey(name);
    GumboTag tag = TagOf(key);
    if (!open_.empty() && open_.back().space == Space::kMath &&
        open_.back().html_inside &&
        IsMathTextIntegrationPoint(TagOf(NameOf(open_.back().key))) &&
        (tag == GUMBO_TAG_MGLYPH || tag == GUMBO_TAG_MALIGNMARK)) {
      if (!self_closing) Push(KeyIn(Space::kMath, key), Space::kMath);
      return;
    }
    if (InForeignContent()) {
      if (!BreaksOutOfForeignContent(tag, attributes)) {
        if (self_closing) return;
        Space space = open_.back().space;
        if (open_.back().key == Math(GUMBO_TAG_ANNOTATION_XML) &&
            tag == GUMBO_TAG_SVG) {
          space = Space::kSvg;
        }
        Push(KeyIn(space, key), space,
             IsIntegrationPoint(space, tag, attributes));
        return;
      }
      while (InForeignContent()) Pop();
    }
    if (InSelect()) {
      if (!SelectStartTag(tag, key)) return;
    }
    HtmlStartTag(tag, key, attributes, self_closing);
  }

  // In a select most tags are ignored, and their text stays markup; false
  // when this one is done with.
  bool SelectStartTag(GumboTag tag, unsigned key) {
    switch (tag) {
      case GUMBO_TAG_OPTION:
        PopIfTop(GUMBO_TAG_OPTION);
        Push(HtmlKey(key));
        return false;
      case GUMBO_TAG_OPTGROUP:
        PopIfTop(GUMBO_TAG_OPTION);
        PopIfTop(GUMBO_TAG_OPTGROUP);
        Push(HtmlKey(key));
        return false;
      case GUMBO_TAG_SELECT:
        PopFrom(Topmost(Html(GUMBO_TAG_SELECT)));
        return false;
      case GUMBO_TAG_INPUT:
      case GUMBO_TAG_KEYGEN:
      case GUMBO_TAG_TEXTAREA:
        PopFrom(Topmost(Html(GUMBO_TAG_SELECT)));
        return true;
      case GUMBO_TAG_SCRIPT:
      case GUMBO_TAG_TEMPLATE:
        return true;
      default:
        if (IsTablePart(tag) && SelectInTable()) {
          PopFrom(Topmost(Html(GUMBO_TAG_SELECT)));
          return true;
        }
        return false;
    }
  }

  void ClosePInButtonScope() {
    int32_t p = Topmost(Html(GUMBO_TAG_P));
    if (InScope(p, kButtonBound)) PopFrom(p);
  }

  // A new li (or dd, dt) closes the open one unless a special element
  // other than address, div and p stands above it.
  void CloseItem(std::initializer_list<Key> items) {
    int32_t item = TopmostOf(items);
    if (item >= 0 && Nearest(kSpecialToItem) <= item) PopFrom(item);
  }

  // The adoption agency, as far as the stack goes: without a special
  // element above it the formatting element closes with all above it;
  // otherwise only it leaves the stack.
  void CloseFormatting(int32_t index) {
    if (Nearest(kSpecial) > index) {
      RemoveAt(index);
    } else {
      PopFrom(index);
    }
  }

  void GenerateImpliedEndTags(bool rtc_too) {
    while (!open_.empty()) {
      switch (open_.back().key) {
        case Html(GUMBO_TAG_RTC):
          if (!rtc_too) return;
          break;
        case Html(GUMBO_TAG_DD):
        case Html(GUMBO_TAG_DT):
        case Html(GUMBO_TAG_LI):
        case Html(GUMBO_TAG_OPTGROUP):
        case Html(GUMBO_TAG_OPTION):
        case Html(GUMBO_TAG_P):
        case Html(GUMBO_TAG_RB):
        case Html(GUMBO_TAG_RP):
        case Html(GUMBO_TAG_RT):
          break;
        default:
          return;
      }
      Pop();
    }
  }

  // Table parts go into the innermost table: what is open above their own
  // level closes. Outside a table they are ignored, and in a template they
  // are left out here (which only counts fewer elements).
  bool ClearTo(std::initializer_list<Key> levels) {
    int32_t mode = Nearest(kTableMode);
    if (mode < 0 || open_[mode].key == Html(GUMBO_TAG_TEMPLATE)) return false;
    PopAbove(std::max(Topmost(Html(GUMBO_TAG_TABLE)), TopmostOf(levels)));
    return true;
  }

  void HtmlStartTag(GumboTag tag, unsigned key, std::string_view attributes,
                    bool self_closing) {
    if (IsBlock(tag) || tag == GUMBO_TAG_P) {
      ClosePInButtonScope();
      if (tag == GUMBO_TAG_PRE || tag == GUMBO_TAG_LISTING) {
        frameset_ok_ = false;
      }
    } else if (IsHeading(tag)) {
      ClosePInButtonScope();
      if (!open_.empty() && IsHeading(TagOf(open_.back().key))) Pop();
    }
    switch (tag) {
      case GUMBO_TAG_HTML:
      case GUMBO_TAG_HEAD:
        return;
      case GUMBO_TAG_BODY:
        frameset_ok_ = false;
        return;
      case GUMBO_TAG_FRAMESET:
        // Replaces the body, and what follows is ignored.
        if (frameset_ok_) at_ = text_.size();
        return;
      case GUMBO_TAG_XMP:
        ClosePInButtonScope();
        [[fallthrough]];
      case GUMBO_TAG_IFRAME:
      case GUMBO_TAG_TEXTAREA:
        frameset_ok_ = false;
        [[fallthrough]];
      case GUMBO_TAG_SCRIPT:
      case GUMBO_TAG_STYLE:
      case GUMBO_TAG_TITLE:
      case GUMBO_TAG_NOFRAMES:
      case GUMBO_TAG_NOEMBED:
        SkipText(tag);
        return;
      case GUMBO_TAG_PLAINTEXT:
        at_ = text_.size();
        return;
      case GUMBO_TAG_HR:
        ClosePInButtonScope();
        [[fallthrough]];
      case GUMBO_TAG_AREA:
      case GUMBO_TAG_BR:
      case GUMBO_TAG_EMBED:
      case GUMBO_TAG_IMAGE:
      case GUMBO_TAG_IMG:
      case GUMBO_TAG_KEYGEN:
      case GUMBO_TAG_WBR:
        frameset_ok_ = false;
        return;
      case GUMBO_TAG_INPUT:
        if (!ContainsLower(attributes, "hidden")) frameset_ok_ = false;
        return;
      case GUMBO_TAG_ISINDEX:
        // A whole form of its own, unless a form is open.
        if (!form_open_) {
          ClosePInButtonScope();
          frameset_ok_ = false;
        }
        return;
      case GUMBO_TAG_BASE:
      case GUMBO_TAG_BASEFONT:
      case GUMBO_TAG_BGSOUND:
      case GUMBO_TAG_FRAME:
      case GUMBO_TAG_LINK:
      case GUMBO_TAG_MENUITEM:
      case GUMBO_TAG_META:
      case GUMBO_TAG_PARAM:
      case GUMBO_TAG_SOURCE:
      case GUMBO_TAG_TRACK:
        return;
      case GUMBO_TAG_SVG:
      case GUMBO_TAG_MATH:
        if (!self_closing) {
          Push(tag == GUMBO_TAG_SVG ? Svg(tag) : Math(tag),
               tag == GUMBO_TAG_SVG ? Space::kSvg : Space::kMath);
        }
        return;
      case GUMBO_TAG_FORM:
        // Gumbo keeps the form open for this rule until its end tag, even
        // when it has left the stack; a table's form leaves it at once.
        if (form_open_) return;
        form_open_ = true;
        if (InTableMode()) return;
        ClosePInButtonScope();
        break;
      case GUMBO_TAG_LI:
        frameset_ok_ = false;
        CloseItem({Html(GUMBO_TAG_LI)});
        ClosePInButtonScope();
        break;
      case GUMBO_TAG_DD:
      case GUMBO_TAG_DT:
        frameset_ok_ = false;
        CloseItem({Html(GUMBO_TAG_DD), Html(GUMBO_TAG_DT)});
        ClosePInButtonScope();
        break;
      case GUMBO_TAG_BUTTON: {
        frameset_ok_ = false;
        int32_t button = Topmost(Html(GUMBO_TAG_BUTTON));
        if (InScope(button, kScopeBound)) PopFrom(button);
        break;
      }
      case GUMBO_TAG_A: {
        int32_t a = Topmost(Html(GUMBO_TAG_A));
        if (a >= 0 && Nearest(kMarker) < a) {
          if (InScope(a, kScopeBound)) {
            CloseFormatting(a);
          } else {
            RemoveAt(a);
          }
        }
        break;
      }
      case GUMBO_TAG_NOBR: {
        int32_t nobr = Topmost(Html(GUMBO_TAG_NOBR));
        if (InScope(nobr, kScopeBound)) CloseFormatting(nobr);
        break;
      }
      case GUMBO_TAG_APPLET:
      case GUMBO_TAG_MARQUEE:
      case GUMBO_TAG_OBJECT:
      case GUMBO_TAG_SELECT:
        frameset_ok_ = false;
        break;
      case GUMBO_TAG_OPTGROUP:
      case GUMBO_TAG_OPTION:
        PopIfTop(GUMBO_TAG_OPTION);
        break;
      case GUMBO_TAG_RB:
      case GUMBO_TAG_RTC:
      case GUMBO_TAG_RP:
      case GUMBO_TAG_RT:
        if (InScope(Topmost(Html(GUMBO_TAG_RUBY)), kScopeBound)) {
          GenerateImpliedEndTags(tag == GUMBO_TAG_RB || tag == GUMBO_TAG_RTC);
        }
        break;
      case GUMBO_TAG_TABLE:
        frameset_ok_ = false;
        // In a table (not in a cell) a table start tag closes the table.
        if (InTableMode()) PopFrom(Topmost(Html(GUMBO_TAG_TABLE)));
        ClosePInButtonScope();
        break;
      case GUMBO_TAG_CAPTION:
      case GUMBO_TAG_COLGROUP:
      case GUMBO_TAG_TBODY:
      case GUMBO_TAG_THEAD:
      case GUMBO_TAG_TFOOT:
        if (!ClearTo({})) return;
        break;
      case GUMBO_TAG_COL:
        ClearTo({});
        return;
      case GUMBO_TAG_TR:
        if (!ClearTo({Html(GUMBO_TAG_TBODY), Html(GUMBO_TAG_THEAD),
                      Html(GUMBO_TAG_TFOOT)})) {
          return;
        }
        break;
      case GUMBO_TAG_TD:
      case GUMBO_TAG_TH:
        if (!ClearTo({Html(GUMBO_TAG_TR), Html(GUMBO_TAG_TBODY),
                      Html(GUMBO_TAG_THEAD), Html(GUMBO_TAG_TFOOT)})) {
          return;
        }
        break;
      default:
        break;
    }
    Push(HtmlKey(key));
  }

  void OnEndTag(std::string_view name) {
    unsigned key = TagKey(name);
    GumboTag tag = TagOf(key);
    if (!open_.empty() && open_.back().space != Space::kHtml) {
      // Foreign elements of that name close from the top, up to the first
      // HTML element, which takes the tag by the HTML rules.
      for (int32_t index = TopIndex();
           index >= 0 && open_[index].space != Space::kHtml; --index) {
        if (NameOf(open_[index].key) == key) {
          PopFrom(index);
          return;
        }
      }
    }
    if (InSelect()) {
      SelectEndTag(tag);
      return;
    }
    HtmlEndTag(tag, key);
  }

  void SelectEndTag(GumboTag tag) {
    switch (tag) {
      case GUMBO_TAG_OPTGROUP:
        if (IsTop(Html(GUMBO_TAG_OPTION)) && open_.size() >= 2 &&
            open_[open_.size() - 2].key == Html(GUMBO_TAG_OPTGROUP)) {
          Pop();
        }
        PopIfTop(GUMBO_TAG_OPTGROUP);
        return;
      case GUMBO_TAG_OPTION:
        PopIfTop(GUMBO_TAG_OPTION);
        return;
      case GUMBO_TAG_SELECT:
        PopFrom(Topmost(Html(GUMBO_TAG_SELECT)));
        return;
      case GUMBO_TAG_TEMPLATE:
        HtmlEndTag(tag, tag);
        return;
      default:
        if (IsTablePart(tag) && SelectInTable() &&
            InScope(Topmost(Html(tag)), kTableBound)) {
          PopFrom(Topmost(Html(GUMBO_TAG_SELECT)));
          HtmlEndTag(tag, tag);
        }
        return;
    }
  }

  void HtmlEndTag(GumboTag tag, unsigned key) {
    int32_t element = Topmost(HtmlKey(key));
    if (IsBlock(tag) || tag == GUMBO_TAG_BUTTON || tag == GUMBO_TAG_DD ||
        tag == GUMBO_TAG_DT) {
      if (InScope(element, kScopeBound)) PopFrom(element);
      return;
    }
    if (tag == GUMBO_TAG_APPLET || tag == GUMBO_TAG_MARQUEE ||
        tag == GUMBO_TAG_OBJECT) {
      // Gumbo looks for these in table scope.
      if (InScope(element, kTableBound)) PopFrom(element);
      return;
    }
    if (IsHeading(tag)) {
      int32_t heading = TopmostOf({Html(GUMBO_TAG_H1), Html(GUMBO_TAG_H2),
                                   Html(GUMBO_TAG_H3), Html(GUMBO_TAG_H4),
                                   Html(GUMBO_TAG_H5), Html(GUMBO_TAG_H6)});
      if (InScope(heading, kScopeBound)) PopFrom(heading);
      return;
    }
    if (IsFormatting(tag)) {
      if (InScope(element, kScopeBound)) CloseFormatting(element);
      return;
    }
    if (IsTablePart(tag)) {
      if (InScope(element, kTableBound)) PopFrom(element);
      return;
    }
    switch (tag) {
      case GUMBO_TAG_BR:  // read as <br>
        frameset_ok_ = false;
        return;
      case GUMBO_TAG_HTML:
      case GUMBO_TAG_HEAD:
      case GUMBO_TAG_BODY:
        return;
      case GUMBO_TAG_TEMPLATE:
        if (element >= 0) PopFrom(element);
        return;
      case GUMBO_TAG_P:
        if (InScope(element, kButtonBound)) PopFrom(element);
        return;
      case GUMBO_TAG_LI:
        if (InScope(element, kListBound)) PopFrom(element);
        return;
      case GUMBO_TAG_FORM:
        form_open_ = false;
        if (InScope(element, kScopeBound)) {
          GenerateImpliedEndTags(true);
          RemoveAt(Topmost(Html(GUMBO_TAG_FORM)));
        }
        return;
      default:
        // Any other: the topmost element of the name unless a special
        // element stands above it.
        if (element >= 0 && Nearest(kSpecial) <= element) PopFrom(element);
        return;
    }
  }

  std::string_view text_;
  size_t max_depth_;
  uint64_t max_steps_;
  const std::array<KindSet, kKeys>& kinds_;
  size_t at_ = 0;
  bool frameset_ok_ = true;
  bool form_open_ = false;
  std::vector<Open> open_;
  std::vector<Open> above_;
  std::array<int32_t, kKeys> topmost_;
  NestingEstimate estimate_;
};

}  // namespace

NestingEstimate EstimateNesting(std::string_view html, size_t max_depth,
                                uint64_t max_steps) {
  try {
    return Scanner(html, max_depth, max_steps).Run();
  } catch (const std::bad_alloc&) {
    NestingEstimate estimate;
    estimate.over_limits = true;
    return estimate;
  }
}

}  // namespace enlist
