#include "exact.h"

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

int Orient3dDisplaced(const Point& a, const Point& b, const Point& c, const Point& d,
                      unsigned moved, const Point* const offsets[4]) {
    moved &= 0xF;
    const int plain = Orient3d(a, b, c, d);
    if (plain != 0 || moved == 0) return plain;
    const std::array<Vector, 4> cofactors = Cofactors(a, b, c, d);
    Expansion first{0.0};
    for (int i = 0; i < 4; ++i) {
        if ((moved & (1u << i)) == 0) continue;
        const Point& offset = *offsets[i];
        for (int axis = 0; axis < 3; ++axis) {
            first = Add(first, Scale(cofactors[static_cast<std::size_t>(i)][axis],
                                     offset[static_cast<std::size_t>(axis)]));
        }
    }
    const int sign = Sign(first);
    if (sign != 0 || moved == 0xF) return sign;
    return TranslationSign(cofactors, moved);
}

namespace {

// orient3d(a, b, c, d) as a series in e: its value and its first-order
// term.
struct Series {
    Expansion value, slope;
};

Series SeriesOf(const Moving& a, const Moving& b, const Moving& c, const Moving& d) {
    const Moving* points[4] = {&a, &b, &c, &d};
    Series series;
    series.value = [&] {
        const Vector u = Minus(*b.at, *a.at), v = Minus(*c.at, *a.at), w = Minus(*d.at, *a.at);
        const Vector n = Cross(v, w);
        return Add(Add(Multiply(u[0], n[0]), Multiply(u[1], n[1])), Multiply(u[2], n[2]));
    }();
    const std::array<Vector, 4> cofactors = Cofactors(*a.at, *b.at, *c.at, *d.at);
    series.slope = Expansion{0.0};
    for (int i = 0; i < 4; ++i) {
        if (points[i]->offset == nullptr) continue;
        for (int axis = 0; axis < 3; ++axis) {
            series.slope =
                Add(series.slope, Scale(cofactors[static_cast<std::size_t>(i)][axis],
                                        (*points[i]->offset)[static_cast<std::size_t>(axis)]));
        }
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
    const Series ps = SeriesOf(s[0], s[1], s[2], p), qs = SeriesOf(s[0], s[1], s[2], q);
    const Series pt = SeriesOf(t[0], t[1], t[2], p), qt = SeriesOf(t[0], t[1], t[2], q);
    const Expansion terms[3] = {
        Add(Multiply(ps.value, qt.value), Negate(Multiply(qs.value, pt.value))),
        Add(Add(Multiply(ps.value, qt.slope), Multiply(ps.slope, qt.value)),
            Negate(Add(Multiply(qs.value, pt.slope), Multiply(qs.slope, pt.value)))),
        Add(Multiply(ps.slope, qt.slope), Negate(Multiply(qs.slope, pt.slope))),
    };
    for (const Expansion& term : terms) {
        const int sign = Sign(term);
        if (sign != 0) return sign * sideS == sideT ? -1 : 1;
    }
    return 0;
}

}  // namespace boolean::exact
