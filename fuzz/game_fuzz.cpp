// Fuzzes whole sessions at the window: from one input, up to 15 program
// files and a list of the player's actions, played on the window's own
// controller on a fake platform (tests/support/fakewindow.h): clicks on the
// buttons and anywhere else, opens (confirmed, cancelled, failing, several
// files at once, with the timers ticking behind the dialog), waits in which
// the timers tick, dismissing a result, clears, tournaments and picks of the
// field size. After every action the game's invariants and the window's
// rules hold, an open has loaded the files it chose as far as the slots
// reach, and what the arena tool would print of the state, the results and
// the programs is text a terminal and a JSON reader take as meant.
//
// An input is a script, then the program files, each after a line "%%":
//
//   o1,2@300 s w2000 p f p w500 d c c g0 o3 t
//   %%
//   first program file
//   %%
//   second program file
//
// The script is a list of actions, a letter each, most with numbers:
//   o[K,...][@MS]  click the open button; the dialog answers with the files
//                  K (1..n the programs, 0 a missing file, above n a
//                  folder), nothing for cancel, and stays open MS ms
//   s c t f p [N]  click the start, clear, tournament (speed 1), speed 2 or
//                  pause button, in the middle, or at point N of the 35 x 35
//                  square around the button (its edges and one pixel more)
//   x X,Y          click at (X, Y); a dialog it opens is cancelled
//   d              click on the field, which only dismisses a result
//   w MS           wait MS ms (at most 5000)
//   g I            pick item I of the field-size choice (0 small, 1 large)
//   r N            seed the next game starts with N, N + 1, ...
// Anything else is skipped. A session stops after 300 actions, 4000 cycles
// or before a click that would run a tournament once one has been played,
// to keep each input fast.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/control.h"
#include "engine/loader.h"
#include "fuzz/output_checks.h"
#include "scene/layout.h"
#include "tests/support/fakewindow.h"
#include "tests/support/invariants.h"

namespace {

using namespace kvirlan;

constexpr std::string_view Separator = "\n%%\n";
constexpr int MaxActions = 300;
constexpr int MaxCycles = 4000;
constexpr int MaxTournaments = 1;
constexpr std::uint32_t MaxWait = 5000;

struct TAction {
    char Letter = 0;
    std::vector<std::uint32_t> Numbers;
    std::uint32_t DialogWait = 0;

    std::uint32_t Number(std::size_t i, std::uint32_t Default = 0) const {
        return i < Numbers.size() ? Numbers[i] : Default;
    }
};

bool IsDigit(char Ch) {
    return Ch >= '0' && Ch <= '9';
}

std::uint32_t ReadDigits(std::string_view Text, std::size_t& i) {
    std::uint32_t Value = 0;
    for (; i < Text.size() && IsDigit(Text[i]); ++i)
        if (Value < 100000000u)
            Value = Value * 10 + static_cast<std::uint32_t>(Text[i] - '0');
    return Value;
}

std::vector<TAction> ReadScript(std::string_view Text) {
    std::vector<TAction> Actions;
    constexpr std::string_view Letters = "ostcfpxdwgr";
    for (std::size_t i = 0; i < Text.size() && Actions.size() < MaxActions;) {
        const char Letter = Text[i++];
        if (Letters.find(Letter) == std::string_view::npos)
            continue;
        TAction Action;
        Action.Letter = Letter;
        while (i < Text.size() && Text[i] == ' ')
            ++i;
        while (i < Text.size() && IsDigit(Text[i])) {
            Action.Numbers.push_back(ReadDigits(Text, i));
            if (i + 1 < Text.size() && Text[i] == ',' && IsDigit(Text[i + 1]))
                ++i;
        }
        if (i + 1 < Text.size() && Text[i] == '@' && IsDigit(Text[i + 1])) {
            ++i;
            Action.DialogWait = std::min(ReadDigits(Text, i), MaxWait);
        }
        Actions.push_back(std::move(Action));
    }
    return Actions;
}

// The program files of the inputs live in a folder of their own, made once
// per run and removed at its end.
class TFileFolder {
  public:
    TFileFolder() {
        const char* Temp = std::getenv("TMPDIR");
        std::string Pattern = std::string(Temp && *Temp ? Temp : "/tmp") + "/kvirlan-fuzz-XXXXXX";
        if (!::mkdtemp(Pattern.data())) {
            std::perror("mkdtemp");
            std::abort();
        }
        Folder = Pattern;
        std::filesystem::create_directory(Folder / "folder.prg");
    }
    ~TFileFolder() {
        std::error_code Error;
        std::filesystem::remove_all(Folder, Error);
    }

    std::string Program(std::size_t k) const {
        return (Folder / ("p" + std::to_string(k) + ".prg")).string();
    }
    std::string Missing() const { return (Folder / "missing.prg").string(); }
    std::string Subfolder() const { return (Folder / "folder.prg").string(); }

    void Write(std::size_t k, std::string_view Bytes) const {
        std::ofstream Out(Program(k), std::ios::binary | std::ios::trunc);
        Out.write(Bytes.data(), static_cast<std::streamsize>(Bytes.size()));
        if (!Out) {
            std::fprintf(stderr, "cannot write %s\n", Program(k).c_str());
            std::abort();
        }
    }

