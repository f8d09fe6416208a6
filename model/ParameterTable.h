// The 38 parameters of Morvane Corlinde: one row each, in host index order.
// Every clamp, default, integer rule and name on both sides of the plug-in (and
// in the renderer and the offline front end) reads this table.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>

namespace morvane {

enum ParameterIndex : uint32_t {
    kMode = 0,
    kSize,
    kHuman,
    kTimbre,
    kWidth,
    kLow,
    kBright,
    kRoom,
    kDry,
    kOutput,
    kPlay,
    kBypass,
    kInPeak,
    kOutPeak,
    kProgress,
    kStatus,
    kVoices,
    kTiming,
    kPitchVar,
    kTimbreVar,
    kConsonants,
    kProtagonism,
    kSeed,
    kKey,
    kScale,
    kHarmony,
    kLowGain,
    kLowPan,
    kMidGain,
    kMidPan,
    kHighGain,
    kHighPan,
    kLoop,
    kCompare,
    kNoRoom,
    kPosition,
    kDuration,
    kDirty,
    kParameterCount
};

// Hint bits, with the plug-in framework's values.
enum ParameterHint : uint32_t {
    kHintAutomatable = 1,
    kHintBoolean = 2,
    kHintInteger = 4,
    kHintOutput = 16,
};

struct ParameterRow {
    const char* name;
    const char* symbol;
    const char* unit;
    float minimum;
    float maximum;
    float defaultValue;
    uint32_t hints; // integer rows are rounded to whole numbers
    // A control that shapes the rendered sound: a change makes the published
    // result stale. The others act at audition or export time.
    bool shapesResult;
};

constexpr uint32_t kAutoInt = kHintAutomatable | kHintInteger;
constexpr uint32_t kAutoBool = kHintAutomatable | kHintInteger | kHintBoolean;

inline constexpr ParameterRow kParameterTable[kParameterCount] = {
    {"Modo", "mode", "", 0, 7, 1, kAutoInt, true},
    {"Capas", "size", "%", 0, 100, 50, kHintAutomatable, true},
    {"Humanizar", "human", "%", 0, 100, 50, kHintAutomatable, true},
    {"Timbre", "timbre", "%", -100, 100, 0, kHintAutomatable, true},
    {"Apertura", "width", "%", 0, 100, 85, kHintAutomatable, true},
    {"Limpieza graves", "low", "%", 0, 100, 20, kHintAutomatable, true},
    {"Brillo", "bright", "%", -100, 100, 0, kHintAutomatable, true},
    {"Ambiente", "room", "%", 0, 100, 20, kHintAutomatable, true},
    {"Voz original", "dry", "%", 0, 100, 30, kHintAutomatable, true},
    {"Salida", "output", "dB", -24, 0, 0, kHintAutomatable, false},
    {"Escuchar", "play", "", 0, 1, 0, kAutoBool, false},
    {"Bypass", "bypass", "", 0, 1, 0, kAutoBool, false},
    {"Entrada pico", "in_peak", "dB", -90, 12, -90, kHintOutput, false},
    {"Salida pico", "out_peak", "dB", -90, 12, -90, kHintOutput, false},
    {"Progreso", "progress", "%", 0, 100, 0, kHintOutput, false},
    {"Estado", "status", "", 0, 9, 0, kHintOutput, false},
    {"Voces exactas (0 legado)", "voices", "", 0, 16, 0, kAutoInt, true},
    {"Variacion de tiempo (-1 legado)", "timing", "%", -1, 100, -1, kAutoInt, true},
    {"Variacion de afinacion (-1 legado)", "pitch_var", "%", -1, 100, -1, kAutoInt, true},
    {"Variacion de timbre (-1 legado)", "timbre_var", "%", -1, 100, -1, kAutoInt, true},
    {"Claridad de consonantes", "consonants", "%", 0, 100, 0, kHintAutomatable, true},
    {"Protagonismo", "protagonism", "%", 0, 100, 50, kHintAutomatable, true},
    {"Variante", "seed", "", 0, 9999, 0, kAutoInt, true},
    {"Tonica", "key", "", 0, 11, 0, kAutoInt, true},
    {"Escala", "scale", "", 0, 2, 0, kAutoInt, true},
    {"Armonia", "harmony", "", 0, 4, 0, kAutoInt, true},
    {"Graves nivel", "low_gain", "dB", -60, 6, 0, kHintAutomatable, true},
    {"Graves panorama", "low_pan", "%", -100, 100, 0, kHintAutomatable, true},
    {"Medias nivel", "mid_gain", "dB", -60, 6, 0, kHintAutomatable, true},
    {"Medias panorama", "mid_pan", "%", -100, 100, 0, kHintAutomatable, true},
    {"Agudas nivel", "high_gain", "dB", -60, 6, 0, kHintAutomatable, true},
    {"Agudas panorama", "high_pan", "%", -100, 100, 0, kHintAutomatable, true},
    {"Repetir", "loop", "", 0, 1, 0, kAutoBool, false},
    {"Comparar original", "compare", "", 0, 1, 0, kAutoBool, false},
    {"Sin ambiente", "no_room", "", 0, 1, 0, kAutoBool, false},
    {"Posicion", "position", "%", 0, 100, 0, kHintOutput, false},
    {"Duracion", "duration", "s", 0, 32, 0, kHintOutput, false},
    {"Cambios pendientes", "dirty", "", 0, 1, 1, kHintOutput, false},
};

constexpr bool isOutputParameter(uint32_t index)
{
    return index < kParameterCount && (kParameterTable[index].hints & kHintOutput) != 0;
}

constexpr bool isIntegerParameter(uint32_t index)
{
    return index < kParameterCount && (kParameterTable[index].hints & kHintInteger) != 0;
}

// The on/off parameters (play, bypass, loop, compare, no room) and the "dirty"
// flag hold 0 or 1 once conformed; above this they read as on.
inline constexpr float kSwitchOnAbove = 0.5f;

// Controls that shape the rendered sound: a change makes the published result stale.
constexpr bool isResultAffecting(uint32_t index)
{
    return index < kParameterCount && kParameterTable[index].shapesResult;
}

// Index of the parameter with this symbol, or -1.
inline int findParameterBySymbol(const char* symbol)
{
    for (uint32_t i = 0; i < kParameterCount; ++i)
        if (std::strcmp(kParameterTable[i].symbol, symbol) == 0)
            return static_cast<int>(i);
    return -1;
}

// A value cut towards zero to a whole number, with NaN read as 0 and huge values
// held at the ends of int, so that an odd value from the host never misbehaves.
inline int32_t wholePart(float value)
{
    if (std::isnan(value))
        return 0;
    if (value >= 2147483648.0f)
        return INT32_MAX;
    if (value < -2147483648.0f)
        return INT32_MIN;
    return static_cast<int32_t>(value);
}

// Rounds to the nearest whole number, halves away from zero (0.5 -> 1, -0.5 -> -1).
inline float roundHalfAway(float value)
{
    return std::round(value);
}

// The clamp, integer and voice-count rules that every input value passes through,
// shared by the DSP side, the editor and the offline front end.
inline float conformParameterValue(uint32_t index, float value)
{
    const ParameterRow& row = kParameterTable[index];
    value = std::fmax(std::fmin(value, row.maximum), row.minimum);
    if (isIntegerParameter(index))
        value = roundHalfAway(value);
    if (index == kVoices && value == 1.0f)
        value = 2.0f;
    return value;
}

} // namespace morvane
