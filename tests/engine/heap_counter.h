// Counts the bytes that live on the heap, through the replaced global
// operator new and delete of the test program that links heap_counter.cpp,
// so that a test can bound the memory an operation takes at its peak.
#pragma once

#include <cstddef>

namespace kvirlan::testing {

// The most bytes alive at once since the counter was reset, above what was
// alive at the reset.
class THeapPeak {
  public:
    THeapPeak();
    std::size_t Bytes() const;

  private:
    std::size_t Base;
};

} // namespace kvirlan::testing