  private:
    std::filesystem::path Folder;
};

class TSession {
  public:
    TSession(const TFileFolder& FileFolder, TGameState& State,
             const std::vector<std::string_view>& ProgramFiles)
        : Files(FileFolder), S(State), Programs(ProgramFiles), Written(ProgramFiles.size()),
          Window(State) {
        Window.AnswerDialog = [this](const std::string&) { return Answer(); };
    }

    void Play(const std::vector<TAction>& Actions) {
        Check("at start-up", false, true);
        for (std::size_t i = 0; i < Actions.size(); ++i) {
            const TAction& A = Actions[i];
            Current = &A;
            const tests::TGenerations Before = tests::GenerationsOf(S);
            const bool TournamentShown = Window.Controller.ShownTournament().has_value();
            const int Count = S.ProgramCount;
            const std::size_t Errors = Window.Errors.size(), Dialogs = Window.Dialogs.size();
            Chosen.clear();
            // Any click may start a game or a tournament; it is seeded with
            // the session's next number instead of the clock, so that the
            // session plays again exactly.
            S.FixedSeed = NextSeed;
            if (!Apply(A))
                return;
            const bool GameStarted = !S.FixedSeed;
            if (GameStarted)
                ++NextSeed;
            const std::optional<TTournamentOutcome> Tournament =
                TournamentShown ? std::nullopt : Window.Controller.ShownTournament();
            const std::string Where = "action " + std::to_string(i + 1) + " '" + A.Letter + "'";
            if (const std::string Broken = tests::BrokenGenerationStep(Before, S, GameStarted);
                !Broken.empty())
                Fail(Where, Broken);
            if (Tournament) {
                ++Tournaments;
                if (const std::string Broken = tests::BrokenTournamentEnd(S, *Tournament);
                    !Broken.empty())
                    Fail(Where, Broken);
            }
            if (const std::string Broken =
                    BrokenOpen(Window.Dialogs.size() != Dialogs, Count, Errors);
                !Broken.empty())
                Fail(Where, Broken);
            Check(Where, Tournament.has_value(), S.ProgramCount != Count);
            if (Window.Cycles > MaxCycles)
                return;
        }
    }

  private:
    const TFileFolder& Files;
    TGameState& S;
    std::vector<std::string_view> Programs;
    std::vector<bool> Written;
    tests::FakeWindow Window;
    const TAction* Current = nullptr;
    std::vector<std::string> Chosen; // what the dialog of this action gave
    std::uint32_t NextSeed = 1;
    int Tournaments = 0;

    [[noreturn]] static void Fail(const std::string& Where, const std::string& What) {
        std::fprintf(stderr, "%s: %s\n", Where.c_str(), What.c_str());
        std::abort();
    }

    // The files the dialog returns for the current open, written when first
    // chosen in this input; the timers go on while it is open.
    std::vector<std::string> Answer() {
        if (Current->Letter != 'o')
            return {}; // a dialog opened by another click is cancelled
        for (const std::uint32_t K : Current->Numbers) {
            if (K == 0) {
                Chosen.push_back(Files.Missing());
            } else if (K <= Programs.size()) {
                if (!Written[K - 1]) {
                    Files.Write(K, Programs[K - 1]);
                    Written[K - 1] = true;
                }
                Chosen.push_back(Files.Program(K));
            } else {
                Chosen.push_back(Files.Subfolder());
            }
        }
        Window.Wait(static_cast<int>(Current->DialogWait));
        return Chosen;
    }

    // What an open did, against what the files chosen give: the files in
    // order, as far as the slots reach, each program loaded into the next
    // slot, without a process until the next start, in its slot's colour
    // and with its registers clear; each missing file and each folder an
    // error box of its own. Without a dialog no error box comes up.
    // The loader refuses a file that looks saved as UTF-16, and the fuzzer's
    // bytes may look so.
    bool SavedAsUtf16(const std::string& File) const {
        for (std::size_t k = 1; k <= Programs.size(); ++k)
            if (File == Files.Program(k))
                return LooksLikeUtf16(Programs[k - 1].substr(0, Utf16SniffLength));
        return false;
    }

