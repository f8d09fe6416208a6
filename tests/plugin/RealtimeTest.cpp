// The audio callback never allocates and never locks: every C++ allocation and
// every mutex lock made on the thread that runs `run` is counted while it runs,
// through the whole audition feature set and while the worker generates. Through
// the framework, so that the glue's reports to the host are counted too.
#include "VoiceFixture.h"

#include "model/ParameterTable.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <pthread.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <thread>

namespace {

thread_local bool insideRun = false;
std::atomic<long> allocationsInRun{0};
std::atomic<long> locksInRun{0};

void* countedAllocation(std::size_t size)
{
    if (insideRun)
        allocationsInRun.fetch_add(1);
    if (void* p = std::malloc(size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}

} // namespace

void* operator new(std::size_t size) { return countedAllocation(size); }
void* operator new[](std::size_t size) { return countedAllocation(size); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

extern "C" int pthread_mutex_lock(pthread_mutex_t* mutex)
{
    using LockFunction = int (*)(pthread_mutex_t*);
    static const LockFunction real = reinterpret_cast<LockFunction>(dlsym(RTLD_NEXT, "pthread_mutex_lock"));
    if (insideRun)
        locksInRun.fetch_add(1);
    return real(mutex);
}

using namespace morvane;
using namespace morvane::test;

namespace {

void runCounted(PluginHarness& h, uint32_t frames)
{
    static float in[2][8192], out[2][8192];
    const float* ins[2] = {in[0], in[1]};
    float* outs[2] = {out[0], out[1]};
    insideRun = true;
    h.host().run(ins, outs, frames);
    insideRun = false;
}

TEST(Realtime, TheAudioCallbackNeitherAllocatesNorLocks)
{
    ScratchDir folder;
    const std::string voice = folder / "voz.wav";
    writeVoiceWav(voice, 1.0, 16000);

    // The probe itself works: a lock and an allocation inside the window are seen.
    insideRun = true;
    { std::mutex m; std::lock_guard<std::mutex> lock(m); delete new int(1); }
    insideRun = false;
    ASSERT_EQ(locksInRun.exchange(0), 1);
    ASSERT_EQ(allocationsInRun.exchange(0), 1);

    PluginHarness h(44100.0, 512);
    h.requests.reserve(100000);
    h.host().activate();
    runCounted(h, 512); // before any result: pass-through

    h.command("source", voice.c_str());
    ASSERT_EQ(generate(h), StatusCode::Ready);
    h.set(kPlay, 1.0f);
    h.set(kLoop, 1.0f);
    for (int block = 0; block < 400; ++block) {
        const uint32_t frames = static_cast<uint32_t>(1 + (block * 97) % 1024);
        if (block == 50) h.set(kCompare, 1.0f);
        if (block == 100) h.set(kNoRoom, 1.0f);
        if (block == 150) h.command("seek", "0.9");
        if (block == 200) h.set(kLoop, 0.0f);
        if (block == 250) { h.set(kPlay, 1.0f); h.set(kOutput, -12.0f); }
        if (block == 300) h.command("generate", "2"); // the worker replaces the result meanwhile
        runCounted(h, frames);
    }
    h.waitFor([&] { return h.status() != StatusCode::Generating; }, 60.0);
    for (int block = 0; block < 50; ++block)
        runCounted(h, 256);

    EXPECT_EQ(allocationsInRun.load(), 0);
    EXPECT_EQ(locksInRun.load(), 0);
}

} // namespace
