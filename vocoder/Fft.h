#pragma once

#include <complex>

// Real FFT of one size with its own aligned work buffers. The FFTW plans behind it
// are made once per size for the whole process and shared: constructing an Fft is
// cheap after the first one of its size, and any number of Fft objects may run at
// once on different threads. One object is used by one thread at a time; it never
// allocates after construction.
class Fft {
public:
  explicit Fft(int size);
  ~Fft();
  Fft(const Fft&) = delete;
  Fft& operator=(const Fft&) = delete;

  int size() const { return size_; }
  int bins() const { return size_ / 2 + 1; }

  // size real samples: input of forward(), output of inverse().
  double* waveform() { return waveform_; }
  // size / 2 + 1 bins, 0 Hz to Nyquist: output of forward(), input of inverse().
  std::complex<double>* spectrum() { return spectrum_; }

  // waveform -> spectrum, unnormalised.
  void forward();
  // spectrum -> waveform, unnormalised (the result is size times the signal).
  // Overwrites the spectrum.
  void inverse();

private:
  int size_;
  double* waveform_;
  std::complex<double>* spectrum_;
  void* forwardPlan_;
  void* inversePlan_;
};
