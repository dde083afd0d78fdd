// The game's records and its whole state.
//
// Everything a game consists of lives in one plain record, TGameState, whose
// fields every operation reads and writes directly. Whoever runs a game (the
// window, the arena tool, a test) owns one instance and passes it by
// reference; there are no hidden globals, so every game and every test can
// start from a fresh state.
//
// The game counts from 1: programs 1..15, instruction lines 1..100, registers
// 1..12, field columns and rows 1..40. TIndexed keeps those ranges visible in
// the code, so `Field[x][y]`, `Code[IP]` and `Regs[1]` read like the rules.
#pragma once

#include <array>
#include <bit>
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

#include "instructions.h"

namespace kvirlan {

constexpr int MaxPrograms = 15;   // program slots 1..15
constexpr int MaxLines = 100;     // instruction lines 1..100
constexpr int RegisterCount = 12; // registers 1..12
constexpr int MaxFieldSize = 40;  // field columns and rows 1..40
constexpr int NameLength = 10;    // a program's name keeps its first 10 characters
constexpr int OpLength = 3;       // a mnemonic is the first three characters of a line

// The two field sizes; both make a board of 400 x 400 pixels.
constexpr int LargeFieldSize = 40, LargeCellSize = 10, LargeFieldMode = 2;
constexpr int SmallFieldSize = 20, SmallCellSize = 20, SmallFieldMode = 1;

// Whether the Size bytes at L and R are the same. The C library of the
// WebAssembly build (emscripten's) compares byte by byte, which over the
// hundreds of bytes of a code block costs some twenty times what words do;
// there the bytes are compared eight at a time, four words a step. A native
// C library's memcmp compares wider words still.
inline bool SameBytes(const void* L, const void* R, std::size_t Size) {
#if defined(__wasm__)
    const auto* const A = static_cast<const unsigned char*>(L);
    const auto* const B = static_cast<const unsigned char*>(R);
    const auto Word = [](const unsigned char* At) {
        std::uint64_t W;
        std::memcpy(&W, At, sizeof W);
        return W;
    };
    std::size_t i = 0;
    for (; i + 32 <= Size; i += 32)
        if (((Word(A + i) ^ Word(B + i)) | (Word(A + i + 8) ^ Word(B + i + 8)) |
             (Word(A + i + 16) ^ Word(B + i + 16)) | (Word(A + i + 24) ^ Word(B + i + 24))) != 0)
            return false;
    for (; i + 8 <= Size; i += 8)
        if (Word(A + i) != Word(B + i))
            return false;
    for (; i < Size; ++i)
        if (A[i] != B[i])
            return false;
    return true;
#else
    return std::memcmp(L, R, Size) == 0;
#endif
}

// An array indexed First..Last, as the game counts. Callers index only inside
// the range; the process machine tests every index that a program can steer.
template <typename T, int First, int Last> struct TIndexed {
    static constexpr int Low = First;
    static constexpr int High = Last;
    std::array<T, Last - First + 1> Items{};

    static constexpr bool InRange(int i) { return i >= First && i <= Last; }
    constexpr T& operator[](int i) {
        assert(InRange(i));
        return Items[static_cast<std::size_t>(i - First)];
    }
    constexpr const T& operator[](int i) const {
        assert(InRange(i));
        return Items[static_cast<std::size_t>(i - First)];
    }
    // Item by item; items whose bytes are their value (no padding, a
    // single way to hold each value, as with the instructions and the
    // registers) compare as one block of bytes, which is the same and
    // costs far less.
    friend bool operator==(const TIndexed& L, const TIndexed& R) {
        if constexpr (std::has_unique_object_representations_v<T>)
            return SameBytes(L.Items.data(), R.Items.data(), sizeof L.Items);
        else
            return L.Items == R.Items;
    }
};

// A text of at most N 8-bit characters (code page 1251), stored in place so
// that a cell stays one flat record that a move copies in one go.
template <int N> struct TShortText {
    std::uint8_t Length = 0;
    std::array<char, N> Chars{};

    std::string_view View() const { return {Chars.data(), Length}; }
    std::string Str() const { return std::string(View()); }
    // Keeps the first N characters of Text.
    void Assign(std::string_view Text) {
        Length = static_cast<std::uint8_t>(Text.size() < N ? Text.size() : N);
        Chars.fill('\0');
        for (int i = 0; i < Length; ++i)
            Chars[static_cast<std::size_t>(i)] = Text[static_cast<std::size_t>(i)];
    }
    // Character by character: the few characters compare faster so than
    // through a call of memcmp, and field comparisons compare every line.
    friend bool operator==(const TShortText& L, const TShortText& R) {
        bool Same = L.Length == R.Length;
        for (std::size_t i = 0; i < N; ++i)
            Same &= L.Chars[i] == R.Chars[i];
        return Same;
    }
};

// A 24-bit colour.
struct TColor {
    std::uint8_t R = 0, G = 0, B = 0;
    friend bool operator==(const TColor&, const TColor&) = default;
};

// One line of a machine program, six bytes, so that a cell, which holds a
// hundred of them, is small to move. Its mnemonic is kept exactly as
// written: the first three characters of the line, case and blanks included
// (OpText). Only the ten mnemonics of the instruction table, compared whole
// and case-sensitively, are instructions; any other text stalls the process
// that reaches it. OpCode is the instruction the text names (None for any
// other text), decoded once when the line is read, so that a process
// executing the line need not compare texts; a line is only ever made by
// ParseInstruction or copied whole, so the two always agree.
// A and B are the low 8 bits of the numbers written; a "#" makes the operand
// indirect: its value is then the content of the register it names.
// The text's length, the opcode and the two "#" share one byte.
struct TInstruction {
    std::array<char, OpLength> OpChars{}; // the text, '\0' after its length
    std::uint8_t Code : 4 = static_cast<std::uint8_t>(TOpCode::None);
    std::uint8_t OpSize : 2 = 0; // the text's length, 0..3
    bool AIndirect : 1 = false;
    bool BIndirect : 1 = false;
    std::int8_t A = 0;
    std::int8_t B = 0;

