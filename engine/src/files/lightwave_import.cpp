#include "lightwave_import.h"

#include <maths/angles.h>

#include <algorithm>
#include <cmath>

namespace engine {
namespace {

float Clamp01(float v) { return std::isfinite(v) ? std::clamp(v, 0.0f, 1.0f) : 0.0f; }

std::uint8_t Byte(float v) { return static_cast<std::uint8_t>(std::lround(Clamp01(v) * 255.0f)); }

// Metals are told apart by their tint: neutral ones by brightness, warm
// ones by how far green falls behind red.
std::uint16_t MetalFor(const std::array<float, 3>& c) {
    const float high = std::max({c[0], c[1], c[2]});
    const float low = std::min({c[0], c[1], c[2]});
    if (high <= 0.0f || (high - low) / high < 0.3f)
        return high >= 0.7f ? kReflectSilver : high >= 0.4f ? kReflectAluminium : kReflectIron;
    if (c[0] < high) return kReflectSilver;
    const float green = c[1] / c[0], blue = c[2] / c[0];
    if (green >= 0.75f && blue < 0.6f) return kReflectGold;
    return green >= 0.5f ? kReflectBrass : kReflectCopper;
}

}  // namespace

// Thresholds: self-lit surfaces show flat; clearly see-through ones are
// glass (water when the refractive index says so); clearly mirroring ones are
// metals; any highlight picks a glossiness level by its strength, while the
// highlight's tightness becomes the shine.
ImportedSurface MapSurface(const LwSurface& s) {
    ImportedSurface out;
    const std::array<float, 3> colour{Clamp01(s.colour[0]), Clamp01(s.colour[1]),
                                      Clamp01(s.colour[2])};
    const float specular = Clamp01(s.specular);
    out.transmission = Clamp01(s.transparency);
    out.shine = 1.0f + 9.0f * Clamp01(s.glossiness);
    bool tint = false;  // metals keep the colour as their tint, unscaled by diffuse
    if (Clamp01(s.luminosity) >= 0.5f) {
        out.reflection = kReflectConstant;
        tint = true;
    } else if (out.transmission >= 0.3f) {
        out.reflection =
            std::fabs(s.refractiveIndex - 1.333f) < 0.03f ? kReflectWater : kReflectGlass;
    } else if (Clamp01(s.reflection) >= 0.2f) {
        out.reflection = MetalFor(colour);
        tint = true;
    } else if (specular >= 0.05f) {
        out.reflection = specular >= 0.875f   ? kReflectGloss100
                         : specular >= 0.625f ? kReflectGloss75
                         : specular >= 0.375f ? kReflectGloss50
                                              : kReflectGloss25;
    }
    const float scale = tint ? 1.0f : Clamp01(s.diffuse);
    out.red = Byte(colour[0] * scale);
    out.green = Byte(colour[1] * scale);
    out.blue = Byte(colour[2] * scale);
    out.imageName = s.colourImage;
    return out;
}

// LightWave smooths a polygon only with neighbours of its own surface that
// meet it within the surface's angle.
PatchSmoothing MapSmoothing(const LwSurface& surface) {
    if (!(surface.smoothingAngle > 0.0f)) return {};
    return {static_cast<std::uint16_t>(kPatchSmooth | kPatchSmoothBySurface | kPatchSmoothByAngle),
            std::min(surface.smoothingAngle, static_cast<float>(maths::kPi))};
}

namespace {

struct P2 {
    double u, v;
};

double Cross(const P2& o, const P2& a, const P2& b) {
    return (a.u - o.u) * (b.v - o.v) - (a.v - o.v) * (b.u - o.u);
}
bool Left(const P2& a, const P2& b, const P2& c) { return Cross(a, b, c) > 0; }
bool LeftOn(const P2& a, const P2& b, const P2& c) { return Cross(a, b, c) >= 0; }

bool OnSegment(const P2& a, const P2& b, const P2& p) {
    return std::min(a.u, b.u) <= p.u && p.u <= std::max(a.u, b.u) && std::min(a.v, b.v) <= p.v &&
           p.v <= std::max(a.v, b.v);
}

// Touching counts as meeting: a diagonal may not graze another corner.
bool SegmentsMeet(const P2& a, const P2& b, const P2& c, const P2& d) {
    const double d1 = Cross(c, d, a), d2 = Cross(c, d, b), d3 = Cross(a, b, c), d4 = Cross(a, b, d);
    if (((d1 > 0 && d2 < 0) || (d1 < 0 && d2 > 0)) && ((d3 > 0 && d4 < 0) || (d3 < 0 && d4 > 0)))
        return true;
    return (d1 == 0 && OnSegment(c, d, a)) || (d2 == 0 && OnSegment(c, d, b)) ||
           (d3 == 0 && OnSegment(a, b, c)) || (d4 == 0 && OnSegment(a, b, d));
}

// Outline corners projected onto the plane they mostly span, turned
// counter-clockwise.
std::vector<P2> Project(std::span<const std::uint32_t> outline,
                        std::span<const std::array<float, 3>> points) {
    const std::size_t n = outline.size();
    double normal[3] = {0, 0, 0};
    for (std::size_t i = 0; i < n; ++i) {
        const auto& p = points[outline[i]];
        const auto& q = points[outline[(i + 1) % n]];
        normal[0] += (double(p[1]) - q[1]) * (double(p[2]) + q[2]);
        normal[1] += (double(p[2]) - q[2]) * (double(p[0]) + q[0]);
        normal[2] += (double(p[0]) - q[0]) * (double(p[1]) + q[1]);
    }
    int drop = 2;
    if (std::fabs(normal[0]) >= std::fabs(normal[1]) &&
        std::fabs(normal[0]) >= std::fabs(normal[2]))
        drop = 0;
    else if (std::fabs(normal[1]) >= std::fabs(normal[2]))
        drop = 1;
    const int uAxis = (drop + 1) % 3, vAxis = (drop + 2) % 3;
    const double flip = normal[drop] < 0 ? -1.0 : 1.0;
    std::vector<P2> out(n);
    for (std::size_t i = 0; i < n; ++i)
        out[i] = {flip * points[outline[i]][uAxis], double(points[outline[i]][vAxis])};
    return out;
}

class Splitter {
   public:
    explicit Splitter(std::vector<P2> corners) : p_(std::move(corners)) {
        for (std::size_t i = 0; i < p_.size(); ++i) left_.push_back(i);
    }

