// Vectors of the maths library that every deliverable carries: 3D points and
// directions (Vec), homogeneous points (LVec) and polar triples (Polar).
//
// The library has two faces over the same data: the value classes below and
// plain functions with bare exported names working on the records Vectortag
// and LongVectag. The class members are thin layers over the plain functions,
// so both faces give identical results. The layouts are binding: the geometry
// engine reads arrays of Vec as consecutive triples of 32-bit floats.
#pragma once

#include <type_traits>

extern "C" {

struct Vectortag {
    float x, y, z;
};

struct LongVectag {
    float x, y, z, w;  // w is the homogeneous weight; a point has w = 1
};

// A matrix argument is the address of a 4 x 4 float array m[row][column].
void MthMakeVec(Vectortag* v, float x, float y, float z);
void MthMakeLVec(LongVectag* v, float x, float y, float z, float w);
unsigned short MthVecsEqual(const Vectortag* a, const Vectortag* b);
unsigned short MthLVecsEqual(const LongVectag* a, const LongVectag* b);
void MthAddVec(const Vectortag* a, const Vectortag* b, Vectortag* out);  // out may be a or b
void MthSubVec(const Vectortag* a, const Vectortag* b, Vectortag* out);  // out may be a or b
void MthScaleVec(Vectortag* v, float s);
float MthLenVec(const Vectortag* v);
float MthDotProd(const Vectortag* a, const Vectortag* b);
// out must be distinct from a and b: the components are written one by one.
void MthCrossProd(const Vectortag* a, const Vectortag* b, Vectortag* out);
float MthSqr(float s);
void MthConvToCart(Vectortag* out, float theta, float phi, float rho);
// theta in [0, 2pi] from +X towards +Y, phi in [0, pi] from +Z, rho >= 0.
// All three outputs are always written.
void MthConvToPolar(const Vectortag* v, float* theta, float* phi, float* rho);
// Transforms the point in place through rows 0 to 2 (no division by row 3).
void MthTransVec(Vectortag* v, const float m[4][4]);
// Full 4 x 4 transform in place, every result from the old values.
void MthTransLVec(LongVectag* v, const float m[4][4]);

}  // extern "C"

namespace maths {

// The point transform behind MthTransVec, inline so that Vec * Mat over an
// array keeps its values in registers; both faces share this one body.
inline Vectortag TransformedPoint(const Vectortag& v, const float m[4][4]) {
    return {m[0][0] * v.x + m[0][1] * v.y + m[0][2] * v.z + m[0][3],
            m[1][0] * v.x + m[1][1] * v.y + m[1][2] * v.z + m[1][3],
            m[2][0] * v.x + m[2][1] * v.y + m[2][2] * v.z + m[2][3]};
}

}  // namespace maths

class Mat;
class LVec;
class Polar;

// A 3D point or direction: exactly one Vectortag, so arrays of Vec can be
// handed to the engine and copied as plain memory.
class Vec {
   public:
    Vec(float x = 0, float y = 0, float z = 0) : v_{x, y, z} {}
    Vec(const Vec& other) = default;
    explicit Vec(const LVec& l);  // drops w, does not divide by it
    explicit Vec(const Polar& p);

    Vec& operator=(const Vec& other) = default;

    Vec operator+(const Vec& b) const {
        Vec r;
        MthAddVec(&v_, &b.v_, &r.v_);
        return r;
    }
    Vec operator-(const Vec& b) const {
        Vec r;
        MthSubVec(&v_, &b.v_, &r.v_);
        return r;
    }
    Vec operator-() const { return Vec(-v_.x, -v_.y, -v_.z); }
    Vec operator*(float s) const {
        Vec r(*this);
        MthScaleVec(&r.v_, s);
        return r;
    }
    Vec operator/(float s) const { return Vec(v_.x / s, v_.y / s, v_.z / s); }
    Vec& operator+=(const Vec& b) {
        MthAddVec(&v_, &b.v_, &v_);
        return *this;
    }
    Vec& operator-=(const Vec& b) {
        MthSubVec(&v_, &b.v_, &v_);
        return *this;
    }
    Vec& operator*=(float s) {
        MthScaleVec(&v_, s);
        return *this;
    }
    // Scales by the reciprocal rounded to float, so the last bit may differ
    // from operator/.
    Vec& operator/=(float s) {
        MthScaleVec(&v_, 1.0f / s);
        return *this;
    }
    Vec operator*(const Mat& m) const;
    Vec& operator*=(const Mat& m);

