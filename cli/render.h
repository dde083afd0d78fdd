// The render command: the window picture of a game state, written to a PNG
// file. It needs the window's drawing (DrawScene, target kvirlan_scene), so it
// is built only where Qt is; elsewhere the tool says so.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "engine/control.h"
#include "engine/records.h"

namespace kvirlan {

#ifdef KVIRLAN_ARENA_RENDER
constexpr bool RenderAvailable() {
    return true;
}

// Writes window pictures into PNG files. It holds what the drawing needs
// (an application object for the typeface), so one writer serves all the
// pictures of a command.
class TPictureWriter {
  public:
    TPictureWriter();
    ~TPictureWriter();

    // Draws the picture of S as the window would show it and saves it to
    // Path as PNG. After a tournament (Tournament given) the counters and the
    // result panel show the figures of its final picture, as the window's
    // do while the panel is up. Fails with a message when the file cannot be
    // written.
    std::optional<std::string> Write(const TGameState& S, const std::string& Path,
                                     const std::optional<TTournamentOutcome>& Tournament = {});

  private:
    struct TImpl;
    std::unique_ptr<TImpl> Impl;
};
#else
constexpr bool RenderAvailable() {
    return false;
}

class TPictureWriter {
  public:
    std::optional<std::string> Write(const TGameState&, const std::string&,
                                     const std::optional<TTournamentOutcome>& = {}) {
        return "this build has no drawing";
    }
};
#endif

} // namespace kvirlan
