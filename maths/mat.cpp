/*
 * Builds, combines and inverts 4 x 4 float transforms, through plain functions with C linkage and
 * through Mat methods that forward to them. A matrix is indexed [row][column] and acts on column
 * vectors, so the translation sits in column 3. Each edit builds an elementary matrix and
 * multiplies it in with MthTransMatrix: after the existing transform in the Parent forms, before
 * it in the Child forms. Mat's editing methods change m in place and return the object, so chained
 * calls take effect from left to right.
 */
#include <maths/mat.h>

#include <maths/angles.h>

#include <cmath>
#include <cstring>

namespace {

using maths::kHalfPi;
using maths::kPi;

void CopyMat(const float from[4][4], float to[4][4]) { std::memcpy(to, from, sizeof(float[4][4])); }

// Determinant of the n x n minor of m made of the listed rows and columns,
// expanded along its first row down to single elements. Carried in double;
// only the inverse's elements are rounded to float.
double MinorDet(const float m[4][4], const int* rows, const int* cols, int n) {
    // n must be 1 to 4: the recursion stops here, and rest below has room for three columns.
    if (n == 1) return m[rows[0]][cols[0]];
    double det = 0;
    double sign = 1;
    for (int j = 0; j < n; ++j) {
        int rest[3];
        for (int k = 0, r = 0; k < n; ++k) {
            if (k != j) rest[r++] = cols[k];
        }
        // rows + 1 drops the row just expanded and rest drops column j. For n = 2 the loop gives
        // m[r0][c0] * m[r1][c1] - m[r0][c1] * m[r1][c0].
        det += sign * m[rows[0]][cols[j]] * MinorDet(m, rows + 1, rest, n - 1);
        sign = -sign;
    }
    return det;
}

// The indices 0..3 without skip.
void AllBut(int skip, int out[3]) {
    for (int k = 0, r = 0; k < 4; ++k) {
        if (k != skip) out[r++] = k;
    }
}

// m becomes m then e (e about the parent's axes).
void ApplyParent(const float e[4][4], float m[4][4]) {
    // The product needs its own storage, because MthTransMatrix reads its inputs while it writes
    // the result.
    float scratch[4][4];
    MthTransMatrix(m, e, scratch);
    CopyMat(scratch, m);
}

// m becomes e then m (e about the system's own axes).
void ApplyChild(const float e[4][4], float m[4][4]) {
    float scratch[4][4];
    MthTransMatrix(e, m, scratch);
    CopyMat(scratch, m);
}

// A reflection has determinant -1, so applying it swaps right-handed and left-handed axes;
// applying it twice restores them.
void GetMirrorMat(float m[4][4], int axis) {
    MthGetIdentMat(m);
    m[axis][axis] = -1;
}

}  // namespace

