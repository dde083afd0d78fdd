/*
 * Prepares text for messages, tables and JSON, and suggests names for mistyped ones. Input is
 * either UTF-8 or code page 1251; functions that take an encoding split text through
 * FirstCharacter, so they agree on where characters begin. Widths are counted in characters rather
 * than bytes, which keeps columns with Cyrillic names aligned.
 */
#include "arena/text.h"

#include <algorithm>
#include <vector>

#include "engine/codepage.h"
#include "engine/records.h"

namespace kvirlan {

namespace {

constexpr bool IsControl(char32_t Code) {
    return Code < 0x20 || (Code >= 0x7F && Code <= 0x9F);
}

// The character of Text, in Encoding, that begins at its first byte.
TWrittenCharacter FirstCharacter(std::string_view Text, TLineEncoding Encoding) {
    // A byte that begins no valid UTF-8 sequence falls through and is read as one code page 1251
    // byte, so the loops over a text still advance. Text must not be empty.
    if (Encoding == TLineEncoding::Utf8)
        if (const std::optional<TUtf8Character> Character = DecodeUtf8(Text))
            return {Character->Code, Text.substr(0, Character->Length)};
    return {Cp1251CodePoint(static_cast<std::uint8_t>(Text[0])), Text.substr(0, 1)};
}

} // namespace

std::size_t CharacterCount(std::string_view Utf8Text) {
    std::size_t Count = 0;
    for (char Ch : Utf8Text)
        Count += (static_cast<std::uint8_t>(Ch) & 0xC0) != 0x80;
    return Count;
}

void AppendHex(std::string& Out, std::uint8_t Byte, THexDigits Digits) {
    const char* Hex = Digits == THexDigits::Lower ? "0123456789abcdef" : "0123456789ABCDEF";
    Out += Hex[Byte >> 4];
    Out += Hex[Byte & 15];
}

std::string LeftAligned(std::string_view Text, std::size_t Width) {
    const std::size_t Shown = CharacterCount(Text);
    // Text longer than Width is kept whole; the test also keeps the unsigned subtraction from
    // wrapping.
    return std::string(Text) + std::string(Shown < Width ? Width - Shown : 0, ' ');
}

std::string RightAligned(std::string_view Text, std::size_t Width) {
    const std::size_t Shown = CharacterCount(Text);
    return std::string(Shown < Width ? Width - Shown : 0, ' ') + std::string(Text);
}

std::string Printable(std::string_view Text) {
    std::string Out;
    Out.reserve(Text.size());
    while (!Text.empty()) {
        const std::optional<TUtf8Character> Character = DecodeUtf8(Text);
        if (Character && !IsControl(Character->Code)) {
            Out.append(Text.substr(0, Character->Length));
            Text.remove_prefix(Character->Length);
            continue;
        }
        // A control character is escaped byte by byte, as is a byte that
        // begins no valid sequence.
        const std::size_t Length = Character ? Character->Length : 1;
        for (std::size_t i = 0; i < Length; ++i) {
            Out += "\\x";
            AppendHex(Out, static_cast<std::uint8_t>(Text[i]));
        }
        Text.remove_prefix(Length);
    }
    return Out;
}

std::string PrintableName(std::string_view Cp1251Text) {
    std::string Out;
    for (char Ch : Cp1251Text) {
        const auto Byte = static_cast<std::uint8_t>(Ch);
        AppendUtf8(Out, IsControlByte(Byte) ? U'?' : Cp1251CodePoint(Byte));
    }
    return Out;
}

TLineEncoding EncodingOf(std::string_view Line) {
    // One invalid sequence makes the whole line code page 1251; a pure ASCII line counts as UTF-8.
    return IsValidUtf8(Line) ? TLineEncoding::Utf8 : TLineEncoding::Cp1251;
}

bool IsControlCharacter(const TWrittenCharacter& Character, TLineEncoding Encoding) {
    // The bytes C2 85 are the control character U+0085, which shows only in the decoded code, not
    // in the first byte.
    if (Encoding == TLineEncoding::Utf8 && Character.Bytes.size() > 1)
        return IsControl(Character.Code);
    return IsControlByte(static_cast<std::uint8_t>(Character.Bytes[0]));
}

std::vector<TWrittenCharacter> WrittenCharacters(std::string_view Text, TLineEncoding Encoding) {
    std::vector<TWrittenCharacter> Characters;
    while (!Text.empty()) {
        Characters.push_back(FirstCharacter(Text, Encoding));
        Text.remove_prefix(Characters.back().Bytes.size());
    }
    return Characters;
}

std::string_view WholeCharacters(std::string_view Line, TLineEncoding Encoding,
                                 std::string_view Piece) {
    if (Piece.empty())
        return Piece;
    // Piece must be a view into Line itself, since its position comes from the pointers.
    const auto Begin = static_cast<std::size_t>(Piece.data() - Line.data());
    const std::size_t End = Begin + Piece.size();
    std::size_t From = 0;
    std::size_t To = 0;
    for (std::size_t At = 0; At < Line.size();) {
        const std::size_t Next = At + FirstCharacter(Line.substr(At), Encoding).Bytes.size();
        // From ends at the start of the character that holds Piece's first byte, To behind the one
        // that holds its last. In UTF-8 "aяb", a Piece of byte 2 alone widens to bytes 1 and 2,
        // the whole "я".
        if (Next <= Begin)
            From = Next;
        if (At < End)
            To = Next;
        At = Next;
    }
    return Line.substr(From, std::max(From, To) - From);
}

std::string_view FirstCharacters(std::string_view Line, TLineEncoding Encoding, std::size_t Count) {
    std::size_t End = 0;
    for (; Count > 0 && End < Line.size(); --Count)
        End += FirstCharacter(Line.substr(End), Encoding).Bytes.size();
    return Line.substr(0, End);
}

std::string PrintableText(std::string_view Text, TLineEncoding Encoding) {
    std::string Out;
    for (const TWrittenCharacter& Character : WrittenCharacters(Text, Encoding))
        AppendUtf8(Out, IsControlCharacter(Character, Encoding) ? U'?' : Character.Code);
    return Out;
}

void AppendJsonText(std::string& Out, std::string_view Utf8Text) {
    Out += '"';
    for (char Ch : Utf8Text) {
        const auto Byte = static_cast<std::uint8_t>(Ch);
        if (Ch == '"' || Ch == '\\') {
            Out += '\\';
            Out += Ch;
        } else if (IsControlByte(Byte)) {
            Out += "\\u00";
            AppendHex(Out, Byte);
        } else {
            Out += Ch;
        }
    }
    Out += '"';
}

void AppendJsonString(std::string& Out, std::string_view Cp1251Text) {
    AppendJsonText(Out, Cp1251ToUtf8(Cp1251Text));
}

TProgramColumn ProgramColumn(std::span<const std::string> Cp1251Names,
                             std::span<const std::string> Files) {
    TProgramColumn Column;
    std::vector<std::string> Shown;
    for (const std::string& Name : Cp1251Names) {
        std::string Text = PrintableName(Name);
        // Trailing blanks do not show in a padded column.
        Text.erase(Text.find_last_not_of(' ') + 1);
        Shown.push_back(std::move(Text));
    }
    for (std::size_t i = 0; i < Shown.size(); ++i) {
        std::string Text = LeftAligned(PrintableName(Cp1251Names[i]), NameLength);
        // Each name counts itself, so more than 1 means another program looks the same. Its file
        // name then tells them apart, if Files reaches that far.
        const bool Repeated = std::count(Shown.begin(), Shown.end(), Shown[i]) > 1;
        if (Repeated && i < Files.size())
            Text += "  " + Printable(Files[i]);
        Column.Width = std::max(Column.Width, CharacterCount(Text));
        Column.Texts.push_back(std::move(Text));
    }
    Column.Width = std::max<std::size_t>(Column.Width, NameLength);
    // Padding takes a second pass because the width is known only after the longest text.
    for (std::string& Text : Column.Texts)
        Text = LeftAligned(Text, Column.Width);
    return Column;
}

std::string StoredOperand(bool Indirect, std::int8_t Value) {
    // to_string takes the value as an int, so an indirect -5 gives "#-5" rather than a character.
    return (Indirect ? "#" : "") + std::to_string(Value);
}

namespace {

char Small(char Ch) {
    return Ch >= 'A' && Ch <= 'Z' ? static_cast<char>(Ch - 'A' + 'a') : Ch;
}

// The slips from A to B: letters changed, left out, put in, or two
// neighbours swapped (the optimal string alignment distance).
std::size_t Slips(std::string_view A, std::string_view B) {
    const std::size_t N = A.size(), M = B.size();
    std::vector<std::vector<std::size_t>> D(N + 1, std::vector<std::size_t>(M + 1));
    for (std::size_t i = 0; i <= N; ++i)
        D[i][0] = i;
    for (std::size_t j = 0; j <= M; ++j)
        D[0][j] = j;
    for (std::size_t i = 1; i <= N; ++i)
        for (std::size_t j = 1; j <= M; ++j) {
            const bool Same = Small(A[i - 1]) == Small(B[j - 1]);
            D[i][j] = std::min({D[i - 1][j] + 1, D[i][j - 1] + 1, D[i - 1][j - 1] + !Same});
            // A swap of neighbours costs 1 instead of two changes: "mvo" is one slip from "mov".
            if (i > 1 && j > 1 && Small(A[i - 1]) == Small(B[j - 2]) &&
                Small(A[i - 2]) == Small(B[j - 1]))
                D[i][j] = std::min(D[i][j], D[i - 2][j - 2] + 1);
        }
    return D[N][M];
}

} // namespace

std::optional<std::string_view>
NearestName(std::string_view Typed, std::span<const std::string_view> Names, std::size_t MaxSlips) {
    std::optional<std::string_view> Nearest;
    // Starting one above the limit lets the strict comparison accept exactly MaxSlips; among
    // equally near names the first wins.
    std::size_t Least = MaxSlips + 1;
    for (const std::string_view Name : Names)
        if (const std::size_t Count = Slips(Typed, Name); Count < Least) {
            Nearest = Name;
            Least = Count;
        }
    // The fallback takes Typed as the beginning of a longer name: with MaxSlips 1, "num" is three
    // slips from "number" but still finds it. Under three letters a beginning is not tried.
    if (Nearest || Typed.size() < 3)
        return Nearest;
    for (const std::string_view Name : Names)
        if (Name.size() > Typed.size() && Slips(Typed, Name.substr(0, Typed.size())) == 0)
            return Name;
    return std::nullopt;
}

std::string Listed(std::span<const std::string_view> Items) {
    std::string Out;
    for (std::size_t i = 0; i < Items.size(); ++i) {
        if (i > 0)
            Out += i + 1 == Items.size() ? " and " : ", ";
        Out += Items[i];
    }
    return Out;
}

} // namespace kvirlan
