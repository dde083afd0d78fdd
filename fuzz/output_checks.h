// What the arena tool would print about a game, made by the tool's own
// report and checker functions and judged as its readers take it: a JSON
// reader, a terminal. Shared by the fuzz targets; each check gives what is
// wrong, or an empty text.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "engine/control.h"
#include "engine/loader.h"
#include "engine/records.h"

namespace kvirlan::fuzzing {

// The state object is one line of valid JSON without a control character,
// whose programs and cells are the state's, each name read back the very
// text of its slot.
std::string BrokenStateObject(const TGameState& S);

// The tournament object and table, and the hill object and table, of the
// loaded programs (a round ending as Round did, when given) are valid
// UTF-8 without control characters, bar the tables' line ends, and the
// objects are valid JSON that name the programs as loaded.
std::string BrokenResultTexts(const TGameState& S, const std::optional<TTournamentOutcome>& Round);

// What `check` says about a program text (and its whole name line, when
// given): every warning and note is valid UTF-8 without a control
// character, on a line of the file.
std::string BrokenCheckOutput(const TProgramText& Text,
                              std::optional<std::string_view> NameLine = std::nullopt);
// The same of what check says of a whole file's bytes.
std::string BrokenFileCheckOutput(std::string_view Bytes);

} // namespace kvirlan::fuzzing
