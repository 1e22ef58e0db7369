/*
 * Drives Copy, Cut, Paste, Undo and the tools' archives on two open scenes and checks both the
 * bytes a snapshot holds and the objects made from them. A test selects parts of an object, sets
 * the current coordinate systems, lets a command take the snapshot, then compares the remade
 * objects with shapes read beforehand. Both scenes use the one clipboard of the fixture, so a copy
 * in either replaces what the other put there. Selection and current system must be set before
 * Copy, because the snapshot is taken relative to that system. The layout test and the bad-buffer
 * test use the same byte offsets and have to change together.
 */
#include "document/snapshot.h"

#include "document/clipboard_holder.h"
#include "document/selection.h"
#include "document/tool_host.h"
#include "test_plugins/box_scene.h"
#include "testing/scene_fixture.h"

#include <geometry/engine.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <map>
#include <optional>
#include <set>

namespace editor {
namespace {

// Holds values copied out of the engine, so a shape read before a cut can still be compared after
// the object has gone. The vectors follow the engine's list order, and surfaces has one entry per
// patch, repeats included, so comparing two of these vectors compares patch by patch.
struct Shape {
    std::vector<Vec> vertices;
    std::vector<Vec> normals;
    std::size_t patches = 0;
    std::vector<geometry::Handle> surfaces;  // of each patch
};

// Follows the object's three linked lists, where handle 0 ends a list. An object that cannot be
// queried gives an empty shape, which callers notice through their size checks.
Shape ShapeOf(geometry::Handle object) {
    Shape shape;
    ObjectInfotag info{};
    if (QryObject(object, &info) != geometry::kOk) return shape;
    for (geometry::Handle v = info.firstVertex; v != 0;) {
        VertInfotag vertex{};
        QryVertex(object, v, &vertex);
        shape.vertices.push_back(vertex.position);
        v = vertex.nextVertex;
    }
    for (geometry::Handle n = info.firstNormal; n != 0;) {
        NormInfotag normal{};
        if (QryNormal(object, n, &normal) != geometry::kOk) break;
        shape.normals.push_back(normal.normal);
        n = normal.nextNormal;
    }
    for (geometry::Handle p = info.firstPatch; p != 0;) {
        PatchInfotag patch{};
        if (QryPatch(object, p, &patch) != geometry::kOk) break;
        shape.surfaces.push_back(patch.surfType);
        ++shape.patches;
        p = patch.nextPatch;
    }
    return shape;
}

// The tolerance is absolute and leaves room for the rounding of the float matrix products that
// expected and actual coordinates pass through.
void ExpectNear(const Vec& got, const Vec& want) {
    EXPECT_NEAR(got.X(), want.X(), 1e-3f);
    EXPECT_NEAR(got.Y(), want.Y(), 1e-3f);
    EXPECT_NEAR(got.Z(), want.Z(), 1e-3f);
}

// Turns about z by the full angle and about x by half of it, then moves. With two different axes
// all three coordinates mix, so a matrix applied in the wrong order gives visibly wrong vertices
// instead of passing by symmetry.
Mat Placed(float turn, const Vec& move) {
    Mat m;
    m.ZRotParent(turn);
    m.XRotParent(turn / 2);
    m.MoveParent(move);
    return m;
}

// Two scenes sharing the application's clipboard. The first (with the
// recorder and inert tools) has a coordinate system "moved", turned and
// shifted below its root, holding "box" (six flat patches) and "tri" (one
// smooth triangle with its own normals). The second is a plain new scene.
class ClipboardScene : public SceneFixture {
   protected:
    // The order matters: the box comes first because the triangle borrows its surface type through
    // BoxSurface, and the second document comes after Open because MakeDocument needs the services
    // that ExtraServices stored in base_.
    void SetUp() override {
        Open(true);
        std::string name = "moved";
        moved_ = doc_->AddNamedCoorSys(root_, name.data(), 0, 0, kMoved, -kMoved, 0, 0);
        ASSERT_NE(moved_, 0u);
        box_ = AddObject(moved_, "box");
        ASSERT_TRUE(AddBox(box_, {-1, -2, -3}, {4, 5, 6}));
        tri_ = AddObject(moved_, "tri");
        geometry::Handle corners[3] = {}, normals[3] = {};
        const Vec at[3] = {{0, 0, 0}, {0, 10, 0}, {10, 0, 0}};
        // Three different normals of unit length (0.6 squared plus 0.8 squared is 1), so the tests
        // can tell in which order they were written and whether a turn was applied to them.
        const Vec up[3] = {{0, 0, 1}, {0, 0.6f, 0.8f}, {0.6f, 0, 0.8f}};
        for (int i = 0; i < 3; ++i) {
            ASSERT_EQ(AddVertex(tri_, at[i], &corners[i]), geometry::kOk);
            ASSERT_EQ(AddNormal(tri_, up[i], &normals[i]), geometry::kOk);
        }
        std::uint16_t room = 1;
        geometry::Handle patch = 0;
        // Box and triangle share one surface type on purpose: a copy of both must then give one
        // table entry, and the pasted objects must share one new type.
        ASSERT_EQ(DefPatch(tri_, 3, geometry::kDefAsGiven, 0, corners, normals, BoxSurface(), &room,
                           &patch),
                  geometry::kOk);
        other_ = MakeDocument("Plexa2");
        ASSERT_NE(other_, nullptr);
    }
    // Keeps a copy of the services with the clipboard already filled in, so that a document made
    // later from base_ points at the same clipboard as the first.
    void ExtraServices(DocumentServices& services) override {
        services.clipboard = &clipboard_;
        base_ = services;
    }
    // The second document was built on services of the fixture, so it is closed before the fixture
    // takes itself down.
    void TearDown() override {
        other_.reset();
        SceneFixture::TearDown();
    }