    // Corners still to cut, as positions in the outline.
    std::vector<std::size_t>& Remaining() { return left_; }

    // True when the chord from left_[i] to left_[j] lies inside what is left.
    bool IsDiagonal(std::size_t i, std::size_t j) const {
        const P2& a = p_[left_[i]];
        const P2& b = p_[left_[j]];
        if (a.u == b.u && a.v == b.v) return false;
        if (!InCone(i, b) || !InCone(j, a)) return false;
        const std::size_t m = left_.size();
        for (std::size_t k = 0; k < m; ++k) {
            const std::size_t k1 = (k + 1) % m;
            if (k == i || k == j || k1 == i || k1 == j) continue;
            if (SegmentsMeet(a, b, p_[left_[k]], p_[left_[k1]])) return false;
        }
        return true;
    }

   private:
    bool InCone(std::size_t i, const P2& b) const {
        const std::size_t m = left_.size();
        const P2& a = p_[left_[i]];
        const P2& before = p_[left_[(i + m - 1) % m]];
        const P2& after = p_[left_[(i + 1) % m]];
        if (LeftOn(a, after, before)) return Left(a, b, before) && Left(b, a, after);
        return !(LeftOn(a, b, after) && LeftOn(b, a, before));
    }

    std::vector<P2> p_;
    std::vector<std::size_t> left_;
};

// Outlines longer than LWO2 allows are cut as fans: the diagonal search
// grows with the cube of the corner count.
constexpr std::size_t kMaxSearchedCorners = 1024;

}  // namespace

std::vector<std::vector<std::uint32_t>> SplitPolygon(std::span<const std::uint32_t> outline,
                                                     std::span<const std::array<float, 3>> points,
                                                     std::size_t maxVertices) {
    std::vector<std::vector<std::uint32_t>> pieces;
    maxVertices = std::max<std::size_t>(maxVertices, 3);
    if (outline.size() <= maxVertices) {
        pieces.emplace_back(outline.begin(), outline.end());
        return pieces;
    }
    Splitter splitter(outline.size() <= kMaxSearchedCorners ? Project(outline, points)
                                                            : std::vector<P2>{});
    std::vector<std::size_t>& left = splitter.Remaining();
    if (outline.size() > kMaxSearchedCorners) left.assign(1, 0);  // straight to the fan
    auto corners = [&](std::size_t first, std::size_t count) {
        std::vector<std::uint32_t> piece;
        for (std::size_t k = 0; k < count; ++k)
            piece.push_back(outline[left[(first + k) % left.size()]]);
        return piece;
    };
    while (left.size() > maxVertices) {
        bool cut = false;
        for (std::size_t count = maxVertices; count >= 3 && !cut; --count) {
            for (std::size_t i = 0; i < left.size() && !cut; ++i) {
                const std::size_t j = (i + count - 1) % left.size();
                if (!splitter.IsDiagonal(i, j)) continue;
                pieces.push_back(corners(i, count));
                // Drop the piece's inner corners, keeping the diagonal's ends.
                for (std::size_t k = 1; k + 1 < count; ++k) {
                    const std::size_t at = (i + 1) % left.size();
                    left.erase(left.begin() + static_cast<std::ptrdiff_t>(at));
                    if (at < i) --i;
                }
                cut = true;
            }
        }
        if (!cut) break;
    }
    if (left.size() <= maxVertices && left.size() >= 3) {
        pieces.push_back(corners(0, left.size()));
        return pieces;
    }
    // No inside diagonal: fan the rest around its first corner.
    if (left.size() == 1) {
        left.clear();
        for (std::size_t i = 0; i < outline.size(); ++i) left.push_back(i);
    }
    const std::size_t m = left.size();
    for (std::size_t k = 1; k + 1 < m;) {
        const std::size_t end = std::min(k + maxVertices - 2, m - 1);
        std::vector<std::uint32_t> piece{outline[left[0]]};
        for (std::size_t c = k; c <= end; ++c) piece.push_back(outline[left[c]]);
        pieces.push_back(std::move(piece));
        k = end;
    }
    return pieces;
}

}  // namespace engine
