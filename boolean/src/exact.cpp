#include "exact.h"

#include <bit>
#include <cmath>
#include <vector>

namespace boolean::exact {

namespace {

// An expansion: a sum of doubles of increasing magnitude whose bits do not
// overlap, so its sign is the sign of its last non-zero term.
using Expansion = std::vector<double>;

void TwoSum(double a, double b, double* sum, double* error) {
    const double x = a + b;
    const double bVirtual = x - a;
    const double aVirtual = x - bVirtual;
    *sum = x;
    *error = (a - aVirtual) + (b - bVirtual);
}

void TwoProduct(double a, double b, double* product, double* error) {
    const double x = a * b;
    *product = x;
    *error = std::fma(a, b, -x);
}

// e + b (grow-expansion): the terms stay in increasing magnitude.
Expansion Grow(const Expansion& e, double b) {
    Expansion out;
    out.reserve(e.size() + 1);
    double q = b;
    for (const double term : e) {
        double sum, error;
        TwoSum(q, term, &sum, &error);
        if (error != 0) out.push_back(error);
        q = sum;
    }
    if (q != 0 || out.empty()) out.push_back(q);
    return out;
}

Expansion Add(const Expansion& e, const Expansion& f) {
    Expansion out = e;
    for (const double term : f) out = Grow(out, term);
    return out;
}

Expansion Negate(Expansion e) {
    for (double& term : e) term = -term;
    return e;
}

Expansion Scale(const Expansion& e, double b) {
    Expansion out;
    for (const double term : e) {
        double product, error;
        TwoProduct(term, b, &product, &error);
        out = Grow(Grow(out, error), product);
    }
    return out;
}

Expansion Multiply(const Expansion& e, const Expansion& f) {
    Expansion out;
    for (const double term : f) out = Add(out, Scale(e, term));
    return out;
}

int Sign(const Expansion& e) {
    for (auto term = e.rbegin(); term != e.rend(); ++term) {
        if (*term > 0) return 1;
        if (*term < 0) return -1;
    }
    return 0;
}

// b - a, exactly.
Expansion Difference(double b, double a) {
    double sum, error;
    TwoSum(b, -a, &sum, &error);
    return error != 0 ? Expansion{error, sum} : Expansion{sum};
}

using Vector = std::array<Expansion, 3>;

Vector Minus(const Point& b, const Point& a) {
    return {Difference(b[0], a[0]), Difference(b[1], a[1]), Difference(b[2], a[2])};
}

Vector Cross(const Vector& u, const Vector& v) {
    return {Add(Multiply(u[1], v[2]), Negate(Multiply(u[2], v[1]))),
            Add(Multiply(u[2], v[0]), Negate(Multiply(u[0], v[2]))),
            Add(Multiply(u[0], v[1]), Negate(Multiply(u[1], v[0])))};
}

int ExactOrient3d(const Point& a, const Point& b, const Point& c, const Point& d) {
    const Vector u = Minus(b, a), v = Minus(c, a), w = Minus(d, a);
    const Vector n = Cross(v, w);
    return Sign(Add(Add(Multiply(u[0], n[0]), Multiply(u[1], n[1])), Multiply(u[2], n[2])));
}

// Shewchuk's first error bound of orient3d, (7 + 56 eps) eps.
constexpr double kOrientBound = 7.7715611723761027e-16;

}  // namespace

int Orient3d(const Point& a, const Point& b, const Point& c, const Point& d) {
    const double ux = b[0] - a[0], uy = b[1] - a[1], uz = b[2] - a[2];
    const double vx = c[0] - a[0], vy = c[1] - a[1], vz = c[2] - a[2];
    const double wx = d[0] - a[0], wy = d[1] - a[1], wz = d[2] - a[2];
    const double vywz = vy * wz, vzwy = vz * wy;
    const double vzwx = vz * wx, vxwz = vx * wz;
    const double vxwy = vx * wy, vywx = vy * wx;
    const double det = ux * (vywz - vzwy) + uy * (vzwx - vxwz) + uz * (vxwy - vywx);
    const double permanent = std::fabs(ux) * (std::fabs(vywz) + std::fabs(vzwy)) +
                             std::fabs(uy) * (std::fabs(vzwx) + std::fabs(vxwz)) +
                             std::fabs(uz) * (std::fabs(vxwy) + std::fabs(vywx));
    const double bound = kOrientBound * permanent;
    // Underflow can hide a non-zero product; a bound of zero is left to
    // the exact sum.
    if (bound > 1e-280) {
        if (det > bound) return 1;
        if (-det > bound) return -1;
    }
    return ExactOrient3d(a, b, c, d);
}

namespace {

// The cofactors of det[b - a, c - a, d - a]: its gradient with respect to
// each point.
std::array<Vector, 4> Cofactors(const Point& a, const Point& b, const Point& c, const Point& d) {
    const Vector u = Minus(b, a), v = Minus(c, a), w = Minus(d, a);
    std::array<Vector, 4> cofactors;
    cofactors[1] = Cross(v, w);
    cofactors[2] = Cross(w, u);
    cofactors[3] = Cross(u, v);
    for (int axis = 0; axis < 3; ++axis) {
        cofactors[0][axis] =
            Negate(Add(Add(cofactors[1][axis], cofactors[2][axis]), cofactors[3][axis]));
    }
    return cofactors;
}

// The sign of a common translation (e, e^2, e^3) of the moved points: x
// decides first, then y, then z.
int TranslationSign(const std::array<Vector, 4>& cofactors, unsigned moved) {
    for (int axis = 0; axis < 3; ++axis) {
        Expansion sum{0.0};
        for (int i = 0; i < 4; ++i) {
            if ((moved & (1u << i)) != 0)
                sum = Add(sum, cofactors[static_cast<std::size_t>(i)][axis]);
        }
        const int sign = Sign(sum);
        if (sign != 0) return sign;
    }
    return 0;
}

}  // namespace

int Orient3dMoved(const Point& a, const Point& b, const Point& c, const Point& d, unsigned moved) {
    moved &= 0xF;
    const int plain = Orient3d(a, b, c, d);
    if (plain != 0 || moved == 0 || moved == 0xF) return plain;
    // The determinant is linear in a common translation of the moved
    // points, with the sum of their cofactors as gradient.
    return TranslationSign(Cofactors(a, b, c, d), moved);
}

namespace {

// det[r0; r1; r2], exactly.
Expansion Det3(const Point& r0, const Point& r1, const Point& r2) {
    const auto minor = [](double a, double b, double c, double d) {
        double p, pe, q, qe;
        TwoProduct(a, b, &p, &pe);
        TwoProduct(c, d, &q, &qe);
        return Add(Grow(Expansion{pe}, p), Negate(Grow(Expansion{qe}, q)));
    };
    const Expansion x = minor(r1[1], r2[2], r1[2], r2[1]);
    const Expansion y = minor(r1[2], r2[0], r1[0], r2[2]);
    const Expansion z = minor(r1[0], r2[1], r1[1], r2[0]);
    return Add(Add(Scale(x, r0[0]), Scale(y, r0[1])), Scale(z, r0[2]));
}

// The coefficient of e^k of orient3d of the four points, each flagged one
// moved by e times its offset: the sum of the determinants with the rows
// (p, 1) of k moved points replaced by (offset, 0); orient3d(a, b, c, d)
// is minus det[a 1; b 1; c 1; d 1].
Expansion SeriesTerm(const Moving (&points)[4], int k) {
    unsigned moved = 0;
    for (int i = 0; i < 4; ++i) {
        if (points[i].offset != nullptr) moved |= 1u << i;
    }
    Expansion term{0.0};
    for (unsigned subset = 0; subset < 16; ++subset) {
        if ((subset & ~moved) != 0 || std::popcount(subset) != k) continue;
        // Laplace along the last column: the rows still (p, 1).
        for (int i = 0; i < 4; ++i) {
            if ((subset & (1u << i)) != 0) continue;
            const Point* rows[3];
            int n = 0;
            for (int j = 0; j < 4; ++j) {
                if (j == i) continue;
                rows[n++] = (subset & (1u << j)) != 0 ? points[j].offset : points[j].at;
            }
            const Expansion minor = Det3(*rows[0], *rows[1], *rows[2]);
            // (-1)^(i + 3), and orient3d is minus the determinant.
            term = Add(term, (i % 2 == 0) ? minor : Negate(minor));
        }
    }
    return term;
}

// The coefficients of e^0 to e^4.
std::array<Expansion, 5> Series(const Moving (&points)[4]) {
    std::array<Expansion, 5> series;
    for (int k = 0; k < 5; ++k) series[static_cast<std::size_t>(k)] = SeriesTerm(points, k);
    return series;
}

}  // namespace

int Orient3dDisplaced(const Point& a, const Point& b, const Point& c, const Point& d,
                      unsigned moved, const Point* const offsets[4]) {
    moved &= 0xF;
    const int plain = Orient3d(a, b, c, d);
    if (plain != 0 || moved == 0) return plain;
    const Moving points[4] = {{&a, (moved & 1) != 0 ? offsets[0] : nullptr},
                              {&b, (moved & 2) != 0 ? offsets[1] : nullptr},
                              {&c, (moved & 4) != 0 ? offsets[2] : nullptr},
                              {&d, (moved & 8) != 0 ? offsets[3] : nullptr}};
    const int count = std::popcount(moved);
    for (int k = 1; k <= count; ++k) {
        const int sign = Sign(SeriesTerm(points, k));
        if (sign != 0) return sign;
    }
    if (moved == 0xF) return 0;
    return TranslationSign(Cofactors(a, b, c, d), moved);
}

namespace {

// orient3d of the points as a polynomial in d when the moved ones move by
// (d, d^2, d^3): its value, then the summed cofactors along x, y and z.
std::array<Expansion, 4> TranslationSeries(const Moving (&points)[4]) {
    unsigned moved = 0;
    for (int i = 0; i < 4; ++i) {
        if (points[i].offset != nullptr) moved |= 1u << i;
    }
    const std::array<Vector, 4> cofactors =
        Cofactors(*points[0].at, *points[1].at, *points[2].at, *points[3].at);
    std::array<Expansion, 4> series;
    series[0] = SeriesTerm(points, 0);
    for (int axis = 0; axis < 3; ++axis) {
        Expansion sum{0.0};
        for (int i = 0; i < 4; ++i) {
            if ((moved & (1u << i)) != 0)
                sum = Add(sum, cofactors[static_cast<std::size_t>(i)][axis]);
        }
        series[static_cast<std::size_t>(axis) + 1] = sum;
    }
    return series;
}

int SideOf(const Moving (&t)[3], const Moving& p) {
    const Point* offsets[4] = {t[0].offset, t[1].offset, t[2].offset, p.offset};
    unsigned moved = 0;
    for (int i = 0; i < 4; ++i) {
        if (offsets[i] != nullptr) moved |= 1u << i;
    }
    return Orient3dDisplaced(*t[0].at, *t[1].at, *t[2].at, *p.at, moved, offsets);
}

}  // namespace

int OrderAlongEdge(const Moving& p, const Moving& q, const Moving (&s)[3], const Moving (&t)[3]) {
    // The crossing X with s's plane lies on p's side of t's plane exactly
    // when it comes first; orient(t, X) has the sign of
    // (Ps Qt - Qs Pt) / (Ps - Qs), and Ps - Qs has the sign of Ps.
    const int sideS = SideOf(s, p), sideT = SideOf(t, p);
    // The sign of Ps Qt - Qs Pt from the series of its factors.
    const auto productSign = [](const auto& ps, const auto& qs, const auto& pt, const auto& qt) {
        for (std::size_t k = 0; k < 2 * ps.size() - 1; ++k) {
            Expansion term{0.0};
            for (std::size_t i = 0; i <= k; ++i) {
                const std::size_t j = k - i;
                if (i >= ps.size() || j >= ps.size()) continue;
                term = Add(term, Add(Multiply(ps[i], qt[j]), Negate(Multiply(qs[i], pt[j]))));
            }
            const int sign = Sign(term);
            if (sign != 0) return sign;
        }
        return 0;
    };
    const Moving sp[4] = {s[0], s[1], s[2], p}, sq[4] = {s[0], s[1], s[2], q};
    const Moving tp[4] = {t[0], t[1], t[2], p}, tq[4] = {t[0], t[1], t[2], q};
    int sign = productSign(Series(sp), Series(sq), Series(tp), Series(tq));
    // Where the moves along the offsets leave them together, the further
    // move by (d, d^2, d^3) decides: orient3d is then f + gx d + gy d^2 +
    // gz d^3 with g the moved points' summed cofactors.
    if (sign == 0) {
        sign = productSign(TranslationSeries(sp), TranslationSeries(sq), TranslationSeries(tp),
                           TranslationSeries(tq));
    }
    if (sign == 0) return 0;
    return sign * sideS == sideT ? -1 : 1;
}

}  // namespace boolean::exact
