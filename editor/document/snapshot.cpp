/*
 * Serializes selected scene items into one flat byte buffer and rebuilds them from it. The buffer
 * holds an object count, the object records and a table of surface types; patches refer to
 * vertices, normals and surfaces by index. Writer fills the buffer front to back, puts the counts
 * in afterwards and, when cutting, deletes items from the scene as it goes. Parse checks a whole
 * buffer and notes where its parts lie in a Layout, which Recreate then follows, so nothing is
 * created from a buffer that fails the check.
 */
#include "document/snapshot.h"

#include "document/plexa_doc.h"
#include "document/selection.h"
#include "document/user_data.h"

#include <geometry/engine.h>

#include <cmath>
#include <cstring>
#include <new>
#include <optional>
#include <unordered_map>

namespace editor {

namespace {

// The leading bytes of ObjectInfotag, copied as they stand. The vertex, normal and patch counts
// lie at 0, 4 and 8, and the coordinate system's handle at 26 fills the last four bytes.
constexpr std::size_t kHeaderSize = 30;
constexpr std::size_t kMatSize = 64;
constexpr std::size_t kVecSize = 12;
// The leading bytes of PatchInfotag: a 16-bit corner count at 0, the flags byte at 2 and the
// surface handle at 4.
constexpr std::size_t kPatchHeadSize = 8;
constexpr std::size_t kSurfaceHeadSize = 112;  // SurfTypetag up to its file name
// Recreate cuts longer object names to this many bytes; Parse accepts them at full length.
constexpr std::size_t kMaxReadName = 128;
constexpr std::size_t kSelectionBuffer = 10240;
constexpr std::size_t kSelectionGrowStep = 5120;
// A marker in a surface type's index list that is neither a handle nor a table index. It passes
// through each translation unchanged.
constexpr std::uint32_t kIndexSurfHole = 0xFFFFFFFF;
constexpr std::size_t kHeaderParamOffset = 16;
constexpr std::size_t kHeaderCoorSysOffset = 26;

// Copies the value out because fields in the buffer have no fixed alignment: an object name of any
// length shifts everything behind it. The caller must know that the bytes are there.
template <typename T>
T Load(const std::uint8_t* at) {
    T value;
    std::memcpy(&value, at, sizeof value);
    return value;
}

bool AllFinite(const std::uint8_t* at, std::size_t floats) {
    for (std::size_t i = 0; i < floats; ++i) {
        if (!std::isfinite(Load<float>(at + 4 * i))) return false;
    }
    return true;
}

// Tests only that a mark is present; the stamp inside it does not matter here.
bool IsSelected(const UserDataChains& chains, geometry::Handle object, geometry::Handle handle,
                HandleType kind) {
    return chains.Find(object, handle, kind, kEditorOwner) != nullptr;
}

// Points of the document's top level into `reference`; false when the walk
// up from `reference` meets 0 before `root`.
bool TopLevelIntoReference(geometry::Handle reference, geometry::Handle root, Mat& toReference) {
    toReference = Mat();
    for (geometry::Handle b = reference; b != root;) {
        CoorSysInfotag info{};
        if (b == 0 || QryCoorSys(b, &info) != geometry::kOk) return false;
        // Vectors multiply from the left, so the matrix applied first stands first. For a
        // reference c inside b inside root, the loop builds fromParent(c) and then fromParent(b) *
        // fromParent(c), which takes a point down through b into c. A reference equal to root
        // leaves the identity.
        toReference = Mat(info.fromParent) * toReference;
        b = info.parent;
    }
    return true;
}

// Points of `coorSys` into `reference`, given the top level's transform into
// `reference`; false when `coorSys` does not lead up to `root`.
bool CoorSysIntoReference(geometry::Handle coorSys, geometry::Handle reference,
                          geometry::Handle root, const Mat& toReference, Mat& out) {
    out = Mat();
    // Gives an exact identity instead of climbing to root and back down, which would add rounding.
    if (coorSys == reference) return true;
    for (geometry::Handle b = coorSys; b != root;) {
        CoorSysInfotag info{};
        if (b == 0 || QryCoorSys(b, &info) != geometry::kOk) return false;
        // The climb runs from the inside out, so each parent's matrix is appended: for c inside b
        // inside root, toParent(c) * toParent(b), followed by the step from the top level into the
        // reference.
        out = out * Mat(info.toParent);
        b = info.parent;
    }
    out = out * toReference;
    return true;
}

// A bounds-checked walk over the buffer: every read says whether the bytes
// were there, and nothing is read past the end.
class Reader {
   public:
    explicit Reader(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
    std::size_t Pos() const { return pos_; }
    std::size_t Left() const { return bytes_.size() - pos_; }
    const std::uint8_t* At(std::size_t pos) const { return bytes_.data() + pos; }
    // The length is 64 bits wide so that a 32-bit count times an item size cannot wrap. It is
    // compared with the bytes left rather than added to the position, and a refused skip leaves
    // the position where it was.
    bool Skip(std::uint64_t length) {
        if (length > Left()) return false;
        pos_ += static_cast<std::size_t>(length);
        return true;
    }
    bool U32(std::uint32_t& value) {
        if (Left() < 4) return false;
        value = Load<std::uint32_t>(At(pos_));
        pos_ += 4;
        return true;
    }
    // A NUL-terminated text of at most `room` bytes with its NUL.
    bool Text(std::size_t room) {
        // With no bytes left the limit is 0, the search finds nothing and the read fails.
        const std::size_t limit = std::min(room, Left());
        const void* nul = std::memchr(At(pos_), 0, limit);
        if (nul == nullptr) return false;
        pos_ += static_cast<std::size_t>(static_cast<const std::uint8_t*>(nul) - At(pos_)) + 1;
        return true;
    }

   private:
    std::span<const std::uint8_t> bytes_;
    std::size_t pos_ = 0;
};

// `count` vectors of finite floats.
bool SkipVectors(Reader& r, std::uint32_t count) {
    const std::size_t at = r.Pos();
    // The order matters: the floats are examined only once Skip has shown that their bytes exist.
    // A count of 0 passes.
    return r.Skip(std::uint64_t{count} * kVecSize) && AllFinite(r.At(at), 3 * std::size_t{count});
}

std::string Where(const char* what, std::size_t index) {
    return std::string(what) + " " + std::to_string(index);
}

}  // namespace

// Where the parts of a checked buffer lie.
struct Snapshot::Layout {
    // Offsets from the start of the buffer, with the three counts copied out of the header. They
    // are filled in while Parse walks the record.
    struct Object {
        std::size_t header = 0;
        std::size_t transform = 0;
        std::size_t name = 0;
        std::size_t vertices = 0;
        std::size_t normals = 0;
        std::size_t patches = 0;
        std::uint32_t vertexCount = 0;
        std::uint32_t normalCount = 0;
        std::uint32_t patchCount = 0;
    };
    struct Surface {
        std::size_t at = 0;
        // Offset 0 can stand for no texture because the buffer's first bytes hold the object
        // count.
        std::size_t fileName = 0;  // 0 when untextured
        std::size_t matrix = 0;
    };
    std::vector<Object> objects;
    std::vector<Surface> surfaces;
};

// Takes one snapshot: the buffer, the surface types met so far with their
// table indexes, and each object's vertex and normal indexes while it is
// being written.
class Snapshot::Writer {
   public:
    Writer(Snapshot& snapshot, CPlexaDoc& document, bool cut, std::size_t capacity,
           std::size_t growStep)
        : snapshot_(snapshot), document_(document), cut_(cut), growStep_(growStep) {
        Reserve(capacity);
    }

