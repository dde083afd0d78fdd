// Where things sit in the window, shared by the drawing and the mouse input:
// the painted buttons are pictures only, and a click is tested against the
// same rectangles that the pictures are drawn in.
#pragma once

namespace kvirlan {

// A button's hit rectangle, tested inclusively: Left <= X <= Right and
// Top <= Y <= Bottom. Each spans 33 x 33 pixels, one more to the right and
// below than the 32 x 32 picture drawn at its top-left corner.
struct TButtonRect {
    int Left, Top, Right, Bottom;
    constexpr bool Contains(int X, int Y) const {
        return Left <= X && X <= Right && Top <= Y && Y <= Bottom;
    }
};

constexpr TButtonRect BtnOpenRect{16, 432, 48, 464};
constexpr TButtonRect BtnClearRect{64, 432, 96, 464};
constexpr TButtonRect BtnStartRect{112, 432, 144, 464};
// The tournament button and the first speed button share one place; which of
// them is in effect depends on Running alone.
constexpr TButtonRect BtnTournamentRect{160, 432, 192, 464};
constexpr TButtonRect BtnSpeed1Rect{160, 432, 192, 464};
constexpr TButtonRect BtnSpeed2Rect{208, 432, 240, 464};
constexpr TButtonRect BtnPauseRect{256, 432, 288, 464};

// The window's client area.
constexpr int ClientWidth = 710;
constexpr int ClientHeight = 504;

// The picture is the size of the window's outer frame, which not every
// toolkit knows when the window is created. These are the sizes of a classic
// frame around the 710 x 504 client area: the credits line at
// BufferHeight - 47 then sits below the button labels and inside the client
// area, and the web address at BufferWidth - 120 fits inside its width.
constexpr int DefaultBufferWidth = 718;
constexpr int DefaultBufferHeight = 534;

// The field-size choice.
constexpr int GameTypeLeft = 208, GameTypeTop = 445, GameTypeWidth = 89, GameTypeHeight = 21;

} // namespace kvirlan
