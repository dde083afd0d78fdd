// The hall of an arms race (--coevolve): the champions a run has made,
// played as opponents beside the ones given, so that a new champion has to
// beat its ancestors as well.
//
// The hall has a fixed number of places, so that every generation plays as
// many rounds and the most a program can score stays the same. Before the
// run has champions, place p holds the given opponent p mod O (the first
// ones given, again). At the end of every epoch the epoch's champion takes
// the oldest place: after epoch e place (e - 1) mod H, so that the hall
// holds the champions of the last H epochs once the run is that far. Within
// an epoch the hall stays as it is, which keeps an island's epoch a task of
// its own: the hall of epoch e + 1 follows from epoch e's hall and the
// records of epoch e's islands.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/records.h"
#include "evolve/store.h"

namespace kvirlan {

// The hall of the first epoch: the given opponents in its places.
THall FirstHall(const TEvolveSettings& Settings);

// The hall of epoch Epoch + 1: Champion, the best of epoch Epoch, in the
// place of the oldest.
THall NextHall(const TEvolveSettings& Settings, const THall& Hall, std::uint32_t Epoch,
               const TChampion& Champion);

// The champion of an epoch from its islands' records, as the run finds it
// generation by generation (the rule of BetterChampion).
TChampion EpochChampion(const TEvolveSettings& Settings, const std::vector<TIslandEpoch>& Islands);

// The island whose best is the generation's best: the best by PlaysBetter,
// of equals the first.
std::size_t BestIsland(const std::vector<TGenerationRecord>& Records, bool Maximin = false);

// Whether Best, the best of Generation, takes the champion's place. Without
// an arms race, when it plays better than the champion. In an arms race the
// scores of two epochs are against different halls, so the champion is the
// best of the current epoch: the first generation of an epoch's best takes
// the place, and a later generation's when it plays better.
bool BetterChampion(const TEvolveSettings& Settings, std::uint32_t Generation, const TMember& Best,
                    const std::optional<TChampion>& Champion);

// The opponents of an evaluation as loaded into slot 2: the given ones
// (Given), then the hall's places.
std::vector<TProgramRec> EvaluationOpponents(const std::vector<TProgramRec>& Given,
                                             const THall& Hall);

// The file of the run's folder that holds opponent Opponent (1..) of an
// evaluation: opponents/NN.prg for a given one and a hall place that holds
// one, hall/gen-G.prg for a champion.
std::string OpponentFile(const TEvolveSettings& Settings, const THall& Hall, int Opponent);

} // namespace kvirlan