extern "C" {

void MthSetMat(float m[4][4], float a0, float a1, float a2, float a3, float a4, float a5, float a6,
               float a7, float a8, float a9, float a10, float a11, float a12, float a13, float a14,
               float a15) {
    const float values[16] = {a0, a1, a2, a3, a4, a5, a6, a7, a8, a9, a10, a11, a12, a13, a14, a15};
    for (int column = 0; column < 4; ++column) {
        // The arguments run down the columns: a0 to a3 fill column 0, and a12, a13, a14 are the
        // translation.
        for (int row = 0; row < 4; ++row) m[row][column] = values[column * 4 + row];
    }
}

void MthGetIdentMat(float m[4][4]) {
    for (int i = 0; i < 4; ++i) {
        for (int j = 0; j < 4; ++j) m[i][j] = i == j ? 1.0f : 0.0f;
    }
}

// The rotations use the float overloads of sin and cos: the angle is a float
// already and the elements are stored as floats.
void MthGetXrotMat(float m[4][4], float angle) {
    const float c = std::cos(angle), s = std::sin(angle);
    MthGetIdentMat(m);
    // A positive angle turns y towards z.
    m[1][1] = c;
    m[1][2] = -s;
    m[2][1] = s;
    m[2][2] = c;
}

void MthGetYrotMat(float m[4][4], float angle) {
    const float c = std::cos(angle), s = std::sin(angle);
    MthGetIdentMat(m);
    m[0][0] = c;
    // A positive angle turns z towards x, which is why the minus sign is below the diagonal here
    // and above it in the X and Z rotations.
    m[0][2] = s;
    m[2][0] = -s;
    m[2][2] = c;
}

void MthGetZrotMat(float m[4][4], float angle) {
    const float c = std::cos(angle), s = std::sin(angle);
    MthGetIdentMat(m);
    m[0][0] = c;
    // A positive angle turns x towards y: a quarter turn takes (1, 0, 0) to (0, 1, 0), up to
    // rounding.
    m[0][1] = -s;
    m[1][0] = s;
    m[1][1] = c;
}

void MthGetTranslMat(float m[4][4], const Vectortag* t) {
    MthGetIdentMat(m);
    m[0][3] = t->x;
    m[1][3] = t->y;
    m[2][3] = t->z;
}

void MthGetScaleMat(float m[4][4], float sx, float sy, float sz) {
    MthGetIdentMat(m);
    m[0][0] = sx;
    m[1][1] = sy;
    m[2][2] = sz;
}

void MthTransMatrix(const float a[4][4], const float b[4][4], float out[4][4]) {
    for (int i = 0; i < 4; ++i) {
        for (int j = 0; j < 4; ++j) {
            // This is the matrix product b times a, so a point goes through a first and then b.
            // out must be neither a nor b: an element written here would be read again for later
            // ones.
            out[i][j] =
                b[i][0] * a[0][j] + b[i][1] * a[1][j] + b[i][2] * a[2][j] + b[i][3] * a[3][j];
        }
    }
}

// Cofactors rather than elimination: a fixed amount of work, no pivoting.
unsigned short MthCompInvMat(const float in[4][4], float out[4][4]) {
    const int rows[4] = {0, 1, 2, 3};
    const double det = MinorDet(in, rows, rows, 4);
    // Only a determinant of exactly 0 is refused, and then out has not been touched.
    if (det == 0) return 0;
    float copy[4][4];  // out may be in
    CopyMat(in, copy);
    for (int i = 0; i < 4; ++i) {
        for (int j = 0; j < 4; ++j) {
            int minorRows[3], minorCols[3];
            // Row j and column i are left out, not row i and column j, because the inverse uses
            // the transposed cofactors. For a translation by 5 along x, out[0][3] has sign -1 and
            // minor 5, giving -5.
            AllBut(j, minorRows);
            AllBut(i, minorCols);
            const double sign = (i + j) % 2 == 0 ? 1.0 : -1.0;
            out[i][j] = static_cast<float>(sign * MinorDet(copy, minorRows, minorCols, 3) / det);
        }
    }
    return 1;
}

void MthCompTransMat(const Vectortag* eye, const Vectortag* target, const Vectortag* up,
                     float out[4][4]) {
    float m[4][4];
    const Vectortag toEye = {-eye->x, -eye->y, -eye->z};
    MthGetTranslMat(m, &toEye);

    // Points from the target back to the eye. With theta measured from x towards y and phi from z,
    // the first turn brings d into the y-z plane and the second onto negative z, so the target
    // ends up on positive z.
    const Vectortag d = {eye->x - target->x, eye->y - target->y, eye->z - target->z};
    float theta1, phi1, rho1;
    MthConvToPolar(&d, &theta1, &phi1, &rho1);
    MthZrotParent(static_cast<float>(kHalfPi - theta1), m);
    MthXrotParent(static_cast<float>(phi1 + kPi), m);

    // The up point is a point: it goes through the translation as well.
    Vectortag u = *up;
    MthTransVec(&u, m);
    float theta2, phi2, rho2;
    MthConvToPolar(&u, &theta2, &phi2, &rho2);
    // Rolls about the view axis until the up point lies over positive y. It must be off the line
    // through eye and target, or it gives no direction to roll to.
    MthZrotParent(static_cast<float>(kHalfPi - theta2), m);

    CopyMat(m, out);
}

void MthTranslParent(const Vectortag* t, float m[4][4]) {
    float e[4][4];
    MthGetTranslMat(e, t);
    ApplyParent(e, m);
}

// The shift follows the system's own axes. If m is a quarter turn about z, moving by (1, 0, 0)
// here puts the origin at (0, 1, 0) in the parent; MthTranslParent puts it at (1, 0, 0).
void MthTranslChild(const Vectortag* t, float m[4][4]) {
    float e[4][4];
    MthGetTranslMat(e, t);
    ApplyChild(e, m);
}

// Scales the translation too: an origin at x = 5 moves to 10 for sx = 2, whereas MthScaleChild
// leaves it at 5.
void MthScaleParent(float sx, float sy, float sz, float m[4][4]) {
    float e[4][4];
    MthGetScaleMat(e, sx, sy, sz);
    ApplyParent(e, m);
}

void MthScaleChild(float sx, float sy, float sz, float m[4][4]) {
    float e[4][4];
    MthGetScaleMat(e, sx, sy, sz);
    ApplyChild(e, m);
}

// The Parent rotations turn about the parent's origin, so they swing the system's position round
// as well.
void MthXrotParent(float angle, float m[4][4]) {
    float e[4][4];
    MthGetXrotMat(e, angle);
    ApplyParent(e, m);
}

void MthYrotParent(float angle, float m[4][4]) {
    float e[4][4];
    MthGetYrotMat(e, angle);
    ApplyParent(e, m);
}

void MthZrotParent(float angle, float m[4][4]) {
    float e[4][4];
    MthGetZrotMat(e, angle);
    ApplyParent(e, m);
}

void MthXrotChild(float angle, float m[4][4]) {
    float e[4][4];
    MthGetXrotMat(e, angle);
    ApplyChild(e, m);
}

void MthYrotChild(float angle, float m[4][4]) {
    float e[4][4];
    MthGetYrotMat(e, angle);
    ApplyChild(e, m);
}

void MthZrotChild(float angle, float m[4][4]) {
    float e[4][4];
    MthGetZrotMat(e, angle);
    ApplyChild(e, m);
}

void MthReverseX(float m[4][4]) {
    float e[4][4];
    GetMirrorMat(e, 0);
    ApplyParent(e, m);
}

void MthReverseY(float m[4][4]) {
    float e[4][4];
    GetMirrorMat(e, 1);
    ApplyParent(e, m);
}

void MthReverseZ(float m[4][4]) {
    float e[4][4];
    GetMirrorMat(e, 2);
    ApplyParent(e, m);
}

unsigned short MthMatsEqual(const float a[4][4], const float b[4][4]) {
    // Compares bits, with no tolerance: 0.0 and -0.0 count as different, and so do matrices that
    // differ only by rounding.
    return std::memcmp(a, b, sizeof(float[4][4])) == 0;
}

}  // extern "C"

