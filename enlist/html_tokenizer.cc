#include "enlist/html_tokenizer.h"

#include <cstddef>
#include <string_view>

#include "base/ascii.h"

namespace enlist {
namespace {

constexpr size_t kNowhere = std::string_view::npos;

// Whether `lower_name` (any letter case) starts at `at` and a name end
// follows it.
bool NameAt(std::string_view text, size_t at, std::string_view lower_name) {
  size_t end = at + lower_name.size();
  return end < text.size() &&
         base::EqualsLowerAscii(text.substr(at, lower_name.size()),
                                lower_name) &&
         IsTagNameEnd(text[end]);
}

}  // namespace

size_t FindRawTextEnd(std::string_view text, size_t from,
                      std::string_view lower_name, size_t before) {
  for (size_t at = text.find("</", from); at != kNowhere && at < before;
       at = text.find("</", at + 2)) {
    size_t name_end = at + 2 + lower_name.size();
    // No later end tag can have its name end inside the text either.
    if (name_end >= text.size()) return kNowhere;
    if (NameAt(text, at + 2, lower_name)) return at;
  }
  return kNowhere;
}

// Each function below, as those in the header, starts at at_ and leaves it
// after what it read; false means that the input ended inside a tag.

// Reads the attributes up to and past the ">" that ends the tag, by the
// tokenizer's states: a quote opens a value only right after "=".
bool HtmlTokenizer::FinishTag(bool* self_closing) {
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
        } else if (!IsHtmlSpace(c)) {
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
        } else if (IsHtmlSpace(c)) {
          ++at_;
        } else {
          while (at_ < text_.size() && !IsHtmlSpace(text_[at_]) &&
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
        } else if (IsHtmlSpace(c)) {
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

void HtmlTokenizer::MarkupDeclaration(bool cdata) {
  std::string_view rest = text_.substr(at_ + 1);
  if (rest.starts_with("--")) {
    at_ += 3;
    SkipComment();
  } else if (cdata && rest.starts_with("[CDATA[")) {
    at_ += 8;
    SkipPast("]]>");
  } else {
    SkipPast(">");  // a doctype or a bogus comment
  }
}

// From after "<!--": "<!-->" and "<!--->" are whole comments; any other
// ends at "--" (more dashes may follow) and then ">" or "!>".
void HtmlTokenizer::SkipComment() {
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

void HtmlTokenizer::SkipPast(std::string_view end) {
  size_t found = text_.find(end, at_);
  at_ = found == kNowhere ? text_.size() : found + end.size();
}

// The "</" of the end tag that closes script data from at_.
size_t HtmlTokenizer::FindScriptEnd() const {
  enum { kData, kEscaped, kDoubleEscaped } state = kData;
  int dashes = 0;
  size_t at = at_;
  const size_t size = text_.size();
  while (at < size) {
    if (state == kData) {
      size_t open = text_.find('<', at);
      if (open == kNowhere) return kNowhere;
      at = open + 1;
      if (at < size && text_[at] == '/' && NameAt(text_, at + 1, "script")) {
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
        NameAt(text_, at + 1, "script")) {
      return at - 1;
    }
    bool closing = state == kDoubleEscaped;
    if (closing) {
      if (at >= size || text_[at] != '/') continue;
      ++at;
    }
    size_t word = at;
    while (at < size && base::IsAsciiLetter(text_[at])) ++at;
    if (at > word && at < size && IsTagNameEnd(text_[at]) &&
        base::EqualsLowerAscii(text_.substr(word, at - word), "script")) {
      state = closing ? kEscaped : kDoubleEscaped;
      ++at;
    }
  }
  return kNowhere;
}

// Reads the end tag whose "</" is at `end`, or takes the rest of the text
// as read when there is none.
bool HtmlTokenizer::SkipEndTagFrom(size_t end) {
  if (end == kNowhere) {
    at_ = text_.size();
    return false;
  }
  at_ = end + 2;
  ReadName();
  bool self_closing;
  return FinishTag(&self_closing);
}

bool HtmlTokenizer::SkipRawText(std::string_view lower_name) {
  return SkipEndTagFrom(FindRawTextEnd(text_, at_, lower_name));
}

bool HtmlTokenizer::SkipScriptData() { return SkipEndTagFrom(FindScriptEnd()); }

}  // namespace enlist
