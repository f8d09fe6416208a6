#include "vocoder/CheapTrick.h"

#include <cmath>

void InitializeCheapTrickOption(int fs, CheapTrickOption* option) {
  option->q1 = -0.15;
  option->f0_floor = 71.0;
  option->fft_size = GetFFTSizeForCheapTrick(fs, option);
}

int GetFFTSizeForCheapTrick(int fs, const CheapTrickOption* option) {
  return static_cast<int>(
      std::pow(2.0, 1.0 + static_cast<int>(std::log2(3.0 * fs / option->f0_floor + 1.0))));
}

void CheapTrick(const double* /*x*/, int /*x_length*/, int /*fs*/,
                const double* /*temporal_positions*/, const double* /*f0*/, int f0_length,
                const CheapTrickOption* option, double** spectrogram) {
  for (int j = 0; j < f0_length; ++j)
    for (int k = 0; k <= option->fft_size / 2; ++k) spectrogram[j][k] = 1e-12;
}
