#include <maths/angles.h>
#include <maths/maths.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace {

constexpr auto kPi = static_cast<float>(maths::kPi);
constexpr float kHalfPi = 1.57079633f;

template <typename T>
bool SameBits(const T& a, const T& b) {
    return std::memcmp(&a, &b, sizeof(T)) == 0;
}

// Inputs for comparing the two faces: ordinary values plus the traps.
std::vector<Vec> FaceInputs() {
    const float inf = std::numeric_limits<float>::infinity();
    return {
        {0, 0, 0},          {1, 2, 3},
        {-0.0f, 0, -0.0f},  {1e-30f, -1e-30f, 3e38f},
        {0.1f, 0.2f, 0.3f}, {-7.5f, 1e-7f, 2e6f},
        {inf, 1, -1},       {0, -1, 0},
        {0, 0, -5},         {1e-7f, 0, 0},
        {0.3f, -0.4f, 12},
    };
}

TEST(VecTypes, DefaultsAndConversions) {
    EXPECT_TRUE(Vec() == Vec(0, 0, 0));
    const LVec l;
    EXPECT_EQ(l.X(), 0);
    EXPECT_EQ(l.Y(), 0);
    EXPECT_EQ(l.Z(), 0);
    EXPECT_EQ(l.W(), 1);
    EXPECT_TRUE(LVec(Vec(1, 2, 3)) == LVec(1, 2, 3, 1));
    EXPECT_TRUE(Vec(LVec(2, 4, 6, 2)) == Vec(2, 4, 6));  // w is dropped, not divided by
    EXPECT_TRUE(Polar() == Polar(0, 0, 0));
}

