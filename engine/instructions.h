// The instruction set: the ten mnemonics in their decoding order. The
// decoder, the program checker and the tests all read this one table.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace kvirlan {

enum class TOpCode : std::uint8_t {
    Mov,  // step into the cell ahead if it is free
    Trn,  // A = 1 turn clockwise, A = 0 counter-clockwise, else no turn
    Jmp,  // IP := IP + A
    Rnd,  // Regs[A] := GameRandom(B)
    Set,  // Regs[A] := B
    Cmp,  // next line if A = B, else skip one line
    Kll,  // remove the process ahead unless it faces this one
    Add,  // Regs[A] := Regs[A] + B
    Scn,  // Regs[1] := 0 free, 1 own, 2 other, 3 edge
    Crt,  // create a child ahead holding lines IP + A .. IP + B
    None, // any other text, the empty one included: the process stalls
};

// Where a process goes on after an instruction: the next line; the line
// that the jump's A leads to; or, for a comparison, the next line when its
// operands are equal and the one after it when they are not.
enum class TFlow : std::uint8_t { Next, Jump, Skip };

// What an instruction touches besides its own process, which says where it
// runs in a crowded row that the sweep takes in batches (SweepRowInBatches
// in machine.cpp): those that may change the field run in scan order; the
// others wait and run instruction by instruction, first those that look at
// the field, then those that draw from the generator, then those that act
// on their own process alone.
enum class TReach : std::uint8_t { ChangesField, SeesField, Draws, Own };

// What the table says about each instruction. The machine, the program
// checker and the tracer read it, so that none of them keeps its own list.
struct TOpInfo {
    TOpCode Code;
    std::string_view Mnemonic;
    bool ARegister;    // A names the register the result goes to
    bool UsesA;        // the instruction reads A
    bool UsesB;        // the instruction reads B
    TFlow Flow;        // where the process goes on
    bool ChangesField; // it may move, remove or create a process
    TReach Reach;      // what it touches besides its own process
};

// The columns are read across, one instruction a row, so the formatter
// leaves them aligned.
// clang-format off
constexpr std::array<TOpInfo, 10> InstructionTable{{
    // code        mnemonic  ARegister  UsesA  UsesB  Flow         ChangesField  Reach
    {TOpCode::Mov, "mov",    false,     false, false, TFlow::Next, true,  TReach::ChangesField},
    {TOpCode::Trn, "trn",    false,     true,  false, TFlow::Next, false, TReach::Own},
    {TOpCode::Jmp, "jmp",    false,     true,  false, TFlow::Jump, false, TReach::Own},
    {TOpCode::Rnd, "rnd",    true,      true,  true,  TFlow::Next, false, TReach::Draws},
    {TOpCode::Set, "set",    true,      true,  true,  TFlow::Next, false, TReach::Own},
    {TOpCode::Cmp, "cmp",    false,     true,  true,  TFlow::Skip, false, TReach::Own},
    {TOpCode::Kll, "kll",    false,     false, false, TFlow::Next, true,  TReach::ChangesField},
    {TOpCode::Add, "add",    true,      true,  true,  TFlow::Next, false, TReach::Own},
    {TOpCode::Scn, "scn",    false,     false, false, TFlow::Next, false, TReach::SeesField},
    {TOpCode::Crt, "crt",    false,     true,  true,  TFlow::Next, true,  TReach::ChangesField},
}};
// clang-format on

// The table lists the instructions in the order of TOpCode, so that an
// opcode is its own index into it; None, which is no instruction, comes last
// and has no row.
constexpr bool TableFollowsOpCodes() {
    for (std::size_t i = 0; i < InstructionTable.size(); ++i)
        if (static_cast<std::size_t>(InstructionTable[i].Code) != i)
            return false;
    return static_cast<std::size_t>(TOpCode::None) == InstructionTable.size();
}
static_assert(TableFollowsOpCodes(), "InstructionTable must list the opcodes in TOpCode's order");

// The table's row of an instruction (not of None).
constexpr const TOpInfo& InfoOf(TOpCode Code) {
    return InstructionTable[static_cast<std::size_t>(Code)];
}

// Whether executing Op may change which cells are occupied. The sweep asks
// after every instruction; written as three comparisons, which cost it less
// than a look-up in the table, and checked against the table's column.
constexpr bool ChangesField(TOpCode Op) {
    return Op == TOpCode::Mov || Op == TOpCode::Kll || Op == TOpCode::Crt;
}

constexpr bool ChangesFieldFollowsTheTable() {
    for (const TOpInfo& Info : InstructionTable)
        if (ChangesField(Info.Code) != Info.ChangesField)
            return false;
    return !ChangesField(TOpCode::None);
}
static_assert(ChangesFieldFollowsTheTable(), "ChangesField must say what InstructionTable says");

// What a line that is no instruction touches: nothing but its own process,
// which stalls.
constexpr TReach ReachOf(TOpCode Op) {
    return Op == TOpCode::None ? TReach::Own : InstructionTable[static_cast<std::size_t>(Op)].Reach;
}

// The two columns agree: an instruction that may change the field is one
// whose reach is the field.
constexpr bool ReachFollowsChangesField() {
    for (const TOpInfo& Info : InstructionTable)
        if (Info.ChangesField != (Info.Reach == TReach::ChangesField))
            return false;
    return true;
}
static_assert(ReachFollowsChangesField(), "Reach and ChangesField must agree");

// A three-character text packed into one number, so that decoding compares
// numbers.
constexpr std::uint32_t PackOp(std::string_view Op) {
    const auto Byte = [&](std::size_t i) {
        return std::uint32_t{static_cast<std::uint8_t>(Op[i])};
    };
    return Byte(0) | Byte(1) << 8 | Byte(2) << 16;
}

constexpr std::array<std::uint32_t, InstructionTable.size()> PackedMnemonics = [] {
    std::array<std::uint32_t, InstructionTable.size()> Keys{};
    for (std::size_t i = 0; i < Keys.size(); ++i)
        Keys[i] = PackOp(InstructionTable[i].Mnemonic);
    return Keys;
}();

// The instruction that Op names, compared whole and case-sensitively; none
// for anything else, the empty text included.
constexpr std::optional<TOpCode> DecodeOp(std::string_view Op) {
    if (Op.size() != 3)
        return std::nullopt;
    const std::uint32_t Key = PackOp(Op);
    for (std::size_t i = 0; i < PackedMnemonics.size(); ++i)
        if (PackedMnemonics[i] == Key)
            return InstructionTable[i].Code;
    return std::nullopt;
}

} // namespace kvirlan
