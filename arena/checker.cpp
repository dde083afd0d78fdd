#include "arena/checker.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <string_view>

#include "arena/keyboard.h"
#include "arena/lookalike.h"
#include "arena/text.h"
#include "engine/codepage.h"
#include "engine/filereader.h"
#include "engine/instructions.h"
#include "engine/rules.h"

namespace kvirlan {

namespace {

bool IsBlank(char Ch) {
    return Ch == ' ' || Ch == '\t';
}

std::string_view Trimmed(std::string_view Text) {
    while (!Text.empty() && IsBlank(Text.front()))
        Text.remove_prefix(1);
    while (!Text.empty() && IsBlank(Text.back()))
        Text.remove_suffix(1);
    return Text;
}

// The most characters of a file's text that a message quotes: a longer text
// (an operand of megabytes) is cut there, and an ellipsis says so.
constexpr std::size_t MaxQuotedCharacters = 40;

// A text of the file for a message: quoted, in UTF-8, control characters as
// \xNN, one for each byte; of a text longer than MaxQuotedCharacters only
// the first characters, then "…". Encoding is how the line it comes from
// was written; a name is kept in code page 1251.
std::string Quoted(std::string_view Text, TLineEncoding Encoding = TLineEncoding::Cp1251) {
    const std::string_view Shown = FirstCharacters(Text, Encoding, MaxQuotedCharacters);
    std::string Out = "\"";
    for (const TWrittenCharacter& Character : WrittenCharacters(Shown, Encoding)) {
        if (!IsControlCharacter(Character, Encoding)) {
            AppendUtf8(Out, Character.Code);
            continue;
        }
        for (const char Byte : Character.Bytes) {
            Out += "\\x";
            AppendHex(Out, static_cast<std::uint8_t>(Byte), THexDigits::Upper);
        }
    }
    if (Shown.size() < Text.size())
        Out += "…";
    return Out + "\"";
}

// The mnemonic that the keys of Typed give in the Latin layout, for a line
// typed with the Russian layout on; in capitals when typed with Caps Lock.
std::optional<std::string> LayoutTwin(std::string_view Typed, TLineEncoding Encoding) {
    std::u32string Codes;
    for (const TWrittenCharacter& Character : WrittenCharacters(Typed, Encoding))
        Codes += Character.Code;
    std::optional<std::string> Twin = LatinTwin(Codes);
    if (!Twin)
        return std::nullopt;
    std::string Small = *Twin;
    for (char& Ch : Small)
        if (Ch >= 'A' && Ch <= 'Z')
            Ch = static_cast<char>(Ch - 'A' + 'a');
    if (!DecodeOp(Small))
        return std::nullopt;
    return Twin;
}

// The names of the characters of a name line that code page 1251 lacks, in
// the order they first stand there: "U+6F22 \"漢\"", a control character
// by its number alone. At most MaxNamed, then how many more.
std::string MissingCharacters(const std::vector<char32_t>& Missing) {
    constexpr std::size_t MaxNamed = 5;
    std::vector<std::string> Names;
    for (std::size_t i = 0; i < Missing.size() && i < MaxNamed; ++i) {
        char Code[16];
        std::snprintf(Code, sizeof Code, "U+%04X", static_cast<unsigned>(Missing[i]));
        std::string Name = Code;
        if (Missing[i] >= 0xA0) {
            Name += " \"";
            AppendUtf8(Name, Missing[i]);
            Name += '"';
        }
        Names.push_back(std::move(Name));
    }
    if (Missing.size() > MaxNamed)
        Names.push_back(std::to_string(Missing.size() - MaxNamed) + " more");
    const std::vector<std::string_view> Views(Names.begin(), Names.end());
    return Listed(Views);
}

std::string Mnemonic(TOpCode Code) {
    return std::string(InfoOf(Code).Mnemonic);
}

// The mnemonic that Op is one slip away from (a wrong or a swapped letter),
// if any.
std::optional<std::string_view> NearestMnemonic(std::string_view Op) {
    static constexpr auto Mnemonics = [] {
        std::array<std::string_view, InstructionTable.size()> Names{};
        for (std::size_t i = 0; i < Names.size(); ++i)
            Names[i] = InstructionTable[i].Mnemonic;
        return Names;
    }();
    if (Op.size() != OpLength)
        return std::nullopt;
    return NearestName(Op, Mnemonics, 1);
}

// How an operand text looks to its author: blanks around it, an optional "#",
// an optional sign, digits, in hexadecimal after "0x", "$" or "x". This is the
// checker's own notion of a plain number, not the reader's rule: the reader's
// result always comes from ParseInstruction, and a warning is given where the
// two disagree.
struct TPlainOperand {
    enum { Missing, Number, NoNumber } Kind = Missing;
    bool Indirect = false;
    std::int64_t Value = 0;
};

TPlainOperand ReadPlainOperand(std::string_view Text) {
    Text = Trimmed(Text);
    TPlainOperand Result;
    if (Text.empty())
        return Result;
    Result.Kind = TPlainOperand::NoNumber;
    std::size_t p = 0;
    auto SkipBlanks = [&] {
        while (p < Text.size() && IsBlank(Text[p]))
            ++p;
    };
    if (Text[p] == '#') {
        Result.Indirect = true;
        ++p;
        SkipBlanks();
    }
    bool Negative = false;
    if (p < Text.size() && (Text[p] == '-' || Text[p] == '+')) {
        Negative = Text[p] == '-';
        ++p;
        SkipBlanks();
    }
    int Base = 10;
    if (Text.substr(p, 2) == "0x" || Text.substr(p, 2) == "0X") {
        Base = 16;
        p += 2;
    } else if (p < Text.size() && (Text[p] == '$' || Text[p] == 'x' || Text[p] == 'X')) {
        Base = 16;
        ++p;
    }
    if (p == Text.size())
        return Result;
    std::int64_t Value = 0;
    for (; p < Text.size(); ++p) {
        const char Ch = Text[p];
        int Digit;
        if (Ch >= '0' && Ch <= '9')
            Digit = Ch - '0';
        else if (Base == 16 && Ch >= 'a' && Ch <= 'f')
            Digit = Ch - 'a' + 10;
        else if (Base == 16 && Ch >= 'A' && Ch <= 'F')
            Digit = Ch - 'A' + 10;
        else
            return Result;
        Value = std::min<std::int64_t>(Value * Base + Digit, std::int64_t{1} << 40);
    }
    Result.Kind = TPlainOperand::Number;
    Result.Value = Negative ? -Value : Value;
    return Result;
}

// The code pages that Russian text was kept in besides Windows-1251, the
// game's own: a name written in one of them reads as other letters, or as
// no letters at all, in the game.
enum class TRussianCodePage { Cp1251, Koi8R, Cp866 };

// The Russian letter that Byte (0x80..0xFF) stands for in Page; 0 for any
// other character.
char32_t RussianLetter(TRussianCodePage Page, std::uint8_t Byte) {
    static constexpr std::u32string_view Koi8RLetters = U"юабцдефгхийклмнопярстужвьызшэщчъ";
    switch (Page) {
    case TRussianCodePage::Cp1251:
        if (Byte >= 0xC0)
            return 0x0410 + (Byte - 0xC0);
        return Byte == 0xA8 ? U'Ё' : Byte == 0xB8 ? U'ё' : 0;
    case TRussianCodePage::Koi8R:
        if (Byte >= 0xE0)
            return Koi8RLetters[Byte - 0xE0] - 0x20;
        if (Byte >= 0xC0)
            return Koi8RLetters[Byte - 0xC0];
        return Byte == 0xB3 ? U'Ё' : Byte == 0xA3 ? U'ё' : 0;
    case TRussianCodePage::Cp866:
        if (Byte <= 0xAF)
            return 0x0410 + (Byte - 0x80);
        if (Byte >= 0xE0 && Byte <= 0xEF)
            return 0x0440 + (Byte - 0xE0);
        return Byte == 0xF0 ? U'Ё' : Byte == 0xF1 ? U'ё' : 0;
    }
    return 0;
}

// How much a text reads as Russian: each letter weighs its frequency in
// Russian text (per mille, "о" the most), a capital right after a small
// letter and a character that is no letter count against it.
int RussianLikeness(TRussianCodePage Page, std::string_view Bytes) {
    // "а" to "я", then "ё".
    static constexpr std::array<int, 33> Frequency{80, 16, 45, 17,  30, 85, 9,  16, 74, 12, 35,
                                                   44, 32, 67, 110, 28, 47, 55, 63, 26, 3,  10,
                                                   5,  14, 7,  4,   1,  19, 17, 3,  6,  20, 2};
    int Score = 0;
    bool AfterSmall = false;
    for (const char Ch : Bytes) {
        const auto Byte = static_cast<std::uint8_t>(Ch);
        if (Byte < 0x80) {
            AfterSmall = false;
            continue;
        }
        const char32_t Letter = RussianLetter(Page, Byte);
        if (Letter == 0) {
            Score -= 80;
            AfterSmall = false;
            continue;
        }
        const bool Capital = Letter == U'Ё' || Letter < 0x0430;
        const char32_t Small = Letter == U'Ё' ? U'ё' : Capital ? Letter + 0x20 : Letter;
        Score += Frequency[Small == U'ё' ? 32 : Small - 0x0430];
        if (Capital && AfterSmall)
            Score -= 60;
        AfterSmall = !Capital;
    }
    return Score;
}

// A text of the page's letters, and its ASCII, in UTF-8, a control
// character as \xNN, as Quoted shows it.
std::string InCodePage(TRussianCodePage Page, std::string_view Bytes) {
    std::string Out;
    for (const char Ch : Bytes) {
        const auto Byte = static_cast<std::uint8_t>(Ch);
        if (IsControlByte(Byte)) {
            Out += "\\x";
            AppendHex(Out, Byte, THexDigits::Upper);
        } else {
            AppendUtf8(Out, Byte < 0x80 ? char32_t{Byte} : RussianLetter(Page, Byte));
        }
    }
    return Out;
}

// A control character in a text file is rare: a tab, the line ends, a form
// feed and the Ctrl-Z that ends an old text file are all it holds. Where a
// tenth of the bytes are others, the file is data, not text.
bool LooksBinary(std::string_view Bytes) {
    Bytes = Bytes.substr(0, 4096);
    std::size_t Controls = 0;
    for (const char Ch : Bytes) {
        const auto Byte = static_cast<std::uint8_t>(Ch);
        if (IsControlByte(Byte) && Ch != '\t' && Ch != '\n' && Ch != '\r' && Ch != '\f' &&
            Ch != '\x1A')
            ++Controls;
    }
    return Controls >= 2 && Controls * 10 >= Bytes.size();
}

class TChecker {
  public:
    TChecker(const TProgramText& Program, std::optional<std::string_view> WholeName)
        : Text(Program), NameLine(WholeName.value_or(Program.NameLine)),
          NameLineWhole(WholeName.has_value()) {
        Count = static_cast<int>(std::min<std::size_t>(Program.Lines.size(), MaxLines));
    }

