// The drawing module, modules/kvirlan-picture.so: the window's own drawing
// (DrawScene, target kvirlan_scene) as the render command's painter. It
// needs Qt, whose libraries take most of a start-up to load, so the arena
// tool does not link it: the tool loads the module from modules/ beside its
// own executable (cli/picturemodule.cpp) when a command draws, and the commands
// that draw nothing start without Qt.
//
// The module and the tool are built together; they meet only in the entry
// named below and in the painter it makes.
#pragma once

#include <optional>
#include <string>

#include "engine/control.h"
#include "engine/records.h"

namespace kvirlan {

// The name of the module's entry, a TMakePicturePainter.
constexpr const char* PicturePainterEntry = "KvirlanMakePicturePainter";

// Draws window pictures as PNG bytes; the tool writes them into files
// itself. One painter serves all the pictures of a command.
class TPicturePainter {
  public:
    virtual ~TPicturePainter() = default;
    // The picture of S as the window would show it, encoded as PNG; nothing
    // when it cannot be encoded. After a tournament (Tournament given) the
    // counters and the result panel show the figures of its final picture,
    // as the window's do while the panel is up.
    virtual std::optional<std::string> Png(const TGameState& S,
                                           const std::optional<TTournamentOutcome>& Tournament) = 0;
};

// The entry: a new painter, which the caller owns.
using TMakePicturePainter = TPicturePainter* (*)();

} // namespace kvirlan
