// The invariants every game keeps between cycles, checked after each cycle
// by the robustness tests and the fuzzer.
#pragma once

#include <string>

#include "engine/records.h"

namespace kvirlan::testing {

// What is broken, or an empty text.
std::string BrokenInvariant(const TGameState& S);

} // namespace kvirlan::testing
