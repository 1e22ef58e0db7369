// LightWave objects are IFF FORMs, big-endian. LWOB (and its layered form
// LWLO) names surfaces in SRFS and gives polygons 1-based surface numbers;
// LWO2 names them in TAGS, assigns them per polygon in PTAG, indexes points
// with variable-length VX numbers, and names images through CLIP chunks.

#include "lightwave.h"

#include <maths/angles.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <map>
#include <optional>

#include "byte_reader.h"

namespace engine {
namespace {

// Thrown from any depth of the parse and caught in ReadLightWave, which turns it into an LwError.
// The pointer must lie within the input, because the handler subtracts the start of the data from
// it to get a file offset.
struct ParseError {
    std::string reason;
    const std::uint8_t* at = nullptr;  // the byte it names; null: the chunk being read
};

[[noreturn]] void Throw(std::string reason, const std::uint8_t* at = nullptr) {
    throw ParseError{std::move(reason), at};
}

// Checked reads that end the parse with a reason naming the chunk.
class Chunk {
   public:
    // The span is kept beside the reader so that Here can turn a position into a pointer into the
    // input. The what pointer is stored without copying the text, so it must outlive the chunk;
    // the callers pass string literals.
    Chunk(std::span<const std::uint8_t> data, const char* what)
        : data_(data), in_(data), what_(what) {}

    std::size_t Remaining() const { return in_.Remaining(); }
    bool AtEnd() const { return in_.AtEnd(); }

    std::uint8_t U8() {
        std::uint8_t v = 0;
        if (!in_.U8(v)) Truncated();
        return v;
    }
    std::uint16_t U16() {
        std::uint16_t v = 0;
        if (!in_.U16Be(v)) Truncated();
        return v;
    }
    std::uint32_t U32() {
        std::uint32_t v = 0;
        if (!in_.U32Be(v)) Truncated();
        return v;
    }
    float F32() {
        float v = 0;
        if (!in_.F32Be(v)) Truncated();
        // Infinities and NaNs become 0, so no later arithmetic or comparison has to allow for
        // them.
        return std::isfinite(v) ? v : 0.0f;
    }
    // A VX index: two bytes, or four when the first is 0xFF (24-bit index).
    std::uint32_t Vx() {
        // Bytes 01 02 give 258, and FF 01 00 00 gives 65536. As a first byte of 0xFF marks the
        // long form, the short form stops at 0xFEFF.
        std::uint8_t first = 0;
        if (!in_.U8(first)) Truncated();
        if (first != 0xFF) {
            std::uint8_t second = 0;
            if (!in_.U8(second)) Truncated();
            return (std::uint32_t{first} << 8) | second;
        }
        std::uint8_t b[3] = {};
        for (std::uint8_t& x : b)
            if (!in_.U8(x)) Truncated();
        return (std::uint32_t{b[0]} << 16) | (std::uint32_t{b[1]} << 8) | b[2];
    }
    // A NUL-terminated name padded to an even length.
    std::string Name() {
        std::string out;
        for (;;) {
            std::uint8_t c = 0;
            if (!in_.U8(c)) Throw(std::string("unterminated name in ") + what_, Here());
            if (c == 0) break;
            out.push_back(static_cast<char>(c));
        }
        // The NUL counts towards the even length, so it is names of even length that carry a pad
        // byte: "ab" takes 4 bytes and so does "abc". A pad missing at the very end of the chunk
        // is accepted.
        if (out.size() % 2 == 0 && !in_.AtEnd()) in_.Skip(1);
        return out;
    }
    // A sub-chunk with a 16-bit size, padded to an even length.
    std::pair<std::uint32_t, Chunk> Sub(const char* what) {
        const std::uint32_t id = U32();
        const std::uint16_t size = U16();
        const auto body = in_.Take(size);
        // A failed Take does not move the cursor, so it still stands just after the 4-byte id and
        // 2-byte size. Going back 6 makes the error point at the sub-chunk's header.
        if (!body) Throw(std::string(what) + " runs past the end of its " + what_, Here() - 6);
        if (size % 2 == 1 && !in_.AtEnd()) in_.Skip(1);
        // The new chunk views the same input bytes, so error positions found inside nested
        // sub-chunks still convert to file offsets.
        return {id, Chunk(*body, what)};
    }