    void Append(const void* bytes, std::size_t length) {
        if (lost_) return;
        std::vector<std::uint8_t>& data = snapshot_.data_;
        try {
            // From a capacity of 10240 with a step of 5120, the buffer grows to 15360 and then, by
            // half of that, to 23040. If one append needs still more, the insert below enlarges
            // the vector itself.
            if (data.size() + length > data.capacity()) {
                // Grows by the step at least, and geometrically beyond it, so
                // a large object is not copied over once per step.
                Reserve(data.capacity() + std::max(growStep_, data.capacity() / 2));
            }
            const auto* from = static_cast<const std::uint8_t*>(bytes);
            data.insert(data.end(), from, from + length);
        } catch (const std::bad_alloc&) {
            Lose();
        }
    }
    void AppendU32(std::uint32_t value) { Append(&value, sizeof value); }
    bool Lost() const { return lost_; }

    // Fills in a count that was not known when its place was written. Places are kept as offsets,
    // since growth moves the buffer and would leave a pointer dangling.
    void PatchU32(std::size_t at, std::uint32_t value) {
        if (!lost_) std::memcpy(snapshot_.data_.data() + at, &value, sizeof value);
    }

    void WriteObject(geometry::Handle object, const Mat& transform);
    void WriteSurfaceTable(geometry::Handle reference);

