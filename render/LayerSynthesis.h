// One layer turned into sound, and the layers summed into the low, mid and high
// group buses and mixed with the untouched original voice.
#pragma once

#include "model/RenderResult.h"
#include "render/LayerPlan.h"
#include "render/SourceAnalysis.h"

#include <cstddef>
#include <memory>
#include <vector>

namespace morvane {

// Output length in frames: the source plus 1.8 s for the delayed layers and the
// room's decay.
size_t outputLength(const SourceAnalysis& analysis);
size_t outputLength(size_t sourceFrames, int sampleRate);

// The three stereo group buses, each `length` doubles per channel.
struct GroupBuses {
    size_t length = 0;
    std::vector<double> left[3];  // low, mid, high
    std::vector<double> right[3];

    // Sets the length with all six channels silent. Channels that already have
    // that length are kept as they are, so call it before any layer is added.
    void allocate(size_t frames);
};

// A stereo signal in double precision, left and right kept apart.
struct StereoSignal {
    std::vector<double> left;
    std::vector<double> right;
};

// The layer's shaped copy of the source envelope, rows of fftSize/2+1 values.
// Every value is written before it is read, so the memory is not cleared first.
class WorkingEnvelope {
public:
    void resize(int rows, int columns);
    double* operator[](int row) { return pointers_[static_cast<size_t>(row)]; }
    const double* operator[](int row) const { return pointers_[static_cast<size_t>(row)]; }
    const double* const* rowPointers() const { return pointers_.data(); }

private:
    std::unique_ptr<double[]> data_;
    std::vector<double*> pointers_;
    int rows_ = 0;
    int columns_ = 0;
};

// Scratch memory of one layer, reused from layer to layer by whoever renders it.
struct LayerWorkspace {
    WorkingEnvelope envelope;
    std::vector<double> f0;     // the layer's pitch curve
    std::vector<double> voice;  // the resynthesised voice, source timing; the
                                // tail after the source stays silent
    std::vector<double> placed; // delayed, cleaned and softened, before panning
    std::vector<int> binLow;    // envelope shaping: source bins and weight per bin
    std::vector<int> binHigh;
    std::vector<double> binFraction;
    std::vector<double> binGain;

    void prepare(const SourceAnalysis& analysis);
    // The same from the sizes alone: envelope frames and FFT size, and the
    // output length in samples.
    void prepare(int f0Length, int fftSize, size_t length);
};

// The source envelope stretched by the layer's formant ratio and tilted by
// "Brillo" and "Protagonismo", into workspace.envelope (same shape as the
// source's, which stays untouched).
void shapeEnvelope(const SourceAnalysis& analysis, const LayerPlan& plan, const LayerSpec& layer,
                   LayerWorkspace& workspace);

// Delay and wobble, low cleanup and consonant softening of the resynthesised
// voice (`voice`, outputLength values) into `placed` (outputLength values).
void placeLayer(const SourceAnalysis& analysis, const LayerPlan& plan, const LayerSpec& layer,
                const double* voice, double* placed);

// Everything of one layer up to its mono signal in workspace.placed, from its
// pitch curve in workspace.f0: envelope, resynthesis, placement.
void renderLayerSignal(const SourceAnalysis& analysis, const LayerPlan& plan,
                       const LayerSpec& layer, LayerWorkspace& workspace);

// Pans a placed layer into its group bus.
void addLayerToBuses(const LayerSpec& layer, const double* placed, GroupBuses& buses);

// Scales the buses by the dry/wet balance, sums them with the original voice at
// "Voz original" level into the pre-room mix `preRoom` (its arrays are reused;
// every value is written) and writes result.original, whose buffer must already
// hold 2 * buses.length zeros.
void mixGroups(const SourceAnalysis& analysis, GroupBuses& buses, double dry, RenderResult& result,
               StereoSignal& preRoom);

} // namespace morvane
