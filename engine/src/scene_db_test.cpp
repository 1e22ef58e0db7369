/*
 * Exercises SceneDb through its calls, with one test working on Pool directly. Several tests start
 * from a small tree built by a fixture, then compare status codes, query records and link chains
 * with expected values. Deletion is observed through a plain callback function without a context
 * argument, so it reaches the database and its result list through two file-level pointers that
 * must be set before the delete runs. The texture test works in a temporary directory and compares
 * bitmap addresses to tell a shared copy from a fresh one.
 */
#include "scene_db.h"

#include <gtest/gtest.h>

#include "files/bitmap.h"
#include "test_scene.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace engine {
namespace {

using namespace geometry;

// root - arm - hand, plus a second root; arm holds an object with one patch
// and a light, hand an object and a light: small enough to reason about,
// deep enough that subtree deletion has something to get wrong.
class SmallTree : public ::testing::Test {
   protected:
    // Builds parents before children, since each call needs the handle the earlier one returned.
    // ASSERT is used throughout because a later step would otherwise run on a zero handle.
    void SetUp() override {
        // Parent 0 makes a root, so root_ and other_ become siblings at the top level.
        ASSERT_EQ(db_.AddCoorSys(0, Mat(), Mat(), 0x8000, &root_), kOk);
        ASSERT_EQ(db_.AddCoorSys(root_, Mat(), Mat(), 0, &arm_), kOk);
        ASSERT_EQ(db_.AddCoorSys(arm_, Mat(), Mat(), 0, &hand_), kOk);
        ASSERT_EQ(db_.AddCoorSys(0, Mat(), Mat(), 0x8000, &other_), kOk);
        const SurfTypetag white = WhiteSurface();
        ASSERT_EQ(db_.DefSurfType(&white, &surf_), kOk);
        ASSERT_EQ(db_.AddObject(arm_, 0.1f, &armObject_), kOk);
        ASSERT_EQ(db_.AddObject(hand_, 0.1f, &handObject_), kOk);
        ASSERT_EQ(db_.AddObject(other_, 0.1f, &otherObject_), kOk);
        for (const Vec& p : {Vec(0, 0, 0), Vec(0, 1, 0), Vec(1, 1, 0)}) {
            Handle v = 0;
            ASSERT_EQ(db_.AddVertex(armObject_, p, &v), kOk);
            armVertices_.push_back(v);
        }
        // The patch passes no normals of its own, yet a query of it later returns normal handles;
        // the deletion test relies on that.
        std::uint16_t count = 1;
        ASSERT_EQ(db_.DefPatch(armObject_, 3, kDefSmooth, 0, armVertices_.data(), nullptr, surf_,
                               &count, &armPatch_),
                  kOk);
        LightDeftag light{};
        light.intensity = 1;
        ASSERT_EQ(db_.AddLight(arm_, &light, &armLight_), kOk);
        ASSERT_EQ(db_.AddLight(hand_, &light, &handLight_), kOk);
    }