TEST(ConvToPolar, Cases) {
    struct Case {
        const char* name;
        Vec in;
        float theta, phi, rho;
    };
    const Case cases[] = {
        {"origin", {0, 0, 0}, 0, 0, 0},
        {"on +Z", {0, 0, 5}, 0, 0, 5},
        {"on -Z", {0, 0, -5}, 0, kPi, 5},
        {"on +X", {1, 0, 0}, 0, kHalfPi, 1},
        {"on -X", {-1, 0, 0}, kPi, kHalfPi, 1},
        {"on +Y", {0, 1, 0}, kHalfPi, kHalfPi, 1},
        {"on -Y", {0, -1, 0}, 6.283185308f - kHalfPi, kHalfPi, 1},
        {"below the X axis", {1, -1e-3f, 0}, 6.283185308f - 1e-3f, kHalfPi, 1},
        {"-0 is not below the X axis", {1, -0.0f, 0}, 0, kHalfPi, 1},
        {"-0 on -X", {-1, -0.0f, 0}, kPi, kHalfPi, 1},
        {"too short for angles", {0, -1e-7f, 0}, 0, 0, 1e-7f},
        {"just long enough for angles", {0, -2e-6f, 0}, 6.283185308f - kHalfPi, kHalfPi, 2e-6f},
        {"too close to Z for an azimuth", {0, 1e-7f, 1}, 0, 1e-7f, 1},
        {"just far enough from Z", {0, 1e-5f, 1}, kHalfPi, 1e-5f, 1},
        {"general", {1, 1, std::sqrt(2.0f)}, kPi / 4, kPi / 4, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        float theta = -1, phi = -1, rho = -1;
        MthConvToPolar(c.in.AddrVec(), &theta, &phi, &rho);
        EXPECT_NEAR(theta, c.theta, 1e-6f);
        EXPECT_NEAR(phi, c.phi, 1e-6f);
        EXPECT_FLOAT_EQ(rho, c.rho);
    }
}

// In the XZ plane rho * sin(phi) can round below |x|; the azimuth must still
// come out as 0 or pi, never NaN.
TEST(ConvToPolar, RoundingNeverLeavesTheAzimuthUndefined) {
    for (int i = 1; i < 2000; ++i) {
        for (const float sign : {1.0f, -1.0f}) {
            const float x = sign * 0.37f * static_cast<float>(i);
            const float z = 1.0f / static_cast<float>(i) - 0.5f;
            SCOPED_TRACE(testing::Message() << "x=" << x << " z=" << z);
            const Polar p{Vec(x, 0, z)};
            ASSERT_FALSE(std::isnan(p.Theta()));
            EXPECT_NEAR(p.Theta(), sign > 0 ? 0.0f : kPi, 1e-6f);
        }
    }
}

TEST(ConvToCart, Cases) {
    struct Case {
        const char* name;
        Polar in;
        Vec want;
    };
    const Case cases[] = {
        {"phi 0, theta 0", {0, 0, 3}, {0, 0, 3}},
        {"phi 0, theta 1", {1, 0, 3}, {0, 0, 3}},
        {"phi 0, theta 4", {4, 0, 3}, {0, 0, 3}},
        {"phi 0, theta -20", {-20, 0, 3}, {0, 0, 3}},
        {"on +X", {0, kHalfPi, 2}, {2, 0, 0}},
        {"on -Y", {3 * kHalfPi, kHalfPi, 1}, {0, -1, 0}},
        {"angles are not normalised", {2 * kPi + kHalfPi, kHalfPi + 2 * kPi, 1}, {0, 1, 0}},
        {"on -Z", {0, kPi, 4}, {0, 0, -4}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Vec got(c.in);
        EXPECT_NEAR(got.X(), c.want.X(), 2e-6f);
        EXPECT_NEAR(got.Y(), c.want.Y(), 2e-6f);
        EXPECT_NEAR(got.Z(), c.want.Z(), 2e-6f);
    }
}

TEST(ConvToPolar, RoundTripsThroughCartesian) {
    for (const Vec& v : {Vec(1, 2, 3), Vec(-4, 0.5f, -2), Vec(0.01f, -0.02f, 0.03f),
                         Vec(-100, -200, 50), Vec(3, -4, 0)}) {
        SCOPED_TRACE(testing::Message() << v.X() << ", " << v.Y() << ", " << v.Z());
        const Polar p(v);
        EXPECT_GE(p.Theta(), 0);
        EXPECT_LE(p.Theta(), 6.283185308f);
        const Vec back(p);
        const float tolerance = 1e-6f * v.Len();
        EXPECT_NEAR(back.X(), v.X(), tolerance);
        EXPECT_NEAR(back.Y(), v.Y(), tolerance);
        EXPECT_NEAR(back.Z(), v.Z(), tolerance);
    }
}

TEST(Equality, IsExactPerComponent) {
    const Vec base(1.5f, -2.25f, 1e-20f);
    for (int component = 0; component < 3; ++component) {
        SCOPED_TRACE(component);
        Vec other = base;
        float* f = &other.AddrVec()->x + component;
        *f = std::nextafter(*f, 1e30f);
        EXPECT_FALSE(other == base);
        EXPECT_TRUE(other != base);
    }
    EXPECT_TRUE(Vec(0, -0.0f, 0) == Vec(-0.0f, 0, -0.0f));
    EXPECT_TRUE(base == base);

    const LVec l(1, 2, 3, 1);
    EXPECT_FALSE(LVec(1, 2, 3, std::nextafter(1.0f, 2.0f)) == l);
    EXPECT_TRUE(LVec(1, 2, 3, 1) == l);
    EXPECT_TRUE(LVec(-0.0f, 2, 3, 1) == LVec(0, 2, 3, 1));
    EXPECT_FALSE(Polar(1, 2, std::nextafter(3.0f, 0.0f)) == Polar(1, 2, 3));
    EXPECT_TRUE(Polar(1, 2, 3) != Polar(1, 2, 4));
}

TEST(RecordFunctions, OutputMayBeAnInput) {
    Vectortag a = {1, 2, 3};
    const Vectortag b = {10, 20, 30};
    MthAddVec(&a, &b, &a);
    EXPECT_TRUE(Vec(a.x, a.y, a.z) == Vec(11, 22, 33));

    Vectortag c = {10, 20, 30};
    const Vectortag d = {1, 2, 3};
    MthSubVec(&d, &c, &c);
    EXPECT_TRUE(Vec(c.x, c.y, c.z) == Vec(-9, -18, -27));

    const Vectortag x = {1, 0, 0}, y = {0, 1, 0};
    Vectortag z = {7, 7, 7};
    MthCrossProd(&x, &y, &z);
    EXPECT_TRUE(Vec(z.x, z.y, z.z) == Vec(0, 0, 1));
    MthCrossProd(&y, &x, &z);
    EXPECT_TRUE(Vec(z.x, z.y, z.z) == Vec(0, 0, -1));
}

TEST(VecOperators, ValuesAndInPlace) {
    const Vec a(1, 2, 3), b(4, -5, 6);
    EXPECT_TRUE(a + b == Vec(5, -3, 9));
    EXPECT_TRUE(a - b == Vec(-3, 7, -3));
    EXPECT_TRUE(-a == Vec(-1, -2, -3));
    EXPECT_TRUE(a * 2 == Vec(2, 4, 6));
    EXPECT_TRUE(a / 2 == Vec(0.5f, 1, 1.5f));
    EXPECT_EQ(a.Dot(b), 12.0f);
    EXPECT_TRUE(a.Cross(b) == Vec(27, 6, -13));
    EXPECT_EQ(Vec(3, 4, 0).Len(), 5.0f);
    EXPECT_EQ(MthSqr(-3), 9.0f);

    // operator/= scales by the float reciprocal; operator/ divides.
    Vec v(5, 5, 5);
    v /= 3;
    EXPECT_EQ(v.X(), 5.0f * (1.0f / 3.0f));
    EXPECT_EQ((Vec(5, 5, 5) / 3).X(), 5.0f / 3.0f);

    Vec w = a;
    EXPECT_TRUE((w += b) == a + b);
    EXPECT_TRUE((w -= b) == a);
    EXPECT_TRUE((w *= 3) == a * 3);
    EXPECT_TRUE(w.Set(7, 8, 9).SetY(-1) == Vec(7, -1, 9));
}

TEST(Faces, ClassAndRecordFunctionsGiveIdenticalBits) {
    const std::vector<Vec> inputs = FaceInputs();
    for (const Vec& a : inputs) {
        for (const Vec& b : inputs) {
            SCOPED_TRACE(testing::Message()
                         << "a=(" << a.X() << "," << a.Y() << "," << a.Z() << ") b=(" << b.X()
                         << "," << b.Y() << "," << b.Z() << ")");
            Vectortag r;
            MthAddVec(a.AddrVec(), b.AddrVec(), &r);
            EXPECT_TRUE(SameBits(*(a + b).AddrVec(), r));
            Vec inPlace = a;
            EXPECT_TRUE(SameBits(*(inPlace += b).AddrVec(), r));

            MthSubVec(a.AddrVec(), b.AddrVec(), &r);
            EXPECT_TRUE(SameBits(*(a - b).AddrVec(), r));
            inPlace = a;
            EXPECT_TRUE(SameBits(*(inPlace -= b).AddrVec(), r));

            MthCrossProd(a.AddrVec(), b.AddrVec(), &r);
            EXPECT_TRUE(SameBits(*a.Cross(b).AddrVec(), r));

            const float dot = MthDotProd(a.AddrVec(), b.AddrVec());
            EXPECT_TRUE(SameBits(a.Dot(b), dot));
        }
        SCOPED_TRACE(testing::Message() << "a=(" << a.X() << "," << a.Y() << "," << a.Z() << ")");
        Vectortag r = *a.AddrVec();
        MthScaleVec(&r, -2.5f);
        EXPECT_TRUE(SameBits(*(a * -2.5f).AddrVec(), r));
        Vec inPlace = a;
        EXPECT_TRUE(SameBits(*(inPlace *= -2.5f).AddrVec(), r));

        const float len = MthLenVec(a.AddrVec());
        EXPECT_TRUE(SameBits(a.Len(), len));

        float theta, phi, rho;
        MthConvToPolar(a.AddrVec(), &theta, &phi, &rho);
        const Polar p(a);
        EXPECT_TRUE(SameBits(p.Theta(), theta));
        EXPECT_TRUE(SameBits(p.Phi(), phi));
        EXPECT_TRUE(SameBits(p.Rho(), rho));

        const Polar q(a.X(), a.Y(), a.Z());
        MthConvToCart(&r, a.X(), a.Y(), a.Z());
        EXPECT_TRUE(SameBits(*Vec(q).AddrVec(), r));
    }
}

}  // namespace
