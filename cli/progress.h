// How a command that plays many rounds runs: it shows its progress, stops
// on Ctrl-C and ends.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <optional>
#include <string>

#include "arena/json.h"
#include "arena/rounds.h"
#include "cli/interrupt.h"
#include "cli/options.h"
#include "cli/stdout.h"

namespace kvirlan {

// A time as the progress bar shows what is left: minutes and seconds
// ("12:05"), from an hour on with the hours ("1:01:01"), from a day on with
// the days ("8 days 14:58:02").
std::string TimeLeftText(std::uint64_t Seconds);

// A progress bar on a terminal: rounds done, rounds per second, time left.
// While it is shown its line has no end; the Ctrl-C that ends the tool ends
// it (NoteOpenLine).
class TProgressBar {
  public:
    TProgressBar(std::FILE* Terminal, std::uint64_t Total);
    void Show(std::uint64_t Done);
    // Removes the bar, leaving the line empty.
    void Erase();

  private:
    std::FILE* Terminal;
    std::uint64_t Total;
    double StartSeconds;
};

// How the JSON of a command marks rounds that Ctrl-C stopped, the same in
// every command: ,"interrupted":true,"rounds_played":T,"rounds_planned":P.
void AppendInterruption(TJsonWriter& J, std::uint64_t Played, std::uint64_t Planned);

// How a command that plays many rounds runs and ends. Ctrl-C is watched from
// before the seed is told, so that whoever waits for the seed may stop the
// rounds; a progress bar runs on stderr while it is a terminal. Play plays
// the rounds (Planned of them, on Jobs threads) with the control it is given.
// Then the bar goes and Ctrl-C has its usual effect again, a stop is told on
// stderr ("interrupted: T of P rounds played", or "interrupted" followed by
// the command's Interruption), and Print writes the result
// of the rounds played, or gives the failure that kept it from doing so.
// The exit status is 1 for a failure, and when memory runs out ("not enough
// memory for WHAT on J threads"), 130 for rounds stopped by Ctrl-C and
// printed, else that of the output.
int PlayRoundsCommand(const TGameSetting& Game, std::uint64_t Planned, unsigned Jobs,
                      const std::string& What,
                      const std::function<TRoundsPlayed(const TRoundsControl&)>& Play,
                      const std::function<std::optional<std::string>(TOutput&)>& Print);

} // namespace kvirlan
