// The union and intersection plug-ins as the editor runs them: loaded by the
// module loader into a real document, driven through its tool host.
#include "document/tool_host.h"
#include "test_plugins/box_scene.h"
#include "testing/scene_fixture.h"

#include <boolean/boolean.h>
#include <geometry/engine.h>
#include <platform/message_box.h>

#include <algorithm>
#include <string>
#include <vector>

namespace editor {
namespace {

// Tool indices follow the order of the names passed to OpenWithTools in SetUp; change both
// together.
constexpr std::uint16_t kUnion = 0;
constexpr std::uint16_t kConjoin = 1;

// Compared character by character with the box text, so the double space before "to perform" has
// to stay.
const char kSelectTwo[] =
    "Two and only two objects from the same coordinate system must be selected  to perform "
    "operation";
const char kSameCoorSys[] = "The objects selected must belong to the same coordinate system";
const char kNotEnclosed[] =
    "At least one of these objects is not fully enclosed. If you decide to go ahead with this "
    "operation the results could look confusing. Do you want to continue?";

// A document with the union tool at index 0 and the intersection tool at 1,
// and a helper for boxes in any coordinate system.
class BooleanTools : public SceneFixture {
   protected:
    void SetUp() override {
        smoothingDialogs_ = 0;
        OpenWithTools({"union", "conjoin"});
    }
    // The user confirms "Smooth by surface type" only, at about 28.6 degrees.
    void ExtraServices(DocumentServices& services) override {
        // Takes the place of the real dialog: it counts the call and stores fixed choices in the
        // document's parameters. The lambda holds the fixture's this, so it may run only while the
        // fixture lives.
        services.smoothingDialog = [this] {
            ++smoothingDialogs_;
            parameters_.smoothMode = 3;
            // The angle is in radians: 0.5 * 180 / 3.1416 is about 28.6 degrees.
            parameters_.smoothAngle = 0.5f;
        };
    }

    // A closed box, or with `open` one without one of its faces.
    geometry::Handle Box(geometry::Handle coorSys, const char* name, const Vec& low,
                         const Vec& high, bool open = false) {
        const geometry::Handle object = AddObject(coorSys, name);
        EXPECT_NE(object, 0u);
        EXPECT_TRUE(AddBox(object, low, high));
        // A box has six patches; deleting the first leaves five and a hole, which is what makes
        // FullyEnclosed return 0.
        if (open) {
            ObjectInfotag info{};
            EXPECT_EQ(QryObject(object, &info), geometry::kOk);
            EXPECT_EQ(DelPatch(object, info.firstPatch), geometry::kOk);
            EXPECT_EQ(FullyEnclosed(object), 0);
        }
        return object;
    }
    // Picks by handle, with an empty rectangle. Repeated calls add up: the tests select one object
    // after another and expect the earlier ones to stay selected.
    void Select(geometry::Handle object) { doc_->SelectItems(QRect(), object, false); }
    // Runs the tool on whatever is selected at that moment, so the selection must be made first.
    void Do(std::uint16_t tool) {
        doc_->SelectTool(tool);
        doc_->OnDo();
    }
    std::uint32_t Patches(geometry::Handle object) const {
        ObjectInfotag info{};
        EXPECT_EQ(QryObject(object, &info), geometry::kOk);
        return info.patchCount;
    }
    // The texts of the boxes shown after the first `from`.
    std::vector<std::string> BoxTexts(std::size_t from) const {
        // Passing the number of boxes shown earlier leaves out those of previous rounds, since the
        // record keeps growing through a test.
        std::vector<std::string> texts;
        for (std::size_t i = from; i < boxes_.Shown().size(); ++i) {
            texts.push_back(boxes_.Shown()[i].text);
        }
        return texts;
    }
    // Looks for the whole text among all recorded messages, wherever it stands in their order.
    bool StatusSays(const std::string& text) const {
        return std::find(status_.begin(), status_.end(), text) != status_.end();
    }

