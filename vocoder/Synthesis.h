#pragma once

// Resynthesis of a voice from its f0, spectral envelope and aperiodicity, one row
// of fft_size / 2 + 1 values per frame of frame_period milliseconds.
// Writes exactly y_length samples into y and nothing else. Deterministic: the same
// input gives the same output (the breath noise comes from a seeded generator).
void Synthesis(const double* f0, int f0_length, const double* const* spectrogram,
               const double* const* aperiodicity, int fft_size, double frame_period,
               int fs, int y_length, double* y);
