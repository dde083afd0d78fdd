/*
 * Draws a game's field and scoreboard as text. ShowCommand settles the style once, from the
 * terminal and the environment, and then passes each snapshot to a TFrameWriter, which has
 * AppendFieldFrame build the frame and either draws it over the last one or puts it below.
 * FrameWidth and FrameLines state the size of such a frame without building it, so they must be
 * changed together with AppendFieldFrame and ScoreboardLine.
 */
#include "cli/show.h"

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include <sys/ioctl.h>
#include <unistd.h>

#include "arena/game.h"
#include "arena/text.h"
#include "cli/exit.h"
#include "cli/options.h"
#include "cli/stdout.h"
#include "engine/ranking.h"

namespace kvirlan {

namespace {

// How long an animation in the terminal shows each frame.
constexpr std::chrono::milliseconds ShowFrameTime{100};

constexpr int ScoreboardGap = 2;
// The headings stand over the columns that ScoreboardLine pads, and FrameWidth takes its length as
// the scoreboard's width, so a change here concerns both.
constexpr const char* ScoreboardHeading = "place  program         processes  generation";

// Does not check its argument: slot 16 would give "P", so callers pass slots from 1 to
// MaxPrograms.
char Letter(int Slot) {
    return static_cast<char>('A' + Slot - 1);
}

char DirectionMark(std::uint8_t Dir) {
    switch (Dir) {
    case DirLeft:
        return '<';
    case DirUp:
        return '^';
    case DirRight:
        return '>';
    case DirDown:
        return 'v';
    // A space keeps the cell two characters wide, so the rest of the row stays aligned.
    default:
        return ' ';
    }
}

// The nearest colour of the 6 x 6 x 6 cube of the 256-colour palette.
int PaletteIndex(TColor C) {
    // The cube's levels are 0, 95, 135, 175, 215 and 255, and the limits lie halfway between
    // neighbours. Red 255, green 128, blue 0 give the levels 5, 2 and 0, so the index is 16 + 180
    // + 12 + 0 = 208.
    auto Level = [](std::uint8_t V) { return V < 48 ? 0 : V < 115 ? 1 : (V - 35) / 40; };
    return 16 + 36 * Level(C.R) + 6 * Level(C.G) + Level(C.B);
}

// A program's letter stands on its colour, written in black or white,
// whichever reads better on it: slot 9 is black, for one.
void AppendColourOn(std::string& Out, TColor C, TColourMode Mode) {
    // The weights add up to 1000, so the limit stands for a brightness of 128. Full green reaches
    // 149685 and gets a black letter; full red reaches only 76245 and gets a white one.
    const bool Light = 299 * C.R + 587 * C.G + 114 * C.B >= 128000;
    if (Mode == TColourMode::TrueColour)
        Out += "\033[48;2;" + std::to_string(C.R) + ";" + std::to_string(C.G) + ";" +
               std::to_string(C.B) + "m";
    else
        Out += "\033[48;5;" + std::to_string(PaletteIndex(C)) + "m";
    Out += Light ? "\033[30m" : "\033[97m";
}

void AppendColourOff(std::string& Out) {
    // Resets background and letter colour together, so that the text after it is plain.
    Out += "\033[0m";
}

// Row r of the scoreboard (0 the heading), without its line end.
std::string ScoreboardLine(const TGameState& S, const TIndexed<int, 1, MaxPrograms>& Order, int r,
                           const TShowStyle& Style) {
    if (r == 0)
        return ScoreboardHeading;
    // The place is turned into a slot here; everything below is looked up by slot, so r must not
    // exceed the number of ranked programs.
    const int k = Order[r];
    const std::string Name = LeftAligned(PrintableName(S.Programs[k].Name.View()), NameLength);
    std::string Line = RightAligned(std::to_string(r), 5) + "  ";
    if (Style.Colour != TColourMode::None) {
        AppendColourOn(Line, S.Programs[k].Color, Style.Colour);
        Line += Letter(k);
        AppendColourOff(Line);
    } else {
        Line += Letter(k);
    }
    Line += " " + RightAligned(std::to_string(k), 2) + ": " + Name +
            RightAligned(std::to_string(S.ProcessCount[k]), 9) +
            RightAligned(std::to_string(S.Programs[k].MaxGeneration), 12);
    // These five characters are the 5 that FrameWidth adds.
    if (S.ProcessCount[k] == 0)
        Line += "  out";
    return Line;
}

// The number of columns of the terminal on standard output, 0 when unknown.
int TerminalColumns() {
    winsize Size{};
    // Fails when standard output is not a terminal. A terminal that does not know its size may
    // also report 0, which means the same to the caller.
    if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &Size) != 0)
        return 0;
    return Size.ws_col;
}

