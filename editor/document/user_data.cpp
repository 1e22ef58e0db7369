/*
 * Keeps doubly linked chains of owner-tagged memory blocks for engine handles, with the handle's
 * 32-bit user value as the key into a map of chain heads. Add, Find and Remove first ask the
 * engine for that value, while the deletion notification is handed it. New blocks go in at the
 * front, so a search meets the newest first. The handle's value and the map entry must change
 * together, or a chain can no longer be reached from its handle.
 */
#include "document/user_data.h"

#include "app/commands.h"
#include "app/editor_strings.h"

#include <geometry/engine.h>
#include <platform/message_box.h>
#include <support/mem_alloc.h>

#include <cstddef>

namespace editor {

// One block: the links, the owner, then the owner's data area.
struct UserDataChains::Block {
    Block* previous;
    Block* next;
    OwnerKey owner;
    std::uint32_t key;  // the chain's key, the same in every block of it

    // The data area starts right behind the header, so a pointer to it stays good while other
    // blocks join or leave the chain.
    void* Data() { return reinterpret_cast<unsigned char*>(this) + sizeof(Block); }
};

namespace {

static_assert(sizeof(void*) == 8 && alignof(std::max_align_t) >= 8);

// The engine queries of each kind; the record is copied out of the packed
// form before its user value is read.
template <typename Info, typename Query>
std::uint32_t UserValueOf(Query query) {
    Info info{};
    const geometry::Status status = query(&info);
    // These two failures still count as answers whose user value can be read; any other failure
    // gives 0, which Head treats as no chain.
    if (status != geometry::kOk && status != geometry::kErrNotVisible &&
        status != geometry::kErrOutTableTooSmall) {
        return 0;
    }
    const std::uint32_t value = info.userData;
    return value;
}

}  // namespace

void ShowOutOfMemory(QWidget* owner) {
    platform::ShowMessageBox(owner, EditorString(kStrOutOfMemory), EditorString(kStrAppTitle),
                             platform::kMbOk | platform::kMbIconExclamation);
}

std::uint32_t QryUserValue(geometry::Handle parent, geometry::Handle handle, HandleType kind) {
    switch (kind) {
        case HandleCoorSys:
            return UserValueOf<CoorSysInfotag>([&](auto* i) { return QryCoorSys(handle, i); });
        case HandleObject:
            return UserValueOf<ObjectInfotag>([&](auto* i) { return QryObject(handle, i); });
        case HandlePatch:  // room 0: no handle lists
            return UserValueOf<PatchInfotag>([&](auto* i) { return QryPatch(parent, handle, i); });
        case HandleVertex:
            return UserValueOf<VertInfotag>([&](auto* i) { return QryVertex(parent, handle, i); });
        case HandleNormal:
            return UserValueOf<NormInfotag>([&](auto* i) { return QryNormal(parent, handle, i); });
        case HandleSurfType:
            return UserValueOf<SurfTypetag>(
                [&](auto* i) { return QrySurfType(handle, i, nullptr, nullptr); });
        case HandleLight:
            return UserValueOf<LightDeftag>([&](auto* i) { return QryLight(handle, i); });
    }
    return 0;
}

UserDataChains::~UserDataChains() {
    // Chains of handles the engine dropped without notice (Terminate).
    for (auto& [key, head] : heads_) FreeChain(head);
}

UserDataChains::Block* UserDataChains::Head(std::uint32_t key) const {
    if (key == 0) return nullptr;
    const auto found = heads_.find(key);
    return found == heads_.end() ? nullptr : found->second;
}

void UserDataChains::FreeChain(Block* head) {
    while (head != nullptr) {
        // The link is read before the block that holds it is freed. The map is left alone, so a
        // caller must drop the key itself.
        Block* const next = head->next;
        MemFree(head, MemFreeChunk);
        head = next;
    }
}

void* UserDataChains::Add(geometry::Handle parent, geometry::Handle handle, HandleType kind,
                          std::uint32_t size, OwnerKey owner) {
    const std::uint32_t key = QryUserValue(parent, handle, kind);
    Block* const oldHead = Head(key);
    // A user value that is not one of our keys (an item the engine has never
    // seen, or one whose value someone else set) cannot take a chain.
    if (key != 0 && oldHead == nullptr) return nullptr;
    // The allocation size is passed as 32 bits, so a sum that would wrap round to a small block is
    // refused first.
    if (size > UINT32_MAX - sizeof(Block)) {
        ShowOutOfMemory(messageOwner_);
        return nullptr;
    }
    void* const memory = MemAlloc(static_cast<std::uint32_t>(sizeof(Block) + size), MemGetChunk);
    if (memory == nullptr) {
        ShowOutOfMemory(messageOwner_);
        return nullptr;
    }
    auto* const block = static_cast<Block*>(memory);
    block->previous = nullptr;
    // An owner that already has a block here gets a second one in front of it, and Find then
    // returns the newer.
    block->next = oldHead;
    block->owner = owner;
    // With a chain in place the handle keeps its key, so only the map's head changes and the
    // engine is not called.
    if (oldHead != nullptr) {
        block->key = key;
        oldHead->previous = block;
        heads_[key] = block;
        return block->Data();
    }
    // Keys start at 1, because 0 on a handle means that it has no chain.
    block->key = ++lastKey_;
    if (block->key == 0) block->key = ++lastKey_;
    // The engine is told before the map, so a refusal leaves just the block to free. The key is
    // then spent without being used.
    if (SetUserData(handle, kind, block->key) != geometry::kOk) {
        MemFree(block, MemFreeChunk);
        return nullptr;
    }
    heads_.emplace(block->key, block);
    return block->Data();
}

void* UserDataChains::Find(geometry::Handle parent, geometry::Handle handle, HandleType kind,
                           OwnerKey owner) const {
    for (Block* b = Head(QryUserValue(parent, handle, kind)); b != nullptr; b = b->next) {
        if (b->owner == owner) return b->Data();
    }
    return nullptr;
}

bool UserDataChains::Remove(geometry::Handle parent, geometry::Handle handle, HandleType kind,
                            OwnerKey owner) {
    // Only the match nearest the head goes; an older block of the same owner stays and is found
    // next time. The deletion callback is not run here.
    const std::uint32_t key = QryUserValue(parent, handle, kind);
    Block* b = Head(key);
    while (b != nullptr && b->owner != owner) b = b->next;
    if (b == nullptr) return false;
    if (b->previous == nullptr) {
        if (b->next == nullptr) {
            // The value must go back to 0 with the last block: Add refuses a handle whose nonzero
            // value is missing from the map.
            SetUserData(handle, kind, 0);
            heads_.erase(key);
        } else {
            heads_[key] = b->next;
        }
    } else {
        b->previous->next = b->next;
    }
    // When the head was removed, this gives the new head a null previous link, which is how the
    // head is recognised. Taking B out of A, B, C joins A and C in both directions.
    if (b->next != nullptr) b->next->previous = b->previous;
    MemFree(b, MemFreeChunk);
    return true;
}

void UserDataChains::OnHandleDeleted(geometry::Handle handle, HandleType kind,
                                     std::uint32_t userValue) {
    const auto found = heads_.find(userValue);
    if (found == heads_.end()) return;
    Block* const head = found->second;
    // The key is dropped before the callbacks run, so a lookup made from one of them no longer
    // reaches this chain. The blocks themselves live until the loop is over, and a callback must
    // not free them.
    heads_.erase(found);
    for (Block* b = head; b != nullptr; b = b->next) {
        if (b->owner == kEditorOwner && editorBlockGone_) editorBlockGone_(b->Data(), handle, kind);
    }
    FreeChain(head);
}

}  // namespace editor
