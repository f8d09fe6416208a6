// What every synthetic layer will be before any audio is made: how many layers,
// which octave and scale step each sings, its group, level, pan, formant shift,
// detune, delay and the phase of its slow drifts. A pure function of the
// controls: the same controls and the same "Variante" give the same layers.
#pragma once

#include "model/ParameterSnapshot.h"
#include "model/RenderResult.h"

#include <vector>

namespace morvane {

struct LayerSpec {
    int index = 0;
    double spread = 0.0;        // -1 for the first layer, +1 for the last
    int octave = 0;             // -1, 0 or +1
    int degreeStep = 0;         // diatonic steps above the sung scale degree
    LayerGroup group = LayerGroup::Low;
    double baseGain = 1.0;
    double formantRatio = 1.0;  // envelope stretch along frequency
    double detuneCents = 0.0;   // before scaling by the pitch amount
    double phase = 0.0;         // of the pitch drift, vibrato and timing wobble
    double delaySeconds = 0.0;
    double panLeft = 0.0;
    double panRight = 0.0;
    double gain = 0.0;          // into the group bus
};

struct LayerPlan {
    int layerCount = 0;
    double humanisation = 0.0;   // h
    double timingAmount = 0.0;   // T
    double pitchAmount = 0.0;    // P
    double delayMultiplier = 0.0; // D
    double seedPhase = 0.0;
    double wobbleSeconds = 0.0;  // amplitude of the 0.7 Hz timing wobble
    std::vector<LayerSpec> layers;

    // The controls that the pitch and resynthesis stages read, kept with the plan
    // so that every later stage works from the same clamped values.
    int mode = 0;                // rounded
    double key = 0.0;
    double scale = 0.0;
    double bright = 0.0;
    double protagonism = 50.0;
    double lowCleanup = 0.0;
    double consonants = 0.0;

    int groupLayerCount(LayerGroup group) const;
};

// Rounds halves away from zero, as every mode and count rule of the renderer does.
int roundHalfAwayToInt(double value);

// Plans the layers of one generation from clamped controls.
LayerPlan planLayers(const ParameterSnapshot& snapshot);

} // namespace morvane
