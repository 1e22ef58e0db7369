// Item access shared by the files that implement SceneDb.
#pragma once

#include "scene_db.h"

#include <cmath>
#include <type_traits>

namespace engine {

// Maps an item type to the Kind its handles carry, so the templates below can ask the handle table
// for the right kind from T alone. The primary template is declared but not defined, so a type
// without a specialization fails to compile. A new item type needs a specialization here and a
// branch in Find, Issue and Free.
template <typename T>
struct KindOf;
template <>
struct KindOf<CoorSysItem> {
    static constexpr Kind kKind = Kind::kCoorSys;
};
template <>
struct KindOf<ObjectItem> {
    static constexpr Kind kKind = Kind::kObject;
};
template <>
struct KindOf<VertexItem> {
    static constexpr Kind kKind = Kind::kVertex;
};
template <>
struct KindOf<NormalItem> {
    static constexpr Kind kKind = Kind::kNormal;
};
template <>
struct KindOf<PatchItem> {
    static constexpr Kind kKind = Kind::kPatch;
};
template <>
struct KindOf<EdgeItem> {
    static constexpr Kind kKind = Kind::kEdge;
};
template <>
struct KindOf<LightItem> {
    static constexpr Kind kKind = Kind::kLight;
};
template <>
struct KindOf<SurfTypeItem> {
    static constexpr Kind kKind = Kind::kSurfType;
};

// One NaN or infinity in any component is enough to make the whole vector non-finite.
inline bool Finite(const Vec& v) {
    return std::isfinite(v.X()) && std::isfinite(v.Y()) && std::isfinite(v.Z());
}

inline bool Finite(const Mat& m) {
    for (const auto& row : m.m)
        for (const float f : row)
            if (!std::isfinite(f)) return false;
    return true;
}

// Runs the const lookup below; the cast only takes back the const that was added for the call.
template <typename T>
T* SceneDb::Find(Handle h) {
    return const_cast<T*>(static_cast<const SceneDb*>(this)->Find<T>(h));
}

// Gives null when the table has no entry for h under T's kind, so a handle of another kind is
// refused like a dead one. Only the branch for T is compiled, and the entry's index picks the slot
// in that pool.
template <typename T>
const T* SceneDb::Find(Handle h) const {
    const HandleTable::Entry* e = handles_.Find(h, KindOf<T>::kKind);
    if (e == nullptr) return nullptr;
    if constexpr (std::is_same_v<T, CoorSysItem>) return &coorSysPool_[e->index];
    if constexpr (std::is_same_v<T, ObjectItem>) return &objectPool_[e->index];
    if constexpr (std::is_same_v<T, VertexItem>) return &vertexPool_[e->index];
    if constexpr (std::is_same_v<T, NormalItem>) return &normalPool_[e->index];
    if constexpr (std::is_same_v<T, PatchItem>) return &patchPool_[e->index];
    if constexpr (std::is_same_v<T, EdgeItem>) return &edgePool_[e->index];
    if constexpr (std::is_same_v<T, LightItem>) return &lightPool_[e->index];
    if constexpr (std::is_same_v<T, SurfTypeItem>) return &surfTypePool_[e->index];
}

// Stores the item and gives it a handle, but links it into no list; that is the job of Append. On
// failure neither out nor place is written.
template <typename T>
Status SceneDb::Issue(T&& item, Handle* out, std::uint32_t* place) {
    // Items are moved in, never copied: each is the size of several cache lines.
    static_assert(!std::is_reference_v<T>, "Issue takes an item to move in");
    // Checked before the pool is touched, since an item added without a handle could not be found
    // or freed again.
    if (handles_.NextHandle() == geometry::kNoHandle) return geometry::kErrOutOfHandles;
    std::uint32_t index = 0;
    if constexpr (std::is_same_v<T, CoorSysItem>) index = coorSysPool_.Add(std::move(item));
    if constexpr (std::is_same_v<T, ObjectItem>) index = objectPool_.Add(std::move(item));
    if constexpr (std::is_same_v<T, VertexItem>) index = vertexPool_.Add(std::move(item));
    if constexpr (std::is_same_v<T, NormalItem>) index = normalPool_.Add(std::move(item));
    if constexpr (std::is_same_v<T, PatchItem>) index = patchPool_.Add(std::move(item));
    if constexpr (std::is_same_v<T, EdgeItem>) index = edgePool_.Add(std::move(item));
    if constexpr (std::is_same_v<T, LightItem>) index = lightPool_.Add(std::move(item));
    if constexpr (std::is_same_v<T, SurfTypeItem>) index = surfTypePool_.Add(std::move(item));
    *out = handles_.Issue(KindOf<T>::kKind, index);
    if (place != nullptr) *place = index;
    return geometry::kOk;
}

// Does nothing for a handle that is dead or of another kind. It leaves list links alone, so an
// item still in a list must go through Unlink first, while its handle can still be looked up.
template <typename T>
void SceneDb::Free(Handle h) {
    const HandleTable::Entry* e = handles_.Find(h, KindOf<T>::kKind);
    if (e == nullptr) return;
    // Copied out first, because the entry is not to be relied on once Release has run.
    const std::uint32_t index = e->index;
    handles_.Release(h);
    if constexpr (std::is_same_v<T, CoorSysItem>) coorSysPool_.Remove(index);
    if constexpr (std::is_same_v<T, ObjectItem>) objectPool_.Remove(index);
    if constexpr (std::is_same_v<T, VertexItem>) vertexPool_.Remove(index);
    if constexpr (std::is_same_v<T, NormalItem>) normalPool_.Remove(index);
    if constexpr (std::is_same_v<T, PatchItem>) patchPool_.Remove(index);
    if constexpr (std::is_same_v<T, EdgeItem>) edgePool_.Remove(index);
    if constexpr (std::is_same_v<T, LightItem>) lightPool_.Remove(index);
    if constexpr (std::is_same_v<T, SurfTypeItem>) surfTypePool_.Remove(index);
}

// The handle must be live and of kind T, as the lookup result is dereferenced unchecked.
template <typename T>
void SceneDb::Append(ListHead& list, Handle h) {
    Append(list, h, *Find<T>(h));
}

// Spares the lookup when the caller already has the item; item must be the one h names.
template <typename T>
void SceneDb::Append(ListHead& list, Handle h, T& item) {
    // The old tail becomes the predecessor, and 0 marks the end. Appending 7 to a list holding
    // only 5 gives 7 the links {5, 0}, sets 5's next to 7 and leaves first at 5.
    item.links = {list.last, 0};
    if (list.last != 0)
        Find<T>(list.last)->links.next = h;
    else
        list.first = h;
    list.last = h;
    ++list.count;
}

// Joins the two neighbours to each other; where one is missing, the list's own first or last takes
// the link instead. Removing the sole item therefore leaves both at 0. The item must be in this
// very list, or the count and ends go wrong.
template <typename T>
void SceneDb::Unlink(ListHead& list, Handle h) {
    T& item = *Find<T>(h);
    if (item.links.prev != 0)
        Find<T>(item.links.prev)->links.next = item.links.next;
    else
        list.first = item.links.next;
    if (item.links.next != 0)
        Find<T>(item.links.next)->links.prev = item.links.prev;
    else
        list.last = item.links.prev;
    item.links = {};
    --list.count;
}

}  // namespace engine