   private:
    const std::uint8_t* Here() const { return data_.data() + in_.Pos(); }
    [[noreturn]] void Truncated() const { Throw(std::string(what_) + " truncated", Here()); }

    std::span<const std::uint8_t> data_;
    ByteReader in_;
    const char* what_;
};

// About 1.562 radians. LwobSurface uses it when smoothing is switched on without a positive angle.
constexpr float kDefaultSmoothing = 89.5f * static_cast<float>(maths::kPi) / 180.0f;  // LightWave's own default

// An image a surface names through a CLIP index, resolved once every CLIP is read.
struct ClipUse {
    // An index rather than a reference, because the surface list can still grow and move before
    // Finish uses this.
    std::uint32_t surface;
    std::uint32_t clip;
    bool colour;      // the colour channel of an image block
    bool reflection;  // RIMG
};

// Walks the chunks of one FORM in file order and gathers the object in out_. Chunks depend on
// earlier ones: points and polygons join the latest layer, and PTAG refers to the latest POLS.
// Links that may point forward, such as image clips and point numbers, wait for Finish. Chunks
// with unknown ids are stepped over. One Parser serves one Parse call, since the result is moved
// out and the tables are not reset.
class Parser {
   public:
    LwObject Parse(std::span<const std::uint8_t> data) {
        ByteReader file(data);
        std::uint32_t form = 0, formSize = 0, type = 0;
        if (!file.U32Be(form) || form != FourCc("FORM")) Throw("not an IFF file");
        if (!file.U32Be(formSize) || !file.U32Be(type)) Throw("header truncated");
        if (type == FourCc("LWO2")) {
            out_.lwo2 = true;
        } else if (type != FourCc("LWOB") && type != FourCc("LWLO")) {
            Throw("not a LightWave object");
        }
        // formSize includes the type word already read, hence the 4 taken off. Testing for less
        // than 4 first keeps that subtraction from wrapping.
        if (formSize < 4 || formSize - 4 > file.Remaining()) Throw("file truncated");
        const std::size_t end = file.Pos() + formSize - 4;
        // Fewer than 8 bytes left cannot hold a chunk header, so such a tail is ignored.
        while (file.Pos() + 8 <= end) {
            std::uint32_t id = 0, size = 0;
            // Set before the header is read, so an error without a position of its own is reported
            // at this chunk's id.
            chunk_ = data.data() + file.Pos();
            file.U32Be(id);
            file.U32Be(size);
            // The loop condition guarantees that the cursor is not past end after the two header
            // reads, so the subtraction cannot wrap.
            if (size > end - file.Pos())
                Throw("chunk " + IdText(id) + " runs past the end of the file");
            const auto body = *file.Take(size);
            // The pad byte is outside the stated size. Without this skip, the next id would be
            // read one byte early.
            if (size % 2 == 1 && file.Pos() < end) file.Skip(1);
            if (out_.lwo2)
                Lwo2Chunk(id, body);
            else
                LwobChunk(id, body);
        }
        chunk_ = nullptr;  // what Finish finds belongs to no one chunk
        Finish();
        return std::move(out_);
    }

    // The header of the chunk being read; null outside the chunks.
    const std::uint8_t* ChunkStart() const { return chunk_; }

   private:
    static std::string IdText(std::uint32_t id) {
        std::string s(4, ' ');
        for (int i = 0; i < 4; ++i) {
            const char c = static_cast<char>((id >> (24 - 8 * i)) & 0xFF);
            // Bytes outside printable ASCII become '?', so a damaged id cannot put control
            // characters into the error message.
            s[i] = c >= 32 && c < 127 ? c : '?';
        }
        return s;
    }

