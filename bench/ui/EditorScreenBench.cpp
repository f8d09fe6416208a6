// What the editor spends on each 16 ms idle tick to decide whether to redraw:
// reading one "info" report and comparing the frame it would draw with the one
// on screen, for an editor at rest (nothing changed) and for one whose result
// is playing (the playhead moved), with a full 200-peak waveform.
#include "ui/EditorScreen.h"
#include "ui/EditorSync.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

using namespace morvane;

EditorState playingEditor()
{
    EditorState state;
    std::string wave;
    for (int i = 0; i < 200; ++i)
        wave += std::to_string((i % 17) / 17.0) + " ";
    onStateChanged(state, "source", "/voces/toma1.wav");
    onStateChanged(state, "wave", wave.c_str());
    onStateChanged(state, "info", "3 100 0 4.6 0 1 ");
    return state;
}

void atRest(benchmark::State& bench)
{
    EditorState state = playingEditor();
    EditorScreen screen;
    screen.draw(state, 760, 634);
    for (auto _ : bench) {
        onStateChanged(state, "info", "3 100 0 4.6 0 1 ");
        benchmark::DoNotOptimize(screen.needsRepaint(state, 760, 634));
    }
}
BENCHMARK(atRest);

void playheadMoving(benchmark::State& bench)
{
    EditorState state = playingEditor();
    EditorScreen screen;
    screen.draw(state, 760, 634);
    const std::string reports[2] = {"3 100 40.1 4.6 0 1 ", "3 100 40.4 4.6 0 1 "};
    int tick = 0;
    for (auto _ : bench) {
        onStateChanged(state, "info", reports[++tick % 2].c_str());
        const bool redraw = screen.needsRepaint(state, 760, 634);
        if (redraw)
            screen.draw(state, 760, 634);
        benchmark::DoNotOptimize(redraw);
    }
}
BENCHMARK(playheadMoving);

} // namespace

BENCHMARK_MAIN();