    // Builds a further document on the shared services but without tools and with scene lists of
    // its own. Returns null when the new scene cannot be set up, which SetUp turns into a failure.
    std::unique_ptr<CPlexaDoc> MakeDocument(const char* title) {
        DocumentServices services = base_;
        services.tools = nullptr;
        services.lists = &otherLists_;
        auto document = std::make_unique<CPlexaDoc>(QString::fromUtf8(title), std::move(services));
        if (!document->OnNewDocument()) return nullptr;
        return document;
    }
    geometry::Handle BoxSurface() const {
        PatchInfotag patch{};
        ObjectInfotag info{};
        QryObject(box_, &info);
        QryPatch(box_, info.firstPatch, &patch);
        return patch.surfType;
    }
    // An empty rectangle together with an object handle selects the whole object. With false the
    // selection adds up, so calling this for the box and then the triangle leaves both selected.
    void Select(CPlexaDoc& document, geometry::Handle object) {
        document.SelectItems(QRect(), object, false);
    }
    // Marks straight on the items, for selections no rectangle makes.
    void Mark(geometry::Handle object, HandleType kind, geometry::Handle item) {
        // The mark is a four-byte chain item under the editor's owner id, which is what the cut
        // then finds as a selection. The check before memcpy leaves this helper, not the calling
        // test, when no mark could be added.
        void* mark = chains_.Add(object, item, kind, sizeof(std::uint32_t), kEditorOwner);
        ASSERT_NE(mark, nullptr);
        const std::uint32_t stamp = 7;
        std::memcpy(mark, &stamp, sizeof stamp);
    }
    // Gives the handles in list order. The cut test depends on it: it takes the first four
    // vertices and the first patch as one face of the box.
    std::vector<geometry::Handle> Handles(geometry::Handle object, bool patches) const {
        ObjectInfotag info{};
        QryObject(object, &info);
        std::vector<geometry::Handle> handles;
        if (patches) {
            for (geometry::Handle p = info.firstPatch; p != 0;) {
                PatchInfotag patch{};
                QryPatch(object, p, &patch);
                handles.push_back(p);
                p = patch.nextPatch;
            }
        } else {
            for (geometry::Handle v = info.firstVertex; v != 0;) {
                VertInfotag vertex{};
                QryVertex(object, v, &vertex);
                handles.push_back(v);
                v = vertex.nextVertex;
            }
        }
        return handles;
    }
    // Lists the objects directly in one coordinate system, not those of systems below it. New
    // objects are expected at the end of this list, which is why tests look at back() or the last
    // two entries.
    std::vector<geometry::Handle> ObjectsIn(geometry::Handle coorSys) const {
        CoorSysInfotag info{};
        QryCoorSys(coorSys, &info);
        std::vector<geometry::Handle> objects;
        for (geometry::Handle o = info.firstObject; o != 0;) {
            ObjectInfotag object{};
            QryObject(o, &object);
            objects.push_back(o);
            o = object.nextObject;
        }
        return objects;
    }
    // With the tools loaded by Open(true), index 0 is the recorder and index 1 an inert tool.
    // Archive calls go through the inert one as ordinary host messages.
    tool::Tool& Inert() const { return *doc_->Tools().ToolAt(1); }

