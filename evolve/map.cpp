/*
 * Sorts programs into a grid by length and by which of three instructions they hold, and keeps the
 * best one found for each cell. UpdateArchive fills one island's map from its evaluated programs,
 * RunMap merges the islands' maps, and MapCsv writes the result out. The cell number made by
 * MapCell is the key throughout, and the row and column are recovered from it by division and
 * remainder with MapColumns.
 */
#include "evolve/map.h"

#include <algorithm>

#include "arena/checker.h"
#include "arena/text.h"
#include "evolve/folder.h"

namespace kvirlan {

namespace {

// The first instruction lines of each column's range.
constexpr int ColumnStart[MapColumns + 1] = {1, 4, 6, 8, 10, 13, 17, 26, MaxLines + 1};

bool Holds(const TGenome& Genome, TOpCode Op) {
    return std::any_of(Genome.begin(), Genome.end(),
                       [Op](const TInstruction& I) { return I.OpCode() == Op; });
}

} // namespace

int MapCell(const TGenome& Genome) {
    const int Lines = static_cast<int>(Genome.size());
    int Column = 0;
    // The last entry, MaxLines + 1, is not tested here, so a longer program would stay in the last
    // column; it serves MapLength, which needs an end for every range.
    while (Column + 1 < MapColumns && Lines >= ColumnStart[Column + 1])
        ++Column;
    // The three answers are the bits of the row: 12 lines with mov and kll but no crt give row 3
    // and column 4, so cell 3 * 8 + 4 = 28.
    const int Row = (Holds(Genome, TOpCode::Crt) ? 4 : 0) + (Holds(Genome, TOpCode::Mov) ? 2 : 0) +
                    (Holds(Genome, TOpCode::Kll) ? 1 : 0);
    return Row * MapColumns + Column;
}

std::string MapKind(int Row) {
    std::string Kind;
    // The bits must match those MapCell sets; row 3 reads "mov kll".
    for (const auto& [Bit, Name] : {std::pair{4, "crt"}, std::pair{2, "mov"}, std::pair{1, "kll"}})
        if (Row & Bit)
            Kind += (Kind.empty() ? "" : " ") + std::string(Name);
    return Kind.empty() ? "none" : Kind;
}

std::string MapLength(int Column) {
    return std::to_string(ColumnStart[Column]) + "-" + std::to_string(ColumnStart[Column + 1] - 1);
}

bool CheckPasses(const TMember& Member) {
    const std::vector<TWarning> Remarks =
        CheckProgramFile(ProgramFileBytes(MemberName(Member), Member.Genome));
    return std::none_of(Remarks.begin(), Remarks.end(), [](const TWarning& Remark) {
        return Remark.Kind == TWarningKind::Warning;
    });
}

void UpdateArchive(TArchive& Map, const TPopulation& Evaluated, bool Maximin) {
    for (const TMember& Member : Evaluated) {
        if (!CheckPasses(Member))
            continue;
        const int Cell = MapCell(Member.Genome);
        const auto Held = Map.find(Cell);
        if (Held == Map.end())
            Map.emplace(Cell, Member);
        else if (PlaysBetter(Member, Held->second, Maximin))
            Held->second = Member;
    }
}

std::map<int, TMapEntry> RunMap(const std::vector<TArchive>& Islands, bool Maximin) {
    std::map<int, TMapEntry> Map;
    for (std::size_t i = 0; i < Islands.size(); ++i)
        for (const auto& [Cell, Member] : Islands[i]) {
            const auto Held = Map.find(Cell);
            if (Held == Map.end())
                Map.emplace(Cell, TMapEntry{static_cast<int>(i) + 1, Member});
            else if (PlaysBetter(Member, Held->second.Member, Maximin))
                Held->second = TMapEntry{static_cast<int>(i) + 1, Member};
        }
    return Map;
}

std::string MapProgramName(int Cell) {
    char Name[32];
    std::snprintf(Name, sizeof Name, "cell-%02d.prg", Cell);
    return std::string(run_files::MapFolder) + "/" + Name;
}

std::string MapCsv(const std::map<int, TMapEntry>& Map, std::uint64_t MaxScore) {
    std::string Csv = "cell,row,column,kind,lines,island,id,name,score,max_score,hash,file\n";
    // The map is ordered by its key, so the lines come by rising cell number; rows and columns are
    // printed from 1, cell 28 as row 4 and column 5.
    for (const auto& [Cell, Entry] : Map)
        Csv += std::to_string(Cell) + "," + std::to_string(Cell / MapColumns + 1) + "," +
               std::to_string(Cell % MapColumns + 1) + "," + MapKind(Cell / MapColumns) + "," +
               std::to_string(Entry.Member.Genome.size()) + "," + std::to_string(Entry.Island) +
               "," + std::to_string(Entry.Member.Id) + "," +
               PrintableName(MemberName(Entry.Member)) + "," + std::to_string(Entry.Member.Score) +
               "," + std::to_string(MaxScore) + "," + HashText(GenomeHash(Entry.Member.Genome)) +
               "," + MapProgramName(Cell) + "\n";
    return Csv;
}

} // namespace kvirlan