    TOpCode OpCode() const { return static_cast<TOpCode>(Code); }
    void SetOpCode(TOpCode Op) { Code = static_cast<std::uint8_t>(Op) & 15u; }
    std::string_view OpText() const { return {OpChars.data(), OpSize}; }
    // Keeps the first three characters of Text.
    void SetOpText(std::string_view Text) {
        const std::size_t Size = Text.size() < OpChars.size() ? Text.size() : OpChars.size();
        OpChars.fill('\0');
        for (std::size_t i = 0; i < Size; ++i)
            OpChars[i] = Text[i];
        OpSize = static_cast<std::uint8_t>(Size) & 3u;
    }
    friend bool operator==(const TInstruction&, const TInstruction&) = default;
};
static_assert(static_cast<unsigned>(TOpCode::None) < 16 && OpLength < 4,
              "the opcode and the text's length fit their bits");
static_assert(sizeof(TInstruction) == 6);

using TCode = TIndexed<TInstruction, 1, MaxLines>;
using TRegisters = TIndexed<std::uint8_t, 1, RegisterCount>;

// One program, as the program table holds it. In the table the registers
// are never written, so every process placed at game start begins with
// twelve zero registers.
struct TProgramRec {
    TRegisters Regs;
    TColor Color;
    TCode Code;
    TShortText<NameLength> Name;
    std::int32_t MaxGeneration = 0;
    friend bool operator==(const TProgramRec&, const TProgramRec&) = default;
};

// What a process carries of its program in its cell, but for the code
// lines, which the field holds apart (TField::CodeOf): its registers, the
// colour a child inherits, the name and the highest generation, which it
// only carries along.
struct TCarriedRec {
    TRegisters Regs;
    TColor Color;
    TShortText<NameLength> Name;
    std::int32_t MaxGeneration = 0;
    friend bool operator==(const TCarriedRec&, const TCarriedRec&) = default;
};

// What a process placed from Program carries.
inline TCarriedRec CarriedOf(const TProgramRec& Program) {
    return {Program.Regs, Program.Color, Program.Name, Program.MaxGeneration};
}

// Directions a process can face; turning clockwise on the screen goes
// left, up, right, down and back to left.
enum : std::uint8_t { DirLeft = 1, DirUp = 2, DirRight = 3, DirDown = 4 };

constexpr int CellCount = MaxFieldSize * MaxFieldSize;

// One square of the field. An occupied cell is a process: the cell holds the
// whole state of that process, which has no identity apart from the cell it
// stands on. Making a cell free changes nothing but Free, so a child created
// there later finds the old registers and code lines.
// The code lines are held by the field, in one of its code blocks, which
// every cell holding the same lines may share (TField): the cell names its
// block (CodeBlock), so that a process that moves copies one cache line, not
// its hundred lines. Which block a cell names is no part of the game; what
// the block holds is.
struct alignas(64) TCell {
    std::uint8_t Owner = 0; // program number 1..ProgramCount
    std::uint8_t Dir = 0;   // 1 left, 2 up, 3 right, 4 down
    bool Free = true;
    bool Done = false;   // has acted in the current cycle
    std::uint8_t IP = 0; // next line of the code; wraps modulo 256
    std::uint8_t Unused = 0;
    std::uint16_t CodeBlock = 0; // the field's block that holds the code lines
    std::int32_t Generation = 0;
    TCarriedRec Prog;
};
static_assert(sizeof(TCell) == 64, "a cell is one cache line");

// The same process, or what is left of one, in two cells: every field but
// the number of the code block (whose lines the field compares).
inline bool SameRecord(const TCell& L, const TCell& R) {
    return L.Owner == R.Owner && L.Dir == R.Dir && L.Free == R.Free && L.Done == R.Done &&
           L.IP == R.IP && L.Generation == R.Generation && L.Prog == R.Prog;
}

// The arena, MaxFieldSize x MaxFieldSize cells of which the FieldSize x
// FieldSize square in the top left corner is in use. Field[x][y] is the cell
// in column x, counted from the left, and row y, counted from the top, both
// from 1. The cells are stored row by row, in the order in which the sweep
// visits them, so that a sweep walks through memory from start to end.
//
// Beside the cells the field keeps, for every row, which of its cells are
// occupied, one bit per cell: the sweep reads a row's bits instead of the
// Free flags of all its cells, so that its cost follows the living
// processes rather than the size of the field. The engine makes a cell
// occupied or free only through Occupy and Vacate, which keep the bits and
// the cells' Free flags the same; whoever writes Free directly (a test
// drawing a hand-made field) must not sweep that field afterwards.
// The field also remembers which cells have been freed since the last sweep
// (the only free cells whose Done the next sweep has to clear), and which
// cells have held a process: only those can differ from a copy made before,
// which lets a tournament start its next round from the loaded state without
// copying the whole field.
class TField {
  public:
    // Field[x]: column x, whose [y] is the cell in row y.
    template <typename Field, typename Cell> class TColumn {
      public:
        TColumn(Field& Of, int Column) : F(Of), x(Column) {}
        Cell& operator[](int y) const { return F.At(x, y); }

      private:
        Field& F;
        int x;
    };