    std::vector<TWarning> Run() {
        CheckReading();
        CheckName();
        if (Text.Lines.empty())
            Warn(1, "the file has no instruction lines: its process stalls at once");
        for (int i = 1; i <= Count; ++i)
            CheckLine(i);
        const std::size_t LineCount = Text.Lines.size() + Text.DroppedLineCount;
        if (LineCount > MaxLines)
            Warn(MaxLines + 2, "only " + std::to_string(MaxLines) +
                                   " instruction lines are kept: this line and " +
                                   std::to_string(LineCount - MaxLines - 1) +
                                   " more after it are ignored");
        return std::move(Warnings);
    }

  private:
    const TProgramText& Text;
    // The name line byte for byte as in the file, when given whole; else
    // what Text kept of it.
    std::string_view NameLine;
    bool NameLineWhole;
    int Count; // instruction lines kept, 0..100
    std::vector<TWarning> Warnings;
    int Line = 0; // the file line being checked
    // The instruction line being checked, and how its author wrote it.
    std::string_view Source;
    TLineEncoding Encoding = TLineEncoding::Cp1251;

    // A piece of the line being checked as its author wrote it, quoted: the
    // whole characters it stands in, so that a message never splits one.
    std::string QuotedPiece(std::string_view Piece) const {
        return Quoted(WholeCharacters(Source, Encoding, Piece), Encoding);
    }

