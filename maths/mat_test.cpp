/*
 * Checks the 4 x 4 transforms by pushing points through matrices, composing and inverting them,
 * and comparing the results with hand-worked values or with a second route to the same matrix.
 * Rounded results go through the ExpectNear overloads, while results that must agree to the last
 * bit go through the matrix equality or SameBits. General() supplies a matrix with rotation, scale
 * and translation mixed, and kViewCases feeds both the viewing tests and the final comparison of
 * the class with the plain functions. The tests share only these constants and helpers, so they
 * can run in any order.
 */
#include <maths/angles.h>
#include <maths/maths.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <vector>

namespace {

constexpr auto kPi = static_cast<float>(maths::kPi);
constexpr float kHalfPi = 1.57079633f;

// Compares storage, so 0 and -0 differ and a NaN equals an identical NaN. A whole array binds to T
// as float[4][4], which makes sizeof(T) 64 bytes rather than a pointer's size. Types with padding
// would not suit it.
template <typename T>
bool SameBits(const T& a, const T& b) {
    return std::memcmp(&a, &b, sizeof(T)) == 0;
}

void ExpectNear(const Vec& got, const Vec& want, float tolerance = 1e-5f) {
    EXPECT_NEAR(got.X(), want.X(), tolerance);
    EXPECT_NEAR(got.Y(), want.Y(), tolerance);
    EXPECT_NEAR(got.Z(), want.Z(), tolerance);
}

// Uses an absolute tolerance per element and carries on after a mismatch, so one run lists each
// element that is off.
void ExpectNear(const Mat& got, const Mat& want, float tolerance = 1e-5f) {
    for (int i = 0; i < 4; ++i) {
        for (int j = 0; j < 4; ++j) {
            EXPECT_NEAR(got.m[i][j], want.m[i][j], tolerance) << "element " << i << "," << j;
        }
    }
}

// A transform with rotation, uneven scale and translation, so no element is
// trivially 0 or 1.
Mat General() {
    // The factors apply from left to right. With translation last, column 3 is exactly (4, -5, 6),
    // untouched by scale or rotation. The determinant is about 2 * 0.5 * 3 = 3, so the inverse
    // tests can rely on the matrix being invertible.
    return Mat(MatScale, 2, 0.5f, 3) * Mat(MatXrot, 0.3f, 0, 0) * Mat(MatYrot, -1.1f, 0, 0) *
           Mat(MatZrot, 2.0f, 0, 0) * Mat(MatTransl, 4, -5, 6);
}

TEST(MatConstruction, DefaultIsIdentityAndUnitScaleEqualsIt) {
    const Mat identity;
    for (int i = 0; i < 4; ++i) {
        for (int j = 0; j < 4; ++j) EXPECT_EQ(identity.m[i][j], i == j ? 1.0f : 0.0f);
    }
    // Matrix equality is bitwise, so a -0 in any off-diagonal element would fail here although it
    // compares equal to 0 as a float.
    EXPECT_TRUE(Mat(MatScale, 1, 1, 1) == identity);
    EXPECT_TRUE(Mat(MatTransl, 0, 0, 0) == identity);
    EXPECT_TRUE(Mat(MatTransl, Vec(1, 2, 3)) == Mat(MatTransl, 1, 2, 3));
}

TEST(MatConstruction, SetFillsColumnAfterColumn) {
    Mat m;
    m.Set(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 5, 6, 7, 1);
    EXPECT_TRUE(m == Mat(MatTransl, 5, 6, 7));

    float a[4][4];
    MthSetMat(a, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
    for (int row = 0; row < 4; ++row) {
        for (int column = 0; column < 4; ++column) {
            // The value equals its argument position: a[1][2] is argument 2 * 4 + 1 = 9. A
            // row-by-row fill would put 6 there.
            EXPECT_EQ(a[row][column], static_cast<float>(column * 4 + row));
        }
    }
}

TEST(Transform, ElementaryMatricesMovePoints) {
    struct Case {
        const char* name;
        Mat m;
        Vec in, want;
    };
    // An empty {} is the origin, which shows the order of composition: moved to (1, 2, 3) and then
    // doubled it gives (2, 4, 6), but doubled first it stays at 0 and ends at (1, 2, 3).
    const Case cases[] = {
        {"Z rotation turns +X to +Y", Mat(MatZrot, kHalfPi, 0, 0), {1, 0, 0}, {0, 1, 0}},
        {"X rotation turns +Y to +Z", Mat(MatXrot, kHalfPi, 0, 0), {0, 1, 0}, {0, 0, 1}},
        {"Y rotation turns +Z to +X", Mat(MatYrot, kHalfPi, 0, 0), {0, 0, 1}, {1, 0, 0}},
        {"rotation ignores the other arguments", Mat(MatZrot, kPi, 9, 9), {1, 0, 0}, {-1, 0, 0}},
        {"scale", Mat(MatScale, 2, 3, -4), {1, 1, 1}, {2, 3, -4}},
        {"translation", Mat(MatTransl, 5, 0, 0), {1, 0, 0}, {6, 0, 0}},
        {"T * S applies T first", Mat(MatTransl, 1, 2, 3) * Mat(MatScale, 2, 2, 2), {}, {2, 4, 6}},
        {"S * T applies S first", Mat(MatScale, 2, 2, 2) * Mat(MatTransl, 1, 2, 3), {}, {1, 2, 3}},
        {"mirror X", Mat().ReverseX(), {1, 2, 3}, {-1, 2, 3}},
        {"mirror Y", Mat().ReverseY(), {1, 2, 3}, {1, -2, 3}},
        {"mirror Z", Mat().ReverseZ(), {1, 2, 3}, {1, 2, -3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ExpectNear(c.in * c.m, c.want);
        Vec inPlace = c.in;
        inPlace *= c.m;
        // Exact comparison is possible because both operators evaluate the same inline
        // TransformedPoint, which forms the whole result before the point is overwritten.
        EXPECT_TRUE(inPlace == c.in * c.m);
    }
}

TEST(Transform, LVecUsesTheWeight) {
    const Mat t(MatTransl, 5, 0, 0);
    EXPECT_TRUE(LVec(1, 0, 0, 0) * t == LVec(1, 0, 0, 0));  // a direction ignores translation
    EXPECT_TRUE(LVec(1, 0, 0, 1) * t == LVec(6, 0, 0, 1));
    // Column 3 is multiplied by the weight: x = 1 + 5 * 2 = 11. The weight stays 2, and nothing
    // divides by it.
    EXPECT_TRUE(LVec(1, 0, 0, 2) * t == LVec(11, 0, 0, 2));

    // Row 3 takes part, and every element comes from the old values.
    Mat projective;
    projective.m[3][0] = 1;
    projective.m[3][2] = 2;
    projective.m[0][1] = 3;
    LVec v(1, 2, 3, 4);
    v *= projective;
    // x = 1 + 3 * 2 = 7 and w = 1 * 1 + 2 * 3 + 4 = 11. Had w been computed from the new x, it
    // would be 7 + 6 + 4 = 17.
    EXPECT_TRUE(v == LVec(7, 2, 3, 11));
}

TEST(Transform, CompositionIsAssociativeAndInPlace) {
    const Mat a = General(), b(MatXrot, 0.7f, 0, 0), c(MatTransl, -1, 2, 0.5f);
    // The two groupings round differently, so they agree only within a tolerance.
    ExpectNear((a * b) * c, a * (b * c));
    const Vec p(0.3f, -2, 5);
    ExpectNear(p * (a * b), (p * a) * b, 1e-4f);

    Mat inPlace = a;
    inPlace *= b;
    EXPECT_TRUE(inPlace == a * b);
    Mat self = a;
    // Both operands and the destination are one object here. MthTransMatrix forbids an output that
    // is also an input, so the operator must keep the product apart until it is complete.
    self *= self;
    EXPECT_TRUE(self == a * a);
}

TEST(Inverse, Cases) {
    struct Case {
        const char* name;
        Mat in, want;
    };
    // The inverse of a composition undoes the steps in reverse order. In the last case the origin
    // goes to (2, 4, 6), halving brings it to (1, 2, 3), and the move by (-1, -2, -3) returns it
    // to 0.
    const Case cases[] = {
        {"scale", Mat(MatScale, 2, 4, 8), Mat(MatScale, 0.5f, 0.25f, 0.125f)},
        {"translation", Mat(MatTransl, 1, 2, 3), Mat(MatTransl, -1, -2, -3)},
        {"mirror", Mat().ReverseY(), Mat().ReverseY()},
        {"rotation", Mat(MatZrot, 0.4f, 0, 0), Mat(MatZrot, -0.4f, 0, 0)},
        {"translation then scale", Mat(MatTransl, 1, 2, 3) * Mat(MatScale, 2, 2, 2),
         Mat(MatScale, 0.5f, 0.5f, 0.5f) * Mat(MatTransl, -1, -2, -3)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        float out[4][4];
        ASSERT_EQ(MthCompInvMat(c.in.m, out), 1);
        Mat got;
        std::memcpy(got.m, out, sizeof out);
        ExpectNear(got, c.want, 1e-6f);
        ExpectNear(-c.in, c.want, 1e-6f);
    }
}

TEST(Inverse, UndoesAGeneralMatrixIncludingRowThree) {
    Mat m = General();
    m.m[3][0] = 0.25f;  // not affine: every cofactor takes part
    m.m[3][2] = -0.5f;
    // Multiplying on both sides checks a left and a right inverse.
    ExpectNear(m * -m, Mat(), 1e-5f);
    ExpectNear(-m * m, Mat(), 1e-5f);
}

TEST(Inverse, InPlaceMatchesSeparateOutput) {
    for (const Mat& m : {General(), Mat(MatScale, 2, 4, 8), Mat(MatTransl, 1, 2, 3)}) {
        float separate[4][4];
        ASSERT_EQ(MthCompInvMat(m.m, separate), 1);
        Mat inPlace = m;
        ASSERT_EQ(MthCompInvMat(inPlace.m, inPlace.m), 1);
        // Bitwise agreement shows that no input element is overwritten while a later cofactor
        // still needs it.
        EXPECT_EQ(std::memcmp(inPlace.m, separate, sizeof separate), 0);
    }
}

TEST(Inverse, SingularIsReportedAndLeavesOutputUntouched) {
    Mat dependentRows;
    // Set takes columns, so column 1, (2, 4, 6, 0), is twice column 0, (1, 2, 3, 0). These small
    // integers are exact in float, which lets the determinant come out as exactly zero.
    dependentRows.Set(1, 2, 3, 0, 2, 4, 6, 0, 0, 1, 5, 0, 7, 8, 9, 1);  // row 1 = 2 * row 0
    Mat zeroRowThree;
    zeroRowThree.m[3][3] = 0;
    struct Case {
        const char* name;
        Mat in;
    };
    const Case cases[] = {
        {"scale with a zero factor", Mat(MatScale, 2, 0, 8)},
        {"dependent rows", dependentRows},
        {"negative zero scale", Mat(MatScale, 1, 1, -0.0f)},
        {"zero row 3", zeroRowThree},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        float out[4][4];
        // Sixteen distinct values, 42 to 57, so that even a partial write to the output shows up
        // in the memcmp below.
        for (int i = 0; i < 16; ++i) out[i / 4][i % 4] = 42.0f + static_cast<float>(i);
        float before[4][4];
        std::memcpy(before, out, sizeof out);
        EXPECT_EQ(MthCompInvMat(c.in.m, out), 0);
        EXPECT_EQ(std::memcmp(out, before, sizeof out), 0);

        // With input and output shared, a failed inversion must also preserve the matrix it was
        // given, so the determinant has to be decided before anything is stored.
        Mat inPlace = c.in;
        EXPECT_EQ(MthCompInvMat(inPlace.m, inPlace.m), 0);
        EXPECT_TRUE(inPlace == c.in);

        EXPECT_TRUE(-c.in == Mat());  // the operator's defined answer
    }
}

TEST(ParentChild, MoveExample) {
    // The operations change their matrix in place, hence the copies below. On the parent side the
    // origin stays at 0 under the rotation and then moves to (1, 0, 0); on the child side it moves
    // to (1, 0, 0) first and the quarter turn carries it to (0, 1, 0).
    const Mat rotated(MatZrot, kHalfPi, 0, 0);
    ExpectNear(Vec() * Mat(rotated).MoveParent(Vec(1, 0, 0)), Vec(1, 0, 0));
    ExpectNear(Vec() * Mat(rotated).MoveChild(Vec(1, 0, 0)), Vec(0, 1, 0));
}

// Parent operations compose after the matrix, Child operations before it.
TEST(ParentChild, ParentAppliesAfterChildBefore) {
    struct Case {
        const char* name;
        std::function<void(Mat&)> apply;
        Mat elementary;
        bool parent;
    };
    const Case cases[] = {
        {"MoveParent", [](Mat& m) { m.MoveParent(Vec(1, -2, 3)); }, Mat(MatTransl, 1, -2, 3), true},
        {"MoveChild", [](Mat& m) { m.MoveChild(Vec(1, -2, 3)); }, Mat(MatTransl, 1, -2, 3), false},
        {"ScaleParent", [](Mat& m) { m.ScaleParent(2, 3, 4); }, Mat(MatScale, 2, 3, 4), true},
        {"ScaleChild", [](Mat& m) { m.ScaleChild(2, 3, 4); }, Mat(MatScale, 2, 3, 4), false},
        {"XRotParent", [](Mat& m) { m.XRotParent(0.5f); }, Mat(MatXrot, 0.5f, 0, 0), true},
        {"XRotChild", [](Mat& m) { m.XRotChild(0.5f); }, Mat(MatXrot, 0.5f, 0, 0), false},
        {"YRotParent", [](Mat& m) { m.YRotParent(0.5f); }, Mat(MatYrot, 0.5f, 0, 0), true},
        {"YRotChild", [](Mat& m) { m.YRotChild(0.5f); }, Mat(MatYrot, 0.5f, 0, 0), false},
        {"ZRotParent", [](Mat& m) { m.ZRotParent(0.5f); }, Mat(MatZrot, 0.5f, 0, 0), true},
        {"ZRotChild", [](Mat& m) { m.ZRotChild(0.5f); }, Mat(MatZrot, 0.5f, 0, 0), false},
        {"ReverseX", [](Mat& m) { m.ReverseX(); }, Mat(MatScale, -1, 1, 1), true},
        {"ReverseY", [](Mat& m) { m.ReverseY(); }, Mat(MatScale, 1, -1, 1), true},
        {"ReverseZ", [](Mat& m) { m.ReverseZ(); }, Mat(MatScale, 1, 1, -1), true},
    };
    const Mat start = General();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Mat got = start;
        c.apply(got);
        // The comparison is bitwise, so an in-place operation must produce the very floats of the
        // full product. A shortcut that rounds differently fails even if it is mathematically
        // equal.
        EXPECT_TRUE(got == (c.parent ? start * c.elementary : c.elementary * start));
    }
}

TEST(ParentChild, PlainFunctionsTakeTheMatrixLast) {
    const Vectortag t = {1, 2, 3};
    Mat m(MatZrot, kHalfPi, 0, 0);
    MthTranslParent(&t, m.m);
    MthScaleChild(2, 2, 2, m.m);
    MthXrotParent(0, m.m);
    // The child scale acts first although it was called second: (1, 0, 0) doubles to (2, 0, 0),
    // turns to (0, 2, 0), and the parent translation gives (1, 4, 3). The X rotation by 0 changes
    // nothing.
    ExpectNear(Vec(1, 0, 0) * m, Vec(1, 4, 3));
}

struct ViewCase {
    const char* name;
    Vec eye, target, up;
};

// The last three entries leave the line of sight or the roll undetermined. They must still yield a
// proper rotation, since the checks below make no exception for them.
const ViewCase kViewCases[] = {
    {"looking down -Z", {0, 0, 10}, {0, 0, 0}, {0, 1, 10}},
    {"general", {1, 2, 3}, {-4, 5, 0.5f}, {1, 7, 4}},
    {"looking along +Y", {0, -5, 0}, {0, 5, 0}, {0, -5, 3}},
    {"looking straight down", {2, 3, 8}, {2, 3, -1}, {2, 9, 8}},
    {"eye equals target", {1, 2, 3}, {1, 2, 3}, {4, -5, 6}},
    {"up point on the line of sight", {0, 0, 10}, {0, 0, 0}, {0, 0, 20}},
    {"up point at the eye", {1, 1, 1}, {0, 0, 0}, {1, 1, 1}},
};

TEST(ViewingTransform, Example) {
    const Mat m(Vec(0, 0, 10), Vec(0, 0, 0), Vec(0, 1, 10));
    ExpectNear(Vec(0, 0, 10) * m, Vec(0, 0, 0));
    ExpectNear(Vec(0, 0, 0) * m, Vec(0, 0, 10));
    ExpectNear(Vec(0, 1, 10) * m, Vec(0, 1, 0));
    // The viewing axes stay right-handed: with Y up and Z pointing along the world's -Z, the
    // viewer's X axis is Y x Z = (-1, 0, 0).
    ExpectNear(Vec(1, 0, 10) * m, Vec(-1, 0, 0));  // +X is on the viewer's left
}

TEST(ViewingTransform, IsARotationAfterATranslationThatPlacesTheThreePoints) {
    for (const ViewCase& c : kViewCases) {
        SCOPED_TRACE(c.name);
        const Mat m(c.eye, c.target, c.up);
        // When eye and target coincide this is 0, and the target is expected at the origin
        // together with the eye.
        const float distance = (c.target - c.eye).Len();
        ExpectNear(c.eye * m, Vec(0, 0, 0));
        ExpectNear(c.target * m, Vec(0, 0, distance));
        const Vec up = c.up * m;
        EXPECT_NEAR(up.X(), 0, 1e-5f);
        // The slack admits rounding below zero, as when the up point lies on the line of sight and
        // its y should be 0.
        EXPECT_GE(up.Y(), -1e-5f);
        // Rows 0 to 2 of the 3 x 3 part are orthonormal with determinant +1.
        const Vec r0(m.m[0][0], m.m[0][1], m.m[0][2]), r1(m.m[1][0], m.m[1][1], m.m[1][2]),
            r2(m.m[2][0], m.m[2][1], m.m[2][2]);
        EXPECT_NEAR(r0.Len(), 1, 1e-6f);
        EXPECT_NEAR(r1.Len(), 1, 1e-6f);
        EXPECT_NEAR(r2.Len(), 1, 1e-6f);
        EXPECT_NEAR(r0.Dot(r1), 0, 1e-6f);
        EXPECT_NEAR(r0.Dot(r2), 0, 1e-6f);
        // For unit rows with r0 and r1 perpendicular, a value of 1 means r2 = r0 x r1. That also
        // settles r1 against r2 and rules out a mirror, which would give -1.
        EXPECT_NEAR(r0.Cross(r1).Dot(r2), 1, 1e-6f);
        EXPECT_EQ(m.m[3][0], 0);
        EXPECT_EQ(m.m[3][1], 0);
        EXPECT_EQ(m.m[3][2], 0);
        EXPECT_EQ(m.m[3][3], 1);
    }
}

TEST(MatEquality, IsBitwise) {
    const Mat base = General();
    for (int i = 0; i < 16; ++i) {
        SCOPED_TRACE(i);
        Mat other = base;
        float& f = other.m[i / 4][i % 4];
        // Steps to the next float upwards, the smallest possible change; a 0 in row 3 becomes the
        // smallest subnormal. Each of the sixteen positions must therefore count in the
        // comparison.
        f = std::nextafter(f, 1e30f);
        EXPECT_FALSE(other == base);
        EXPECT_TRUE(other != base);
    }
    Mat negativeZero;
    negativeZero.m[0][1] = -0.0f;
    EXPECT_FALSE(negativeZero == Mat());
    EXPECT_TRUE(base == General());
}

TEST(Faces, ClassAndPlainFunctionsGiveIdenticalBits) {
    const Mat mats[] = {Mat(), General(), Mat(MatScale, 2, 0, 8), Mat(MatXrot, 1e-7f, 0, 0),
                        Mat(Vec(1, 2, 3), Vec(-4, 5, 0.5f), Vec(1, 7, 4))};
    // The third point brings in a signed zero, a tiny value and one near the float limit: 8 *
    // -3e38 overflows to minus infinity, and both faces must still agree.
    const Vec points[] = {{0, 0, 0}, {1, 2, 3}, {-0.0f, 1e-30f, -3e38f}, {0.1f, -0.2f, 7}};
    const float angles[] = {0, -0.0f, 0.3f, kHalfPi, -2.5f, 100};
    for (const Mat& a : mats) {
        for (const Vec& p : points) {
            Vectortag v = *p.AddrVec();
            MthTransVec(&v, a.m);
            // The == of Vec and LVec compares floats and would accept 0 for -0, so the records are
            // compared as bits.
            EXPECT_TRUE(SameBits(*(p * a).AddrVec(), v));
            LongVectag l = {p.X(), p.Y(), p.Z(), 0.5f};
            MthTransLVec(&l, a.m);
            EXPECT_TRUE(SameBits(*(LVec(p.X(), p.Y(), p.Z(), 0.5f) * a).AddrLVec(), l));

            float m[4][4];
            std::memcpy(m, a.m, sizeof m);
            MthTranslParent(p.AddrVec(), m);
            EXPECT_TRUE(SameBits(Mat(a).MoveParent(p).m, m));
            // The previous call changed m in place, so each operation starts from a fresh copy of
            // a.
            std::memcpy(m, a.m, sizeof m);
            MthTranslChild(p.AddrVec(), m);
            EXPECT_TRUE(SameBits(Mat(a).MoveChild(p).m, m));
            MthGetTranslMat(m, p.AddrVec());
            EXPECT_TRUE(SameBits(Mat(MatTransl, p).m, m));
            EXPECT_TRUE(SameBits(Mat(MatTransl, p.X(), p.Y(), p.Z()).m, m));
            MthGetScaleMat(m, p.X(), p.Y(), p.Z());
            EXPECT_TRUE(SameBits(Mat(MatScale, p.X(), p.Y(), p.Z()).m, m));
        }
        for (const Mat& b : mats) {
            float m[4][4];
            MthTransMatrix(a.m, b.m, m);
            EXPECT_TRUE(SameBits((a * b).m, m));
        }
        float inverse[4][4];
        // For a singular matrix the faces differ by design: the plain function leaves inverse
        // unset, while the operator returns the identity. The comparison is made only when an
        // inverse exists.
        if (MthCompInvMat(a.m, inverse)) {
            EXPECT_TRUE(SameBits((-a).m, inverse));
        }
        for (const float angle : angles) {
            float m[4][4];
            MthGetXrotMat(m, angle);
            // The two trailing ones must have no effect, since a rotation takes just its first
            // argument.
            EXPECT_TRUE(SameBits(Mat(MatXrot, angle, 1, 1).m, m));
            MthGetYrotMat(m, angle);
            EXPECT_TRUE(SameBits(Mat(MatYrot, angle, 1, 1).m, m));
            MthGetZrotMat(m, angle);
            EXPECT_TRUE(SameBits(Mat(MatZrot, angle, 1, 1).m, m));
            std::memcpy(m, a.m, sizeof m);
            MthZrotChild(angle, m);
            EXPECT_TRUE(SameBits(Mat(a).ZRotChild(angle).m, m));
            std::memcpy(m, a.m, sizeof m);
            MthXrotParent(angle, m);
            EXPECT_TRUE(SameBits(Mat(a).XRotParent(angle).m, m));
        }
    }
    for (const ViewCase& c : kViewCases) {
        float m[4][4];
        MthCompTransMat(c.eye.AddrVec(), c.target.AddrVec(), c.up.AddrVec(), m);
        EXPECT_TRUE(SameBits(Mat(c.eye, c.target, c.up).m, m));
    }
}

}  // namespace
