#ifndef CLI_MESSAGES_H_
#define CLI_MESSAGES_H_

#include <ostream>
#include <string_view>

namespace cli {

// The one way a program prints its messages, warnings and errors alike: a
// line of the program's name, ": " and the message, on the stream its main
// gave it for them (standard error), flushed, so that the line stands where
// it was told among what the program wrote before it.
//
//   cli::Messages messages("vet", err);
//   messages.Print(read.message());  // "vet: data.json: ...\n"
//
// A message is one line, ready to show (docs/CONVENTIONS.md); the line end
// is the printer's. Cheap to make: it holds the name and the stream, both
// the caller's, which must outlive it.
class Messages {
 public:
  Messages(std::string_view program, std::ostream& err)
      : program_(program), err_(&err) {}

  // Prints "<program>: <message>\n".
  void Print(std::string_view message) const;

  // Prints "<message>\n" without the program's name: only for the lines
  // whose whole words are fixed elsewhere, the texts that a published
  // interface gives as they stand (enlist's command-line errors, the aborts
  // of its page lookup and its "Fail to get HTML title"), and the lines of
  // the form "FILE:LINE:COL: ..." that begin with the file they are about.
  void PrintVerbatim(std::string_view message) const;

  std::string_view program() const { return program_; }
  // Where the lines go, for what follows a message that is not one (the
  // usage text after a refused command line).
  std::ostream& stream() const { return *err_; }

 private:
  std::string_view program_;
  std::ostream* err_;
};

}  // namespace cli

#endif  // CLI_MESSAGES_H_
