#include "vocoder/Harvest.h"

#include <cmath>

void InitializeHarvestOption(HarvestOption* option) {
  option->f0_floor = 71.0;
  option->f0_ceil = 800.0;
  option->frame_period = 5.0;
}

int GetSamplesForHarvest(int fs, int x_length, double frame_period) {
  return static_cast<int>(1000.0 * x_length / fs / frame_period) + 1;
}

void Harvest(const double* /*x*/, int x_length, int fs, const HarvestOption* option,
             double* temporal_positions, double* f0) {
  const int frames = GetSamplesForHarvest(fs, x_length, option->frame_period);
  for (int j = 0; j < frames; ++j) {
    temporal_positions[j] = j * option->frame_period / 1000.0;
    f0[j] = 0.0;
  }
}