    LwLayer& Layer() {
        // Files may hold points or polygons with no LAYR chunk before them; those go into a layer
        // numbered 0 made here. The returned reference lasts until the next NewLayer call.
        if (out_.layers.empty()) NewLayer(0);
        return out_.layers.back();
    }
    void NewLayer(std::uint16_t number) {
        LwLayer layer;
        layer.number = number;
        // A layer is a range within the shared point and polygon lists. It starts at their current
        // ends, and the counts are filled in as PNTS and POLS chunks arrive.
        layer.firstPoint = static_cast<std::uint32_t>(out_.points.size());
        layer.firstPolygon = static_cast<std::uint32_t>(out_.polygons.size());
        out_.layers.push_back(layer);
    }

    std::uint32_t SurfaceNamed(const std::string& name) {
        // The index offered is the slot the new surface will take, so the push below must follow
        // at once. A name already known returns its existing index and adds nothing.
        const auto [it, added] =
            surfaceIndex_.try_emplace(name, static_cast<std::uint32_t>(out_.surfaces.size()));
        if (added) {
            out_.surfaces.push_back(LwSurface{});
            out_.surfaces.back().name = name;
        }
        return it->second;
    }

    void ReadPoints(std::span<const std::uint8_t> body) {
        Chunk in(body, "PNTS");
        LwLayer& layer = Layer();
        // A point is three 4-byte floats, so any other size would leave a partial point at the
        // end.
        if (body.size() % 12 != 0) Throw("PNTS size is not a multiple of 12");
        out_.points.reserve(out_.points.size() + body.size() / 12);
        while (!in.AtEnd()) {
            const float x = in.F32(), y = in.F32(), z = in.F32();
            out_.points.push_back({x, y, z});
        }
        // Counted from the layer's first point, so a second PNTS chunk in the same layer extends
        // the count rather than replacing it.
        layer.pointCount = static_cast<std::uint32_t>(out_.points.size() - layer.firstPoint);
    }

    void LwobChunk(std::uint32_t id, std::span<const std::uint8_t> body) {
        if (id == FourCc("LAYR")) {
            Chunk in(body, "LAYR");
            const std::uint16_t number = in.U16();
            in.U16();  // flags
            NewLayer(number);
            out_.layers.back().name = in.AtEnd() ? std::string() : in.Name();
        } else if (id == FourCc("PNTS")) {
            ReadPoints(body);
        } else if (id == FourCc("SRFS")) {
            Chunk in(body, "SRFS");
            while (!in.AtEnd()) {
                // Names are kept even when repeated: polygons count them by position.
                const std::string name = in.Name();
                // For a repeated name, try_emplace keeps the first index while the list still
                // gains a slot. With names A, A, B, surface number 3 is therefore B, and looking
                // up A by name finds the first.
                surfaceIndex_.try_emplace(name, static_cast<std::uint32_t>(out_.surfaces.size()));
                out_.surfaces.push_back(LwSurface{});
                out_.surfaces.back().name = name;
            }
        } else if (id == FourCc("POLS")) {
            Chunk in(body, "POLS");
            LwLayer& layer = Layer();
            while (!in.AtEnd()) {
                LwPolygon polygon;
                const std::uint16_t count = in.U16();
                polygon.points.resize(count);
                // File indexes count from the layer's own first point and are stored as indexes
                // into the shared list. Their upper limit is checked in Finish, as more points may
                // still come.
                for (std::uint32_t& p : polygon.points) p = layer.firstPoint + in.U16();
                auto surface = static_cast<std::int16_t>(in.U16());
                if (surface < 0) {
                    // Detail polygons follow; they are ordinary polygons here.
                    surface = static_cast<std::int16_t>(-surface);
                    // The number of detail polygons is read only to step over it; the loop then
                    // takes those polygons one by one.
                    in.U16();
                }
                // Number 1 is index 0, and 0 means no surface. A number beyond the list is stored
                // here and cleared in Finish, which lets SRFS come after POLS.
                polygon.surface =
                    surface > 0 ? static_cast<std::uint32_t>(surface - 1) : kLwNoSurface;
                out_.polygons.push_back(std::move(polygon));
            }
            layer.polygonCount =
                static_cast<std::uint32_t>(out_.polygons.size() - layer.firstPolygon);
        } else if (id == FourCc("SURF")) {
            LwobSurface(body);
        }
    }

