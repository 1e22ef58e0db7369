#include "weld_map.h"

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <set>

namespace engine {
namespace {

// Random inserts (by Insert or by Locate and Place), twins and removals
// over few positions, so probe runs wrap around the table and removals
// shift slots back across its end; checked by Find and Locate against an
// ordered map of each position's vertices.
TEST(WeldMap, AgreesWithAnOrderedMapThroughInsertsTwinsAndRemovals) {
    constexpr int kPositions = 300;
    const auto position = [](int i) {
        return Vec(static_cast<float>(i % 7), static_cast<float>(i / 7) * 0.125f, -1.0f);
    };
    WeldMap map;
    std::map<int, std::set<geometry::Handle>> expected;
    std::mt19937_64 random(99);
    geometry::Handle next = 1;
    for (int step = 0; step < 20000; ++step) {
        const int i = static_cast<int>(random() % kPositions);
        std::set<geometry::Handle>& here = expected[i];
        const auto roll = random() % 8;
        if (roll < 4 && (here.empty() || roll == 0)) {
            // A new position goes in as AddVertex puts it there, half the
            // time: one probe finds the slot and fills it.
            if (here.empty() && roll % 2 == 1) {
                const WeldMap::Spot spot = map.Locate(position(i));
                ASSERT_EQ(spot.vertex, 0u) << "position " << i << " step " << step;
                map.Place(spot, next);
            } else {
                map.Insert(next, position(i));
            }
            here.insert(next++);
        } else if (!here.empty()) {
            // Mostly the oldest, as a welded vertex is; sometimes a twin.
            auto victim = here.begin();
            if (roll == 7) std::advance(victim, static_cast<long>(random() % here.size()));
            map.Remove(*victim, position(i));
            here.erase(victim);
        }
        if (step % 97 == 0) {
            for (int k = 0; k < kPositions; ++k) {
                const auto it = expected.find(k);
                const geometry::Handle want =
                    it == expected.end() || it->second.empty() ? 0 : *it->second.begin();
                ASSERT_EQ(map.Find(position(k)), want) << "position " << k << " step " << step;
                ASSERT_EQ(map.Locate(position(k)).vertex, want) << "position " << k;
            }
        }
    }
}

}  // namespace
}  // namespace engine
