/*
 * Escapes a text in one pass, byte by byte; as the backslash is escaped too, two different names
 * never give the same field.
 */
#include "cli/FieldText.h"

namespace morvane::cli {

std::string fieldText(const std::string& text)
{
    static constexpr char kHex[] = "0123456789abcdef";
    std::string field;
    field.reserve(text.size());
    for (const char c : text) {
        // Where char is signed, a UTF-8 byte such as 0xC3 is negative and would pass the test
        // below 0x20.
        const auto byte = static_cast<unsigned char>(c);
        switch (c) {
        case '\\': field += "\\\\"; break;
        case '\t': field += "\\t"; break;
        case '\n': field += "\\n"; break;
        case '\r': field += "\\r"; break;
        default:
            if (byte < 0x20 || byte == 0x7F) {
                field += "\\x";
                field += kHex[byte >> 4];
                field += kHex[byte & 0xF];
            } else {
                field += c;
            }
        }
    }
    return field;
}

} // namespace morvane::cli