    void LwobSurface(std::span<const std::uint8_t> body) {
        Chunk in(body, "SURF");
        // A surface not listed in SRFS is created here. The reference holds through the loop
        // because nothing in it adds surfaces.
        LwSurface& s = out_.surfaces[SurfaceNamed(in.Name())];
        s.defined = true;
        // The flag and the angle arrive in separate sub-chunks in either order, so both are held
        // until the loop ends.
        bool smooth = false;
        float angle = 0.0f;
        std::uint32_t texture = 0;  // the channel the texture sub-chunks now describe
        while (!in.AtEnd()) {
            auto entry = in.Sub("surface parameter");
            const std::uint32_t id = entry.first;
            Chunk& sub = entry.second;
            // Fixed point with 256 as one: 128 gives 0.5.
            auto fraction = [&sub] { return sub.U16() / 256.0f; };
            if (id == FourCc("COLR")) {
                for (float& c : s.colour) c = sub.U8() / 255.0f;
            } else if (id == FourCc("FLAG")) {
                smooth = (sub.U16() & 4) != 0;
            } else if (id == FourCc("DIFF")) {
                s.diffuse = fraction();
            } else if (id == FourCc("LUMI")) {
                s.luminosity = fraction();
            } else if (id == FourCc("SPEC")) {
                s.specular = fraction();
            } else if (id == FourCc("REFL")) {
                s.reflection = fraction();
            } else if (id == FourCc("TRAN")) {
                s.transparency = fraction();
            } else if (id == FourCc("VDIF")) {
                // The V forms carry the same values as floats and write the same fields as the
                // integer forms, so whichever comes later in the chunk wins.
                s.diffuse = sub.F32();
            } else if (id == FourCc("VLUM")) {
                s.luminosity = sub.F32();
            } else if (id == FourCc("VSPC")) {
                s.specular = sub.F32();
            } else if (id == FourCc("VRFL")) {
                s.reflection = sub.F32();
            } else if (id == FourCc("VTRN")) {
                s.transparency = sub.F32();
            } else if (id == FourCc("GLOS")) {
                // 16, 64, 256 and 1024 are the low to very high settings; they
                // land on 0.4, 0.6, 0.8 and 1.0 of the newer 0..1 scale.
                const std::uint16_t g = sub.U16();
                // A setting of 64 gives log2 = 6 and so 0.6. Settings above 1024 would pass 1 and
                // are clamped, and 0, which has no logarithm, is handled apart.
                s.glossiness = g == 0 ? 0.0f : std::clamp(std::log2(float(g)) / 10.0f, 0.0f, 1.0f);
            } else if (id == FourCc("SMAN")) {
                angle = sub.F32();
            } else if (id == FourCc("RIND")) {
                s.refractiveIndex = sub.F32();
            } else if (id == FourCc("RIMG")) {
                s.reflectionImage = ImageName(sub.Name());
                AddImage(s, s.reflectionImage);
            } else if (id == FourCc("CTEX") || id == FourCc("DTEX") || id == FourCc("STEX") ||
                       id == FourCc("RTEX") || id == FourCc("TTEX") || id == FourCc("LTEX") ||
                       id == FourCc("BTEX")) {
                // Stays in force until the next texture sub-chunk, so a TIMG belongs to the
                // texture opened before it.
                texture = id;
            } else if (id == FourCc("TIMG")) {
                const std::string name = ImageName(sub.Name());
                // The first non-empty image of a CTEX texture becomes the colour image. Images of
                // the other textures are only added to the list.
                if (texture == FourCc("CTEX") && s.colourImage.empty()) s.colourImage = name;
                AddImage(s, name);
            }
        }
        // With the flag clear the result is 0 even if an angle was given. With it set, a zero or
        // negative angle gives the default.
        s.smoothingAngle = smooth ? (angle > 0.0f ? angle : kDefaultSmoothing) : 0.0f;
    }

