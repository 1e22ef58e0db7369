// Exact geometric predicates on double coordinates: a floating-point filter
// first, and expansion arithmetic (error-free sums and fma products) when
// the filter cannot vouch for the sign. The perturbed forms decide flat
// configurations of points of two objects as if the points of one of them
// were moved by an infinitesimal amount, so no point of one object lies
// exactly on a plane of the other.
#pragma once

#include <array>

namespace boolean::exact {

using Point = std::array<double, 3>;

// The sign (-1, 0, 1) of det[b - a, c - a, d - a]: positive when d lies on
// the side of the plane through a, b, c that (b - a) x (c - a) points to.
int Orient3d(const Point& a, const Point& b, const Point& c, const Point& d);

// Orient3d with the points flagged in `moved` (bit i for the i-th point)
// moved by (e, e^2, e^3): zero only when the four are all moved or all not
// (or the configuration stays flat under any translation, as for a
// degenerate triangle against a point).
int Orient3dMoved(const Point& a, const Point& b, const Point& c, const Point& d, unsigned moved);

// Orient3d with each point flagged in `moved` moved by e * offsets[i] for
// an infinitesimal e (offsets[i] may be null for the others): the sign of
// the first non-zero coefficient of the determinant as a polynomial in e.
// Where all vanish, the moved points move further by (d, d^2, d^3) for a d
// infinitely smaller than e, as Orient3dMoved.
int Orient3dDisplaced(const Point& a, const Point& b, const Point& c, const Point& d,
                      unsigned moved, const Point* const offsets[4]);

// A point with its infinitesimal move (null: it stays).
struct Moving {
    const Point* at;
    const Point* offset;
};

// Where the edge (p, q) passes through the planes of triangles s and t,
// both crossings moved as Orient3dDisplaced moves them (to every order in
// e): -1 when the crossing with s comes first from p, 1 when it
// comes later, 0 when that does not tell them apart. The edge must cross
// both planes.
int OrderAlongEdge(const Moving& p, const Moving& q, const Moving (&s)[3], const Moving (&t)[3]);

}  // namespace boolean::exact
