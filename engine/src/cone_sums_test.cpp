#include "cone_sums.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

namespace engine {
namespace {

// The rule the sums stand for, one direction at a time.
Vec PairwiseWithin(const std::vector<Vec>& directions, const Vec& axis, float angle) {
    Vec sum;
    for (const Vec& d : directions)
        if (AngleBetween(d, axis) < angle) sum += d;
    return sum;
}

Vec Unit(float x, float y, float z) {
    const Vec v(x, y, z);
    return v / v.Len();
}

// A fixed pseudo-random sequence, the same with every compiler and library.
class Sequence {
   public:
    float Next() {  // in [-1, 1)
        state_ = state_ * 6364136223846793005ull + 1442695040888963407ull;
        return static_cast<float>(state_ >> 40) / static_cast<float>(1 << 23) - 1.0f;
    }

   private:
    std::uint64_t state_ = 12345;
};

std::vector<Vec> Scattered(int n) {
    Sequence s;
    std::vector<Vec> out;
    while (static_cast<int>(out.size()) < n) {
        const float x = s.Next(), y = s.Next(), z = s.Next();
        if (x * x + y * y + z * z > 1e-2f) out.push_back(Unit(x, y, z));
    }
    return out;
}

// The face normals of a cone's n sides, all at the same slope.
std::vector<Vec> ConeSides(int n) {
    std::vector<Vec> out;
    for (int i = 0; i < n; ++i) {
        const float a = 6.2831853f * static_cast<float>(i) / static_cast<float>(n);
        out.push_back(Unit(std::cos(a), std::sin(a), 1));
    }
    return out;
}

// Directions exactly on the border of the cone the query asks for, and
// just either side of it, where a box test alone would misjudge them.
std::vector<Vec> OnTheBorder(float angle) {
    std::vector<Vec> out;
    for (int i = 0; i < 400; ++i) {
        const float tilt = angle + static_cast<float>(i % 5 - 2) * 1e-7f;
        const float turn = static_cast<float>(i) * 0.0157f;
        out.push_back(
            Unit(std::sin(tilt) * std::cos(turn), std::sin(tilt) * std::sin(turn), std::cos(tilt)));
    }
    return out;
}

TEST(ConeSums, AdmitExactlyTheDirectionsThePairwiseRuleAdmits) {
    struct Case {
        const char* name;
        std::vector<Vec> directions;
        Vec axis;
        float angle;
    };
    const Case cases[] = {
        {"scattered, a narrow cone", Scattered(3000), Unit(1, 2, 3), 0.3f},
        {"scattered, almost a hemisphere", Scattered(3000), Unit(-1, 0, 0.2f), 1.562f},
        {"scattered, wider than a hemisphere", Scattered(3000), Unit(0, 1, 0), 2.5f},
        {"scattered, the whole sphere", Scattered(3000), Unit(0, 0, 1), 4.0f},
        {"scattered, no angle", Scattered(500), Unit(0, 0, 1), 0.0f},
        {"the sides of a crowded cone", ConeSides(4096), ConeSides(4096)[17], 1.562f},
        {"on the border", OnTheBorder(0.8f), Unit(0, 0, 1), 0.8f},
        {"all the same direction", std::vector<Vec>(300, Unit(1, 1, 0)), Unit(1, 1, 0), 0.01f},
        {"a single direction", {Unit(0, 0, 1)}, Unit(0, 0.1f, 1), 0.2f},
        {"none", {}, Unit(0, 0, 1), 1.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ConeSums sums;
        sums.Build(c.directions);
        const Vec want = PairwiseWithin(c.directions, c.axis, c.angle);
        const Vec got = sums.Within(c.axis, c.angle);
        // One direction admitted wrongly moves the sum by a unit; rounding
        // over thousands of terms by far less.
        EXPECT_LT((got - want).Len(), 0.05f)
            << "got " << got.X() << " " << got.Y() << " " << got.Z() << ", want " << want.X() << " "
            << want.Y() << " " << want.Z();
        const Vec total = PairwiseWithin(c.directions, c.axis, 10.0f);
        EXPECT_LT((sums.Total() - total).Len(), 0.05f);
    }
}

}  // namespace
}  // namespace engine
