#include "enlist/nesting_scan.h"

#include <gumbo.h>

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <new>
#include <string_view>

#include "enlist/element_kinds.h"
#include "enlist/html_tokenizer.h"
#include "enlist/open_elements.h"

namespace enlist {
namespace nesting {
namespace {

// Whether `text` holds a character that makes a page's body (and rules out
// a frameset): not white space, not NUL.
bool HasText(std::string_view text) {
  for (char c : text) {
    if (!IsHtmlSpace(c) && c != '\0') return true;
  }
  return false;
}

// The tree builder, as far as the stack of open elements goes. It tells the
// tokenizer where text is raw and counts the walks of the stack.
class TreeBuilderModel {
 public:
  TreeBuilderModel(std::string_view text, size_t max_depth, uint64_t max_steps)
      : tokenizer_(text), max_depth_(max_depth), max_steps_(max_steps) {}

  NestingEstimate Run() {
    HtmlToken token;
    auto cdata = [this] {
      return !open_.empty() && open_.top().space != Space::kHtml;
    };
    while (!estimate_.over_limits) {
      if (!tokenizer_.Next(cdata, &token)) break;
      if (frameset_ok_ && HasText(token.text_before)) frameset_ok_ = false;
      if (token.kind == HtmlToken::kStartTag) {
        CountSteps();
        OnStartTag(token.name, token.attributes, token.self_closing);
        // Only a start tag opens more elements than were open before.
        if (open_.deepest() > max_depth_) estimate_.over_limits = true;
      } else if (token.kind == HtmlToken::kEndTag) {
        CountSteps();
        OnEndTag(token.name);
      }
    }
    estimate_.max_depth = open_.deepest();
    return estimate_;
  }

 private:
  // Each tag costs a walk of the stack as it stands.
  void CountSteps() {
    estimate_.scope_steps += open_.size();
    if (estimate_.scope_steps > max_steps_) estimate_.over_limits = true;
  }

  // Moves past the text of a raw text or RCDATA element and its end tag.
  void SkipText(GumboTag tag) {
    bool ended = tag == GUMBO_TAG_SCRIPT
                     ? tokenizer_.SkipScriptData()
                     : tokenizer_.SkipRawText(gumbo_normalized_tagname(tag));
    if (ended) CountSteps();
  }

  // The insertion modes, as far as the stack tells them.

  bool InForeignContent() const {
    return !open_.empty() && open_.top().space != Space::kHtml &&
           !open_.top().html_inside;
  }

  bool InSelect() const {
    return open_.Topmost(Html(GUMBO_TAG_SELECT)) >
           open_.Topmost(Html(GUMBO_TAG_TEMPLATE));
  }

  bool SelectInTable() const {
    int32_t table = open_.Topmost(Html(GUMBO_TAG_TABLE));
    return table >= 0 && table > open_.Topmost(Html(GUMBO_TAG_TEMPLATE));
  }

