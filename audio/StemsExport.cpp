#include "audio/StemsExport.h"

#include "audio/MixExport.h"
#include "audio/WavWriter.h"
#include "model/Messages.h"

#include <cerrno>
#include <stdexcept>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace morvane {

namespace {

// Read by the user beside the stems; five lines, 522 bytes.
static constexpr char kGuideText[] =
    "Morvane Corlinde 0.2.0\n"
    "Importa todos los WAV en el mismo inicio, a ganancia 0 dB, sin normalizar individualmente.\n"
    "01 Original + 02 Graves + 03 Medias + 04 Agudas + 05 Ambiente reconstruyen 00 Ensamble "
    "(salvo redondeo PCM24).\n"
    "Graves, Medias y Agudas son grupos de capas sinteticas, no cantantes reales separados. "
    "En unisono se distribuyen por capas; en octavas y armonias se agrupan segun el registro.\n"
    "Si un grupo esta vacio o silenciado, su WAV contiene silencio. No sumes 00 a las pistas "
    "01-05: duplicarias el resultado.\n";
static constexpr size_t kGuideBytes = sizeof kGuideText - 1;
static_assert(kGuideBytes == 522, "the stems guide is 522 bytes");

[[noreturn]] void fail(const char* message) { throw std::runtime_error(message); }

void writeGuide(const std::string& path) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) fail(msg::kStemsGuideCreate);
    ssize_t written;
    do {
        written = ::write(fd, kGuideText, kGuideBytes);
    } while (written < 0 && errno == EINTR);
    const bool closed = ::close(fd) == 0;
    if (!closed || written != static_cast<ssize_t>(kGuideBytes)) fail(msg::kStemsGuideIncomplete);
}

} // namespace

void exportStems(const std::string& folder, const RenderResult& result, bool noRoom, float gain) {
    // Taking the room out can refuse a malformed result; do it before the folder exists.
    StereoBuffer dryMix;
    if (noRoom) dryMix = mixWithoutRoom(result);

    if (::mkdir(folder.c_str(), 0700) != 0) fail(msg::kStemsFolderExists);
    const std::string prefix = folder + "/";

    writeWavFile(prefix + "00-Ensamble.wav", noRoom ? dryMix : result.mix, gain);
    dryMix = StereoBuffer();
    writeWavFile(prefix + "01-Original.wav", result.original, gain);
    writeWavFile(prefix + "02-Graves.wav", result.lowGroup, gain);
    writeWavFile(prefix + "03-Medias.wav", result.midGroup, gain);
    writeWavFile(prefix + "04-Agudas.wav", result.highGroup, gain);
    if (noRoom) {
        // The room stem stays full length so the folder still lines up and adds up.
        StereoBuffer silence;
        silence.sampleRate = result.ambience.sampleRate;
        silence.samples.assign(result.ambience.samples.size(), 0.0f);
        writeWavFile(prefix + "05-Ambiente.wav", silence, gain);
    } else {
        writeWavFile(prefix + "05-Ambiente.wav", result.ambience, gain);
    }

    writeGuide(prefix + "LEEME.txt");
}

} // namespace morvane
