#ifndef BASE_QUOTE_H_
#define BASE_QUOTE_H_

#include <cstddef>
#include <string>
#include <string_view>

namespace base {

// The number of bytes at `p` (before `end`) of a character that no message
// may show as it stands, or 0 for printable text: 1 for a C0 control
// character, DEL or a byte that begins no valid UTF-8 sequence, 2 for a C1
// control character (U+0080 to U+009F), 3 for U+2028 and U+2029 (line and
// paragraph separators). Such a character can end a line, or move the
// cursor, in a terminal or a CI log.
size_t UnprintableLength(const unsigned char* p, const unsigned char* end);

// `value` in double quotes, for a message: a double quote, a backslash or a
// non-printable byte written as a backslash escape: \a \b \f \n \r \t \v for
// those, \xNN for other control bytes, 0x7F and bytes of invalid UTF-8, and
// \u00NN for the C1 control characters, \u2028 and \u2029 for the line and
// paragraph separators. Valid UTF-8 otherwise stands as it is, so that any
// value reads as one unambiguous piece of a message.
std::string QuoteForMessage(std::string_view value);

// `text` with each unprintable character (UnprintableLength) escaped as
// QuoteForMessage escapes it, and nothing else changed: no quotes are
// added. For text from elsewhere that a message shows as it stands, such as
// another library's reason.
std::string EscapeUnprintable(std::string_view text);

// `value` as one word that a user can paste into a POSIX shell command line:
// as it is when it holds only ASCII letters, digits and "_@%+:,./-" (and is
// not empty); else between single quotes, each "'" written '\'', when it
// holds no unprintable character (UnprintableLength); else in the $'...'
// form of bash, ksh and zsh, with \\ \' \n \r \t and \xNN for the bytes
// of the unprintable characters.
std::string QuoteForShell(std::string_view value);

}  // namespace base

#endif  // BASE_QUOTE_H_
