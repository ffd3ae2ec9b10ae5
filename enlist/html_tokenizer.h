#ifndef ENLIST_HTML_TOKENIZER_H_
#define ENLIST_HTML_TOKENIZER_H_

// Internal to the lookup library (and its tests): the title search's pieces.

#include <cstddef>
#include <string_view>

#include "base/ascii.h"

namespace enlist {

// White space as HTML has it.
constexpr bool IsHtmlSpace(char c) {
  return c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' ';
}

// What ends a tag name.
constexpr bool IsTagNameEnd(char c) {
  return IsHtmlSpace(c) || c == '/' || c == '>';
}

// One piece of markup, as far as telling tags from text goes.
struct HtmlToken {
  enum Kind {
    kStartTag,
    kEndTag,
    kOther,  // a comment, a doctype, CDATA, a bogus comment or a stray "<"
  };
  Kind kind = kOther;
  // What stands between the previous token and this one.
  std::string_view text_before;
  // For a tag: its name as written.
  std::string_view name;
  // For a start tag: what follows the name, up to and with the ">".
  std::string_view attributes;
  bool self_closing = false;
};

// Reads HTML the way the HTML5 tokenizer tells tags from text: comments
// ("<!-->" and "<!--->" whole, "--!>" closing), doctypes and bogus comments,
// attribute values quoted with ">" inside, and, when the caller says so,
// raw text, RCDATA, script data and CDATA. The tree builder decides those
// switches; the tokenizer only reads.
class HtmlTokenizer {
 public:
  explicit HtmlTokenizer(std::string_view text) : text_(text) {}

  // Reads the next token into `*token`. `cdata()`, asked only at "<!",
  // tells whether "<![CDATA[" opens CDATA (in foreign content) rather than
  // a bogus comment. Returns false, with `*token` unspecified, at the end
  // of the text or when the text ends inside a tag (which the tokenizer
  // drops).
  template <typename Cdata>
  bool Next(Cdata cdata, HtmlToken* token);  // inline, below

  // Right after the start tag of a raw text or RCDATA element named
  // `lower_name` (in lower case): moves past its text and its end tag.
  // Returns whether an end tag was read whole; without one the text runs to
  // the end.
  bool SkipRawText(std::string_view lower_name);

  // The same for the script data after a script start tag, through its
  // escaped ("<!--") and double escaped ("<!--<script>") states, in which
  // "</script>" does not end it.
  bool SkipScriptData();

  // Takes the rest of the text as read: what follows plaintext, or a
  // frameset that replaces the body.
  void SkipToEnd() { at_ = text_.size(); }

 private:
  std::string_view ReadName();
  bool FinishTag(bool* self_closing);
  bool StartTag(HtmlToken* token);
  bool EndTag(HtmlToken* token);
  void MarkupDeclaration(bool cdata);
  void SkipComment();
  void SkipPast(std::string_view end);
  size_t FindScriptEnd() const;
  bool SkipEndTagFrom(size_t end);

  std::string_view text_;
  size_t at_ = 0;
};

// The offset of the first "</" from `from` on, and before `before`, that
// starts the end tag named `lower_name` (in lower case; the text in any
// case) which ends raw text: the name followed by white space, "/" or ">".
// Returns std::string_view::npos when there is none.
size_t FindRawTextEnd(std::string_view text, size_t from,
                      std::string_view lower_name,
                      size_t before = std::string_view::npos);

// The path that every tag takes is defined here, for the tree builder's
// loop to inline.

template <typename Cdata>
bool HtmlTokenizer::Next(Cdata cdata, HtmlToken* token) {
  size_t open = text_.find('<', at_);
  if (open == std::string_view::npos || open + 1 >= text_.size()) return false;
  token->text_before = text_.substr(at_, open - at_);
  token->kind = HtmlToken::kOther;
  at_ = open + 1;
  char c = text_[at_];
  if (base::IsAsciiLetter(c)) return StartTag(token);
  if (c == '/') return EndTag(token);
  if (c == '!') {
    MarkupDeclaration(cdata());
  } else if (c == '?') {
    SkipPast(">");  // a bogus comment
  }
  return true;
}

inline std::string_view HtmlTokenizer::ReadName() {
  size_t begin = at_;
  while (at_ < text_.size() && !IsTagNameEnd(text_[at_])) ++at_;
  return text_.substr(begin, at_ - begin);
}

inline bool HtmlTokenizer::StartTag(HtmlToken* token) {
  token->name = ReadName();
  size_t attributes = at_;
  if (!FinishTag(&token->self_closing)) return false;
  token->attributes = text_.substr(attributes, at_ - attributes);
  token->kind = HtmlToken::kStartTag;
  return true;
}

inline bool HtmlTokenizer::EndTag(HtmlToken* token) {
  ++at_;  // the "/"
  if (at_ >= text_.size()) return false;
  if (text_[at_] == '>') {
    ++at_;
    return true;
  }
  if (!base::IsAsciiLetter(text_[at_])) {
    SkipPast(">");  // a bogus comment
    return true;
  }
  token->name = ReadName();
  if (!FinishTag(&token->self_closing)) return false;
  token->kind = HtmlToken::kEndTag;
  return true;
}

}  // namespace enlist

#endif  // ENLIST_HTML_TOKENIZER_H_
