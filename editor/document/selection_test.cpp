/*
 * Exercises selection through the document on a small scene whose vertices are projected to known
 * window positions. The tests select or deselect with rectangles built around chosen vertices, or
 * by picking an object, and then compare the marks in the user-data chains, the object's item
 * record, the list line and the document's running total. Stamps are compared as exact numbers, so
 * the order and number of selection calls in a test matter.
 */
#include "document/item_record.h"
#include "document/user_data.h"
#include "testing/scene_fixture.h"

#include <geometry/engine.h>

#include <cmath>

namespace editor {
namespace {

// Two unit squares side by side in the root, seen head-on by a camera
// 4 units away, so that each vertex has a window position of its own:
//
//   v3 - v4 - v5
//   | A  | B  |
//   v0 - v1 - v2
class TwoSquares : public SceneFixture {
   protected:
    // The base SetUp must run first, since root_ and the document are used right after it. The
    // camera is set last, and Around depends on it to project the vertices.
    void SetUp() override {
        SceneFixture::SetUp();
        object_ = AddObject(root_, "squares");
        ASSERT_NE(object_, 0u);
        const Vec corners[6] = {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {0, 1, 0}, {1, 1, 0}, {2, 1, 0}};
        for (int i = 0; i < 6; ++i)
            ASSERT_EQ(AddVertex(object_, corners[i], &v_[i]), geometry::kOk);
        SurfTypetag white{};
        white.red = white.green = white.blue = 255;
        ASSERT_EQ(DefSurfType(&white, 0, &surface_), geometry::kOk);
        // Both patches use v1 and v4, while v0 and v3 belong to A alone and v2 and v5 to B alone.
        // The tests rely on this to touch one patch without the other.
        const geometry::Handle a[4] = {v_[0], v_[3], v_[4], v_[1]};
        const geometry::Handle b[4] = {v_[1], v_[4], v_[5], v_[2]};
        std::uint16_t count = 1;
        ASSERT_EQ(DefPatch(object_, 4, 0, 0, a, nullptr, surface_, &count, &patchA_),
                  geometry::kOk);
        // The count is passed by address, so it is set back to 1 before the second definition.
        count = 1;
        ASSERT_EQ(DefPatch(object_, 4, 0, 0, b, nullptr, surface_, &count, &patchB_),
                  geometry::kOk);
        ViewParamstag view{90, 90, 0.1f, 100, 400, 400};
        ASSERT_EQ(SetCamera(root_, {1, 0.5f, -4}, {1, 0.5f, 0}, {1, 1.5f, -4}, &view),
                  geometry::kOk);
    }
    void TearDown() override { SceneFixture::TearDown(); }
    // A small rectangle around the vertices' window positions.
    QRect Around(std::initializer_list<int> vertices) const {
        // Starts as a null rectangle, which has no effect on the union, so the first vertex alone
        // sets the initial bounds.
        QRect rect;
        for (const int i : vertices) {
            VertInfotag info{};
            QryVertex(object_, v_[i], &info);
            float x = 0, y = 0;
            EXPECT_EQ(Get3DPoint(root_, info.position, &x, &y), geometry::kOk);
            // Covers three pixels on each side of the truncated position. The union is one
            // bounding box, so a vertex lying between the listed ones is covered too.
            rect |= QRect(static_cast<int>(x) - 3, static_cast<int>(y) - 3, 7, 7);
        }
        return rect;
    }
    bool Marked(geometry::Handle item, HandleType kind) const {
        return chains_.Find(object_, item, kind, kEditorOwner) != nullptr;
    }
    // Looked up again on each call, so a test sees the record as the last operation left it. The
    // record must exist, because the pointer is dereferenced unchecked.
    const ItemRecord& Record() const { return *doc_->FindRecord(object_, HandleObject); }

