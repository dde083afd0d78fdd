#include "loader.h"

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <new>

#include "codepage.h"
#include "filereader.h"

namespace kvirlan {

namespace {

constexpr char LF = '\n';
constexpr char CR = '\r';
constexpr char CtrlZ = '\x1A';
constexpr std::array<char, 3> ByteOrderMark{'\xEF', '\xBB', '\xBF'};

// Reads the name line one byte at a time and decides, when it ends, how it is
// read. A name line that is valid UTF-8 as a whole, holds at least one
// multi-byte sequence and has only characters that code page 1251 has, is
// converted to the code page (a ten-letter Russian name is 20 bytes in
// UTF-8); any other line is kept byte for byte. Validity is a property of the
// whole line, so every byte is looked at, but only the first NameLength
// characters of either reading are stored.
class TNameLineReader {
  public:
    void Add(char Ch) {
        ++RawLength;
        if (Raw.size() < NameLength)
            Raw += Ch;
        if (!Valid)
            return;
        // A character is decoded once all the bytes its first byte calls
        // for are there.
        Pending += Ch;
        if (Pending.size() < Utf8Length(static_cast<std::uint8_t>(Pending[0])))
            return;
        const std::optional<TUtf8Character> Character = DecodeUtf8(Pending);
        Pending.clear();
        if (!Character) {
            Valid = false;
            return;
        }
        MultiByte = MultiByte || Character->Length > 1;
        AddCharacter(Character->Code);
    }

    void Finish(TProgramText& Text) const {
        const bool Utf8 = Valid && Pending.empty() && MultiByte;
        if (Utf8 && Outside == 0) {
            Text.NameLine = Converted;
            Text.DroppedNameLength = CharCount - Converted.size();
            Text.NameFromUtf8 = true;
        } else {
            Text.NameLine = Raw;
            Text.DroppedNameLength = RawLength - Raw.size();
            Text.NameOutsideCodePage = Utf8 ? Outside : 0;
        }
    }

  private:
    std::string Raw;
    std::size_t RawLength = 0;
    std::string Converted;
    std::size_t CharCount = 0;
    bool Valid = true;      // no byte so far breaks the UTF-8 rules
    bool MultiByte = false; // a multi-byte sequence has been read
    char32_t Outside = 0;   // the first character code page 1251 lacks
    std::string Pending;    // the bytes of a character not yet complete

    void AddCharacter(char32_t C) {
        ++CharCount;
        if (Outside != 0)
            return;
        if (const std::optional<std::uint8_t> Byte = Cp1251Byte(C)) {
            if (Converted.size() < NameLength)
                Converted += static_cast<char>(*Byte);
        } else {
            Outside = C;
        }
    }
};

// Reads a program file as a classic text reader does, from bytes that may
// come in pieces: a line ends at LF; a CR is never part of a line and never
// ends one; a Ctrl-Z as the first byte of a line (right after a LF, or as the
// file's first byte) ends the file. A Ctrl-Z inside a line ends that line's
// text, and the rest of that line is skipped. A UTF-8 byte order mark as the
// file's first three bytes is skipped before anything else: the file is read
// as if it began after it. Memory follows what a program keeps, not the file.
class TProgramReader {
  public:
    // Takes the next bytes of the file. Returns false once the file's end
    // mark has been read: nothing after it matters.
    bool Read(std::string_view Bytes) {
        for (const char Ch : Bytes) {
            if (MarkMatched < ByteOrderMark.size() && !MarkDecided) {
                if (Ch == ByteOrderMark[MarkMatched]) {
                    if (++MarkMatched == ByteOrderMark.size()) {
                        MarkDecided = true;
                        Text.ByteOrderMark = true;
                    }
                    continue;
                }
                ReplayMark();
            }
            Take(Ch);
            if (Ended)
                return false;
        }
        return true;
    }

    TProgramText Finish() {
        ReplayMark();
        Name.Finish(Text);
        return std::move(Text);
    }

  private:
    TProgramText Text;
    TNameLineReader Name;
    std::size_t MarkMatched = 0;
    bool MarkDecided = false;
    bool Ended = false;
    bool LineStart = true;
    bool Cut = false;     // a Ctrl-Z was seen in the current line
    std::size_t Line = 0; // 0 before the first line, 1 for the name, n + 1 for instruction n
    bool Stored = false;  // the current line is kept

    // The start of a file that looked like a byte order mark and is none is
    // read as ordinary bytes.
    void ReplayMark() {
        if (MarkDecided)
            return;
        MarkDecided = true;
        for (std::size_t i = 0; i < MarkMatched && !Ended; ++i)
            Take(ByteOrderMark[i]);
    }

    void Take(char Ch) {
        if (LineStart) {
            if (Ch == CtrlZ) {
                Ended = true;
                return;
            }
            BeginLine();
        }
        if (Ch == LF)
            LineStart = true;
        else if (Ch == CtrlZ)
            Cut = true;
        else if (Ch != CR && !Cut)
            Append(Ch);
    }

    void BeginLine() {
        LineStart = false;
        Cut = false;
        ++Line;
        Stored = Line == 1 || Text.Lines.size() < MaxLines;
        if (Line == 1)
            return;
        if (Stored)
            Text.Lines.emplace_back();
        else
            ++Text.DroppedLineCount;
    }

    void Append(char Ch) {
        if (Line == 1)
            Name.Add(Ch);
        else if (Stored)
            Text.Lines.back() += Ch;
    }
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
    TProgramReader Reader;
    Reader.Read(Bytes);
    return Reader.Finish();
}

bool LooksLikeUtf16(std::string_view Start) {
    Start = Start.substr(0, Utf16SniffLength);
    const bool HasNul = Start.find('\0') != std::string_view::npos;
    if (Start.starts_with("\xFF\xFE") || Start.starts_with("\xFE\xFF"))
        return HasNul;
    std::size_t Pairs = 0, NulFirst = 0, NulSecond = 0;
    for (std::size_t i = 0; i + 1 < Start.size(); i += 2) {
        ++Pairs;
        const bool First = Start[i] == '\0', Second = Start[i + 1] == '\0';
        if (First && Second)
            return false;
        NulFirst += First;
        NulSecond += Second;
    }
    if (NulFirst != 0 && NulSecond != 0)
        return false;
    return Pairs >= 2 && 2 * (NulFirst + NulSecond) >= Pairs;
}

TReadResult ReadProgramFile(const std::string& Path) {
    TReadResult Result;
    try {
        TProgramReader Reader;
        std::string Start;
        Result.Error = ReadRegularFile(Path, MaxProgramFileSize, [&](std::string_view Bytes) {
            if (Start.size() < Utf16SniffLength)
                Start += Bytes.substr(0, Utf16SniffLength - Start.size());
            return Reader.Read(Bytes);
        });
        if (!Result.Error && LooksLikeUtf16(Start))
            Result.Error = Utf16FileMessage;
        if (!Result.Error)
            Result.Text = Reader.Finish();
    } catch (const std::bad_alloc&) {
        Result.Error = std::string("Read error: ") + std::strerror(ENOMEM);
    } catch (const std::exception& E) {
        Result.Error = std::string("Read error: ") + E.what();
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
    StoreProgram(S, File.Text);
    return std::nullopt;
}

TInstruction ParseInstruction(std::string_view Line) {
    TInstruction I;
    I.SetOpText(Line.substr(0, OpLength));
    I.SetOpCode(DecodeOp(I.OpText()).value_or(TOpCode::None));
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