    void Warn(int At, std::string Message) { Warnings.push_back({At, std::move(Message)}); }
    void Warn(std::string Message) { Warn(Line, std::move(Message)); }
    void Note(int At, std::string Message) {
        Warnings.push_back({At, std::move(Message), TWarningKind::Note});
    }

    // File line of instruction line n.
    static int FileLine(int n) { return n + 1; }

    // How the reader took what an editor may have written: a byte order mark
    // skipped, a UTF-8 name converted, or one that stays as it is and so
    // shows other letters.
    void CheckReading() {
        if (Text.ByteOrderMark)
            Note(1, "the file begins with a UTF-8 byte order mark, which is skipped");
        const std::string_view Name = std::string_view(Text.NameLine).substr(0, NameLength);
        if (Text.NameFromUtf8)
            Note(1, "name read as UTF-8: " + Quoted(Name));
        if (Text.NameOutsideCodePage != 0)
            CheckNameOutsideCodePage(Name);
        CheckOtherCodePage();
    }

    // A name line in UTF-8 with characters that code page 1251 lacks: the
    // window shows names in code page 1251, so no font can show them, and
    // saving the file in the code page would not keep them either. Without
    // them the line is read as UTF-8 (or is plain ASCII) and shows as
    // written.
    void CheckNameOutsideCodePage(std::string_view Name) {
        std::vector<char32_t> Missing;
        for (const TWrittenCharacter& Character : WrittenCharacters(NameLine, TLineEncoding::Utf8))
            if (Character.Bytes.size() > 1 && !Cp1251Byte(Character.Code) &&
                std::find(Missing.begin(), Missing.end(), Character.Code) == Missing.end())
                Missing.push_back(Character.Code);
        if (Missing.empty())
            Missing.push_back(Text.NameOutsideCodePage);
        const std::string Them = Missing.size() == 1 ? "it" : "them";
        Warn(1, "the name line is valid UTF-8 but holds " + MissingCharacters(Missing) +
                    ", which code page 1251 lacks, so it is read byte for byte as code page "
                    "1251: the name shows as " +
                    Quoted(Name) + "; no code page 1251 font can show " + Them + ": leave " + Them +
                    " out, and the rest of the name shows as you wrote it");
        // An editor that opens a Windows-1251 file as UTF-8 puts U+FFFD in
        // place of every letter it cannot read, and saves that.
        for (const TWrittenCharacter& Character : WrittenCharacters(NameLine, TLineEncoding::Utf8))
            if (Character.Code == 0xFFFD) {
                Note(1, "this file was probably Windows-1251 and was saved as UTF-8 with its "
                        "letters replaced");
                break;
            }
    }

