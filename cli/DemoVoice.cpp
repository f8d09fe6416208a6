// morvane-demo-voice OUT.wav: writes the bundled demo voice, a short sung phrase
// made by our own test-voice generator, as a 24-bit stereo WAV.
#include "audio/WavWriter.h"
#include "model/StereoBuffer.h"
#include "testvoice/TestVoice.h"

#include <cstdio>
#include <exception>

int main(int argc, char** argv)
{
    if (argc != 2 || argv[1][0] == '\0') {
        std::fprintf(stderr, "Uso: morvane-demo-voice SALIDA.wav\n");
        return 2;
    }
    // 44.1 kHz, the rate most recordings arrive at.
    const TestVoice voice = makeSungPhrase(44100);
    morvane::StereoBuffer audio;
    audio.sampleRate = voice.sampleRate;
    audio.samples.reserve(2 * voice.samples.size());
    for (double sample : voice.samples) {
        audio.samples.push_back(static_cast<float>(sample));
        audio.samples.push_back(static_cast<float>(sample));
    }
    try {
        morvane::writeWavFile(argv[1], audio, 1.0f);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }
    return 0;
}