    geometry::Handle object_ = 0, surface_ = 0, patchA_ = 0, patchB_ = 0;
    geometry::Handle v_[6] = {};
};

// All six vertices get stamp 2 in one operation, so both patches pass, and 2 of 2 patches marks
// the object.
TEST_F(TwoSquares, OneRectangleAroundEverythingSelectsPatchesAndObject) {
    doc_->SelectItems(Around({0, 1, 2, 3, 4, 5}), 0, false);
    EXPECT_EQ(doc_->SelectionStamp(), 2u);
    EXPECT_TRUE(Marked(patchA_, HandlePatch));
    EXPECT_TRUE(Marked(patchB_, HandlePatch));
    EXPECT_EQ(Record().selectedMark, 2u);
    EXPECT_EQ(Record().selectedVertexCount, 6u);
    EXPECT_EQ(doc_->SelectedVertexTotal(), 6u);
    EXPECT_TRUE(lists_.IsSelected(SceneLists::kObjectList, Record().listIndex));
}

// The left edge gets stamp 2 and the middle edge stamp 3, so A's corners disagree although all
// four are marked. B fails because v2 and v5 have no mark.
TEST_F(TwoSquares, TwoRectanglesCoveringAPatchDoNotSelectIt) {
    doc_->SelectItems(Around({0, 3}), 0, false);
    doc_->SelectItems(Around({1, 4}), 0, false);
    EXPECT_TRUE(Marked(v_[0], HandleVertex));
    EXPECT_TRUE(Marked(v_[4], HandleVertex));
    EXPECT_FALSE(Marked(v_[2], HandleVertex));
    EXPECT_FALSE(Marked(patchA_, HandlePatch));
    EXPECT_EQ(Record().selectedMark, 0u);
    EXPECT_EQ(doc_->SelectedVertexTotal(), 4u);
}

// Removing v0 leaves 1 of 2 patches selected, which is enough to clear the object's mark. The
// second call finds five marks left, so the total goes from 5 to 0 without counting v0 twice.
TEST_F(TwoSquares, DeselectingOneVertexClearsItsPatchAndTheObjectThenTheRest) {
    doc_->SelectItems(Around({0, 1, 2, 3, 4, 5}), 0, false);
    doc_->SelectItems(Around({0}), 0, true);
    EXPECT_FALSE(Marked(v_[0], HandleVertex));
    EXPECT_FALSE(Marked(patchA_, HandlePatch));
    EXPECT_TRUE(Marked(patchB_, HandlePatch)) << "none of its vertices lost its mark";
    EXPECT_EQ(Record().selectedMark, 0u);
    EXPECT_FALSE(lists_.IsSelected(SceneLists::kObjectList, Record().listIndex));
    EXPECT_EQ(doc_->SelectedVertexTotal(), 5u);
    doc_->SelectItems(Around({0, 1, 2, 3, 4, 5}), 0, true);
    EXPECT_EQ(doc_->SelectedVertexTotal(), 0u);
    EXPECT_EQ(Record().selectedVertexCount, 0u);
    EXPECT_FALSE(Marked(patchB_, HandlePatch));
}

// The empty rectangle uses stamp 2, so the pick gets 3 and the nonexistent line leaves it there.
// The object is deleted through the engine, not the document, and the document's total must still
// follow.
TEST_F(TwoSquares, PickingFromTheListSelectsTheWholeObjectAndDeletionLowersTheTotal) {
    doc_->SelectItems(QRect(), 0, false);
    EXPECT_EQ(doc_->SelectionStamp(), 2u) << "an empty select still uses a stamp";
    EXPECT_EQ(doc_->SelectedVertexTotal(), 0u);
    doc_->SelectListedObject(Record().listIndex, false);
    EXPECT_EQ(Record().selectedMark, 3u);
    EXPECT_TRUE(Marked(patchA_, HandlePatch));
    EXPECT_EQ(doc_->SelectedVertexTotal(), 6u);
    doc_->SelectListedObject(99, false);  // no such line: nothing happens
    EXPECT_EQ(doc_->SelectionStamp(), 3u);
    ASSERT_EQ(DelObject(object_), geometry::kOk);
    EXPECT_EQ(doc_->SelectedVertexTotal(), 0u);
}

// The rectangle marks the single vertex but not the object, which has no patches to complete. The
// pick then marks the object and adds nothing to the total.
TEST_F(SceneFixture, ObjectWithoutPatchesIsMarkedOnlyWhenPickedWhole) {
    const geometry::Handle lone = AddObject(root_, "lone");
    geometry::Handle v = 0;
    ASSERT_EQ(AddVertex(lone, {0, 0, 0}, &v), geometry::kOk);
    ViewParamstag view{90, 90, 0.1f, 100, 400, 400};
    ASSERT_EQ(SetCamera(root_, {0, 0, -4}, {0, 0, 0}, {0, 1, -4}, &view), geometry::kOk);
    doc_->SelectItems(QRect(0, 0, 400, 400), 0, false);
    EXPECT_EQ(doc_->FindRecord(lone, HandleObject)->selectedMark, 0u);
    EXPECT_EQ(doc_->SelectedVertexTotal(), 1u);
    doc_->SelectItems(QRect(), lone, false);
    EXPECT_NE(doc_->FindRecord(lone, HandleObject)->selectedMark, 0u);
    EXPECT_EQ(doc_->SelectedVertexTotal(), 1u) << "the vertex was marked already";
}

}  // namespace
}  // namespace editor
