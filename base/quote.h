#ifndef BASE_QUOTE_H_
#define BASE_QUOTE_H_

#include <string>
#include <string_view>

namespace base {

// `value` in double quotes, for a message: a double quote, a backslash or a
// non-printable byte written as a backslash escape: \a \b \f \n \r \t \v for
// those, \xNN for other control bytes, 0x7F and bytes of invalid UTF-8, and
// \u00NN for the C1 control characters. Valid UTF-8 otherwise stands as it
// is, so that any value reads as one unambiguous piece of a message.
std::string QuoteForMessage(std::string_view value);

// `value` as one word that a user can paste into a POSIX shell command line:
// as it is when it holds only ASCII letters, digits and "_@%+:,./-" (and is
// not empty); else between single quotes, each "'" written '\'', when it
// holds no control byte and is valid UTF-8 (C1 controls being control
// bytes too); else in the $'...' form of bash, ksh and zsh, with \\ \' \n
// \r \t and \xNN for the bytes that could not stand in a message.
std::string QuoteForShell(std::string_view value);

}  // namespace base

#endif  // BASE_QUOTE_H_