    SceneDb db_;
    Handle root_ = 0, arm_ = 0, hand_ = 0, other_ = 0, surf_ = 0;
    Handle armObject_ = 0, handObject_ = 0, otherObject_ = 0, armPatch_ = 0;
    Handle armLight_ = 0, handLight_ = 0;
    // In creation order, which the link walk and the deletion order are both compared with.
    std::vector<Handle> armVertices_;
};

// Covers the ways a handle can be wrong: dead, never issued, of another kind, or live but owned by
// a different object. The last gives kErrNotInObject, the others kErrBadHandle.
TEST_F(SmallTree, StaleAndForeignHandlesAreRefused) {
    Handle deadObject = 0;
    ASSERT_EQ(db_.AddObject(root_, 0, &deadObject), kOk);
    ASSERT_EQ(db_.DelObject(deadObject), kOk);
    // A live vertex of the right kind, so that only its owner can be the reason for refusing it
    // with armObject_.
    Handle otherVertex = 0;
    ASSERT_EQ(db_.AddVertex(otherObject_, Vec(5, 5, 5), &otherVertex), kOk);

    ObjectInfotag object{};
    VertInfotag vertex{};
    PatchInfotag patch{};
    CoorSysInfotag coorSys{};
    LightDeftag light{};
    struct Case {
        const char* name;
        Status got;
        Status want;
    };
    // The calls run in order while this array is being built, so all results are in before the
    // loop compares the first. A patch asked for in a deleted object gives kErrBadHandle, not
    // kErrNotInObject, because the object handle itself is already dead.
    const Case cases[] = {
        {"deleted object", db_.QryObject(deadObject, &object), kErrBadHandle},
        {"handle 0", db_.QryObject(0, &object), kErrBadHandle},
        {"never issued", db_.QryObject(0x7FFFFFFF, &object), kErrBadHandle},
        {"vertex named as object", db_.QryObject(armVertices_[0], &object), kErrBadHandle},
        {"object named as coordinate system", db_.QryCoorSys(armObject_, &coorSys), kErrBadHandle},
        {"light named as coordinate system", db_.AddObject(armLight_, 0, &object.coorSys),
         kErrBadHandle},
        {"vertex of another object", db_.QryVertex(armObject_, otherVertex, &vertex),
         kErrNotInObject},
        {"patch of another object", db_.QryPatch(otherObject_, armPatch_, &patch), kErrNotInObject},
        {"delete vertex of another object", db_.DelVertex(armObject_, otherVertex),
         kErrNotInObject},
        {"patch in a deleted object", db_.QryPatch(deadObject, armPatch_, &patch), kErrBadHandle},
        {"light named by a patch", db_.QryLight(armPatch_, &light), kErrBadHandle},
        {"user data with the wrong kind", db_.SetUserData(armPatch_, HandleVertex, 1),
         kErrBadHandle},
        {"user data with no kind", db_.SetUserData(armPatch_, static_cast<HandleType>(9), 1),
         kErrBadArgument},
        {"null record", db_.QryObject(armObject_, nullptr), kErrBadArgument},
    };
    for (const Case& c : cases) {
        // Names the failing row, as every comparison shares one source line.
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.got, c.want);
    }
}

// A deleted handle must stay dead even after a new object is made, so a caller holding the old
// value cannot reach the newcomer by mistake.
TEST_F(SmallTree, HandlesAreNeverIssuedTwice) {
    Handle a = 0, b = 0;
    ASSERT_EQ(db_.AddObject(root_, 0, &a), kOk);
    ASSERT_EQ(db_.DelObject(a), kOk);
    ASSERT_EQ(db_.AddObject(root_, 0, &b), kOk);
    EXPECT_GT(b, a);
    ObjectInfotag info{};
    EXPECT_EQ(db_.QryObject(a, &info), kErrBadHandle);
}

