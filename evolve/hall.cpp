/*
 * Picks the champion of each epoch, rotates champions through a fixed set of places and turns
 * those places into opponents and the names of their files. A place whose Generation is 0 holds no
 * champion yet, and EvaluationOpponents and OpponentFile must then choose the same given opponent.
 * Epochs, generations, islands and opponents count from 1, while places and vector indexes count
 * from 0.
 */
#include "evolve/hall.h"

#include "evolve/evaluate.h"
#include "evolve/folder.h"

namespace kvirlan {

THall FirstHall(const TEvolveSettings& Settings) {
    return THall(static_cast<std::size_t>(Settings.HallSize));
}

THall NextHall(const TEvolveSettings& Settings, const THall& Hall, std::uint32_t Epoch,
               const TChampion& Champion) {
    THall Next = Hall;
    // Epoch must be at least 1 and HallSize above 0; with 3 places, epoch 4 gives (4 - 1) % 3 = 0
    // and replaces epoch 1's champion.
    THallPlace& Place = Next[(Epoch - 1) % static_cast<std::uint32_t>(Settings.HallSize)];
    Place.Generation = Champion.Generation;
    Place.Id = Champion.Member.Id;
    Place.Genome = Champion.Member.Genome;
    return Next;
}

std::size_t BestIsland(const std::vector<TGenerationRecord>& Records, bool Maximin) {
    std::size_t Best = 0;
    for (std::size_t i = 1; i < Records.size(); ++i)
        if (PlaysBetter(Records[i].Best, Records[Best].Best, Maximin))
            Best = i;
    return Best;
}

bool BetterChampion(const TEvolveSettings& Settings, std::uint32_t Generation, const TMember& Best,
                    const std::optional<TChampion>& Champion) {
    if (!Champion)
        return true;
    // With Migration 10 this holds for generations 1, 11 and 21, whatever the old champion scored.
    if (Settings.HallSize > 0 && (Generation - 1) % Settings.Migration == 0)
        return true;
    return PlaysBetter(Best, Champion->Member, Settings.Maximin);
}

TChampion EpochChampion(const TEvolveSettings& Settings, const std::vector<TIslandEpoch>& Islands) {
    std::optional<TChampion> Champion;
    // Every island must hold as many generations as the first, and at least one, or Champion is
    // still empty when it is read.
    for (std::size_t k = 0; k < Islands.front().Generations.size(); ++k) {
        std::vector<TGenerationRecord> Records;
        for (const TIslandEpoch& Island : Islands)
            Records.push_back(Island.Generations[k]);
        const std::size_t i = BestIsland(Records, Settings.Maximin);
        const std::uint32_t G = Records[i].Generation;
        if (BetterChampion(Settings, G, Records[i].Best, Champion))
            Champion = TChampion{G, static_cast<int>(i) + 1, Records[i].Best};
    }
    return *Champion;
}

std::vector<TProgramRec> EvaluationOpponents(const std::vector<TProgramRec>& Given,
                                             const THall& Hall) {
    std::vector<TProgramRec> Opponents = Given;
    for (std::size_t p = 0; p < Hall.size(); ++p)
        Opponents.push_back(
            Hall[p].Generation == 0
                ? Given[p % Given.size()]
                : ProgramInSlot(GenomeText(GeneratedName(Hall[p].Id), Hall[p].Genome), 2));
    return Opponents;
}

std::string OpponentFile(const TEvolveSettings& Settings, const THall& Hall, int Opponent) {
    if (Opponent <= Settings.Opponents)
        return StoredProgramName(run_files::Opponents, Opponent);
    // With 4 given opponents and 8 places, opponent 10 is place 5, which falls back on file 5 % 4
    // + 1 = 2.
    const auto p = static_cast<std::size_t>(Opponent - Settings.Opponents - 1);
    if (Hall[p].Generation == 0)
        return StoredProgramName(
            run_files::Opponents,
            static_cast<int>(p % static_cast<std::size_t>(Settings.Opponents)) + 1);
    return HallProgramName(Hall[p].Generation);
}

} // namespace kvirlan
