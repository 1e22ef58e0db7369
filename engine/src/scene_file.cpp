/*
 * Turns a coordinate system and everything below it into a portable byte image, and builds such an
 * image back into a live database. Writing numbers the live handles by position, and building maps
 * those numbers to the handles the engine gives out. Loading runs in stages: the header is
 * checked, the body is parsed into a plain image that touches no database, and then the image is
 * built. Coordinate systems, surfaces and vertices must exist before the records that refer to
 * them, which fixes the order of both the chunks and the build steps. A failed build takes back
 * what it made.
 */
#include "scene_file.h"

#include "files/byte_reader.h"
#include "scene_db_items.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <unordered_map>

namespace engine {

using namespace geometry;

namespace {

// The tags are four raw bytes in the file, compared whole, so the trailing space of the object tag
// counts.
constexpr std::array<char, 4> kChunkSurfaces = {'S', 'U', 'R', 'F'};
constexpr std::array<char, 4> kChunkCoorSys = {'C', 'S', 'Y', 'S'};
constexpr std::array<char, 4> kChunkLights = {'L', 'I', 'T', 'E'};
constexpr std::array<char, 4> kChunkObject = {'O', 'B', 'J', ' '};

// These values are stored in the file, so they have to keep their meaning between writer and
// parser.
constexpr std::uint8_t kItemNormal = 0;
constexpr std::uint8_t kItemPatch = 1;

// Progress is reported about this often while objects are written or built.
constexpr std::size_t kProgressStep = 1u << 16;

std::uint32_t Clamp32(std::uint64_t n) {
    // The callback takes 32 bits while the counts are 64, so a large count stays at the top value
    // rather than wrapping to a small one.
    return static_cast<std::uint32_t>(std::min<std::uint64_t>(n, 0xFFFFFFFFu));
}

// Callers may pass a null callback and need no test of their own.
void Report(ProgressFn progress, std::uint64_t count, std::uint16_t kind) {
    if (progress != nullptr) progress(Clamp32(count), kind);
}

// Appends little-endian values; Begin/End wrap a length-prefixed span.
class ByteWriter {
   public:
    explicit ByteWriter(std::vector<std::uint8_t>& out) : out_(out) {}

    void U8(std::uint8_t v) { out_.push_back(v); }
    void U16(std::uint16_t v) { Le(v, 2); }
    void U32(std::uint32_t v) { Le(v, 4); }
    void U64(std::uint64_t v) { Le(v, 8); }
    // The bit pattern is stored, not a converted value, so a float comes back exactly as it was.
    void F32(float f) {
        std::uint32_t bits = 0;
        std::memcpy(&bits, &f, sizeof bits);
        U32(bits);
    }
    void Vec3(const Vec& v) {
        F32(v.X());
        F32(v.Y());
        F32(v.Z());
    }
    // Row by row, in the order Reader::Matrix reads them back.
    void Matrix(const Mat& m) {
        for (const auto& row : m.m)
            for (const float f : row) F32(f);
    }
    void Bytes(const void* data, std::size_t n) {
        const auto* p = static_cast<const std::uint8_t*>(data);
        out_.insert(out_.end(), p, p + n);
    }
    void Tag(const std::array<char, 4>& tag) { Bytes(tag.data(), 4); }

    // A u32 (record) or u64 (chunk) length, patched in by End.
    std::size_t Begin32() {
        // Writes a zero as a placeholder and returns the offset just past it. An offset survives
        // the vector reallocating as the payload grows, where a pointer would not.
        U32(0);
        return out_.size();
    }
    void End32(std::size_t start) {
        // The length leaves out its own word. Begun at size 10, start is 14; with 6 payload bytes
        // the size is 20, so 6 is stored in bytes 10 to 13.
        const std::uint64_t n = out_.size() - start;
        for (int i = 0; i < 4; ++i) out_[start - 4 + i] = static_cast<std::uint8_t>(n >> (8 * i));
    }
    std::size_t Begin64() {
        U64(0);
        return out_.size();
    }
    void End64(std::size_t start) {
        // As End32, but the length word is the 8 bytes before start. Spans may nest, since each
        // End touches only its own word.
        const std::uint64_t n = out_.size() - start;
        for (int i = 0; i < 8; ++i) out_[start - 8 + i] = static_cast<std::uint8_t>(n >> (8 * i));
    }
    std::size_t Size() const { return out_.size(); }