// Writes the frames of a game as they come. On a terminal the frames of
// --every replace each other as an animation, each shown for a moment;
// elsewhere they follow each other, a blank line between two.
class TFrameWriter {
  public:
    TFrameWriter(TOutput& Into, bool Terminal, bool Animate, const TShowStyle& Style)
        : Output(Into), OnTerminal(Terminal), Animated(Animate), FrameStyle(Style) {}

    void Show(const TGameState& State) {
        // The first frame neither waits nor moves the cursor, as there is nothing to replace yet.
        if (FramesShown > 0 && Animated) {
            std::this_thread::sleep_for(ShowFrameTime);
            // Every line of a frame ends with a line end, so the cursor stands just below the last
            // one. Moving up by exactly the frame's lines, 23 for a field of size 20, puts it back
            // on the heading.
            Text += "\033[" + std::to_string(FrameLines(State)) + "A";
        } else if (FramesShown > 0) {
            Text += '\n';
        }
        std::string Frame;
        AppendFieldFrame(Frame, State, FrameStyle);
        if (Animated) {
            // Each line clears what a longer line of the previous frame left.
            for (char Ch : Frame) {
                // The clearing escape must come before the line end, while the cursor is still on
                // the line it clears.
                if (Ch == '\n')
                    Text += "\033[K";
                Text += Ch;
            }
        } else {
            Text += Frame;
        }
        Output.Text(Text);
        Text.clear();
        // Without this a frame could sit in the buffer during the next pause.
        if (OnTerminal)
            Output.Flush();
        ++FramesShown;
    }

  private:
    // Held by reference, so the output must outlive the writer; ShowCommand declares it first.
    TOutput& Output;
    bool OnTerminal, Animated;
    TShowStyle FrameStyle;
    std::string Text;
    int FramesShown = 0;
};

int ShowCommand(const TTimedGameOptions& O) {
    const TTimedGame Timed = StartTimedGame(O, "show");
    if (!Timed.State)
        return ExitFailed;

    const bool Terminal = isatty(STDOUT_FILENO) == 1;
    TShowStyle Style;
    Style.Colour = ColourModeFor(Terminal, std::getenv("NO_COLOR"), std::getenv("TERM"),
                                 std::getenv("COLORTERM"));
    // A terminal too narrow for the direction marks gets the letters alone.
    const int Columns = Terminal ? TerminalColumns() : 0;
    // An unknown width keeps the marks.
    Style.Directions = Columns <= 0 || FrameWidth(*Timed.State, true) <= Columns;

    TOutput Output;
    // Animation needs both a terminal and an --every above 0.
    TFrameWriter Frames(Output, Terminal, Terminal && Timed.Every > 0, Style);
    PlayWithSnapshots(
        *Timed.State, Timed.Game.Seed, Timed.Game.CycleLimit, Timed.Every,
        [&](const TGameState& State) { Frames.Show(State); }, TFirstSnapshot::AfterACycle,
        [&] { return Output.Failed(); });
    return Output.Finish();
}

} // namespace