    // Every cell holds its own block of empty lines.
    TField();

    TColumn<TField, TCell> operator[](int x) { return {*this, x}; }
    TColumn<const TField, const TCell> operator[](int x) const { return {*this, x}; }

    static constexpr bool InRange(int i) { return i >= 1 && i <= MaxFieldSize; }
    TCell& At(int x, int y) {
        assert(InRange(x) && InRange(y));
        return Cells[Place(x, y)];
    }
    const TCell& At(int x, int y) const {
        assert(InRange(x) && InRange(y));
        return Cells[Place(x, y)];
    }
    // How far the cell ahead lies from a cell in memory, by direction: one
    // cell to the left or right, a whole row up or down.
    static constexpr std::array<std::ptrdiff_t, 5> Step{0, -1, -MaxFieldSize, 1, MaxFieldSize};

    // Every bit the field keeps besides its cells: which cells are occupied
    // and written, how many are written, and which were freed since the
    // last sweep. A field whose cells are those of another field at some
    // moment, and whose bits are those Bits() gave then, is that field as
    // it was (TRepeatMemory puts a kept state back so). The field holds
    // them as this one member, so that whatever copies, restores or
    // compares them cannot forget one.
    struct TBits {
        // Occupied[y - 1]: bit x is set when Field[x][y] is occupied.
        std::array<std::uint64_t, MaxFieldSize> Occupied{};
        // Written[y - 1]: the cells that have held a process.
        std::array<std::uint64_t, MaxFieldSize> Written{};
        // Vacated[y - 1]: the cells freed since the last sweep.
        std::array<std::uint64_t, MaxFieldSize> Vacated{};
        std::uint64_t Rows = 0;        // bit y: row y has an occupied cell
        std::uint64_t VacatedRows = 0; // bit y: row y has a cell in Vacated
        int WrittenCells = 0;          // the bits set in Written
        friend bool operator==(const TBits&, const TBits&) = default;
    };
    const TBits& Bits() const { return B; }
    void SetBits(const TBits& Bits) { B = Bits; }

