/*
 * Builds the inputs for render tests and measures what comes out. The voice generators return mono
 * floats that writeFloatWav can store with one channel, while measurePitch and energy read
 * interleaved stereo, two floats per frame. The WAV is assembled completely in memory and then
 * written in one go, so its sizes are known before the header is laid down. The functions share no
 * state and can be called in any order.
 */
#include "RenderTestKit.h"

#include "model/Presets.h"
#include "testvoice/TestVoice.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <filesystem>

namespace morvane::rendertest {

namespace {

// Appends the low byte first, as WAV requires, whatever the host's byte order; bits above the
// lowest 16 are dropped. Through put32, 0x12345678 becomes 78 56 34 12.
void put16(std::string& out, uint32_t v)
{
    out.push_back(static_cast<char>(v & 0xff));
    out.push_back(static_cast<char>((v >> 8) & 0xff));
}

void put32(std::string& out, uint32_t v)
{
    put16(out, v & 0xffff);
    put16(out, v >> 16);
}

} // namespace

void writeFloatWav(const std::string& path, int sampleRate, int channels, const std::vector<float>& samples)
{
    const uint32_t dataBytes = static_cast<uint32_t>(samples.size() * 4);
    std::string out = "RIFF";
    // The RIFF size leaves out its own first 8 bytes: 4 for "WAVE", 24 for the format chunk and 8
    // for the data header make 36.
    put32(out, 36 + dataBytes);
    out += "WAVEfmt ";
    put32(out, 16);
    put16(out, 3); // IEEE float
    put16(out, static_cast<uint32_t>(channels));
    put32(out, static_cast<uint32_t>(sampleRate));
    put32(out, static_cast<uint32_t>(sampleRate * channels * 4));
    put16(out, static_cast<uint32_t>(channels * 4));
    put16(out, 32);
    out += "data";
    put32(out, dataBytes);
    for (float x : samples) {
        uint32_t bits;
        // Copies the bit pattern instead of converting the value; put32 then fixes the byte order.
        std::memcpy(&bits, &x, 4);
        put32(out, bits);
    }
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file || std::fwrite(out.data(), 1, out.size(), file) != out.size())
        throw std::runtime_error("cannot write " + path);
    std::fclose(file);
}

std::vector<float> sungVoice(int sampleRate, double seconds, double peak)
{
    TestVoiceOptions options;
    options.melody = TestMelody::SungPhrase;
    options.seconds = seconds;
    options.peak = peak;
    const TestVoice voice = makeTestVoice(sampleRate, options);
    // The voice may differ in length from the request: a longer one is cut, a shorter one is
    // returned as it is.
    const size_t frames = std::min(voice.samples.size(), static_cast<size_t>(seconds * sampleRate));
    std::vector<float> out(frames);
    for (size_t n = 0; n < frames; ++n)
        out[n] = static_cast<float>(voice.samples[n]);
    return out;
}

std::vector<float> steadyVowel(int sampleRate, double seconds, double hz, double peak)
{
    const size_t frames = static_cast<size_t>(seconds * sampleRate);
    std::vector<double> x(frames, 0.0);
    // Harmonics stop below 0.45 of the rate so that none alias. For 440 Hz at 16000 Hz the limit
    // is 7200 Hz, which admits 16 harmonics, the last at 7040 Hz.
    for (int k = 1; k * hz < 0.45 * sampleRate; ++k) {
        const double amplitude = std::sqrt(testVowelPower(0, k * hz)) / k;
        for (size_t n = 0; n < frames; ++n)
            x[n] += amplitude * std::sin(2.0 * M_PI * k * hz * n / sampleRate + 0.3 * k);
    }
    double top = 0.0;
    for (double v : x)
        top = std::max(top, std::fabs(v));
    const size_t fade = static_cast<size_t>(0.03 * sampleRate);
    std::vector<float> out(frames);
    for (size_t n = 0; n < frames; ++n) {
        // The ramp is zero at the first and last sample and reaches 1 after 30 ms, 480 samples at
        // 16000 Hz. It is applied after scaling by the unfaded peak, so the fades do not alter the
        // level of the steady part.
        const double ramp = std::min({1.0, double(n) / fade, double(frames - 1 - n) / fade});
        out[n] = static_cast<float>(peak * x[n] / top * ramp);
    }
    return out;
}

ParameterSnapshot programSnapshot(unsigned p)
{
    ParameterSnapshot s = ParameterSnapshot::defaults();
    for (uint32_t index : kProgramParameterOrder)
        s[index] = programValue(p, index);
    return s;
}

double measurePitch(const StereoBuffer& buffer, size_t from, size_t to, double lowHz, double highHz)
{
    // A Hann-windowed DFT evaluated directly on a fine frequency grid, then a
    // parabola through the three best points on the log magnitude.
    const size_t n = to - from;
    std::vector<double> x(n);
    for (size_t i = 0; i < n; ++i) {
        const double w = 0.5 - 0.5 * std::cos(2.0 * M_PI * i / (n - 1));
        x[i] = w * 0.5 * (buffer.samples[2 * (from + i)] + buffer.samples[2 * (from + i) + 1]);
    }
    const double fs = buffer.sampleRate;
    auto magnitude = [&](double hz) {
        std::complex<double> sum = 0.0;
        const std::complex<double> step = std::polar(1.0, -2.0 * M_PI * hz / fs);
        std::complex<double> phasor = 1.0;
        for (size_t i = 0; i < n; ++i) {
            sum += x[i] * phasor;
            phasor *= step;
            // Repeated multiplication lets rounding errors change the phasor's length, so it is
            // pulled back to 1 at intervals.
            if (i % 1024 == 0)
                phasor /= std::abs(phasor);
        }
        return std::log(std::abs(sum) + 1e-30);
    };
    // A quarter of the DFT bin spacing: one second of audio gives steps of 0.25 Hz.
    const double coarse = fs / n / 4.0;
    double bestHz = lowHz;
    double best = -1e300;
    for (double hz = lowHz; hz <= highHz; hz += coarse) {
        const double m = magnitude(hz);
        if (m > best) {
            best = m;
            bestHz = hz;
        }
    }
    // The neighbours may lie one step outside the requested range, so a peak at its edge can still
    // be interpolated.
    const double a = magnitude(bestHz - coarse), c = magnitude(bestHz + coarse);
    const double denominator = a - 2.0 * best + c;
    // With logs of -2, 0 and -1 the shift is 0.5 * -1 / -3, a sixth of a step upwards. Without a
    // downward curve the grid point stands; silence therefore returns lowHz.
    const double shift = denominator < 0.0 ? 0.5 * (a - c) / denominator : 0.0;
    return bestHz + shift * coarse;
}

double energy(const std::vector<float>& samples, size_t frames)
{
    double sum = 0.0;
    for (size_t i = 0; i < frames; ++i)
        sum += 0.5 * (double(samples[2 * i]) * samples[2 * i] + double(samples[2 * i + 1]) * samples[2 * i + 1]);
    return sum;
}

} // namespace morvane::rendertest
