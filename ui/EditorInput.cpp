#include "ui/EditorInput.h"

#include "model/ParameterTable.h"
#include "model/Presets.h"
#include "ui/EditorLayout.h"
#include "ui/EditorFormat.h"
#include "ui/EditorTexts.h"

#include <charconv>
#include <cmath>

namespace morvane {

namespace {

bool within(float value, float low, float high) { return value >= low && value <= high; }

float range(uint32_t index)
{
    return kParameterTable[index].maximum - kParameterTable[index].minimum;
}

// 1 when a switch is off, 0 when it is on: what a click on a toggle sends.
float toggled(float value) { return value > 0.5f ? 0.0f : 1.0f; }

void request(EditorRequests& out, EditorRequest::Kind kind, uint32_t index = 0, float value = 0.0f)
{
    EditorRequest r;
    r.kind = kind;
    r.index = index;
    r.value = value;
    out.push_back(std::move(r));
}

void sendState(EditorRequests& out, const char* key, std::string text)
{
    EditorRequest r;
    r.kind = EditorRequest::SetState;
    r.key = key;
    r.text = std::move(text);
    out.push_back(std::move(r));
}

void openFileDialog(EditorState& state, FileDialogKind kind, EditorRequests& out)
{
    state.fileDialogKind = kind;
    EditorRequest r;
    r.kind = EditorRequest::OpenDialog;
    r.dialog = kind;
    out.push_back(std::move(r));
}

// Wraps a selector value one step further round its list of names.
float nextSelectorValue(float value, float count)
{
    return std::trunc(std::fmod(value + 1.0f, count));
}

void pressSelector(EditorState& state, float x, EditorRequests& out)
{
    const float* v = state.parameterValues;
    if (within(x, 45, 150))
        applyParameterEdit(state, kKey, nextSelectorValue(v[kKey], 12), out);
    else if (within(x, 160, 330))
        applyParameterEdit(state, kScale, nextSelectorValue(v[kScale], 3), out);
    else if (within(x, 340, 550))
        applyParameterEdit(state, kHarmony, nextSelectorValue(v[kHarmony], 5), out);
    else if (within(x, 560, 745))
        applyParameterEdit(state, kSeed, nextSelectorValue(v[kSeed], 10000), out);
    else if (within(x, 755, 911))
        applyParameterEdit(state, kBypass, toggled(v[kBypass]), out);
}

// GENERAR starts a generation of the imported voice; while one runs the same
// button (then CANCELAR) stops it. Both show their new status at once.
void pressGenerate(EditorState& state, EditorRequests& out)
{
    if (state.sourcePath.empty())
        return;
    if (wholePart(state.parameterValues[kStatus]) == 2) {
        sendState(out, "cancel", "1");
        state.parameterValues[kStatus] = 9.0f;
    } else {
        applyParameterEdit(state, kPlay, 0.0f, out);
        ++state.generateCounter;
        sendState(out, "generate", std::to_string(state.generateCounter));
        state.parameterValues[kStatus] = 2.0f;
        state.changesPending = true;
    }
    request(out, EditorRequest::Repaint);
}

// Listening and exporting only make sense for a result that matches the controls.
void pressAction(EditorState& state, float x, EditorRequests& out)
{
    if (within(x, 45, 200)) {
        openFileDialog(state, FileDialogKind::ImportVoice, out);
    } else if (within(x, 210, 342)) {
        pressGenerate(state, out);
    } else if (within(x, 352, 462)) {
        if (!state.changesPending)
            applyParameterEdit(state, kPlay, toggled(state.parameterValues[kPlay]), out);
    } else if (within(x, 472, 562)) {
        applyParameterEdit(state, kPlay, 0.0f, out);
        sendState(out, "seek", "0");
    } else if (within(x, 572, 722)) {
        if (!state.changesPending)
            openFileDialog(state, FileDialogKind::ExportMix, out);
    } else if (within(x, 732, 911)) {
        if (!state.changesPending)
            openFileDialog(state, FileDialogKind::ExportStems, out);
    }
}

void pressAudition(EditorState& state, float x, EditorRequests& out)
{
    const float* v = state.parameterValues;
    if (within(x, 45, 185))
        applyParameterEdit(state, kLoop, toggled(v[kLoop]), out);
    else if (within(x, 195, 435))
        applyParameterEdit(state, kCompare, toggled(v[kCompare]), out);
    else if (within(x, 445, 655))
        applyParameterEdit(state, kNoRoom, toggled(v[kNoRoom]), out);
}

bool knobHit(const KnobSpec& knob, float x, float y)
{
    const float dx = x - knob.x;
    const float dy = y - knob.y;
    return dx * dx + dy * dy < kKnobHitRadius * kKnobHitRadius;
}

} // namespace

DesignPoint toDesignSpace(double x, double y, unsigned windowWidth, unsigned windowHeight)
{
    const float width = static_cast<float>(windowWidth);
    const float height = static_cast<float>(windowHeight);
    return {static_cast<float>(x) * kDesignWidth / width,
            static_cast<float>(y) * kDesignHeight / height};
}

FileDialogSpec fileDialogSpec(FileDialogKind kind)
{
    switch (kind) {
    case FileDialogKind::ExportMix:
        return {true, ui_text::kExportMixName, ui_text::kExportMixTitle};
    case FileDialogKind::ExportStems:
        return {true, ui_text::kExportStemsName, ui_text::kExportStemsTitle};
    default:
        return {false, nullptr, nullptr};
    }
}

int32_t steppedPreset(int32_t current, int button)
{
    const int32_t count = static_cast<int32_t>(kProgramCount);
    const int32_t step = button == kRightButton ? count - 1 : 1;
    const int32_t next = (current + step) % count;
    return next < 0 ? next + count : next;
}

int32_t hitKnob(int32_t page, float x, float y)
{
    if (knobHit(kKnobs[kOutputKnob], x, y))
        return static_cast<int32_t>(kKnobs[kOutputKnob].parameter);
    if (page < 0 || page > 2)
        return -1;
    const KnobRange knobs = kPageKnobs[page];
    for (int k = knobs.first; k < knobs.first + knobs.count; ++k)
        if (knobHit(kKnobs[k], x, y))
            return static_cast<int32_t>(kKnobs[k].parameter);
    return -1;
}

float dragValue(uint32_t index, float startValue, float startY, float y)
{
    const float moved = startValue + range(index) * (startY - y) / kKnobDragSpan;
    return conformParameterValue(index, moved);
}

float wheelValue(uint32_t index, float value, double delta)
{
    const float step = isIntegerParameter(index)
        ? 1.0f
        : static_cast<float>(static_cast<double>(range(index)) * 0.01);
    return static_cast<float>(static_cast<double>(value) + static_cast<double>(step) * delta);
}

std::string seekText(float x)
{
    float fraction = (x - kWaveX) / kWaveWidth;
    fraction = std::fmax(0.0f, std::fmin(fraction, 1.0f));
    // Always a full stop, whatever the host's locale: the DSP side reads "C" numbers.
    char buffer[32];
    const auto result = std::to_chars(buffer, buffer + sizeof(buffer),
                                      static_cast<double>(fraction), std::chars_format::fixed, 6);
    return std::string(buffer, result.ptr);
}

std::string exportMixPath(const std::string& chosen)
{
    const std::string extension = ".wav";
    if (chosen.size() >= extension.size()
        && chosen.compare(chosen.size() - extension.size(), extension.size(), extension) == 0)
        return chosen;
    return chosen + extension;
}

void applyParameterEdit(EditorState& state, uint32_t index, float value, EditorRequests& out)
{
    request(out, EditorRequest::BeginEdit, index);
    value = conformParameterValue(index, value);
    state.parameterValues[index] = value;
    request(out, EditorRequest::SetParameter, index, value);
    if (isResultAffecting(index))
        state.changesPending = true;
    request(out, EditorRequest::Repaint);
    request(out, EditorRequest::EndEdit, index);
}

void selectPreset(EditorState& state, int32_t program, EditorRequests& out)
{
    state.presetIndex = program;
    for (uint32_t index : kProgramParameterOrder)
        applyParameterEdit(state, index, programValue(static_cast<uint32_t>(program), index), out);
    state.changesPending = true;
}

bool handlePress(EditorState& state, int button, DesignPoint at, EditorRequests& out)
{
    const float x = at.x;
    const float y = at.y;
    const bool left = button == kLeftButton;
    if (within(y, 104, 136) && within(x, 45, 600)) {
        selectPreset(state, steppedPreset(state.presetIndex, button), out);
        return true;
    }
    if (left && within(y, 104, 136) && within(x, 615, 911)) {
        const int32_t tab = wholePart((x - 615.0f) / 102.0f);
        state.page = tab < 0 ? 0 : (tab > 2 ? 2 : tab);
        request(out, EditorRequest::Repaint);
        return true;
    }
    if (left && within(y, 151, 183)) {
        pressSelector(state, x, out);
        return true;
    }
    if (left && within(y, 202, 234)) {
        pressAction(state, x, out);
        return true;
    }
    if (left && !state.peaks.empty() && within(x, 45, 912) && within(y, 272, 341)) {
        // The playhead follows when the DSP side reports the new position.
        sendState(out, "seek", seekText(x));
        return true;
    }
    if (left && within(y, 714, 746)) {
        pressAudition(state, x, out);
        return true;
    }
    const int32_t knob = hitKnob(state.page, x, y);
    if (knob >= 0 && left) {
        state.dragIndex = knob;
        state.dragStartY = y;
        state.dragStartValue = state.parameterValues[knob];
        request(out, EditorRequest::BeginEdit, static_cast<uint32_t>(knob));
        return true;
    }
    if (knob >= 0 && button == kRightButton) {
        const uint32_t index = static_cast<uint32_t>(knob);
        applyParameterEdit(state, index, kParameterTable[index].defaultValue, out);
        return true;
    }
    return false;
}

bool handleRelease(EditorState& state, EditorRequests& out)
{
    if (state.dragIndex < 0)
        return false;
    request(out, EditorRequest::EndEdit, static_cast<uint32_t>(state.dragIndex));
    state.dragIndex = -1;
    return true;
}

// The gesture opened by the press stays open for the whole drag.
bool handleMotion(EditorState& state, DesignPoint at, EditorRequests& out)
{
    if (state.dragIndex < 0)
        return false;
    const uint32_t index = static_cast<uint32_t>(state.dragIndex);
    const float value = dragValue(index, state.dragStartValue, state.dragStartY, at.y);
    state.parameterValues[index] = value;
    request(out, EditorRequest::SetParameter, index, value);
    if (isResultAffecting(index))
        state.changesPending = true;
    request(out, EditorRequest::Repaint);
    return true;
}

bool handleScroll(EditorState& state, DesignPoint at, double verticalDelta, EditorRequests& out)
{
    const int32_t knob = hitKnob(state.page, at.x, at.y);
    if (knob < 0)
        return false;
    const uint32_t index = static_cast<uint32_t>(knob);
    applyParameterEdit(state, index, wheelValue(index, state.parameterValues[index], verticalDelta), out);
    return true;
}

void handleFileSelected(EditorState& state, const char* path, EditorRequests& out)
{
    if (path == nullptr)
        return;
    switch (state.fileDialogKind) {
    case FileDialogKind::ImportVoice:
        // A new voice stops the audition of the old result before the DSP side hears of it.
        state.sourcePath = path;
        state.changesPending = true;
        request(out, EditorRequest::BeginEdit, kPlay);
        state.parameterValues[kPlay] = 0.0f;
        request(out, EditorRequest::SetParameter, kPlay, 0.0f);
        request(out, EditorRequest::Repaint);
        request(out, EditorRequest::EndEdit, kPlay);
        sendState(out, "source", path);
        state.detailMessage = ui_text::kImportNote;
        break;
    case FileDialogKind::ExportMix:
        sendState(out, "export", exportMixPath(path));
        break;
    case FileDialogKind::ExportStems:
        sendState(out, "stems", path);
        break;
    case FileDialogKind::None:
        break;
    }
    request(out, EditorRequest::Repaint);
}

} // namespace morvane
