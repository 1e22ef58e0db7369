/*
 * Checks cascade and new-window placement on small fixed sizes, so each expected rectangle can be
 * worked out by hand.
 */
#include "app/window_layout.h"

#include <gtest/gtest.h>

namespace editor {
namespace {

const QSize kArea(1000, 600);
const QSize kMinimum(120, 90);
constexpr int kStep = 25;

TEST(CascadeGeometry, KeepsEveryWindowUsableAndInsideTheArea) {
    // At 40 windows the offsets alone would take 39 * 25 = 975 pixels, so the two-thirds size
    // applies.
    for (const int count : {1, 2, 5, 40}) {
        SCOPED_TRACE(count);
        const std::vector<QRect> places = CascadeGeometry(count, kArea, kMinimum, kStep);
        ASSERT_EQ(places.size(), static_cast<std::size_t>(count));
        for (std::size_t i = 0; i < places.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_TRUE(QRect(QPoint(0, 0), kArea).contains(places[i]));
            EXPECT_EQ(places[i].size(), places[0].size());
            EXPECT_GE(places[i].width(), kArea.width() * 2 / 3);
            EXPECT_GE(places[i].height(), kArea.height() * 2 / 3);
        }
    }
    // Few windows: as large as the offsets allow, each one step on.
    const std::vector<QRect> two = CascadeGeometry(2, kArea, kMinimum, kStep);
    // One step is left free: 1000 - 25 = 975 and 600 - 25 = 575.
    EXPECT_EQ(two[0], QRect(0, 0, 975, 575));
    EXPECT_EQ(two[1], QRect(25, 25, 975, 575));
    // Many: the run starts again at the top-left once it would leave the area.
    const std::vector<QRect> many = CascadeGeometry(40, kArea, kMinimum, kStep);
    EXPECT_EQ(many[0].topLeft(), QPoint(0, 0));
    // Slot 8 is the last of its run: a height of 400 leaves 200 pixels, which is 8 * 25.
    EXPECT_EQ(many[8].topLeft(), QPoint(200, 200));
    EXPECT_EQ(many[9].topLeft(), QPoint(0, 0));
    EXPECT_TRUE(CascadeGeometry(0, kArea, kMinimum, kStep).empty());
}

TEST(NewWindowGeometry, OpensInsideTheAreaInTheNextCascadePlace) {
    struct Case {
        const char* name;
        int open;
        QSize area;
        QRect want;
    };
    // With eight open, room is min(250, 150) = 150, a run has 150 / 25 + 1 = 7 slots, and 8 % 7 =
    // 1 gives offset 25. In the last case the minimum exceeds the area, so there is one slot, at
    // the top-left.
    const Case cases[] = {
        {"first window", 0, kArea, {0, 0, 750, 450}},
        {"third window", 2, kArea, {50, 50, 750, 450}},
        {"past the run", 8, kArea, {25, 25, 750, 450}},
        {"area not laid out yet", 3, {100, 30}, {0, 0, 120, 90}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(NewWindowGeometry(c.open, c.area, kMinimum, kStep), c.want);
    }
}

}  // namespace
}  // namespace editor