    const Mat kMoved = Placed(0.7f, {5, -3, 2});
    // Declared before other_, which holds pointers to the clipboard and to otherLists_. Members
    // are destroyed in reverse order, so both outlive that document even if TearDown did not reset
    // it.
    ClipboardContents clipboard_;
    DocumentServices base_;
    MemorySceneLists otherLists_;
    std::unique_ptr<CPlexaDoc> other_;
    geometry::Handle moved_ = 0, box_ = 0, tri_ = 0;
};

// Copy relative to the current coordinate system R of one scene, Paste into
// the current coordinate system A of the other: every vertex keeps its
// coordinates relative to the system it is in (R, then A), normals turn
// but do not move, and the surface types are new ones.
TEST_F(ClipboardScene, PasteKeepsCoordinatesRelativeToTheCurrentSystems) {
    struct Case {
        const char* name;
        std::optional<Mat> reference;  // a system below the source root, or the root
        std::optional<Mat> target;     // the same below the target root
    };
    const Case cases[] = {
        {"root to root: world positions kept", std::nullopt, std::nullopt},
        {"into a turned system", std::nullopt, Placed(-1.1f, {0, 7, -4})},
        {"from a turned reference", Placed(2.0f, {-6, 1, 1}), std::nullopt},
        {"between two turned systems", Placed(0.3f, {1, 1, 1}), Placed(-0.4f, {9, 0, 2})},
    };
    Select(*doc_, box_);
    Select(*doc_, tri_);
    const Shape box = ShapeOf(box_);
    const Shape tri = ShapeOf(tri_);
    int row = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Systems added for earlier rows stay in the scenes, so the row number keeps their names
        // apart.
        const std::string suffix = std::to_string(row++);
        geometry::Handle reference = root_;
        Mat boxToReference = kMoved;  // the top level is the reference
        if (c.reference) {
            std::string name = "reference" + suffix;
            reference =
                doc_->AddNamedCoorSys(root_, name.data(), 0, 0, *c.reference, -*c.reference, 0, 0);
            // Points multiply from the left, so this reads from left to right: from the box's
            // system to the root by kMoved, then from the root into the reference by the inverse
            // that unary minus gives. With the root as reference the second step drops out and
            // kMoved alone remains.
            boxToReference = kMoved * -*c.reference;
        }
        doc_->SetCurrentCoorSys(reference);
        geometry::Handle target = other_->Root();
        if (c.target) {
            std::string name = "target" + suffix;
            target = other_->AddNamedCoorSys(other_->Root(), name.data(), 0, 0, *c.target,
                                             -*c.target, 0, 0);
        }
        // Copy reads the current system of its document and Paste that of the other, so both are
        // set before either command runs. The selection made before the loop survives each Copy
        // and serves all four rows.
        other_->SetCurrentCoorSys(target);
        doc_->Tools().Copy();
        ASSERT_TRUE(clipboard_.CanPaste());
        other_->Tools().Paste();

        const std::vector<geometry::Handle>& pasted = other_->Tools().PastedObjects();
        ASSERT_EQ(pasted.size(), 2u);
        const std::vector<geometry::Handle> inTarget = ObjectsIn(target);
        ASSERT_GE(inTarget.size(), 2u);
        // New objects are appended to the target system, in the order in which Paste reports them.
        // The root may already hold others, hence the comparison of the last two entries.
        EXPECT_EQ(std::vector(inTarget.end() - 2, inTarget.end()), pasted);
        const Shape gotBox = ShapeOf(pasted[0]);
        const Shape gotTri = ShapeOf(pasted[1]);
        ASSERT_EQ(gotBox.vertices.size(), box.vertices.size());
        for (std::size_t i = 0; i < box.vertices.size(); ++i) {
            ExpectNear(gotBox.vertices[i], box.vertices[i] * boxToReference);
        }
        EXPECT_EQ(gotBox.patches, 6u);
        ASSERT_EQ(gotTri.normals.size(), 3u);
        // A normal has no position, yet multiplying it by the matrix also adds the move.
        // Subtracting the image of the origin takes that move out again and leaves the pure turn.
        const Vec origin = Vec(0, 0, 0) * boxToReference;
        // Written from the patch's last corner to its first.
        for (std::size_t i = 0; i < 3; ++i) {
            ExpectNear(gotTri.normals[i], tri.normals[2 - i] * boxToReference - origin);
        }
        EXPECT_NE(gotBox.surfaces[0], box.surfaces[0]);
        EXPECT_EQ(gotTri.surfaces[0], gotBox.surfaces[0]) << "one shared surface type, one entry";
        EXPECT_EQ(other_->ObjectName(pasted[0]).rfind("box", 0), 0u);
    }
    // Four pastes of "box" into one scene: four names.
    std::set<std::string> names;
    // The pastes went into different systems of the second scene, so the whole tree is walked.
    // Names are unique per scene, not per system: four pastes of two objects plus the object
    // "start" give nine names.
    for (geometry::Handle c = other_->Root(); c != 0; c = NextCoorSysInWalk(c, other_->Root())) {
        for (geometry::Handle o : ObjectsIn(c)) names.insert(other_->ObjectName(o));
    }
    EXPECT_EQ(names, (std::set<std::string>{"start", "box", "box2", "box3", "box4", "tri", "tri2",
                                            "tri3", "tri4"}));
}

TEST_F(ClipboardScene, PastingTwiceMakesTwoSetsAndUndoRemovesTheLastOnly) {
    Select(*doc_, tri_);
    doc_->Tools().Copy();
    // Copying changes nothing in the scene and therefore leaves nothing to undo.
    EXPECT_FALSE(doc_->Tools().CanUndo());
    other_->Tools().Paste();
    const std::vector<geometry::Handle> first = other_->Tools().PastedObjects();
    other_->Tools().Paste();
    const std::vector<geometry::Handle> second = other_->Tools().PastedObjects();
    ASSERT_EQ(first.size(), 1u);
    ASSERT_EQ(second.size(), 1u);
    // Each paste defines its surface types anew, so two pastes of one snapshot do not share them.
    EXPECT_NE(ShapeOf(first[0]).surfaces, ShapeOf(second[0]).surfaces);
    EXPECT_EQ(other_->ObjectName(second[0]), "tri2");
    ASSERT_TRUE(other_->Tools().CanUndo());
    EXPECT_TRUE(other_->IsModified());
    other_->Tools().Undo();
    // Undo reaches back one step: the first paste is still in the scene, but it can no longer be
    // taken back.
    EXPECT_FALSE(other_->Tools().CanUndo());
    EXPECT_EQ(other_->ObjectHandle("tri2"), 0u);
    EXPECT_EQ(other_->ObjectHandle("tri"), first[0]);
    EXPECT_EQ(ShapeOf(tri_).vertices.size(), 3u) << "the source is untouched";
}

// Cut takes the selected patches, the selected vertices no patch uses and
// the cut patches' vertices and normals no remaining patch uses; the object
// goes when all its vertices went. Undo puts back what went, in the system
// it came from, with its own surface types.
TEST_F(ClipboardScene, CutRemovesWhatItTookAndUndoBringsItBack) {
    struct Case {
        const char* name;
        std::function<void()> select;
        bool objectGoes;
        // The counts expected in the snapshot's object header. They tell what was recorded, which
        // can be more than what left the scene: cutting one face records its four corners although
        // the other faces keep them.
        std::size_t recordVertices, recordPatches;
    };
    // The lambdas look up box_ when they run, not when the table is built. This is needed because
    // the first case deletes the box and its undo stores a new handle in box_.
    const auto face = [this] {
        // The face on corners 0, 2, 3, 1: its patch and its four vertices.
        const std::vector<geometry::Handle> v = Handles(box_, false);
        for (int corner : {0, 1, 2, 3}) Mark(box_, HandleVertex, v[corner]);
        Mark(box_, HandlePatch, Handles(box_, true)[0]);
    };
    const auto loose = [this] {
        geometry::Handle extra = 0;
        ASSERT_EQ(AddVertex(box_, {20, 20, 20}, &extra), geometry::kOk);
        Mark(box_, HandleVertex, extra);
    };
    const Case cases[] = {
        {"the whole object", [this] { Select(*doc_, box_); }, true, 8, 6},
        {"one face: its corners stay for the other faces", face, false, 4, 1},
        {"a loose vertex only", loose, false, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears what is still selected on the box. Otherwise the face case would record all eight
        // vertices instead of the four it marks.
        doc_->SelectItems(QRect(), box_, true);
        // Read before select(), which in the last case adds a vertex itself. The count of 8 then
        // becomes 9 and the cut brings it back to 8, so before and after agree for the loose
        // vertex as they do for the face.
        const Shape before = ShapeOf(box_);
        c.select();
        doc_->Tools().Cut();
        ASSERT_TRUE(clipboard_.snapshot);
        const std::span<const std::uint8_t> bytes = clipboard_.snapshot->Bytes();
        ASSERT_GE(bytes.size(), 16u);
        EXPECT_EQ(clipboard_.snapshot->ObjectCount(), 1u);
        std::uint32_t header[3];
        // Skips the four bytes of the object count. The three numbers that follow are the counts
        // of vertices, normals and patches, hence the indexes 0 and 2 below.
        std::memcpy(header, bytes.data() + 4, sizeof header);
        EXPECT_EQ(header[0], c.recordVertices);
        EXPECT_EQ(header[2], c.recordPatches);
        EXPECT_EQ(doc_->SelectedVertexTotal(), 0u);
        const geometry::Handle left = doc_->ObjectHandle("box");
        if (c.objectGoes) {
            EXPECT_EQ(left, 0u);
        } else {
            ASSERT_EQ(left, box_);
            const Shape after = ShapeOf(box_);
            EXPECT_EQ(after.vertices.size(), before.vertices.size());
            EXPECT_EQ(after.patches, before.patches - c.recordPatches);
        }
        ASSERT_TRUE(doc_->Tools().CanUndo());
        doc_->Tools().Undo();
        EXPECT_FALSE(doc_->Tools().CanUndo());
        if (c.objectGoes) {
            box_ = doc_->ObjectHandle("box");
            ASSERT_NE(box_, 0u);
            // The remade box is appended, so it now stands behind the triangle in its old system.
            EXPECT_EQ(ObjectsIn(moved_).back(), box_) << "back in the system it was cut from";
            const Shape back = ShapeOf(box_);
            EXPECT_EQ(back.vertices.size(), 8u);
            EXPECT_EQ(back.patches, 6u);
            EXPECT_EQ(back.surfaces, before.surfaces) << "its own surface types";
            for (std::size_t i = 0; i < 8; ++i) ExpectNear(back.vertices[i], before.vertices[i]);
        } else {
            // What went comes back as an object of its own beside the rest.
            const geometry::Handle made = ObjectsIn(moved_).back();
            EXPECT_EQ(doc_->ObjectName(made), "box2");
            EXPECT_EQ(ShapeOf(made).vertices.size(), c.recordVertices);
            EXPECT_EQ(ShapeOf(made).patches, c.recordPatches);
            // Removes the remade part so that the next case again finds the name "box2" free. The
            // box itself stays as the cut left it, with five patches after the face case, and the
            // next round reads its shape afresh.
            DelObject(made);
        }
    }
}

TEST_F(ClipboardScene, UndoOfACutWhoseSnapshotWasReplacedMakesNothing) {
    Select(*doc_, box_);
    doc_->Tools().Cut();
    Select(*other_, other_->ObjectHandle("start"));
    // The clipboard holds one snapshot for both scenes, so this copy drops the one the cut would
    // need. Undo is still offered afterwards, but must not put the other scene's objects into this
    // one.
    other_->Tools().Copy();
    ASSERT_TRUE(doc_->Tools().CanUndo());
    doc_->Tools().Undo();
    EXPECT_EQ(doc_->ObjectHandle("box"), 0u);
    EXPECT_EQ(doc_->ObjectHandle("start1"), 0u);
    EXPECT_EQ(other_->ObjectHandle("start1"), 0u);
}

TEST_F(ClipboardScene, PasteIsOfferedOnlyWithMoreThanAnEmptySnapshot) {
    EXPECT_FALSE(clipboard_.CanPaste()) << "nothing held at start";
    doc_->Tools().Copy();
    ASSERT_TRUE(clipboard_.snapshot);
    // Four bytes for the object count and four for the surface table's count. An empty copy is
    // thus a real snapshot of nonzero size, and CanPaste has to look further than whether one is
    // held.
    EXPECT_EQ(clipboard_.snapshot->Size(), 8u) << "an object count 0 and an empty table";
    EXPECT_FALSE(clipboard_.CanPaste());
    other_->Tools().Paste();
    EXPECT_TRUE(other_->Tools().PastedObjects().empty());
    EXPECT_FALSE(other_->Tools().CanUndo());
    Select(*doc_, tri_);
    doc_->Tools().Copy();
    EXPECT_TRUE(clipboard_.CanPaste());
}

TEST_F(ClipboardScene, ClipboardCommandsWaitForTheActiveToolAndFeedThePasteReceiver) {
    Select(*doc_, tri_);
    doc_->SelectTool(0);                                   // the recorder
    doc_->Tools().OnToolCommand(tool::kFirstToolCommand);  // it now refuses to finish
    doc_->Tools().Copy();
    ASSERT_EQ(boxes_.Shown().size(), 1u);
    EXPECT_EQ(boxes_.Shown()[0].text,
              "You must finish using the selected tool before you can paste into view");
    EXPECT_FALSE(clipboard_.snapshot);
    // The same command switches the refusal off again, so the second Copy goes through where the
    // first was stopped with a message and left the clipboard empty.
    doc_->Tools().OnToolCommand(tool::kFirstToolCommand);
    doc_->Tools().Copy();
    ASSERT_TRUE(clipboard_.CanPaste());

    // The recorder registers as receiver while it is active, then the other tool is selected. The
    // paste must bring the recorder back as active tool and report the new objects to it.
    doc_->Tools().ToolAt(0)->PasteReceiver();
    doc_->SelectTool(1);
    doc_->Tools().Paste();
    EXPECT_EQ(doc_->Tools().GetActiveTool(), doc_->Tools().ToolAt(0));
    const geometry::Handle made = doc_->Tools().PastedObjects().at(0);
    EXPECT_EQ(Reports("OnPaste").back(),
              "OnPaste cursor=0,0,0 count=1 first=" + std::to_string(made));
}

// The buffer of one smooth triangle, field by field: any layout change
// moves a field and fails here.
TEST_F(ClipboardScene, SnapshotLayoutOfOneSmoothTriangle) {
    Select(*doc_, tri_);
    // Makes the triangle's own system the reference. The stored transform is then exactly the
    // identity, which the byte comparison below demands, and vertices and normals can be checked
    // with their original values.
    doc_->SetCurrentCoorSys(moved_);
    doc_->Tools().Copy();
    ASSERT_TRUE(clipboard_.snapshot);
    const std::span<const std::uint8_t> b = clipboard_.snapshot->Bytes();
    // The sum is 326 bytes, and its running totals are the offsets used below: header at 4,
    // transform at 34, name at 98, vertices at 102, normals at 138, patch at 174, table count at
    // 210 and its entry at 214. The check must stop the test, as the reads after it have no bounds
    // of their own.
    ASSERT_EQ(b.size(), 4u + 30 + 64 + 4 + 36 + 36 + (12 + 3 * 8) + 4 + 112);
    const auto u32 = [&](std::size_t at) {
        std::uint32_t v;
        // Fields are packed without padding: the transform starts at 34 and the vertices at 102,
        // neither a multiple of 4. Copying the bytes avoids a misaligned read.
        std::memcpy(&v, b.data() + at, 4);
        return v;
    };
    const auto f32 = [&](std::size_t at) {
        float v;
        std::memcpy(&v, b.data() + at, 4);
        return v;
    };
    EXPECT_EQ(u32(0), 1u);
    EXPECT_EQ(u32(4), 3u);
    EXPECT_EQ(u32(8), 3u);
    EXPECT_EQ(u32(12), 1u);
    EXPECT_EQ(f32(4 + 16), 1.0f) << "the object parameter";
    EXPECT_EQ(u32(4 + 26), moved_);
    Mat identity;
    EXPECT_EQ(std::memcmp(b.data() + 34, identity.m, 64), 0) << "the reference is its own system";
    EXPECT_STREQ(reinterpret_cast<const char*>(b.data() + 98), "tri");
    EXPECT_EQ(f32(102 + 12 + 4), 10.0f) << "the second vertex's y";
    EXPECT_EQ(f32(138 + 8), 0.8f) << "the first normal written is the last corner's";
    const std::size_t patch = 174;
    std::uint16_t corners;
    std::memcpy(&corners, b.data() + patch, 2);
    EXPECT_EQ(corners, 3u);
    EXPECT_EQ(b[patch + 2] & kPatchFlat, 0);
    // A patch names its surface twice. The old handle serves recreation in the original scene, the
    // table index serves recreation elsewhere with types defined anew.
    EXPECT_EQ(u32(patch + 4), BoxSurface()) << "the handle as it was";
    EXPECT_EQ(u32(patch + 8), 0u) << "the surface table index";
    // Pairs of vertex index and normal index, one pair per corner. Normals are written from the
    // last corner to the first, so corner 0 uses normal 2, corner 1 normal 1 and corner 2 normal
    // 0.
    const std::uint32_t pairs[6] = {0, 2, 1, 1, 2, 0};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(u32(patch + 12 + 4 * i), pairs[i]) << i;
    EXPECT_EQ(u32(210), 1u) << "one surface table entry";
    SurfTypetag surface{};
    ASSERT_EQ(QrySurfType(BoxSurface(), &surface, nullptr, nullptr), geometry::kOk);
    EXPECT_EQ(b[214], surface.red);
    EXPECT_EQ(std::memcmp(b.data() + 214 + 8, &surface.shine, 4), 0);
}

// A buffer whose counts, lengths or indexes lie is refused before anything
// is made, and nothing is read past its end (ASan watches).
TEST_F(ClipboardScene, BadSnapshotsAreRefusedWhole) {
    Select(*doc_, tri_);
    doc_->SetCurrentCoorSys(moved_);
    doc_->Tools().Copy();
    ASSERT_TRUE(clipboard_.snapshot);
    const std::vector<std::uint8_t> good(clipboard_.snapshot->Bytes().begin(),
                                         clipboard_.snapshot->Bytes().end());
    using Bytes = std::vector<std::uint8_t>;
    // Takes the buffer by value, so each bad case is a changed copy and the good bytes stay as
    // they were.
    const auto put32 = [](Bytes b, std::size_t at, std::uint32_t v) {
        std::memcpy(b.data() + at, &v, 4);
        return b;
    };
    const auto put16 = [](Bytes b, std::size_t at, std::uint16_t v) {
        std::memcpy(b.data() + at, &v, 2);
        return b;
    };
    const float nan = std::nanf("");
    std::uint32_t nanBits;
    std::memcpy(&nanBits, &nan, 4);
    // Ends right after the three letters of the name, at byte 101. A search for the closing zero
    // would run off the buffer unless it is bounded by the size.
    Bytes unterminated(good.begin(), good.begin() + 98);
    unterminated.insert(unterminated.end(), {'t', 'r', 'i'});
    struct Case {
        const char* name;
        Bytes bytes;
        const char* says;  // part of the reason
    };
    // One wrong count shifts everything behind it. With 2 vertices or 2 normals the patch is
    // looked for at 162 instead of 174, where the zero x of the last normal reads as a corner
    // count of 0. With 0xFFFFFFFF vertices of 12 bytes, an end offset computed in 32 bits would
    // wrap round to 90 and seem to fit.
    const Case cases[] = {
        {"empty", {}, "object count"},
        {"cut inside the object count", Bytes(good.begin(), good.begin() + 3), "object count"},
        {"cut by one byte", Bytes(good.begin(), good.end() - 1), "surface table entry 0"},
        {"one byte too many",
         [&] {
             Bytes b = good;
             b.push_back(0);
             return b;
         }(),
         "after"},
        {"an object count that lies", put32(good, 0, 2), "object 1"},
        {"a huge vertex count", put32(good, 4, 0xFFFFFFFF), "vertices"},
        {"a vertex count one short", put32(good, 4, 2), "object 0"},
        {"a normal count one short", put32(good, 8, 2), "object 0"},
        {"a patch count that lies", put32(good, 12, 2), "patch 1"},
        {"a name without its end", unterminated, "name"},
        {"a vertex that is not a number", put32(good, 102, nanBits), "not finite"},
        {"a patch of no vertices", put16(good, 174, 0), "0 vertices"},
        {"a patch of 21 vertices", put16(good, 174, 21), "21 vertices"},
        {"a vertex index past the list", put32(good, 186, 3), "index past"},
        {"a normal index past the list", put32(good, 190, 3), "index past"},
        {"a surface index past the table", put32(good, 182, 1), "surface index 1"},
        {"a surface table count that lies", put32(good, 210, 2), "surface table entry 1"},
        {"a table count with no room for itself", Bytes(good.begin(), good.begin() + 212), "count"},
    };
    const std::size_t objectsBefore = ObjectsIn(root_).size();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto bad = Snapshot::FromBytes(c.bytes, doc_.get());
        const std::string reason = bad->Check();
        EXPECT_NE(reason.find(c.says), std::string::npos) << reason;
        geometry::Handle made[4] = {};
        // Starts at a value that cannot be right, so the check for 0 shows that a refused snapshot
        // resets the count itself. Both ways of recreating are tried, into a given system and in
        // place.
        std::uint32_t count = 9;
        EXPECT_FALSE(bad->Recreate(root_, doc_.get(), made, count));
        EXPECT_EQ(count, 0u);
        EXPECT_FALSE(bad->Recreate(0, nullptr, made, count));
        EXPECT_EQ(ObjectsIn(root_).size(), objectsBefore);
        EXPECT_EQ(ObjectsIn(moved_).size(), 2u);
    }
    // The unchanged bytes pass, which shows that the cases above were refused for their edits and
    // not for the way the buffer was handed over.
    const auto fine = Snapshot::FromBytes(good, doc_.get());
    EXPECT_EQ(fine->Check(), "");
    geometry::Handle made[1] = {};
    std::uint32_t count = 0;
    EXPECT_TRUE(fine->Recreate(root_, doc_.get(), made, count));
    EXPECT_EQ(count, 1u);
}

// Archives through the host messages, as a tool calls them.
TEST_F(ClipboardScene, ArchivesRoundTripWithAndWithoutCut) {
    Select(*doc_, box_);
    const Shape box = ShapeOf(box_);
    // Archives the selected parts of the object; the last argument asks for a cut. Without it the
    // selection stays too, and the second ArchiveObject call below relies on that to take the
    // whole box again.
    const tool::Archive kept = Inert().ArchiveObject(root_, box_, 0);
    ASSERT_NE(kept, 0u);
    EXPECT_EQ(doc_->ObjectHandle("box"), box_) << "without cut the object stays";

    // Back where it came from, with its own surface types and a new name.
    const geometry::Handle again = Inert().CreateFromArchive(kept, 0);
    ASSERT_NE(again, 0u);
    EXPECT_EQ(doc_->ObjectName(again), "box2");
    EXPECT_EQ(ObjectsIn(moved_).back(), again);
    EXPECT_EQ(ShapeOf(again).surfaces, box.surfaces);
    for (std::size_t i = 0; i < 8; ++i) ExpectNear(ShapeOf(again).vertices[i], box.vertices[i]);

    // Into another system: an archive is taken relative to the object's own
    // system, so the coordinates relative to the new one are the same.
    const geometry::Handle carried = Inert().CreateFromArchive(kept, root_);
    ASSERT_NE(carried, 0u);
    EXPECT_EQ(ObjectsIn(root_).back(), carried);
    EXPECT_NE(ShapeOf(carried).surfaces, box.surfaces);
    for (std::size_t i = 0; i < 8; ++i) ExpectNear(ShapeOf(carried).vertices[i], box.vertices[i]);

    const tool::Archive cut = Inert().ArchiveObject(root_, box_, 1);
    ASSERT_NE(cut, 0u);
    EXPECT_EQ(doc_->ObjectHandle("box"), 0u) << "every vertex archived: the object goes";
    const geometry::Handle back = Inert().CreateFromArchive(cut, 0);
    EXPECT_EQ(doc_->ObjectName(back), "box") << "the name is free again";
    EXPECT_EQ(ShapeOf(back).patches, 6u);
    // Making objects from an archive does not use it up: both are still held until DeleteArchive
    // is called for them.
    EXPECT_EQ(doc_->Tools().ArchiveCount(), 2u);
    Inert().DeleteArchive(cut);
    Inert().DeleteArchive(kept);
    EXPECT_EQ(doc_->Tools().ArchiveCount(), 0u);
    EXPECT_EQ(Inert().CreateFromArchive(cut, 0), 0u) << "a deleted archive";
    EXPECT_EQ(Inert().CreateFromArchive(0x5EED, 0), 0u) << "a value never issued";

    // Nothing selected: an archive that makes nothing.
    const tool::Archive empty = Inert().ArchiveObject(root_, tri_, 0);
    // An archive of nothing still gets a nonzero value, so a caller can tell it from a failure to
    // archive. Creating from it returns 0 because there is no first object to name.
    ASSERT_NE(empty, 0u);
    EXPECT_EQ(Inert().CreateFromArchive(empty, 0), 0u);
    // The three are the triangle, "box2" from the first archive and the "box" that came back from
    // the cut one; the carried copy lies in the root.
    EXPECT_EQ(ObjectsIn(moved_).size(), 3u);
    // A system of another scene is not this scene's to fill.
    EXPECT_EQ(Inert().CreateFromArchive(empty, other_->Root()), 0u);
}

// A tool that replaces objects keeps their archives as its undo: Undo makes
// them again where they were; FreeUndo, when another tool records a change,
// lets them go.
TEST_F(ClipboardScene, ArchivesAreAToolsUndo) {
    constexpr std::uint16_t kRecorder = 0;
    constexpr std::uint16_t kArchiveSelected = tool::kFirstToolCommand + 1;
    Select(*doc_, box_);
    Select(*doc_, tri_);
    const Shape box = ShapeOf(box_);
    doc_->SetCurrentCoorSys(moved_);
    doc_->SelectTool(kRecorder);
    // The recorder archives the selected objects with cut, one archive per object, and becomes the
    // owner of the undo.
    doc_->Tools().OnToolCommand(kArchiveSelected);
    EXPECT_EQ(Reports("Archived"), std::vector<std::string>{"Archived 2"});
    EXPECT_TRUE(ObjectsIn(moved_).empty());
    EXPECT_EQ(doc_->Tools().ArchiveCount(), 2u);
    ASSERT_EQ(doc_->Tools().UndoOwner(), doc_->Tools().ToolAt(kRecorder));
    doc_->Tools().Undo();
    EXPECT_EQ(Reports("OnUndo"), std::vector<std::string>{"OnUndo remade=2"});
    EXPECT_EQ(doc_->Tools().ArchiveCount(), 0u);
    const geometry::Handle back = doc_->ObjectHandle("box");
    ASSERT_NE(back, 0u);
    // The remade objects stand in their old system in their former order, box before triangle, and
    // the recorder has deleted the archives it used.
    EXPECT_EQ(ObjectsIn(moved_), (std::vector{back, doc_->ObjectHandle("tri")}));
    EXPECT_EQ(ShapeOf(back).surfaces, box.surfaces);

    // Again (what came back is not selected), then another tool's change:
    // the recorder lets its archives go.
    Select(*doc_, back);
    Select(*doc_, doc_->ObjectHandle("tri"));
    doc_->Tools().OnToolCommand(kArchiveSelected);
    EXPECT_EQ(doc_->Tools().ArchiveCount(), 2u);
    doc_->SelectTool(1);
    // Reporting a change makes the inert tool the one whose undo counts, so the recorder is told
    // to free its own. Its archives could not be reached afterwards and would otherwise stay held.
    Inert().ModifiedScene();
    EXPECT_EQ(Reports("FreeUndo").size(), 1u);
    EXPECT_EQ(doc_->Tools().ArchiveCount(), 0u);
}

// A recursive textured surface type whose index surfaces are a hole and a
// textured type whose texture lies in another scene: the hole stays, the
// other type comes untextured, and the index names its new handle.
TEST_F(ClipboardScene, PastedSurfaceTypesKeepTheirTexturesWhereTheyCan) {
    SurfTypetag foreign{};
    foreign.red = 10;
    foreign.flags = SURF_TEXTURED;
    // This type's texture hangs on the second scene's root, outside the scene that is copied from.
    // The texture is dropped for that reason even though the paste goes into that very scene.
    foreign.texCoorSys = other_->Root();
    std::strcpy(foreign.fileName, "no such texture.bmp");
    geometry::Handle foreignType = 0;
    ASSERT_EQ(DefSurfType(&foreign, 1, &foreignType), geometry::kOk);
    SurfTypetag layered = foreign;
    layered.red = 20;
    layered.flags = SURF_TEXTURED | SURF_RECURSIVE;
    layered.texCoorSys = moved_;
    layered.texMatrix = Mat(MatTransl, Vec(1, 2, 3));
    layered.indexSurf[0] = 0xFFFFFFFF;
    // No patch uses the inner type directly. It reaches the snapshot because the table also
    // follows the index surfaces of the types that patches use.
    layered.indexSurf[1] = foreignType;
    geometry::Handle layeredType = 0;
    ASSERT_EQ(DefSurfType(&layered, 1, &layeredType), geometry::kOk);
    const geometry::Handle flat = AddObject(moved_, "layered");
    geometry::Handle corners[3] = {};
    const Vec at[3] = {{0, 0, 0}, {0, 1, 0}, {1, 0, 0}};
    for (int i = 0; i < 3; ++i) ASSERT_EQ(AddVertex(flat, at[i], &corners[i]), geometry::kOk);
    std::uint16_t room = 1;
    geometry::Handle patch = 0;
    // Without normals the patch is flat, so this object exercises the surface table and nothing
    // else of note.
    ASSERT_EQ(
        DefPatch(flat, 3, geometry::kDefAsGiven, 0, corners, nullptr, layeredType, &room, &patch),
        geometry::kOk);

    Select(*doc_, flat);
    doc_->SetCurrentCoorSys(moved_);
    doc_->Tools().Copy();
    other_->Tools().Paste();
    ASSERT_EQ(other_->Tools().PastedObjects().size(), 1u);
    const geometry::Handle pastedType = ShapeOf(other_->Tools().PastedObjects()[0]).surfaces.at(0);
    SurfTypetag got{};
    ASSERT_EQ(QrySurfType(pastedType, &got, nullptr, nullptr), geometry::kOk);
    EXPECT_EQ(got.red, 20);
    EXPECT_EQ(got.flags, SURF_TEXTURED | SURF_RECURSIVE);
    EXPECT_EQ(got.texCoorSys, other_->Root());
    // The texture's system is also the reference of the copy, so its matrix needs no change.
    // Pasting attaches it to the target system, here the second root, with the same translation of
    // 1, 2, 3.
    EXPECT_EQ(Mat(got.texMatrix), Mat(layered.texMatrix))
        << "the texture's system is the reference";
    EXPECT_STREQ(got.fileName, "no such texture.bmp");
    EXPECT_EQ(got.indexSurf[0], 0xFFFFFFFFu) << "the hole stays";
    const geometry::Handle inner = got.indexSurf[1];
    ASSERT_NE(inner, 0u);
    EXPECT_NE(inner, foreignType) << "a new type, not the original";
    SurfTypetag innerType{};
    ASSERT_EQ(QrySurfType(inner, &innerType, nullptr, nullptr), geometry::kOk);
    EXPECT_EQ(innerType.red, 10);
    EXPECT_EQ(innerType.flags & SURF_TEXTURED, 0) << "its texture lies outside the scene";
}

}  // namespace
}  // namespace editor
