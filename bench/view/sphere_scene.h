// Scenes of smooth spheres for the editor's benchmarks, built through the
// engine's calls.
#pragma once

#include <geometry/engine.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace bench {

inline constexpr double kPi = 3.14159265358979323846;

// A sphere's rings (nv) and segments (nu) come to nu * nv patches.
struct SphereShape {
    int nu, nv;
};

// Scales the shape so that `count` spheres have about `patches` patches.
inline SphereShape Scaled(SphereShape shape, std::size_t patches, int count) {
    // Zero means no size was asked for, so the shape keeps its own proportions and count.
    if (patches == 0) return shape;
    const double each = static_cast<double>(patches) / count;
    // Solves nu * nv = each with nv / nu held at the shape's ratio. For {128, 79} and 1,000,000
    // patches in one sphere, nv = sqrt(617187.5), rounded to 786.
    const int nv =
        std::max(3, static_cast<int>(std::lround(std::sqrt(each * shape.nv / shape.nu))));
    // Dividing by the rounded nv absorbs its rounding: 1,000,000 / 786 gives nu = 1272, so 999,792
    // patches.
    return {std::max(3, static_cast<int>(std::lround(each / nv))), nv};
}

inline geometry::Handle Surface(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
    SurfTypetag s{};
    s.red = r;
    s.green = g;
    s.blue = b;
    s.shine = 3.16f;
    geometry::Handle h = 0;
    DefSurfType(&s, 0, &h);
    return h;
}

inline void Patch(geometry::Handle object, std::vector<geometry::Handle> corners,
                  geometry::Handle surf, std::uint16_t flags) {
    std::uint16_t count = 4;
    geometry::Handle made[4] = {};
    DefPatch(object, static_cast<std::uint16_t>(corners.size()), flags, 0.5f, corners.data(),
             nullptr, surf, &count, made);
}

inline void Sphere(geometry::Handle object, double cx, double cy, double cz, double r, int nu,
                   int nv, geometry::Handle surf) {
    std::vector<geometry::Handle> v;
    const auto add = [&](double x, double y, double z) {
        geometry::Handle h = 0;
        AddVertex(object, Vec(float(cx + r * x), float(cy + r * y), float(cz + r * z)), &h);
        v.push_back(h);
    };
    add(0, 1, 0);
    // The poles are left out: sin(th) vanishes there, and a whole ring would fall on one point.
    for (int j = 1; j < nv; ++j) {
        const double th = kPi * j / nv;
        for (int i = 0; i < nu; ++i) {
            const double ph = 2 * kPi * i / nu;
            add(std::sin(th) * std::cos(ph), std::cos(th), std::sin(th) * std::sin(ph));
        }
    }
    add(0, -1, 0);
    // Relies on the order of the add calls: the top pole at 0, then nv - 1 rings of nu vertices.
    // The modulo closes the seam, so with nu = 4 ring(2, 4) is v[5], the same vertex as ring(2,
    // 0).
    const auto ring = [&](int j, int i) { return v[std::size_t(1 + (j - 1) * nu + (i % nu))]; };
    const std::uint16_t smooth = geometry::kDefSmooth | geometry::kDefAsGiven;
    for (int i = 0; i < nu; ++i) {
        // Triangles and quads run along a shared edge in opposite directions, which keeps every
        // patch facing the same way.
        Patch(object, {v[0], ring(1, i + 1), ring(1, i)}, surf, smooth);
        Patch(object, {v.back(), ring(nv - 1, i), ring(nv - 1, i + 1)}, surf, smooth);
        // Each segment has nv - 2 quads besides its two pole triangles, hence nu * nv patches in
        // all.
        for (int j = 1; j + 1 < nv; ++j) {
            Patch(object, {ring(j, i), ring(j, i + 1), ring(j + 1, i + 1), ring(j + 1, i)}, surf,
                  smooth);
        }
    }
}

}  // namespace bench
