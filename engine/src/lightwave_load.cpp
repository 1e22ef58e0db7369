/*
 * Turns a parsed LightWave object into one database object with vertices, surface types and
 * patches. Points go in first, which yields both the vertex handles that polygons index and the
 * extent that places textures. Each usable polygon then gets its surface type, is split into
 * pieces, and each piece is handed to DefPatch. What is made along the way is registered with
 * ImportUndo, whose destructor deletes it on an early return or exception unless Keep was called.
 */
#include "lightwave_load.h"

#include "files/lightwave_import.h"
#include "scene_file.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>

namespace engine {

using namespace geometry;

namespace {

// Progress is reported every this many polygons.
constexpr std::uint32_t kProgressStep = 256;

// The most patches DefPatch makes of one piece: a fan of a 20-corner outline.
constexpr std::uint16_t kMaxFan = kMaxPatchVertices;

// What the import has made, deleted again unless it completes.
class ImportUndo {
   public:
    explicit ImportUndo(SceneDb& db) : db_(db) {}
    ImportUndo(const ImportUndo&) = delete;
    ImportUndo& operator=(const ImportUndo&) = delete;
    // Deleting needs memory of its own (the deletion report's list). When it
    // runs out too, what was made stays rather than ending the program from
    // a destructor.
    ~ImportUndo() {
        if (done_) return;
        try {
            // The object goes first because its patches use the surface types; those follow,
            // newest first.
            if (object_ != 0) db_.DelObject(object_);
            for (auto s = surfaces_.rbegin(); s != surfaces_.rend(); ++s) db_.DelSurfType(*s);
        } catch (const std::bad_alloc&) {
        }
    }
    void Object(Handle h) { object_ = h; }
    void Surface(Handle h) { surfaces_.push_back(h); }
    void Keep() { done_ = true; }

