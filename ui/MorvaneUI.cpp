// The editor window: framework glue only. What the window shows and how it
// reacts lives in the editor's plain logic (EditorFrame, EditorInput,
// EditorSync, EditorScreen); this class hands it the framework's events and
// carries out the parameter gestures, commands and dialogs it asks for.
#include "DistrhoUI.hpp"

#include "MorvanePlugin.hpp"
#include "ui/EditorFrame.h"
#include "ui/EditorInput.h"
#include "ui/EditorLayout.h"
#include "ui/EditorScreen.h"
#include "ui/EditorState.h"
#include "ui/EditorSync.h"

START_NAMESPACE_DISTRHO

using morvane::DrawStep;
using morvane::EditorRequest;

class MorvaneUI : public UI {
public:
    MorvaneUI()
        : UI(morvane::kDefaultWindowWidth, morvane::kDefaultWindowHeight, false)
    {
        loadSharedResources();
        // The smallest window still shows every text legibly on this screen.
        const morvane::WindowSize minimum = morvane::minimumWindowSize(getScaleFactor());
        setGeometryConstraints(minimum.width, minimum.height, true, false, false);
    }

protected:
    // A mouse button went down or up.
    bool onMouse(const MouseEvent& ev) override
    {
        requests.clear();
        const bool handled = ev.press
            ? morvane::handlePress(state, editorButton(ev.button), toDesign(ev.pos), requests)
            : morvane::handleRelease(state, requests);
        carryOut();
        return handled;
    }

    // The pointer moved (a knob follows it while dragged).
    bool onMotion(const MotionEvent& ev) override
    {
        requests.clear();
        const bool handled = morvane::handleMotion(state, toDesign(ev.pos), requests);
        carryOut();
        return handled;
    }

    // The wheel turned over the window.
    bool onScroll(const ScrollEvent& ev) override
    {
        requests.clear();
        const bool handled =
            morvane::handleScroll(state, toDesign(ev.pos), ev.delta.getY(), requests);
        carryOut();
        return handled;
    }

    // The framework wants a frame.
    void onNanoDisplay() override
    {
        for (const DrawStep& step : screen.draw(state, windowWidth(), windowHeight()))
            paint(step);
    }

    // The host or the DSP side reports a parameter value.
    void parameterChanged(uint32_t index, float value) override
    {
        if (morvane::onParameterChanged(state, index, value))
            repaintIfChanged();
    }

    // The host switched to another program.
    void programLoaded(uint32_t index) override
    {
        if (morvane::onProgramLoaded(state, index))
            repaintIfChanged();
    }

    // A named state arrives from the framework (or from our own polling).
    void stateChanged(const char* key, const char* value) override
    {
        if (morvane::onStateChanged(state, key, value))
            repaintIfChanged();
    }

    // Every 16 ms while the window is open: read the DSP side's progress and
    // waveform; the window is redrawn only when they change what it shows.
    void uiIdle() override
    {
        morvane::MorvaneEngine* const dsp = engine();
        if (dsp == nullptr)
            return;
        const std::string info = dsp->infoText();
        stateChanged("info", info.c_str());
        const std::string wave = dsp->waveText();
        if (morvane::acceptWaveText(state, wave))
            stateChanged("wave", wave.c_str());
    }

    // The file dialog closed; null when the user cancelled it.
    void uiFileBrowserSelected(const char* filename) override
    {
        requests.clear();
        morvane::handleFileSelected(state, filename, requests);
        carryOut();
    }

private:
    // This framework numbers the right button 2 and the middle one 3; the editor
    // logic speaks of buttons the classic way (1 left, 2 middle, 3 right), so a
    // right-click steps the preset back and resets a knob as the user expects.
    static int editorButton(uint button)
    {
        switch (button) {
        case kMouseButtonLeft: return morvane::kLeftButton;
        case kMouseButtonRight: return morvane::kRightButton;
        case kMouseButtonMiddle: return morvane::kMiddleButton;
        default: return static_cast<int>(button);
        }
    }

    morvane::DesignPoint toDesign(const Point<double>& pos) const
    {
        return morvane::toDesignSpace(pos.getX(), pos.getY(), getWidth(), getHeight());
    }

    float windowWidth() const { return static_cast<float>(getWidth()); }
    float windowHeight() const { return static_cast<float>(getHeight()); }

    // Asks the framework for a frame only when it would differ from the one on screen.
    void repaintIfChanged()
    {
        if (screen.needsRepaint(state, windowWidth(), windowHeight()))
            repaint();
    }

