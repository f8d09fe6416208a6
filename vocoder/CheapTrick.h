#pragma once

// Smoothed power spectral envelope of each frame: the formants and the level of
// the voice with the harmonic fine structure removed.

struct CheapTrickOption {
  double q1;        // recovery of the spectral detail lost by the smoothing
  double f0_floor;  // lowest f0 the window is sized for, Hz; sets fft_size
  int fft_size;     // FFT size of the envelope; fft_size / 2 + 1 bins per frame
};

// Defaults: q1 -0.15, f0_floor 71 Hz, fft_size from fs and f0_floor.
void InitializeCheapTrickOption(int fs, CheapTrickOption* option);

// 2^(trunc(log2(3 * fs / f0_floor + 1)) + 1): 1024 at 16000 and 22050 Hz,
// 2048 from 32000 to 48000 Hz.
int GetFFTSizeForCheapTrick(int fs, const CheapTrickOption* option);

// Writes f0_length rows of option->fft_size / 2 + 1 power values, 0 Hz to Nyquist.
void CheapTrick(const double* x, int x_length, int fs, const double* temporal_positions,
                const double* f0, int f0_length, const CheapTrickOption* option,
                double** spectrogram);
