#pragma once

#include <geometry/records.h>
#include <maths/maths.h>

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace editor {

class CPlexaDoc;

// One flat, little-endian buffer of objects taken from a scene document:
// each touched object's header, its transform into the reference coordinate
// system, its name, its selected vertices, the normals of its selected
// patches and those patches; then the table of the surface types the patches
// use. The clipboard, the undo of Cut and the tools' archives all use it.
// Owns its buffer; remembers the document it was taken from, which may go
// first (ForgetDocument), so that recreating in place then fails instead of
// touching a closed scene.
class Snapshot {
   public:
    // The selection of every object of the document, relative to
    // `reference` (the document's current coordinate system). In cut mode
    // what is taken leaves the scene.
    static std::unique_ptr<Snapshot> OfSelection(CPlexaDoc& document, geometry::Handle reference,
                                                 bool cut);
    // The selected parts of one object, in its own coordinate system.
    static std::unique_ptr<Snapshot> OfObject(CPlexaDoc& document, geometry::Handle object,
                                              bool cut);
    // Bytes from elsewhere; Check says whether they can be recreated.
    static std::unique_ptr<Snapshot> FromBytes(std::vector<std::uint8_t> bytes,
                                               CPlexaDoc* document);

    Snapshot(const Snapshot&) = delete;
    Snapshot& operator=(const Snapshot&) = delete;

    // Bytes in use; 0 when the snapshot is empty or lost its buffer.
    std::uint32_t Size() const { return static_cast<std::uint32_t>(data_.size()); }
    std::span<const std::uint8_t> Bytes() const { return data_; }
    std::uint32_t ObjectCount() const;
    CPlexaDoc* Document() const { return document_; }
    void ForgetDocument() { document_ = nullptr; }

    // Empty when every count, length and index of the buffer agrees with its
    // size; else what is wrong, naming the object or table entry.
    std::string Check() const;

    // Makes the snapshot's objects anew. With `target` not 0, in that
    // coordinate system of `targetDocument`, carried by the stored
    // transforms, with surface types defined anew; with 0, each back in the
    // coordinate system it came from in the snapshot's own document, with
    // the surface types it had. `made` receives the first handles; `count`
    // becomes the number of objects made, at most made.size(). False when
    // the buffer fails Check (nothing is made) or recreation stops early
    // (what was made stays).
    bool Recreate(geometry::Handle target, CPlexaDoc* targetDocument,
                  std::span<geometry::Handle> made, std::uint32_t& count) const;

   private:
    class Writer;
    struct Layout;

    explicit Snapshot(CPlexaDoc* document) : document_(document) {}
    bool Parse(Layout& layout, std::string& error) const;

    std::vector<std::uint8_t> data_;
    CPlexaDoc* document_;  // the document taken from, or null when it has gone
};

}  // namespace editor
