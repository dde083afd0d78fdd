#include "evolve/genome.h"

#include <algorithm>
#include <cstdio>

#include "engine/codepage.h"
#include "engine/instructions.h"

namespace kvirlan {

namespace {

constexpr std::uint64_t FnvOffset = 0xcbf29ce484222325ull, FnvPrime = 0x100000001b3ull;

struct TOperand {
    std::int8_t Value = 0;
    bool Indirect = false;
};

std::string OperandText(bool Indirect, std::int8_t Value) {
    return (Indirect ? "#" : "") + std::to_string(Value);
}

// A register number, most often one of the first three: the registers a
// program uses are more often shared between its lines (a "scn" writes
// register 1, which a "cmp" reads) when there are fewer of them in play.
std::int8_t DrawRegister(TRandom& Random) {
    return static_cast<std::int8_t>(Random.Chance(1, 2) ? Random.Between(1, 3)
                                                        : Random.Between(1, RegisterCount));
}

// A number to compute or compare with: mostly the small ones that "scn"
// gives and counters use, sometimes any 8-bit value.
std::int8_t DrawValue(TRandom& Random) {
    const int Kind = Random.Between(0, 9);
    if (Kind < 5)
        return static_cast<std::int8_t>(Random.Between(0, 3));
    if (Kind < 8)
        return static_cast<std::int8_t>(Random.Between(-8, 8));
    return static_cast<std::int8_t>(Random.Between(-128, 127));
}

// The offset from Line to a line of the program, 1..Length.
std::int8_t DrawOffset(TRandom& Random, int Line, int Length) {
    return static_cast<std::int8_t>(Random.Between(1, Length) - Line);
}

// One operand of Op (the second when Second), drawn in the range the
// instruction gives it meaning: a turn is 0 or 1, a jump and a "crt" slice
// stay within the program's lines, a register is 1..12, the range of "rnd"
// gives at least two values. An operand may instead name a register ("#"),
// more often where programs compare or count than where they jump.
TOperand DrawOperand(TRandom& Random, TOpCode Op, bool Second, int Line, int Length) {
    const TOpInfo& Info = InfoOf(Op);
    auto Indirect = [&](std::uint64_t Numerator, std::uint64_t Denominator) {
        return Random.Chance(Numerator, Denominator);
    };
    TOperand Result;
    switch (Op) {
    case TOpCode::Trn:
        Result.Indirect = Indirect(1, 10);
        Result.Value =
            Result.Indirect ? DrawRegister(Random) : static_cast<std::int8_t>(Random.Between(0, 1));
        return Result;
    case TOpCode::Jmp:
        // Most often back to the first line, which makes a loop of the
        // whole program.
        Result.Indirect = Indirect(1, 30);
        Result.Value = Result.Indirect       ? DrawRegister(Random)
                       : Random.Chance(1, 3) ? static_cast<std::int8_t>(1 - Line)
                                             : DrawOffset(Random, Line, Length);
        return Result;
    case TOpCode::Crt:
        // Most often from the first line or to the last, so that a copy
        // takes the whole program, as the replicators do.
        Result.Indirect = Indirect(1, 30);
        Result.Value = Result.Indirect ? DrawRegister(Random)
                       : Random.Chance(1, 3)
                           ? static_cast<std::int8_t>(Second ? Length - Line : 1 - Line)
                           : DrawOffset(Random, Line, Length);
        return Result;
    case TOpCode::Rnd:
        if (Second) {
            Result.Indirect = Indirect(1, 10);
            if (Result.Indirect)
                Result.Value = DrawRegister(Random);
            else if (Random.Chance(7, 10))
                Result.Value = static_cast<std::int8_t>(Random.Between(2, 8));
            else if (Random.Chance(9, 10))
                Result.Value = static_cast<std::int8_t>(Random.Between(2, 127));
            else // a negative range: nearly every 8-bit value
                Result.Value = static_cast<std::int8_t>(Random.Between(-128, -1));
            return Result;
        }
        break;
    case TOpCode::Cmp:
        // The first operand is mostly a register read (what "scn" found),
        // the second mostly a number to compare it with.
        Result.Indirect = Second ? Indirect(1, 4) : Indirect(2, 3);
        Result.Value =
            Result.Indirect ? (Random.Chance(1, 2) ? 1 : DrawRegister(Random)) : DrawValue(Random);
        return Result;
    default:
        break;
    }
    if (!Second && Info.ARegister) {
        Result.Indirect = Indirect(1, 20);
        Result.Value = DrawRegister(Random);
        return Result;
    }
    Result.Indirect = Indirect(1, 5);
    Result.Value = Result.Indirect ? DrawRegister(Random) : DrawValue(Random);
    return Result;
}

// A comparison of two plain numbers always goes the same way; one of its
// operands is made a register read instead.
void CompareSomething(TInstruction& I, TRandom& Random) {
    if (I.OpCode() == TOpCode::Cmp && !I.AIndirect && !I.BIndirect) {
        I.AIndirect = true;
        I.A = Random.Chance(1, 2) ? 1 : DrawRegister(Random);
    }
}

// Whether a plain operand's value lies in the range DrawOperand gives it
// meaning in: a step of one may leave it (a range of "rnd" of 1 gives only
// 0).
bool Meaningful(TOpCode Op, bool Second, std::int8_t Value) {
    return !(Op == TOpCode::Rnd && Second && (Value == 0 || Value == 1));
}

TInstruction MakeInstruction(TOpCode Op, TOperand A = {}, TOperand B = {}) {
    TInstruction I;
    I.SetOpCode(Op);
    I.A = A.Value;
    I.AIndirect = A.Indirect;
    I.B = B.Value;
    I.BIndirect = B.Indirect;
    return Canonical(I);
}

// A random instruction for line Line of a program of Length lines, every
// one of the ten as likely as the others.
TInstruction RandomInstruction(TRandom& Random, int Line, int Length) {
    const auto Op = static_cast<TOpCode>(Random.Below(InstructionTable.size()));
    const TOpInfo& Info = InfoOf(Op);
    TOperand A, B;
    if (Info.UsesA)
        A = DrawOperand(Random, Op, false, Line, Length);
    if (Info.UsesB)
        B = DrawOperand(Random, Op, true, Line, Length);
    // A new copy takes a slice whose ends come in order.
    if (Op == TOpCode::Crt && !A.Indirect && !B.Indirect && B.Value < A.Value)
        std::swap(A.Value, B.Value);
    TInstruction I = MakeInstruction(Op, A, B);
    CompareSomething(I, Random);
    return I;
}

int Size(const TGenome& Genome) {
    return static_cast<int>(Genome.size());
}

// Changes one operand of line i (its first or second) within its range: a
// new value, a small step from the old one, or a "#" added or dropped
// (ToggleIndirect).
void ChangeOperand(TGenome& Genome, int i, TRandom& Random, bool ToggleIndirect) {
    TInstruction& I = Genome[static_cast<std::size_t>(i)];
    const TOpInfo& Info = InfoOf(I.OpCode());
    const bool Second = Info.UsesB && (!Info.UsesA || Random.Chance(1, 2));
    std::int8_t& Value = Second ? I.B : I.A;
    bool Indirect = Second ? I.BIndirect : I.AIndirect;
    TOperand Drawn = DrawOperand(Random, I.OpCode(), Second, i + 1, Size(Genome));
    if (ToggleIndirect) {
        Indirect = !Indirect;
        // A register operand needs a register's number; a plain one a value
        // of its range.
        while (Drawn.Indirect != Indirect)
            Drawn = DrawOperand(Random, I.OpCode(), Second, i + 1, Size(Genome));
        Value = Drawn.Value;
    } else if (!Indirect && !(!Second && Info.ARegister) && I.OpCode() != TOpCode::Trn &&
               Random.Chance(1, 2)) {
        // A step of one, which keeps a jump or a count close to what worked.
        const int Step = Random.Chance(1, 2) ? 1 : -1;
        Value = static_cast<std::int8_t>(std::clamp(Value + Step, -128, 127));
        if (!Meaningful(I.OpCode(), Second, Value))
            Value = static_cast<std::int8_t>(Value - 2 * Step);
    } else {
        Value = Drawn.Value;
        Indirect = Drawn.Indirect;
    }
    if (Second)
        I.BIndirect = Indirect;
    else
        I.AIndirect = Indirect;
    CompareSomething(I, Random);
    I = Canonical(I);
}

// One change of the kinds that Mutate lists; one that does not apply to
// Genome as it is (a line inserted into a full program, an operand changed
// on a line without one) replaces an instruction instead.
void MutateOnce(TGenome& Genome, TRandom& Random) {
    const int Length = Size(Genome);
    const int Kind = Random.Between(0, 99);
    const int i = Random.Between(0, Length - 1);
    const bool HasOperand = Genome[static_cast<std::size_t>(i)].OpCode() != TOpCode::None &&
                            InfoOf(Genome[static_cast<std::size_t>(i)].OpCode()).UsesA;
    auto At = [&](int Line) { return Genome.begin() + Line; };
    if (Kind < 30 && HasOperand) {
        ChangeOperand(Genome, i, Random, false);
    } else if (Kind >= 30 && Kind < 38 && HasOperand) {
        ChangeOperand(Genome, i, Random, true);
    } else if (Kind >= 38 && Kind < 48 && Length < MaxLines) {
        const int At0 = Random.Between(0, Length);
        Genome.insert(At(At0), RandomInstruction(Random, At0 + 1, Length + 1));
    } else if (Kind >= 48 && Kind < 66 && Length > 1) {
        // As often as a line is inserted or duplicated, so that programs
        // do not grow for nothing.
        Genome.erase(At(i));
    } else if (Kind >= 66 && Kind < 74 && Length < MaxLines) {
        const TInstruction Copy = Genome[static_cast<std::size_t>(i)];
        Genome.insert(At(i + 1), Copy);
    } else if (Kind >= 74 && Kind < 86 && Length > 1) {
        const int j =
            Random.Chance(1, 2) ? (i + 1 < Length ? i + 1 : i - 1) : Random.Between(0, Length - 1);
        std::swap(Genome[static_cast<std::size_t>(i)], Genome[static_cast<std::size_t>(j)]);
    } else {
        Genome[static_cast<std::size_t>(i)] = RandomInstruction(Random, i + 1, Length);
    }
}

} // namespace

std::string InstructionText(const TInstruction& I) {
    if (I.OpCode() == TOpCode::None)
        return {};
    const TOpInfo& Info = InfoOf(I.OpCode());
    std::string Text(Info.Mnemonic);
    if (!Info.UsesA)
        return Text;
    Text += ' ' + OperandText(I.AIndirect, I.A);
    if (Info.UsesB)
        Text += ',' + OperandText(I.BIndirect, I.B);
    return Text;
}

TInstruction Canonical(const TInstruction& I) {
    return ParseInstruction(InstructionText(I));
}

TGenome GenomeFromText(const TProgramText& Text) {
    TGenome Genome;
    for (const std::string& Line : Text.Lines) {
        if (Size(Genome) == MaxLines)
            break;
        Genome.push_back(Canonical(ParseInstruction(Line)));
    }
    if (Genome.empty())
        Genome.push_back(TInstruction{});
    return Genome;
}

TProgramText GenomeText(std::string_view Name, const TGenome& Genome) {
    TProgramText Text;
    Text.NameLine = std::string(Name);
    for (const TInstruction& I : Genome)
        Text.Lines.push_back(InstructionText(I));
    return Text;
}

std::string ProgramFileBytes(std::string_view Name, const TGenome& Genome) {
    std::string Bytes(Name);
    Bytes += "\r\n";
    for (const TInstruction& I : Genome)
        Bytes += InstructionText(I) + "\r\n";
    return Bytes;
}

std::uint64_t GenomeHash(const TGenome& Genome) {
    std::uint64_t Hash = FnvOffset;
    for (const TInstruction& I : Genome)
        for (const char Ch : InstructionText(I) + "\r\n") {
            Hash ^= static_cast<std::uint8_t>(Ch);
            Hash *= FnvPrime;
        }
    return Hash;
}

std::string HashText(std::uint64_t Hash) {
    char Text[17];
    std::snprintf(Text, sizeof Text, "%016llx", static_cast<unsigned long long>(Hash));
    return Text;
}

std::string GeneratedName(std::uint64_t Id) {
    // Lower-case letters of code page 1251; a capital is 0x20 below its
    // small letter.
    constexpr unsigned char Consonants[] = {0xE1, 0xE2, 0xE3, 0xE4, 0xE6, 0xE7, 0xEA, 0xEB,
                                            0xEC, 0xED, 0xEF, 0xF0, 0xF1, 0xF2, 0xF5, 0xF8};
    constexpr unsigned char Vowels[] = {0xE0, 0xE5, 0xE8, 0xEE, 0xF3, 0xFF};
    std::uint64_t Bits = MixBits(Id ^ 0x4b7669726c616e00ull);
    std::string Name;
    for (int Syllable = 0; Syllable < 3; ++Syllable) {
        Name += static_cast<char>(Consonants[Bits % std::size(Consonants)]);
        Bits /= std::size(Consonants);
        Name += static_cast<char>(Vowels[Bits % std::size(Vowels)]);
        Bits /= std::size(Vowels);
    }
    Name[0] = static_cast<char>(static_cast<unsigned char>(Name[0]) - 0x20);
    return Name;
}

std::optional<std::string> ProgramName(std::string_view Text) {
    if (Text.empty() || std::any_of(Text.begin(), Text.end(), [](char Ch) {
            return IsControlByte(static_cast<std::uint8_t>(Ch));
        }))
        return std::nullopt;
    const TProgramText Line = SplitProgramText(std::string(Text) + "\r\n");
    if (Line.DroppedNameLength > 0 || Line.NameLine.size() > NameLength)
        return std::nullopt;
    // 0x98, which the code page leaves undefined, cannot be told apart from
    // U+FFFD once shown; and a name whose bytes happen to be UTF-8 would be
    // read as other letters.
    const std::string Name = Line.NameLine;
    if (Name.find('\x98') != std::string::npos ||
        SplitProgramText(ProgramFileBytes(Name, {})).NameLine != Name)
        return std::nullopt;
    return Name;
}

TGenome RandomGenome(TRandom& Random) {
    // A few random lines and a jump back to the first: a program that
    // runs off its last line stalls there, and almost every program that
    // plays well is a loop.
    const int Length = Random.Between(3, 12);
    TGenome Genome;
    for (int Line = 1; Line < Length; ++Line)
        Genome.push_back(RandomInstruction(Random, Line, Length));
    Genome.push_back(MakeInstruction(TOpCode::Jmp, {static_cast<std::int8_t>(1 - Length), false}));
    return Genome;
}

void Mutate(TGenome& Genome, TRandom& Random) {
    int Changes = 1;
    while (Changes < 6 && Random.Chance(1, 2))
        ++Changes;
    const TGenome Before = Genome;
    for (int c = 0; c < Changes; ++c)
        MutateOnce(Genome, Random);
    // A change that undid itself (a swap of two equal lines, an operand
    // drawn as it was) would only spend an evaluation on the parent again.
    for (int Try = 0; Try < 16 && Genome == Before; ++Try)
        MutateOnce(Genome, Random);
}

TGenome Crossover(const TGenome& First, const TGenome& Second, TRandom& Random) {
    const int Head = Random.Between(0, Size(First));
    const int Tail = Random.Between(0, Size(Second));
    TGenome Child(First.begin(), First.begin() + Head);
    Child.insert(Child.end(), Second.begin() + Tail, Second.end());
    if (Size(Child) > MaxLines)
        Child.resize(MaxLines);
    if (Child.empty())
        Child.push_back(First.front());
    return Child;
}

} // namespace kvirlan