    // A name kept byte for byte whose letters read as Russian in KOI8-R or
    // CP866 far better than in Windows-1251 was written in that code page.
    // Every one of its letters must be a letter there.
    void CheckOtherCodePage() {
        const std::string_view Name = std::string_view(Text.NameLine).substr(0, NameLength);
        const std::size_t High =
            static_cast<std::size_t>(std::count_if(NameLine.begin(), NameLine.end(), [](char Ch) {
                return static_cast<std::uint8_t>(Ch) >= 0x80;
            }));
        if (Text.NameFromUtf8 || Text.NameOutsideCodePage != 0 || High < 3)
            return;
        const int Own = RussianLikeness(TRussianCodePage::Cp1251, NameLine);
        constexpr std::array<std::pair<TRussianCodePage, const char*>, 2> Others{
            {{TRussianCodePage::Koi8R, "KOI8-R"}, {TRussianCodePage::Cp866, "CP866"}}};
        for (const auto& Other : Others) {
            const TRussianCodePage Page = Other.first;
            const char* PageName = Other.second;
            const bool AllLetters = std::all_of(NameLine.begin(), NameLine.end(), [&](char Ch) {
                const auto Byte = static_cast<std::uint8_t>(Ch);
                return Byte < 0x80 || RussianLetter(Page, Byte) != 0;
            });
            if (AllLetters && RussianLikeness(Page, NameLine) >= Own + 100) {
                Note(1, "the name " + Quoted(Name) + " looks like " + PageName +
                            ", where it reads \"" + InCodePage(Page, Name) +
                            "\": the game reads Windows-1251 or UTF-8; save the file in one of "
                            "them");
                return;
            }
        }
    }

    void CheckName() {
        const std::string_view Name = Text.NameLine;
        const std::size_t Length = Name.size() + Text.DroppedNameLength;
        std::string Counted = std::to_string(Length) + " characters";
        // A UTF-8 name kept byte for byte takes a character for every byte;
        // its author typed fewer.
        if (Text.NameOutsideCodePage != 0)
            Counted = std::to_string(CharacterCount(NameLine) +
                                     (NameLineWhole ? 0 : Text.DroppedNameLength)) +
                      " characters, read byte for byte as " + std::to_string(Length);
        if (Length > NameLength)
            Warn(1, "the name line has " + Counted + "; only the first " +
                        std::to_string(NameLength) +
                        " are kept: " + Quoted(Name.substr(0, NameLength)));
        if (DecodeOp(Name.substr(0, OpLength)) &&
            (Length == OpLength || (Name.size() > OpLength && IsBlank(Name[OpLength]))))
            Warn(1, "line 1 is the program's name, not an instruction: " + Quoted(Name) +
                        " is read as the name");
    }

