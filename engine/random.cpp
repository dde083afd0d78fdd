/*
 * Seeds come from clock ticks; the cast keeps the fast-changing low bits.
 */
#include "random.h"

#include <chrono>

namespace kvirlan {

std::uint32_t ClockSeed() {
    const auto Ticks = std::chrono::high_resolution_clock::now().time_since_epoch().count();
    return static_cast<std::uint32_t>(Ticks);
}

} // namespace kvirlan