    // LightWave writes "(none)" for an image slot left empty.
    static std::string ImageName(std::string name) {
        return name == "(none)" ? std::string() : name;
    }
    static void AddImage(LwSurface& s, const std::string& name) {
        if (name.empty()) return;
        // Duplicates are dropped and first-seen order is kept.
        for (const std::string& n : s.imageNames)
            if (n == name) return;
        s.imageNames.push_back(name);
    }

    void Lwo2Chunk(std::uint32_t id, std::span<const std::uint8_t> body) {
        if (id == FourCc("TAGS")) {
            Chunk in(body, "TAGS");
            while (!in.AtEnd()) tags_.push_back(in.Name());
        } else if (id == FourCc("LAYR")) {
            Chunk in(body, "LAYR");
            const std::uint16_t number = in.U16();
            in.U16();  // flags
            NewLayer(number);
            LwLayer& layer = out_.layers.back();
            for (float& p : layer.pivot) p = in.F32();
            layer.name = in.Name();
            // The parent field may be absent, in which case layer.parent keeps its initial value.
            // 0xFFFF is stored as -1.
            if (in.Remaining() >= 2) {
                const std::uint16_t parent = in.U16();
                layer.parent = parent == 0xFFFF ? -1 : parent;
            }
        } else if (id == FourCc("PNTS")) {
            ReadPoints(body);
        } else if (id == FourCc("POLS")) {
            Chunk in(body, "POLS");
            LwLayer& layer = Layer();
            const std::uint32_t type = in.U32();
            const LwPolygonKind kind = type == FourCc("FACE")   ? LwPolygonKind::kFace
                                       : type == FourCc("PTCH") ? LwPolygonKind::kPatch
                                                                : LwPolygonKind::kOther;
            // Remembered for the PTAG chunks that follow, whose polygon numbers start again at 0
            // with each POLS.
            polsFirst_ = out_.polygons.size();
            while (!in.AtEnd()) {
                LwPolygon polygon;
                polygon.kind = kind;
                // The low ten bits hold the count, so a polygon has at most 1023 points: 0x0403
                // means 3.
                polygon.points.resize(in.U16() & 0x03FF);  // the top six bits are flags
                for (std::uint32_t& p : polygon.points) p = layer.firstPoint + in.Vx();
                out_.polygons.push_back(std::move(polygon));
            }
            layer.polygonCount =
                static_cast<std::uint32_t>(out_.polygons.size() - layer.firstPolygon);
        } else if (id == FourCc("PTAG")) {
            Chunk in(body, "PTAG");
            // Other kinds of tag are skipped, as only surface assignments are kept.
            if (in.U32() != FourCc("SURF")) return;
            // Polygon numbers count from the start of the latest POLS chunk.
            const std::size_t polsCount = out_.polygons.size() - polsFirst_;
            while (!in.AtEnd()) {
                const std::uint32_t polygon = in.Vx();
                const std::uint16_t tag = in.U16();
                // An entry for a polygon that does not exist is ignored rather than ending the
                // parse. If a polygon is named twice, the later entry wins.
                if (polygon < polsCount)
                    out_.polygons[polsFirst_ + polygon].surface = TagSurface(tag);
            }
        } else if (id == FourCc("CLIP")) {
            Chunk in(body, "CLIP");
            const std::uint32_t index = in.U32();
            while (!in.AtEnd()) {
                auto [subId, sub] = in.Sub("CLIP parameter");
                // Only still images are recorded. An index used again takes the newer name, and
                // clips of other kinds leave no entry, so Finish passes over their uses.
                if (subId == FourCc("STIL")) clips_[index] = sub.Name();
            }
        } else if (id == FourCc("SURF")) {
            Lwo2Surface(body);
        }
    }

