// road-compare: does a recording of the plug-in's output sound like a reference
// file? Used by the user-road window test to compare what jack_rec captured with
// the mix, the stems and the voice on disk.
//
//   road-compare CAPTURE.wav REFERENCE.wav [--minus OTHER.wav]
//                [--stretch whole|heard] [--min-correlation R] [--max-correlation R]
//                [--max-level-db D] [--expect-start F --tolerance T] [--input-around]
//
// The reference (minus OTHER, sample by sample, when given) is slid along the
// capture to the whole-sample offset where the two agree best (cross-correlation
// of both channels through an FFT). Over the compared stretch it then measures
// the normalised correlation (1 = the same waveform, whatever the level) and the
// level of the capture against the reference in dB.
//
// The stretch is either
//   whole: the whole reference, which must lie inside the capture (the input
//          that plays around it is not compared), or
//   heard: everything audible in the capture (the input was silent), so that
//          sound that the reference does not have at that place counts against it.
// For "heard" it also says where in the reference the audible part starts, as a
// fraction of the reference's length (0 = its first frame, 1 = its last).
// --input-around (with "whole") asks that the capture is not silent before and
// after the reference: the input the plug-in passes through when it does not
// play its result was really there, so matching the reference means the result
// replaced it.
//
// Prints one line of figures; exits 0 when every check given holds, 1 when one
// fails (saying which), 2 on a usage or file error.
#include "audio/WavReader.h"

#include <fftw3.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>
#include <vector>

namespace {

using morvane::StereoBuffer;

// Below this a recorded sample counts as silence: a few steps of 24-bit PCM.
constexpr double kHeardThreshold = 4.0e-6;

struct Options {
    std::string capture;
    std::string reference;
    std::string minus;
    bool heard = false;
    double minCorrelation = -2.0;
    double maxCorrelation = 2.0;
    double maxLevelDb = -1.0;
    double expectStart = -1.0;
    double tolerance = 0.01;
    bool inputAround = false;
};

[[noreturn]] void usage(const char* problem)
{
    std::fprintf(stderr,
                 "road-compare: %s\n"
                 "usage: road-compare CAPTURE.wav REFERENCE.wav [--minus OTHER.wav]\n"
                 "         [--stretch whole|heard] [--min-correlation R] [--max-correlation R]\n"
                 "         [--max-level-db D] [--expect-start F [--tolerance T]] [--input-around]\n",
                 problem);
    std::exit(2);
}

double number(const char* text)
{
    char* end = nullptr;
    const double value = std::strtod(text, &end);
    if (end == text || *end != '\0' || !std::isfinite(value))
        usage("not a number after an option");
    return value;
}

Options parse(int argc, char** argv)
{
    Options o;
    std::vector<std::string> files;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        const bool hasValue = i + 1 < argc;
        if (a == "--minus" && hasValue)
            o.minus = argv[++i];
        else if (a == "--stretch" && hasValue) {
            const std::string s = argv[++i];
            if (s != "whole" && s != "heard")
                usage("--stretch takes whole or heard");
            o.heard = s == "heard";
        } else if (a == "--min-correlation" && hasValue)
            o.minCorrelation = number(argv[++i]);
        else if (a == "--max-correlation" && hasValue)
            o.maxCorrelation = number(argv[++i]);
        else if (a == "--max-level-db" && hasValue)
            o.maxLevelDb = number(argv[++i]);
        else if (a == "--expect-start" && hasValue)
            o.expectStart = number(argv[++i]);
        else if (a == "--tolerance" && hasValue)
            o.tolerance = number(argv[++i]);
        else if (a == "--input-around")
            o.inputAround = true;
        else if (a.size() > 1 && a[0] == '-')
            usage(("unknown option or missing value: " + a).c_str());
        else
            files.push_back(a);
    }
    if (files.size() != 2)
        usage("needs a capture and a reference");
    if (o.inputAround && o.heard)
        usage("--input-around goes with --stretch whole");
    o.capture = files[0];
    o.reference = files[1];
    return o;
}

StereoBuffer load(const std::string& path)
{
    try {
        return morvane::readWavFile(path);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "road-compare: %s: %s\n", path.c_str(), error.what());
        std::exit(2);
    }
}

// Energy of both channels over frames [first, last), from running sums.
struct EnergySums {
    std::vector<double> sums;
    explicit EnergySums(const StereoBuffer& b, size_t first, size_t last) : sums(last - first + 1, 0.0)
    {
        for (size_t n = first; n < last; ++n) {
            const double l = b.samples[2 * n], r = b.samples[2 * n + 1];
            sums[n - first + 1] = sums[n - first] + l * l + r * r;
        }
    }
    double over(long first, long last) const
    {
        return sums[static_cast<size_t>(last)] - sums[static_cast<size_t>(first)];
    }
};