    std::string BrokenOpen(bool Opened, int Count, std::size_t ErrorsBefore) const {
        if (!Opened)
            return Window.Errors.size() == ErrorsBefore ? "" : "an error box without an open";
        std::vector<std::string> Expected;
        int Loaded = Count;
        const std::string Named = Chosen.size() > 1 ? ": " : "";
        std::size_t LeftOut = 0;
        for (const std::string& File : Chosen) {
            if (Loaded >= MaxPrograms)
                ++LeftOut;
            else if (File == Files.Missing())
                Expected.push_back((Named.empty() ? "" : File + Named) + "File not found.");
            else if (File == Files.Subfolder())
                Expected.push_back((Named.empty() ? "" : File + Named) +
                                   "Cannot read a folder as a program file.");
            else if (SavedAsUtf16(File))
                Expected.push_back((Named.empty() ? "" : File + Named) + Utf16FileMessage + ".");
            else
                ++Loaded;
        }
        // The files beyond the last slot: one box that names them.
        if (LeftOut > 0)
            Expected.push_back("В игре может быть не больше 15 программ.\n");
        std::vector<std::string> Shown(
            Window.Errors.begin() + static_cast<std::ptrdiff_t>(ErrorsBefore), Window.Errors.end());
        if (LeftOut > 0 && !Shown.empty() && Shown.back().rfind(Expected.back(), 0) == 0)
            Shown.back() = Expected.back();
        if (Shown != Expected)
            return std::to_string(Shown.size()) + " error boxes where the files give " +
                   std::to_string(Expected.size());
        if (S.ProgramCount != Loaded)
            return std::to_string(S.ProgramCount - Count) +
                   " programs loaded where the files give " + std::to_string(Loaded - Count);
        for (int k = Count + 1; k <= Loaded; ++k)
            if (S.ProcessCount[k] != 0 || S.Programs[k].Color != S.ProgramColors[k] ||
                S.Programs[k].Regs != TRegisters{})
                return "program " + std::to_string(k) + " was not loaded as a load fills a slot";
        return {};
    }

    // A click at (X, Y); false when it would run a tournament once one has
    // been played, which ends the session.
    bool Click(int X, int Y) {
        if (Tournaments >= MaxTournaments &&
            Window.Controller.PressAt(X, Y) == TWindowController::TPress::RunTournament)
            return false;
        Window.Click(X, Y);
        return true;
    }

    bool ClickIn(const TButtonRect& R, const TAction& A) {
        if (A.Numbers.empty())
            return Click((R.Left + R.Right) / 2, (R.Top + R.Bottom) / 2);
        const std::uint32_t N = A.Numbers[0];
        return Click(R.Left - 1 + static_cast<int>(N % 35),
                     R.Top - 1 + static_cast<int>(N / 35 % 35));
    }

    // Applies one action; false when the session is to stop here.
    bool Apply(const TAction& A) {
        switch (A.Letter) {
        case 'o':
            return ClickIn(BtnOpenRect, TAction{});
        case 's':
            return ClickIn(BtnStartRect, A);
        case 'c':
            return ClickIn(BtnClearRect, A);
        case 't': {
            const std::uint32_t N = A.Number(0, 17 + 17 * 35);
            return Click(BtnTournamentRect.Left - 1 + static_cast<int>(N % 35),
                         BtnTournamentRect.Top - 1 + static_cast<int>(N / 35 % 35));
        }
        case 'f':
            return ClickIn(BtnSpeed2Rect, A);
        case 'p':
            return ClickIn(BtnPauseRect, A);
        case 'x':
            return Click(static_cast<int>(A.Number(0) % ClientWidth),
                         static_cast<int>(A.Number(1) % ClientHeight));
        case 'd':
            return Click(200, 200);
        case 'w':
            Window.Wait(static_cast<int>(std::min(A.Number(0), MaxWait)));
            return true;
        case 'g':
            Window.PickGameType(static_cast<int>(A.Number(0) % 2));
            return true;
        case 'r':
            NextSeed = A.Number(0);
            return true;
        default:
            return true;
        }
    }

    void Check(const std::string& Where, bool TournamentPlayed, bool ProgramsChanged) {
        if (!Window.Fault.empty())
            Fail(Where, Window.Fault);
        if (const std::string Broken = tests::BrokenInvariant(S); !Broken.empty())
            Fail(Where, Broken);
        if (const std::string Broken = tests::BrokenWindowState(S, Window.Controls());
            !Broken.empty())
            Fail(Where, Broken);
        if (const std::string Broken = fuzzing::BrokenStateObject(S); !Broken.empty())
            Fail(Where, Broken);
        if (TournamentPlayed || ProgramsChanged)
            if (const std::string Broken = fuzzing::BrokenResultTexts(
                    S, TournamentPlayed ? Window.Controller.ShownTournament() : std::nullopt);
                !Broken.empty())
                Fail(Where, Broken);
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
    static const TFileFolder Files;
    static auto S = std::make_unique<TGameState>();
    static const auto Fresh = std::make_unique<TGameState>();
    *S = *Fresh;

    const std::string_view Input(reinterpret_cast<const char*>(Data), Size);
    std::size_t End = Input.find(Separator);
    const std::string_view Script = Input.substr(0, End);
    std::vector<std::string_view> Programs;
    while (End != std::string_view::npos && Programs.size() < MaxPrograms) {
        const std::size_t Begin = End + Separator.size();
        End = Input.find(Separator, Begin);
        Programs.push_back(Input.substr(Begin, End == std::string_view::npos ? End : End - Begin));
    }
    if (Programs.empty())
        Programs.emplace_back();
    for (const std::string_view Program : Programs)
        if (const std::string Broken = fuzzing::BrokenCheckOutput(SplitProgramText(Program));
            !Broken.empty()) {
            std::fprintf(stderr, "checking a program: %s\n", Broken.c_str());
            std::abort();
        }

    TSession(Files, *S, Programs).Play(ReadScript(Script));
    return 0;
}