    int smoothingDialogs_ = 0;
};

TEST_F(BooleanTools, SelectionThatIsNotTwoObjectsOfOneSystemIsRefused) {
    struct Case {
        const char* name;
        int selectedHere;   // of three boxes in the root
        int selectedThere;  // of one box in a child coordinate system
        const char* text;
    };
    // The tool checks the number before the coordinate systems. It stops collecting at three
    // objects, so 3 + 1 still counts as more than two and gets the first text; only 1 + 1 passes
    // the count and reaches the second check.
    const Case cases[] = {
        {"nothing selected", 0, 0, kSelectTwo},
        {"one object", 1, 0, kSelectTwo},
        {"three objects", 3, 0, kSelectTwo},
        {"four objects over two systems", 3, 1, kSelectTwo},
        {"two objects in different systems", 1, 1, kSameCoorSys},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const geometry::Handle child = AddCoorSys(root_, "child");
        // All four boxes exist in every round and only the selection differs, so a refusal cannot
        // come from a missing object.
        const geometry::Handle here[3] = {Box(root_, "a", {0, 0, 0}, {1, 1, 1}),
                                          Box(root_, "b", {2, 0, 0}, {3, 1, 1}),
                                          Box(root_, "c", {4, 0, 0}, {5, 1, 1})};
        const geometry::Handle there = Box(child, "d", {0, 0, 0}, {1, 1, 1});
        for (int i = 0; i < c.selectedHere; ++i) Select(here[i]);
        if (c.selectedThere != 0) Select(there);
        const std::size_t shownBefore = boxes_.Shown().size();
        Do(kUnion);
        // Exactly one more box: a refusal returns at once and must not run into a second
        // complaint. It is an assertion because back() below needs an entry.
        ASSERT_EQ(boxes_.Shown().size(), shownBefore + 1);
        const platform::MessageBoxRequest& box = boxes_.Shown().back();
        EXPECT_EQ(box.text, c.text);
        EXPECT_EQ(box.caption, "Union Tool Error");
        EXPECT_EQ(box.style, 0x30u);
        // The tool refuses before it adds its result object, so no object of that name may exist,
        // and without archives there is nothing to undo.
        EXPECT_EQ(doc_->ObjectHandle("union object"), 0u);
        EXPECT_FALSE(doc_->Tools().CanUndo());
        // Clears the round. The last case needs exactly two selected objects, so the four selected
        // in the case before it must be gone by then.
        for (const geometry::Handle object : here) DelObject(object);
        DelCoorSys(child);
    }
}

TEST_F(BooleanTools, OpenFirstObjectAsksOnceAndNoChangesNothing) {
    // The same scene is played with both answers: No has to leave everything alone, Yes has to go
    // on to a result.
    for (const int answer : {platform::kIdNo, platform::kIdYes}) {
        SCOPED_TRACE(answer == platform::kIdNo ? "No" : "Yes");
        const std::size_t shownBefore = boxes_.Shown().size();
        const geometry::Handle a = Box(root_, "a", {0, 0, 0}, {2, 2, 2}, true);
        // This box is open too. The tool tests both objects in one condition, so there is still a
        // single question.
        const geometry::Handle b = Box(root_, "b", {1, 1, 1}, {3, 3, 3}, true);
        Select(a);
        Select(b);
        // Queued before Do, because the tool asks and needs the answer while Do is running.
        boxes_.QueueAnswer(answer);
        Do(kConjoin);
        const std::vector<std::string> asked = BoxTexts(shownBefore);
        // Guards the access to asked[0]. The total is left open and only the question itself is
        // counted below.
        ASSERT_GE(asked.size(), 1u);
        EXPECT_EQ(asked[0], kNotEnclosed);
        EXPECT_EQ(std::count(asked.begin(), asked.end(), kNotEnclosed), 1);
        EXPECT_EQ(boxes_.Shown()[shownBefore].style, 0x24u);
        EXPECT_EQ(boxes_.Shown()[shownBefore].caption, "Intersection Tool Error");
        if (answer == platform::kIdNo) {
            EXPECT_EQ(doc_->ObjectHandle("conjoin object"), 0u);
            // The same handles, not just the same names: the sources were neither archived nor
            // rebuilt.
            EXPECT_EQ(doc_->ObjectHandle("a"), a);
            EXPECT_EQ(doc_->ObjectHandle("b"), b);
            // Six faces less the one that Box deleted.
            EXPECT_EQ(Patches(a), 5u);
            EXPECT_FALSE(doc_->Tools().CanUndo());
        } else {
            EXPECT_NE(doc_->ObjectHandle("conjoin object"), 0u);
        }
        // Some of these are already gone: after Yes both sources were archived, and after No the
        // lookup of the result gives 0. Clearing all three lets the next round reuse the names.
        for (const geometry::Handle object : {a, b, doc_->ObjectHandle("conjoin object")}) {
            DelObject(object);
        }
    }
}

TEST_F(BooleanTools, UnionOfOverlappingBoxesReplacesThemAndUndoBringsThemBack) {
    const geometry::Handle a = Box(root_, "a", {0, 0, 0}, {2, 2, 2});
    const geometry::Handle b = Box(root_, "b", {1, 1, 1}, {3, 3, 3});
    Select(a);
    Select(b);
    Do(kUnion);
    // Both boxes are closed, so the tool has no reason to ask.
    EXPECT_TRUE(boxes_.Shown().empty());
    const geometry::Handle made = doc_->ObjectHandle("union object");
    ASSERT_NE(made, 0u);
    EXPECT_EQ(doc_->ObjectHandle("a"), 0u);
    EXPECT_EQ(doc_->ObjectHandle("b"), 0u);
    ObjectInfotag gone{};
    // Archiving takes the sources out of the scene, so their old handles must stop working as well
    // as their names.
    EXPECT_NE(QryObject(a, &gone), geometry::kOk);
    EXPECT_NE(QryObject(b, &gone), geometry::kOk);
    // Each box keeps three whole faces and three cut to an L.
    EXPECT_GE(Patches(made), 12u);
    // The cut faces of both boxes have to meet without a hole, or the result could not be
    // enclosed.
    EXPECT_EQ(FullyEnclosed(made), 1);
    EXPECT_TRUE(StatusSays("Union operation completed"));
    // One archive for each source, held by the tool until an undo or the next operation.
    EXPECT_EQ(doc_->Tools().ArchiveCount(), 2u);
    EXPECT_TRUE(doc_->Tools().CanUndo());
    EXPECT_TRUE(doc_->IsModified());

    doc_->Tools().Undo();
    EXPECT_EQ(doc_->ObjectHandle("union object"), 0u);
    ObjectInfotag info{};
    EXPECT_NE(QryObject(made, &info), geometry::kOk);
    // Looked up by name again, because an object rebuilt from an archive need not get its old
    // handle.
    const geometry::Handle backA = doc_->ObjectHandle("a");
    const geometry::Handle backB = doc_->ObjectHandle("b");
    ASSERT_NE(backA, 0u);
    ASSERT_NE(backB, 0u);
    // Six whole faces each: the boxes come back as they were, not cut by the union.
    EXPECT_EQ(Patches(backA), 6u);
    EXPECT_EQ(Patches(backB), 6u);
    // Undo deletes each archive once it has been restored, so a second undo has nothing to work
    // on.
    EXPECT_EQ(doc_->Tools().ArchiveCount(), 0u);
    EXPECT_FALSE(doc_->Tools().CanUndo());
}

// The boxes span 0 to 1 and 5 to 6 in x, so no part of one lies inside the other and no patch is
// kept. The tool treats this as a completed operation: the empty object is made and the sources
// are still archived.
TEST_F(BooleanTools, IntersectionOfApartBoxesIsAnObjectWithoutPatches) {
    const geometry::Handle a = Box(root_, "a", {0, 0, 0}, {1, 1, 1});
    const geometry::Handle b = Box(root_, "b", {5, 0, 0}, {6, 1, 1});
    Select(a);
    Select(b);
    Do(kConjoin);
    EXPECT_TRUE(boxes_.Shown().empty());
    const geometry::Handle made = doc_->ObjectHandle("conjoin object");
    ASSERT_NE(made, 0u);
    EXPECT_EQ(Patches(made), 0u);
    EXPECT_EQ(doc_->ObjectHandle("a"), 0u);
    EXPECT_TRUE(StatusSays("Intersection operation completed"));
}

TEST_F(BooleanTools, SecondOperationDiscardsTheFirstOnesArchives) {
    Select(Box(root_, "a", {0, 0, 0}, {2, 2, 2}));
    Select(Box(root_, "b", {1, 1, 1}, {3, 3, 3}));
    Do(kUnion);
    ASSERT_EQ(doc_->Tools().ArchiveCount(), 2u);
    // This result becomes a source of the second operation, together with c, which overlaps it
    // between 2 and 3 on each axis.
    const geometry::Handle first = doc_->ObjectHandle("union object");
    Select(first);
    Select(Box(root_, "c", {2, 2, 2}, {4, 4, 4}));
    // The union tool is still selected, so Do need not choose it again.
    doc_->OnDo();
    EXPECT_TRUE(boxes_.Shown().empty());
    // Still two and not four: the tool frees the archives of a and b before it archives its new
    // sources.
    EXPECT_EQ(doc_->Tools().ArchiveCount(), 2u);
    // Undo reverts the second operation only: the first result is back, the
    // boxes it replaced are not.
    doc_->Tools().Undo();
    EXPECT_EQ(doc_->ObjectHandle("a"), 0u);
    EXPECT_NE(doc_->ObjectHandle("c"), 0u);
    // Both results carry this name, so the lookup alone would not tell them apart; the return of c
    // shows that the second operation was undone.
    EXPECT_NE(doc_->ObjectHandle("union object"), 0u);
    EXPECT_EQ(doc_->Tools().ArchiveCount(), 0u);
}

TEST_F(BooleanTools, ConfigureRunsTheSmoothingDialogAndHandsOnItsValues) {
    doc_->SelectTool(kUnion);
    // The tool's OnConfigure opens the smoothing dialog, which ends in the service set up by the
    // fixture.
    doc_->OnConfigure();
    EXPECT_EQ(smoothingDialogs_, 1);
    // The values have to arrive in the tool's own fields, because OnDo passes those to both
    // Boolean calls.
    const tool::Tool& unionTool = *doc_->Tools().ToolAt(kUnion);
    EXPECT_EQ(unionTool.smoothMode, 3);
    EXPECT_FLOAT_EQ(unionTool.smoothAngle, 0.5f);
    EXPECT_TRUE(boxes_.Shown().empty());  // not the library's "no configuration dialog"
}

}  // namespace
}  // namespace editor