// Offset d (capture frame = reference frame + d) where the capture frames
// [capFirst, capLast) and the reference agree best: the largest normalised
// cross-correlation of both channels (through an FFT) among the offsets where
// one lies wholly inside the other: the capture inside the reference when
// `captureInside`, else the reference inside the capture. False when there is
// no such offset (the one is longer than the other, or nowhere nearly as loud).
bool bestOffset(const StereoBuffer& cap, size_t capFirst, size_t capLast, const StereoBuffer& ref,
                bool captureInside, long& offset)
{
    const long nc = static_cast<long>(capLast - capFirst);
    const long nr = static_cast<long>(ref.frameCount());
    const long lowest = captureInside ? -(nr - nc) : 0;
    const long highest = captureInside ? 0 : nc - nr;
    if (lowest > highest)
        return false;

    size_t n = 1;
    while (n < static_cast<size_t>(nc + nr))
        n *= 2;
    const size_t bins = n / 2 + 1;
    std::vector<double> time(n);
    std::vector<std::complex<double>> capSpectrum(bins), refSpectrum(bins), sum(bins);
    fftw_plan forwardCap = fftw_plan_dft_r2c_1d(static_cast<int>(n), time.data(),
                                                reinterpret_cast<fftw_complex*>(capSpectrum.data()),
                                                FFTW_ESTIMATE);
    fftw_plan forwardRef = fftw_plan_dft_r2c_1d(static_cast<int>(n), time.data(),
                                                reinterpret_cast<fftw_complex*>(refSpectrum.data()),
                                                FFTW_ESTIMATE);
    for (size_t c = 0; c < 2; ++c) {
        std::fill(time.begin(), time.end(), 0.0);
        for (long k = 0; k < nc; ++k)
            time[static_cast<size_t>(k)] = cap.samples[2 * (capFirst + static_cast<size_t>(k)) + c];
        fftw_execute(forwardCap);
        std::fill(time.begin(), time.end(), 0.0);
        for (long k = 0; k < nr; ++k)
            time[static_cast<size_t>(k)] = ref.samples[2 * static_cast<size_t>(k) + c];
        fftw_execute(forwardRef);
        for (size_t k = 0; k < bins; ++k)
            sum[k] += capSpectrum[k] * std::conj(refSpectrum[k]);
    }
    fftw_plan backward = fftw_plan_dft_c2r_1d(static_cast<int>(n),
                                              reinterpret_cast<fftw_complex*>(sum.data()),
                                              time.data(), FFTW_ESTIMATE);
    fftw_execute(backward);
    fftw_destroy_plan(forwardCap);
    fftw_destroy_plan(forwardRef);
    fftw_destroy_plan(backward);

    // time[d] is the cross-correlation at offset d, time[n + d] at a negative d;
    // it is divided by the root energy of the part of the longer signal that the
    // shorter one covers at that offset (the shorter one's energy is the same
    // for every candidate), so a loud passage elsewhere does not win. A part 60 dB
    // below the shorter signal cannot be what it matches; it is skipped, as there
    // the division would only blow up the rounding noise of the transform.
    const EnergySums capEnergy(cap, capFirst, capLast);
    const EnergySums refEnergy(ref, 0, static_cast<size_t>(nr));
    const double shorterEnergy = captureInside ? capEnergy.over(0, nc) : refEnergy.over(0, nr);
    double bestScore = -1e300;
    bool found = false;
    for (long d = lowest; d <= highest; ++d) {
        const double energy = captureInside ? refEnergy.over(-d, -d + nc) : capEnergy.over(d, d + nr);
        if (energy < 1e-6 * shorterEnergy)
            continue;
        const double value = time[d >= 0 ? static_cast<size_t>(d) : n - static_cast<size_t>(-d)];
        const double score = value / std::sqrt(energy);
        if (score > bestScore) {
            found = true;
            bestScore = score;
            offset = d + static_cast<long>(capFirst);
        }
    }
    return found;
}

} // namespace