   private:
    SceneDb& db_;
    Handle object_ = 0;
    std::vector<Handle> surfaces_;
    bool done_ = false;
};

// Bounds that start inverted, so the first point sets all four; with no points max stays below
// min, which PlanarPlacement treats as size 1.
struct Extent {
    float minX = std::numeric_limits<float>::max(), maxX = std::numeric_limits<float>::lowest();
    float minY = std::numeric_limits<float>::max(), maxY = std::numeric_limits<float>::lowest();
};

// A name too long for the record keeps its file name, which is what the
// search path looks for anyway.
void SetFileName(SurfTypetag& def, const std::string& name) {
    std::string kept = name;
    if (kept.size() >= sizeof def.fileName) {
        const std::size_t cut = kept.find_last_of("/\\:");
        if (cut != std::string::npos) kept = kept.substr(cut + 1);
        // One byte is left for the terminator, which the copy below includes by taking size() + 1.
        kept.resize(std::min(kept.size(), sizeof def.fileName - 1));
    }
    std::memcpy(def.fileName, kept.c_str(), kept.size() + 1);
}

// Texture pixels (x along the width, y down the rows) onto the rectangle
// the object covers in x and y.
Mat PlanarPlacement(const Extent& e, std::int32_t width, std::int32_t height) {
    // A flat or empty extent gets size 1, so the matrix never has a zero scale for it.
    const float sizeX = e.maxX > e.minX ? e.maxX - e.minX : 1.0f;
    const float sizeY = e.maxY > e.minY ? e.maxY - e.minY : 1.0f;
    Mat m;  // identity
    // For x 0 to 4, y 0 to 2 and a 200 by 100 bitmap the scales are 0.02 and -0.02 and the offset
    // is (0, 2): pixel (0, 0) lands on (0, 2) and pixel (200, 100) on (4, 0).
    m.m[0][0] = sizeX / static_cast<float>(width);
    m.m[1][1] = -sizeY / static_cast<float>(height);
    m.m[0][3] = e.minX;
    m.m[1][3] = e.maxY;
    return m;
}

// Gives the surface type for lw in out. An untextured one may be an equal type that is already
// live; a textured one is newly made, then modified once its bitmap's size is known.
Status MakeSurface(SceneDb& db, const LwSurface& lw, Handle coorSys, const Extent& extent,
                   ImportUndo& undo, Handle& out, bool& textureMissing) {
    const ImportedSurface mapped = MapSurface(lw);
    SurfTypetag def{};
    def.red = mapped.red;
    def.green = mapped.green;
    def.blue = mapped.blue;
    def.reflection = mapped.reflection;
    def.shine = mapped.shine;
    def.transmission = mapped.transmission;
    def.texMatrix = Mat();
    if (mapped.imageName.empty()) {
        out = FindSameSurfType(db, def);
        // A shared type is not registered for undo, since this import did not make it and must not
        // delete it.
        if (out != 0) return kOk;
        if (const Status s = db.DefSurfType(&def, &out); s != kOk) return s;
        undo.Surface(out);
        return kOk;
    }
    def.flags = SURF_TEXTURED;
    def.texCoorSys = coorSys;
    SetFileName(def, mapped.imageName);
    if (const Status s = db.DefSurfType(&def, &out); s != kOk) return s;
    undo.Surface(out);
    BitmapInfotag header{};
    db.QrySurfType(out, &def, &header, nullptr);
    // Without a usable bitmap size there is nothing to scale by, so the type stays with its
    // identity matrix and the import goes on. A negative height is accepted, and its absolute
    // value is used below.
    if (header.width <= 0 || header.height == 0) {
        textureMissing = true;
        return kOk;
    }
    def.texMatrix = PlanarPlacement(extent, header.width, std::abs(header.height));
    const Status s = db.ModSurfType(out, &def);
    return s == kErrTexturesMissing ? kOk : s;
}

}  // namespace

Status ImportLightWave(SceneDb& db, const LwObject& lw, Handle coorSys, ProgressFn progress,
                       LightWaveImport& out) {
    out = {};
    ImportUndo undo(db);
    if (const Status s = db.AddObject(coorSys, kImportedObjectParam, &out.object); s != kOk)
        return s;
    undo.Object(out.object);

    Extent extent;
    std::vector<Handle> vertices(lw.points.size(), 0);
    for (std::size_t i = 0; i < lw.points.size(); ++i) {
        const auto& p = lw.points[i];
        // The coordinates come from the file, so an argument the database refuses is reported as a
        // bad file.
        if (const Status s = db.AddVertex(out.object, Vec(p[0], p[1], p[2]), &vertices[i]);
            s != kOk)
            return s == kErrBadArgument ? kErrBadFile : s;
        extent.minX = std::min(extent.minX, p[0]);
        extent.maxX = std::max(extent.maxX, p[0]);
        extent.minY = std::min(extent.minY, p[1]);
        extent.maxY = std::max(extent.maxY, p[1]);
    }

    // Surface types are made on first use; polygons without a surface share
    // LightWave's default one.
    std::vector<Handle> surfaces(lw.surfaces.size() + 1, 0);
    const LwSurface defaultSurface;
    std::vector<Handle> corners;
    Handle made[kMaxFan];
    for (const LwPolygon& polygon : lw.polygons) {
        // Counted before the checks below, so skipped polygons still move the progress on.
        ++out.polygons;
        if (progress != nullptr && out.polygons % kProgressStep == 0)
            progress(out.polygons, kProgressPolygons);
        if (polygon.kind == LwPolygonKind::kOther || polygon.points.size() < 3) {
            ++out.skipped;
            continue;
        }
        const bool known = polygon.surface < lw.surfaces.size();
        const std::size_t slot = known ? polygon.surface : lw.surfaces.size();
        const LwSurface& surface = known ? lw.surfaces[polygon.surface] : defaultSurface;
        // Zero marks a surface not made yet. The extent is already complete here, as the texture
        // placement needs.
        if (surfaces[slot] == 0)
            if (const Status s = MakeSurface(db, surface, coorSys, extent, undo, surfaces[slot],
                                             out.texturesMissing);
                s != kOk)
                return s;
        const PatchSmoothing smoothing = MapSmoothing(surface);

        bool madeAny = false;
        for (const auto& piece : SplitPolygon(polygon.points, lw.points)) {
            corners.clear();
            for (const std::uint32_t index : piece) corners.push_back(vertices[index]);
            // Carries the room in made into DefPatch and the number of patches out, so it must be
            // set again for each piece.
            std::uint16_t count = kMaxFan;
            const Status s =
                db.DefPatch(out.object, static_cast<std::uint16_t>(corners.size()), smoothing.flags,
                            smoothing.angle, corners.data(), nullptr, surfaces[slot], &count, made);
            // A piece with too few corners or no area is dropped without failing the import.
            if (s == kErrTooFewVertices || s == kErrDegeneratePatch) continue;
            if (s != kOk) return s;
            out.patches += count;
            madeAny = true;
        }
        // A polygon counts as skipped only if none of its pieces became a patch; one good piece
        // out of two is enough.
        if (!madeAny) ++out.skipped;
    }
    // Reports the final total, which the steps may miss: 300 polygons report at 256 and then here
    // at 300.
    if (progress != nullptr) progress(out.polygons, kProgressPolygons);
    // Must come after the last step that can fail, because from here on nothing is deleted.
    undo.Keep();
    return kOk;
}

}  // namespace engine
