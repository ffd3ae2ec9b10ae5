#ifndef ENLIST_TERMINAL_INPUT_H_
#define ENLIST_TERMINAL_INPUT_H_

#include <cstdint>
#include <string>

#include "base/byte_source.h"

namespace enlist {

// The one reader over standard input that serves every answer of a run: the
// prompts' lines and the type number. Sharing it keeps piped answers in
// order; at a terminal each read returns one line, so it takes no more than
// the dialogue asks for.
class TerminalInput {
 public:
  static constexpr size_t kBufferSize = 4096;
  // The longest answer taken: 16 MiB before the line end.
  static constexpr size_t kMaxAnswerSize = size_t{16} << 20;

  // `source` must outlive the reader.
  explicit TerminalInput(base::ByteSource* source);

  // Reads one terminal line: the bytes up to and including the next "\n"
  // (a longer line than the buffer is still read whole), or up to the end of
  // input or a read error, with every trailing "\r" and "\n" removed. Never
  // fails: at the end of input the answer is what was read, possibly empty.
  // A line of more than kMaxAnswerSize bytes before its "\n" is read no
  // further: too_long() is then true and the answer is empty.
  std::string ReadLine();

  // Reads the type number: skips white space, then reads an optional sign
  // and an integer (decimal; 0x, 0b, 0o or a leading 0 for hexadecimal,
  // binary and octal; a single "_" between digits or after the prefix), and
  // drops the one character after it (a "\r\n" line end counting as one
  // character). Returns 0 when no number stands there,
  // when it is malformed or out of the int64 range, and at the end of input.
  // A number of more than kMaxAnswerSize characters is read no further:
  // too_long() is then true and the number 0.
  int64_t ReadTypeNumber();

  // Whether an answer was refused as longer than kMaxAnswerSize; the reader
  // is then not meant to be read again.
  bool too_long() const { return too_long_; }

  // Whether the last ReadLine or ReadTypeNumber found no answer typed: the
  // input ended before the first byte of the line (for the type number,
  // before the first character that is not white space), or a read failed
  // during it. A last line without its line end is an answer.
  bool ended() const { return ended_; }

 private:
  // Returns the next byte without taking it, or -1 at the end of input or on
  // a read error. Reads from the source only when the buffer is empty.
  int PeekByte();
  // Takes the byte that PeekByte returned.
  void Advance() { ++begin_; }
  // Takes one character (a UTF-8 sequence as far as it is well formed, else
  // one byte) and returns its code point, or -1 at the end of input.
  int32_t TakeChar();
  bool Fill();
  // ReadTypeNumber but for the read failures it notes.
  int64_t ReadNumber();

  base::ByteSource* source_;
  char buffer_[kBufferSize];
  size_t begin_ = 0;
  size_t end_ = 0;
  bool too_long_ = false;
  bool ended_ = false;
  bool read_failed_ = false;  // since the last answer began
};

}  // namespace enlist

#endif  // ENLIST_TERMINAL_INPUT_H_
