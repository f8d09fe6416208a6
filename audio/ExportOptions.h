// How a result is exported, the same for the mix and the stems: the level and
// the room as the user had them when they asked for the export.
#pragma once

namespace morvane {

struct ExportOptions {
    float gain = 1.0f;   // linear, applied to every file
    bool noRoom = false; // the mix without its ambience, and a silent ambience stem
};

} // namespace morvane