    // The occupied cells of row y: bit x is set when Field[x][y] is occupied.
    std::uint64_t OccupiedRow(int y) const {
        assert(InRange(y));
        return B.Occupied[Index(y)];
    }
    // The rows that hold a process: bit y is set when row y has an occupied
    // cell.
    std::uint64_t OccupiedRows() const { return B.Rows; }
    // A process now stands on Field[x][y]: its Free is false. The engine
    // writes a cell's other fields only while a process stands on it.
    void Occupy(int x, int y) {
        At(x, y).Free = false;
        B.Occupied[Index(y)] |= CellBit(x);
        B.Rows |= CellBit(y);
        B.WrittenCells += static_cast<int>(~B.Written[Index(y)] >> x & 1);
        B.Written[Index(y)] |= CellBit(x);
        Entered[Index(y)] |= CellBit(x);
    }
    // Field[x][y] is free again; nothing but its Free changes.
    void Vacate(int x, int y) {
        At(x, y).Free = true;
        B.Occupied[Index(y)] &= ~CellBit(x);
        if (B.Occupied[Index(y)] == 0)
            B.Rows &= ~CellBit(y);
        B.Vacated[Index(y)] |= CellBit(x);
        B.VacatedRows |= CellBit(y);
    }
    // The cells of row y freed since ForgetVacatedRow last forgot them, and the
    // rows that have such cells: the free cells whose Done may still be set.
    std::uint64_t VacatedRow(int y) const {
        assert(InRange(y));
        return B.Vacated[Index(y)];
    }
    std::uint64_t VacatedRowsSoFar() const { return B.VacatedRows; }
    // Forgets the freed cells of row y among InUse, the columns in use.
    void ForgetVacatedRow(int y, std::uint64_t InUse) {
        std::uint64_t& Row = B.Vacated[Index(y)];
        Row &= ~InUse;
        if (Row == 0)
            B.VacatedRows &= ~CellBit(y);
    }
    // Whether the rows' bits agree with the cells' Free flags in the
    // Size x Size square.
    bool OccupancyAgrees(int Size) const;

