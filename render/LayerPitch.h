// The pitch curve one layer sings: the source melody, optionally snapped to
// semitones, moved to a diatonic harmony in the chosen key, detuned, drifting and
// with a light vibrato, moved by octaves and kept inside what the vocoder renders.
#pragma once

#include "render/LayerPlan.h"
#include "render/SourceAnalysis.h"

namespace morvane {

// Fills out[0 .. f0Length-1] with the layer's f0 in Hz (0 where the source is
// unvoiced).
void layerF0(const SourceAnalysis& analysis, const LayerPlan& plan, const LayerSpec& layer,
             double* out);

// The harmony step alone: the sung frequency f moved by `degreeStep` steps of the
// scale (1 = major, any other value from 1 up = natural minor) in `key`, keeping
// the singer's deviation from the nearest scale note.
double diatonicShift(double f, int degreeStep, double key, double scale);

} // namespace morvane
