// The rules of the instructions, each as a small pure function: where a
// jump lands, where a comparison goes on, which lines a "crt" copies, the
// direction after a turn, what a scan answers, what "rnd" can give. The
// process machine executes them; the program checker judges a program by
// them and the tracer explains a game with them, so that every rule is
// written once.
//
// Lines here are instruction lines, as IP counts them: 1 is the first line
// of the code, the line after the name.
#pragma once

#include <cstdint>

#include "records.h"

namespace kvirlan {

// The line after IP: every instruction but "jmp" and "cmp" goes on there.
// IP is 8 bits and wraps after 255.
constexpr std::uint8_t NextLine(std::uint8_t IP) {
    return static_cast<std::uint8_t>(IP + 1);
}

// Where "jmp A" on line IP lands: counted from the "jmp" itself, so A = 1 is
// the next line, A = 0 the jump again, A = -1 the line before. IP wraps.
constexpr std::uint8_t JumpLine(std::uint8_t IP, std::int8_t A) {
    return static_cast<std::uint8_t>(IP + A);
}

// "cmp" compares its operands as 8-bit values: 200 and -56 are equal.
constexpr bool CompareEqual(std::int8_t A, std::int8_t B) {
    return static_cast<std::uint8_t>(A) == static_cast<std::uint8_t>(B);
}

// Where "cmp" on line IP goes on: the next line when its operands are equal,
// else the one after it, which skips a line. Written as a sum, which the
// machine computes without a branch: whether two operands are equal is hard
// to guess.
constexpr std::uint8_t CompareLine(std::uint8_t IP, bool Equal) {
    return static_cast<std::uint8_t>(IP + 2 - static_cast<int>(Equal));
}

// Whether "trn A" turns at all: only 1 (clockwise) and 0 (counter-clockwise)
// do; any other A leaves the direction as it was.
constexpr bool Turns(std::int8_t A) {
    return A == 0 || A == 1;
}

// The direction after "trn A" of a process facing Dir: left, up, right, down
// and back to left is clockwise on the screen. Written as a choice between
// values, which the machine executes without a branch.
constexpr std::uint8_t TurnedDir(std::uint8_t Dir, std::int8_t A) {
    const auto Clockwise = static_cast<std::uint8_t>(Dir % 4 + 1);
    const auto CounterClockwise = static_cast<std::uint8_t>((Dir + 2) % 4 + 1);
    return A == 1 ? Clockwise : A == 0 ? CounterClockwise : Dir;
}

// The direction that faces Dir.
constexpr std::uint8_t Opposite(std::uint8_t Dir) {
    return static_cast<std::uint8_t>((Dir + 1) % 4 + 1);
}

// Whether a process facing VictimDir, in the cell ahead of a killer facing
// KillerDir, faces the killer: two processes face to face cannot kill each
// other, while one attacked from behind or from the side is removed.
constexpr bool FacesKiller(std::uint8_t KillerDir, std::uint8_t VictimDir) {
    return VictimDir == Opposite(KillerDir);
}

// "scn" always writes its answer into this register, whatever its operands.
constexpr int ScanRegister = 1;

// What "scn" answers about the cell ahead.
constexpr std::uint8_t ScanFree = 0, ScanOwn = 1, ScanOther = 2, ScanEdge = 3;

// The answer of "scn" for a process facing the edge (Edge), or a cell that
// is Free, or holds a process of its own program (SameOwner) or of another.
constexpr std::uint8_t ScanAnswer(bool Edge, bool Free, bool SameOwner) {
    const std::uint8_t Seen = Free ? ScanFree : SameOwner ? ScanOwn : ScanOther;
    return Edge ? ScanEdge : Seen;
}

// The range that "rnd A,B" hands to GameRandom: B widened to 32 bits with its
// sign, so that a negative B reaches the generator as 2^32 + B.
constexpr std::uint32_t RandomRange(std::int8_t B) {
    return static_cast<std::uint32_t>(std::int32_t{B});
}

// The register "rnd" writes receives the low 8 bits of the generator's result.
constexpr std::uint8_t RandomValue(std::uint32_t Drawn) {
    return static_cast<std::uint8_t>(Drawn);
}

// The values "rnd A,B" can give, Low..High: 0..B - 1 for B in 1..127; only
// 0 for B = 0 and B = 1; any of 0..255 for a negative B, whose range is
// nearly 2^32 numbers.
struct TValueRange {
    int Low, High;
};
constexpr TValueRange RandomValues(std::int8_t B) {
    if (B < 0)
        return {0, 255};
    return {0, B > 1 ? B - 1 : 0};
}

// The lines that "crt A,B" on line IP copies: the parent's lines First..Last
// (IP + A .. IP + B, not wrapped to 8 bits, so they can lie outside 1..100,
// where they copy as empty lines) become the child's lines 1, 2, ... A child
// keeps at most 100 of them; with B < A it gets none.
struct TSlice {
    int First, Last; // the parent's lines
    int Lines;       // Last - First + 1, 0 when B < A
    int Kept;        // the child's lines 1..Kept are written
};
constexpr TSlice CreatedSlice(int IP, std::int8_t A, std::int8_t B) {
    const int Lines = B < A ? 0 : B - A + 1;
    return {IP + A, IP + B, Lines, Lines < MaxLines ? Lines : MaxLines};
}

} // namespace kvirlan
