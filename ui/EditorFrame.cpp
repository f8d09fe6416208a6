/*
 * Turns an editor state into a flat list of draw steps instead of drawing it directly. buildFrame
 * empties the list and opens a scaled scope, then the draw functions append the header, buttons,
 * waveform, page and status through one shared Painter, with later steps meant to lie over earlier
 * ones. Positions are in design units, and the window size enters just once, in the outer scale.
 * sameFrame compares two finished lists, so a caller can tell whether anything in the picture
 * changed.
 */
#include "ui/EditorFrame.h"

#include "model/Messages.h"
#include "model/ParameterTable.h"
#include "model/Presets.h"
#include "ui/EditorFormat.h"
#include "ui/EditorTexts.h"

#include <cmath>
#include <cstring>

namespace morvane {

namespace {

constexpr float kPi = 3.14159265358979f;
// The knob ring runs clockwise from bottom left to bottom right, leaving its gap at the bottom.
constexpr float kKnobStartAngle = 0.75f * kPi;
// Three quarters of a turn, so the ring ends at 2.25 pi and leaves a quarter open. A knob at half
// its range fills up to 1.5 pi, which is straight up.
constexpr float kKnobSweep = 1.5f * kPi;

// Appends to the caller's list, which it holds by reference and must not outlive. The slots a to f
// change meaning with the kind of step: e is a corner radius for a rectangle but a stroke width
// for a line.
struct Painter {
    DrawSteps& steps;

    // The returned reference points into the list, so fill it in before the next add, which may
    // move the steps in memory.
    DrawStep& add(DrawStep::Kind kind)
    {
        // Starting from a fresh step gives the slots a kind does not use the same content in each
        // frame, which sameStep relies on because it compares them too.
        steps.push_back(DrawStep{});
        steps.back().kind = kind;
        return steps.back();
    }

    void roundRect(float x, float y, float w, float h, float radius, Rgb colour)
    {
        DrawStep& s = add(DrawStep::FillRoundRect);
        s.a = x; s.b = y; s.c = w; s.d = h; s.e = radius; s.colour = colour;
    }

    void line(float x1, float y1, float x2, float y2, float width, Rgb colour)
    {
        DrawStep& s = add(DrawStep::StrokeLine);
        s.a = x1; s.b = y1; s.c = x2; s.d = y2; s.e = width; s.colour = colour;
    }

    void arc(float cx, float cy, float radius, float from, float to, float width, Rgb colour)
    {
        DrawStep& s = add(DrawStep::StrokeArc);
        s.a = cx; s.b = cy; s.c = radius; s.d = from; s.e = to; s.f = width; s.colour = colour;
    }

    void circle(float cx, float cy, float radius, Rgb colour)
    {
        DrawStep& s = add(DrawStep::FillCircle);
        s.a = cx; s.b = cy; s.c = radius; s.colour = colour;
    }

    void text(std::string content, const TextPlace& place)
    {
        text(std::move(content), place.x, place.y, place.size, place.colour, place.anchor);
    }

    void text(std::string content, float x, float y, float size, Rgb colour, TextAnchor anchor)
    {
        DrawStep& s = add(DrawStep::Text);
        s.a = x; s.b = y; s.c = size; s.colour = colour; s.anchor = anchor;
        s.text = std::move(content);
    }

    void button(std::string label, bool highlighted, EditorButton which)
    {
        // The enum value is the index into kButtons, so the enum and the table must keep the same
        // order.
        const ButtonSpec& b = kButtons[which];
        roundRect(b.x, b.y, b.width, kButtonHeight, kButtonCornerRadius,
                  highlighted ? kButtonHighlighted : kButtonNormal);
        text(std::move(label), b.x + b.width * 0.5f, b.y + kButtonHeight * 0.5f, kButtonLabelSize,
             highlighted ? kAccentColor : kTextColor, TextAnchor::Centre);
    }

    void knob(const KnobSpec& k, const float* values)
    {
        const ParameterRow& row = kParameterTable[k.parameter];
        const float value = values[k.parameter];
        // Position within the parameter's range: in a range of 0 to 100, a value of 25 gives 0.25
        // and a filled arc of 0.375 pi. It is not clamped, so a value outside the range would draw
        // past the track, and the row's maximum must differ from its minimum.
        const float n = (value - row.minimum) / (row.maximum - row.minimum);
        arc(k.x, k.y, kKnobTrackRadius, kKnobStartAngle, kKnobStartAngle + kKnobSweep,
            kKnobRingWidth, kKnobTrack);
        // At the minimum there is no filled arc at all, so the frame has one step fewer.
        if (n > 0.0f)
            arc(k.x, k.y, kKnobTrackRadius, kKnobStartAngle, kKnobStartAngle + n * kKnobSweep,
                kKnobRingWidth, kAccentColor);
        circle(k.x, k.y, kKnobDiscRadius, kKnobDisc);
        char readout[24];
        formatKnobValue(k.parameter, value, readout, sizeof(readout));
        // The text is copied into the step's own string, so the local buffer may go out of scope
        // before the frame is drawn.
        text(readout, k.x, k.y, kKnobValueSize, kTextColor, TextAnchor::Centre);
        text(k.label, k.x, k.y + kKnobLabelDrop, kKnobLabelSize, kMutedColor, TextAnchor::Centre);
    }