   private:
    // Lowest byte first whatever the host's byte order: 0x1234 in two bytes becomes 34 12.
    void Le(std::uint64_t v, int bytes) {
        for (int i = 0; i < bytes; ++i) out_.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
    }
    std::vector<std::uint8_t>& out_;
};

// ByteReader plus the little-endian floats and longer values of this format.
struct Reader : ByteReader {
    using ByteReader::ByteReader;
    bool U64Le(std::uint64_t& out) {
        std::uint32_t lo = 0, hi = 0;
        // The low word comes first, matching ByteWriter::U64. Testing for all 8 bytes beforehand
        // keeps a value cut short from being half consumed.
        if (Remaining() < 8 || !U32Le(lo) || !U32Le(hi)) return false;
        out = (std::uint64_t{hi} << 32) | lo;
        return true;
    }
    bool F32Le(float& out) {
        std::uint32_t bits = 0;
        if (!U32Le(bits)) return false;
        std::memcpy(&out, &bits, sizeof out);
        return true;
    }
    bool Vec3(Vec& out) {
        float f[3] = {};
        // One test for all 12 bytes stands in for checking each of the three reads below.
        if (Remaining() < 12) return false;
        for (float& x : f) F32Le(x);
        out = Vec(f[0], f[1], f[2]);
        return true;
    }
    bool Matrix(Mat& out) {
        // Sixteen floats of 4 bytes; as in Vec3, this test covers the unchecked reads.
        if (Remaining() < 64) return false;
        for (auto& row : out.m)
            for (float& f : row) F32Le(f);
        return true;
    }
    // A u32-length record: a reader over its payload; the cursor moves past it.
    std::optional<Reader> Record() {
        std::uint32_t n = 0;
        if (!U32Le(n)) return std::nullopt;
        const auto bytes = Take(n);
        if (!bytes) return std::nullopt;
        // The new reader sees only the payload, so a parser cannot run into the next record. Bytes
        // it leaves unread are skipped too, which lets a record carry extra fields at its end.
        return Reader(*bytes);
    }
};

// A packed record's array, copied out so no reference to it is misaligned.
std::array<std::uint32_t, 4> IndexSurfaces(const SurfTypetag& d) {
    std::array<std::uint32_t, 4> out;
    std::memcpy(out.data(), d.indexSurf, sizeof d.indexSurf);
    return out;
}

// ------------------------------------------------------------------- write

void WriteSurface(ByteWriter& w, const SurfTypetag& d, std::uint32_t texCoorSys,
                  const std::array<std::uint32_t, 4>& indexSurf) {
    // The coordinate system and index surfaces come in as separate arguments because those in d
    // are live handles, while the file needs positions in its own tables. The field order must
    // match ParseSurface.
    const std::size_t record = w.Begin32();
    w.U8(d.red);
    w.U8(d.green);
    w.U8(d.blue);
    w.U16(d.flags);
    w.U16(d.reflection);
    w.F32(d.shine);
    w.F32(d.transmission);
    w.U32(texCoorSys);
    w.Matrix(d.texMatrix);
    for (const std::uint32_t s : indexSurf) w.U32(s);
    w.F32(d.bumpHeight);
    // The last byte of the array is never counted, so a name without a terminator is cut to one
    // less than the array, the longest ParseSurface accepts.
    const std::size_t nameLength = strnlen(d.fileName, sizeof d.fileName - 1);
    w.U16(static_cast<std::uint16_t>(nameLength));
    w.Bytes(d.fileName, nameLength);
    w.End32(record);
}

// Here coorSys is the 1-based number in the file's table. ParseLight reads the fields in this same
// order.
void WriteLight(ByteWriter& w, std::uint32_t coorSys, const LightDeftag& d) {
    const std::size_t record = w.Begin32();
    w.U32(coorSys);
    w.Vec3(d.position);
    w.Vec3(d.direction);
    w.U16(d.flags);
    w.F32(d.intensity);
    w.F32(d.spread);
    w.U8(d.red);
    w.U8(d.green);
    w.U8(d.blue);
    w.F32(d.halfDistance);
    w.End32(record);
}

// ------------------------------------------------------------------- parse

// The records are packed: fields are read into locals and then assigned,
// never bound to a reference that may be misaligned.
bool ParseSurface(Reader r, std::uint32_t surfaceCount, std::uint32_t coorSysCount,
                  SavedSurface& out) {
    SurfTypetag& d = out.def;
    // Clearing first also zeroes the name array, which supplies the terminator for the name copied
    // in below.
    d = {};
    std::uint8_t red = 0, green = 0, blue = 0;
    std::uint16_t flags = 0, reflection = 0, nameLength = 0;
    float shine = 0, transmission = 0, bumpHeight = 0;
    std::uint32_t texCoorSys = 0;
    std::uint32_t indexSurf[4] = {};
    Mat m;
    // The tests short-circuit from left to right, so their order is the order of the fields in the
    // record.
    if (!r.U8(red) || !r.U8(green) || !r.U8(blue) || !r.U16Le(flags) || !r.U16Le(reflection) ||
        !r.F32Le(shine) || !r.F32Le(transmission) || !r.U32Le(texCoorSys) || !r.Matrix(m))
        return false;
    for (std::uint32_t& i : indexSurf) {
        if (!r.U32Le(i)) return false;
        // Apart from the two special values, an entry is a 1-based surface number, so a number
        // equal to the count is still valid.
        if (i != kIndexSurfOwnColour && i != kIndexSurfHole && i > surfaceCount) return false;
    }
    // The length must be strictly below the array size to leave room for the terminating zero.
    if (!r.F32Le(bumpHeight) || !r.U16Le(nameLength) || nameLength >= sizeof d.fileName)
        return false;
    const auto name = r.Take(nameLength);
    // A zero inside the name is refused, so the stored length and the length of the C string
    // agree.
    if (!name || std::memchr(name->data(), 0, nameLength) != nullptr) return false;
    d.red = red;
    d.green = green;
    d.blue = blue;
    d.flags = flags;
    d.reflection = reflection;
    d.shine = shine;
    d.transmission = transmission;
    d.texCoorSys = texCoorSys;
    d.texMatrix = m;
    std::memcpy(d.indexSurf, indexSurf, sizeof indexSurf);
    d.bumpHeight = bumpHeight;
    std::memcpy(d.fileName, name->data(), nameLength);
    // Zero passes: Write stores it when the texture's coordinate system is not among those saved.
    return texCoorSys <= coorSysCount;
}

// The index counts from 0 while parents count from 1, so record 3 may name parents 1, 2 or 3,
// which are the three records before it. This rules out cycles and lets Build create the systems
// in a single forward pass.
bool ParseCoorSys(Reader r, std::uint32_t index, SavedCoorSys& out) {
    if (!r.U32Le(out.parent) || !r.U16Le(out.flags) || !r.Matrix(out.toParent) ||
        !r.Matrix(out.fromParent))
        return false;
    // The root alone hangs from the load's parent; every other system from
    // one listed before it.
    return index == 0 ? out.parent == 0 : out.parent >= 1 && out.parent <= index;
}

bool ParseLight(Reader r, std::uint32_t coorSysCount, SavedLight& out) {
    Vec position, direction;
    std::uint16_t flags = 0;
    float intensity = 0, spread = 0, halfDistance = 0;
    std::uint8_t red = 0, green = 0, blue = 0;
    if (!r.U32Le(out.coorSys) || !r.Vec3(position) || !r.Vec3(direction) || !r.U16Le(flags) ||
        !r.F32Le(intensity) || !r.F32Le(spread) || !r.U8(red) || !r.U8(green) || !r.U8(blue) ||
        !r.F32Le(halfDistance))
        return false;
    LightDeftag& d = out.def;
    d = {};
    d.position = position;
    d.direction = direction;
    d.flags = flags;
    d.intensity = intensity;
    d.spread = spread;
    d.red = red;
    d.green = green;
    d.blue = blue;
    d.halfDistance = halfDistance;
    // Unlike a surface's texture placement, a light must belong to a saved system, so zero is
    // refused.
    return out.coorSys >= 1 && out.coorSys <= coorSysCount;
}

// The fewest bytes of a triangle's patch item: kind, length word, fields
// and three vertex indexes.
constexpr std::size_t kPatchItemBytes = 1 + 4 + 2 + 4 + 4 + 2 + 1 + 3 * 4;

// Appends one patch to the object's shared tables. Vertices must already be complete, and normals
// hold those read so far, so a patch can name only normals that precede it. After a failure the
// tables may hold part of the patch, and the caller gives up the whole parse.
bool ParsePatch(Reader r, SavedObject& o, std::uint32_t surfaceCount) {
    SavedPatch p;
    std::uint8_t hasNormals = 0;
    if (!r.U16Le(p.flags) || !r.F32Le(p.angle) || !r.U32Le(p.surface) || !r.U16Le(p.corners) ||
        !r.U8(hasNormals))
        return false;
    // Surface numbers start at 1, a patch needs at least three corners, and the flag byte must be
    // exactly 0 or 1.
    if (p.surface < 1 || p.surface > surfaceCount || p.corners < 3 || hasNormals > 1) return false;
    p.hasNormals = hasNormals == 1;
    // Each corner takes a 4-byte vertex index and, with normals, a 4-byte normal index. Five
    // corners with normals need 40 bytes.
    const std::size_t perCorner = p.hasNormals ? 8 : 4;
    if (r.Remaining() < perCorner * p.corners) return false;
    // This locates the patch in cornerVertices only. The normals table has no entries for patches
    // without normals, so the two tables are not parallel and Build walks the second with its own
    // cursor.
    p.firstCorner = static_cast<std::uint32_t>(o.cornerVertices.size());
    for (std::uint16_t i = 0; i < p.corners; ++i) {
        std::uint32_t v = 0;
        // The result needs no test, since the size check above covers every index of the patch.
        r.U32Le(v);
        // Vertex and normal indexes count from 0, unlike surface and coordinate system numbers.
        if (v >= o.vertices.size()) return false;
        o.cornerVertices.push_back(v);
    }
    // All vertex indexes come first and then all normal indexes; they are not interleaved by
    // corner.
    for (std::uint16_t i = 0; p.hasNormals && i < p.corners; ++i) {
        std::uint32_t n = 0;
        r.U32Le(n);
        if (n >= o.normals.size()) return false;
        o.cornerNormals.push_back(n);
    }
    o.patches.push_back(p);
    // True stands for a patch and false for a normal. Build replays this sequence to restore the
    // order in which they were made.
    o.patchOrder.push_back(true);
    return true;
}

// Reads the fixed fields, then all vertices, then the mixed list of normals and patches. Patches
// are checked against the vertices, so that order cannot change.
bool ParseObject(Reader r, std::uint32_t surfaceCount, std::uint32_t coorSysCount, SavedObject& o) {
    std::uint32_t vertexCount = 0, stride = 0, itemCount = 0;
    if (!r.U32Le(o.coorSys) || !r.F32Le(o.param) || !r.U16Le(o.flags) || !r.U32Le(vertexCount) ||
        !r.U32Le(stride))
        return false;
    // A stride above 12 is allowed so that a vertex can carry more data than its position.
    if (o.coorSys < 1 || o.coorSys > coorSysCount || stride < 12) return false;
    // Counts are trusted only as far as the bytes behind them reach.
    if (r.Remaining() / stride < vertexCount) return false;
    o.vertices.reserve(vertexCount);
    for (std::uint32_t i = 0; i < vertexCount; ++i) {
        Vec v;
        r.Vec3(v);
        // With a stride of 20 the 8 bytes after the position are passed over; with 12 nothing is.
        r.Skip(stride - 12);
        o.vertices.push_back(v);
    }
    // The smallest item is 5 bytes, a kind byte and an empty record's length word. Dividing the
    // bytes left, rather than multiplying the count, cannot overflow.
    if (!r.U32Le(itemCount) || r.Remaining() / 5 < itemCount) return false;
    o.patchOrder.reserve(itemCount);
    // Room for as many patches as the bytes can hold: reserved memory that
    // is never filled costs no pages, and growing would copy the tables.
    const std::size_t patchRoom = std::min<std::size_t>(itemCount, r.Remaining() / kPatchItemBytes);
    o.patches.reserve(patchRoom);
    // Allows four corners for each patch, but no more indexes than the remaining bytes could hold
    // at 4 bytes each. It is only a reservation, so patches with more corners still fit.
    o.cornerVertices.reserve(std::min(patchRoom * 4, r.Remaining() / 4));
    for (std::uint32_t i = 0; i < itemCount; ++i) {
        std::uint8_t kind = 0;
        if (!r.U8(kind)) return false;
        // Taking the record before looking at the kind moves the cursor past the item even when
        // its kind is unknown.
        std::optional<Reader> item = r.Record();
        if (!item) return false;
        if (kind == kItemNormal) {
            Vec n;
            if (!item->Vec3(n)) return false;
            o.normals.push_back(n);
            o.patchOrder.push_back(false);
        } else if (kind == kItemPatch) {
            if (!ParsePatch(*item, o, surfaceCount)) return false;
        }
        // Items of kinds added later are skipped.
    }
    return true;
}

// The fewest bytes a table's record can take, its length word included: a
// count is trusted only as far as records of that size reach, so a forged
// count cannot make the table larger than the file could fill.
constexpr std::size_t kMatrixBytes = 64;
// 109 bytes, with an empty name. If a field is added to or dropped from WriteSurface, this sum has
// to follow: too large a minimum would refuse good files.
constexpr std::size_t kSurfaceRecordBytes = 4 + 3 + 2 + 2 + 4 + 4 + 4 + kMatrixBytes + 16 + 4 + 2;
// 138 bytes: length word, parent, flags and two matrices.
constexpr std::size_t kCoorSysRecordBytes = 4 + 4 + 2 + 2 * kMatrixBytes;
// 49 bytes: length word, system number, two vectors, flags, two floats, three colour bytes and one
// last float.
constexpr std::size_t kLightRecordBytes = 4 + 4 + 12 + 12 + 2 + 4 + 4 + 3 + 4;

// Reads a count and then that many length-prefixed records, giving each to parse with its 0-based
// index and the element to fill. The first failure ends the table and leaves the later elements in
// their initial state.
template <typename T, typename Parse>
bool ParseTable(Reader r, std::size_t recordBytes, std::vector<T>& out, Parse parse) {
    std::uint32_t count = 0;
    // With 1000 bytes left in a light table, 1000 / 49 gives 20, so a count of 21 is refused
    // before anything is allocated.
    if (!r.U32Le(count) || r.Remaining() / recordBytes < count) return false;
    out.resize(count);
    for (std::uint32_t i = 0; i < count; ++i) {
        std::optional<Reader> record = r.Record();
        if (!record || !parse(*record, i, out[i])) return false;
    }
    return true;
}

}  // namespace

// ------------------------------------------------------------ surface types

Handle FindSameSurfType(const SceneDb& db, const SurfTypetag& def) {
    // Walks the live types in chain order and returns the first match, or 0 for none. Texture
    // fields count only for textured types, and index surfaces only for types both textured and
    // recursive, so differences in ignored fields do not prevent sharing.
    const bool textured = (def.flags & SURF_TEXTURED) != 0;
    const bool recursive = textured && (def.flags & SURF_RECURSIVE) != 0;
    for (Handle h = db.FirstSurfType(); h != 0;) {
        SurfTypetag live{};
        // A failed query also gives 0, which Build takes as no match and answers by defining a new
        // type.
        if (db.QrySurfType(h, &live, nullptr, nullptr) != kOk) return 0;
        bool same = live.red == def.red && live.green == def.green && live.blue == def.blue &&
                    live.flags == def.flags && live.reflection == def.reflection &&
                    live.shine == def.shine && live.transmission == def.transmission &&
                    live.bumpHeight == def.bumpHeight;
        if (same && textured) {
            // The copies give aligned matrices to compare. The comparison is by bits, so 0.0 and
            // -0.0 count as different.
            const Mat a = live.texMatrix, b = def.texMatrix;
            same = std::strncmp(live.fileName, def.fileName, sizeof def.fileName) == 0 &&
                   live.texCoorSys == def.texCoorSys && std::memcmp(a.m, b.m, sizeof a.m) == 0;
        }
        if (same && recursive)
            same = std::memcmp(live.indexSurf, def.indexSurf, sizeof def.indexSurf) == 0;
        if (same) return h;
        h = live.nextSurfType;
    }
    return 0;
}

// ------------------------------------------------------------------ header

Status ParseSceneHeader(std::span<const std::uint8_t, kSceneHeaderSize> header,
                        std::uint64_t& bodyLength) {
    Reader r(header);
    std::uint16_t version = 0, oldestReader = 0;
    // On a wrong magic the function leaves before bodyLength is written.
    if (!std::equal(kSceneMagic.begin(), kSceneMagic.end(), header.begin())) return kErrBadFile;
    r.Skip(4);
    r.U16Le(version);
    r.U16Le(oldestReader);
    r.U64Le(bodyLength);
    // A version pair that contradicts itself is damage; it is told apart from a sound file that is
    // merely too new, which the next test reports.
    if (version == 0 || oldestReader == 0 || oldestReader > version) return kErrBadFile;
    // The file's own version may exceed kSceneVersion as long as its oldest reader does not. Such
    // a file loads, with unknown chunks, unknown item kinds and trailing record bytes skipped.
    if (oldestReader > kSceneVersion) return kErrFileVersion;
    return kOk;
}

// Fills the image chunk by chunk and checks all cross references, so that Build can index its
// tables directly. After an error the image holds whatever was parsed until then and must not be
// built.
Status ParseSceneBody(std::span<const std::uint8_t> body, SceneImage& image, std::string* reason) {
    image = {};
    Reader r(body);
    bool haveCoorSys = false;
    const auto fail = [&](std::uint64_t at, const std::string& what) {
        // Offsets count from the start of the file, so the header size is added to the position in
        // the body.
        if (reason) *reason = what + " at byte " + std::to_string(kSceneHeaderSize + at);
        return kErrBadFile;
    };
    while (!r.AtEnd()) {
        const std::uint64_t header = r.Pos();
        const auto tagBytes = r.Take(4);
        std::uint64_t length = 0;
        // Comparing the length with the bytes left also makes the narrowing to size_t below
        // lossless.
        if (!tagBytes || !r.U64Le(length) || length > r.Remaining())
            return fail(header, "a chunk runs past the end of the scene");
        std::array<char, 4> tag;
        std::memcpy(tag.data(), tagBytes->data(), 4);
        const std::uint64_t start = kSceneHeaderSize + r.Pos();
        // The main cursor now stands at the next chunk, so a chunk whose tag matches none of the
        // branches is simply passed over.
        const Reader chunk(*r.Take(static_cast<std::size_t>(length)));
        // Both counts are taken before this chunk is parsed. They are final for lights and
        // objects, because those need the coordinate systems first and surfaces are refused after
        // them.
        const auto surfaces = static_cast<std::uint32_t>(image.surfaces.size());
        const auto coorSys = static_cast<std::uint32_t>(image.coorSys.size());
        bool ok = true;
        if (tag == kChunkSurfaces) {
            // Surfaces come first; their placement is checked against the
            // coordinate systems once those are read.
            ok = image.surfaces.empty() && !haveCoorSys &&
                 ParseTable(chunk, kSurfaceRecordBytes, image.surfaces,
                            [&](Reader rec, std::uint32_t, SavedSurface& s) {
                                // The table's size is not passed to the record parser, so these
                                // limits let nearly any number through; the loop after the table
                                // applies the real count.
                                return ParseSurface(rec, 0xFFFFFFFEu, 0xFFFFFFFEu, s);
                            });
            const auto count = static_cast<std::uint32_t>(image.surfaces.size());
            for (const SavedSurface& s : image.surfaces)
                for (const std::uint32_t i : IndexSurfaces(s.def))
                    if (i != kIndexSurfOwnColour && i != kIndexSurfHole && i > count) ok = false;
        } else if (tag == kChunkCoorSys) {
            ok = !haveCoorSys &&
                 ParseTable(chunk, kCoorSysRecordBytes, image.coorSys, ParseCoorSys) &&
                 !image.coorSys.empty();
            haveCoorSys = true;
            // Texture placements could not be checked while the surfaces were read. Zero passes
            // here as well.
            for (const SavedSurface& s : image.surfaces)
                if (s.def.texCoorSys > image.coorSys.size()) ok = false;
        } else if (tag == kChunkLights) {
            ok = haveCoorSys && image.lights.empty() &&
                 ParseTable(chunk, kLightRecordBytes, image.lights,
                            [&](Reader rec, std::uint32_t, SavedLight& l) {
                                return ParseLight(rec, coorSys, l);
                            });
        } else if (tag == kChunkObject) {
            SavedObject& o = image.objects.emplace_back();
            ok = haveCoorSys && ParseObject(chunk, surfaces, coorSys, o);
            // The payload's bounds within the file serve Build as the scale for its progress
            // reports.
            o.startOffset = start;
            o.endOffset = kSceneHeaderSize + r.Pos();
        }
        if (!ok) {
            std::string name(tag.data(), 4);
            // The tag may be arbitrary bytes, so those outside printable ASCII are replaced before
            // they reach the message.
            for (char& c : name)
                if (c < 32 || c > 126) c = '?';
            return fail(header, "chunk " + name + " is damaged");
        }
    }
    // Coordinate systems are the one chunk that must be present, so an empty body fails here too.
    return haveCoorSys ? kOk : fail(r.Pos(), "no coordinate systems before the end");
}

// ----------------------------------------------------------------- subtree

void SceneFile::ListSubtree(const SceneDb& db, Handle root, std::vector<Handle>& coorSys,
                            std::vector<Handle>& objects) {
    coorSys.clear();
    objects.clear();
    // Depth first without recursion: a hostile depth cannot exhaust the stack.
    std::vector<Handle> stack = {root};
    // Each system is listed before its children and a whole branch before the next one. A root R
    // with children A and B, where A has child C, gives R, A, C, B. Write relies on this for the
    // parent numbers.
    while (!stack.empty()) {
        const Handle h = stack.back();
        stack.pop_back();
        coorSys.push_back(h);
        const CoorSysItem& c = *db.Find<CoorSysItem>(h);
        for (Handle o = c.objects.first; o != 0; o = db.Find<ObjectItem>(o)->links.next)
            objects.push_back(o);
        // Children are pushed from last to first, so that the first one is popped next and the
        // siblings keep their order.
        for (Handle child = c.children.last; child != 0;
             child = db.Find<CoorSysItem>(child)->links.prev)
            stack.push_back(child);
    }
}

// The root must be a live handle. Handles are first gathered and numbered, then the chunks are
// written in the order the parser demands: surfaces, coordinate systems, lights, objects.
std::vector<std::uint8_t> SceneFile::Write(const SceneDb& db, Handle root, ProgressFn progress) {
    // Has to come before any normal is read, since the object loop stores their directions.
    db.SettleNormals();
    std::vector<Handle> coorSys, objects;
    ListSubtree(db, root, coorSys, objects);
    std::unordered_map<Handle, std::uint32_t> coorSysIndex;
    for (std::size_t i = 0; i < coorSys.size(); ++i)
        coorSysIndex[coorSys[i]] = static_cast<std::uint32_t>(i + 1);

    // The surface types the patches use, and those their index surfaces
    // name, in the engine's order.
    std::unordered_map<Handle, std::uint32_t> surfaceIndex;
    // A work list for following index surfaces from type to type. A handle enters only when first
    // added to surfaceIndex, so types that name each other or themselves do not loop for ever.
    std::vector<Handle> pending;
    for (const Handle o : objects)
        for (Handle p = db.Find<ObjectItem>(o)->patches.first; p != 0;) {
            const PatchItem& patch = *db.Find<PatchItem>(p);
            if (surfaceIndex.emplace(patch.surfType, 0).second) pending.push_back(patch.surfType);
            p = patch.links.next;
        }
    while (!pending.empty()) {
        const Handle s = pending.back();
        pending.pop_back();
        // Entries that match no live surface type, which can include the special values, are
        // passed over.
        for (const std::uint32_t named : IndexSurfaces(db.Find<SurfTypeItem>(s)->def))
            if (db.Find<SurfTypeItem>(named) != nullptr && surfaceIndex.emplace(named, 0).second)
                pending.push_back(named);
    }
    std::vector<Handle> surfaces;
    for (Handle s = db.FirstSurfType(); s != 0; s = db.Find<SurfTypeItem>(s)->links.next)
        if (surfaceIndex.count(s) != 0) {
            surfaces.push_back(s);
            // Replaces the provisional 0 with the final 1-based number. Were the types with
            // handles 40 and 12 chained in that order, they would become 1 and 2.
            surfaceIndex[s] = static_cast<std::uint32_t>(surfaces.size());
        }

    std::vector<std::uint8_t> bytes;
    ByteWriter w(bytes);
    w.Bytes(kSceneMagic.data(), kSceneMagic.size());
    // The first value is the file's version and the second the oldest reader that can load it.
    w.U16(kSceneVersion);
    w.U16(kSceneVersion);
    const std::size_t body = w.Begin64();

    w.Tag(kChunkSurfaces);
    std::size_t chunk = w.Begin64();
    w.U32(static_cast<std::uint32_t>(surfaces.size()));
    for (const Handle s : surfaces) {
        const SurfTypetag& d = db.Find<SurfTypeItem>(s)->def;
        std::array<std::uint32_t, 4> indexSurf{};
        for (int i = 0; i < 4; ++i) {
            const std::uint32_t named = d.indexSurf[i];
            const auto found = surfaceIndex.find(named);
            // A hole stays a hole, a saved type becomes its number in the file, and anything else
            // falls back to the surface's own colour.
            indexSurf[i] = named == kIndexSurfHole       ? kIndexSurfHole
                           : found != surfaceIndex.end() ? found->second
                                                         : kIndexSurfOwnColour;
        }
        // A texture system outside the saved subtree has no number and is written as 0.
        const auto place = coorSysIndex.find(d.texCoorSys);
        WriteSurface(w, d, place != coorSysIndex.end() ? place->second : 0, indexSurf);
    }
    w.End64(chunk);

    w.Tag(kChunkCoorSys);
    chunk = w.Begin64();
    w.U32(static_cast<std::uint32_t>(coorSys.size()));
    for (const Handle h : coorSys) {
        const CoorSysItem& c = *db.Find<CoorSysItem>(h);
        const std::size_t record = w.Begin32();
        // The root's live parent is not part of the file, so 0 marks where the caller of Build
        // attaches the tree.
        w.U32(h == root ? 0 : coorSysIndex.at(c.parent));
        w.U16(c.flags);
        w.Matrix(c.toParent);
        w.Matrix(c.fromParent);
        w.End32(record);
    }
    w.End64(chunk);

    w.Tag(kChunkLights);
    chunk = w.Begin64();
    // This is the offset of the count word, not a count. The lights hang in separate lists, one
    // for each system, so their total is known only after the walk and is patched in then.
    const std::size_t lightCount = w.Size();
    w.U32(0);
    std::uint32_t lights = 0;
    for (const Handle h : coorSys)
        for (Handle l = db.Find<CoorSysItem>(h)->lights.first; l != 0;) {
            const LightItem& light = *db.Find<LightItem>(l);
            WriteLight(w, coorSysIndex.at(h), light.def);
            ++lights;
            l = light.links.next;
        }
    for (int i = 0; i < 4; ++i)
        bytes[lightCount + i] = static_cast<std::uint8_t>(lights >> (8 * i));
    w.End64(chunk);

    // Both maps are per object and are cleared in the loop; declaring them here lets their storage
    // be reused.
    std::unordered_map<Handle, std::uint32_t> vertexIndex, normalIndex;
    for (const Handle h : objects) {
        const ObjectItem& o = *db.Find<ObjectItem>(h);
        w.Tag(kChunkObject);
        chunk = w.Begin64();
        w.U32(coorSysIndex.at(o.coorSys));
        w.F32(o.param);
        w.U16(o.flags);
        w.U32(o.vertices.count);
        // The stride: a position is three 4-byte floats.
        w.U32(12);
        vertexIndex.clear();
        vertexIndex.reserve(o.vertices.count);
        for (Handle v = o.vertices.first; v != 0;) {
            const VertexItem& vertex = *db.Find<VertexItem>(v);
            // The map's size before the insertion is the next free index, so vertices are numbered
            // from 0 in list order.
            vertexIndex.emplace(v, static_cast<std::uint32_t>(vertexIndex.size()));
            w.Vec3(vertex.position);
            v = vertex.links.next;
        }
        // The given normals and the patches merged by handle, which is the
        // order they were made in.
        const std::size_t itemCount = w.Size();
        w.U32(0);
        std::uint32_t items = 0;
        normalIndex.clear();
        Handle n = o.normals.first, p = o.patches.first;
        while (n != 0 || p != 0) {
            // Takes the lower handle of the two lists. Normals 5 and 9 with patch 7 come out as 5,
            // 7, 9.
            if (n != 0 && (p == 0 || n < p)) {
                const NormalItem& normal = *db.Find<NormalItem>(n);
                // Normals owned by a patch are left out here and are written only if a patch with
                // given normals points to them.
                if (normal.ownerPatch == 0) {
                    normalIndex.emplace(n, static_cast<std::uint32_t>(normalIndex.size()));
                    w.U8(kItemNormal);
                    const std::size_t record = w.Begin32();
                    w.Vec3(normal.direction);
                    w.End32(record);
                    ++items;
                }
                n = normal.links.next;
                continue;
            }
            const PatchItem& patch = *db.Find<PatchItem>(p);
            // Flat patches and those with engine normals store no normal indexes; Build then
            // passes a null normal array for them.
            const bool given = !patch.flat && !patch.engineNormals;
            // A patch may have been given normals another patch made; they
            // are stored as given ones, as they point now.
            if (given)
                for (const Corner& c : patch.corners) {
                    // Skips normals already written, including one shared by several corners. Each
                    // missing one goes out ahead of the patch item, because the parser accepts
                    // only normals it has already read.
                    if (normalIndex.count(c.normal) != 0) continue;
                    normalIndex.emplace(c.normal, static_cast<std::uint32_t>(normalIndex.size()));
                    w.U8(kItemNormal);
                    const std::size_t record = w.Begin32();
                    w.Vec3(db.Find<NormalItem>(c.normal)->direction);
                    w.End32(record);
                    ++items;
                }
            w.U8(kItemPatch);
            const std::size_t record = w.Begin32();
            w.U16(patch.defFlags);
            w.F32(patch.angle);
            w.U32(surfaceIndex.at(patch.surfType));
            w.U16(static_cast<std::uint16_t>(patch.corners.size()));
            w.U8(given ? 1 : 0);
            for (const Corner& c : patch.corners) w.U32(vertexIndex.at(c.vertex));
            if (given)
                for (const Corner& c : patch.corners) w.U32(normalIndex.at(c.normal));
            w.End32(record);
            if (++items % kProgressStep == 0) Report(progress, w.Size(), kProgressSaved);
            p = patch.links.next;
        }
        for (int i = 0; i < 4; ++i)
            bytes[itemCount + i] = static_cast<std::uint8_t>(items >> (8 * i));
        w.End64(chunk);
        Report(progress, w.Size(), kProgressSaved);
    }
    // The body length is closed last, as it spans every chunk.
    w.End64(body);
    return bytes;
}

// ------------------------------------------------------------------- build

namespace {

// What one load has made so far, deleted again unless the load completes.
class Undo {
   public:
    explicit Undo(SceneDb& db) : db_(db) {}
    Undo(const Undo&) = delete;
    Undo& operator=(const Undo&) = delete;
    // Deleting needs memory of its own (the deletion report's list). When it
    // runs out too, what was made stays rather than ending the program from
    // a destructor.
    ~Undo() {
        if (done_) return;
        try {
            // Only the root is recorded for the tree, because the load's other systems, lights and
            // objects all hang below it. It goes before the surface types its patches use, and
            // those go in the reverse of the order they were made.
            if (root_ != 0) db_.DelCoorSys(root_);
            for (auto s = surfaces_.rbegin(); s != surfaces_.rend(); ++s) db_.DelSurfType(*s);
        } catch (const std::bad_alloc&) {
        }
    }
    void Root(Handle h) { root_ = h; }
    // Only types this load defined belong here. A type found by FindSameSurfType may serve other
    // patches and must outlive a failed load.
    void Surface(Handle h) { surfaces_.push_back(h); }
    void Keep() { done_ = true; }

