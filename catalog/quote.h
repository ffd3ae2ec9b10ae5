#ifndef CATALOG_QUOTE_H_
#define CATALOG_QUOTE_H_

#include <string>
#include <string_view>

namespace catalog {

// `value` in double quotes, for a message: a double quote, a backslash or a
// non-printable byte written as a backslash escape: \a \b \f \n \r \t \v for
// those, \xNN for other control bytes, 0x7F and bytes of invalid UTF-8, and
// \u00NN for the C1 control characters. Valid UTF-8 otherwise stands as it
// is, so that any value reads as one unambiguous piece of a message.
std::string QuoteForMessage(std::string_view value);

// `value` as one word of a POSIX shell command line: as it is when it is
// not empty and holds only letters, digits and "%+,-./:=@_" (bytes that no
// shell treats specially), else in single quotes, each "'" in it written
// as '\'' (close the quotes, an escaped quote, open them again).
std::string QuoteForShell(std::string_view value);

}  // namespace catalog

#endif  // CATALOG_QUOTE_H_
