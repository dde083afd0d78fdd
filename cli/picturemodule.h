// The drawing module (cli/picture.h) as the arena tool sees it: where it
// lies, loading it, and the render command's picture writer that draws with
// it.
#pragma once

#include <memory>

#include "cli/render.h"

namespace kvirlan {

// A picture writer that draws with the module beside the tool's executable.
// Nothing, after a message on stderr that names what is missing, when the
// module cannot be found or loaded. Qt starts with the first picture.
std::unique_ptr<TPictureWriter> LoadPictureWriter();

} // namespace kvirlan
