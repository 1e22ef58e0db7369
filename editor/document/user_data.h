#pragma once

#include <geometry/records.h>

#include <cstdint>
#include <functional>
#include <unordered_map>

class QWidget;

namespace editor {

// Who owns a user-data block: 0 for the editor's own records and marks,
// otherwise the address of the tool that added it (pointer-sized, so a tool
// address is never cut).
using OwnerKey = std::uintptr_t;
inline constexpr OwnerKey kEditorOwner = 0;

// The chains of user-data blocks the editor hangs on engine handles. The
// engine keeps only a 32-bit user value per handle, too small for an address
// on this platform, so the value is a key into heads_, which names the
// chain's head block. A key is issued when a handle gets its first block and
// dropped with its last; keys count up and are not reused while the program
// runs, so a stale key misses instead of naming another chain.
//
// Blocks come from the editor's block allocator; each is freed by Remove or
// by the deletion notification (OnHandleDeleted), which also hands the
// editor's item records to their document. The data areas are 8-byte aligned
// and not cleared.
class UserDataChains {
   public:
    // The editor-side work for one owner-0 block of a handle being deleted:
    // the data area, the handle and its kind. Runs before the block is freed.
    using EditorBlockGone =
        std::function<void(void* data, geometry::Handle handle, HandleType kind)>;

    UserDataChains() = default;
    ~UserDataChains();
    UserDataChains(const UserDataChains&) = delete;
    UserDataChains& operator=(const UserDataChains&) = delete;

    // Where message 1027 boxes go when a block cannot be had (may be null).
    void SetMessageOwner(QWidget* owner) { messageOwner_ = owner; }
    void SetEditorBlockGone(EditorBlockGone onGone) { editorBlockGone_ = std::move(onGone); }

    // A new head block with a data area of `size` bytes; null when the
    // engine does not know the item, or when memory runs out (message 1027
    // shown).
    void* Add(geometry::Handle parent, geometry::Handle handle, HandleType kind, std::uint32_t size,
              OwnerKey owner);
    // The data area of the first block of `owner` on the item, or null.
    void* Find(geometry::Handle parent, geometry::Handle handle, HandleType kind,
               OwnerKey owner) const;
    // Unlinks and frees that block; false when there is none.
    bool Remove(geometry::Handle parent, geometry::Handle handle, HandleType kind, OwnerKey owner);

    // The engine's deletion notification for one handle: the editor's blocks
    // go to EditorBlockGone, then every block of the chain, the tools'
    // included, is freed. The tools are not told.
    void OnHandleDeleted(geometry::Handle handle, HandleType kind, std::uint32_t userValue);

    // Chains alive, for tests and checks.
    std::size_t ChainCount() const { return heads_.size(); }

   private:
    struct Block;

    Block* Head(std::uint32_t key) const;
    void FreeChain(Block* head);

    std::unordered_map<std::uint32_t, Block*> heads_;
    std::uint32_t lastKey_ = 0;
    QWidget* messageOwner_ = nullptr;
    EditorBlockGone editorBlockGone_;
};

// Message 1027 "System has run out of memory. Close down some other apps"
// with an exclamation icon.
void ShowOutOfMemory(QWidget* owner);

// The handle's user value as the engine holds it, 0 when the item is unknown.
std::uint32_t QryUserValue(geometry::Handle parent, geometry::Handle handle, HandleType kind);

}  // namespace editor
