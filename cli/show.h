// The show command: the field in a terminal. Every cell is one character,
// a program's letter (A for slot 1 to O for slot 15) or "." for a free
// cell, followed by the direction its process faces where the width allows;
// the ranked scoreboard stands beside the field.
#pragma once

#include <string>

#include "cli/command.h"
#include "engine/records.h"

namespace kvirlan {

// How a frame is coloured: not at all, with the 256 colours that nearly
// every terminal knows, or with the programs' own 24-bit colours.
enum class TColourMode { None, Palette, TrueColour };

// The colours for standard output: none unless it is a terminal, none when
// NO_COLOR is set to anything but the empty text or TERM is unset, empty or
// "dumb"; 24-bit colour when COLORTERM says "truecolor" or "24bit".
TColourMode ColourModeFor(bool Terminal, const char* NoColor, const char* Term,
                          const char* ColorTerm);

struct TShowStyle {
    TColourMode Colour = TColourMode::None;
    bool Directions = true; // a direction mark after every process's letter
};

// The characters a frame's widest line takes on screen.
int FrameWidth(const TGameState& S, bool Directions);

// The lines a frame takes: the heading, the field's two borders and its rows.
int FrameLines(const TGameState& S);

// One frame: the heading (the cycle, and the winner once there is one), the
// field in a frame of "+", "-" and "|", and beside it the scoreboard ranked
// as the window ranks it (place, program, processes, generation; a program
// without living processes is marked "out"). Every line ends with a line end.
void AppendFieldFrame(std::string& Out, const TGameState& S, const TShowStyle& Style);

TRun DefineShow(TCommandLine& Line);

} // namespace kvirlan