    unsigned short operator==(const Vec& b) const { return MthVecsEqual(&v_, &b.v_); }
    unsigned short operator!=(const Vec& b) const { return !MthVecsEqual(&v_, &b.v_); }

    Vec& Set(float x, float y, float z) {
        MthMakeVec(&v_, x, y, z);
        return *this;
    }
    Vec& SetX(float x) {
        v_.x = x;
        return *this;
    }
    Vec& SetY(float y) {
        v_.y = y;
        return *this;
    }
    Vec& SetZ(float z) {
        v_.z = z;
        return *this;
    }
    float X() const { return v_.x; }
    float Y() const { return v_.y; }
    float Z() const { return v_.z; }
    float Len() const { return MthLenVec(&v_); }
    float Dot(const Vec& b) const { return MthDotProd(&v_, &b.v_); }
    Vec Cross(const Vec& b) const {
        Vec r;
        MthCrossProd(&v_, &b.v_, &r.v_);
        return r;
    }
    Vectortag* AddrVec() { return &v_; }
    const Vectortag* AddrVec() const { return &v_; }

   private:
    Vectortag v_;
};

// A homogeneous point, w = 1 by default; exactly one LongVectag.
class LVec {
   public:
    LVec(float x = 0, float y = 0, float z = 0, float w = 1) : v_{x, y, z, w} {}
    LVec(const LVec& other) = default;
    explicit LVec(const Vec& v) : v_{v.X(), v.Y(), v.Z(), 1} {}

    LVec& operator=(const LVec& other) = default;

    LVec operator*(const Mat& m) const;
    LVec& operator*=(const Mat& m);

    unsigned short operator==(const LVec& b) const { return MthLVecsEqual(&v_, &b.v_); }
    unsigned short operator!=(const LVec& b) const { return !MthLVecsEqual(&v_, &b.v_); }

    LVec& Set(float x, float y, float z, float w) {
        MthMakeLVec(&v_, x, y, z, w);
        return *this;
    }
    LVec& SetX(float x) {
        v_.x = x;
        return *this;
    }
    LVec& SetY(float y) {
        v_.y = y;
        return *this;
    }
    LVec& SetZ(float z) {
        v_.z = z;
        return *this;
    }
    LVec& SetW(float w) {
        v_.w = w;
        return *this;
    }
    float X() const { return v_.x; }
    float Y() const { return v_.y; }
    float Z() const { return v_.z; }
    float W() const { return v_.w; }
    LongVectag* AddrLVec() { return &v_; }
    const LongVectag* AddrLVec() const { return &v_; }

   private:
    LongVectag v_;
};

// A polar triple stored as a Vectortag: theta where x is, phi where y is,
// rho where z is.
class Polar {
   public:
    Polar(float theta = 0, float phi = 0, float rho = 0) : v_{theta, phi, rho} {}
    Polar(const Polar& other) = default;
    explicit Polar(const Vec& v) { MthConvToPolar(v.AddrVec(), &v_.x, &v_.y, &v_.z); }

    Polar& operator=(const Polar& other) = default;

    unsigned short operator==(const Polar& b) const { return MthVecsEqual(&v_, &b.v_); }
    unsigned short operator!=(const Polar& b) const { return !MthVecsEqual(&v_, &b.v_); }

    Polar& Set(float theta, float phi, float rho) {
        MthMakeVec(&v_, theta, phi, rho);
        return *this;
    }
    Polar& SetTheta(float theta) {
        v_.x = theta;
        return *this;
    }
    Polar& SetPhi(float phi) {
        v_.y = phi;
        return *this;
    }
    Polar& SetRho(float rho) {
        v_.z = rho;
        return *this;
    }
    float Theta() const { return v_.x; }
    float Phi() const { return v_.y; }
    float Rho() const { return v_.z; }
    Vectortag* AddrVec() { return &v_; }
    const Vectortag* AddrVec() const { return &v_; }

   private:
    Vectortag v_;
};

inline Vec::Vec(const LVec& l) : v_{l.X(), l.Y(), l.Z()} {}
inline Vec::Vec(const Polar& p) { MthConvToCart(&v_, p.Theta(), p.Phi(), p.Rho()); }

static_assert(sizeof(Vectortag) == 12 && sizeof(LongVectag) == 16);
static_assert(sizeof(Vec) == 12 && sizeof(LVec) == 16 && sizeof(Polar) == 12);
// Arrays of them are copied as plain memory.
static_assert(std::is_trivially_copyable_v<Vec> && std::is_trivially_copyable_v<LVec> &&
              std::is_trivially_copyable_v<Polar>);