// Items across several blocks: each keeps its value and its address as
// the pool grows, a removed slot is reused, and every item made is
// destroyed once, heap corners included (the sanitizers see a leak).
TEST(Pool, ItemsStayPutAcrossBlocksAndAreDestroyedOnce) {
    struct Counted {
        // Shared with the local pointer of the test, so each live item adds one to the use count.
        std::shared_ptr<int> alive;  // its use count is the number of live copies
        std::uint32_t value = 0;
        // Sizes run from 0 to 6 in the first fill, covering empty lists as well as filled ones.
        CornerList corners;
    };
    const auto alive = std::make_shared<int>(0);
    {
        Pool<Counted> pool;
        std::vector<const Counted*> where;
        // Enough items to make the pool grow several times while the recorded addresses are held.
        constexpr std::uint32_t kItems = 5000;  // a few blocks of 64 KB
        for (std::uint32_t i = 0; i < kItems; ++i) {
            // A fresh pool hands out slots in sequence, so the returned index equals i.
            ASSERT_EQ(pool.Add({alive, i, CornerList(i % 7)}), i);
            where.push_back(&pool[i]);
        }
        // Checked in a second pass, after all growth is over; checking during the fill would miss
        // an item moved by a later block.
        for (std::uint32_t i = 0; i < kItems; ++i) {
            EXPECT_EQ(&pool[i], where[i]) << i;
            EXPECT_EQ(pool[i].value, i);
            EXPECT_EQ(pool[i].corners.size(), i % 7);
        }
        // One reference for the local pointer and one for each item: 5001. A stray copy left
        // behind by Add would raise it.
        EXPECT_EQ(alive.use_count(), 1 + kItems);
        pool.Remove(1234);
        // 5001 less the removed item is 5000, which shows that Remove destroys the item at once
        // and does not wait for the slot to be reused.
        EXPECT_EQ(alive.use_count(), kItems);
        // The freed slot is taken before a new one is opened, so the slot count below stays at
        // 5000.
        EXPECT_EQ(pool.Add({alive, 99, CornerList(9)}), 1234u);
        EXPECT_EQ(pool[1234].value, 99u);
        EXPECT_EQ(pool.Slots(), kItems);
    }
    // The pool has gone out of scope, so only the local reference may remain; more would mean an
    // item was not destroyed.
    EXPECT_EQ(alive.use_count(), 1);
}

// Starts two handles short of the 32-bit limit. The first two calls get 0xFFFFFFFE and 0xFFFFFFFF,
// and the third must fail, since counting on would reach 0, which means no item.
TEST(HandleTable, RunsOutOfHandlesWithoutWrappingToZero) {
    SceneDb db;
    db.Handles().SetNextHandleForTest(0xFFFFFFFE);
    Handle a = 0, b = 0, c = 0;
    ASSERT_EQ(db.AddCoorSys(0, Mat(), Mat(), 0, &a), kOk);
    ASSERT_EQ(db.AddCoorSys(0, Mat(), Mat(), 0, &b), kOk);
    EXPECT_EQ(b, 0xFFFFFFFFu);
    EXPECT_EQ(db.AddCoorSys(0, Mat(), Mat(), 0, &c), kErrOutOfHandles);
    // A refused call leaves the caller's handle as it was.
    EXPECT_EQ(c, 0u);
    CoorSysInfotag info{};
    EXPECT_EQ(db.QryCoorSys(b, &info), kOk);
    // Running out stops new items only: queries and deletes of existing ones still work.
    EXPECT_EQ(db.DelCoorSys(a), kOk);
    EXPECT_EQ(db.QryCoorSys(b, &info), kOk);
}

// What one callback run saw. The statuses are stored and checked after the delete has returned, so
// the callback itself asserts nothing.
struct Notice {
    Handle handle;
    HandleType kind;
    std::uint32_t userData;
    Status queryInside;  // the Qry* of the handle, run inside the callback
    Status changeInside;
};
// The callback receives only a handle, kind and user value, so these carry the rest. The deletion
// test sets both before the delete and clears them at its end, because they point to objects that
// do not outlive it.
SceneDb* g_db = nullptr;
std::vector<Notice>* g_notices = nullptr;

