// The Boolean of two closed objects by exact intersection of their
// triangles, in the objects' common coordinates.
//
// Each patch is split into triangles (a fan when convex, ear clipping
// otherwise), the same way whichever side of the operation it is on. The
// object with the smaller handle counts as grown by an infinitesimal e
// along its vertex normals for a union and shrunk for an intersection (and
// where that leaves a configuration flat, moved by (d, d^2, d^3), d
// infinitely smaller). Every decision (which side of a plane a point lies
// on, whether an edge passes through a triangle) is an exact orient3d of
// the moved configuration, so no point lies on the other object's surface
// and the two calls of a union or intersection (A by B, B by A) take the
// same decisions. Where faces of the two objects share a plane, the moved
// object's face lies just outside the other's for a union and just inside
// for an intersection: with the same orientation the moved object's copy
// is kept, once; with opposite ones (solids touching) neither is, so
// touching solids unite into one and intersect in nothing.
//
// A seam point is where an edge of one object passes through a triangle of
// the other; it is named by that edge and triangle and computed from them
// by one formula, so both calls output it at the same coordinates. The seam
// of two triangles joins their two seam points. A touched triangle is cut
// along its seams: the chords between its boundary points split it into
// faces, closed seams inside it become faces of their own and holes of the
// face around them. Whether a face lies inside the other object follows
// from its vertices: an object's vertices are labelled by one ray test per
// connected part and the parity of the seam points along each edge. This
// needs closed objects whose edges join two patches each and whose
// triangles have an area; where a seam then does not close, the operation
// fails rather than add an open result.
//
// Both calls of a pair make the whole result, both objects' parts, the
// same way (X, the object with the smaller handle, first), and each adds
// its own part. Where faces share a plane, the moved configuration leaves
// infinitely thin strips and spikes, flat once rounded: they are zipped
// shut, their corners put into the edges across them, so the faces around
// them meet edge to edge.
//
// Patches that no triangle of the other object reaches come out whole with
// their own corners (unless a zipped strip puts a corner on one of their
// edges); the faces of a touched patch are joined back across its own
// edges into polygons where they make one outline, in the order of the
// patches.
#pragma once

#include "loaded_mesh.h"

#include <maths/maths.h>

#include <cstdint>
#include <string>
#include <vector>

namespace boolean {

// What a patch of A gives: nothing, the whole patch, or pieces.
struct PatchPieces {
    enum class Kind : std::uint8_t { kNone, kWhole, kPieces };
    Kind kind = Kind::kNone;
    std::vector<Vec> vertices;          // the pieces one after another
    std::vector<std::uint32_t> counts;  // corners of each piece
};

// The two objects in the order both calls of a pair use: X has the smaller
// handle and is the one moved.
struct SolidInputs {
    const Mesh* x = nullptr;
    const Mesh* y = nullptr;
    bool keepOutside = true;
    // Candidate triangle pairs from a tree over Y on `threads` threads, X's
    // and Y's work side by side when there are more than one, or every pair
    // on this thread (the reference); both give the same pieces.
    bool accelerate = true;
    unsigned threads = 1;
};

// The result: the pieces of every patch of X and of Y, in their order.
struct SolidResult {
    std::vector<PatchPieces> x, y;
};

// False, with a reason, when the objects cannot be combined (a patch that
// cannot be split into triangles, a seam that does not close).
bool SolidPieces(const SolidInputs& inputs, SolidResult* out, std::string* why);

}  // namespace boolean
