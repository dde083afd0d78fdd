#include "loader.h"

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <new>

#include "codepage.h"

#if defined(__unix__) || defined(__APPLE__)
#define KVIRLAN_POSIX_FILES 1
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#else
#include <filesystem>
#include <system_error>
#endif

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
        const auto Byte = static_cast<std::uint8_t>(Ch);
        ++RawLength;
        if (Raw.size() < NameLength)
            Raw += Ch;
        if (Valid)
            Decode(Byte);
    }

    void Finish(TProgramText& Text) const {
        const bool Utf8 = Valid && Pending == 0 && MultiByte;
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
    int Pending = 0;        // continuation bytes still to come
    char32_t Code = 0;
    std::uint8_t Low = 0x80, High = 0xBF; // the range of the next continuation byte

    // Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
    void Decode(std::uint8_t Byte) {
        if (Pending > 0) {
            if (Byte < Low || Byte > High) {
                Valid = false;
                return;
            }
            Code = (Code << 6) | (Byte & 0x3Fu);
            Low = 0x80;
            High = 0xBF;
            if (--Pending == 0) {
                MultiByte = true;
                AddCharacter(Code);
            }
            return;
        }
        if (Byte < 0x80) {
            AddCharacter(Byte);
        } else if (Byte >= 0xC2 && Byte <= 0xDF) {
            Start(1, Byte & 0x1Fu, 0x80, 0xBF);
        } else if (Byte >= 0xE0 && Byte <= 0xEF) {
            Start(2, Byte & 0x0Fu, Byte == 0xE0 ? 0xA0 : 0x80, Byte == 0xED ? 0x9F : 0xBF);
        } else if (Byte >= 0xF0 && Byte <= 0xF4) {
            Start(3, Byte & 0x07u, Byte == 0xF0 ? 0x90 : 0x80, Byte == 0xF4 ? 0x8F : 0xBF);
        } else {
            Valid = false;
        }
    }

    void Start(int Continuations, std::uint32_t Bits, int FirstLow, int FirstHigh) {
        Pending = Continuations;
        Code = Bits;
        Low = static_cast<std::uint8_t>(FirstLow);
        High = static_cast<std::uint8_t>(FirstHigh);
    }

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

// The message of a failed open, by its cause.
std::string OpenFailure(int Error) {
    switch (Error) {
    case ENOENT:
    case ENOTDIR:
        return "File not found";
    case EISDIR:
        return "Cannot read a folder as a program file";
    case ENXIO: // a socket, or a device without its hardware
    case ENODEV:
        return "Not a regular file";
    default:
        return std::string("Cannot open file: ") + std::strerror(Error);
    }
}

std::string ReadFailure(int Error) {
    return std::string("Read error: ") + std::strerror(Error);
}

// ReadFile reads the file at a path into a TProgramReader and gives the
// failure's message, if any. Only a regular file of at most
// MaxProgramFileSize bytes is a program file: a FIFO without a writer would
// block the open and every read for ever, and a device such as /dev/zero
// never ends.
#ifdef KVIRLAN_POSIX_FILES

std::optional<std::string> KindFailure(const struct stat& Info) {
    if (S_ISDIR(Info.st_mode))
        return "Cannot read a folder as a program file";
    if (!S_ISREG(Info.st_mode))
        return "Not a regular file";
    if (static_cast<std::uintmax_t>(Info.st_size) > MaxProgramFileSize)
        return "File too large";
    return std::nullopt;
}

class TFileDescriptor {
  public:
    explicit TFileDescriptor(int Fd) : Value(Fd) {}
    ~TFileDescriptor() {
        if (Value >= 0)
            ::close(Value);
    }
    TFileDescriptor(const TFileDescriptor&) = delete;
    TFileDescriptor& operator=(const TFileDescriptor&) = delete;
    int Get() const { return Value; }

  private:
    int Value;
};

// The kind of file is tested before the open, so that no device is opened,
// and again on what was opened, because the path may have been replaced in
// between: the open itself never waits (O_NONBLOCK), so a FIFO swapped in is
// seen and refused.
std::optional<std::string> ReadFile(const std::string& Path, TProgramReader& Reader) {
    struct stat Info {};
    if (::stat(Path.c_str(), &Info) != 0)
        return OpenFailure(errno);
    if (auto Failure = KindFailure(Info))
        return Failure;
    int Fd;
    do
        Fd = ::open(Path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    while (Fd < 0 && errno == EINTR);
    if (Fd < 0)
        return OpenFailure(errno);
    const TFileDescriptor File(Fd);
    if (::fstat(Fd, &Info) != 0)
        return ReadFailure(errno);
    if (auto Failure = KindFailure(Info))
        return Failure;
    // A regular file never blocks; reads go back to the ordinary kind.
    if (const int Flags = ::fcntl(Fd, F_GETFL); Flags >= 0)
        ::fcntl(Fd, F_SETFL, Flags & ~O_NONBLOCK);

    // The size was only the size at the open: a file that grows, or one that
    // tells no size (as those of /proc), is still read no further than the
    // cap.
    std::array<char, 64 * 1024> Buffer;
    std::uintmax_t Total = 0;
    for (;;) {
        const ssize_t Count = ::read(Fd, Buffer.data(), Buffer.size());
        if (Count < 0) {
            if (errno == EINTR)
                continue;
            return ReadFailure(errno);
        }
        if (Count == 0)
            return std::nullopt;
        Total += static_cast<std::uintmax_t>(Count);
        if (Total > MaxProgramFileSize)
            return "File too large";
        if (!Reader.Read(std::string_view(Buffer.data(), static_cast<std::size_t>(Count))))
            return std::nullopt;
    }
}

#else

// Where there are no POSIX calls: the standard library's file kinds and C
// streams. The kind of file is tested before the open only.
std::optional<std::string> ReadFile(const std::string& Path, TProgramReader& Reader) {
    std::error_code Ec;
    const std::filesystem::path P(Path);
    const auto Status = std::filesystem::status(P, Ec);
    if (Status.type() == std::filesystem::file_type::not_found)
        return "File not found";
    if (Ec)
        return "Cannot open file: " + Ec.message();
    if (std::filesystem::is_directory(Status))
        return "Cannot read a folder as a program file";
    if (!std::filesystem::is_regular_file(Status))
        return "Not a regular file";
    const std::uintmax_t Size = std::filesystem::file_size(P, Ec);
    if (Ec)
        return "Cannot open file: " + Ec.message();
    if (Size > MaxProgramFileSize)
        return "File too large";
    std::FILE* File = std::fopen(Path.c_str(), "rb");
    if (!File)
        return OpenFailure(errno);
    std::array<char, 64 * 1024> Buffer;
    std::uintmax_t Total = 0;
    std::optional<std::string> Failure;
    for (;;) {
        const std::size_t Count = std::fread(Buffer.data(), 1, Buffer.size(), File);
        Total += Count;
        if (Total > MaxProgramFileSize) {
            Failure = "File too large";
            break;
        }
        if (Count > 0 && !Reader.Read(std::string_view(Buffer.data(), Count)))
            break;
        if (Count < Buffer.size()) {
            if (std::ferror(File))
                Failure = ReadFailure(errno);
            break;
        }
    }
    std::fclose(File);
    return Failure;
}

#endif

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

TReadResult ReadProgramFile(const std::string& Path) {
    TReadResult Result;
    try {
        TProgramReader Reader;
        Result.Error = ReadFile(Path, Reader);
        if (!Result.Error)
            Result.Text = Reader.Finish();
    } catch (const std::bad_alloc&) {
        Result.Error = ReadFailure(ENOMEM);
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
