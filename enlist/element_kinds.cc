#include "enlist/element_kinds.h"

#include <gumbo.h>

#include <array>
#include <cstdint>
#include <initializer_list>
#include <string_view>

#include "base/ascii.h"

namespace enlist::nesting {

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

bool ContainsLower(std::string_view text, std::string_view lower) {
  for (size_t i = 0; i + lower.size() <= text.size(); ++i) {
    if (base::EqualsLowerAscii(text.substr(i, lower.size()), lower)) {
      return true;
    }
  }
  return false;
}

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

}  // namespace enlist::nesting
