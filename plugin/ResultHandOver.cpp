/*
 * Passes results between two threads with two atomic numbers and a small ring of slots. The worker
 * fills a slot before it publishes the number; the reader announces a number before it touches the
 * slot. Replaced results stay until the worker sees that they are neither published nor announced.
 */
#include "plugin/ResultHandOver.h"

namespace morvane {

ResultHandOver::Reading ResultHandOver::acquire()
{
    uint64_t generation = published.load();
    for (;;) {
        inUse.store(generation);
        // If 5 replaces 4 just before 4 is announced, the worker may already have freed 4; this
        // second load then returns 5 and the loop announces that instead.
        const uint64_t confirmed = published.load();
        if (confirmed == generation)
            break;
        generation = confirmed; // a newer one arrived meanwhile: announce that one
    }
    if (generation == 0)
        return {nullptr, 0};
    return {slotOf(generation).result.get(), generation};
}

void ResultHandOver::release()
{
    inUse.store(0);
}

void ResultHandOver::publish(std::unique_ptr<RenderResult> result)
{
    // Generations only grow; one whose slot is taken is skipped.
    uint64_t generation = publishedGeneration + 1;
    // With 4 published and 2 still being read, 5 would fall in slot 2, which is taken, so 6 goes
    // into slot 0.
    while (slotOf(generation).result)
        ++generation;
    Slot& slot = slotOf(generation);
    slot.generation = generation;
    slot.result = std::move(result);
    publishedGeneration = generation;
    published.store(generation);
}

const RenderResult* ResultHandOver::current() const
{
    return publishedGeneration == 0 ? nullptr : slotOf(publishedGeneration).result.get();
}

void ResultHandOver::releaseRetired()
{
    const uint64_t reading = inUse.load();
    for (Slot& slot : slots) {
        if (slot.result && slot.generation != publishedGeneration && slot.generation != reading)
            slot.result.reset();
    }
}

bool ResultHandOver::holdsRetired() const
{
    for (const Slot& slot : slots) {
        if (slot.result && slot.generation != publishedGeneration)
            return true;
    }
    return false;
}

} // namespace morvane