    void emblem(float x, float y)
    {
        // Save and Restore keep the emblem's transform away from the steps that follow. Translate
        // comes before Scale so that x and y stay in design units and are not shrunk or enlarged
        // with the shapes.
        add(DrawStep::Save);
        DrawStep& t = add(DrawStep::Translate);
        t.a = x; t.b = y;
        DrawStep& s = add(DrawStep::Scale);
        s.a = kEmblemScale; s.b = kEmblemScale;
        // The step stores the address of the table entry, not a copy. The loop variable must
        // therefore stay a reference, or the pointer would dangle after the loop.
        for (const EmblemShape& shape : kEmblemShapes)
            add(DrawStep::FillEmblem).shape = &shape;
        add(DrawStep::Restore);
    }
};

void drawHeader(Painter& p)
{
    p.emblem(kEmblemX, kEmblemY);
    p.text(ui_text::kTitle, kTitlePlace);
    p.text(ui_text::kSubtitle, kSubtitlePlace);
    p.text(ui_text::kProductName, kProductNamePlace);
    p.text(ui_text::kVersionLine, kVersionLinePlace);
}

void drawButtons(Painter& p, const EditorState& state)
{
    const float* v = state.parameterValues;
    // presetIndex is used as an index without a check, so the state must hold a valid one.
    p.button(kProgramNames[state.presetIndex], true, kPresetButton);
    p.button(ui_text::kPageNames[kPageVoices], state.page == kPageVoices, kVoicesTab);
    p.button(ui_text::kPageNames[kPageGroups], state.page == kPageGroups, kGroupsTab);
    p.button(ui_text::kPageNames[kPageTone], state.page == kPageTone, kToneTab);

    char variation[64];
    formatVariationLabel(v[kSeed], variation, sizeof(variation));
    p.button(keyName(v[kKey]), false, kKeyButton);
    // Scale and harmony light up for any choice above 0, so entry 0 is the unlit one.
    p.button(scaleName(v[kScale]), v[kScale] > 0.0f, kScaleButton);
    p.button(harmonyName(v[kHarmony]), v[kHarmony] > 0.0f, kHarmonyButton);
    p.button(variation, false, kVariationButton);
    // The highlight runs opposite to the other switches: it is lit while bypass is off.
    p.button(v[kBypass] > kSwitchOnAbove ? ui_text::kBypassed : ui_text::kActive,
             v[kBypass] < kSwitchOnAbove, kBypassButton);

    // One button both starts and cancels a generation; the status value alone decides which label
    // it shows.
    const bool generating = wholePart(v[kStatus]) == static_cast<int32_t>(StatusCode::Generating);
    p.button(ui_text::kImport, false, kImportButton);
    p.button(generating ? ui_text::kCancel : ui_text::kGenerate, true, kGenerateButton);
    p.button(v[kPlay] > kSwitchOnAbove ? ui_text::kPause : ui_text::kListen, false, kListenButton);
    p.button(ui_text::kRewind, false, kRewindButton);
    p.button(ui_text::kExportMix, false, kExportMixButton);
    p.button(ui_text::kExportStems, false, kExportStemsButton);
}

void drawWaveform(Painter& p, const EditorState& state)
{
    p.text(sourceLineText(state.sourcePath), kSourceLinePlace);
    p.roundRect(kWaveX, kWaveY, kWaveWidth, kWaveHeight, kWaveCornerRadius, kWaveformPanel);
    const std::size_t count = state.peaks.size();
    for (std::size_t j = 0; j < count; ++j) {
        const float x = peakX(j, count);
        // Each peak becomes a vertical line mirrored about the centre, so 0.5 reaches half of
        // kPeaksHalfHeight both up and down.
        const float h = state.peaks[j] * kPeaksHalfHeight;
        p.line(x, kPeaksCentre - h, x, kPeaksCentre + h, kPeakLineWidth, kAccentColor);
    }
    const float position = state.parameterValues[kPosition];
    const float x = playheadX(position);
    // Added after the peaks so that the playhead stays visible over them.
    p.line(x, kPlayheadTop, x, kPlayheadBottom, kPlayheadWidth, kTextColor);
    char timeLine[80];
    formatTimeLine(position, state.parameterValues[kDuration], timeLine, sizeof(timeLine));
    p.text(timeLine, kTimeLinePlace);
}

void drawPage(Painter& p, const EditorState& state)
{
    // A page owns a consecutive run of kKnobs: first 4 and count 3 would draw entries 4, 5 and 6.
    // Reordering that table means updating the ranges as well.
    const KnobRange knobs = kPageKnobs[state.page];
    for (int k = knobs.first; k < knobs.first + knobs.count; ++k)
        p.knob(kKnobs[k], state.parameterValues);
    if (state.page == kPageGroups) {
        p.text(ui_text::kGroupsHeading, kGroupsHeadingPlace);
        p.text(ui_text::kGroupsNote1, kGroupsNote1Place);
        p.text(ui_text::kGroupsNote2, kGroupsNote2Place);
        p.text(ui_text::kGroupsMuteNote, kGroupsMuteNotePlace);
    } else if (state.page == kPageTone) {
        p.text(ui_text::kToneNote1, kToneNote1Place);
        p.text(ui_text::kToneNote2, kToneNote2Place);
    }
}

void drawStatus(Painter& p, const EditorState& state)
{
    const float* v = state.parameterValues;
    p.text(statusLineText(v[kStatus], state.detailMessage), kStatusLinePlace);
    p.roundRect(kProgressX, kProgressY, kProgressWidth, kProgressHeight, kProgressCornerRadius,
                kProgressTrack);
    // The fill goes over the full-width track and shares its left edge, so it has to come second.
    p.roundRect(kProgressX, kProgressY, progressFillWidth(v[kProgress]), kProgressHeight,
                kProgressCornerRadius, kAccentColor);
    p.text(state.changesPending ? ui_text::kChangesPending : ui_text::kResultReady,
           kResultLinePlace);
    p.button(ui_text::kLoop, v[kLoop] > kSwitchOnAbove, kLoopButton);
    p.button(ui_text::kCompare, v[kCompare] > kSwitchOnAbove, kCompareButton);
    p.button(ui_text::kNoRoom, v[kNoRoom] > kSwitchOnAbove, kNoRoomButton);
    // The output knob is drawn here rather than in drawPage, so it shows whichever page is open.
    p.knob(kKnobs[kOutputKnob], v);
    p.text(ui_text::kFooter, kFooterPlace);
}

} // namespace

float peakX(std::size_t index, std::size_t count)
{
    // The first and last peaks land on the two edges, so 5 peaks have 4 spans between them and
    // index 2 falls in the middle. A single peak uses 1 to avoid dividing by zero and sits at the
    // left edge.
    const float spans = count > 1 ? static_cast<float>(count - 1) : 1.0f;
    return kPeaksLeft + static_cast<float>(index) * kPeaksSpan / spans;
}

float playheadX(float positionPercent)
{
    return kWaveX + positionPercent * kWaveWidth * 0.01f;
}

// The fill of the progress bar, at least kProgressFillMinimum wide.
float progressFillWidth(float progressPercent)
{
    // fmax also returns the minimum when the progress is NaN.
    return std::fmax(progressPercent * kProgressWidth * 0.01f, kProgressFillMinimum);
}

// Comparing bits makes a NaN equal to an identical NaN, so it does not mark each frame as changed.
// 0.0 and -0.0 count as different, which can at worst report a change too many.
static bool sameBits(float a, float b)
{
    return std::memcmp(&a, &b, sizeof(float)) == 0;
}

// A field added to DrawStep must be compared here too, or a change in it would go unnoticed.
// Shapes are compared by address, which is enough for entries of a fixed table.
static bool sameStep(const DrawStep& a, const DrawStep& b)
{
    return a.kind == b.kind && sameBits(a.a, b.a) && sameBits(a.b, b.b) && sameBits(a.c, b.c)
        && sameBits(a.d, b.d) && sameBits(a.e, b.e) && sameBits(a.f, b.f) && a.colour == b.colour
        && a.anchor == b.anchor && a.text == b.text && a.shape == b.shape;
}

bool sameFrame(const DrawSteps& a, const DrawSteps& b)
{
    // Besides being a quick exit, this keeps b[i] in range in the loop below.
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (!sameStep(a[i], b[i]))
            return false;
    return true;
}

void buildFrame(const EditorState& state, float width, float height, DrawSteps& steps)
{
    steps.clear();
    Painter p{steps};
    p.add(DrawStep::Save);
    DrawStep& scale = p.add(DrawStep::Scale);
    // The two axes scale separately, so the design fills the window at any proportion: a window
    // twice as wide as the design but equally high gives 2 and 1.
    scale.a = width / kDesignWidth;
    scale.b = height / kDesignHeight;
    p.roundRect(0, 0, kDesignWidth, kDesignHeight, 0, kWindowBackground);
    p.roundRect(kPanelX, kPanelY, kPanelWidth, kPanelHeight, kPanelCornerRadius, kMainPanel);
    drawHeader(p);
    drawButtons(p, state);
    drawWaveform(p, state);
    drawPage(p, state);
    drawStatus(p, state);
    // Closes the Save at the top, so the window scale does not carry over into whatever is drawn
    // next.
    p.add(DrawStep::Restore);
}

} // namespace morvane
