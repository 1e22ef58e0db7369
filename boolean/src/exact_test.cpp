// The exact predicates against integer arithmetic, on configurations where
// the plain double evaluation cannot be trusted.
#include "exact.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <random>

namespace boolean::exact {
namespace {

using I3 = std::array<std::int64_t, 3>;

// The differences stay small, so 64 bits hold the determinant.
int IntegerOrient(const I3& a, const I3& b, const I3& c, const I3& d) {
    const std::int64_t ux = b[0] - a[0], uy = b[1] - a[1], uz = b[2] - a[2];
    const std::int64_t vx = c[0] - a[0], vy = c[1] - a[1], vz = c[2] - a[2];
    const std::int64_t wx = d[0] - a[0], wy = d[1] - a[1], wz = d[2] - a[2];
    const std::int64_t det =
        ux * (vy * wz - vz * wy) + uy * (vz * wx - vx * wz) + uz * (vx * wy - vy * wx);
    return det > 0 ? 1 : det < 0 ? -1 : 0;
}

Point Scaled(const I3& p, double scale, double offset) {
    return {static_cast<double>(p[0]) * scale + offset, static_cast<double>(p[1]) * scale + offset,
            static_cast<double>(p[2]) * scale + offset};
}

// Points on a common plane and one unit off it, far from the origin
// compared to their spacing, and at scales from tiny to huge (powers of two
// keep the integers exact).
TEST(Orient3d, MatchesIntegerArithmeticOnNearlyFlatConfigurations) {
    std::mt19937 random(5);
    std::uniform_int_distribution<std::int64_t> small(-40, 40), large(-(1 << 23), 1 << 23);
    std::uniform_int_distribution<int> offByOne(-1, 1);
    int zeros = 0, nonZeros = 0;
    for (const double scale : {1.0, 0x1p-60, 0x1p40}) {
        for (int trial = 0; trial < 3000; ++trial) {
            const I3 a = {large(random), large(random), large(random)};
            const I3 u = {small(random), small(random), small(random)};
            const I3 v = {small(random), small(random), small(random)};
            const std::int64_t s = small(random), t = small(random);
            const I3 b = {a[0] + u[0], a[1] + u[1], a[2] + u[2]};
            const I3 c = {a[0] + v[0], a[1] + v[1], a[2] + v[2]};
            I3 d = {a[0] + s * u[0] + t * v[0], a[1] + s * u[1] + t * v[1],
                    a[2] + s * u[2] + t * v[2]};
            d[trial % 3] += offByOne(random);
            const int want = IntegerOrient(a, b, c, d);
            (want == 0 ? zeros : nonZeros) += 1;
            const Point pa = Scaled(a, scale, 0), pb = Scaled(b, scale, 0),
                        pc = Scaled(c, scale, 0), pd = Scaled(d, scale, 0);
            ASSERT_EQ(Orient3d(pa, pb, pc, pd), want) << "trial " << trial << " scale " << scale;
            // An odd permutation turns the sign.
            ASSERT_EQ(Orient3d(pb, pa, pc, pd), -want);
        }
    }
    EXPECT_GT(zeros, 100);
    EXPECT_GT(nonZeros, 100);
}

TEST(Orient3d, TellsASideOfAPlainTetrahedron) {
    const Point a{0, 0, 0}, b{1, 0, 0}, c{0, 1, 0};
    EXPECT_EQ(Orient3d(a, b, c, {0.2, 0.2, 1}), 1);
    EXPECT_EQ(Orient3d(a, b, c, {0.2, 0.2, -1e-300}), -1);
    EXPECT_EQ(Orient3d(a, b, c, {5, -7, 0}), 0);
}

// A point on the plane takes the side the plane's normal has along x, then
// y, then z, as when one object moves by (e, e^2, e^3); moving the other
// points instead moves the first the other way.
TEST(Orient3dMoved, DecidesFlatConfigurationsAsAnInfinitesimalMove) {
    struct Case {
        const char* name;
        Point a, b, c, d;
        unsigned moved;
        int want;
    };
    const Case cases[] = {
        // normal (0, 0, 1): z decides; d moved up by e^3 lies above.
        {"point on a horizontal plane", {0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {3, 4, 0}, 8, 1},
        {"the plane moved instead", {0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {3, 4, 0}, 7, -1},
        // normal (1, 0, 0) decides by x first.
        {"point on a plane x = 0", {0, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0, 5, 5}, 8, 1},
        // normal (0, -1, 1): y decides before z.
        {"tilted plane", {0, 0, 0}, {1, 0, 0}, {0, 1, 1}, {7, 2, 2}, 8, -1},
        // Two crossing lines, (c, d) moved: (b - a) x (c - d) = (0, 0, -2).
        {"crossing lines", {0, 0, 0}, {1, 0, 0}, {0.5, -1, 0}, {0.5, 1, 0}, 12, -1},
        {"nothing moved", {0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {3, 4, 0}, 0, 0},
        {"everything moved", {0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {3, 4, 0}, 15, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Orient3dMoved(c.a, c.b, c.c, c.d, c.moved), c.want);
    }
}

// A point on a plane moved along offsets: to first order by the offset's
// side of the plane, or by how the plane tilts at the point when its
// corners move; where the moves cancel at every order, by the further
// common move of Orient3dMoved.
TEST(Orient3dDisplaced, DecidesFlatConfigurationsByTheOffsets) {
    const Point a{0, 0, 0}, b{2, 0, 0}, c{0, 2, 0};
    const Point up{0, 0, 1}, down{0, 0, -1}, twoUp{0, 0, 2}, none{0, 0, 0};
    const Point middle{0, 1, 0};  // halfway from a to c
    const int further = Orient3dMoved(a, b, c, middle, 12);
    ASSERT_NE(further, 0);
    struct Case {
        const char* name;
        Point d;
        unsigned moved;
        Point offsets[4];
        int want;
    };
    const Case cases[] = {
        {"point moved up", {0.5, 0.5, 0}, 8, {none, none, none, up}, 1},
        {"point moved down", {0.5, 0.5, 0}, 8, {none, none, none, down}, -1},
        // c rises by e, so the plane at the point rises by e / 4.
        {"corner raised", {0.5, 0.5, 0}, 4, {none, none, up, none}, -1},
        // c rises by 2e, the plane at the point by e, as the point does.
        {"equal rise", middle, 12, {none, none, twoUp, up}, further},
        {"nothing moved", {0.5, 0.5, 0}, 0, {none, none, none, none}, 0},
    };
    for (const Case& one : cases) {
        SCOPED_TRACE(one.name);
        const Point* offsets[4] = {&one.offsets[0], &one.offsets[1], &one.offsets[2],
                                   &one.offsets[3]};
        EXPECT_EQ(Orient3dDisplaced(a, b, c, one.d, one.moved, offsets), one.want);
    }
}

// Random flat configurations of integer points: a move of the flagged set
// is the opposite move of the others, a swap of two points turns the sign,
// and a configuration that is not flat keeps its plain sign.
TEST(Orient3dMoved, IsConsistentAcrossTheSetsMovedAndOrder) {
    std::mt19937 random(9);
    std::uniform_int_distribution<int> coordinate(-3, 3);
    int flat = 0;
    for (int trial = 0; trial < 4000; ++trial) {
        Point p[4];
        for (Point& point : p) {
            for (double& x : point) x = coordinate(random);
        }
        const unsigned moved = 1u + static_cast<unsigned>(trial % 14);
        const int plain = Orient3d(p[0], p[1], p[2], p[3]);
        const int sign = Orient3dMoved(p[0], p[1], p[2], p[3], moved);
        if (plain != 0) {
            ASSERT_EQ(sign, plain);
            continue;
        }
        ++flat;
        ASSERT_EQ(Orient3dMoved(p[0], p[1], p[2], p[3], ~moved & 0xF), -sign);
        const unsigned swapped = (moved & 0xC) | ((moved & 1) << 1) | ((moved & 2) >> 1);
        ASSERT_EQ(Orient3dMoved(p[1], p[0], p[2], p[3], swapped), -sign);
    }
    EXPECT_GT(flat, 200);
}

}  // namespace
}  // namespace boolean::exact
