#include "cli/report.h"

#include <charconv>
#include <cstdio>

#include "engine/codepage.h"

namespace kvirlan {

namespace {

template <typename T> void AppendNumber(std::string& Out, T Value) {
    char Buffer[24];
    auto [End, Error] = std::to_chars(Buffer, Buffer + sizeof Buffer, Value);
    (void)Error;
    Out.append(Buffer, End);
}

void AppendBool(std::string& Out, bool Value) {
    Out += Value ? "true" : "false";
}

void AppendColor(std::string& Out, TColor C) {
    constexpr char Hex[] = "0123456789abcdef";
    Out += "\"#";
    for (std::uint8_t Part : {C.R, C.G, C.B}) {
        Out += Hex[Part >> 4];
        Out += Hex[Part & 15];
    }
    Out += '"';
}

std::string Format(const char* Pattern, double Value) {
    char Buffer[64];
    std::snprintf(Buffer, sizeof Buffer, Pattern, Value);
    return Buffer;
}

} // namespace

std::string StoredOperand(bool Indirect, std::int8_t Value) {
    return (Indirect ? "#" : "") + std::to_string(Value);
}

std::string PrintableName(std::string_view Cp1251Text, int& Width) {
    std::string Out;
    Width = 0;
    for (char Ch : Cp1251Text) {
        const auto Byte = static_cast<std::uint8_t>(Ch);
        AppendUtf8(Out, IsControlByte(Byte) ? U'?' : Cp1251CodePoint(Byte));
        ++Width;
    }
    return Out;
}

void AppendJsonString(std::string& Out, std::string_view Cp1251Text) {
    constexpr char Hex[] = "0123456789abcdef";
    Out += '"';
    for (char Ch : Cp1251Text) {
        const auto Byte = static_cast<std::uint8_t>(Ch);
        if (Ch == '"' || Ch == '\\') {
            Out += '\\';
            Out += Ch;
        } else if (IsControlByte(Byte)) {
            Out += "\\u00";
            Out += Hex[Byte >> 4];
            Out += Hex[Byte & 15];
        } else {
            AppendUtf8(Out, Cp1251CodePoint(Byte));
        }
    }
    Out += '"';
}

void AppendStateObject(std::string& Out, const TGameState& S) {
    Out += "{\"cycle\":";
    AppendNumber(Out, S.CycleCount);
    Out += ",\"winner\":";
    AppendNumber(Out, int{S.Winner});
    Out += ",\"result_shown\":";
    AppendBool(Out, S.ResultShown);
    Out += ",\"draw\":";
    AppendBool(Out, S.DrawResult);
    Out += ",\"running\":";
    AppendBool(Out, S.Running);
    Out += ",\"field_size\":";
    AppendNumber(Out, S.FieldSize);

    Out += ",\"programs\":[";
    for (int k = 1; k <= S.ProgramCount; ++k) {
        const TProgramRec& P = S.Programs[k];
        if (k > 1)
            Out += ',';
        Out += "{\"slot\":";
        AppendNumber(Out, k);
        Out += ",\"name\":";
        AppendJsonString(Out, P.Name.View());
        Out += ",\"color\":";
        AppendColor(Out, P.Color);
        Out += ",\"processes\":";
        AppendNumber(Out, S.ProcessCount[k]);
        Out += ",\"max_generation\":";
        AppendNumber(Out, P.MaxGeneration);
        Out += '}';
    }

    Out += "],\"cells\":[";
    bool First = true;
    for (int y = 1; y <= S.FieldSize; ++y)
        for (int x = 1; x <= S.FieldSize; ++x) {
            const TCell& C = S.Field[x][y];
            if (C.Free)
                continue;
            if (!First)
                Out += ',';
            First = false;
            Out += "{\"x\":";
            AppendNumber(Out, x);
            Out += ",\"y\":";
            AppendNumber(Out, y);
            Out += ",\"owner\":";
            AppendNumber(Out, int{C.Owner});
            Out += ",\"dir\":";
            AppendNumber(Out, int{C.Dir});
            Out += ",\"ip\":";
            AppendNumber(Out, int{C.IP});
            Out += ",\"generation\":";
            AppendNumber(Out, C.Generation);
            Out += ",\"regs\":[";
            for (int r = 1; r <= RegisterCount; ++r) {
                if (r > 1)
                    Out += ',';
                AppendNumber(Out, int{C.Prog.Regs[r]});
            }
            Out += "]}";
        }
    Out += "]}";
}

void AppendTournamentHead(std::string& Out, const TTournamentResult& T) {
    Out += "{\"rounds\":";
    AppendNumber(Out, T.Rounds);
    if (T.Interrupted) {
        Out += ",\"interrupted\":true,\"rounds_planned\":";
        AppendNumber(Out, T.PlannedRounds);
    }
    Out += ",\"draws\":";
    AppendNumber(Out, T.Draws);
    Out += ",\"programs\":[";
    for (std::size_t i = 0; i < T.Names.size(); ++i) {
        if (i > 0)
            Out += ',';
        Out += "{\"slot\":";
        AppendNumber(Out, i + 1);
        Out += ",\"name\":";
        AppendJsonString(Out, T.Names[i]);
        Out += ",\"wins\":";
        AppendNumber(Out, T.Wins[i]);
        Out += '}';
    }
    Out += "],\"games\":[";
}

void AppendTournamentGame(std::string& Out, std::uint32_t BaseSeed, std::uint64_t Round,
                          const TRoundResult& Game) {
    if (Round > 0)
        Out += ',';
    Out += "{\"round\":";
    AppendNumber(Out, Round);
    Out += ",\"seed\":";
    AppendNumber(Out, RoundSeed(BaseSeed, static_cast<std::uint32_t>(Round)));
    Out += ",\"winner\":";
    AppendNumber(Out, int{Game.Winner});
    Out += ",\"cycles\":";
    AppendNumber(Out, Game.Cycles);
    Out += '}';
}

void AppendTournamentEnd(std::string& Out) {
    Out += "]}";
}

void AppendTournamentObject(std::string& Out, const TTournamentResult& T) {
    AppendTournamentHead(Out, T);
    for (std::size_t r = 0; r < T.Games.size(); ++r)
        AppendTournamentGame(Out, T.BaseSeed, r, T.Games[r]);
    AppendTournamentEnd(Out);
}

void AppendTournamentTable(std::string& Out, const TTournamentResult& T) {
    const double Rounds = T.Rounds;
    // A tournament stopped before its first round ended has no shares.
    auto Share = [&](std::uint64_t Count) {
        return T.Rounds == 0 ? std::string("     -")
                             : Format("%5.1f%%", 100.0 * static_cast<double>(Count) / Rounds);
    };
    auto Padded = [](std::string Text, int Width, int Column) {
        return Text +
               std::string(static_cast<std::size_t>(Width < Column ? Column - Width : 0), ' ');
    };
    auto Right = [](const std::string& Text, std::size_t Column) {
        return std::string(Text.size() < Column ? Column - Text.size() : 0, ' ') + Text;
    };

    Out += "Tournament: " + std::to_string(T.Rounds) +
           (T.Interrupted ? " of " + std::to_string(T.PlannedRounds) : std::string()) +
           ((T.Interrupted ? T.PlannedRounds : T.Rounds) == 1 ? " round" : " rounds") +
           (T.Interrupted ? " (interrupted)" : "") + ", base seed " + std::to_string(T.BaseSeed) +
           ", " + (T.SmallField ? "small" : "large") + " field\n\n";
    Out += "slot  program          wins   share\n";
    for (std::size_t i = 0; i < T.Names.size(); ++i) {
        int Width = 0;
        std::string Name = PrintableName(T.Names[i], Width);
        Out += Right(std::to_string(i + 1), 4) + "  " + Padded(Name, Width, NameLength) +
               Right(std::to_string(T.Wins[i]), 11) + "  " + Share(T.Wins[i]) + "\n";
    }
    Out += "      " + Padded("draws", 5, NameLength) + Right(std::to_string(T.Draws), 11) + "  " +
           Share(T.Draws) + "\n\n";
    Out += "mean cycles per round: " +
           (T.Rounds == 0 ? std::string("-")
                          : Format("%.1f", static_cast<double>(T.CycleSum) / Rounds)) +
           "\n";
}

} // namespace kvirlan
