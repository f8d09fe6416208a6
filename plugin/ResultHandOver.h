// The road of a finished result from the worker to the audio thread, without a
// lock on either side.
//
// Every published result gets a generation number (1, 2, 3 ...; 0 means none)
// that names it for good: an address can come back once a result is freed, a
// generation never does. Generation g lives in slot g % kSlots. The audio thread
// announces the generation it reads in `inUse` and confirms that it is still the
// published one; the worker frees a replaced result only when it is not the
// announced one, and a replaced result is never published again, so once the
// worker has seen `inUse` name something else the audio thread can no longer
// start reading it. All loads and stores are sequentially consistent.
#pragma once

#include "model/RenderResult.h"

#include <atomic>
#include <cstdint>
#include <memory>

namespace morvane {

class ResultHandOver {
public:
    // What one audio block reads: the result (null when none is published) and
    // its generation (0 when none).
    struct Reading {
        const RenderResult* result;
        uint64_t generation;
    };

    // Audio thread, at the start of a block: the published result, announced so
    // that the worker leaves it alone until release().
    Reading acquire();
    // Audio thread, at the end of the block.
    void release();

    // Worker thread. Makes `result` the published one; the one it replaces is
    // kept until releaseRetired() finds the audio thread off it. Needs a free
    // slot: with releaseRetired() between any two publications, at most the
    // published result and the one the audio thread reads hold a slot.
    void publish(std::unique_ptr<RenderResult> result);
    // Worker thread: the published result, or null. Only this thread replaces
    // it, so it stays valid until the worker's next publish().
    const RenderResult* current() const;
    // Worker thread: frees every replaced result the audio thread is not
    // reading. At most one (the one being read) is kept.
    void releaseRetired();
    // Worker thread: whether a replaced result is still kept.
    bool holdsRetired() const;

private:
    // The published result, one the audio thread may still read, and room to
    // publish the next one.
    static constexpr uint64_t kSlots = 3;

    struct Slot {
        uint64_t generation = 0;
        std::unique_ptr<RenderResult> result;
    };

    Slot& slotOf(uint64_t generation) { return slots[generation % kSlots]; }
    const Slot& slotOf(uint64_t generation) const { return slots[generation % kSlots]; }

    // Written by the worker only while the audio thread cannot reach them: a
    // slot is filled before its generation is published, and emptied once it
    // is neither published nor announced.
    Slot slots[kSlots];
    std::atomic<uint64_t> published{0}; // worker writes, audio thread reads
    std::atomic<uint64_t> inUse{0};     // audio thread writes, worker reads
    uint64_t publishedGeneration = 0;   // the worker's own copy of `published`
};

} // namespace morvane
