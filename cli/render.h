// The render command: the window picture of a game state, written to a PNG
// file. It needs the window's drawing (DrawScene, target kvirlan_scene), so it
// is built only where Qt is; elsewhere the tool says so.
#pragma once

#include <optional>
#include <string>

#include "engine/records.h"

namespace kvirlan {

#ifdef KVIRLAN_ARENA_RENDER
constexpr bool RenderAvailable() {
    return true;
}

// Draws the picture of S as the window would show it and saves it to Path as
// PNG. Fails with a message when the file cannot be written.
std::optional<std::string> RenderPicture(const TGameState& S, const std::string& Path);
#else
constexpr bool RenderAvailable() {
    return false;
}

inline std::optional<std::string> RenderPicture(const TGameState&, const std::string&) {
    return "this build has no drawing";
}
#endif

} // namespace kvirlan
