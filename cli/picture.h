// The window's own drawing (DrawScene, target kvirlan_scene) as the render
// command's picture writer. It needs Qt, so it is built only where Qt is.
#pragma once

#include <memory>

#include "cli/render.h"

namespace kvirlan {

std::unique_ptr<TPictureWriter> MakePictureWriter();

} // namespace kvirlan
