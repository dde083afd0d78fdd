// What a test program asks of the heap, seen through the replaced global
// operator new and delete of every program that links the
// kvirlan_heap_counter library (a program of its own, since the
// replacement is for the whole program):
// - how many times memory was asked for: every operator new, and with the
//   GNU C library also every malloc, calloc and realloc, so that what Qt
//   allocates inside its own libraries counts too;
// - the most bytes alive at once through operator new, so that a test can
//   bound the memory an operation takes at its peak.
#pragma once

#include <cstddef>
#include <cstdint>

namespace kvirlan::tests {

std::uint64_t AllocationCount();

// Whether malloc and its kin are counted too, besides operator new.
bool CountsMalloc();

// The allocations made while Call runs.
template <typename F> std::uint64_t AllocationsIn(F&& Call) {
    const std::uint64_t Before = AllocationCount();
    Call();
    return AllocationCount() - Before;
}

// The most bytes alive at once through operator new since the counter was
// made, above what was alive then.
class THeapPeak {
  public:
    THeapPeak();
    std::size_t Bytes() const;

  private:
    std::size_t Base;
};

} // namespace kvirlan::tests
