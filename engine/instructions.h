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

struct TOpInfo {
    TOpCode Code;
    std::string_view Mnemonic;
    // How the machine uses the operands, for the program checker.
    bool ARegister; // A names a register
    bool UsesA;
    bool UsesB;
};

constexpr std::array<TOpInfo, 10> InstructionTable{{
    {TOpCode::Mov, "mov", false, false, false},
    {TOpCode::Trn, "trn", false, true, false},
    {TOpCode::Jmp, "jmp", false, true, false},
    {TOpCode::Rnd, "rnd", true, true, true},
    {TOpCode::Set, "set", true, true, true},
    {TOpCode::Cmp, "cmp", false, true, true},
    {TOpCode::Kll, "kll", false, false, false},
    {TOpCode::Add, "add", true, true, true},
    {TOpCode::Scn, "scn", false, false, false},
    {TOpCode::Crt, "crt", false, true, true},
}};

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