// Tries one read and one change from inside the deletion. The read should succeed, as the item
// must still exist when it is reported, and the change should be refused.
void RecordDeletion(Handle h, HandleType kind, std::uint32_t userData) {
    // A kind without a case below keeps this value and so fails the later check for kOk.
    Status query = kErrInternal;
    ObjectInfotag object{};
    CoorSysInfotag coorSys{};
    LightDeftag light{};
    VertInfotag vertex{};
    PatchInfotag patch{};
    NormInfotag normal{};
    switch (kind) {
        case HandleCoorSys: query = g_db->QryCoorSys(h, &coorSys); break;
        case HandleObject: query = g_db->QryObject(h, &object); break;
        case HandleLight: query = g_db->QryLight(h, &light); break;
        case HandlePatch:
        case HandleVertex:
        case HandleNormal: {
            // The item's object is found through its coordinate system's walk,
            // as the editor would: any object whose query accepts it.
            query = kErrBadHandle;
            // Tries handles 1 to 63 as the owner. Those that are not objects, or are the wrong
            // object, return an error and the search goes on; it ends at the first that accepts h.
            // The fixture issues few enough handles for its objects to fall in that range.
            for (Handle o = 1; o < 64 && query != kOk && query != kErrNotVisible; ++o) {
                if (kind == HandlePatch) query = g_db->QryPatch(o, h, &patch);
                if (kind == HandleVertex) query = g_db->QryVertex(o, h, &vertex);
                if (kind == HandleNormal) query = g_db->QryNormal(o, h, &normal);
            }
            // kErrNotVisible still proves that the item was found in its object; it is the answer
            // for a vertex before any render, so it counts as success here.
            if (query == kErrNotVisible) query = kOk;
            break;
        }
        default: break;
    }
    Handle spare = 0;
    // Creating a root needs no existing item, so a refusal here comes from the deletion in
    // progress and not from a bad parent.
    const Status change = g_db->AddCoorSys(0, Mat(), Mat(), 0, &spare);
    g_notices->push_back({h, kind, userData, query, change});
}

// Deletes the middle of the tree and checks the exact sequence of callbacks, then what is left. A
// user value of 0 means unmarked, and unmarked items go without a notice.
TEST_F(SmallTree, DeletingASubtreeNotifiesEachMarkedHandleOnceChildrenFirst) {
    // Every item of arm's subtree carries its own handle as user value, but
    // arm's second vertex carries none and must not be reported.
    ASSERT_EQ(db_.SetUserData(arm_, HandleCoorSys, arm_), kOk);
    ASSERT_EQ(db_.SetUserData(hand_, HandleCoorSys, hand_), kOk);
    ASSERT_EQ(db_.SetUserData(armObject_, HandleObject, armObject_), kOk);
    ASSERT_EQ(db_.SetUserData(handObject_, HandleObject, handObject_), kOk);
    ASSERT_EQ(db_.SetUserData(armPatch_, HandlePatch, armPatch_), kOk);
    ASSERT_EQ(db_.SetUserData(armVertices_[0], HandleVertex, armVertices_[0]), kOk);
    ASSERT_EQ(db_.SetUserData(armVertices_[2], HandleVertex, armVertices_[2]), kOk);
    ASSERT_EQ(db_.SetUserData(armLight_, HandleLight, armLight_), kOk);
    ASSERT_EQ(db_.SetUserData(handLight_, HandleLight, handLight_), kOk);
    // Marked but outside arm's subtree, so a notice for it would show that the delete reached too
    // far.
    ASSERT_EQ(db_.SetUserData(otherObject_, HandleObject, otherObject_), kOk);
    PatchInfotag patch{};
    Handle engineNormals[3] = {};
    // The caller supplies the array and states its length in the record; the query then fills in
    // the three normal handles.
    patch.vertexCount = 3;
    patch.normals = engineNormals;
    ASSERT_EQ(db_.QryPatch(armObject_, armPatch_, &patch), kOk);
    ASSERT_NE(engineNormals[0], 0u);
    // Only the middle normal is marked, so exactly one of the patch's three may be reported.
    ASSERT_EQ(db_.SetUserData(engineNormals[1], HandleNormal, engineNormals[1]), kOk);

    std::vector<Notice> notices;
    g_db = &db_;
    g_notices = &notices;
    db_.SetDelCallback(RecordDeletion);
    ASSERT_EQ(db_.DelCoorSys(arm_), kOk);

    struct Want {
        Handle handle;
        HandleType kind;
    };
    // The child hand is finished, itself included, before arm's own items start. Within arm the
    // patch comes before the normals and vertices it refers to, then their object, then the light,
    // and arm last. That makes ten notices.
    const Want want[] = {
        {handObject_, HandleObject},      {handLight_, HandleLight},
        {hand_, HandleCoorSys},           {armPatch_, HandlePatch},
        {engineNormals[1], HandleNormal}, {armVertices_[0], HandleVertex},
        {armVertices_[2], HandleVertex},  {armObject_, HandleObject},
        {armLight_, HandleLight},         {arm_, HandleCoorSys},
    };
    // Must stop the test on a mismatch, because the loop indexes want by the number of notices.
    ASSERT_EQ(notices.size(), std::size(want));
    for (std::size_t i = 0; i < notices.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(notices[i].handle, want[i].handle);
        EXPECT_EQ(notices[i].kind, want[i].kind);
        // Each item was given its own handle as user value, so a value delivered with the wrong
        // item shows up here.
        EXPECT_EQ(notices[i].userData, want[i].handle);
        EXPECT_EQ(notices[i].queryInside, kOk);
        EXPECT_EQ(notices[i].changeInside, kErrBusy);
    }

    // Everything below arm is gone; root and the other tree are whole.
    ObjectInfotag object{};
    CoorSysInfotag coorSys{};
    EXPECT_EQ(db_.QryCoorSys(hand_, &coorSys), kErrBadHandle);
    EXPECT_EQ(db_.QryObject(handObject_, &object), kErrBadHandle);
    VertInfotag vertex{};
    EXPECT_EQ(db_.QryVertex(armObject_, armVertices_[1], &vertex), kErrBadHandle);
    ASSERT_EQ(db_.QryCoorSys(root_, &coorSys), kOk);
    // arm was root's only child, so its removal must also empty the parent's child list.
    EXPECT_EQ(Val(coorSys.firstChild), 0u);
    EXPECT_EQ(db_.QryObject(otherObject_, &object), kOk);
    // Starts at a value that cannot be right, so the 0 expected below must have been written by
    // the query. It reaches 0 because the only patch using the surface went with arm.
    std::uint32_t usage = 99;
    SurfTypetag surf{};
    ASSERT_EQ(db_.QrySurfType(surf_, &surf, nullptr, &usage), kOk);
    EXPECT_EQ(usage, 0u);
    g_db = nullptr;
    g_notices = nullptr;
}