    // The cells of row y that have held a process since this field was made
    // (or since the field it is a copy of, or was restored from, was made):
    // bit x for Field[x][y]. A cell outside them holds what it held then.
    std::uint64_t WrittenRow(int y) const {
        assert(InRange(y));
        return B.Written[Index(y)];
    }
    // How many cells have held a process: it only grows.
    int WrittenCount() const { return B.WrittenCells; }

    // Makes this field the same as Original again, when it was a copy of
    // Original and has changed since only through Occupy, Vacate and the
    // engine's writes to occupied cells: copies back the cells that have
    // held a process since, and the bits.
    void RestoreFrom(const TField& Original);

    // The same cells, every field of each and the lines of each, and the
    // same bits; which block holds a cell's lines, the sweep's hint and the
    // cells entered are no part of the game and are left out.
    friend bool operator==(const TField& L, const TField& R);

    // The code blocks. A field holds as many blocks as cells, each used by
    // the cells that name it (Users); a cell's lines change only when a
    // child is created there ("crt", or a game's start), and a process that
    // moves takes the number of its block along, so the cells of one
    // program mostly share one block. Since there are as many blocks as
    // cells, a cell that has to write lines of its own always finds a
    // block that no cell uses.
    //
    // A cell that has never held a process (outside Written) uses the block
    // of its own place, alone: nothing else can have come to name it. So a
    // field is restored, or a kept state put back, by writing each written
    // cell's lines into its own place's block, which then every cell uses
    // alone (PutBackCode, SettleCode).

    // The code lines of the process in C, or left behind in it.
    const TCode& CodeOf(const TCell& C) const { return Blocks[C.CodeBlock]; }
    const TCode& CodeOf(int x, int y) const { return CodeOf(At(x, y)); }
    // Whether Field[x][y] holds the same here and in Other: every field
    // and the lines.
    bool SameCell(int x, int y, const TField& Other) const {
        return SameRecord(At(x, y), Other.At(x, y)) && CodeOf(x, y) == Other.CodeOf(x, y);
    }
    // The lines of Field[x][y] to write: its block, once no other cell uses it.
    TCode& OwnCode(int x, int y) { return OwnCode(At(x, y)); }
    TCode& OwnCode(TCell& C) {
        if (Users[C.CodeBlock] > 1) {
            const std::uint16_t Block = FreeBlocks[static_cast<std::size_t>(--FreeCount)];
            Blocks[Block] = Blocks[C.CodeBlock];
            --Users[C.CodeBlock];
            Users[Block] = 1;
            C.CodeBlock = Block;
        }
        MarkRewritten(C.CodeBlock);
        return Blocks[C.CodeBlock];
    }
    // C's lines are now those of block Block, which C shares.
    void ShareCode(TCell& C, std::uint16_t Block) {
        ++Users[Block];
        Release(C.CodeBlock);
        C.CodeBlock = Block;
    }
    // The process P steps into the free cell To, which takes everything of
    // it, the number of its code block included.
    void MoveInto(TCell& To, const TCell& P) {
        ++Users[P.CodeBlock];
        Release(To.CodeBlock);
        To = P;
    }
    // The program's lines, carried fields and all, into Field[x][y], whose
    // other fields stay.
    void PutProgram(int x, int y, const TProgramRec& Program);
    // The program record of Field[x][y]: what it carries and its lines.
    TProgramRec ProgramAt(int x, int y) const;
    // The written cell Field[x][y] holds Code in the block of its own place;
    // the count of the blocks' users is left as it was, for SettleCode,
    // once every written cell has been put back so, to make right.
    void PutBackCode(int x, int y, const TCode& Code) {
        TCell& C = At(x, y);
        C.CodeBlock = static_cast<std::uint16_t>(Place(x, y));
        MarkRewritten(C.CodeBlock);
        Blocks[C.CodeBlock] = Code;
    }
    void SettleCode();
    // Whether the blocks' users are the cells that name them, and the free
    // blocks those that none names.
    bool BlocksAgree() const;