    std::uint32_t objectCount = 0;

   private:
    void Reserve(std::size_t capacity) {
        try {
            snapshot_.data_.reserve(capacity);
        } catch (const std::bad_alloc&) {
            Lose();
        }
    }
    // Swapping with a new vector releases the storage, which clear() would keep. Once lost_ is
    // set, later appends and count updates do nothing.
    void Lose() {
        lost_ = true;
        std::vector<std::uint8_t>().swap(snapshot_.data_);
    }
    // A new handle gets the current table length as its index and is appended, so that
    // surfaces_[index] is that handle. The first handle gets 0, the next different one 1, and a
    // repeat of the first gets 0 again. The numbering is shared by all objects of the snapshot.
    std::uint32_t SurfaceIndex(geometry::Handle surface) {
        const auto [it, added] =
            surfaceIndex_.try_emplace(surface, static_cast<std::uint32_t>(surfaces_.size()));
        if (added) surfaces_.push_back(surface);
        return it->second;
    }

    Snapshot& snapshot_;
    CPlexaDoc& document_;
    const bool cut_;
    const std::size_t growStep_;
    bool lost_ = false;
    std::vector<geometry::Handle> surfaces_;
    std::unordered_map<geometry::Handle, std::uint32_t> surfaceIndex_;
};

// Makes one pass over the vertices and two over the patches, because the record stores vertices,
// normals and patches in that order and a patch can be written only once its corners have indexes.
// When cutting, the scene shrinks during these passes, so the next link is read before an item may
// be deleted.
void Snapshot::Writer::WriteObject(geometry::Handle object, const Mat& transform) {
    ObjectInfotag info{};
    if (QryObject(object, &info) != geometry::kOk) return;
    const UserDataChains& chains = document_.Chains();
    // Kept for the end, where it shows whether every vertex of the object was taken.
    const std::uint32_t vertexCountBefore = info.vertexCount;
    std::optional<std::size_t> header;
    std::unordered_map<geometry::Handle, std::uint32_t> vertexIndex;
    std::unordered_map<geometry::Handle, std::uint32_t> normalIndex;
    std::uint32_t i = 0, j = 0, k = 0;

    for (geometry::Handle v = info.firstVertex; v != 0;) {
        VertInfotag vertex{};
        const geometry::Status status = QryVertex(object, v, &vertex);
        if (status != geometry::kOk && status != geometry::kErrNotVisible) break;
        const geometry::Handle next = vertex.nextVertex;
        if (IsSelected(chains, object, v, HandleVertex)) {
            // The record starts at the first selected vertex, so an object without one leaves
            // nothing in the buffer and is not counted. The counts copied here are the whole
            // object's and are replaced at the end.
            if (!header) {
                header = snapshot_.data_.size();
                Append(&info, kHeaderSize);
                ++objectCount;
                const geometry::PackedMat packed(transform);
                Append(&packed, kMatSize);
                const std::string name = document_.ObjectName(object);
                Append(name.c_str(), name.size() + 1);
            }
            Append(&vertex.position, kVecSize);
            // A vertex that no patch uses can go at once and needs no index. One that is in use
            // stays until the patch pass has dealt with its patches.
            if (cut_ && vertex.usedBy == 0) {
                DelVertex(object, v);
            } else {
                vertexIndex.emplace(v, i);
            }
            // Counts deleted vertices too, since the index is the position in the buffer. If the
            // first of three selected vertices was loose, the other two still get 1 and 2.
            ++i;
        }
        v = next;
    }
    if (!header) return;

    struct Corners {
        geometry::Handle vertices[kMaxPatchVertices] = {};
        geometry::Handle normals[kMaxPatchVertices] = {};
        PatchInfotag patch{};
    };
    // A selected patch of at most the assumed size; every one of its
    // vertices is selected (the marking rule), so each has an index.
    const auto query = [&](geometry::Handle p, Corners& c) {
        // The count goes in as the room of both tables and comes back as the patch's own corner
        // count. The patch points into the tables of the same Corners object, so that object must
        // stay in place while they are used.
        c.patch.vertexCount = kMaxPatchVertices;
        c.patch.vertices = c.vertices;
        c.patch.normals = c.normals;
        return QryPatch(object, p, &c.patch);
    };
    for (geometry::Handle p = info.firstPatch; p != 0;) {
        Corners c;
        const geometry::Status status = query(p, c);
        if (status != geometry::kOk && status != geometry::kErrOutTableTooSmall) break;
        const geometry::Handle patch = p;
        p = c.patch.nextPatch;
        // Flat patches are written without normals, so they are passed over here along with
        // unselected and oversized ones.
        if (status != geometry::kOk || (c.patch.patchFlags & kPatchFlat) != 0 ||
            !IsSelected(chains, object, patch, HandlePatch)) {
            continue;
        }
        // Corners are taken from last to first, so four corners with different new normals a, b,
        // c, d get a = 3, b = 2, c = 1, d = 0. Patches find them through normalIndex, so the order
        // only has to match the buffer.
        for (std::uint16_t n = c.patch.vertexCount; n-- > 0;) {
            const geometry::Handle normal = c.normals[n];
            // A normal shared by several corners or patches is written once.
            if (normalIndex.contains(normal)) continue;
            NormInfotag record{};
            // A normal that cannot be read gets no index, and the next pass then leaves its patch
            // out.
            if (QryNormal(object, normal, &record) != geometry::kOk) continue;
            Append(&record.normal, kVecSize);
            normalIndex.emplace(normal, j++);
        }
    }

    // Room for the surface index and, at each corner, a vertex and a normal index: 41 values at
    // most.
    std::uint32_t record[1 + 2 * kMaxPatchVertices];
    for (geometry::Handle p = info.firstPatch; p != 0;) {
        Corners c;
        const geometry::Status status = query(p, c);
        if (status != geometry::kOk && status != geometry::kErrOutTableTooSmall) break;
        const geometry::Handle patch = p;
        p = c.patch.nextPatch;
        if (status != geometry::kOk || !IsSelected(chains, object, patch, HandlePatch)) continue;
        const bool flat = (c.patch.patchFlags & kPatchFlat) != 0;
        // Indexes first: a patch whose corners were not all taken is left
        // whole in the scene rather than written with a dangling index.
        std::size_t length = 1;
        bool complete = true;
        for (std::uint16_t n = 0; complete && n < c.patch.vertexCount; ++n) {
            const auto vertex = vertexIndex.find(c.vertices[n]);
            complete = vertex != vertexIndex.end();
            if (!complete) break;
            record[length++] = vertex->second;
            if (flat) continue;
            const auto normal = normalIndex.find(c.normals[n]);
            complete = normal != normalIndex.end();
            if (complete) record[length++] = normal->second;
        }
        if (!complete) continue;
        // Asked for only after the patch is known to be complete, so a patch left out adds no
        // entry to the surface table.
        record[0] = SurfaceIndex(c.patch.surfType);
        // The patch has to go before its corners, because the engine keeps items that a patch
        // still uses. The head written next comes from the local copy, which the deletion does not
        // touch.
        if (cut_) DelPatch(object, patch);
        Append(&c.patch, kPatchHeadSize);
        // A four-corner patch takes 8 + 4 + 32 = 44 bytes with normals and 8 + 4 + 16 = 28 when
        // flat.
        Append(record, length * sizeof record[0]);
        ++k;
        if (cut_) {
            // The engine refuses items another patch still uses; that is
            // the rule that keeps them.
            for (std::uint16_t n = 0; n < c.patch.vertexCount; ++n) {
                DelVertex(object, c.vertices[n]);
                if (!flat) DelNormal(object, c.normals[n]);
            }
        }
    }

    // If all the vertices were selected, for example 6 of 6, the object itself goes too, with
    // whatever is left in it.
    if (cut_ && i == vertexCountBefore) DelObject(object);
    // Replaces the object's totals with the numbers actually written, which is what the reader
    // walks by.
    PatchU32(*header, i);
    PatchU32(*header + 4, j);
    PatchU32(*header + 8, k);
}

void Snapshot::Writer::WriteSurfaceTable(geometry::Handle reference) {
    const std::size_t tablePos = snapshot_.data_.size();
    // Holds the place of the entry count, which is final only after the loop.
    AppendU32(0);
    const geometry::Handle root = document_.Root();
    Mat toReference;
    const bool referenceInTree = TopLevelIntoReference(reference, root, toReference);
    // Entries may be added while the table is written (recursive types).
    for (std::size_t e = 0; e < surfaces_.size(); ++e) {
        SurfTypetag q{};
        QrySurfType(surfaces_[e], &q, nullptr, nullptr);
        Mat m;
        // A texture is kept only if its coordinate system can be expressed in the reference.
        // Otherwise the flag is cleared and the entry is written as untextured, without file name
        // and matrix. When both systems are the same, m stays the identity.
        if ((q.flags & SURF_TEXTURED) != 0 && q.texCoorSys != reference &&
            (!referenceInTree ||
             !CoorSysIntoReference(q.texCoorSys, reference, root, toReference, m))) {
            q.flags = static_cast<std::uint16_t>(q.flags & ~SURF_TEXTURED);
        }
        if ((q.flags & SURF_TEXTURED) == 0) {
            Append(&q, kSurfaceHeadSize);
            continue;
        }
        if ((q.flags & SURF_RECURSIVE) != 0) {
            // Turns surface handles into table indexes. A handle not met before goes to the end of
            // the table and is written in a later round.
            for (std::uint32_t& index : q.indexSurf) {
                if (index != 0 && index != kIndexSurfHole) index = SurfaceIndex(index);
            }
        }
        // Ensures a terminator, so the length taken on the next line stays within the field.
        q.fileName[sizeof q.fileName - 1] = '\0';
        // The file name directly follows the head in the struct, so one copy covers both and stops
        // after the terminator.
        Append(&q, kSurfaceHeadSize + std::strlen(q.fileName) + 1);
        const geometry::PackedMat packed(m);
        Append(&packed, kMatSize);
    }
    PatchU32(tablePos, static_cast<std::uint32_t>(surfaces_.size()));
}

// Stores positions in each object's own coordinate system, together with a matrix that takes them
// into the reference. Recreate applies the matrix only when it is given a target, so the same
// snapshot can also go back where it came from.
std::unique_ptr<Snapshot> Snapshot::OfSelection(CPlexaDoc& document, geometry::Handle reference,
                                                bool cut) {
    std::unique_ptr<Snapshot> snapshot(new Snapshot(&document));
    Writer writer(*snapshot, document, cut, kSelectionBuffer, kSelectionGrowStep);
    const geometry::Handle root = document.Root();
    Mat toReference;
    TopLevelIntoReference(reference, root, toReference);
    // Stands in for the object count until the walk has finished.
    writer.AppendU32(0);
    for (geometry::Handle c = root; c != 0; c = NextCoorSysInWalk(c, root)) {
        CoorSysInfotag info{};
        if (QryCoorSys(c, &info) != geometry::kOk) continue;
        Mat transform;
        CoorSysIntoReference(c, reference, root, toReference, transform);
        for (geometry::Handle o = info.firstObject; o != 0;) {
            ObjectInfotag object{};
            if (QryObject(o, &object) != geometry::kOk) break;
            const geometry::Handle next = object.nextObject;
            writer.WriteObject(o, transform);  // may delete o
            o = next;
        }
    }
    writer.PatchU32(0, writer.objectCount);
    writer.WriteSurfaceTable(reference);
    return snapshot;
}

std::unique_ptr<Snapshot> Snapshot::OfObject(CPlexaDoc& document, geometry::Handle object,
                                             bool cut) {
    std::unique_ptr<Snapshot> snapshot(new Snapshot(&document));
    ObjectInfotag info{};
    // Leaves the buffer empty: ObjectCount then gives 0 and Recreate refuses it.
    if (QryObject(object, &info) != geometry::kOk) return snapshot;
    // An estimate in 4-byte words: three for each vertex and normal, one for each patch and 513 to
    // spare. With 4 vertices, 4 normals and 1 patch that is (24 + 1 + 513) * 4 = 2152 bytes, with
    // a growth step of 1076. Append enlarges the buffer if that is too little.
    const std::size_t capacity =
        (3 * (std::size_t{info.vertexCount} + info.normalCount) + info.patchCount + 513) * 4;
    Writer writer(*snapshot, document, cut, capacity, std::max<std::size_t>(capacity / 2, 1));
    const geometry::Handle coorSys = info.coorSys;
    writer.AppendU32(1);
    // The identity matrix makes the object's own coordinate system the reference, which is also
    // the one passed for the surface table below.
    writer.WriteObject(object, Mat());
    // Nothing selected: no record, and the count says so.
    writer.PatchU32(0, writer.objectCount);
    writer.WriteSurfaceTable(coorSys);
    return snapshot;
}

// Takes the bytes unchecked; Check and Recreate parse them. The document is used only when
// recreating without a target and may be null otherwise.
std::unique_ptr<Snapshot> Snapshot::FromBytes(std::vector<std::uint8_t> bytes,
                                              CPlexaDoc* document) {
    std::unique_ptr<Snapshot> snapshot(new Snapshot(document));
    snapshot->data_ = std::move(bytes);
    return snapshot;
}

// Reads just the leading count, without checking that the records behind it exist.
std::uint32_t Snapshot::ObjectCount() const {
    return data_.size() < 4 ? 0 : Load<std::uint32_t>(data_.data());
}

// An empty result means that the buffer parsed to its last byte; otherwise the text names the
// first failure met.
std::string Snapshot::Check() const {
    Layout layout;
    std::string error;
    return Parse(layout, error) ? std::string{} : error;
}

// Walks the buffer once from front to back and stops at the first failure, with the layout filled
// only up to there. Counts found in the buffer are treated as claims: each is backed by bytes
// actually read before it is relied on.
bool Snapshot::Parse(Layout& layout, std::string& error) const {
    Reader r(data_);
    std::uint32_t objectCount = 0;
    if (!r.U32(objectCount)) {
        error = "the snapshot is shorter than its object count";
        return false;
    }
    struct SurfaceUse {
        std::uint32_t index;
        std::size_t object;
        std::uint32_t patch;
    };
    // The table's length comes after the objects, so surface indexes cannot be judged yet. Keeping
    // the highest one is enough to judge them all, and the object and patch are kept for the error
    // text.
    std::optional<SurfaceUse> highest;
    for (std::size_t o = 0; o < objectCount; ++o) {
        Layout::Object rec;
        const std::string where = Where("object", o);
        rec.header = r.Pos();
        if (!r.Skip(kHeaderSize)) {
            error = where + ": the header runs past the end";
            return false;
        }
        rec.vertexCount = Load<std::uint32_t>(r.At(rec.header));
        rec.normalCount = Load<std::uint32_t>(r.At(rec.header + 4));
        rec.patchCount = Load<std::uint32_t>(r.At(rec.header + 8));
        rec.transform = r.Pos();
        // The skip comes first, so the 16 floats are examined only when they are present.
        if (!r.Skip(kMatSize) || !AllFinite(r.At(rec.transform), 16)) {
            error = where + ": the transform runs past the end or is not finite";
            return false;
        }
        rec.name = r.Pos();
        if (!r.Text(r.Left())) {
            error = where + ": the name runs past the end";
            return false;
        }
        rec.vertices = r.Pos();
        if (!SkipVectors(r, rec.vertexCount)) {
            error = where + ": " + std::to_string(rec.vertexCount) +
                    " vertices run past the end or are not finite";
            return false;
        }
        rec.normals = r.Pos();
        if (!SkipVectors(r, rec.normalCount)) {
            error = where + ": " + std::to_string(rec.normalCount) +
                    " normals run past the end or are not finite";
            return false;
        }
        rec.patches = r.Pos();
        // Each round consumes at least the head and the surface index, so an inflated patch count
        // soon runs into the end of the buffer.
        for (std::uint32_t p = 0; p < rec.patchCount; ++p) {
            const std::string patchWhere = where + ", " + Where("patch", p);
            const std::size_t at = r.Pos();
            std::uint32_t surface = 0;
            if (!r.Skip(kPatchHeadSize) || !r.U32(surface)) {
                error = patchWhere + " runs past the end";
                return false;
            }
            const auto corners = Load<std::uint16_t>(r.At(at));
            const bool flat = (*r.At(at + 2) & kPatchFlat) != 0;
            // Recreate copies the corners into fixed tables of kMaxPatchVertices handles and
            // relies on this limit.
            if (corners == 0 || corners > kMaxPatchVertices) {
                error = patchWhere + ": " + std::to_string(corners) + " vertices";
                return false;
            }
            if (!highest || surface > highest->index) highest = SurfaceUse{surface, o, p};
            for (std::uint16_t n = 0; n < corners; ++n) {
                std::uint32_t vertex = 0;
                std::uint32_t normal = 0;
                // A flat patch stores vertex indexes alone, so reading a normal here would shift
                // everything that follows.
                if (!r.U32(vertex) || (!flat && !r.U32(normal))) {
                    error = patchWhere + " runs past the end";
                    return false;
                }
                // Indexes start at 0: with 4 vertices, 3 is the last valid one and 4 is refused.
                if (vertex >= rec.vertexCount || (!flat && normal >= rec.normalCount)) {
                    error = patchWhere + ": a vertex or normal index past the object's lists";
                    return false;
                }
            }
        }
        layout.objects.push_back(rec);
    }

    std::uint32_t surfaceCount = 0;
    if (!r.U32(surfaceCount)) {
        error = "the surface table's count runs past the end";
        return false;
    }
    for (std::uint32_t e = 0; e < surfaceCount; ++e) {
        Layout::Surface entry;
        const std::string where = Where("surface table entry", e);
        entry.at = r.Pos();
        if (!r.Skip(kSurfaceHeadSize)) {
            error = where + " runs past the end";
            return false;
        }
        SurfTypetag q{};
        std::memcpy(static_cast<void*>(&q), r.At(entry.at), kSurfaceHeadSize);
        // An untextured entry ends with its head; what follows is the next entry.
        if ((q.flags & SURF_TEXTURED) == 0) {
            layout.surfaces.push_back(entry);
            continue;
        }
        entry.fileName = r.Pos();
        // The name must fit the struct's field with its terminator, since Recreate copies it
        // there.
        if (!r.Text(sizeof q.fileName)) {
            error = where + ": the texture's file name runs past the end or its field";
            return false;
        }
        entry.matrix = r.Pos();
        if (!r.Skip(kMatSize) || !AllFinite(r.At(entry.matrix), 16)) {
            error = where + ": the texture's transform runs past the end or is not finite";
            return false;
        }
        if ((q.flags & SURF_RECURSIVE) != 0) {
            for (const std::uint32_t index : q.indexSurf) {
                // Compared with the full table length, so an entry may refer to one that comes
                // later.
                if (index != 0 && index != kIndexSurfHole && index >= surfaceCount) {
                    error = where + ": an index surface past the table";
                    return false;
                }
            }
        }
        layout.surfaces.push_back(entry);
    }
    // For example, a highest index of 2 needs at least three entries, so a table of 2 is refused.
    if (highest && highest->index >= surfaceCount) {
        error = Where("object", highest->object) + ", " + Where("patch", highest->patch) +
                ": surface index " + std::to_string(highest->index) + " past a table of " +
                std::to_string(surfaceCount);
        return false;
    }
    // The buffer has to be used up exactly; leftover bytes mean that the counts and the contents
    // disagree.
    if (r.Left() != 0) {
        error = std::to_string(r.Left()) + " bytes after the surface table";
        return false;
    }
    return true;
}

// With a target, the objects go into that coordinate system with transformed points and newly
// defined surface types. With target 0 they return to their stored coordinate system in the
// snapshot's own document, with stored points and surface handles. A failure part of the way
// leaves the objects built so far in the scene, and made lists those that fitted, including the
// one being filled.
bool Snapshot::Recreate(geometry::Handle target, CPlexaDoc* targetDocument,
                        std::span<geometry::Handle> made, std::uint32_t& count) const {
    count = 0;
    Layout layout;
    std::string error;
    // The whole buffer is checked before the scene is touched, and the unchecked reads below
    // depend on it.
    if (data_.empty() || !Parse(layout, error)) return false;
    CPlexaDoc* const document = target != 0 ? targetDocument : document_;
    if (document == nullptr || (target != 0 && !document->IsOwnCoorSys(target))) return false;

    std::vector<geometry::Handle> surfaces;
    if (target != 0) {
        struct Pending {
            std::size_t entry;
            SurfTypetag def;
        };
        std::vector<Pending> recursive;
        for (std::size_t e = 0; e < layout.surfaces.size(); ++e) {
            const Layout::Surface& entry = layout.surfaces[e];
            SurfTypetag q{};
            std::memcpy(static_cast<void*>(&q), data_.data() + entry.at, kSurfaceHeadSize);
            q.userData = 0;
            SurfTypetag def = q;
            if (entry.fileName != 0) {
                const char* name = reinterpret_cast<const char*>(data_.data() + entry.fileName);
                // Copies one byte less than the field holds; the field was zeroed with q, so the
                // name stays terminated.
                std::memcpy(def.fileName, name, strnlen(name, sizeof def.fileName - 1));
                const Mat m = Load<geometry::PackedMat>(data_.data() + entry.matrix);
                def.texCoorSys = target;
                // The stored matrix leads from the texture's old coordinate system into the
                // reference, whose place the target takes, so it is applied after the type's own
                // matrix.
                def.texMatrix = Mat(def.texMatrix) * m;
                if ((def.flags & SURF_RECURSIVE) != 0) {
                    // Table indexes until every entry has its new handle.
                    recursive.push_back({e, def});
                    // The copy just saved keeps the table indexes. The first definition gets 0 in
                    // their place, because the entries they refer to may not have handles yet.
                    for (std::uint32_t& index : def.indexSurf) {
                        if (index != kIndexSurfHole) index = 0;
                    }
                }
            }
            geometry::Handle handle = 0;
            if (DefSurfType(&def, 1, &handle) != geometry::kOk) return false;
            surfaces.push_back(handle);
        }
        // A second pass, since recursive types may refer to later entries or to each other; by now
        // every table index has a handle in surfaces.
        for (Pending& pending : recursive) {
            for (std::uint32_t& index : pending.def.indexSurf) {
                if (index != 0 && index != kIndexSurfHole) index = surfaces[index];
            }
            ModSurfType(surfaces[pending.entry],
                        &pending.def);  // a missing texture stays untextured
        }
    }

    std::vector<geometry::Handle> vertices;
    std::vector<geometry::Handle> normals;
    for (const Layout::Object& rec : layout.objects) {
        const std::uint8_t* base = data_.data();
        const Mat m = Load<geometry::PackedMat>(base + rec.transform);
        // The image of the origin is the matrix's translation, which is taken off the normals
        // below.
        const Vec origin = Vec(0, 0, 0) * m;
        std::string name(reinterpret_cast<const char*>(base + rec.name));
        if (name.size() > kMaxReadName) name.resize(kMaxReadName);
        const auto param = Load<float>(base + rec.header + kHeaderParamOffset);
        // Without a target, the parent is the handle stored in the header, and the next line
        // refuses it if the document does not own it.
        const geometry::Handle parent =
            target != 0 ? target : Load<std::uint32_t>(base + rec.header + kHeaderCoorSysOffset);
        if (!document->IsOwnCoorSys(parent)) return false;
        const geometry::Handle object = document->AddNamedObject(parent, name.data(), 0, param, 0);
        if (object == 0) return false;
        // Counted before the object is filled, so a failure below still reports it. When made is
        // full, further objects are created but not listed.
        if (count < made.size()) made[count++] = object;

        // Emptied for each object, because vertex and normal indexes start again from 0 in every
        // record.
        vertices.assign(rec.vertexCount, 0);
        for (std::uint32_t v = 0; v < rec.vertexCount; ++v) {
            Vec position = Load<geometry::PackedVec>(base + rec.vertices + v * kVecSize);
            if (target != 0) position = position * m;
            if (AddVertex(object, position, &vertices[v]) != geometry::kOk) return false;
        }
        normals.assign(rec.normalCount, 0);
        for (std::uint32_t n = 0; n < rec.normalCount; ++n) {
            Vec direction = Load<geometry::PackedVec>(base + rec.normals + n * kVecSize);
            // A normal is a direction, so the shift must cancel out: with a translation of (5, 0,
            // 0), (0, 0, 1) becomes (5, 0, 1) and, less the origin's image, (0, 0, 1) again.
            if (target != 0) direction = direction * m - origin;
            if (AddNormal(object, direction, &normals[n]) != geometry::kOk) return false;
        }
        // Steps through the patches without bounds checks, by the same sizes that Parse used. A
        // change to the patch format has to be made in both places and in WriteObject.
        const std::uint8_t* at = base + rec.patches;
        for (std::uint32_t p = 0; p < rec.patchCount; ++p) {
            const auto corners = Load<std::uint16_t>(at);
            const bool flat = (at[2] & kPatchFlat) != 0;
            // The head holds the original surface handle, used when there is no target; the index
            // behind the head selects from the newly defined types.
            const auto storedSurface = Load<std::uint32_t>(at + 4);
            const auto surfaceIndex = Load<std::uint32_t>(at + kPatchHeadSize);
            at += kPatchHeadSize + 4;
            geometry::Handle cornerVertices[kMaxPatchVertices] = {};
            geometry::Handle cornerNormals[kMaxPatchVertices] = {};
            for (std::uint16_t n = 0; n < corners; ++n) {
                cornerVertices[n] = vertices[Load<std::uint32_t>(at)];
                at += 4;
                if (flat) continue;
                cornerNormals[n] = normals[Load<std::uint32_t>(at)];
                at += 4;
            }
            const geometry::Handle surface = target != 0 ? surfaces[surfaceIndex] : storedSurface;
            // Passed by address and set for each call, as one patch handle is all there is room
            // for.
            std::uint16_t room = 1;
            geometry::Handle patch = 0;
            if (DefPatch(object, corners, geometry::kDefAsGiven, 0, cornerVertices,
                         flat ? nullptr : cornerNormals, surface, &room, &patch) != geometry::kOk) {
                return false;
            }
        }
    }
    return true;
}

}  // namespace editor
