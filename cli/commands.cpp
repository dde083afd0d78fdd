/*
 * Keeps the constant table that gives each command its name, summary, usage forms and defining
 * function, and lends it out read-only. MakeParser walks the rows in order, making a subparser
 * from each and calling its Define for the function that later runs the command. A row's position
 * thus serves as the command's number in the parser's Commands and Runs as well. A newline in a
 * usage string separates forms, and UsageLines puts the tool's name before each, so the rows leave
 * it out.
 */
#include "cli/commands.h"

#include "cli/check.h"
#include "cli/evolve.h"
#include "cli/hill.h"
#include "cli/render.h"
#include "cli/run.h"
#include "cli/show.h"
#include "cli/tournament.h"
#include "cli/trace.h"

namespace kvirlan {

namespace {

// A new command is one more row here and a file of its own that defines it
// (cli/command.h says how).
constexpr TCommand Table[] = {
    {"run",
     "Play a timer-driven game and print its state as JSON (one line, or one per K cycles with "
     "--every)",
     "run [--seed N] [--small] [--cycles N] [--every K] FILE...", DefineRun},
    {"trace", "Play a timer-driven game and tell every instruction executed, with its effect",
     "trace [--seed N] [--small] [--cycles N] [--from C] [--only K] FILE...", DefineTrace},
    {"show", "Play a timer-driven game and show the field and the scoreboard in the terminal",
     "show [--seed N] [--small] [--cycles N] [--every K] FILE...", DefineShow},
    {"tournament", "Play tournament rounds and count the wins of each program",
     "tournament [--seed N] [--small] [--rounds R] [--jobs J] [--json] FILE...", DefineTournament},
    {"hill", "Play every pair of programs against each other and rank them by points",
     "hill [--seed N] [--small] [--rounds R] [--jobs J] [--json] FILE...", DefineHill},
    {"check", "Warn about lines that would stall a process and other mistakes", "check FILE...",
     DefineCheck},
    {"render", "Draw the window picture of a game into a PNG file, or one per K cycles",
     "render [--seed N] [--small] [--cycles N] [--idle | --tournament] --out PNG [FILE...]\n"
     "render [--seed N] [--small] [--cycles N] --frames DIR [--every K] [--out PNG] FILE...",
     DefineRender},
    {"evolve", "Breed programs that beat the opponents, by mutation and selection, into DIR",
     "evolve [--seed N] [--small] [--rounds R] [--jobs J] [--budget ROUNDS] [--generations G] "
     "[--islands N] [--population P] [--elite E] [--migrants M] [--migration G] "
     "[--coevolve [--hall-size H]] [--race] [--map] [--immigrants N] [--maximin] "
     "[--from FILE]... "
     "[--name NAME] [--prepare] --out DIR OPPONENT...\n"
     "evolve [OPTIONS] --hill URL NAME --out DIR [OPPONENT...]\n"
     "evolve --resume DIR [--jobs J] [--budget ROUNDS] [--generations G] "
     "[--submit URL NAME --token-file PATH]\n"
     "evolve --resume DIR --island I --epoch E [--jobs J]",
     DefineEvolve},
};

} // namespace

// Help has no row: with the eight rows numbered 0 to 7 it gets number 8, where UsageOf falls back
// to its own usage text.
std::span<const TCommand> Commands() {
    // The span takes its length from the array's type, and the array has static storage, so the
    // view stays valid after the return.
    return Table;
}

} // namespace kvirlan
