/*
 * Cuts the text at single spaces into six finite numbers and fills the report only once all have
 * parsed, so a refused text leaves the caller's report untouched.
 */
#include "cli/InfoReport.h"

#include "plugin/NumberText.h"

#include <cmath>

namespace morvane::cli {

bool parseInfoReport(const std::string& text, InfoReport& report)
{
    double fields[6];
    size_t at = 0;
    for (double& field : fields) {
        const size_t end = text.find(' ', at);
        // The sixth number needs a space after it too, even when the message is empty.
        if (end == std::string::npos)
            return false;
        const std::string number = text.substr(at, end - at);
        if (!parseLeadingNumber(number.c_str(), field) || !std::isfinite(field))
            return false;
        at = end + 1;
    }
    while (at < text.size() && (text[at] == ' ' || text[at] == '\t' || text[at] == '\n'))
        ++at;
    report.status = static_cast<int>(fields[0]);
    report.progress = fields[1];
    report.position = fields[2];
    report.duration = fields[3];
    report.stale = fields[4] != 0.0;
    report.play = fields[5];
    report.message = text.substr(at);
    return true;
}

} // namespace morvane::cli
