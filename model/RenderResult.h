// One finished generation: the layered mix, its five stems that add up to it,
// the level-matched original for comparison and the waveform overview.
#pragma once

#include "model/StereoBuffer.h"

#include <cstdint>
#include <string>

namespace morvane {

enum class LayerGroup : int { Low = 0, Mid = 1, High = 2 };

struct RenderResult {
    int32_t layerCount = 0;
    int32_t groupLayerCount[3] = {0, 0, 0}; // low, mid, high
    StereoBuffer mix;             // "00-Ensamble.wav"
    StereoBuffer original;        // "01-Original.wav"
    StereoBuffer lowGroup;        // "02-Graves.wav"
    StereoBuffer midGroup;        // "03-Medias.wav"
    StereoBuffer highGroup;       // "04-Agudas.wav"
    StereoBuffer ambience;        // "05-Ambiente.wav"
    StereoBuffer compareOriginal; // played by "Comparar original"
    std::string waveformText;     // 200 values, each "%.4f "
    std::string warning;
    float compareGainNoRoom = 1.0f;
};

} // namespace morvane