  // Whether the insertion mode is one of the table modes where table
  // structure (not a cell or a caption) decides.
  bool InTableMode() const {
    int32_t mode = open_.Nearest(kTableMode);
    if (mode < 0) return false;
    switch (open_.at(mode).key) {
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

  // What closes elements.

  void ClosePInButtonScope() {
    int32_t p = open_.Topmost(Html(GUMBO_TAG_P));
    if (open_.InScope(p, kButtonBound)) open_.PopFrom(p);
  }

  // A new li (or dd, dt) closes the open one unless a special element
  // other than address, div and p stands above it.
  void CloseItem(std::initializer_list<Key> items) {
    int32_t item = open_.TopmostOf(items);
    if (item >= 0 && open_.Nearest(kSpecialToItem) <= item) {
      open_.PopFrom(item);
    }
  }

  // The adoption agency, as far as the stack goes: without a special
  // element above it the formatting element closes with all above it;
  // otherwise only it leaves the stack.
  void CloseFormatting(int32_t index) {
    if (open_.Nearest(kSpecial) > index) {
      open_.RemoveAt(index);
    } else {
      open_.PopFrom(index);
    }
  }

  void GenerateImpliedEndTags(bool rtc_too) {
    while (!open_.empty()) {
      switch (open_.top().key) {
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
      open_.Pop();
    }
  }

  // Table parts go into the innermost table: what is open above their own
  // level closes. Outside a table they are ignored, and in a template they
  // are left out here (which only counts fewer elements).
  bool ClearTo(std::initializer_list<Key> levels) {
    int32_t mode = open_.Nearest(kTableMode);
    if (mode < 0 || open_.at(mode).key == Html(GUMBO_TAG_TEMPLATE)) {
      return false;
    }
    open_.PopAbove(std::max(open_.Topmost(Html(GUMBO_TAG_TABLE)),
                            open_.TopmostOf(levels)));
    return true;
  }

  // Start tags.

  void OnStartTag(std::string_view name, std::string_view attributes,
                  bool self_closing) {
    unsigned key = TagKey(name);
    GumboTag tag = TagOf(key);
    if (!open_.empty() && open_.top().space == Space::kMath &&
        open_.top().html_inside &&
        IsMathTextIntegrationPoint(TagOf(NameOf(open_.top().key))) &&
        (tag == GUMBO_TAG_MGLYPH || tag == GUMBO_TAG_MALIGNMARK)) {
      if (!self_closing) open_.Push(KeyIn(Space::kMath, key), Space::kMath);
      return;
    }
    if (InForeignContent()) {
      if (!BreaksOutOfForeignContent(tag, attributes)) {
        ForeignStartTag(tag, key, attributes, self_closing);
        return;
      }
      while (InForeignContent()) open_.Pop();
    }
    if (InSelect()) {
      if (!SelectStartTag(tag, key)) return;
    }
    HtmlStartTag(tag, key, attributes, self_closing);
  }

  // An element in the space of the current one; svg in annotation-xml.
  void ForeignStartTag(GumboTag tag, unsigned key, std::string_view attributes,
                       bool self_closing) {
    if (self_closing) return;
    Space space = open_.top().space;
    if (open_.top().key == Math(GUMBO_TAG_ANNOTATION_XML) &&
        tag == GUMBO_TAG_SVG) {
      space = Space::kSvg;
    }
    open_.Push(KeyIn(space, key), space,
               IsIntegrationPoint(space, tag, attributes));
  }

  // In a select most tags are ignored, and their text stays markup; false
  // when this one is done with.
  bool SelectStartTag(GumboTag tag, unsigned key) {
    switch (tag) {
      case GUMBO_TAG_OPTION:
        open_.PopIfTop(Html(GUMBO_TAG_OPTION));
        open_.Push(HtmlKey(key));
        return false;
      case GUMBO_TAG_OPTGROUP:
        open_.PopIfTop(Html(GUMBO_TAG_OPTION));
        open_.PopIfTop(Html(GUMBO_TAG_OPTGROUP));
        open_.Push(HtmlKey(key));
        return false;
      case GUMBO_TAG_SELECT:
        open_.PopFrom(open_.Topmost(Html(GUMBO_TAG_SELECT)));
        return false;
      case GUMBO_TAG_INPUT:
      case GUMBO_TAG_KEYGEN:
      case GUMBO_TAG_TEXTAREA:
        open_.PopFrom(open_.Topmost(Html(GUMBO_TAG_SELECT)));
        return true;
      case GUMBO_TAG_SCRIPT:
      case GUMBO_TAG_TEMPLATE:
        return true;
      default:
        if (IsTablePart(tag) && SelectInTable()) {
          open_.PopFrom(open_.Topmost(Html(GUMBO_TAG_SELECT)));
          return true;
        }
        return false;
    }
  }

  // A start tag in the body, by the rules for HTML content: what it closes
  // first, then what its case does, then its element, unless it opens none
  // here (the document's parts, text and void elements, foreign content, a
  // tag that is ignored).
  void HtmlStartTag(GumboTag tag, unsigned key, std::string_view attributes,
                    bool self_closing) {
    CloseBeforeBlock(tag);
    switch (tag) {
      case GUMBO_TAG_HTML:
      case GUMBO_TAG_HEAD:
      case GUMBO_TAG_BODY:
      case GUMBO_TAG_FRAMESET:
        StartDocumentPart(tag);
        return;
      case GUMBO_TAG_XMP:
      case GUMBO_TAG_IFRAME:
      case GUMBO_TAG_TEXTAREA:
      case GUMBO_TAG_SCRIPT:
      case GUMBO_TAG_STYLE:
      case GUMBO_TAG_TITLE:
      case GUMBO_TAG_NOFRAMES:
      case GUMBO_TAG_NOEMBED:
      case GUMBO_TAG_PLAINTEXT:
        StartText(tag);
        return;
      case GUMBO_TAG_SVG:
      case GUMBO_TAG_MATH:
        // Foreign content opens.
        if (!self_closing) {
          open_.Push(tag == GUMBO_TAG_SVG ? Svg(tag) : Math(tag),
                     tag == GUMBO_TAG_SVG ? Space::kSvg : Space::kMath);
        }
        return;
      case GUMBO_TAG_FORM:
        if (!StartForm()) return;
        break;
      case GUMBO_TAG_LI:
      case GUMBO_TAG_DD:
      case GUMBO_TAG_DT:
        StartItem(tag);
        break;
      case GUMBO_TAG_BUTTON:
        StartButton();
        break;
      case GUMBO_TAG_A:
        StartA();
        break;
      case GUMBO_TAG_NOBR:
        StartNobr();
        break;
      case GUMBO_TAG_APPLET:
      case GUMBO_TAG_MARQUEE:
      case GUMBO_TAG_OBJECT:
      case GUMBO_TAG_SELECT:
        frameset_ok_ = false;
        break;
      case GUMBO_TAG_OPTGROUP:
      case GUMBO_TAG_OPTION:
        open_.PopIfTop(Html(GUMBO_TAG_OPTION));
        break;
      case GUMBO_TAG_RB:
      case GUMBO_TAG_RTC:
      case GUMBO_TAG_RP:
      case GUMBO_TAG_RT:
        StartRubyText(tag);
        break;
      case GUMBO_TAG_TABLE:
        StartTable();
        break;
      case GUMBO_TAG_CAPTION:
      case GUMBO_TAG_COLGROUP:
      case GUMBO_TAG_TBODY:
      case GUMBO_TAG_THEAD:
      case GUMBO_TAG_TFOOT:
      case GUMBO_TAG_COL:
      case GUMBO_TAG_TR:
      case GUMBO_TAG_TD:
      case GUMBO_TAG_TH:
        if (!StartTablePart(tag)) return;
        break;
      default:
        if (StartVoid(tag, attributes)) return;
        break;
    }
    open_.Push(HtmlKey(key));
  }

  // Blocks, p and headings close an open p first; a heading closes a
  // heading.
  void CloseBeforeBlock(GumboTag tag) {
    if (IsBlock(tag) || tag == GUMBO_TAG_P) {
      ClosePInButtonScope();
      if (tag == GUMBO_TAG_PRE || tag == GUMBO_TAG_LISTING) {
        frameset_ok_ = false;
      }
    } else if (IsHeading(tag)) {
      ClosePInButtonScope();
      if (!open_.empty() && IsHeading(TagOf(open_.top().key))) open_.Pop();
    }
  }

  // html, head, body and frameset, which are never counted.
  void StartDocumentPart(GumboTag tag) {
    if (tag == GUMBO_TAG_BODY) {
      frameset_ok_ = false;
    } else if (tag == GUMBO_TAG_FRAMESET && frameset_ok_) {
      // Replaces the body, and what follows is ignored.
      tokenizer_.SkipToEnd();
    }
  }

  // The elements whose content is text: raw text, RCDATA, plaintext.
  void StartText(GumboTag tag) {
    if (tag == GUMBO_TAG_PLAINTEXT) {
      tokenizer_.SkipToEnd();
      return;
    }
    if (tag == GUMBO_TAG_XMP) ClosePInButtonScope();
    if (tag == GUMBO_TAG_XMP || tag == GUMBO_TAG_IFRAME ||
        tag == GUMBO_TAG_TEXTAREA) {
      frameset_ok_ = false;
    }
    SkipText(tag);
  }

  // The elements that hold nothing, and isindex, which is a whole form of
  // its own; false for any other tag.
  bool StartVoid(GumboTag tag, std::string_view attributes) {
    switch (tag) {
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
        return true;
      case GUMBO_TAG_INPUT:
        if (!ContainsLower(attributes, "hidden")) frameset_ok_ = false;
        return true;
      case GUMBO_TAG_ISINDEX:
        if (!form_open_) {
          ClosePInButtonScope();
          frameset_ok_ = false;
        }
        return true;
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
        return true;
      default:
        return false;
    }
  }

  bool StartForm() {
    // Gumbo keeps the form open for this rule until its end tag, even
    // when it has left the stack; a table's form leaves it at once.
    if (form_open_) return false;
    form_open_ = true;
    if (InTableMode()) return false;
    ClosePInButtonScope();
    return true;
  }

  void StartItem(GumboTag tag) {
    frameset_ok_ = false;
    if (tag == GUMBO_TAG_LI) {
      CloseItem({Html(GUMBO_TAG_LI)});
    } else {
      CloseItem({Html(GUMBO_TAG_DD), Html(GUMBO_TAG_DT)});
    }
    ClosePInButtonScope();
  }

  void StartButton() {
    frameset_ok_ = false;
    int32_t button = open_.Topmost(Html(GUMBO_TAG_BUTTON));
    if (open_.InScope(button, kScopeBound)) open_.PopFrom(button);
  }

  void StartA() {
    int32_t a = open_.Topmost(Html(GUMBO_TAG_A));
    if (a >= 0 && open_.Nearest(kMarker) < a) {
      if (open_.InScope(a, kScopeBound)) {
        CloseFormatting(a);
      } else {
        open_.RemoveAt(a);
      }
    }
  }

  void StartNobr() {
    int32_t nobr = open_.Topmost(Html(GUMBO_TAG_NOBR));
    if (open_.InScope(nobr, kScopeBound)) CloseFormatting(nobr);
  }

  void StartRubyText(GumboTag tag) {
    if (open_.InScope(open_.Topmost(Html(GUMBO_TAG_RUBY)), kScopeBound)) {
      GenerateImpliedEndTags(tag == GUMBO_TAG_RB || tag == GUMBO_TAG_RTC);
    }
  }

  void StartTable() {
    frameset_ok_ = false;
    // In a table (not in a cell) a table start tag closes the table.
    if (InTableMode()) open_.PopFrom(open_.Topmost(Html(GUMBO_TAG_TABLE)));
    ClosePInButtonScope();
  }

  // The parts of a table but table itself; false when no element opens.
  bool StartTablePart(GumboTag tag) {
    switch (tag) {
      case GUMBO_TAG_COL:
        ClearTo({});
        return false;
      case GUMBO_TAG_TR:
        return ClearTo({Html(GUMBO_TAG_TBODY), Html(GUMBO_TAG_THEAD),
                        Html(GUMBO_TAG_TFOOT)});
      case GUMBO_TAG_TD:
      case GUMBO_TAG_TH:
        return ClearTo({Html(GUMBO_TAG_TR), Html(GUMBO_TAG_TBODY),
                        Html(GUMBO_TAG_THEAD), Html(GUMBO_TAG_TFOOT)});
      default:  // caption, colgroup and the row groups
        return ClearTo({});
    }
  }

  // End tags.

  void OnEndTag(std::string_view name) {
    unsigned key = TagKey(name);
    GumboTag tag = TagOf(key);
    if (!open_.empty() && open_.top().space != Space::kHtml) {
      // Foreign elements of that name close from the top, up to the first
      // HTML element, which takes the tag by the HTML rules.
      for (int32_t index = open_.TopIndex();
           index >= 0 && open_.at(index).space != Space::kHtml; --index) {
        if (NameOf(open_.at(index).key) == key) {
          open_.PopFrom(index);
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
        if (open_.IsTop(Html(GUMBO_TAG_OPTION)) && open_.size() >= 2 &&
            open_.at(open_.TopIndex() - 1).key == Html(GUMBO_TAG_OPTGROUP)) {
          open_.Pop();
        }
        open_.PopIfTop(Html(GUMBO_TAG_OPTGROUP));
        return;
      case GUMBO_TAG_OPTION:
        open_.PopIfTop(Html(GUMBO_TAG_OPTION));
        return;
      case GUMBO_TAG_SELECT:
        open_.PopFrom(open_.Topmost(Html(GUMBO_TAG_SELECT)));
        return;
      case GUMBO_TAG_TEMPLATE:
        HtmlEndTag(tag, tag);
        return;
      default:
        if (IsTablePart(tag) && SelectInTable() &&
            open_.InScope(open_.Topmost(Html(tag)), kTableBound)) {
          open_.PopFrom(open_.Topmost(Html(GUMBO_TAG_SELECT)));
          HtmlEndTag(tag, tag);
        }
        return;
    }
  }

  void HtmlEndTag(GumboTag tag, unsigned key) {
    int32_t element = open_.Topmost(HtmlKey(key));
    if (IsBlock(tag) || tag == GUMBO_TAG_BUTTON || tag == GUMBO_TAG_DD ||
        tag == GUMBO_TAG_DT) {
      if (open_.InScope(element, kScopeBound)) open_.PopFrom(element);
      return;
    }
    if (tag == GUMBO_TAG_APPLET || tag == GUMBO_TAG_MARQUEE ||
        tag == GUMBO_TAG_OBJECT) {
      // Gumbo looks for these in table scope.
      if (open_.InScope(element, kTableBound)) open_.PopFrom(element);
      return;
    }
    if (IsHeading(tag)) {
      int32_t heading = open_.TopmostOf(
          {Html(GUMBO_TAG_H1), Html(GUMBO_TAG_H2), Html(GUMBO_TAG_H3),
           Html(GUMBO_TAG_H4), Html(GUMBO_TAG_H5), Html(GUMBO_TAG_H6)});
      if (open_.InScope(heading, kScopeBound)) open_.PopFrom(heading);
      return;
    }
    if (IsFormatting(tag)) {
      if (open_.InScope(element, kScopeBound)) CloseFormatting(element);
      return;
    }
    if (IsTablePart(tag)) {
      if (open_.InScope(element, kTableBound)) open_.PopFrom(element);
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
        if (element >= 0) open_.PopFrom(element);
        return;
      case GUMBO_TAG_P:
        if (open_.InScope(element, kButtonBound)) open_.PopFrom(element);
        return;
      case GUMBO_TAG_LI:
        if (open_.InScope(element, kListBound)) open_.PopFrom(element);
        return;
      case GUMBO_TAG_FORM:
        form_open_ = false;
        if (open_.InScope(element, kScopeBound)) {
          GenerateImpliedEndTags(true);
          open_.RemoveAt(open_.Topmost(Html(GUMBO_TAG_FORM)));
        }
        return;
      default:
        // Any other: the topmost element of the name unless a special
        // element stands above it.
        if (element >= 0 && open_.Nearest(kSpecial) <= element) {
          open_.PopFrom(element);
        }
        return;
    }
  }

  HtmlTokenizer tokenizer_;
  size_t max_depth_;
  uint64_t max_steps_;
  bool frameset_ok_ = true;
  bool form_open_ = false;
  OpenElements open_;
  NestingEstimate estimate_;
};

}  // namespace
}  // namespace nesting

NestingEstimate EstimateNesting(std::string_view html, size_t max_depth,
                                uint64_t max_steps) {
  try {
    return nesting::TreeBuilderModel(html, max_depth, max_steps).Run();
  } catch (const std::bad_alloc&) {
    NestingEstimate estimate;
    estimate.over_limits = true;
    return estimate;
  }
}

}  // namespace enlist