   private:
    SceneDb& db_;
    // Zero until the first system exists, so a failure before that deletes no tree.
    Handle root_ = 0;
    std::vector<Handle> surfaces_;
    bool done_ = false;
};

// Contents the engine refuses are damage in the file; running out of
// memory, handles or surface types is not.
Status AsLoadError(Status s) {
    switch (s) {
        case kErrOutOfMemory:
        case kErrOutOfHandles:
        case kErrNoMoreSurfTypes:
        case kErrBusy: return s;
        default: return kErrBadFile;
    }
}

bool TextureMissing(const SceneDb& db, Handle s) {
    SurfTypetag def{};
    BitmapInfotag header{};
    // The bitmap header starts zeroed, so a width still at 0 after the query means no bitmap is
    // there.
    db.QrySurfType(s, &def, &header, nullptr);
    return (def.flags & SURF_TEXTURED) != 0 && header.width == 0;
}

}  // namespace

// Runs in the order of dependence: systems, surface types, lights, then objects with their
// contents. It expects an image ParseSceneBody accepted, since indexes are used without new range
// checks. The two handle lists are meaningful only when kOk is returned.
Status SceneFile::Build(SceneDb& db, const SceneImage& image, Handle parent,
                        std::vector<Handle>& coorSys, std::vector<Handle>& objects,
                        bool& texturesMissing, ProgressFn progress) {
    if (db.Busy()) return kErrBusy;
    texturesMissing = false;
    // Lists run parallel to the image's tables, so file number k is found at k - 1.
    coorSys.assign(image.coorSys.size(), 0);
    objects.assign(image.objects.size(), 0);
    // From here on every early return removes what was made, until Keep is called at the end.
    Undo undo(db);

    for (std::size_t i = 0; i < image.coorSys.size(); ++i) {
        const SavedCoorSys& c = image.coorSys[i];
        const Handle up = c.parent == 0 ? parent : coorSys[c.parent - 1];
        // A bad handle for the first system means the caller's parent was wrong, not the file, so
        // that status is passed on unchanged.
        if (const Status s = db.AddCoorSys(up, c.toParent, c.fromParent, c.flags, &coorSys[i]);
            s != kOk)
            return i == 0 && s == kErrBadHandle ? s : AsLoadError(s);
        // Recorded as soon as it exists, so that a failure on the second system already removes
        // it.
        if (i == 0) undo.Root(coorSys[0]);
    }

    // Index surfaces may name any type of the file, later ones and the type
    // itself included: they are filled in once every type has a handle.
    std::vector<Handle> surfaces(image.surfaces.size(), 0);
    // Marks types with numbered index surfaces, which need the second pass.
    std::vector<bool> needsIndex(image.surfaces.size(), false);
    for (std::size_t i = 0; i < image.surfaces.size(); ++i) {
        SurfTypetag def = image.surfaces[i].def;
        def.texCoorSys = def.texCoorSys == 0 ? 0 : coorSys[def.texCoorSys - 1];
        std::array<std::uint32_t, 4> indexSurf = IndexSurfaces(def);
        for (std::uint32_t& named : indexSurf)
            if (named != kIndexSurfOwnColour && named != kIndexSurfHole) {
                needsIndex[i] = true;
                // Stands in until the named type has a handle.
                named = kIndexSurfOwnColour;
            }
        std::memcpy(def.indexSurf, indexSurf.data(), sizeof def.indexSurf);
        if (!needsIndex[i]) surfaces[i] = FindSameSurfType(db, def);
        if (surfaces[i] == 0) {
            if (const Status s = db.DefSurfType(&def, &surfaces[i]); s != kOk)
                return AsLoadError(s);
            undo.Surface(surfaces[i]);
        }
    }
    for (std::size_t i = 0; i < image.surfaces.size(); ++i) {
        if (needsIndex[i]) {
            SurfTypetag def{};
            // Starting from the type as it now stands, only the index surfaces are replaced.
            db.QrySurfType(surfaces[i], &def, nullptr, nullptr);
            for (int k = 0; k < 4; ++k) {
                const std::uint32_t named = image.surfaces[i].def.indexSurf[k];
                def.indexSurf[k] = named == kIndexSurfOwnColour || named == kIndexSurfHole
                                       ? named
                                       : surfaces[named - 1];
            }
            const Status s = db.ModSurfType(surfaces[i], &def);
            // A missing texture does not fail the load; it is reported through texturesMissing
            // instead.
            if (s != kOk && s != kErrTexturesMissing) return AsLoadError(s);
        }
        if (TextureMissing(db, surfaces[i])) texturesMissing = true;
    }

    for (const SavedLight& l : image.lights) {
        Handle h = 0;
        if (const Status s = db.AddLight(coorSys[l.coorSys - 1], &l.def, &h); s != kOk)
            return AsLoadError(s);
    }

    std::vector<Handle> vertices, normals, cornerVertices, cornerNormals;
    for (std::size_t i = 0; i < image.objects.size(); ++i) {
        const SavedObject& o = image.objects[i];
        Handle object = 0;
        if (const Status s = db.AddObject(coorSys[o.coorSys - 1], o.param, &object); s != kOk)
            return AsLoadError(s);
        objects[i] = object;
        // AddObject takes only the parameter, so the saved flags are set on the item directly.
        db.Find<ObjectItem>(object)->flags = o.flags;

        SceneDb::LoadSizes sizes;
        sizes.vertices = o.vertices.size();
        sizes.normals = o.normals.size();
        sizes.patches = o.patches.size();
        sizes.corners = o.cornerVertices.size();
        // Smooth patches saved without normals are allowed one more normal per corner: 100 such
        // quads add 400 to the reservation.
        for (const SavedPatch& p : o.patches)
            if ((p.flags & kDefSmooth) != 0 && !p.hasNormals) sizes.normals += p.corners;
        db.Reserve(sizes);

        // Saved vertices need no weld search: each was apart from those
        // before it when it was made, and those are still there. Ones a
        // forged file puts together merely stay apart. The object's weld
        // map is built when something is first welded to it.
        vertices.assign(o.vertices.size(), 0);
        for (std::size_t v = 0; v < o.vertices.size(); ++v)
            if (const Status s = db.AddDistinctVertex(object, o.vertices[v], &vertices[v]);
                s != kOk)
                return AsLoadError(s);
        // Zero marks a normal not yet made, which the corner loop tests for.
        normals.assign(o.normals.size(), 0);
        // Normals, patches and corner normals each have their own cursor, because patchOrder says
        // only which kind comes next.
        std::size_t nextNormal = 0, nextPatch = 0, nextCornerNormal = 0;
        for (const bool isPatch : o.patchOrder) {
            if (!isPatch) {
                if (const Status s =
                        db.AddNormal(object, o.normals[nextNormal], &normals[nextNormal]);
                    s != kOk)
                    return AsLoadError(s);
                ++nextNormal;
                continue;
            }
            const SavedPatch& p = o.patches[nextPatch++];
            cornerVertices.resize(p.corners);
            cornerNormals.resize(p.corners);
            for (std::uint16_t k = 0; k < p.corners; ++k) {
                // Goes from the corner's place in the shared table to the object's vertex index,
                // and from there to the live handle.
                cornerVertices[k] = vertices[o.cornerVertices[p.firstCorner + k]];
                if (p.hasNormals) {
                    const std::uint32_t n = o.cornerNormals[nextCornerNormal + k];
                    // Only normals made before the patch exist yet.
                    if (normals[n] == 0) return kErrBadFile;
                    cornerNormals[k] = normals[n];
                }
            }
            // Moves on only for patches with normals, just as ParsePatch added entries only for
            // those.
            if (p.hasNormals) nextCornerNormal += p.corners;
            // A saved patch is one patch: whole when it was made, so whole again.
            std::uint16_t count = 1;
            Handle made = 0;
            if (const Status s =
                    db.DefPatch(object, p.corners, p.flags, p.angle, cornerVertices.data(),
                                p.hasNormals ? cornerNormals.data() : nullptr,
                                surfaces[p.surface - 1], &count, &made);
                s != kOk)
                return AsLoadError(s);
            // Scales the patches done to the object's byte range. For a range of 1,000,000 to
            // 5,000,000 and 65,536 of 131,072 patches, it reports 3,000,000.
            if (nextPatch % kProgressStep == 0)
                Report(progress,
                       o.startOffset + (o.endOffset - o.startOffset) * nextPatch / o.patches.size(),
                       kProgressLoaded);
        }
        Report(progress, o.endOffset, kProgressLoaded);
    }
    // Must stay after the last step that can fail, since nothing is rolled back once it has run.
    undo.Keep();
    return kOk;
}

}  // namespace engine
