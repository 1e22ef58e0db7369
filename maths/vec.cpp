#include <maths/vec.h>

#include <algorithm>
#include <cmath>

namespace {

// Below this length a point has no direction, and below this sin(phi) it lies
// on the Z axis and has no azimuth.
constexpr double kPolarEpsilon = 1e-6;
constexpr double kTwoPi = 6.283185308;

}  // namespace

extern "C" {

void MthMakeVec(Vectortag* v, float x, float y, float z) {
    v->x = x;
    v->y = y;
    v->z = z;
}

void MthMakeLVec(LongVectag* v, float x, float y, float z, float w) {
    v->x = x;
    v->y = y;
    v->z = z;
    v->w = w;
}

unsigned short MthVecsEqual(const Vectortag* a, const Vectortag* b) {
    return a->x == b->x && a->y == b->y && a->z == b->z;
}

unsigned short MthLVecsEqual(const LongVectag* a, const LongVectag* b) {
    return a->x == b->x && a->y == b->y && a->z == b->z && a->w == b->w;
}

// Each component is read before it is written, so out may alias a or b.
void MthAddVec(const Vectortag* a, const Vectortag* b, Vectortag* out) {
    out->x = a->x + b->x;
    out->y = a->y + b->y;
    out->z = a->z + b->z;
}

void MthSubVec(const Vectortag* a, const Vectortag* b, Vectortag* out) {
    out->x = a->x - b->x;
    out->y = a->y - b->y;
    out->z = a->z - b->z;
}

void MthScaleVec(Vectortag* v, float s) {
    v->x *= s;
    v->y *= s;
    v->z *= s;
}

float MthLenVec(const Vectortag* v) { return std::sqrt(v->x * v->x + v->y * v->y + v->z * v->z); }

float MthDotProd(const Vectortag* a, const Vectortag* b) {
    return a->x * b->x + a->y * b->y + a->z * b->z;
}

void MthCrossProd(const Vectortag* a, const Vectortag* b, Vectortag* out) {
    out->x = a->y * b->z - b->y * a->z;
    out->y = b->x * a->z - a->x * b->z;
    out->z = a->x * b->y - b->x * a->y;
}

float MthSqr(float s) { return s * s; }

// The polar conversions work in double and round once on the way out: in
// float, rho of (0, 1e-5, 1) rounds to exactly 1 and the azimuth is lost.
void MthConvToCart(Vectortag* out, float theta, float phi, float rho) {
    const double sinPhi = std::sin(double{phi});
    out->x = static_cast<float>(rho * sinPhi * std::cos(double{theta}));
    out->y = static_cast<float>(rho * sinPhi * std::sin(double{theta}));
    out->z = static_cast<float>(rho * std::cos(double{phi}));
}

void MthConvToPolar(const Vectortag* v, float* theta, float* phi, float* rho) {
    const double x = v->x, y = v->y, z = v->z;
    const double r = std::sqrt(x * x + y * y + z * z);
    *rho = static_cast<float>(r);
    if (r <= kPolarEpsilon) {
        *theta = 0;
        *phi = 0;
        return;
    }
    // The clamps absorb rounding only; acos of 1 + ulp would be NaN.
    const double p = std::acos(std::clamp(z / r, -1.0, 1.0));
    *phi = static_cast<float>(p);
    const double sinPhi = std::sin(p);
    if (sinPhi <= kPolarEpsilon) {
        *theta = 0;
        return;
    }
    double t = std::acos(std::clamp(x / (r * sinPhi), -1.0, 1.0));
    if (y < 0) t = kTwoPi - t;  // -0 is not below the X axis
    *theta = static_cast<float>(t);
}

void MthTransVec(Vectortag* v, const float m[4][4]) { *v = maths::TransformedPoint(*v, m); }

void MthTransLVec(LongVectag* v, const float m[4][4]) {
    const float x = v->x, y = v->y, z = v->z, w = v->w;
    v->x = m[0][0] * x + m[0][1] * y + m[0][2] * z + m[0][3] * w;
    v->y = m[1][0] * x + m[1][1] * y + m[1][2] * z + m[1][3] * w;
    v->z = m[2][0] * x + m[2][1] * y + m[2][2] * z + m[2][3] * w;
    v->w = m[3][0] * x + m[3][1] * y + m[3][2] * z + m[3][3] * w;
}

}  // extern "C"
