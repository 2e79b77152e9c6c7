#pragma once

#include <cstddef>

namespace ostrel::test {

// Measures the most heap memory (through operator new) the program held at once while the meter
// lived, above what it held when the meter was made, so a test can show that reading a hostile
// input costs memory in proportion to the input. Linking this file replaces the global operator
// new and delete of the test program; one meter at a time, on a program that runs no other work
// while it measures.
class HeapMeter {
public:
    HeapMeter();
    HeapMeter(const HeapMeter&) = delete;
    HeapMeter& operator=(const HeapMeter&) = delete;

    std::size_t peakBytes() const;

private:
    std::size_t m_start;
};

} // namespace ostrel::test