// Walks a link chain through `next` and gives the handles in order.
template <typename Next>
std::vector<Handle> Walk(Handle first, Next next) {
    std::vector<Handle> out;
    // The limit of 100 ends the walk if a chain loops back on itself; the comparison with the
    // expected list then fails instead of the test hanging.
    for (Handle h = first; h != 0 && out.size() < 100; h = next(h)) out.push_back(h);
    return out;
}

// Adds a second item to several chains, as a chain of one cannot show order. New items go to the
// end, so each expected list is in creation order.
TEST_F(SmallTree, EveryLinkWalkRunsInOrderAndEndsInZero) {
    Handle arm2 = 0, object2 = 0, light2 = 0, surf2 = 0;
    ASSERT_EQ(db_.AddCoorSys(root_, Mat(), Mat(), 0, &arm2), kOk);
    ASSERT_EQ(db_.AddObject(arm_, 0, &object2), kOk);
    LightDeftag light{};
    ASSERT_EQ(db_.AddLight(arm_, &light, &light2), kOk);
    const SurfTypetag white = WhiteSurface();
    ASSERT_EQ(db_.DefSurfType(&white, &surf2), kOk);

    CoorSysInfotag root{}, arm{};
    ASSERT_EQ(db_.QryCoorSys(root_, &root), kOk);
    ASSERT_EQ(db_.QryCoorSys(arm_, &arm), kOk);
    // These helpers fetch a fresh record for each step and return its next link, which is 0 at the
    // end of a chain.
    auto nextSibling = [&](Handle h) {
        CoorSysInfotag c{};
        EXPECT_EQ(db_.QryCoorSys(h, &c), kOk);
        return c.nextSibling;
    };
    auto nextObject = [&](Handle h) {
        ObjectInfotag o{};
        EXPECT_EQ(db_.QryObject(h, &o), kOk);
        return o.nextObject;
    };
    auto nextLight = [&](Handle h) {
        LightDeftag l{};
        EXPECT_EQ(db_.QryLight(h, &l), kOk);
        // Holds for every light walked here because the test follows arm's chain only.
        EXPECT_EQ(Val(l.coorSys), arm_);
        return l.nextLight;
    };
    auto nextSurf = [&](Handle h) {
        SurfTypetag s{};
        EXPECT_EQ(db_.QrySurfType(h, &s, nullptr, nullptr), kOk);
        return s.nextSurfType;
    };
    auto nextVertex = [&](Handle h) {
        VertInfotag v{};
        // The status is left unchecked since the link is filled in even when the vertex is not
        // visible.
        db_.QryVertex(armObject_, h, &v);  // kErrNotVisible: no render yet
        return v.nextVertex;
    };
    ObjectInfotag armObject{};
    ASSERT_EQ(db_.QryObject(armObject_, &armObject), kOk);
    // Roots have no parent to list them, yet they are chained through nextSibling like any other
    // siblings.
    EXPECT_EQ(Walk(root_, nextSibling), (std::vector<Handle>{root_, other_}));
    EXPECT_EQ(Walk(Val(root.firstChild), nextSibling), (std::vector<Handle>{arm_, arm2}));
    EXPECT_EQ(Walk(Val(arm.firstChild), nextSibling), (std::vector<Handle>{hand_}));
    EXPECT_EQ(Walk(Val(arm.firstObject), nextObject), (std::vector<Handle>{armObject_, object2}));
    EXPECT_EQ(Walk(Val(arm.firstLight), nextLight), (std::vector<Handle>{armLight_, light2}));
    EXPECT_EQ(Walk(db_.FirstSurfType(), nextSurf), (std::vector<Handle>{surf_, surf2}));
    EXPECT_EQ(Walk(Val(armObject.firstVertex), nextVertex), armVertices_);
    EXPECT_EQ(Val(armObject.coorSys), arm_);
    EXPECT_FLOAT_EQ(armObject.param, 0.1f);

    // Deleting from the middle keeps each chain whole.
    ASSERT_EQ(db_.DelLight(armLight_), kOk);
    // The record is a snapshot taken before the delete, so it has to be read again. armLight_
    // headed the chain, and firstLight must now name light2.
    ASSERT_EQ(db_.QryCoorSys(arm_, &arm), kOk);
    EXPECT_EQ(Walk(Val(arm.firstLight), nextLight), (std::vector<Handle>{light2}));
    ASSERT_EQ(db_.DelCoorSys(arm_), kOk);
    ASSERT_EQ(db_.QryCoorSys(root_, &root), kOk);
    // arm_ was the first child, so the parent's link has to move on to arm2.
    EXPECT_EQ(Walk(Val(root.firstChild), nextSibling), (std::vector<Handle>{arm2}));
}

