// The pictures, the icon and the typeface, compiled into the program as Qt
// resources under :/kvirlan/ (assets/).
#pragma once

namespace kvirlan {

// Makes the resources available (safe to call more than once).
void RegisterGameResources();

// The window's icon.
inline constexpr const char* WindowIconResource = ":/kvirlan/icon.png";

} // namespace kvirlan
