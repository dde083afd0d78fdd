// What the game window decides, written once and without a window system:
// which press does what (the result panel first, then the painted buttons),
// the open loop for one or several program files, pause and the two speeds,
// which timer runs at which interval, and the rules of the field-size choice.
// It reaches the platform only through TWindowPlatform, which the real
// window (TfrmMain, with Qt) provides and the tests and the fuzzer fake; the
// engine it calls reaches the same platform through the same seam.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/control.h"
#include "engine/records.h"

namespace kvirlan {

// The cycle timer's two paces, and the seconds timer's, in milliseconds.
constexpr int SlowCycleInterval = 200;
constexpr int FastCycleInterval = 10;
constexpr int SecondsInterval = 1000;

// The items of the field-size choice, in the order it lists them.
constexpr int SmallFieldItem = 0; // "Маленький"
constexpr int LargeFieldItem = 1; // "Большой"

// The window's two timers: the cycle timer, whose ticks run the cycles, and
// the seconds timer, whose ticks count the seconds of a game.
enum class TWindowTimer { Cycle, Seconds };

// A failure's message as the player reads it: a full stop is added when the
// last character sorts after ".", so "File not found" becomes
// "File not found." while "Done." or "Stop!" stay as they are. The text is
// in the system's 8-bit encoding, whose characters beyond ASCII all sort
// after ".", as does every byte of theirs.
std::string MessageWithFullStop(const std::string& Message);

// A file name, which the system keeps as bytes, as the player reads it: as
// UTF-8 where the whole name is valid UTF-8, otherwise in code page 1251,
// the encoding of the older systems that wrote such names («Охот.prg»). The
// result is UTF-8; the file is still opened by its bytes.
std::string ReadableFileName(std::string_view Name);

// Name (bytes) made absolute from Folder, the working folder, with "." and
// ".." and doubled slashes taken out as the names read, without asking the
// file system: what Qt makes of a relative name, for names of any bytes.
std::string AbsoluteFileName(std::string_view Name, std::string_view Folder);

// The window's one seam to its platform: what the controller and the engine
// it calls ask of the window they run in. The engine's requests (EngineHost)
// are the seam's own: RequestRedraw composes the whole picture from the
// current state and shows it; SetCycleTimerEnabled and
// SetSecondsTimerEnabled switch a timer on or off, and a timer switched on
// while it runs goes on with its phase (its interval is not started anew);
// ShowFieldSizeChoice shows or hides the field-size choice. Each request
// takes effect before it returns.
class TWindowPlatform : public EngineHost {
  public:
    // Whether a timer runs.
    virtual bool TimerEnabled(TWindowTimer Timer) const = 0;
    // A timer's interval. A timer that runs starts its interval anew.
    virtual void SetTimerInterval(TWindowTimer Timer, int Milliseconds) = 0;
    // The item the field-size choice shows, set from code: this is no pick
    // of the player's, so it does not come back as FieldSizePicked.
    virtual void SelectFieldSize(int Item) = 0;
    // The open dialog, pre-filled with LastFile: the chosen file names in
    // the order the dialog gives them (a typed name need not exist), none
    // when cancelled. It is modal: while it is up, the timers go on ticking
    // and their ticks are handled.
    virtual std::vector<std::string> AskProgramFiles(const std::string& LastFile) = 0;
    // An error box captioned with the game's title, with an OK button;
    // modal like the dialog. The text is UTF-8.
    virtual void ShowError(const std::string& Text) = 0;
    // One line on the program's standard error, for whoever started the
    // game from a terminal.
    virtual void PrintNote(const std::string& Line) = 0;
};

class TWindowController final {
  public:
    TWindowController(TGameState& State, TWindowPlatform& Platform);

    // The start-up state of the game and of the window's timers and
    // field-size choice, once the platform has made them.
    void Start();

    // What a press at (X, Y) does in the state as it is now.
    enum class TPress {
        Nothing,
        DismissResult,
        OpenProgram,
        StartGame,
        ClearList,
        SlowSpeed,
        FastSpeed,
        TogglePause,
        RunTournament
    };
    TPress PressAt(int X, int Y) const;

    // The tooltip of the painted button at (X, Y), in Russian, the game's
    // language: the three speed buttons of a game under way say what they
    // do, and that a pause ends only by the pause button. Empty elsewhere.
    std::string ToolTipAt(int X, int Y) const;

    // A press of any mouse button at (X, Y) in client coordinates.
    // ButtonsHeld: a mouse button is down while the press is handled, as for
    // every press the player makes; an open then waits for MouseReleased.
    void MousePressed(int X, int Y, bool ButtonsHeld);
    // A mouse button came up; ButtonsHeld tells whether another is down.
    void MouseReleased(bool ButtonsHeld);

    void OpenProgram();
    // Loads the files (paths as bytes) in order, each as if it alone had
    // been chosen in the open dialog: a program that loads shows at once,
    // one that fails shows its error box, and the next file follows either
    // way. When several files are opened, each box names its file. Files
    // beyond the 15th program are not opened; one box names them all.
    // Returns how many of Files were opened.
    int LoadProgramFiles(const std::vector<std::string>& Files);
    void TogglePause();
    // The player picked Item of the field-size choice.
    void FieldSizePicked(int Item);
    // A tick of the cycle timer: one cycle of the game and its picture; a
    // tick of the seconds timer: the game's clock.
    void CycleTick();
    void SecondTick();

    // The tournament whose result panel is up, if one is. The tournament
    // has set the state's counters back to zero, yet every picture drawn
    // until the panel is dismissed shows its final figures.
    std::optional<TTournamentOutcome> ShownTournament() const;

  private:
    void SetCycleInterval(int Milliseconds);
    // Fixes the seed of the game about to start and prints it, so that the
    // arena tool can play the same game again.
    void AnnounceSeed();
    // Why the arena tool, which starts from a fresh state, cannot play the
    // game about to start as the window will; empty when it can.
    std::string WhyNotReplayable() const;

    TGameState& S;
    TWindowPlatform& Platform;
    bool OpenOnRelease = false;
    std::string LastFile; // the file chosen last, offered by the next open
    // Slot k holds code lines of the program loaded into it before, after
    // the last line of its own program: a fresh load would leave them empty.
    std::array<bool, MaxPrograms + 1> KeepsOldLines{};
    std::optional<TTournamentOutcome> Tournament;
};

} // namespace kvirlan