// Each kind gets a different value, 11 to 16, so a value stored or read under the wrong kind
// cannot pass unnoticed.
TEST_F(SmallTree, UserValuesComeBackInEachKindsRecord) {
    ASSERT_EQ(db_.SetUserData(hand_, HandleCoorSys, 11), kOk);
    ASSERT_EQ(db_.SetUserData(armObject_, HandleObject, 12), kOk);
    ASSERT_EQ(db_.SetUserData(armPatch_, HandlePatch, 13), kOk);
    ASSERT_EQ(db_.SetUserData(armVertices_[1], HandleVertex, 14), kOk);
    ASSERT_EQ(db_.SetUserData(surf_, HandleSurfType, 15), kOk);
    ASSERT_EQ(db_.SetUserData(armLight_, HandleLight, 16), kOk);
    CoorSysInfotag c{};
    ObjectInfotag o{};
    PatchInfotag p{};
    VertInfotag v{};
    SurfTypetag s{};
    LightDeftag l{};
    ASSERT_EQ(db_.QryCoorSys(hand_, &c), kOk);
    ASSERT_EQ(db_.QryObject(armObject_, &o), kOk);
    ASSERT_EQ(db_.QryPatch(armObject_, armPatch_, &p), kOk);
    // Not asserted, because without a render the status is kErrNotVisible even though the record
    // is filled.
    db_.QryVertex(armObject_, armVertices_[1], &v);
    ASSERT_EQ(db_.QrySurfType(surf_, &s, nullptr, nullptr), kOk);
    ASSERT_EQ(db_.QryLight(armLight_, &l), kOk);
    EXPECT_EQ(Val(c.userData), 11u);
    EXPECT_EQ(Val(o.userData), 12u);
    EXPECT_EQ(Val(p.userData), 13u);
    EXPECT_EQ(Val(v.userData), 14u);
    EXPECT_EQ(Val(s.userData), 15u);
    EXPECT_EQ(Val(l.userData), 16u);

    // Modifying keeps the user value; so the editor's link survives an edit.
    SurfTypetag red = WhiteSurface();
    red.green = red.blue = 0;
    ASSERT_EQ(db_.ModSurfType(surf_, &red), kOk);
    LightDeftag dim{};
    dim.intensity = 0.5f;
    // Names a different coordinate system on purpose: ModLight changes the intensity but leaves
    // the light where it is, as the check for arm_ below shows.
    dim.coorSys = other_;
    ASSERT_EQ(db_.ModLight(armLight_, &dim), kOk);
    ASSERT_EQ(db_.QrySurfType(surf_, &s, nullptr, nullptr), kOk);
    ASSERT_EQ(db_.QryLight(armLight_, &l), kOk);
    EXPECT_EQ(Val(s.userData), 15u);
    EXPECT_EQ(s.green, 0);
    EXPECT_EQ(Val(l.userData), 16u);
    EXPECT_EQ(Val(l.coorSys), arm_);
    EXPECT_FLOAT_EQ(Val(l.intensity), 0.5f);
}

