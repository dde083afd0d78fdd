/*
 * Binds a command's options to variables that the CLI11 parser fills, and turns numbers into
 * values only when the command's body asks for them. The declaring methods hand CLI11 references,
 * so the bound variables must outlive the parse. Range and digit errors therefore surface from
 * Value as TUsageError, after parsing.
 */
#include "cli/command.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <charconv>
#include <system_error>

namespace kvirlan {

std::uint64_t TNumberOption::Value(std::uint64_t Highest) const {
    // An option not given reads as empty text and ends in the usage error below, so test Given
    // first or use Or.
    const std::string& Written = Text.value_or(std::string());
    std::uint64_t Number = 0;
    const bool Digits =
        !Written.empty() &&
        std::all_of(Written.begin(), Written.end(), [](char Ch) { return Ch >= '0' && Ch <= '9'; });
    const char* End = Written.data() + Written.size();
    const auto [Stop, Error] = std::from_chars(Written.data(), End, Number);
    // On overflow from_chars leaves Number at 0, which a Low of 0 would let through, so Error is
    // tested too.
    if (!Digits || Error != std::errc() || Stop != End || Number < Low || Number > Highest)
        throw TUsageError{Name + ": \"" + Written + "\" is not a number in " + std::to_string(Low) +
                          ".." + std::to_string(Highest)};
    return Number;
}

void TCommandLine::Switch(const std::string& Name, bool& Value, const std::string& Help) {
    App.add_flag(Name, Value, Help);
}

void TCommandLine::Text(const std::string& Name, std::optional<std::string>& Value,
                        const std::string& TypeName, const std::string& Help) {
    App.add_option(Name, Value, Help)->type_name(TypeName);
}

void TCommandLine::Repeated(const std::string& Name, std::vector<std::string>& Values,
                            const std::string& TypeName, const std::string& Help) {
    // One value each time, so that the files after it stay files.
    App.add_option(Name, Values, Help)
        ->type_name(TypeName)
        ->expected(1)
        ->allow_extra_args(false)
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
}

void TCommandLine::Pair(const std::string& Name, std::vector<std::string>& Values,
                        const std::string& TypeName, const std::string& Help) {
    // Exactly two values are taken: in "--hill URL NAME a.prg" the third word is left for the
    // files.
    App.add_option(Name, Values, Help)->type_name(TypeName)->expected(2)->allow_extra_args(false);
}

void TCommandLine::Number(const std::string& Name, TNumberOption& Value,
                          const std::string& TypeName, const std::string& Help, std::uint64_t Low,
                          std::uint64_t High) {
    Value.Name = Name;
    Value.Low = Low;
    Value.High = High;
    // Bound as text, so CLI11 itself rejects no malformed number.
    App.add_option(Name, Value.Text, Help)->type_name(TypeName);
}

void TCommandLine::Exclusive(const std::string& First, const std::string& Second) {
    // get_option throws for a name not yet declared, hence the order.
    App.get_option(First)->excludes(App.get_option(Second));
}

void TCommandLine::Files(std::vector<std::string>& Files, const std::string& Help) {
    // A name without dashes makes this positional.
    App.add_option("FILE", Files, Help)->type_name("FILE");
}

} // namespace kvirlan
