/*
 * Wraps the playing of many rounds in a progress bar, an interrupt watch and one rule for exit
 * statuses. PlayRoundsCommand builds a TRoundsWatch, hands its two callbacks to Play, and calls
 * Finish on it before any message or result is written, so that the bar never mixes with them. The
 * bar works out rate and time left from its own start time at each call, and keeps no history
 * between calls.
 */
#include "cli/progress.h"

#include <algorithm>
#include <chrono>
#include <new>

#include <unistd.h>

#include "arena/text.h"
#include "cli/exit.h"
#include "cli/message.h"

namespace kvirlan {

namespace {

// The steady clock cannot jump when the system time is set, so the difference of two readings is
// never negative.
double NowSeconds() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

// The progress bar on stderr while it is a terminal, and Ctrl-C, which
// stops the rounds after those under way so that the result of the rounds
// played can be printed.
class TRoundsWatch {
  public:
    // Interrupt is already set up here, since its member initializer runs before this body.
    // Without a terminal Bar stays empty.
    explicit TRoundsWatch(std::uint64_t Total) {
        if (isatty(STDERR_FILENO))
            Bar.emplace(stderr, Total);
    }
    // Both callbacks hold a pointer to this watch, so it must stay in place and outlive the
    // rounds. Progress stays unset without a bar.
    TRoundsControl Control() {
        TRoundsControl Control;
        if (Bar)
            Control.Progress = [this](std::uint64_t Done) { Bar->Show(Done); };
        Control.Stop = [this] { return Interrupt && Interrupt->Requested().load(); };
        return Control;
    }
    // Erases the bar and gives Ctrl-C its usual effect back; says on stderr
    // how far stopped rounds got.
    void Finish(const TRoundsPlayed& Rounds) {
        if (Bar)
            Bar->Erase();
        Bar.reset();
        // Stop tests Interrupt before using it, so a call after this point would answer false.
        Interrupt.reset();
        // A failure is left to the caller to report, so that it is not told as an interruption
        // too.
        if (!Rounds.Failure && Rounds.Played < Rounds.Planned)
            ReportMessage("interrupted" + Rounds.Interruption.value_or(
                                              ": " + std::to_string(Rounds.Played) + " of " +
                                              std::to_string(Rounds.Planned) + " rounds played"));
    }

  private:
    std::optional<TInterruptWatch> Interrupt{std::in_place};
    std::optional<TProgressBar> Bar;
};

} // namespace

TProgressBar::TProgressBar(std::FILE* Out, std::uint64_t Rounds)
    : Terminal(Out), Total(Rounds), StartSeconds(NowSeconds()) {}

// Done must not exceed Total: Total - Done is unsigned and would wrap round. With 45 of 200 rounds
// after 9 seconds the rate is 5, Filled is 30 * 45 / 200 = 6, and 155 / 5 + 0.5 gives 31 seconds,
// shown as "0:31".
void TProgressBar::Show(std::uint64_t Done) {
    constexpr int BarWidth = 30;
    const double Elapsed = NowSeconds() - StartSeconds;
    const double Rate = Elapsed > 0 ? static_cast<double>(Done) / Elapsed : 0;
    // A total of 0 shows a full bar instead of dividing by zero.
    const int Filled = Total ? static_cast<int>(BarWidth * Done / Total) : BarWidth;
    std::string Left = "--:--";
    if (Rate > 0) {
        // No estimate reaches a million years; a rate near 0 would give more.
        const double Seconds = std::min(static_cast<double>(Total - Done) / Rate + 0.5, 3.2e13);
        Left = TimeLeftText(static_cast<std::uint64_t>(Seconds));
    }
    // The carriage return draws over the previous bar, and the closing escape clears what a longer
    // one left behind.
    std::fprintf(Terminal, "\r[%s%s] %llu/%llu rounds, %.1f rounds/s, %s left\033[K",
                 std::string(static_cast<std::size_t>(Filled), '#').c_str(),
                 std::string(static_cast<std::size_t>(BarWidth - Filled), '.').c_str(),
                 static_cast<unsigned long long>(Done), static_cast<unsigned long long>(Total),
                 Rate, Left.c_str());
    std::fflush(Terminal);
    NoteOpenLine(fileno(Terminal));
}

void TProgressBar::Erase() {
    std::fprintf(Terminal, "\r\033[K");
    std::fflush(Terminal);
    NoteOpenLine(-1);
}

// Each larger unit takes the remainder of the one above: 745082 seconds are 8 days, rest 53882,
// which is 14 hours, rest 3482, which is 58 minutes and 2 seconds.
std::string TimeLeftText(std::uint64_t Seconds) {
    constexpr std::uint64_t Minute = 60, Hour = 60 * Minute, Day = 24 * Hour;
    const auto Number = [](std::uint64_t Value) { return static_cast<unsigned long long>(Value); };
    char Text[64];
    if (Seconds < Hour)
        std::snprintf(Text, sizeof Text, "%llu:%02llu", Number(Seconds / Minute),
                      Number(Seconds % Minute));
    else if (Seconds < Day)
        std::snprintf(Text, sizeof Text, "%llu:%02llu:%02llu", Number(Seconds / Hour),
                      Number(Seconds % Hour / Minute), Number(Seconds % Minute));
    else
        std::snprintf(Text, sizeof Text, "%llu %s %llu:%02llu:%02llu", Number(Seconds / Day),
                      Seconds < 2 * Day ? "day" : "days", Number(Seconds % Day / Hour),
                      Number(Seconds % Hour / Minute), Number(Seconds % Minute));
    return Text;
}

// Expects an object to be open in J and leaves it open for the caller.
void AppendInterruption(TJsonWriter& J, std::uint64_t Played, std::uint64_t Planned) {
    J.Key("interrupted")
        .Bool(true)
        .Key("rounds_played")
        .Number(Played)
        .Key("rounds_planned")
        .Number(Planned);
}

int PlayRoundsCommand(const TGameSetting& Game, std::uint64_t Planned, unsigned Jobs,
                      const std::string& What,
                      const std::function<TRoundsPlayed(const TRoundsControl&)>& Play,
                      const std::function<std::optional<std::string>(TOutput&)>& Print) {
    TRoundsWatch Watch(Planned);
    AnnounceSeed(Game);
    TRoundsPlayed Rounds;
    try {
        Rounds = Play(Watch.Control());
    } catch (const std::bad_alloc&) {
        // There is no result to pass on, but the bar must go before the message is written.
        Watch.Finish({});
        ReportMessage("not enough memory for " + What + " on " +
                      std::to_string(UsefulJobs(Jobs, Planned)) + " threads");
        return ExitFailed;
    }
    Watch.Finish(Rounds);
    if (Rounds.Failure) {
        ReportMessage(*Rounds.Failure);
        return ExitFailed;
    }
    const bool Interrupted = Rounds.Played < Rounds.Planned;

    TOutput Output;
    // The output is finished before the failure is told. Its status is dropped, as the command
    // fails anyway.
    if (const std::optional<std::string> Failure = Print(Output)) {
        Output.Finish();
        ReportMessage(*Failure);
        return ExitFailed;
    }
    const int Status = Output.Finish();
    // An output failure outranks the interruption.
    return Status != ExitDone ? Status : Interrupted ? ExitInterrupted : ExitDone;
}

} // namespace kvirlan
