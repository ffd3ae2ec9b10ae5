#include "enlist/terminal_input.h"

namespace enlist {

// Stub: replaced by the real reader.
TerminalInput::TerminalInput(catalog::ByteSource* source) : source_(source) {}
std::string TerminalInput::ReadLine() { return ""; }
int64_t TerminalInput::ReadTypeNumber() { return 0; }
int TerminalInput::NextByte() { return -1; }
bool TerminalInput::Fill() { return false; }

}  // namespace enlist
