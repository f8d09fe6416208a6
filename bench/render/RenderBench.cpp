// Times whole generations from a WAV file the way the worker runs them.
//
//   render_bench [seconds] [repeats] [case...]
//
// Cases: "default" (the default controls, 6 layers, analysis included),
// "layers16" (16 layers, analysis included), "cached16" (16 layers from the
// cached analysis after a change of controls), "cached2" (the same with 2
// layers, which shows the fixed cost of a generation), "stages" (the analysis and one
// layer's stages timed apart). Prints seconds of work per second of audio and
// the peak resident memory of the process at the end; run one case per process
// to read the memory of that case alone.
#include "AudioTestKit.h"
#include "model/StereoBuffer.h"
#include "model/ParameterSnapshot.h"
#include "render/AnalyzeSource.h"
#include "render/LayerPitch.h"
#include "render/LayerPlan.h"
#include "render/LayerSynthesis.h"
#include "render/RenderGeneration.h"
#include "render/ResultAssembly.h"
#include "render/Room.h"
#include "testvoice/TestVoice.h"

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

using namespace morvane;

namespace {

using Clock = std::chrono::steady_clock;

// Reads the steady clock, so a change of the system time cannot distort a measurement.
double secondsSince(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// A 24-bit WAV of the sung test phrase, repeated to `seconds`.
std::string writeVoice(int rate, double seconds)
{
    const std::string path = "/tmp/morvane-render-bench-" + std::to_string(::getpid()) + ".wav";
    morvane::testkit::writeVoiceWav(path, seconds, rate);
    return path;
}

// Pages the process touched for the first time so far.
long minorFaults()
{
    struct rusage usage;
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_minflt;
}

// Processor time of the whole process (all threads), seconds.
double cpuSeconds()
{
    struct rusage usage;
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec + 1e-6 * (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec);
}

// Takes a copy, so sorting leaves the caller's list in order. Needs at least one value; with an
// even count it returns the upper of the middle two: {1, 2, 3, 4} gives 3.
double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// `cached` means an untimed generation fills the analysis cache first. `voices` is the value given
// to kVoices; with 0 the run is expected to make 6 layers.
struct Case {
    const char* name;
    bool cached;
    float voices;
};

} // namespace

int main(int argc, char** argv)
{
    const double seconds = argc > 1 ? std::atof(argv[1]) : 30.0;
    const int repeats = argc > 2 ? std::atoi(argv[2]) : 3;
    std::vector<std::string> wanted;
    for (int i = 3; i < argc; ++i)
        wanted.emplace_back(argv[i]);
    // "cached2" and "stages" run only when named.
    if (wanted.empty())
        wanted = {"default", "layers16", "cached16"};

    const int rate = 48000;
    // One input file serves all the cases and is removed at the end.
    const std::string path = writeVoice(rate, seconds);
    std::atomic<float> progress{0.0f};
    std::atomic<bool> cancel{false};

    for (const std::string& name : wanted) {
        // Each stage is timed once here; the repeats argument has no effect on this case.
        if (name == "stages") {
            std::unique_ptr<SourceAnalysis> analysis;
            auto start = Clock::now();
            analysis = analyzeSource(path, progress, cancel);
            std::printf("%-10s analysis %.4f s per second of audio\n", "stages", secondsSince(start) / seconds);
            ParameterSnapshot controls = ParameterSnapshot::defaults();
            const LayerPlan plan = planLayers(controls);
            LayerWorkspace workspace;
            // Has to come before the stages, which are handed raw pointers into the workspace's
            // buffers. It sits outside the timers, so its cost is in none of the figures.
            workspace.prepare(*analysis);
            const LayerSpec& layer = plan.layers[1];
            start = Clock::now();
            layerF0(*analysis, plan, layer, workspace.f0.data());
            const double pitch = secondsSince(start);
            start = Clock::now();
            shapeEnvelope(*analysis, plan, layer, workspace);
            const double envelope = secondsSince(start);
            start = Clock::now();
            // Reported as "all with synthesis": a figure for the layer as a whole, not one to add
            // to the pitch and envelope times above.
            renderLayerSignal(*analysis, plan, layer, workspace);
            const double whole = secondsSince(start);
            start = Clock::now();
            placeLayer(*analysis, plan, layer, workspace.voice.data(), workspace.placed.data());
            const double placement = secondsSince(start);
            // The timer starts before the buses are allocated, so that cost is included and spread
            // over the layers by the division below. The same placed signal is added once per
            // layer, each time with that layer's own spec.
            start = Clock::now();
            GroupBuses buses;
            buses.allocate(outputLength(*analysis));
            for (const LayerSpec& each : plan.layers)
                addLayerToBuses(each, workspace.placed.data(), buses);
            const double addition = secondsSince(start) / plan.layerCount;
            RenderResult result;
            // Two interleaved samples per bus frame. The result's buffers and the pre-room signal
            // are sized and zeroed before the next timer starts, so the group mix is not charged
            // for this filling.
            result.original.samples.assign(2 * buses.length, 0.0f);
            StereoSignal preRoom;
            preRoom.left.assign(buses.length, 0.0);
            preRoom.right.assign(buses.length, 0.0);
            StereoSignal mix = preRoom;
            for (StereoBuffer* b : {&result.mix, &result.lowGroup, &result.midGroup, &result.highGroup,
                                    &result.ambience, &result.compareOriginal})
                b->samples.assign(2 * buses.length, 0.0f);
            start = Clock::now();
            mixGroups(*analysis, buses, 30.0, result, preRoom);
            // The mix starts as a copy of the pre-room signal, and the room is then added to it
            // while preRoom is kept for the assembly. The copying counts towards the group mix.
            mix.left = preRoom.left;
            mix.right = preRoom.right;
            const double grouping = secondsSince(start);
            start = Clock::now();
            // The two sides run one after the other, so the room figure is the sum of both.
            addRoomToSide(preRoom, mix.left, RoomSide::Left, analysis->sampleRate, 6, 70.0);
            addRoomToSide(preRoom, mix.right, RoomSide::Right, analysis->sampleRate, 6, 70.0);
            const double room = secondsSince(start);
            start = Clock::now();
            assembleResult(mix, preRoom, buses, *analysis, result);
            const double assembly = secondsSince(start);
            // Every time is divided by the seconds of audio: 0.6 s of work on a 30 s voice prints
            // as 0.02. The bus figure has already been divided by the layer count.
            std::printf("%-10s one layer: pitch %.5f, envelope %.5f, placement %.5f, all with synthesis %.5f,"
                        " into the buses %.5f; group mix %.5f, room %.5f, assembly %.5f s per second of audio\n",
                        "stages", pitch / seconds, envelope / seconds, placement / seconds, whole / seconds,
                        addition / seconds, grouping / seconds, room / seconds, assembly / seconds);
            continue;
        }
        Case c{nullptr, false, 0.0f};
        if (name == "default")
            c = {"default", false, 0.0f};
        else if (name == "layers16")
            c = {"layers16", false, 16.0f};
        else if (name == "cached16")
            c = {"cached16", true, 16.0f};
        else if (name == "cached2")
            c = {"cached2", true, 2.0f};
        else {
            std::fprintf(stderr, "unknown case %s\n", name.c_str());
            return 1;
        }
        std::vector<double> times;
        std::vector<double> cpuTimes;
        long faults = 0;
        for (int r = 0; r < repeats; ++r) {
            // A new, empty cache in each repeat, so the uncached cases pay for the analysis every
            // time and not just in the first.
            std::unique_ptr<SourceAnalysis> cache;
            ParameterSnapshot controls = ParameterSnapshot::defaults();
            controls[kVoices] = c.voices;
            if (c.cached) {
                // Untimed: it fills the cache and its result is dropped. The seed and width are
                // then changed so that the timed call meets the same source with different
                // controls.
                renderGeneration(cache, path, controls, progress, cancel);
                controls[kSeed] = 7;
                controls[kWidth] = 60;
            }
            const auto start = Clock::now();
            const double cpuStart = cpuSeconds();
            const long faultStart = minorFaults();
            // The result lives until the end of the repeat, so freeing it falls outside both the
            // wall and the processor time.
            const RenderResult result = renderGeneration(cache, path, controls, progress, cancel);
            times.push_back(secondsSince(start));
            cpuTimes.push_back(cpuSeconds() - cpuStart);
            // Overwritten on each pass, so the figure printed is the last repeat's, while the
            // times are medians over all of them.
            faults = minorFaults() - faultStart;
            // Checks that the run did the work its name claims: 16.0 must give 16 layers, and 0
            // the default 6. A mismatch is reported but the timing is still printed.
            if (result.layerCount != (c.voices > 0 ? static_cast<int>(c.voices) : 6))
                std::fprintf(stderr, "unexpected layer count %d\n", result.layerCount);
        }
        // Processor time sums all threads, so it can exceed the wall time. Fresh pages are counted
        // as 4096 bytes each: 25600 faults print as 100 MB.
        std::printf("%-10s %.4f s per second of audio (median of %d, best %.4f; processor time %.4f;"
                    " %.0f MB of fresh pages)\n",
                    c.name, median(times) / seconds, repeats,
                    *std::min_element(times.begin(), times.end()) / seconds, median(cpuTimes) / seconds,
                    faults * 4096.0 / (1 << 20));
    }
    struct rusage usage;
    getrusage(RUSAGE_SELF, &usage);
    // Linux gives ru_maxrss in KiB, hence the 1024. It is the highest value since the process
    // started, so it covers every case run before this point.
    std::printf("peak resident memory %.1f MB\n", usage.ru_maxrss / 1024.0);
    std::remove(path.c_str());
    return 0;
}