    // The cells a process has stepped into or been made in since
    // ForgetEntered, bit x of EnteredRows()[y - 1] for Field[x][y]: with
    // the cells occupied or freed then, the only ones that can have
    // changed since, which lets TRepeatMemory keep a state from the last
    // it kept and those cells alone. Like the sweep's hint, no part of the
    // game: copies carry it along, comparisons leave it out.
    const std::array<std::uint64_t, MaxFieldSize>& EnteredRows() const { return Entered; }
    void ForgetEntered() { Entered.fill(0); }

    // What the sweep has learnt of the rows, for its own speed alone: the
    // rows whose processes all executed the same instruction when last
    // sorted, which it runs in order instead of sorting them. The sweep
    // plays the same game whatever the hint holds; copies carry it along.
    struct TSweepHint {
        std::uint64_t InOrder = 0; // bit y for row y
    };
    TSweepHint SweepHint;

    // The bit of column (or row) x in a row's (or the rows') bits; bit 0 is
    // never used.
    static constexpr std::uint64_t CellBit(int x) { return std::uint64_t{1} << x; }
    // The bits of columns (or rows) 1..Size.
    static constexpr std::uint64_t ColumnsUpTo(int Size) {
        return (CellBit(Size + 1) - 1) & ~CellBit(0);
    }

  private:
    static constexpr std::size_t Index(int i) { return static_cast<std::size_t>(i - 1); }
    static constexpr std::size_t Place(int x, int y) { return Index(y) * MaxFieldSize + Index(x); }
    // Rewritten: the blocks whose lines may differ from those of the field
    // this one is a copy of, or was last restored from; the others hold
    // what that field's blocks hold, which spares a restore their copy.
    using TBlockBits = std::array<std::uint64_t, (CellCount + 63) / 64>;
    static constexpr std::size_t Word(std::size_t Block) { return Block / 64; }
    static constexpr std::uint64_t Bit(std::size_t Block) { return std::uint64_t{1} << Block % 64; }
    void MarkRewritten(std::size_t Block) { Rewritten[Word(Block)] |= Bit(Block); }
    void Release(std::uint16_t Block) {
        if (--Users[Block] == 0)
            FreeBlocks[static_cast<std::size_t>(FreeCount++)] = Block;
    }
    std::array<TCell, CellCount> Cells; // row by row
    TBits B;
    std::array<std::uint64_t, MaxFieldSize> Entered{};
    std::array<TCode, CellCount> Blocks;
    std::array<std::uint16_t, CellCount> Users;      // the cells that name each block
    std::array<std::uint16_t, CellCount> FreeBlocks; // the first FreeCount: used by none
    int FreeCount = 0;
    TBlockBits Rewritten{};
    std::size_t LastPut = CellCount; // the block PutProgram wrote last
};

// Calls Visit(x, y) for every cell of the Size x Size square whose bit is
// set in Rows (Rows[y - 1] holds row y's bits, as TField::TBits does), row
// by row from the top, left to right within a row: the written or occupied
// cells of a field, or of a state kept of one, in the order in which the
// sweep visits them. Where Visit returns a bool, false stops the walk, and
// the walk returns whether it went through every cell.
// RowsWithCells, where given, has bit y set for (at least) every row y
// with a bit set, so that the walk passes the others by.
template <typename TVisit>
bool ForEachCell(const std::array<std::uint64_t, MaxFieldSize>& Rows, int Size, TVisit&& Visit,
                 std::uint64_t RowsWithCells = ~std::uint64_t{0}) {
    const std::uint64_t InUse = TField::ColumnsUpTo(Size);
    for (std::uint64_t Each = RowsWithCells & InUse; Each; Each &= Each - 1) {
        const int y = std::countr_zero(Each);
        for (std::uint64_t Left = Rows[static_cast<std::size_t>(y - 1)] & InUse; Left;
             Left &= Left - 1) {
            if constexpr (std::is_same_v<decltype(Visit(1, 1)), bool>) {
                if (!Visit(std::countr_zero(Left), y))
                    return false;
            } else {
                Visit(std::countr_zero(Left), y);
            }
        }
    }
    return true;
}

// The fixed colours of program slots 1..15.
constexpr TIndexed<TColor, 1, MaxPrograms> DefaultProgramColors{{{
    {194, 133, 115},
    {160, 199, 41},
    {18, 44, 130},
    {108, 128, 163},
    {82, 136, 109},
    {192, 0, 255},
    {221, 52, 0},
    {111, 0, 94},
    {0, 0, 0},
    {84, 95, 136},
    {211, 90, 58},
    {153, 204, 102},
    {204, 0, 102},
    {153, 153, 51},
    {255, 102, 0},
}}};

// The game's two clocks: the seconds the window's timer has counted and the
// cycles completed. No rule of the game reads them; the cycle count only
// ends a tournament when it reaches TournamentCycleLimit, and the picture
// shows both.
struct TGameClocks {
    std::int32_t ElapsedSeconds = 0;
    std::int32_t CycleCount = 0;
    friend bool operator==(const TGameClocks&, const TGameClocks&) = default;
};

// Everything a game holds beside its field and its clocks: the program
// table, the counts, the winner, the field size, the flags and the
// generator.
struct TGameRecords {
    TIndexed<TProgramRec, 1, MaxPrograms> Programs;
    std::uint8_t ProgramCount = 0; // slots 1..ProgramCount hold the loaded programs
    TIndexed<TColor, 1, MaxPrograms> ProgramColors = DefaultProgramColors;
    TIndexed<std::int32_t, 1, MaxPrograms> ProcessCount; // living processes per program
    std::uint8_t Winner = 0;                             // 0: none yet
    std::int32_t FieldSize = LargeFieldSize;
    std::int32_t CellSize = LargeCellSize;
    std::uint8_t FieldMode = LargeFieldMode;

