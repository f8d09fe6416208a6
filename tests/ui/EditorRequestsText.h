// Reads the editor's requests as short lines ("begin 23", "set 23 1", "end 23",
// "command seek 0", "state source x.wav", "dialog mix", "repaint"), so a test can
// compare whole sequences at a glance.
#pragma once

#include "ui/EditorState.h"

#include <sstream>
#include <string>
#include <vector>

namespace morvane::test {

inline std::vector<std::string> describe(const EditorRequests& requests, bool withRepaints = false)
{
    std::vector<std::string> lines;
    for (const EditorRequest& r : requests) {
        std::ostringstream line;
        switch (r.kind) {
        case EditorRequest::BeginEdit: line << "begin " << r.index; break;
        case EditorRequest::EndEdit: line << "end " << r.index; break;
        case EditorRequest::SetParameter: line << "set " << r.index << " " << r.value; break;
        case EditorRequest::Command: line << "command " << r.key << " " << r.text; break;
        case EditorRequest::SetState: line << "state " << r.key << " " << r.text; break;
        case EditorRequest::OpenDialog:
            line << "dialog "
                 << (r.dialog == FileDialogKind::ImportVoice ? "import"
                     : r.dialog == FileDialogKind::ExportMix ? "mix"
                     : r.dialog == FileDialogKind::ExportStems ? "stems" : "none");
            break;
        case EditorRequest::Repaint:
            if (!withRepaints)
                continue;
            line << "repaint";
            break;
        }
        lines.push_back(line.str());
    }
    return lines;
}

using Lines = std::vector<std::string>;

} // namespace morvane::test
