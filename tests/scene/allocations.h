// How many times this test program has asked for heap memory: every
// operator new, and with the GNU C library also every malloc, calloc and
// realloc, so that what Qt allocates inside its own libraries counts too.
#pragma once

#include <cstdint>

namespace kvirlan {

std::uint64_t AllocationCount();

// Whether malloc and its kin are counted too, besides operator new.
bool CountsMalloc();

} // namespace kvirlan
