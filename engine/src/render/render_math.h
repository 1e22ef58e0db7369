// Small inline vector maths for the renderer's inner loops. The maths
// library's Vec goes through out-of-line calls, which costs too much per ray.
#pragma once

#include <maths/maths.h>

#include <cmath>

namespace engine::render {

struct V3 {
    float x = 0, y = 0, z = 0;
};

inline V3 operator+(V3 a, V3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
inline V3 operator-(V3 a, V3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
inline V3 operator-(V3 a) { return {-a.x, -a.y, -a.z}; }
inline V3 operator*(V3 a, float s) { return {a.x * s, a.y * s, a.z * s}; }
inline V3 operator*(float s, V3 a) { return {a.x * s, a.y * s, a.z * s}; }
inline V3 operator*(V3 a, V3 b) { return {a.x * b.x, a.y * b.y, a.z * b.z}; }
inline V3& operator+=(V3& a, V3 b) { return a = a + b; }
inline float Dot(V3 a, V3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline V3 Cross(V3 a, V3 b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
inline float Length(V3 a) { return std::sqrt(Dot(a, a)); }
// A zero vector stays zero instead of becoming NaN.
inline V3 Normalized(V3 a) {
    const float len2 = Dot(a, a);
    return len2 > 0 ? a * (1.0f / std::sqrt(len2)) : a;
}
inline V3 ToV3(const Vec& v) { return {v.X(), v.Y(), v.Z()}; }

// The upper three rows of a Mat: points map with the translation,
// directions without.
struct Affine {
    float m[3][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}};
};

inline Affine ToAffine(const Mat& mat) {
    Affine a;
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 4; ++c) a.m[r][c] = mat.m[r][c];
    return a;
}
inline V3 TransformPoint(const Affine& a, V3 p) {
    return {a.m[0][0] * p.x + a.m[0][1] * p.y + a.m[0][2] * p.z + a.m[0][3],
            a.m[1][0] * p.x + a.m[1][1] * p.y + a.m[1][2] * p.z + a.m[1][3],
            a.m[2][0] * p.x + a.m[2][1] * p.y + a.m[2][2] * p.z + a.m[2][3]};
}
inline V3 TransformDirection(const Affine& a, V3 d) {
    return {a.m[0][0] * d.x + a.m[0][1] * d.y + a.m[0][2] * d.z,
            a.m[1][0] * d.x + a.m[1][1] * d.y + a.m[1][2] * d.z,
            a.m[2][0] * d.x + a.m[2][1] * d.y + a.m[2][2] * d.z};
}

}  // namespace engine::render
