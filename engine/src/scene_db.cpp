/*
 * Builds, queries and takes apart the scene: items live in pools, are named by handles and are
 * chained into lists under the object or coordinate system that owns them. An add checks its
 * arguments, issues the item a handle, appends that handle to its owner's list and then raises the
 * revision that tells a renderer its copy is out of date. A deletion first collects the doomed
 * handles, reports them to the callback while the scene is still whole, and then unlinks and
 * frees. While the callback runs, the public methods that add, redefine or delete items answer
 * kErrBusy, which keeps the collected handles live. Two caches sit beside the items: a weld map
 * per object that finds vertices by position, and a table of decoded bitmaps shared between
 * surface types.
 */
#include "scene_db.h"

#include "scene_db_items.h"

#include "files/bitmap.h"
#include "files/texture_path.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <system_error>

#include <sys/mman.h>

namespace engine {

using namespace geometry;

// ---------------------------------------------------------------- general

void Prefault(void* at, std::size_t bytes) {
    constexpr std::uintptr_t kPage = 4096;
    const auto begin = (reinterpret_cast<std::uintptr_t>(at) + kPage - 1) & ~(kPage - 1);
    const auto end = (reinterpret_cast<std::uintptr_t>(at) + bytes) & ~(kPage - 1);
    // A range that holds no whole page gives end <= begin and makes no call. The result is ignored
    // because the memory is usable either way: if the advice fails, the pages are mapped as they
    // are first written.
    if (end > begin) madvise(reinterpret_cast<void*>(begin), end - begin, MADV_POPULATE_WRITE);
}

SceneDb::SceneDb() {
    // The counter is shared by the whole process and atomic, so databases made on different
    // threads still get different numbers. The first one gets 1.
    static std::atomic<std::uint64_t> sessions{0};
    session_ = ++sessions;
}

// Raises the database revision and stamps the object with the new value. A handle that names no
// object still raises the database revision.
void SceneDb::Changed(Handle object) {
    ++revision_;
    if (ObjectItem* o = Find<ObjectItem>(object)) o->revision = revision_;
}

Status SceneDb::SetAmbient(float ambient) {
    // Written as a negated range test so that NaN, which fails both comparisons, is refused along
    // with values outside 0 to 1.
    if (!(ambient >= 0.0f && ambient <= 1.0f)) return kErrBadArgument;
    ambient_ = ambient;
    Changed();
    return kOk;
}

// Does not ask Busy(), so the deletion callback may change user values; Notify reads each value
// again for that reason. The revision stays as it is, since a user value does not alter what is
// drawn.
Status SceneDb::SetUserData(Handle handle, HandleType kind, std::uint32_t value) {
    std::uint32_t* slot = nullptr;
    switch (kind) {
        case HandleCoorSys:
            if (auto* c = Find<CoorSysItem>(handle)) slot = &c->userData;
            break;
        case HandleObject:
            if (auto* o = Find<ObjectItem>(handle)) slot = &o->userData;
            break;
        case HandlePatch:
            if (auto* p = Find<PatchItem>(handle)) slot = &p->userData;
            break;
        case HandleVertex:
            if (auto* v = Find<VertexItem>(handle)) slot = &v->userData;
            break;
        case HandleNormal:
            if (auto* n = Find<NormalItem>(handle)) slot = &n->userData;
            break;
        // The records are packed: their fields are written in place, never
        // through a pointer that may be misaligned.
        case HandleSurfType:
            if (auto* s = Find<SurfTypeItem>(handle)) {
                s->def.userData = value;
                return kOk;
            }
            break;
        case HandleLight:
            if (auto* l = Find<LightItem>(handle)) {
                l->def.userData = value;
                return kOk;
            }
            break;
        default: return kErrBadArgument;
    }
    // The slot is still null when the handle did not resolve to an item of the given kind, so a
    // live handle passed with the wrong kind ends here too.
    if (slot == nullptr) return kErrBadHandle;
    *slot = value;
    return kOk;
}

// ------------------------------------------------------- coordinate systems

Status SceneDb::AddCoorSys(Handle parent, const Mat& toParent, const Mat& fromParent,
                           std::uint16_t flags, Handle* out) {
    if (Busy()) return kErrBusy;
    if (out == nullptr || !Finite(toParent) || !Finite(fromParent)) return kErrBadArgument;
    // Parent 0 is legal and makes a top-level system; any other value must name a live one.
    if (parent != 0 && Find<CoorSysItem>(parent) == nullptr) return kErrBadHandle;
    CoorSysItem item;
    item.toParent = toParent;
    item.fromParent = fromParent;
    item.flags = flags;
    item.parent = parent;
    Handle h = 0;
    if (const Status s = Issue(std::move(item), &h); s != kOk) return s;
    // The item is linked only once it has a handle, so a failed Issue leaves the parent's list
    // untouched.
    Append<CoorSysItem>(parent != 0 ? Find<CoorSysItem>(parent)->children : topLevel_, h);
    *out = h;
    Changed();
    return kOk;
}

Status SceneDb::QryCoorSys(Handle coorSys, CoorSysInfotag* out) const {
    if (out == nullptr) return kErrBadArgument;
    const CoorSysItem* c = Find<CoorSysItem>(coorSys);
    if (c == nullptr) return kErrBadHandle;
    out->flags = c->flags;
    out->toParent = c->toParent;
    out->fromParent = c->fromParent;
    out->parent = c->parent;
    out->nextSibling = c->links.next;
    out->firstChild = c->children.first;
    out->firstLight = c->lights.first;
    out->firstObject = c->objects.first;
    out->userData = c->userData;
    return kOk;
}

// Lists contents before their container: patches, normals, vertices, then the object. One smooth
// triangle with three normals of its own gives 1 + 3 + 3 + 1 = 8 entries. Edges are left out
// because they carry no user value to report.
void SceneDb::CollectObject(Handle h, std::vector<Doomed>& out) const {
    const ObjectItem& o = *Find<ObjectItem>(h);
    for (Handle p = o.patches.first; p != 0;) {
        const PatchItem& patch = *Find<PatchItem>(p);
        out.push_back({p, HandlePatch, patch.userData});
        p = patch.links.next;
    }
    for (Handle n = o.normals.first; n != 0;) {
        const NormalItem& normal = *Find<NormalItem>(n);
        out.push_back({n, HandleNormal, normal.userData});
        n = normal.links.next;
    }
    for (Handle v = o.vertices.first; v != 0;) {
        const VertexItem& vertex = *Find<VertexItem>(v);
        out.push_back({v, HandleVertex, vertex.userData});
        v = vertex.links.next;
    }
    out.push_back({h, HandleObject, o.userData});
}

// Walks the subtree depth first, so a nested system and its contents are listed before the system
// that holds them, and h itself comes last.
void SceneDb::CollectCoorSys(Handle h, std::vector<Doomed>& out) const {
    const CoorSysItem& c = *Find<CoorSysItem>(h);
    for (Handle child = c.children.first; child != 0; child = Find<CoorSysItem>(child)->links.next)
        CollectCoorSys(child, out);
    for (Handle o = c.objects.first; o != 0; o = Find<ObjectItem>(o)->links.next)
        CollectObject(o, out);
    for (Handle l = c.lights.first; l != 0;) {
        const LightItem& light = *Find<LightItem>(l);
        out.push_back({l, HandleLight, light.def.userData});
        l = light.links.next;
    }
    out.push_back({h, HandleCoorSys, c.userData});
}

// The callback is someone else's code: whatever it throws stops at this
// edge, so the deletion always completes and the scene stays whole.
void SceneDb::Notify(std::span<const Doomed> doomed) {
    if (delCallback_ == nullptr) return;
    // Makes Busy() true for the length of the loop. The lookups below use their results without a
    // null check, which relies on deletions being refused until the loop is over.
    notifying_ = true;
    for (const Doomed& d : doomed) {
        // An item whose value was 0 when it was collected is not reported, even if an earlier
        // callback has given it one since.
        if (d.userData == 0) continue;
        // The user value may have been changed by an earlier notification.
        std::uint32_t value = d.userData;
        switch (d.kind) {
            case HandleCoorSys: value = Find<CoorSysItem>(d.handle)->userData; break;
            case HandleObject: value = Find<ObjectItem>(d.handle)->userData; break;
            case HandlePatch: value = Find<PatchItem>(d.handle)->userData; break;
            case HandleVertex: value = Find<VertexItem>(d.handle)->userData; break;
            case HandleNormal: value = Find<NormalItem>(d.handle)->userData; break;
            case HandleSurfType: value = Find<SurfTypeItem>(d.handle)->def.userData; break;
            case HandleLight: value = Find<LightItem>(d.handle)->def.userData; break;
        }
        // An earlier callback can cancel a later notification by setting that item's user value to
        // 0.
        if (value == 0) continue;
        try {
            delCallback_(d.handle, d.kind, value);
        } catch (...) {
        }
    }
    notifying_ = false;
}

// Frees the object's contents without unlinking them one by one, since their list heads go with
// the object. The caller must already have taken the object off its coordinate system's list, or
// be destroying that system too.
void SceneDb::DestroyObject(Handle h) {
    ObjectItem& o = *Find<ObjectItem>(h);
    for (Handle p = o.patches.first; p != 0;) {
        PatchItem& patch = *Find<PatchItem>(p);
        // Read before Free, because the item's links go with the item; the other loops here and in
        // DestroyCoorSys keep the same order.
        const Handle next = patch.links.next;
        // The usage count must follow the patches, since DelSurfType refuses a type whose count is
        // not 0.
        if (SurfTypeItem* s = Find<SurfTypeItem>(patch.surfType)) --s->usage;
        Free<PatchItem>(p);
        p = next;
    }
    for (Handle e = o.edges.first; e != 0;) {
        const Handle next = Find<EdgeItem>(e)->links.next;
        Free<EdgeItem>(e);
        e = next;
    }
    for (Handle n = o.normals.first; n != 0;) {
        const Handle next = Find<NormalItem>(n)->links.next;
        Free<NormalItem>(n);
        n = next;
    }
    for (Handle v = o.vertices.first; v != 0;) {
        const Handle next = Find<VertexItem>(v)->links.next;
        Free<VertexItem>(v);
        v = next;
    }
    Free<ObjectItem>(h);
}

// Recurses into child systems before freeing this one. Only the root of the deleted subtree has to
// be unlinked by the caller; the lists further down vanish with their owners.
void SceneDb::DestroyCoorSys(Handle h) {
    CoorSysItem& c = *Find<CoorSysItem>(h);
    for (Handle child = c.children.first; child != 0;) {
        const Handle next = Find<CoorSysItem>(child)->links.next;
        DestroyCoorSys(child);
        child = next;
    }
    for (Handle o = c.objects.first; o != 0;) {
        const Handle next = Find<ObjectItem>(o)->links.next;
        DestroyObject(o);
        o = next;
    }
    for (Handle l = c.lights.first; l != 0;) {
        const Handle next = Find<LightItem>(l)->links.next;
        Free<LightItem>(l);
        l = next;
    }
    // A camera cannot outlive the system it is placed in, so deleting any system above it in the
    // tree also leaves the scene without a camera.
    if (camera_ && camera_->coorSys == h) camera_.reset();
    Free<CoorSysItem>(h);
}

Status SceneDb::DelCoorSys(Handle coorSys) {
    if (Busy()) return kErrBusy;
    const CoorSysItem* c = Find<CoorSysItem>(coorSys);
    if (c == nullptr) return kErrBadHandle;
    std::vector<Doomed> doomed;
    CollectCoorSys(coorSys, doomed);
    Notify(doomed);
    const Handle parent = Find<CoorSysItem>(coorSys)->parent;
    // Unlinking comes before destruction because it needs the item's own links to join its
    // neighbours.
    Unlink<CoorSysItem>(parent != 0 ? Find<CoorSysItem>(parent)->children : topLevel_, coorSys);
    DestroyCoorSys(coorSys);
    // Drops the cached projection matrix, which may belong to a system just destroyed or depend on
    // a camera that went with it.
    projectedCoorSys_ = 0;
    Changed();
    return kOk;
}

// ----------------------------------------------------------------- objects

Status SceneDb::AddObject(Handle coorSys, float param, Handle* out) {
    if (Busy()) return kErrBusy;
    if (out == nullptr || !std::isfinite(param)) return kErrBadArgument;
    if (Find<CoorSysItem>(coorSys) == nullptr) return kErrBadHandle;
    ObjectItem item;
    item.coorSys = coorSys;
    item.param = param;
    Handle h = 0;
    if (const Status s = Issue(std::move(item), &h); s != kOk) return s;
    Append<ObjectItem>(Find<CoorSysItem>(coorSys)->objects, h);
    *out = h;
    // Only the database revision moves; the new object's own revision stays 0 until its geometry
    // changes.
    Changed();
    return kOk;
}

Status SceneDb::DelObject(Handle object) {
    if (Busy()) return kErrBusy;
    if (Find<ObjectItem>(object) == nullptr) return kErrBadHandle;
    std::vector<Doomed> doomed;
    CollectObject(object, doomed);
    Notify(doomed);
    // The owner's list is reached through the object's coorSys field, so this has to happen before
    // DestroyObject frees the object.
    Unlink<ObjectItem>(Find<CoorSysItem>(Find<ObjectItem>(object)->coorSys)->objects, object);
    DestroyObject(object);
    Changed();
    return kOk;
}

// Combines session and revision so that equal revisions from two databases do not look alike.
// Session 3 with revision 5 gives 0x30000000005: the 3 sits above bit 40 and the 5 below it.
Status SceneDb::QryObjectRevision(Handle object, std::uint64_t* out) const {
    if (out == nullptr) return kErrBadArgument;
    const ObjectItem* o = Find<ObjectItem>(object);
    if (o == nullptr) return kErrBadHandle;
    // The session in the top 24 bits, the database revision below.
    *out = session_ << 40 | (o->revision & ((std::uint64_t{1} << 40) - 1));
    return kOk;
}

Status SceneDb::QryObject(Handle object, ObjectInfotag* out) const {
    if (out == nullptr) return kErrBadArgument;
    const ObjectItem* o = Find<ObjectItem>(object);
    if (o == nullptr) return kErrBadHandle;
    *out = {};
    out->vertexCount = o->vertices.count;
    out->normalCount = o->normals.count;
    out->patchCount = o->patches.count;
    out->param = o->param;
    out->flags = o->flags;
    out->coorSys = o->coorSys;
    out->firstVertex = o->vertices.first;
    out->firstNormal = o->normals.first;
    out->firstPatch = o->patches.first;
    out->firstEdge = o->edges.first;
    out->userData = o->userData;
    out->nextObject = o->links.next;
    return kOk;
}

// ------------------------------------------------------ vertices, normals

Status SceneDb::AddVertex(Handle object, const Vec& position, Handle* out) {
    if (Busy()) return kErrBusy;
    if (out == nullptr || !Finite(position)) return kErrBadArgument;
    ObjectItem* o = Find<ObjectItem>(object);
    if (o == nullptr) return kErrBadHandle;
    // The map has to cover all the object's vertices before it is searched, or a vertex added by
    // AddDistinctVertex would be missed and doubled.
    if (o->weldIncomplete) RebuildWeld(*o);
    const WeldMap::Spot spot = o->weld.Locate(position);
    if (spot.vertex != 0) {
        *out = spot.vertex;
        return kOk;
    }
    if (const Status s = InsertVertex(*o, object, position, out); s != kOk) return s;
    // Reuses the spot found by Locate instead of searching again. This holds because InsertVertex
    // does not touch the map in between, and on its failure the map gets no entry for a vertex
    // that does not exist.
    o->weld.Place(spot, *out);
    return kOk;
}

Status SceneDb::AddDistinctVertex(Handle object, const Vec& position, Handle* out) {
    if (Busy()) return kErrBusy;
    if (out == nullptr || !Finite(position)) return kErrBadArgument;
    ObjectItem* o = Find<ObjectItem>(object);
    if (o == nullptr) return kErrBadHandle;
    if (const Status s = InsertVertex(*o, object, position, out); s != kOk) return s;
    // Marks the map as out of date instead of filling it. A thousand calls here followed by one
    // AddVertex cost a single rebuild.
    o->weldIncomplete = true;
    return kOk;
}

// Starts from an empty map, since the old one may hold some of the vertices already, and enters
// the object's vertices in the order they were added.
void SceneDb::RebuildWeld(ObjectItem& o) {
    o.weld = WeldMap();
    o.weld.Reserve(o.vertices.count);
    for (Handle v = o.vertices.first; v != 0;) {
        const VertexItem& vertex = *Find<VertexItem>(v);
        o.weld.Insert(v, vertex.position);
        v = vertex.links.next;
    }
    o.weldIncomplete = false;
}

// The part shared by both ways of adding a vertex. It leaves the weld map alone, so the caller
// must either place the vertex in the map or mark the map incomplete.
Status SceneDb::InsertVertex(ObjectItem& o, Handle object, const Vec& position, Handle* out) {
    VertexItem item;
    item.object = object;
    item.position = position;
    Handle h = 0;
    if (const Status s = Issue(std::move(item), &h); s != kOk) return s;
    Append<VertexItem>(o.vertices, h);
    *out = h;
    Changed(o);
    return kOk;
}

// Only a hint: a pool still grows by itself if the sizes were too low. For a cube of six quads, 24
// corners give 24 / 2 + 24 / 16 = 13 edge places, one more than its 12 edges.
void SceneDb::Reserve(const LoadSizes& sizes) {
    vertexPool_.Reserve(sizes.vertices);
    normalPool_.Reserve(sizes.normals);
    patchPool_.Reserve(sizes.patches);
    // Closed meshes have one edge per two corners; open ones a few more.
    edgePool_.Reserve(sizes.corners / 2 + sizes.corners / 16);
}

// Stores the direction at the length given. The ownerPatch field stays 0, which marks the normal
// as the caller's and not engine-made.
Status SceneDb::AddNormal(Handle object, const Vec& direction, Handle* out) {
    if (Busy()) return kErrBusy;
    if (out == nullptr || !Finite(direction)) return kErrBadArgument;
    if (Find<ObjectItem>(object) == nullptr) return kErrBadHandle;
    NormalItem item;
    item.object = object;
    item.direction = direction;
    Handle h = 0;
    if (const Status s = Issue(std::move(item), &h); s != kOk) return s;
    Append<NormalItem>(Find<ObjectItem>(object)->normals, h);
    *out = h;
    Changed(object);
    return kOk;
}

Status SceneDb::DelVertex(Handle object, Handle vertex) {
    if (Busy()) return kErrBusy;
    if (Find<ObjectItem>(object) == nullptr) return kErrBadHandle;
    const VertexItem* v = Find<VertexItem>(vertex);
    if (v == nullptr) return kErrBadHandle;
    if (v->object != object) return kErrNotInObject;
    // A vertex that patch corners still refer to cannot go; those patches have to be deleted
    // first.
    if (v->usedBy != 0) return kErrInUse;
    const Doomed doomed[] = {{vertex, HandleVertex, v->userData}};
    Notify(doomed);
    ObjectItem& o = *Find<ObjectItem>(object);
    // An incomplete map is skipped, as it may not hold this vertex and will be rebuilt from the
    // vertex list before its next search. Otherwise the entry must go before the vertex is freed,
    // because its position is what finds it.
    if (!o.weldIncomplete) o.weld.Remove(vertex, Find<VertexItem>(vertex)->position);
    Unlink<VertexItem>(o.vertices, vertex);
    Free<VertexItem>(vertex);
    Changed(object);
    return kOk;
}

Status SceneDb::DelNormal(Handle object, Handle normal) {
    if (Busy()) return kErrBusy;
    if (Find<ObjectItem>(object) == nullptr) return kErrBadHandle;
    const NormalItem* n = Find<NormalItem>(normal);
    if (n == nullptr) return kErrBadHandle;
    if (n->object != object) return kErrNotInObject;
    // As with vertices, a normal still in use by a patch is refused.
    if (n->usedBy != 0) return kErrInUse;
    const Doomed doomed[] = {{normal, HandleNormal, n->userData}};
    Notify(doomed);
    Unlink<NormalItem>(Find<ObjectItem>(object)->normals, normal);
    Free<NormalItem>(normal);
    Changed(object);
    return kOk;
}

// On kErrNotVisible the position, usage, user value and next handle are already filled in; only
// the screen coordinates are left at zero.
Status SceneDb::QryVertex(Handle object, Handle vertex, VertInfotag* out) const {
    if (out == nullptr) return kErrBadArgument;
    if (Find<ObjectItem>(object) == nullptr) return kErrBadHandle;
    const VertexItem* v = Find<VertexItem>(vertex);
    if (v == nullptr) return kErrBadHandle;
    if (v->object != object) return kErrNotInObject;
    *out = {};
    out->position = v->position;
    out->usedBy = v->usedBy;
    out->userData = v->userData;
    out->nextVertex = v->links.next;
    // A recorded screen position counts only for the render that made it. One stored at epoch 1
    // stops matching once BeginScreenPositions moves the database to 2, and a new vertex has epoch
    // 0 while the database starts at 1.
    if (v->screenEpoch != screenEpoch_) return kErrNotVisible;
    out->screenX = v->screenX;
    out->screenY = v->screenY;
    return kOk;
}

Status SceneDb::QryNormal(Handle object, Handle normal, NormInfotag* out) const {
    if (out == nullptr) return kErrBadArgument;
    // Engine-made normals are refreshed lazily, so the pending ones must be settled before a
    // direction is read.
    SettleNormals();
    if (Find<ObjectItem>(object) == nullptr) return kErrBadHandle;
    const NormalItem* n = Find<NormalItem>(normal);
    if (n == nullptr) return kErrBadHandle;
    if (n->object != object) return kErrNotInObject;
    out->normal = n->direction;
    out->userData = n->userData;
    out->nextNormal = n->links.next;
    return kOk;
}

// Leaves the revision alone, so recording positions during a render does not make the scene look
// changed. A handle that names no vertex is ignored.
void SceneDb::SetScreenPosition(Handle vertex, float x, float y) {
    if (VertexItem* v = Find<VertexItem>(vertex)) {
        v->screenEpoch = screenEpoch_;
        v->screenX = x;
        v->screenY = y;
    }
}

// ------------------------------------------------------------------ lights

namespace {

// Tests only that the numbers are finite; the sign and size of intensity, spread and halfDistance
// are not checked.
bool ValidLight(const LightDeftag& def) {
    return Finite(Vec(def.position)) && Finite(Vec(def.direction)) &&
           std::isfinite(def.intensity) && std::isfinite(def.spread) &&
           std::isfinite(def.halfDistance);
}

}  // namespace

Status SceneDb::AddLight(Handle coorSys, const LightDeftag* def, Handle* out) {
    if (Busy()) return kErrBusy;
    if (def == nullptr || out == nullptr || !ValidLight(*def)) return kErrBadArgument;
    if (Find<CoorSysItem>(coorSys) == nullptr) return kErrBadHandle;
    LightItem item;
    item.coorSys = coorSys;
    // The owner is kept in the item's own coorSys field. Whatever the caller left in the record's
    // coorSys and nextLight is replaced by QryLight when the light is read back.
    item.def = *def;
    Handle h = 0;
    if (const Status s = Issue(std::move(item), &h); s != kOk) return s;
    Append<LightItem>(Find<CoorSysItem>(coorSys)->lights, h);
    *out = h;
    Changed();
    return kOk;
}

Status SceneDb::ModLight(Handle light, const LightDeftag* def) {
    if (Busy()) return kErrBusy;
    if (def == nullptr || !ValidLight(*def)) return kErrBadArgument;
    LightItem* l = Find<LightItem>(light);
    if (l == nullptr) return kErrBadHandle;
    // The old user value is put back after the copy, so redefining a light cannot change it;
    // SetUserData is the way to do that.
    const std::uint32_t userData = l->def.userData;
    l->def = *def;
    l->def.userData = userData;
    Changed();
    return kOk;
}

Status SceneDb::DelLight(Handle light) {
    if (Busy()) return kErrBusy;
    const LightItem* l = Find<LightItem>(light);
    if (l == nullptr) return kErrBadHandle;
    const Doomed doomed[] = {{light, HandleLight, l->def.userData}};
    Notify(doomed);
    Unlink<LightItem>(Find<CoorSysItem>(Find<LightItem>(light)->coorSys)->lights, light);
    Free<LightItem>(light);
    Changed();
    return kOk;
}

Status SceneDb::QryLight(Handle light, LightDeftag* out) const {
    if (out == nullptr) return kErrBadArgument;
    const LightItem* l = Find<LightItem>(light);
    if (l == nullptr) return kErrBadHandle;
    *out = l->def;
    // These two come from the item and not from the stored record, so they show the light's
    // present owner and neighbour.
    out->coorSys = l->coorSys;
    out->nextLight = l->links.next;
    return kOk;
}

// ----------------------------------------------------------- surface types

Status SceneDb::DefSurfType(const SurfTypetag* def, Handle* out) {
    if (Busy()) return kErrBusy;
    if (def == nullptr || out == nullptr) return kErrBadArgument;
    if (surfTypes_.count >= kMaxSurfTypes) return kErrNoMoreSurfTypes;
    SurfTypeItem item;
    item.def = *def;
    // Forces a terminator into the last byte, so that a name filling the whole array still ends
    // inside it when LoadTexture turns it into a string.
    item.def.fileName[sizeof item.def.fileName - 1] = '\0';
    // A bitmap that cannot be read leaves the new type untextured; only
    // ModSurfType reports it, so that a palette of saved types always loads.
    LoadTexture(item);
    Handle h = 0;
    if (const Status s = Issue(std::move(item), &h); s != kOk) return s;
    Append<SurfTypeItem>(surfTypes_, h);
    *out = h;
    Changed();
    return kOk;
}

// When the bitmap cannot be read, kErrTexturesMissing comes back after the new definition is in
// place and the revision raised; the type is then untextured.
Status SceneDb::ModSurfType(Handle surfType, const SurfTypetag* def) {
    if (Busy()) return kErrBusy;
    if (def == nullptr) return kErrBadArgument;
    SurfTypeItem* s = Find<SurfTypeItem>(surfType);
    if (s == nullptr) return kErrBadHandle;
    const std::uint32_t userData = s->def.userData;
    s->def = *def;
    s->def.userData = userData;
    s->def.fileName[sizeof s->def.fileName - 1] = '\0';
    const bool loaded = LoadTexture(*s);
    Changed();
    return loaded ? kOk : kErrTexturesMissing;
}

Status SceneDb::DelSurfType(Handle surfType) {
    if (Busy()) return kErrBusy;
    const SurfTypeItem* s = Find<SurfTypeItem>(surfType);
    if (s == nullptr) return kErrBadHandle;
    // The count is of patches using the type; while it is above 0, deletion would leave them with
    // a dead handle.
    if (s->usage != 0) return kErrInUse;
    const Doomed doomed[] = {{surfType, HandleSurfType, s->def.userData}};
    Notify(doomed);
    Unlink<SurfTypeItem>(surfTypes_, surfType);
    Free<SurfTypeItem>(surfType);
    Changed();
    return kOk;
}

Status SceneDb::QrySurfType(Handle surfType, SurfTypetag* out, BitmapInfotag* header,
                            std::uint32_t* usage) const {
    if (out == nullptr) return kErrBadArgument;
    const SurfTypeItem* s = Find<SurfTypeItem>(surfType);
    if (s == nullptr) return kErrBadHandle;
    *out = s->def;
    out->nextSurfType = s->links.next;
    if (header != nullptr) {
        *header = {};
        if (s->texture) {
            const Bitmap& b = *s->texture;
            // Rows are padded to whole 32-bit words. A row of 5 pixels at 24 bits is 120 bits;
            // (120 + 31) / 32 = 4 words, so 16 bytes, and three such rows give sizeImage 48.
            const std::uint32_t stride = ((b.width * b.bitCount + 31) / 32) * 4;
            header->size = sizeof(BitmapInfotag);
            header->width = static_cast<std::int32_t>(b.width);
            header->height = static_cast<std::int32_t>(b.height);
            header->planes = 1;
            header->bitCount = b.bitCount;
            header->sizeImage = stride * b.height;
        }
    }
    if (usage != nullptr) *usage = s->usage;
    return kOk;
}

// A name that names a file is read as it stands; any other goes along the
// search path. A type whose file name is unchanged keeps the bitmap it has,
// so editing the placement or the colour reads nothing. False when the type
// is textured and no bitmap could be read.
bool SceneDb::LoadTexture(SurfTypeItem& item) {
    if ((item.def.flags & SURF_TEXTURED) == 0) {
        // Turning the texture off forgets the name as well as the bitmap, so turning it on again
        // goes through the full lookup.
        item.texture.reset();
        item.textureName.clear();
        return true;
    }
    const std::string name(item.def.fileName);
    // Needs both a bitmap and the same name: after a failed read the texture is null, so the next
    // call tries the file again. While the name stays the same, a file rewritten on disk is not
    // noticed here.
    if (item.texture && item.textureName == name) return true;
    // Released before the search, so that each failure below leaves the type untextured instead of
    // showing the bitmap of its former name.
    item.texture.reset();
    item.textureName = name;
    if (name.empty()) return false;
    std::filesystem::path path(name);
    // The overloads taking an error code do not throw on file system errors; a path that cannot be
    // examined simply counts as no regular file and goes on to the search path.
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec)) {
        const std::optional<std::filesystem::path> found = FindTexture(name, textureSearchPath_);
        if (!found) return false;
        path = *found;
    }
    // The same file by another name, or the same name along another
    // search path, is the same entry; a file rewritten since is read again.
    std::string key = std::filesystem::weakly_canonical(path, ec).string();
    // On an error the canonical path comes back empty, which would give unrelated files one key,
    // so the plain path is used instead.
    if (ec) key = path.string();
    // Time and size together stand for the file's contents: if either differs from the cached
    // entry, the file is decoded again.
    const std::filesystem::file_time_type written = std::filesystem::last_write_time(path, ec);
    const std::uintmax_t size = std::filesystem::file_size(path, ec);
    if (const auto shared = textures_.find(key); shared != textures_.end() &&
                                                 shared->second.written == written &&
                                                 shared->second.size == size) {
        // The table holds weak references, so an entry may outlive its bitmap. If lock() yields
        // null, the last user has let go and the file is read again.
        if (std::shared_ptr<const Bitmap> bitmap = shared->second.bitmap.lock()) {
            item.texture = std::move(bitmap);
            return true;
        }
    }
    BitmapResult read = ReadBitmapFile(path);
    Bitmap* bitmap = std::get_if<Bitmap>(&read);
    if (bitmap == nullptr) return false;
    item.texture = std::make_shared<const Bitmap>(std::move(*bitmap));
    // Entries whose bitmap is gone are swept out whenever a new one is about to be added, which
    // keeps the table from growing with every file ever used.
    std::erase_if(textures_, [](const auto& entry) { return entry.second.bitmap.expired(); });
    // May replace an entry for an older state of the same file. Surface types still holding the
    // older bitmap keep it alive through their own shared pointers.
    textures_[key] = {item.texture, written, size};
    return true;
}

// The pointer is borrowed: it stays good only while some surface type holds the bitmap, so
// redefining or deleting the type may end it. Null means a dead handle or a type without a bitmap.
const Bitmap* SceneDb::TextureOf(Handle surfType) const {
    const SurfTypeItem* s = Find<SurfTypeItem>(surfType);
    return s != nullptr ? s->texture.get() : nullptr;
}

}  // namespace engine