    // Frames asked for along the way are looked at once, after the last request.
    void carryOut()
    {
        bool frameAsked = false;
        for (const EditorRequest& r : requests) {
            switch (r.kind) {
            case EditorRequest::BeginEdit: editParameter(r.index, true); break;
            case EditorRequest::EndEdit: editParameter(r.index, false); break;
            case EditorRequest::SetParameter: setParameterValue(r.index, r.value); break;
            case EditorRequest::Command: command(r.key.c_str(), r.text.c_str()); break;
            case EditorRequest::SetState: setState(r.key.c_str(), r.text.c_str()); break;
            case EditorRequest::Repaint: frameAsked = true; break;
            case EditorRequest::OpenDialog: openDialog(r.dialog); break;
            }
        }
        requests.clear();
        if (frameAsked)
            repaintIfChanged();
    }

    // The DSP side's engine, reached directly (editor and DSP share the process);
    // null where the host keeps them apart.
    morvane::MorvaneEngine* engine()
    {
        MorvanePlugin* const plugin = static_cast<MorvanePlugin*>(getPluginInstancePointer());
        return plugin != nullptr ? &plugin->engine() : nullptr;
    }

    // Commands reach the DSP object directly: they act in this session and are
    // never stored with the project.
    void command(const char* key, const char* value)
    {
        if (morvane::MorvaneEngine* const dsp = engine())
            dsp->command(key, value);
    }

    void openDialog(morvane::FileDialogKind kind)
    {
        const morvane::FileDialogSpec dialog = morvane::fileDialogSpec(kind);
        FileBrowserOptions options;
        options.saving = dialog.saving;
        options.defaultName = dialog.defaultName;
        options.title = dialog.title;
        options.buttons.listAllFiles = FileBrowserOptions::kButtonVisibleChecked;
        options.buttons.showHidden = FileBrowserOptions::kButtonVisibleUnchecked;
        options.buttons.showPlaces = FileBrowserOptions::kButtonVisibleChecked;
        // When no dialog can open (no working folder to start in, another
        // plug-in's dialog already open in this process), the user simply sees
        // none: no path will arrive, so nothing is sent and nothing changes.
        if (!openFileBrowser(options))
            return;
    }

    static Color colourOf(morvane::Rgb c) { return Color(c.r, c.g, c.b); }

    void paint(const DrawStep& s)
    {
        switch (s.kind) {
        case DrawStep::Save:
            save();
            break;
        case DrawStep::Restore:
            restore();
            break;
        case DrawStep::Scale:
            scale(s.a, s.b);
            fontFace(morvane::kEditorFontName);
            break;
        case DrawStep::Translate:
            translate(s.a, s.b);
            break;
        case DrawStep::FillRoundRect:
            beginPath();
            roundedRect(s.a, s.b, s.c, s.d, s.e);
            fillColor(colourOf(s.colour));
            fill();
            break;
        case DrawStep::StrokeLine:
            beginPath();
            moveTo(s.a, s.b);
            lineTo(s.c, s.d);
            strokeColor(colourOf(s.colour));
            strokeWidth(s.e);
            stroke();
            break;
        case DrawStep::StrokeArc:
            beginPath();
            arc(s.a, s.b, s.c, s.d, s.e, CW);
            strokeColor(colourOf(s.colour));
            strokeWidth(s.f);
            stroke();
            break;
        case DrawStep::FillCircle:
            beginPath();
            circle(s.a, s.b, s.c);
            fillColor(colourOf(s.colour));
            fill();
            break;
        case DrawStep::FillEmblem: {
            const morvane::EmblemShape& shape = *s.shape;
            beginPath();
            moveTo(shape.points[0].x, shape.points[0].y);
            for (int i = 1; i < shape.count; ++i)
                lineTo(shape.points[i].x, shape.points[i].y);
            closePath();
            fillPaint(linearGradient(shape.gradientFrom.x, shape.gradientFrom.y, shape.gradientTo.x,
                                     shape.gradientTo.y, colourOf(shape.colourFrom),
                                     colourOf(shape.colourTo)));
            fill();
            break;
        }
        case DrawStep::Text: {
            const int horizontal = s.anchor == morvane::TextAnchor::Left ? ALIGN_LEFT
                : s.anchor == morvane::TextAnchor::Centre ? ALIGN_CENTER : ALIGN_RIGHT;
            fontSize(s.c);
            fillColor(colourOf(s.colour));
            textAlign(horizontal | ALIGN_MIDDLE);
            text(s.a, s.b, s.text.c_str(), nullptr);
            break;
        }
        }
    }

    morvane::EditorState state;
    morvane::EditorRequests requests;
    morvane::EditorScreen screen;

    DISTRHO_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(MorvaneUI)
};

// The framework creates the editor when the host opens the plug-in window.
UI* createUI()
{
    return new MorvaneUI();
}

END_NAMESPACE_DISTRHO
