// The render command: the window picture of a game, written into PNG files,
// once or after every few cycles of it.
#pragma once

#include <optional>
#include <string>

#include "cli/command.h"
#include "engine/control.h"
#include "engine/records.h"

namespace kvirlan {

// Writes window pictures into PNG files. The drawing needs Qt, so the
// writer comes from the program that runs the commands (TToolParts); one
// writer serves all the pictures of a command.
class TPictureWriter {
  public:
    virtual ~TPictureWriter() = default;
    // Draws the picture of S as the window would show it and saves it to
    // Path as PNG. After a tournament (Tournament given) the counters and the
    // result panel show the figures of its final picture, as the window's
    // do while the panel is up. Fails with a message when the file cannot be
    // written.
    virtual std::optional<std::string>
    Write(const TGameState& S, const std::string& Path,
          const std::optional<TTournamentOutcome>& Tournament = {}) = 0;
};

TRun DefineRender(TCommandLine& Line);

} // namespace kvirlan
