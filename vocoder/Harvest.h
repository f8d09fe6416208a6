#pragma once

// Fundamental-frequency tracking of a voice: one f0 value every frame_period
// milliseconds, 0 where the voice is not voiced.

struct HarvestOption {
  double f0_floor;      // lowest f0 the track may take, Hz
  double f0_ceil;       // highest f0 the track may take, Hz
  double frame_period;  // distance between frames, ms
};

// Defaults: floor 71 Hz, ceiling 800 Hz, 5 ms frames.
void InitializeHarvestOption(HarvestOption* option);

// Number of frames Harvest writes for a signal of x_length samples:
// trunc(1000 * x_length / fs / frame_period) + 1.
int GetSamplesForHarvest(int fs, int x_length, double frame_period);

// Tracks f0 through x. Frame j lies at j * frame_period / 1000 seconds;
// temporal_positions and f0 must hold GetSamplesForHarvest(...) values.
void Harvest(const double* x, int x_length, int fs, const HarvestOption* option,
             double* temporal_positions, double* f0);
