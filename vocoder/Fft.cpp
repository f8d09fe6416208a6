#include "vocoder/Fft.h"

#include <fftw3.h>

#include <map>
#include <mutex>
#include <stdexcept>
#include <utility>

namespace {

// The FFTW planner is not thread-safe, but executing a finished plan on other
// arrays of the same alignment is. So every plan is made once, under this lock,
// kept for the life of the process, and executed lock-free from any thread.
struct PlanPair {
  fftw_plan forward;
  fftw_plan inverse;
};

PlanPair sharedPlans(int size) {
  static std::mutex planMutex;
  // Never destroyed: the plans must stay reachable until the process ends, or
  // the leak checker counts the whole cache as lost at exit.
  static std::map<int, PlanPair>& plans = *new std::map<int, PlanPair>();
  std::lock_guard<std::mutex> lock(planMutex);
  auto found = plans.find(size);
  if (found != plans.end()) return found->second;
  double* waveform = fftw_alloc_real(static_cast<size_t>(size));
  fftw_complex* spectrum = fftw_alloc_complex(static_cast<size_t>(size / 2 + 1));
  PlanPair pair;
  pair.forward = fftw_plan_dft_r2c_1d(size, waveform, spectrum, FFTW_ESTIMATE);
  pair.inverse = fftw_plan_dft_c2r_1d(size, spectrum, waveform, FFTW_ESTIMATE);
  fftw_free(waveform);
  fftw_free(spectrum);
  if (pair.forward == nullptr || pair.inverse == nullptr)
    throw std::runtime_error("FFT plan failed");
  plans.emplace(size, pair);
  return pair;
}

}  // namespace

Fft::Fft(int size) : size_(size) {
  if (size < 2 || size % 2 != 0) throw std::invalid_argument("FFT size must be even");
  PlanPair pair = sharedPlans(size);
  forwardPlan_ = pair.forward;
  inversePlan_ = pair.inverse;
  // fftw_alloc_* gives the same SIMD alignment the plans were made with.
  waveform_ = fftw_alloc_real(static_cast<size_t>(size));
  spectrum_ = reinterpret_cast<std::complex<double>*>(
      fftw_alloc_complex(static_cast<size_t>(size / 2 + 1)));
  if (waveform_ == nullptr || spectrum_ == nullptr) {
    fftw_free(waveform_);
    fftw_free(spectrum_);
    throw std::bad_alloc();
  }
  for (int i = 0; i < size; ++i) waveform_[i] = 0.0;
  for (int i = 0; i < size / 2 + 1; ++i) spectrum_[i] = 0.0;
}

Fft::~Fft() {
  fftw_free(waveform_);
  fftw_free(spectrum_);
}

void Fft::forward() {
  fftw_execute_dft_r2c(static_cast<fftw_plan>(forwardPlan_), waveform_,
                       reinterpret_cast<fftw_complex*>(spectrum_));
}

void Fft::inverse() {
  fftw_execute_dft_c2r(static_cast<fftw_plan>(inversePlan_),
                       reinterpret_cast<fftw_complex*>(spectrum_), waveform_);
}
