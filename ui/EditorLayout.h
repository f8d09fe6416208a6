// Geometry and colours of the editor window. Everything is placed in a fixed
// 960 x 800 design space that is stretched to whatever size the host gives the
// window, so one table of positions serves every window size.
#pragma once

#include "model/ParameterTable.h"

#include <cstdint>

namespace morvane {

inline constexpr float kDesignWidth = 960.0f;
inline constexpr float kDesignHeight = 800.0f;

// Window size asked for before the framework applies the screen's scale factor,
// and the smallest size the user may shrink it to (also times the scale factor).
inline constexpr unsigned kDefaultWindowWidth = 760;
inline constexpr unsigned kDefaultWindowHeight = 634;
inline constexpr unsigned kMinimumWindowWidth = 640;
inline constexpr unsigned kMinimumWindowHeight = 534;

struct WindowSize {
    unsigned width;
    unsigned height;
};

// The smallest window on a screen with this scale factor, cut to whole pixels.
constexpr WindowSize minimumWindowSize(double scaleFactor)
{
    return {static_cast<unsigned>(kMinimumWindowWidth * scaleFactor),
            static_cast<unsigned>(kMinimumWindowHeight * scaleFactor)};
}

// The font the framework registers when the editor loads its shared resources.
inline constexpr const char* kEditorFontName = "__dpf_dejavusans_ttf__";

struct Rgb {
    uint8_t r;
    uint8_t g;
    uint8_t b;
};

constexpr bool operator==(Rgb a, Rgb b) { return a.r == b.r && a.g == b.g && a.b == b.b; }

inline constexpr Rgb kWindowBackground{13, 15, 24};
inline constexpr Rgb kMainPanel{21, 23, 34};
inline constexpr Rgb kTextColor{231, 233, 237};
inline constexpr Rgb kMutedColor{145, 155, 168};
inline constexpr Rgb kAccentColor{188, 173, 255};
inline constexpr Rgb kButtonHighlighted{64, 55, 88};
inline constexpr Rgb kButtonNormal{34, 37, 49};
inline constexpr Rgb kWaveformPanel{15, 17, 26};
inline constexpr Rgb kProgressTrack{40, 42, 58};
inline constexpr Rgb kKnobTrack{45, 48, 63};
inline constexpr Rgb kKnobDisc{29, 31, 43};
inline constexpr Rgb kEmblemFirstFrom{249, 250, 251};
inline constexpr Rgb kEmblemFirstTo{116, 125, 137};
inline constexpr Rgb kEmblemSecondFrom = kTextColor;
inline constexpr Rgb kEmblemSecondTo{109, 117, 126};

// Where a line of text stands: its anchor point, size and colour, and whether
// the point is its left end, its centre or its right end (every text is
// centred vertically on its y).
enum class TextAnchor { Left, Centre, Right };

struct TextPlace {
    float x;
    float y;
    float size;
    Rgb colour;
    TextAnchor anchor;
};

// The main panel over the window background.
inline constexpr float kPanelX = 18.0f;
inline constexpr float kPanelY = 18.0f;
inline constexpr float kPanelWidth = 924.0f;
inline constexpr float kPanelHeight = 764.0f;
inline constexpr float kPanelCornerRadius = 16.0f;

// The header.
inline constexpr TextPlace kTitlePlace{110, 48, 26, kTextColor, TextAnchor::Left};
inline constexpr TextPlace kSubtitlePlace{110, 76, 10, kMutedColor, TextAnchor::Left};
inline constexpr TextPlace kProductNamePlace{913, 46, 19, kTextColor, TextAnchor::Right};
inline constexpr TextPlace kVersionLinePlace{913, 72, 10, kMutedColor, TextAnchor::Right};

// The lines above and below the waveform.
inline constexpr TextPlace kSourceLinePlace{45, 251, 10, kMutedColor, TextAnchor::Left};
inline constexpr TextPlace kTimeLinePlace{45, 359, 10, kMutedColor, TextAnchor::Left};

// The notes beside the GRUPOS knobs and under the TONO knobs.
inline constexpr TextPlace kGroupsHeadingPlace{790, 419, 11, kAccentColor, TextAnchor::Centre};
inline constexpr TextPlace kGroupsNote1Place{790, 454, 10, kMutedColor, TextAnchor::Centre};
inline constexpr TextPlace kGroupsNote2Place{790, 475, 10, kMutedColor, TextAnchor::Centre};
inline constexpr TextPlace kGroupsMuteNotePlace{790, 541, 10, kMutedColor, TextAnchor::Centre};
inline constexpr TextPlace kToneNote1Place{45, 534, 11, kMutedColor, TextAnchor::Left};
inline constexpr TextPlace kToneNote2Place{45, 560, 11, kMutedColor, TextAnchor::Left};

// The lines around the progress bar, and the footer.
inline constexpr TextPlace kStatusLinePlace{45, 625, 11, kTextColor, TextAnchor::Left};
inline constexpr TextPlace kResultLinePlace{45, 679, 11, kAccentColor, TextAnchor::Left};
inline constexpr TextPlace kFooterPlace{45, 764, 10, kMutedColor, TextAnchor::Left};

// The three control pages under the waveform.
enum EditorPage : int { kPageVoices = 0, kPageGroups = 1, kPageTone = 2 };

struct KnobSpec {
    uint32_t parameter;
    float x;
    float y;
    const char* label;
};

// Every knob of the editor. Rows 0-7 sit on the VOCES page, 8-13 on GRUPOS,
// 14-17 on TONO; the output knob (row 18) is on every page.
inline constexpr KnobSpec kKnobs[19] = {
    {kVoices, 130, 421, "VOCES EXACTAS"},
    {kTiming, 350, 421, "TIEMPO"},
    {kPitchVar, 570, 421, "AFINACION"},
    {kTimbreVar, 790, 421, "VARIACION TIMBRE"},
    {kConsonants, 130, 553, "CONSONANTES"},
    {kProtagonism, 350, 553, "PROTAGONISMO"},
    {kTimbre, 570, 553, "TIMBRE GLOBAL"},
    {kWidth, 790, 553, "APERTURA"},
    {kLowGain, 130, 421, "GRAVES NIVEL"},
    {kMidGain, 350, 421, "MEDIAS NIVEL"},
    {kHighGain, 570, 421, "AGUDAS NIVEL"},
    {kLowPan, 130, 553, "GRAVES PAN"},
    {kMidPan, 350, 553, "MEDIAS PAN"},
    {kHighPan, 570, 553, "AGUDAS PAN"},
    {kBright, 130, 421, "BRILLO"},
    {kLow, 350, 421, "LIMPIEZA GRAVES"},
    {kDry, 570, 421, "VOZ ORIGINAL"},
    {kRoom, 790, 421, "AMBIENTE"},
    {kOutput, 825, 690, "SALIDA"},
};

inline constexpr int kOutputKnob = 18;

// First row and row count of each page's knobs in kKnobs.
struct KnobRange {
    int first;
    int count;
};
inline constexpr KnobRange kPageKnobs[3] = {{0, 8}, {8, 6}, {14, 4}};

// A knob catches the pointer within this radius of its centre (edge excluded).
inline constexpr float kKnobHitRadius = 43.0f;
inline constexpr float kKnobTrackRadius = 31.0f;
inline constexpr float kKnobDiscRadius = 22.0f;
inline constexpr float kKnobRingWidth = 4.0f;
inline constexpr float kKnobValueSize = 13.0f;
// The label stands this far below the knob's centre.
inline constexpr float kKnobLabelDrop = 45.0f;
inline constexpr float kKnobLabelSize = 10.0f;
// Dragging this far (design units) sweeps a knob across its whole range.
inline constexpr float kKnobDragSpan = 180.0f;

// Every push button: its top left corner and width; all are kButtonHeight tall.
// The frame draws each button from its entry in kButtons and a press is matched
// against the same rectangle, so what the user sees is what the pointer hits.
inline constexpr float kButtonHeight = 32.0f;

struct ButtonSpec {
    float x;
    float y;
    float width;
};

enum EditorButton : int {
    kPresetButton,
    kVoicesTab,
    kGroupsTab,
    kToneTab,
    kKeyButton,
    kScaleButton,
    kHarmonyButton,
    kVariationButton,
    kBypassButton,
    kImportButton,
    kGenerateButton,
    kListenButton,
    kRewindButton,
    kExportMixButton,
    kExportStemsButton,
    kLoopButton,
    kCompareButton,
    kNoRoomButton,
    kButtonCount
};

// Top edge of each row of buttons.
inline constexpr float kPresetRowY = 104.0f;
inline constexpr float kSelectorRowY = 151.0f;
inline constexpr float kActionRowY = 202.0f;
inline constexpr float kAuditionRowY = 714.0f;

// In the order of EditorButton.
inline constexpr ButtonSpec kButtons[kButtonCount] = {
    {45, kPresetRowY, 555},    // program name
    {615, kPresetRowY, 92},    // VOCES
    {717, kPresetRowY, 92},    // GRUPOS
    {819, kPresetRowY, 92},    // TONO
    {45, kSelectorRowY, 105},  // key
    {160, kSelectorRowY, 170}, // scale
    {340, kSelectorRowY, 210}, // harmony
    {560, kSelectorRowY, 185}, // VARIAR
    {755, kSelectorRowY, 156}, // BYPASS / ACTIVO
    {45, kActionRowY, 155},    // IMPORTAR WAV
    {210, kActionRowY, 132},   // GENERAR / CANCELAR
    {352, kActionRowY, 110},   // ESCUCHAR / PAUSA
    {472, kActionRowY, 90},    // INICIO
    {572, kActionRowY, 150},   // EXPORTAR WAV
    {732, kActionRowY, 179},   // EXPORTAR PISTAS
    {45, kAuditionRowY, 140},  // REPETIR
    {195, kAuditionRowY, 240}, // COMPARAR ORIGINAL
    {445, kAuditionRowY, 210}, // SIN AMBIENTE
};

// A row of buttons side by side: its first row in kButtons and how many follow.
struct ButtonRow {
    EditorButton first;
    int count;
};
inline constexpr ButtonRow kTabRow{kVoicesTab, 3};
inline constexpr ButtonRow kSelectorRow{kKeyButton, 5};
inline constexpr ButtonRow kActionRow{kImportButton, 6};
inline constexpr ButtonRow kAuditionRow{kLoopButton, 3};

// The page tabs catch the pointer in equal slots from the first tab's left
// edge, each as wide as a tab and the gap after it.
inline constexpr float kTabSlotWidth = kButtons[kGroupsTab].x - kButtons[kVoicesTab].x;

inline constexpr float kButtonCornerRadius = 6.0f;
inline constexpr float kButtonLabelSize = 10.0f;

// The waveform panel: its box, the band the peaks are drawn across and the
// centre line they are mirrored around.
inline constexpr float kWaveX = 45.0f;
inline constexpr float kWaveY = 272.0f;
inline constexpr float kWaveWidth = 867.0f;
inline constexpr float kWaveHeight = 69.0f;
inline constexpr float kWaveCornerRadius = 6.0f;
inline constexpr float kPeaksLeft = 47.0f;
inline constexpr float kPeaksSpan = 863.0f;
inline constexpr float kPeaksCentre = 307.0f;
inline constexpr float kPeaksHalfHeight = 31.0f;
inline constexpr float kPeakLineWidth = 2.0f;
// The playhead runs from just below the panel's top edge to just above its bottom.
inline constexpr float kPlayheadTop = kWaveY + 1.0f;
inline constexpr float kPlayheadBottom = kWaveY + kWaveHeight - 1.0f;
inline constexpr float kPlayheadWidth = 2.0f;

inline constexpr float kProgressX = 45.0f;
inline constexpr float kProgressY = 647.0f;
inline constexpr float kProgressWidth = 615.0f;
inline constexpr float kProgressHeight = 6.0f;
inline constexpr float kProgressCornerRadius = kProgressHeight * 0.5f;
// The fill never gets narrower, so the bar shows where it starts even at 0 %.
inline constexpr float kProgressFillMinimum = 1.0f;

// Longest file name and detail message shown, in bytes.
inline constexpr unsigned kShownTextBytes = 105;

// The emblem at the left of the header: two closed outlines in their own units
// (drawn at 0.36 of design units), each filled with a vertical-ish gradient.
struct EmblemPoint {
    float x;
    float y;
};

struct EmblemShape {
    const EmblemPoint* points;
    int count;
    EmblemPoint gradientFrom;
    EmblemPoint gradientTo;
    Rgb colourFrom;
    Rgb colourTo;
};

// Upper shape: an open mouth between two rising voices.
inline constexpr EmblemPoint kEmblemUpper[14] = {
    {0, 22},   {30, 0},   {56, 38},  {82, 0},   {112, 22}, {121, 92}, {98, 108},
    {86, 62},  {63, 100}, {49, 100}, {26, 62},  {14, 108}, {-9, 92},  {-4, 48},
};

// Lower shape: the sound leaving it, a chevron that narrows to a point.
inline constexpr EmblemPoint kEmblemLower[14] = {
    {-15, 132}, {20, 118}, {55, 140}, {90, 118}, {124, 132}, {112, 160}, {86, 152},
    {70, 186},  {55, 217}, {40, 186}, {24, 152}, {-2, 160},  {-11, 150}, {-13, 141},
};

inline constexpr EmblemShape kEmblemShapes[2] = {
    {kEmblemUpper, 14, {0, 0}, {95, 180}, kEmblemFirstFrom, kEmblemFirstTo},
    {kEmblemLower, 14, {0, 115}, {20, 220}, kEmblemSecondFrom, kEmblemSecondTo},
};

inline constexpr float kEmblemX = 48.0f;
inline constexpr float kEmblemY = 27.0f;
inline constexpr float kEmblemScale = 0.36f;

} // namespace morvane
