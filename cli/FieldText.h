// A name or path as one field of a line that a script splits on tabs: the
// bytes that would end the field or the line, or move a terminal's cursor, are
// written as escapes that `printf '%b'` turns back into the name.
#pragma once

#include <string>

namespace morvane::cli {

// A backslash as "\\", a tab as "\t", a line feed as "\n", a carriage return
// as "\r", every other control byte (below 0x20, and 0x7F) as "\xHH" with two
// lower-case hex digits; every other byte, UTF-8 included, as it is.
std::string fieldText(const std::string& text);

} // namespace morvane::cli