    // The game flags.
    bool Running = false;            // a timer-driven game is on (also paused or decided)
    bool TournamentActive = false;   // a tournament is being computed
    bool TournamentDone = false;     // the tournament has found its winner
    bool ResultAcknowledged = false; // the user dismissed the result: no more winner tests
    bool ResultShown = false;        // the result panel is up
    bool DrawResult = false;         // the tournament ended in a draw

    // The state s of the game's one pseudo-random generator (GameRandom).
    std::uint32_t RandomSeed = 0;
    // When set, the next game start seeds the generator with this value
    // instead of the clock, and clears it: a game can be replayed exactly.
    std::optional<std::uint32_t> FixedSeed;

    friend bool operator==(const TGameRecords&, const TGameRecords&) = default;
};

// The whole game. A default-constructed state is the state at start-up: no
// program loaded, the large field, every flag false, every slot and cell
// empty (zero registers, empty instructions). It is large (the field holds
// a block of code lines for each of its 1600 cells), so owners keep it on the
// heap.
//
// Its members come in three groups, so that whatever copies, restores or
// compares a state names the groups and cannot forget a member: the field,
// the clocks, and the records, which hold all the rest. A new member goes
// into one of the groups, never beside them. The defaulted comparison
// compares every member of every group.
struct TGameState : TGameRecords, TGameClocks {
    TField Field; // Field[x][y]: x the column from the left, y the row from the top
    friend bool operator==(const TGameState&, const TGameState&) = default;
};

// Makes S the same as Original again, when S was a copy of Original (or
// restored from it) and has changed since only through the engine's
// operations: what a copy would do, without copying the cells that no
// process has stood on since. It copies the records and the clocks whole.
void RestoreState(TGameState& S, const TGameState& Original);

// Selects one of the two field sizes; the field itself is not touched.
void SetLargeField(TGameState& S);
void SetSmallField(TGameState& S);

} // namespace kvirlan
