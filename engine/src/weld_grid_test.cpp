#include "weld_grid.h"

#include <gtest/gtest.h>

#include <map>
#include <random>

namespace engine {
namespace {

// Random inserts and erases over few keys, so probe runs wrap around the
// table and deletions shift entries back across the end.
TEST(CellMap, AgreesWithAnOrderedMapThroughInsertsAndErases) {
    CellMap cells;
    std::map<std::uint64_t, geometry::Handle> expected;
    std::mt19937_64 random(99);
    geometry::Handle next = 1;
    for (int step = 0; step < 20000; ++step) {
        const std::uint64_t key = random() % 300;
        if (random() % 3 != 0) {
            std::uint32_t& head = cells.Emplace(key);
            if (head == 0) head = next++;
            expected.emplace(key, head);
        } else if (cells.Find(key) != nullptr) {
            cells.Erase(key);
            expected.erase(key);
        } else {
            EXPECT_EQ(expected.count(key), 0u) << "step " << step;
        }
        if (step % 97 == 0) {
            for (std::uint64_t k = 0; k < 300; ++k) {
                const std::uint32_t* head = cells.Find(k);
                const auto it = expected.find(k);
                ASSERT_EQ(head != nullptr, it != expected.end()) << "key " << k << " step " << step;
                if (head) {
                    ASSERT_EQ(*head, it->second);
                }
            }
        }
    }
}

}  // namespace
}  // namespace engine
