/*
 * Counts the heap the process holds by replacing global new and delete with malloc-backed
 * versions. They add and subtract each block's usable size, which can exceed the size asked for,
 * and keep the highest total seen in g_peak. A HeapMeter resets that peak to the current total and
 * reports how far it rose.
 */
#include "tests/support/HeapMeter.h"

#include <malloc.h>

#include <atomic>
#include <cstdlib>
#include <new>

namespace {

std::atomic<std::size_t> g_held{0};
std::atomic<std::size_t> g_peak{0};

void noteAllocated(std::size_t bytes)
{
    const std::size_t held = g_held.fetch_add(bytes, std::memory_order_relaxed) + bytes;
    std::size_t peak = g_peak.load(std::memory_order_relaxed);
    // The peak is raised only while this total is higher. A failed exchange reloads peak, so a
    // larger value stored by another thread is kept.
    while (held > peak && !g_peak.compare_exchange_weak(peak, held, std::memory_order_relaxed)) {
    }
}

} // namespace

// The array and nothrow forms of the standard library call these.
void* operator new(std::size_t size)
{
    // A zero-byte request still gets a distinct block, as operator new must return one.
    void* block = std::malloc(size == 0 ? 1 : size);
    if (!block)
        throw std::bad_alloc();
    noteAllocated(malloc_usable_size(block));
    return block;
}

void operator delete(void* block) noexcept
{
    if (!block)
        return;
    g_held.fetch_sub(malloc_usable_size(block), std::memory_order_relaxed);
    std::free(block);
}

void operator delete(void* block, std::size_t) noexcept
{
    ::operator delete(block);
}

namespace ostrel::test {

HeapMeter::HeapMeter() : m_start(g_held.load())
{
    g_peak.store(m_start);
}

std::size_t HeapMeter::peakBytes() const
{
    const std::size_t peak = g_peak.load();
    return peak > m_start ? peak - m_start : 0;
}

} // namespace ostrel::test