// Fills the table to kMaxSurfTypes, then shows that deleting one type makes room for another, so
// the limit applies to live types and not to all ever made.
TEST(SurfTypes, LimitCountsLiveTypesAndUsedTypesStay) {
    SceneDb db;
    const SurfTypetag white = WhiteSurface();
    std::vector<Handle> made(kMaxSurfTypes);
    for (Handle& h : made) ASSERT_EQ(db.DefSurfType(&white, &h), kOk);
    Handle extra = 0;
    EXPECT_EQ(db.DefSurfType(&white, &extra), kErrNoMoreSurfTypes);
    EXPECT_EQ(extra, 0u);
    ASSERT_EQ(db.DelSurfType(made[5]), kOk);
    EXPECT_EQ(db.DefSurfType(&white, &extra), kOk);

    // A type that a patch uses cannot go until the patch does.
    Handle cs = 0, object = 0, v[3] = {}, patch = 0;
    ASSERT_EQ(db.AddCoorSys(0, Mat(), Mat(), 0, &cs), kOk);
    ASSERT_EQ(db.AddObject(cs, 0, &object), kOk);
    ASSERT_EQ(db.AddVertex(object, Vec(0, 0, 0), &v[0]), kOk);
    ASSERT_EQ(db.AddVertex(object, Vec(0, 1, 0), &v[1]), kOk);
    ASSERT_EQ(db.AddVertex(object, Vec(1, 0, 0), &v[2]), kOk);
    std::uint16_t count = 1;
    // Uses made[0], which raises its usage to 1 and blocks its deletion until the patch is gone.
    ASSERT_EQ(db.DefPatch(object, 3, 0, 0, v, nullptr, made[0], &count, &patch), kOk);
    std::uint32_t usage = 0;
    SurfTypetag s{};
    ASSERT_EQ(db.QrySurfType(made[0], &s, nullptr, &usage), kOk);
    EXPECT_EQ(usage, 1u);
    EXPECT_EQ(db.DelSurfType(made[0]), kErrInUse);
    ASSERT_EQ(db.DelPatch(object, patch), kOk);
    EXPECT_EQ(db.DelSurfType(made[0]), kOk);
}