int main(int argc, char** argv)
{
    const Options o = parse(argc, argv);
    const StereoBuffer cap = load(o.capture);
    StereoBuffer ref = load(o.reference);
    if (!o.minus.empty()) {
        const StereoBuffer minus = load(o.minus);
        if (minus.sampleRate != ref.sampleRate || minus.samples.size() != ref.samples.size()) {
            std::fprintf(stderr, "road-compare: %s and %s differ in rate or length\n",
                         o.reference.c_str(), o.minus.c_str());
            return 2;
        }
        for (size_t i = 0; i < ref.samples.size(); ++i)
            ref.samples[i] -= minus.samples[i];
    }
    if (cap.sampleRate != ref.sampleRate) {
        std::fprintf(stderr, "road-compare: the capture runs at %d Hz, the reference at %d Hz\n",
                     cap.sampleRate, ref.sampleRate);
        return 2;
    }
    const size_t nc = cap.frameCount();
    const size_t nr = ref.frameCount();
    const double rate = cap.sampleRate;

    // Audible extent of the capture.
    size_t heardFirst = nc, heardLast = 0;
    for (size_t n = 0; n < nc; ++n) {
        const double loudest = std::max(std::fabs(cap.samples[2 * n]), std::fabs(cap.samples[2 * n + 1]));
        if (loudest > kHeardThreshold) {
            heardFirst = std::min(heardFirst, n);
            heardLast = n + 1;
        }
    }
    if (heardLast == 0) {
        std::printf("FAIL: the capture is silent\n");
        return 1;
    }

    long offset = 0;
    long first, last; // compared capture frames
    if (o.heard) {
        if (!bestOffset(cap, heardFirst, heardLast, ref, true, offset)) {
            std::printf("FAIL: no stretch of the reference (%.2f s) is as long and nearly as "
                        "loud as the %.2f s heard\n",
                        static_cast<double>(nr) / rate,
                        static_cast<double>(heardLast - heardFirst) / rate);
            return 1;
        }
        first = static_cast<long>(heardFirst);
        last = static_cast<long>(heardLast);
    } else {
        if (!bestOffset(cap, 0, nc, ref, false, offset)) {
            std::printf("FAIL: the capture (%.2f s) is shorter than the reference (%.2f s) "
                        "or silent where it would hold it\n",
                        static_cast<double>(nc) / rate, static_cast<double>(nr) / rate);
            return 1;
        }
        first = offset;
        last = offset + static_cast<long>(nr);
    }

    double product = 0, capEnergy = 0, refEnergy = 0;
    for (long n = first; n < last; ++n) {
        const long k = n - offset;
        for (size_t c = 0; c < 2; ++c) {
            const double x = cap.samples[2 * static_cast<size_t>(n) + c];
            const double r = k >= 0 && k < static_cast<long>(nr) ? ref.samples[2 * static_cast<size_t>(k) + c] : 0.0;
            product += x * r;
            capEnergy += x * x;
            refEnergy += r * r;
        }
    }
    const double correlation = capEnergy > 0 && refEnergy > 0 ? product / std::sqrt(capEnergy * refEnergy) : 0.0;
    const double levelDb = refEnergy > 0 ? 10.0 * std::log10(std::max(capEnergy, 1e-300) / refEnergy) : 999.0;
    const double span = nr > 1 ? static_cast<double>(nr - 1) : 1.0;
    const double startFraction = static_cast<double>(first - offset) / span;
    const double endFraction = static_cast<double>(last - 1 - offset) / span;

    std::printf("correlation %.5f  level %+.2f dB  stretch %.2f s  reference %.3f to %.3f  offset %.3f s\n",
                correlation, levelDb, static_cast<double>(last - first) / rate, startFraction,
                endFraction, static_cast<double>(offset) / rate);

    bool ok = true;
    if (o.inputAround) {
        double energy = 0;
        size_t frames = 0;
        for (long n = 0; n < static_cast<long>(nc); ++n) {
            if (n >= first && n < last)
                continue;
            const size_t i = 2 * static_cast<size_t>(n);
            energy += 0.5 * (cap.samples[i] * cap.samples[i] + cap.samples[i + 1] * cap.samples[i + 1]);
            ++frames;
        }
        const double rms = frames > 0 ? std::sqrt(energy / static_cast<double>(frames)) : 0.0;
        std::printf("around the stretch: %.2f s of input at %.1f dBFS RMS\n",
                    static_cast<double>(frames) / rate, 20.0 * std::log10(std::max(rms, 1e-12)));
        if (frames < static_cast<size_t>(0.1 * rate) || rms < 1e-3) {
            std::printf("FAIL: no input heard around the stretch\n");
            ok = false;
        }
    }
    auto fail = [&ok](const char* what, double got, double limit) {
        std::printf("FAIL: %s %.5f, limit %.5f\n", what, got, limit);
        ok = false;
    };
    if (correlation < o.minCorrelation)
        fail("correlation below", correlation, o.minCorrelation);
    if (correlation > o.maxCorrelation)
        fail("correlation above", correlation, o.maxCorrelation);
    if (o.maxLevelDb >= 0 && std::fabs(levelDb) > o.maxLevelDb)
        fail("level difference (dB)", levelDb, o.maxLevelDb);
    if (o.expectStart >= 0 && std::fabs(startFraction - o.expectStart) > o.tolerance)
        fail("stretch starts at fraction", startFraction, o.expectStart);
    return ok ? 0 : 1;
}
