/*
 * Turns reports and peaks into blank-separated text and back. The readers share one convention: a
 * cursor moves past each number read, and the first failed read ends the parse. Field order is the
 * only structure, so formatInfoText and parseInfoText must change together.
 */
#include "model/InfoText.h"

#include "model/NumberText.h"

#include <cctype>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdlib>

namespace morvane {

namespace {

const char* skipBlanks(const char* text)
{
    // The cast matters for bytes above 127: a negative char is undefined behaviour in isspace.
    while (*text != '\0' && std::isspace(static_cast<unsigned char>(*text)))
        ++text;
    return text;
}

// A signed decimal integer after optional blanks, as "%d" reads it.
bool readInteger(const char*& text, int& value)
{
    char* end = nullptr;
    const long number = std::strtol(text, &end, 10);
    if (end == text)
        return false;
    // Where long is wider than int, 3000000000 is held at INT_MAX instead of wrapping.
    value = number > INT_MAX ? INT_MAX : (number < INT_MIN ? INT_MIN : static_cast<int>(number));
    text = end;
    return true;
}

// A decimal number after optional blanks, as "%f" reads it, but always with a
// full stop as the decimal separator.
bool readNumber(const char*& text, float& value)
{
    double number = 0.0;
    // With no number found, the end pointer equals the start, so the cursor stays put.
    if (!parseLeadingNumber(text, number, &text))
        return false;
    value = static_cast<float>(number);
    return true;
}

} // namespace

std::string formatInfoText(const InfoReport& report)
{
    std::string text;
    text.reserve(96 + report.message.size());
    text += std::to_string(report.status);
    text += ' ';
    text += formatGeneral(report.progressPercent);
    text += ' ';
    text += formatGeneral(report.positionPercent);
    text += ' ';
    text += formatGeneral(report.durationSeconds);
    text += ' ';
    text += report.stale ? '1' : '0';
    text += ' ';
    text += formatGeneral(report.play);
    text += ' ';
    text += report.message;
    return text;
}

std::string formatWaveText(const float* peaks, std::size_t count)
{
    std::string text;
    text.reserve(count * 8);
    char value[32];
    for (std::size_t i = 0; i < count; ++i) {
        // One byte of the buffer is held back for the blank, which overwrites no digit: 0.25
        // becomes "0.2500 ".
        const std::to_chars_result written = std::to_chars(
            value, value + sizeof value - 1, static_cast<double>(peaks[i]), std::chars_format::fixed, 4);
        *written.ptr = ' ';
        text.append(value, written.ptr + 1);
    }
    return text;
}

bool parseInfoText(const char* text, InfoReport& report)
{
    const char* cursor = text;
    InfoReport read;
    int stale = 1;
    // The || chain reads left to right and stops at the first failure; only the local copy has
    // changed by then.
    if (!readInteger(cursor, read.status) || !readNumber(cursor, read.progressPercent)
        || !readNumber(cursor, read.positionPercent) || !readNumber(cursor, read.durationSeconds)
        || !readInteger(cursor, stale) || !readNumber(cursor, read.play))
        return false;
    read.stale = stale != 0;
    // Blanks that began the original message are lost here; an empty message stays empty.
    read.message = skipBlanks(cursor);
    report = std::move(read);
    return true;
}

void parseWaveText(const char* text, std::vector<float>& peaks)
{
    peaks.clear();
    const char* cursor = text;
    float value = 0.0f;
    // The count is tested first, so nothing past the last peak is read. "nan" parses as a number,
    // and fmin then returns 1, so it is stored as 1; -0.2 becomes 0.
    while (peaks.size() < kWavePeakCount && readNumber(cursor, value))
        peaks.push_back(std::fmax(std::fmin(value, 1.0f), 0.0f));
}

} // namespace morvane