TColourMode ColourModeFor(bool Terminal, const char* NoColor, const char* Term,
                          const char* ColorTerm) {
    // The null tests come before the uses of each pointer, since getenv gives null for an unset
    // variable.
    if (!Terminal || (NoColor && *NoColor) || !Term || !*Term || std::strcmp(Term, "dumb") == 0)
        return TColourMode::None;
    if (ColorTerm &&
        (std::strcmp(ColorTerm, "truecolor") == 0 || std::strcmp(ColorTerm, "24bit") == 0))
        return TColourMode::TrueColour;
    return TColourMode::Palette;
}

int FrameWidth(const TGameState& S, bool Directions) {
    // The 2 is for the side borders. A field of size 20 with marks takes 42 columns; the gap of 2,
    // the heading of 44 and the 5 for "  out" bring the frame to 93, or 73 without marks.
    const int Field = S.FieldSize * (Directions ? 2 : 1) + 2;
    return Field + ScoreboardGap + static_cast<int>(std::strlen(ScoreboardHeading)) + 5;
}

int FrameLines(const TGameState& S) {
    // One heading, two borders and the rows. TFrameWriter moves the cursor by this number, so a
    // line added to the frame must be counted here.
    return S.FieldSize + 3;
}

void AppendFieldFrame(std::string& Out, const TGameState& S, const TShowStyle& Style) {
    const int N = S.FieldSize;
    const int CellWidth = Style.Directions ? 2 : 1;
    // The cap keeps every place and slot inside the arrays, which hold MaxPrograms entries.
    const int Programs = S.ProgramCount < MaxPrograms ? S.ProgramCount : MaxPrograms;
    const TIndexed<int, 1, MaxPrograms> Order = RankPrograms(S.ProcessCount, Programs);

    Out += "cycle " + std::to_string(S.CycleCount);
    // The range test must come before the winner's name is looked up, since Winner is used as an
    // index.
    if (S.ResultShown && TIndexed<int, 1, MaxPrograms>::InRange(S.Winner) && !S.DrawResult) {
        Out += ", won by " + std::to_string(S.Winner) + ": " +
               PrintableName(S.Programs[S.Winner].Name.View());
    }
    Out += '\n';

    const std::string Border =
        "+" + std::string(static_cast<std::size_t>(N * CellWidth), '-') + "+";
    const std::string Gap(ScoreboardGap, ' ');
    // Line 0 is the top border, lines 1..N the rows, line N + 1 the bottom.
    for (int Line = 0; Line <= N + 1; ++Line) {
        if (Line == 0 || Line == N + 1) {
            Out += Border;
        } else {
            const int y = Line;
            Out += '|';
            for (int x = 1; x <= N; ++x) {
                const TCell& C = S.Field[x][y];
                if (C.Free) {
                    Out += Style.Directions ? ". " : ".";
                    continue;
                }
                // An owner outside the slots has no letter, so it is shown as "?" and without
                // colour.
                const bool Known = C.Owner >= 1 && C.Owner <= MaxPrograms;
                if (Style.Colour != TColourMode::None && Known)
                    AppendColourOn(Out, C.Prog.Color, Style.Colour);
                Out += Known ? Letter(C.Owner) : '?';
                // The mark is written before the colour is switched off, so it stands on the same
                // background as its letter.
                if (Style.Directions)
                    Out += DirectionMark(C.Dir);
                if (Style.Colour != TColourMode::None && Known)
                    AppendColourOff(Out);
            }
            Out += '|';
        }
        // The scoreboard's heading stands beside the top border and place r beside row r. Without
        // programs the heading is left out too.
        if (Programs > 0 && Line <= Programs)
            Out += Gap + ScoreboardLine(S, Order, Line, Style);
        Out += '\n';
    }
}

TRun DefineShow(TCommandLine& Line) {
    auto O = std::make_shared<TTimedGameOptions>();
    AddTimedGame(Line, *O,
                 "Show the field after every K-th cycle too (an animation on a terminal)");
    return [O] { return ShowCommand(*O); };
}

} // namespace kvirlan
