// The twelve programs. Eight rows of the main controls are shared between them;
// each program adds its own voice count and humanisation amounts.
#pragma once

#include "model/ParameterTable.h"

#include <array>
#include <cstdint>

namespace morvane {

constexpr uint32_t kProgramCount = 12;

inline constexpr const char* kProgramNames[kProgramCount] = {
    "01 - Doble cercano",   "02 - Ensamble suave", "03 - Ensamble oscuro",
    "04 - Ensamble brillante", "05 - Grupo amplio", "06 - Octavas",
    "07 - Sala grande",     "08 - Electronico",    "09 - Triple cercano",
    "10 - Coro intimo",     "11 - Coro amplio",    "12 - Catedral",
};

// Values of parameters 0 to 11 (mode .. bypass).
struct PresetRow {
    float values[12];
};

inline constexpr PresetRow kPresetRows[8] = {
    {{0, 50, 25, 0, 45, 20, 0, 8, 65, 0, 0, 0}},
    {{1, 50, 50, 0, 85, 20, 0, 20, 40, 0, 0, 0}},
    {{2, 50, 55, -10, 85, 15, -10, 25, 25, 0, 0, 0}},
    {{3, 50, 50, 5, 100, 30, 15, 18, 25, 0, 0, 0}},
    {{4, 50, 70, 0, 100, 20, 0, 32, 20, 0, 0, 0}},
    {{5, 50, 45, 0, 90, 20, 0, 20, 35, 0, 0, 0}},
    {{6, 50, 50, 0, 100, 20, -5, 70, 30, 0, 0, 0}},
    {{7, 50, 20, 0, 100, 20, 10, 12, 15, 0, 0, 0}},
};

inline constexpr uint32_t kProgramRow[kProgramCount] = {0, 1, 2, 3, 4, 5, 6, 7, 0, 1, 4, 6};
inline constexpr float kPresetVoices[kProgramCount] = {2, 6, 8, 8, 12, 6, 10, 6, 3, 4, 12, 12};

// The value that program `program` gives input parameter `index` (0 to 11 and
// 16 to 34). The DSP side's loadProgram and the editor's preset button both use it.
constexpr float programValue(uint32_t program, uint32_t index)
{
    if (index <= kBypass)
        return kPresetRows[kProgramRow[program]].values[index];
    const bool close = program == 0 || program == 8;
    switch (index) {
    case kVoices: return kPresetVoices[program];
    case kTiming: return close ? 15.0f : 40.0f;
    case kPitchVar: return close ? 15.0f : 35.0f;
    case kTimbreVar: return 45.0f;
    case kConsonants: return 35.0f;
    default: return kParameterTable[index].defaultValue;
    }
}

// The input indices a program sets, in the order it sets them.
inline constexpr std::array<uint32_t, 31> kProgramParameterOrder = {
    0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 16, 17, 18, 19, 20, 21,
    22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32, 33, 34,
};

} // namespace morvane
