#include "vocoder/Synthesis.h"

void Synthesis(const double* /*f0*/, int /*f0_length*/, const double* const* /*spectrogram*/,
               const double* const* /*aperiodicity*/, int /*fft_size*/,
               double /*frame_period*/, int /*fs*/, int y_length, double* y) {
  for (int i = 0; i < y_length; ++i) y[i] = 0.0;
}