    void CheckLine(int i) {
        Line = FileLine(i);
        Source = Text.Lines[static_cast<std::size_t>(i - 1)];
        Encoding = EncodingOf(Source);
        CheckInstruction(i);
        CheckLookAlikes();
    }

    void CheckInstruction(int i) {
        const TInstruction Instr = ParseInstruction(Source);
        const std::optional<TOpCode> Code = DecodeOp(Instr.OpText());
        if (!Code) {
            CheckNoInstruction(Instr.OpText());
            return;
        }
        const TOpInfo& Info = InfoOf(*Code);
        if (Source.size() > OpLength && !IsBlank(Source[OpLength]))
            CheckSeparator(*Code);
        if (CheckOperandTexts(Info, Instr))
            CheckRegisters(Info, Instr);
        switch (*Code) {
        case TOpCode::Trn:
            if (!Instr.AIndirect && !Turns(Instr.A))
                Warn("trn " + std::to_string(Instr.A) +
                     " does not turn: 1 turns clockwise, 0 counter-clockwise");
            break;
        case TOpCode::Rnd:
            if (const TValueRange Values = RandomValues(Instr.B);
                !Instr.BIndirect && Values.Low == Values.High)
                Warn("rnd with the range " + std::to_string(Instr.B) + " always gives " +
                     std::to_string(Values.Low));
            break;
        case TOpCode::Cmp:
            CheckFixedCompare(Instr);
            break;
        case TOpCode::Jmp:
            CheckJump(i, Instr);
            break;
        case TOpCode::Crt:
            CheckSlice(i, Instr);
            break;
        default:
            break;
        }
        if (Info.Flow != TFlow::Jump)
            CheckFallThrough(i, Info.Flow);
    }

    // Characters that look like the ASCII they stand in and are others,
    // where they change what the line means: in a mnemonic that reads as
    // one of the ten with ASCII letters, inside a word of the operands that
    // holds an ASCII digit, a dash right before a digit, and any comma, sign
    // or digit among the operands. Each is named once, and the line is
    // shown as it reads with ASCII in their place.
    // Only a line's first MaxLookedAtCharacters are looked at, so that an
    // operand of megabytes costs no more than a line.
    void CheckLookAlikes() {
        constexpr std::size_t MaxLookedAtCharacters = 4096;
        if (std::all_of(Source.begin(), Source.end(),
                        [](char Ch) { return static_cast<std::uint8_t>(Ch) < 0x80; }))
            return;
        const std::vector<TWrittenCharacter> Characters =
            WrittenCharacters(FirstCharacters(Source, Encoding, MaxLookedAtCharacters), Encoding);
        std::vector<std::optional<TLookAlike>> Looks;
        for (const TWrittenCharacter& Character : Characters)
            Looks.push_back(Character.Code < 0x80 ? std::nullopt : LookAlikeOf(Character.Code));
        auto IsDigit = [&](std::size_t k) {
            return k < Characters.size() &&
                   ((Characters[k].Code >= '0' && Characters[k].Code <= '9') ||
                    (Looks[k] && Looks[k]->Twin >= '0' && Looks[k]->Twin <= '9'));
        };
        auto Twin = [&](std::size_t k) {
            return Looks[k] ? std::string(1, Looks[k]->Twin) : std::string(Characters[k].Bytes);
        };
        std::string Mnemonic;
        for (std::size_t k = 0; k < Characters.size() && k < OpLength; ++k)
            Mnemonic += Twin(k);
        const bool MnemonicMisleads = DecodeOp(Mnemonic).has_value();
        // A word of the operands: the characters between blanks and commas.
        auto WordHasDigit = [&](std::size_t k) {
            auto Breaks = [&](std::size_t j) {
                const char32_t C = Characters[j].Code;
                return C == ' ' || C == '\t' || C == ',' || (Looks[j] && Looks[j]->Twin == ',');
            };
            std::size_t First = k, Last = k;
            while (First > OpLength && !Breaks(First - 1))
                --First;
            while (Last + 1 < Characters.size() && !Breaks(Last + 1))
                ++Last;
            for (std::size_t j = First; j <= Last; ++j)
                if (Characters[j].Code >= '0' && Characters[j].Code <= '9')
                    return true;
            return false;
        };
        std::vector<std::string> Named;
        std::vector<char32_t> Seen;
        std::string AsAscii;
        for (std::size_t k = 0; k < Characters.size(); ++k) {
            bool Misleads = false;
            if (Looks[k]) {
                switch (Looks[k]->Kind) {
                case TLookAlikeKind::Letter:
                    Misleads = k < OpLength ? MnemonicMisleads : WordHasDigit(k);
                    break;
                case TLookAlikeKind::Minus:
                    Misleads = k >= OpLength && IsDigit(k + 1);
                    break;
                case TLookAlikeKind::Operands:
                    Misleads = k >= OpLength;
                    break;
                }
            }
            AsAscii += Misleads ? Twin(k) : std::string(Characters[k].Bytes);
            if (!Misleads || std::find(Seen.begin(), Seen.end(), Characters[k].Code) != Seen.end())
                continue;
            Seen.push_back(Characters[k].Code);
            char Code[16];
            std::snprintf(Code, sizeof Code, "U+%04X", static_cast<unsigned>(Characters[k].Code));
            Named.push_back(std::string(Code) + " " + Quoted(Characters[k].Bytes, Encoding) + " (" +
                            Looks[k]->Name + ") in place of \"" + Twin(k) + "\"");
        }
        if (Named.empty())
            return;
        const std::vector<std::string_view> Views(Named.begin(), Named.end());
        Note(Line, (Named.size() == 1 ? "a look-alike that is not ASCII: "
                                      : "look-alikes that are not ASCII: ") +
                       Listed(Views) + "; in ASCII the line reads " +
                       Quoted(AsAscii, EncodingOf(AsAscii)));
    }