    // Surfaces are made for tags on first use, so tags that are not
    // surfaces (part names, for instance) never become surfaces.
    std::uint32_t TagSurface(std::uint16_t tag) {
        if (tag >= tags_.size()) return kLwNoSurface;
        // Resized on each growth of tags_, since another TAGS chunk may have added names since the
        // last call. New slots start as not yet looked up.
        if (tagSurface_.size() < tags_.size()) tagSurface_.resize(tags_.size(), kLwNoSurface);
        // The lookup by name runs once per tag. Tags with equal text, or a SURF chunk of that name
        // read earlier, lead to the same surface.
        if (tagSurface_[tag] == kLwNoSurface) tagSurface_[tag] = SurfaceNamed(tags_[tag]);
        return tagSurface_[tag];
    }

    void Lwo2Surface(std::span<const std::uint8_t> body) {
        Chunk in(body, "SURF");
        const std::uint32_t index = SurfaceNamed(in.Name());
        in.Name();  // the surface it was derived from; its values are already copied in
        LwSurface& s = out_.surfaces[index];
        s.defined = true;
        while (!in.AtEnd()) {
            auto [id, sub] = in.Sub("surface parameter");
            if (id == FourCc("COLR")) {
                // Here the colour is three floats, not the three bytes of the older form. Bytes
                // after them in the sub-chunk are left unread, and the next Sub call still starts
                // in the right place.
                for (float& c : s.colour) c = sub.F32();
            } else if (id == FourCc("DIFF")) {
                s.diffuse = sub.F32();
            } else if (id == FourCc("LUMI")) {
                s.luminosity = sub.F32();
            } else if (id == FourCc("SPEC")) {
                s.specular = sub.F32();
            } else if (id == FourCc("GLOS")) {
                s.glossiness = sub.F32();
            } else if (id == FourCc("REFL")) {
                s.reflection = sub.F32();
            } else if (id == FourCc("TRAN")) {
                s.transparency = sub.F32();
            } else if (id == FourCc("RIND")) {
                s.refractiveIndex = sub.F32();
            } else if (id == FourCc("SMAN")) {
                s.smoothingAngle = std::max(sub.F32(), 0.0f);
            } else if (id == FourCc("RIMG")) {
                // The CLIP chunk may come later in the file, so only its index is noted for now.
                clipUses_.push_back({index, sub.Vx(), false, true});
            } else if (id == FourCc("BLOK")) {
                Block(index, sub);
            }
        }
    }

    // A texture block: its first sub-chunk is the header (IMAP for an image
    // map) holding an ordinal and the channel; IMAG names the CLIP.
    void Block(std::uint32_t surface, Chunk& in) {
        // The chunk is taken by reference and read to its end, except that an empty block or one
        // whose header is not IMAP returns early. The caller has already stepped over the whole
        // block, so stopping early does not disturb it.
        if (in.AtEnd()) return;
        auto [headerId, header] = in.Sub("texture block");
        if (headerId != FourCc("IMAP")) return;
        header.Name();  // ordinal: sorts layered blocks
        // A header without a CHAN entry counts as a colour texture.
        std::uint32_t channel = FourCc("COLR");
        while (!header.AtEnd()) {
            auto [id, sub] = header.Sub("texture block header");
            if (id == FourCc("CHAN")) channel = sub.U32();
        }
        while (!in.AtEnd()) {
            auto [id, sub] = in.Sub("texture block");
            if (id == FourCc("IMAG"))
                clipUses_.push_back({surface, sub.Vx(), channel == FourCc("COLR"), false});
        }
    }

