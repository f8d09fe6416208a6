#include "ui/EditorInput.h"

#include "model/Messages.h"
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

// Button zones are the drawn rectangles, edges included.
bool acrossButton(int button, float x)
{
    return within(x, kButtons[button].x, kButtons[button].x + kButtons[button].width);
}

bool onButton(int button, float x, float y)
{
    return acrossButton(button, x) && within(y, kButtons[button].y, kButtons[button].y + kButtonHeight);
}

// A row's zone runs the full width of the design space, from its buttons' top to their bottom.
bool inRow(ButtonRow row, float y)
{
    return within(y, kButtons[row.first].y, kButtons[row.first].y + kButtonHeight);
}

// From the left edge of the row's first button to the right edge of its last.
bool acrossRow(ButtonRow row, float x)
{
    const ButtonSpec& last = kButtons[row.first + row.count - 1];
    return within(x, kButtons[row.first].x, last.x + last.width);
}

// The button of a row under x, or -1 in the gaps between them.
int buttonAt(ButtonRow row, float x)
{
    for (int b = row.first; b < row.first + row.count; ++b)
        if (acrossButton(b, x))
            return b;
    return -1;
}

// One wheel unit turns a knob that is not an integer by this share of its range.
constexpr double kWheelStepShare = 0.01;

float range(uint32_t index)
{
    return kParameterTable[index].maximum - kParameterTable[index].minimum;
}

// 1 when a switch is off, 0 when it is on: what a click on a toggle sends.
float toggled(float value) { return value > kSwitchOnAbove ? 0.0f : 1.0f; }

void request(EditorRequests& out, EditorRequest::Kind kind, uint32_t index = 0, float value = 0.0f)
{
    EditorRequest r;
    r.kind = kind;
    r.index = index;
    r.value = value;
    out.push_back(std::move(r));
}

void send(EditorRequests& out, EditorRequest::Kind kind, const char* key, std::string text)
{
    EditorRequest r;
    r.kind = kind;
    r.key = key;
    r.text = std::move(text);
    out.push_back(std::move(r));
}

void sendCommand(EditorRequests& out, const char* key, std::string text)
{
    send(out, EditorRequest::Command, key, std::move(text));
}

void openFileDialog(EditorState& state, FileDialogKind kind, EditorRequests& out)
{
    state.fileDialogKind = kind;
    EditorRequest r;
    r.kind = EditorRequest::OpenDialog;
    r.dialog = kind;
    out.push_back(std::move(r));
}

// Moves a selector one step further round its values, from the last back to the first.
void stepSelector(EditorState& state, uint32_t index, EditorRequests& out)
{
    const float count = kParameterTable[index].maximum + 1.0f;
    const float next = std::trunc(std::fmod(state.parameterValues[index] + 1.0f, count));
    applyParameterEdit(state, index, next, out);
}

void toggle(EditorState& state, uint32_t index, EditorRequests& out)
{
    applyParameterEdit(state, index, toggled(state.parameterValues[index]), out);
}

void pressSelector(EditorState& state, float x, EditorRequests& out)
{
    switch (buttonAt(kSelectorRow, x)) {
    case kKeyButton: stepSelector(state, kKey, out); break;
    case kScaleButton: stepSelector(state, kScale, out); break;
    case kHarmonyButton: stepSelector(state, kHarmony, out); break;
    case kVariationButton: stepSelector(state, kSeed, out); break;
    case kBypassButton: toggle(state, kBypass, out); break;
    default: break; // between two selectors
    }
}

// GENERAR starts a generation of the imported voice; while one runs the same
// button (then CANCELAR) stops it. Both show their new status at once.
void pressGenerate(EditorState& state, EditorRequests& out)
{
    if (state.sourcePath.empty())
        return;
    if (wholePart(state.parameterValues[kStatus]) == static_cast<int32_t>(StatusCode::Generating)) {
        sendCommand(out, "cancel", "1");
        state.parameterValues[kStatus] = static_cast<float>(StatusCode::Cancelled);
    } else {
        applyParameterEdit(state, kPlay, 0.0f, out);
        ++state.generateCounter;
        sendCommand(out, "generate", std::to_string(state.generateCounter));
        state.parameterValues[kStatus] = static_cast<float>(StatusCode::Generating);
        state.changesPending = true;
    }
    request(out, EditorRequest::Repaint);
}

// Listening and exporting only make sense for a result that matches the controls.
void pressAction(EditorState& state, float x, EditorRequests& out)
{
    switch (buttonAt(kActionRow, x)) {
    case kImportButton:
        openFileDialog(state, FileDialogKind::ImportVoice, out);
        break;
    case kGenerateButton:
        pressGenerate(state, out);
        break;
    case kListenButton:
        if (!state.changesPending)
            toggle(state, kPlay, out);
        break;
    case kRewindButton:
        applyParameterEdit(state, kPlay, 0.0f, out);
        sendCommand(out, "seek", "0");
        break;
    case kExportMixButton:
        if (!state.changesPending)
            openFileDialog(state, FileDialogKind::ExportMix, out);
        break;
    case kExportStemsButton:
        if (!state.changesPending)
            openFileDialog(state, FileDialogKind::ExportStems, out);
        break;
    default: // between two buttons
        break;
    }
}

void pressAudition(EditorState& state, float x, EditorRequests& out)
{
    switch (buttonAt(kAuditionRow, x)) {
    case kLoopButton: toggle(state, kLoop, out); break;
    case kCompareButton: toggle(state, kCompare, out); break;
    case kNoRoomButton: toggle(state, kNoRoom, out); break;
    default: break; // between two toggles or right of them
    }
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
        : static_cast<float>(static_cast<double>(range(index)) * kWheelStepShare);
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
    if (onButton(kPresetButton, x, y)) {
        selectPreset(state, steppedPreset(state.presetIndex, button), out);
        return true;
    }
    if (left && inRow(kTabRow, y) && acrossRow(kTabRow, x)) {
        // The three slots span the tabs exactly: x' 911, the right edge, is 2.9 slots in.
        state.page = wholePart((x - kButtons[kVoicesTab].x) / kTabSlotWidth);
        request(out, EditorRequest::Repaint);
        return true;
    }
    if (left && inRow(kSelectorRow, y)) {
        pressSelector(state, x, out);
        return true;
    }
    if (left && inRow(kActionRow, y)) {
        pressAction(state, x, out);
        return true;
    }
    if (left && !state.peaks.empty() && within(x, kWaveX, kWaveX + kWaveWidth)
        && within(y, kWaveY, kWaveY + kWaveHeight)) {
        // The playhead follows when the DSP side reports the new position.
        sendCommand(out, "seek", seekText(x));
        return true;
    }
    if (left && inRow(kAuditionRow, y)) {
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
        // Imported now; then stored with the project, where the same path is no
        // change on the DSP side: the user still presses GENERAR.
        sendCommand(out, "source", path);
        send(out, EditorRequest::SetState, "source", path);
        state.detailMessage = ui_text::kImportNote;
        break;
    case FileDialogKind::ExportMix:
        sendCommand(out, "export", exportMixPath(path));
        break;
    case FileDialogKind::ExportStems:
        sendCommand(out, "stems", path);
        break;
    case FileDialogKind::None:
        break;
    }
    request(out, EditorRequest::Repaint);
}

} // namespace morvane
