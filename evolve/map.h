// The map of strategies (--map): beside its islands' populations, every
// island keeps the best program it has found of each cell of a small grid
// of kinds of program, in the manner of MAP-Elites, and draws some of its
// parents from it, so that the run does not collapse onto one kind.
//
// A program's cell follows from its lines alone, so that it is the same on
// every machine and costs no rounds: the column is its length (instruction
// lines, in 8 ranges), the row the kind of play its instructions allow: a
// program that holds crt can replicate, one that holds mov moves, one that
// holds kll kills (8 rows, from the one that does none of that to the one
// that does all three). A killer that sits is a kll row without crt and mov,
// a replicator a crt row, a mover a mov row.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "evolve/population.h"

namespace kvirlan {

constexpr int MapColumns = 8, MapRows = 8, MapCells = MapColumns * MapRows;

// The cell of a program: Row * MapColumns + Column.
int MapCell(const TGenome& Genome);

// What a row and a column stand for: "crt mov kll", "crt", "none", ...; and
// "1-3", "4-5", ..., "26-100".
std::string MapKind(int Row);
std::string MapLength(int Column);

// Whether check passes the program as the run writes it: no warning (a
// jump, a skip or a copied slice that leaves its lines, a line that is no
// instruction, ...), notes allowed.
bool CheckPasses(const TMember& Member);

// Puts the programs of an evaluated population into the island's map, in
// the order of their places: each that check passes takes its cell when the
// cell is empty or it plays better than the program there. A program check
// warns about stays out: the map shows what a player can take as it is, and
// rewriting its stalls (a jump past the last line into one that stays in)
// would change how it plays, since a process's lines past its program are
// whatever its cell held.
void UpdateArchive(TArchive& Map, const TPopulation& Evaluated, bool Maximin = false);

// A cell of the run's map: the best of the islands' programs of that cell,
// of equals the one of the first island.
struct TMapEntry {
    int Island = 0;
    TMember Member;
};
std::map<int, TMapEntry> RunMap(const std::vector<TArchive>& Islands, bool Maximin = false);

// map/cell-NN.prg, NN the cell's number.
std::string MapProgramName(int Cell);

// map.csv: a header line, then a line a cell filled:
// cell,row,column,kind,lines,island,id,name,score,max_score,hash,file
std::string MapCsv(const std::map<int, TMapEntry>& Map, std::uint64_t MaxScore);

} // namespace kvirlan