TEST(SurfTypes, FileNameIsAlwaysTerminated) {
    SceneDb db;
    SurfTypetag s = WhiteSurface();
    // Fills the whole field, leaving no terminator anywhere in the input.
    std::fill(std::begin(s.fileName), std::end(s.fileName), 'x');
    Handle h = 0;
    ASSERT_EQ(db.DefSurfType(&s, &h), kOk);
    SurfTypetag back{};
    ASSERT_EQ(db.QrySurfType(h, &back, nullptr, nullptr), kOk);
    // Building the string reads up to the first zero, so a length of 127 proves that the stored
    // name was cut to make room for one.
    EXPECT_EQ(std::string(back.fileName).size(), 127u);
}

// Surface types that name one image file share one decoded copy, however
// they name it, until the file changes.
class SharedTextures : public ::testing::Test {
   protected:
    // Works on a copy of the image in a directory of its own, because the test later overwrites
    // the file. The directory is also made the search path, so the bare name a.bmp can be
    // resolved.
    void SetUp() override {
        dir_ = std::filesystem::temp_directory_path() /
               ("plexa-shared-textures-" +
                std::to_string(::testing::UnitTest::GetInstance()->random_seed()));
        std::filesystem::create_directories(dir_);
        std::filesystem::copy_file(Corpus("white.bmp"), dir_ / "a.bmp");
        db_.SetTextureSearchPath(dir_.string() + "/");
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }

    static std::filesystem::path Corpus(const char* name) {
        return std::filesystem::path(PLEXA_TESTDATA) / "textures" / name;
    }
    // Defines a new surface type on each call and returns the bitmap it uses. Equal pointers from
    // two calls therefore mean that two types share one copy. The types are not deleted, so
    // earlier pointers can still be compared and read.
    const Bitmap* Textured(const std::string& fileName) {
        SurfTypetag s = WhiteSurface();
        s.flags = SURF_TEXTURED;
        std::snprintf(s.fileName, sizeof s.fileName, "%s", fileName.c_str());
        Handle h = 0;
        EXPECT_EQ(db_.DefSurfType(&s, &h), kOk);
        return db_.TextureOf(h);
    }

    SceneDb db_;
    std::filesystem::path dir_;
};

// Names the same file by full path, by search path and with an extra dot component; all must give
// the first pointer. A different file must not.
TEST_F(SharedTextures, OneCopyPerFileAsItIsNow) {
    const Bitmap* first = Textured((dir_ / "a.bmp").string());
    ASSERT_NE(first, nullptr);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(Textured((dir_ / "a.bmp").string()), first);
    EXPECT_EQ(Textured("a.bmp"), first) << "found along the search path";
    EXPECT_EQ(Textured((dir_ / "." / "a.bmp").string()), first) << "another spelling";
    EXPECT_NE(Textured(Corpus("palette_8.bmp").string()), first) << "another file";

    // Rewritten with another image: new types read it, the old keep theirs.
    std::filesystem::copy_file(Corpus("palette_8.bmp"), dir_ / "a.bmp",
                               std::filesystem::copy_options::overwrite_existing);
    // Same name as before but new content, so the earlier copy must not be handed out again.
    const Bitmap* rewritten = Textured("a.bmp");
    ASSERT_NE(rewritten, nullptr);
    EXPECT_NE(rewritten, first);
    EXPECT_EQ(rewritten->width, 16u);
    // The type made before the rewrite still has the old image, 1 pixel wide, while the new one
    // reads 16. The old bitmap was neither replaced nor changed in place.
    EXPECT_EQ(first->width, 1u);
}

}  // namespace
}  // namespace engine
