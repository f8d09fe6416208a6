// The editor window (placeholder until the full editor lands).
#include "DistrhoUI.hpp"

START_NAMESPACE_DISTRHO

class MorvaneUI : public UI {
public:
    MorvaneUI()
        : UI(760, 634, true)
    {
    }

protected:
    // The host reports a parameter value.
    void parameterChanged(uint32_t, float) override {}

    // Draws one frame.
    void onNanoDisplay() override
    {
        beginPath();
        rect(0, 0, getWidth(), getHeight());
        fillColor(13, 15, 24);
        fill();
    }
};

UI* createUI()
{
    return new MorvaneUI();
}

END_NAMESPACE_DISTRHO