    // The character after a mnemonic that is no blank. One of several bytes
    // (a UTF-8 line) loses only its first byte; the rest of it begins the
    // operands.
    void CheckSeparator(TOpCode Code) {
        const std::string_view Separator =
            WholeCharacters(Source, Encoding, Source.substr(OpLength, 1));
        const std::string After = "the character after \"" + Mnemonic(Code) + "\", ";
        if (Separator.size() == 1) {
            Warn(After + Quoted(Separator, Encoding) +
                 ", is dropped as the separator: write a blank after the mnemonic");
            return;
        }
        // Named by its number too: a blank that is no blank looks like one.
        char Number[16];
        std::snprintf(Number, sizeof Number, "U+%04X",
                      static_cast<unsigned>(WrittenCharacters(Separator, Encoding)[0].Code));
        Warn(After + Number + " " + Quoted(Separator, Encoding) +
             ", is no blank: only its first byte is dropped as the separator, and the rest of it "
             "is read as the operands: write a blank after the mnemonic");
    }

    void CheckNoInstruction(std::string_view Op) {
        const std::string Stalls = "; a process stalls on this line";
        if (Source.empty()) {
            Warn("empty line: not an instruction" + Stalls);
            return;
        }
        if (IsBlank(Source.front())) {
            Warn("not an instruction: the line begins with a blank (the mnemonic must start "
                 "the line)" +
                 Stalls);
            return;
        }
        std::string Lower(Op);
        for (char& Ch : Lower)
            if (Ch >= 'A' && Ch <= 'Z')
                Ch = static_cast<char>(Ch - 'A' + 'a');
        if (Lower != Op && DecodeOp(Lower)) {
            Warn("not an instruction: " + Quoted(Op) + " must be written in lower case, " +
                 Quoted(Lower) + Stalls);
            return;
        }
        // The mnemonic as its author typed it: its first three characters,
        // which in UTF-8 take more than the three bytes the reader keeps.
        const std::string_view Typed = FirstCharacters(Source, Encoding, OpLength);
        std::string Message =
            "not an instruction: " + Quoted(Typed, Encoding) + " is none of the ten mnemonics";
        if (const std::optional<std::string> Twin = LayoutTwin(Typed, Encoding)) {
            Message += " (typed in the Russian keyboard layout? " + Quoted(Typed, Encoding) +
                       " is " + Quoted(*Twin) + " on the same keys";
            std::string Small = *Twin;
            for (char& Ch : Small)
                Ch = static_cast<char>(Ch >= 'A' && Ch <= 'Z' ? Ch - 'A' + 'a' : Ch);
            if (Small != *Twin)
                Message += ", which must be written in lower case, " + Quoted(Small);
            Message += ")";
        } else if (const auto Near = NearestMnemonic(Lower)) {
            Message += " (did you mean " + Quoted(*Near) + "?)";
        }
        Warn(Message + Stalls);
    }

