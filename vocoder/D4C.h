#pragma once

// Aperiodicity of each frame: for every bin the share of the power that is noise
// rather than harmonics, from 0.001 (clean tone) to 0.999999999999 (pure noise).

struct D4COption {
  double threshold;  // frames less periodic than this in the voice band count as unvoiced
};

// Default: threshold 0.85.
void InitializeD4COption(D4COption* option);

// Writes f0_length rows of fft_size / 2 + 1 values, 0 Hz to Nyquist.
void D4C(const double* x, int x_length, int fs, const double* temporal_positions,
         const double* f0, int f0_length, int fft_size, const D4COption* option,
         double** aperiodicity);
