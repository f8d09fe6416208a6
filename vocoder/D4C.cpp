#include "vocoder/D4C.h"

void InitializeD4COption(D4COption* option) { option->threshold = 0.85; }

void D4C(const double* /*x*/, int /*x_length*/, int /*fs*/,
         const double* /*temporal_positions*/, const double* /*f0*/, int f0_length,
         int fft_size, const D4COption* /*option*/, double** aperiodicity) {
  for (int j = 0; j < f0_length; ++j)
    for (int k = 0; k <= fft_size / 2; ++k) aperiodicity[j][k] = 0.999999999999;
}
