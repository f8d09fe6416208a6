#pragma once

#include <vector>

// The vocoder run the way the renderer runs it (f0 between 65 and 650 Hz, 5 ms
// frames, default envelope and aperiodicity options), and the figures the tests
// judge it by.

struct Matrix {
  Matrix(int rows, int columns);
  // The row pointers point into rows, so a matrix moves but is never copied.
  Matrix(const Matrix&) = delete;
  Matrix& operator=(const Matrix&) = delete;
  Matrix(Matrix&&) = default;
  Matrix& operator=(Matrix&&) = default;
  std::vector<std::vector<double>> rows;
  std::vector<double*> pointers;
  const double* const* data() const { return pointers.data(); }
  double** data() { return pointers.data(); }
};

struct VoiceAnalysis {
  int sampleRate = 0;
  int fftSize = 0;
  std::vector<double> positions;
  std::vector<double> f0;
  Matrix envelope{0, 0};
  Matrix aperiodicity{0, 0};
};

VoiceAnalysis analyseVoice(const std::vector<double>& x, int sampleRate);
std::vector<double> estimatePitch(const std::vector<double>& x, int sampleRate);

std::vector<double> resynthesise(const VoiceAnalysis& analysis, const std::vector<double>& f0,
                                 const Matrix& envelope, int length);

struct PitchScores {
  double grossError = 0.0;    // share of frames voiced in both, off by more than 20 %
  double fineCents = 0.0;     // mean |cents| over the other frames voiced in both
  double meanCents = 0.0;     // mean signed cents over the same frames
  double voicingError = 0.0;  // share of frames decided wrongly, away from truth's edges
  int bothVoiced = 0;
};

PitchScores scorePitch(const std::vector<double>& truth, const std::vector<double>& estimate);

// Mean over loud frames (2048-sample Hann, 5 ms hop, within 40 dB of the loudest)
// of the RMS difference in dB of the two power spectra between 50 Hz and 8 kHz.
double spectralDistanceDb(const std::vector<double>& a, const std::vector<double>& b,
                          int sampleRate);

// How late b's notes start against a's, in seconds, one value per note onset of the
// truth: the time each reaches half the level it holds 10 to 30 ms into the note.
std::vector<double> onsetDelaysSeconds(const std::vector<double>& a, const std::vector<double>& b,
                                       const std::vector<double>& truthF0, int sampleRate);

// How far b's timbre lies from a's, dB, as the evaluation's band ruler measures it:
// Hann frames of 2048 samples every 5 ms, power summed in bands 1 ERB wide from 50 Hz
// to min(16 kHz, 0.45 fs) (merged to hold at least 4 bins), both floored 60 dB under
// a's loudest band in the frame, the mean dB difference over all kept frames removed;
// per frame the RMS over the bands, averaged over the frames within 40 dB of a's
// loudest: over all of them, and over those whose centre the track calls voiced (not
// at a voicing change) and the others. Two independent draws of the same breath
// score about 2.5 dB.
struct BandDistance {
  double all = 0.0;
  double voiced = 0.0;
  double unvoiced = 0.0;
};
BandDistance bandDistanceDb(const std::vector<double>& a, const std::vector<double>& b,
                            const std::vector<double>& trackF0, int sampleRate);

// 10 log10 of b's energy over a's, over the samples of the frames voiced in truth.
double loudnessDifferenceDb(const std::vector<double>& a, const std::vector<double>& b,
                            const std::vector<double>& truthF0, int sampleRate);

// 10 log10 of b's energy over a's, over the whole common length: how loud a layer
// is against the voice it came from.
double energyRatioDb(const std::vector<double>& a, const std::vector<double>& b);

// How far the harmonic peaks of output lie from those of the true take (the same
// melody sung at the output's pitch), dB: on every 5 ms frame voiced in trueF0 with
// two voiced frames either side, a Hann window of 5 true periods, the highest power
// within half a harmonic spacing of each harmonic from 50 Hz to min(8 kHz, 0.45 fs)
// (floor 80 dB under the take's frame peak), the dB differences with their mean over
// all frames removed, RMS per frame, mean over the frames.
double harmonicEnvelopeDistanceDb(const std::vector<double>& output,
                                  const std::vector<double>& trueTake,
                                  const std::vector<double>& trueF0, int sampleRate);

// The frequency ratio that best maps the formant peaks of a's mean log envelope
// (over frames voiced in both) onto b's, searched on a log-frequency axis between
// 200 Hz and 5 kHz.
double envelopeShiftRatio(const VoiceAnalysis& a, const VoiceAnalysis& b);
// Mean dB difference (b over a) of the mean log envelopes between 200 Hz and 5 kHz.
double envelopeLevelDb(const VoiceAnalysis& a, const VoiceAnalysis& b);
