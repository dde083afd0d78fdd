#include "loader.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>

namespace kvirlan {

namespace {

constexpr char LF = '\n';
constexpr char CR = '\r';
constexpr char CtrlZ = '\x1A';

// Reads the lines of a program file the way a classic text reader does: a
// line ends at LF; a CR is never part of a line and never ends one; a Ctrl-Z
// as the first byte of a line (right after a LF, or as the file's first byte)
// ends the file. A Ctrl-Z inside a line ends that line's text, and the rest of
// that line is skipped.
class TLineReader {
  public:
    explicit TLineReader(std::string_view Text) : Bytes(Text) {}

    bool AtEnd() const { return Pos >= Bytes.size() || (LineStart && Bytes[Pos] == CtrlZ); }

    std::string ReadLine() {
        std::string Line;
        bool Cut = false;
        LineStart = false;
        while (Pos < Bytes.size()) {
            const char C = Bytes[Pos++];
            if (C == LF) {
                LineStart = true;
                break;
            }
            if (C == CtrlZ)
                Cut = true;
            else if (C != CR && !Cut)
                Line += C;
        }
        return Line;
    }

  private:
    std::string_view Bytes;
    std::size_t Pos = 0;
    bool LineStart = true;
};

// The value of one operand text: a leading "-" negates (in 32 bits) what the
// reader makes of the rest; otherwise the reader reads the whole text.
std::int32_t OperandValue(std::string_view Text) {
    if (!Text.empty() && Text.front() == '-')
        return static_cast<std::int32_t>(0u -
                                         static_cast<std::uint32_t>(ReadNumber(Text.substr(1))));
    return ReadNumber(Text);
}

// The low 8 bits in two's complement: 200 gives -56, 300 gives 44.
std::int8_t Low8(std::int32_t Value) {
    return static_cast<std::int8_t>(
        static_cast<std::uint8_t>(static_cast<std::uint32_t>(Value) & 0xFFu));
}

int DigitValue(char C, int Base) {
    if (C >= '0' && C <= '9')
        return C - '0';
    if (Base == 16 && C >= 'A' && C <= 'F')
        return C - 'A' + 10;
    if (Base == 16 && C >= 'a' && C <= 'f')
        return C - 'a' + 10;
    return -1;
}

} // namespace

TProgramText SplitProgramText(std::string_view Bytes) {
    TProgramText Text;
    TLineReader Reader(Bytes);
    if (Reader.AtEnd())
        return Text;
    Text.NameLine = Reader.ReadLine();
    while (!Reader.AtEnd())
        Text.Lines.push_back(Reader.ReadLine());
    return Text;
}

TReadResult ReadProgramFile(const std::string& Path) {
    TReadResult Result;
    std::error_code Ec;
    const std::filesystem::path P(Path);
    const auto Status = std::filesystem::status(P, Ec);
    if (Status.type() == std::filesystem::file_type::not_found) {
        Result.Error = "File not found";
        return Result;
    }
    if (Ec) {
        Result.Error = "Cannot open file: " + Ec.message();
        return Result;
    }
    if (std::filesystem::is_directory(Status)) {
        Result.Error = "Cannot read a folder as a program file";
        return Result;
    }
    std::ifstream In(P, std::ios::binary);
    if (!In) {
        Result.Error = std::string("Cannot open file: ") + std::strerror(errno);
        return Result;
    }
    Result.Bytes.assign(std::istreambuf_iterator<char>(In), std::istreambuf_iterator<char>());
    if (In.bad()) {
        Result.Bytes.clear();
        Result.Error = "Read error";
    }
    return Result;
}

void StoreProgram(TGameState& S, const TProgramText& Text) {
    const int k = S.ProgramCount + 1;
    TProgramRec& Prog = S.Programs[k];
    Prog.Name.Assign(Text.NameLine);
    int n = 0;
    for (const std::string& Line : Text.Lines) {
        if (++n > MaxLines)
            break;
        Prog.Code[n] = ParseInstruction(Line);
    }
    Prog.Color = S.ProgramColors[k];
    S.ProcessCount[k] = 0;
    S.ProgramCount = static_cast<std::uint8_t>(k);
}

std::optional<std::string> LoadProgram(TGameState& S, const std::string& Path) {
    if (S.ProgramCount >= MaxPrograms)
        return "No free program slot";
    const TReadResult File = ReadProgramFile(Path);
    if (File.Error)
        return File.Error;
    StoreProgram(S, SplitProgramText(File.Bytes));
    return std::nullopt;
}

TInstruction ParseInstruction(std::string_view Line) {
    TInstruction I;
    I.Op.Assign(Line.substr(0, OpLength));
    I.OpCode = DecodeOp(I.Op.View()).value_or(TOpCode::None);
    if (Line.size() <= 4)
        return I;
    std::string_view Rest = Line.substr(4);
    if (Rest.front() == '#') {
        I.AIndirect = true;
        Rest.remove_prefix(1);
    } else if (Rest.front() == '$') {
        Rest.remove_prefix(1);
    }
    const std::size_t Comma = Rest.find(',');
    I.A = Low8(OperandValue(Rest.substr(0, Comma)));
    if (Comma != std::string_view::npos) {
        std::string_view Second = Rest.substr(Comma + 1);
        if (!Second.empty() && Second.front() == '#') {
            I.BIndirect = true;
            Second.remove_prefix(1);
        }
        I.B = Low8(OperandValue(Second));
    }
    return I;
}

std::int32_t ReadNumber(std::string_view Text) {
    Text = Text.substr(0, Text.find('\0'));
    std::size_t i = 0;
    const std::size_t n = Text.size();
    while (i < n && Text[i] == ' ')
        ++i;
    bool Negative = false;
    if (i < n && (Text[i] == '-' || Text[i] == '+'))
        Negative = Text[i++] == '-';
    int Base = 10;
    if (i < n && (Text[i] == '$' || Text[i] == 'x' || Text[i] == 'X')) {
        Base = 16;
        ++i;
    } else if (i + 1 < n && Text[i] == '0' && (Text[i + 1] == 'x' || Text[i + 1] == 'X')) {
        Base = 16;
        i += 2;
    }
    const std::uint32_t Limit = Base == 10 ? 214748364u : 0x0FFFFFFFu;
    std::uint32_t Value = 0;
    for (; i < n; ++i) {
        const int Digit = DigitValue(Text[i], Base);
        if (Digit < 0 || Value > Limit)
            return static_cast<std::int32_t>(Value); // stopped early: the sign is lost
        Value = Value * static_cast<std::uint32_t>(Base) + static_cast<std::uint32_t>(Digit);
    }
    return static_cast<std::int32_t>(Negative ? 0u - Value : Value);
}

} // namespace kvirlan