    // Compares each operand text with what the reader stored for it. Returns
    // false when the instruction takes no operands, so there is nothing more
    // to judge about them.
    bool CheckOperandTexts(const TOpInfo& Info, const TInstruction& Instr) {
        const std::string_view Rest =
            Source.size() > OpLength + 1 ? Source.substr(OpLength + 1) : std::string_view();
        const std::string Name(Info.Mnemonic);
        if (!Info.UsesA && !Info.UsesB) {
            if (!Trimmed(Rest).empty())
                Warn("\"" + Name + "\" takes no operands: " + QuotedPiece(Rest) + " has no effect" +
                     (Info.Code == TOpCode::Scn ? " (its result always goes to register " +
                                                      std::to_string(ScanRegister) + ")"
                                                : ""));
            return false;
        }
        const std::size_t Comma = Rest.find(',');
        const std::string_view First = Rest.substr(0, Comma);
        CheckOperandText("first", First, Instr.AIndirect, Instr.A, Rest.substr(0, 1) == "$",
                         Info.Flow == TFlow::Jump ? ", a jump to itself for ever" : "");
        if (!Info.UsesB) {
            if (Comma != std::string_view::npos)
                Warn("\"" + Name + "\" takes one operand: " + QuotedPiece(Rest.substr(Comma)) +
                     " has no effect");
            return true;
        }
        const std::string_view Second =
            Comma == std::string_view::npos ? std::string_view() : Rest.substr(Comma + 1);
        CheckOperandText("second", Second, Instr.BIndirect, Instr.B, false, "");
        return true;
    }

    void CheckOperandText(const std::string& Which, std::string_view Operand, bool StoredIndirect,
                          std::int8_t Stored, bool DroppedDollar, const char* WhenMissing) {
        const TPlainOperand Plain = ReadPlainOperand(Operand);
        const std::string Reads = StoredOperand(StoredIndirect, Stored);
        switch (Plain.Kind) {
        case TPlainOperand::Missing:
            Warn("the " + Which + " operand is missing: it reads as " + Reads + WhenMissing);
            return;
        case TPlainOperand::NoNumber:
            Warn("the " + Which + " operand " + QuotedPiece(Operand) +
                 " is not a number: it reads as " + Reads);
            return;
        case TPlainOperand::Number:
            break;
        }
        if (Plain.Value < -128 || Plain.Value > 255) {
            Warn("the number " + QuotedPiece(Trimmed(Operand)) +
                 " does not fit in 8 bits (-128..255): it is stored as " + Reads);
            return;
        }
        const auto Meant = static_cast<std::int8_t>(static_cast<std::uint8_t>(Plain.Value & 0xFF));
        if (Meant == Stored && Plain.Indirect == StoredIndirect)
            return;
        std::string Message = "the " + Which + " operand " + QuotedPiece(Operand) + " reads as " +
                              Reads + ", not " + StoredOperand(Plain.Indirect, Meant);
        if (DroppedDollar && !Plain.Indirect)
            Message += " (a \"$\" before the first operand is dropped: write \"0x\" for "
                       "hexadecimal)";
        else if (Plain.Indirect && !StoredIndirect)
            Message += " (a \"#\" counts only as the operand's first character)";
        else if (Plain.Value < 0 && Stored == static_cast<std::int8_t>(-Plain.Value))
            Message += " (the sign is lost when anything follows the digits)";
        Warn(Message);
    }

    void CheckRegisters(const TOpInfo& Info, const TInstruction& Instr) {
        if (Info.ARegister && !Instr.AIndirect && !TRegisters::InRange(Instr.A))
            Warn("register " + std::to_string(Instr.A) +
                 " does not exist (registers are 1..12): the result is lost");
        auto CheckNamed = [&](bool Indirect, std::int8_t Number) {
            if (Indirect && !TRegisters::InRange(Number))
                Warn("\"#" + std::to_string(Number) + "\" names register " +
                     std::to_string(Number) +
                     ", which does not exist (registers are 1..12): it reads as 0");
        };
        if (Info.UsesA)
            CheckNamed(Instr.AIndirect, Instr.A);
        if (Info.UsesB)
            CheckNamed(Instr.BIndirect, Instr.B);
    }

    void CheckFixedCompare(const TInstruction& Instr) {
        if (Instr.AIndirect || Instr.BIndirect)
            return;
        std::string Message = "cmp compares two plain numbers, which are always ";
        Message += CompareEqual(Instr.A, Instr.B) ? "equal"
                                                  : "different (the next line is always skipped)";
        if (TRegisters::InRange(Instr.A))
            Message += ": \"#" + std::to_string(Instr.A) + "\" would compare register " +
                       std::to_string(Instr.A);
        Warn(Message);
    }