    void Finish() {
        for (const ClipUse& use : clipUses_) {
            const auto clip = clips_.find(use.clip);
            // A clip that was never defined or has an empty name is dropped without an error,
            // leaving the surface without that image.
            if (clip == clips_.end() || clip->second.empty()) continue;
            LwSurface& s = out_.surfaces[use.surface];
            // Uses are visited in file order, so the first one that resolves gives the colour
            // image. The reflection image works the same way, and both also join the list of
            // names.
            if (use.colour && s.colourImage.empty()) s.colourImage = clip->second;
            if (use.reflection && s.reflectionImage.empty()) s.reflectionImage = clip->second;
            AddImage(s, clip->second);
        }
        // Callers can count on at least one layer, even for a file without geometry.
        if (out_.layers.empty()) NewLayer(0);
        for (std::size_t l = 0; l < out_.layers.size(); ++l) {
            const LwLayer& layer = out_.layers[l];
            // Added in 64 bits so that the sum cannot wrap and let a bad index through.
            const std::uint64_t pointEnd = std::uint64_t{layer.firstPoint} + layer.pointCount;
            for (std::uint32_t i = 0; i < layer.polygonCount; ++i) {
                LwPolygon& polygon = out_.polygons[layer.firstPolygon + i];
                // Checked only now because a POLS chunk may come before its layer's PNTS. The
                // message counts within the layer: with firstPoint 100, 5 points and index 105, it
                // says point 5 of 5.
                for (const std::uint32_t p : polygon.points)
                    if (p >= pointEnd)
                        Throw("polygon " + std::to_string(layer.firstPolygon + i) +
                              " names point " + std::to_string(p - layer.firstPoint) + " of " +
                              std::to_string(layer.pointCount));
                // A bad surface number costs the polygon its surface, while a bad point number
                // ends the parse, as there is no point to use in its place.
                if (polygon.surface != kLwNoSurface && polygon.surface >= out_.surfaces.size())
                    polygon.surface = kLwNoSurface;
            }
        }
    }

    // Moved out at the end of Parse.
    LwObject out_;
    std::vector<std::string> tags_;
    std::map<std::uint32_t, std::string> clips_;
    std::vector<ClipUse> clipUses_;
    // Surface index for each tag, or kLwNoSurface until TagSurface is first asked for it.
    std::vector<std::uint32_t> tagSurface_;
    std::map<std::string, std::uint32_t> surfaceIndex_;
    // Index in out_.polygons of the first polygon from the latest LWO2 POLS chunk.
    std::size_t polsFirst_ = 0;
    const std::uint8_t* chunk_ = nullptr;
};

}  // namespace

LwResult ReadLightWave(std::span<const std::uint8_t> data) {
    // Declared outside the try block so that the handler can still ask it which chunk was being
    // read.
    Parser parser;
    try {
        return parser.Parse(data);
    } catch (const ParseError& e) {
        // The exact byte is preferred, then the header of the current chunk. Errors in the file
        // header or from Finish may have neither and report kLwNoOffset.
        const std::uint8_t* at = e.at != nullptr ? e.at : parser.ChunkStart();
        return LwError{"LightWave: " + e.reason,
                       at != nullptr ? static_cast<std::size_t>(at - data.data()) : kLwNoOffset};
    }
}

LwResult ReadLightWaveFile(const std::filesystem::path& path) {
    std::error_code ec;
    const std::uintmax_t size = std::filesystem::file_size(path, ec);
    if (ec) return LwError{"cannot open " + path.string()};
    // The limit of 1 GiB is checked before the buffer is allocated.
    if (size > (std::uintmax_t{1} << 30)) return LwError{"file too large: " + path.string()};
    std::ifstream file(path, std::ios::binary);
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
    file.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // The file could shrink between the size query and the read, so a short read is refused rather
    // than parsed with zeros at the end.
    if (!file || file.gcount() != static_cast<std::streamsize>(bytes.size()))
        return LwError{"cannot read " + path.string()};
    return ReadLightWave(bytes);
}

}  // namespace engine