// MatNoInit and unknown kinds leave the storage as it is: callers that use
// them overwrite every element.
Mat::Mat(MatType type, float a, float b, float c) {
    switch (type) {
        // Rotations read only a, the angle in radians.
        case MatXrot: MthGetXrotMat(m, a); break;
        case MatYrot: MthGetYrotMat(m, a); break;
        case MatZrot: MthGetZrotMat(m, a); break;
        case MatScale: MthGetScaleMat(m, a, b, c); break;
        case MatTransl: {
            const Vectortag t = {a, b, c};
            MthGetTranslMat(m, &t);
            break;
        }
        default: break;
    }
}

Mat::Mat(MatType type, const Vec& v) {
    // Any other kind writes nothing to m.
    if (type == MatTransl) MthGetTranslMat(m, v.AddrVec());
}

Mat::Mat(const Vec& eye, const Vec& target, const Vec& up) {
    MthCompTransMat(eye.AddrVec(), target.AddrVec(), up.AddrVec(), m);
}

// a * b applies a first and then b, the reverse of the usual reading for column vectors.
Mat Mat::operator*(const Mat& b) const {
    Mat r(MatNoInit, 0, 0, 0);
    MthTransMatrix(m, b.m, r.m);
    return r;
}

Mat& Mat::operator*=(const Mat& b) {
    float scratch[4][4];  // b may be this object
    // m is also an input, so the scratch matrix is needed even when b is another object.
    MthTransMatrix(m, b.m, scratch);
    CopyMat(scratch, m);
    return *this;
}

Mat Mat::operator-() const {
    Mat r(MatNoInit, 0, 0, 0);
    // The minus sign means inverse, not negated elements. A singular matrix yields the identity,
    // so a caller that must detect this calls MthCompInvMat and tests for 0.
    if (!MthCompInvMat(m, r.m)) MthGetIdentMat(r.m);
    return r;
}

Mat& Mat::Set(float a0, float a1, float a2, float a3, float a4, float a5, float a6, float a7,
              float a8, float a9, float a10, float a11, float a12, float a13, float a14,
              float a15) {
    MthSetMat(m, a0, a1, a2, a3, a4, a5, a6, a7, a8, a9, a10, a11, a12, a13, a14, a15);
    return *this;
}

Mat& Mat::MoveParent(const Vec& t) {
    MthTranslParent(t.AddrVec(), m);
    return *this;
}

Mat& Mat::MoveChild(const Vec& t) {
    MthTranslChild(t.AddrVec(), m);
    return *this;
}

Mat& Mat::ScaleParent(float sx, float sy, float sz) {
    MthScaleParent(sx, sy, sz, m);
    return *this;
}

Mat& Mat::ScaleChild(float sx, float sy, float sz) {
    MthScaleChild(sx, sy, sz, m);
    return *this;
}

Mat& Mat::XRotParent(float angle) {
    MthXrotParent(angle, m);
    return *this;
}

Mat& Mat::XRotChild(float angle) {
    MthXrotChild(angle, m);
    return *this;
}

Mat& Mat::YRotParent(float angle) {
    MthYrotParent(angle, m);
    return *this;
}

Mat& Mat::YRotChild(float angle) {
    MthYrotChild(angle, m);
    return *this;
}

Mat& Mat::ZRotParent(float angle) {
    MthZrotParent(angle, m);
    return *this;
}

// The Child rotations leave column 3 as it is, so the system turns on the spot.
Mat& Mat::ZRotChild(float angle) {
    MthZrotChild(angle, m);
    return *this;
}

Mat& Mat::ReverseX() {
    MthReverseX(m);
    return *this;
}

Mat& Mat::ReverseY() {
    MthReverseY(m);
    return *this;
}

// Mirrors in the parent's x-y plane, so the translation's z changes sign along with the axes.
Mat& Mat::ReverseZ() {
    MthReverseZ(m);
    return *this;
}