    // Where a process stalls that goes on at instruction line Target, which
    // is outside lines 1..100 or past the program's last line. A process
    // that went back (Back) from line 1 wrapped round IP's 8 bits to line 0
    // or far past line 100; to its author it went before the first line.
    std::string WhereItStalls(int Target, bool Back = false) const {
        if (Target < 1 || Back)
            return "before the first instruction line";
        if (Target > MaxLines)
            return "past instruction line " + std::to_string(MaxLines);
        return "to line " + std::to_string(FileLine(Target)) +
               ", after the last instruction (line " + std::to_string(FileLine(Count)) +
               "), an empty line";
    }

    // Whether instruction line n holds one of the program's lines.
    bool InCode(int n) const { return n >= 1 && n <= Count; }

    // A jump to its own line (A = 0) is a deliberate stop, not a mistake.
    void CheckJump(int i, const TInstruction& Instr) {
        const int Target = JumpLine(static_cast<std::uint8_t>(i), Instr.A);
        if (Instr.AIndirect || Target == i)
            return;
        if (!InCode(Target))
            Warn("the jump goes " + WhereItStalls(Target, Instr.A < 0) +
                 ": the process stalls there");
    }

    void CheckFallThrough(int i, TFlow Flow) {
        const int Next = NextLine(static_cast<std::uint8_t>(i));
        const int Skipped = CompareLine(static_cast<std::uint8_t>(i), false);
        if (!InCode(Next)) {
            Warn(Next > MaxLines
                     ? "the process goes on " + WhereItStalls(Next) + " and stalls there"
                     : "this is the last instruction and no jump: the process goes on "
                       "to line " +
                           std::to_string(FileLine(Next)) + ", an empty line, and stalls there");
        } else if (Flow == TFlow::Skip && !InCode(Skipped)) {
            Warn("when cmp skips, the process goes on " + WhereItStalls(Skipped) +
                 ", and stalls there");
        }
    }

    void CheckSlice(int i, const TInstruction& Instr) {
        if (Instr.AIndirect || Instr.BIndirect)
            return;
        const TSlice Slice = CreatedSlice(i, Instr.A, Instr.B);
        if (Slice.Lines == 0) {
            Warn("crt " + std::to_string(Instr.A) + "," + std::to_string(Instr.B) +
                 " copies no line (the second offset is below the first): the child starts "
                 "with whatever its cell held, in a cell never used an empty line");
            return;
        }
        const int FirstLine = Slice.First, LastLine = Slice.Last;
        if (FirstLine < 1)
            Warn("the copied slice starts before the first instruction line: empty lines are "
                 "copied there");
        if (LastLine > MaxLines)
            Warn("the copied slice reaches past instruction line " + std::to_string(MaxLines) +
                 ": empty lines are copied there");
        else if (LastLine > Count)
            Warn("the copied slice reaches line " + std::to_string(FileLine(LastLine)) +
                 ", after the last instruction (line " + std::to_string(FileLine(Count)) +
                 "): the child gets empty lines there");
        if (Slice.Kept < Slice.Lines)
            Warn("the slice has " + std::to_string(Slice.Lines) + " lines; the child keeps only " +
                 std::to_string(Slice.Kept));
    }
};

} // namespace

std::vector<TWarning> CheckProgramText(const TProgramText& Text,
                                       std::optional<std::string_view> NameLine) {
    return TChecker(Text, NameLine).Run();
}

std::vector<TWarning> CheckProgramFile(std::string_view Bytes) {
    if (Bytes.empty())
        return {{1, "the file is empty: the program has no lines and its process stalls at once"}};
    if (LooksLikeUtf16(Bytes))
        return {{1, "the file was saved as UTF-16: save it as UTF-8 or Windows-1251"}};
    if (LooksBinary(Bytes))
        return {{1, "this looks like a binary file, not a program"}};
    return CheckProgramText(SplitProgramText(Bytes), WholeNameLine(Bytes));
}

std::string WholeNameLine(std::string_view Bytes) {
    if (Bytes.starts_with("\xEF\xBB\xBF"))
        Bytes.remove_prefix(3);
    // The loader's rules for a line (CRs dropped, cut at a Ctrl-Z, none when
    // a Ctrl-Z ends the file first), read as the first instruction line of
    // a file with an empty name line: those lines are kept whole.
    const TProgramText Shifted =
        SplitProgramText("\n" + std::string(Bytes.substr(0, Bytes.find('\n'))));
    return Shifted.Lines.empty() ? std::string() : Shifted.Lines.front();
}

} // namespace kvirlan
