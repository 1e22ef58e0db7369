/*
 * Checks how the document keeps names, list lines and user data blocks in step with the geometry
 * library's objects and coordinate systems. UniqueName is tested alone against a table; the other
 * tests start from the fixture's new scene, add, rename or delete items, and compare what the
 * document, the two scene lists and the chains then report. Many expectations count from that
 * starting scene, which already holds the "top level" system and the object "start", so a change
 * to the new scene affects them too.
 */
#include "document/item_record.h"
#include "testing/scene_fixture.h"

#include <cstring>

namespace editor {
namespace {

// A taken name gets its trailing number raised, or 2 if it has no usable one, until a free name is
// found. The blank before a number is dropped, so "object 3" becomes "object4", and "x0" keeps its
// zero and becomes "x02".
TEST(UniqueName, Cases) {
    struct Case {
        const char* name;
        std::vector<std::string> taken;
        std::string proposed;
        std::string want;
    };
    // Forty characters exceed the limit and are cut even when the name is free. At 35 there is no
    // room for a digit, so one letter gives way: 34 letters and "2".
    const std::string forty(40, 'n');
    const std::string thirtyFive(35, 'n');
    const Case cases[] = {
        {"free name stands", {}, "object", "object"},
        {"plain name gets 2", {"object"}, "object", "object2"},
        {"number counts up", {"object2"}, "object2", "object3"},
        {"blank before the number is read too", {"object 3"}, "object 3", "object4"},
        {"a zero tail is no number", {"x0"}, "x0", "x02"},
        {"all digits", {"12"}, "12", "13"},
        {"a chain of taken names", {"object", "object2", "object3"}, "object", "object4"},
        {"negative tail counts as none", {"a-5"}, "a-5", "a-6"},
        {"forty characters are cut to 35", {}, forty, thirtyFive},
        {"a full-length name stays within 35",
         {thirtyFive},
         thirtyFive,
         std::string(34, 'n') + "2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // UniqueName learns which names are taken only through this predicate, so no document is
        // needed here.
        const std::string got = UniqueName(c.proposed, [&](const std::string& n) {
            return std::find(c.taken.begin(), c.taken.end(), n) != c.taken.end();
        });
        EXPECT_EQ(got, c.want);
        EXPECT_LE(got.size(), kMaxNameLength);
    }
}

TEST_F(SceneFixture, NewSceneHasTopLevelStartAndTwoLights) {
    EXPECT_EQ(doc_->CoorSysName(root_), "top level");
    EXPECT_EQ(doc_->ObjectName(doc_->ObjectHandle("start")), "start");
    EXPECT_EQ(Lines(SceneLists::kCoorSysList), std::vector<std::string>{"top level"});
    EXPECT_EQ(Lines(SceneLists::kObjectList), std::vector<std::string>{"start"});
    EXPECT_TRUE(doc_->WireframeObjects().empty());
    CoorSysInfotag root{};
    ASSERT_EQ(QryCoorSys(root_, &root), geometry::kOk);
    EXPECT_EQ(root.flags, kCoorSysDocumentTop);
    const Mat toParent = root.toParent;
    EXPECT_FLOAT_EQ(toParent.m[2][2], -1.0f);
    int lights = 0;
    // Lights form a linked list that ends with handle 0. Each pass has to take nextLight from the
    // light just queried, and the failing query must stop the test, or the walk would go on from
    // an empty record.
    for (geometry::Handle l = root.firstLight; l != 0; ++lights) {
        LightDeftag light{};
        ASSERT_EQ(QryLight(l, &light), geometry::kOk);
        EXPECT_EQ(light.red + light.green + light.blue, 3 * 255);
        l = light.nextLight;
    }
    EXPECT_EQ(lights, 2);
}

// An empty proposal becomes "object", and further ones are numbered from 2. The chosen name is
// copied back only if the buffer is larger than the name plus its terminator: "object4" takes 8
// bytes and arrives in a buffer of 9. A buffer that is too small does not stop the registration.
TEST_F(SceneFixture, EmptyNamesGiveObjectThenNumbersAndTheBufferRule) {
    const geometry::Handle a = AddObject(root_, "");
    const geometry::Handle b = AddObject(root_, "");
    char exact[8] = "";  // "object3" needs 8 bytes: exactly length + 1 does not receive it
    const geometry::Handle c = doc_->AddNamedObject(root_, exact, sizeof exact, 1.0f, 0);
    char roomy[9] = "";
    const geometry::Handle d = doc_->AddNamedObject(root_, roomy, sizeof roomy, 1.0f, 0);
    EXPECT_EQ(doc_->ObjectName(a), "object");
    EXPECT_EQ(doc_->ObjectName(b), "object2");
    EXPECT_EQ(doc_->ObjectName(c), "object3");
    EXPECT_STREQ(exact, "");
    EXPECT_EQ(doc_->ObjectName(d), "object4");
    EXPECT_STREQ(roomy, "object4");
    // Newest first in the wireframe list.
    EXPECT_EQ(doc_->WireframeObjects().front(), d);
}

TEST_F(SceneFixture, RegistrationRefusals) {
    // This object already has a record, so passing its handle as the last argument below asks for
    // a second registration.
    const geometry::Handle start = doc_->ObjectHandle("start");
    std::string name = "again";
    EXPECT_EQ(doc_->AddNamedObject(root_, name.data(), 0, 1.0f, start), 0u) << "already named";
    geometry::Handle stranger = 0;
    // The global function adds the system to the geometry alone. Unlike the fixture's AddCoorSys
    // it makes no document record, which is what turns the new system into an unnamed parent.
    ASSERT_EQ(::AddCoorSys(root_, Mat(), Mat(), 0, &stranger), geometry::kOk);
    EXPECT_EQ(doc_->AddNamedObject(stranger, name.data(), 0, 1.0f, 0), 0u) << "unnamed parent";
    EXPECT_EQ(doc_->AddNamedCoorSys(stranger, name.data(), 0, 0, Mat(), Mat(), 0, 0), 0u);
    // These refusals are reported by the 0 handle only, without a message to the user.
    EXPECT_TRUE(boxes_.Shown().empty());
}

// A new system goes directly below its parent's line, ahead of older siblings, which is why B
// stands before A. Each level adds one blank, so A1 at depth 2 has two.
TEST_F(SceneFixture, CoorSysLinesFollowTheirParentIndented) {
    const geometry::Handle a = AddCoorSys(root_, "A");
    AddCoorSys(a, "A1");
    AddCoorSys(root_, "B");
    EXPECT_EQ(Lines(SceneLists::kCoorSysList),
              (std::vector<std::string>{"top level", " B", " A", "  A1"}));
    for (const char* name : {"top level", "A", "A1", "B"}) {
        SCOPED_TRACE(name);
        const ItemRecord* r = doc_->FindRecord(doc_->CoorSysHandle(name), HandleCoorSys);
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(lists_.Text(SceneLists::kCoorSysList, r->listIndex),
                  IndentedName(r->name, r->depth));
    }
    // Rebuilding the list from scratch must give the same order as the single insertions did.
    doc_->FillCoorSysList();
    EXPECT_EQ(Lines(SceneLists::kCoorSysList),
              (std::vector<std::string>{"top level", " B", " A", "  A1"}));
    // A second top-level system starts the list afresh.
    std::string other = "other";
    const geometry::Handle top = doc_->AddNamedCoorSys(0, other.data(), 0, 0, Mat(), Mat(), 0, 0);
    EXPECT_EQ(Lines(SceneLists::kCoorSysList), std::vector<std::string>{"other"});
    DelCoorSys(top);
}

TEST_F(SceneFixture, DeletedObjectsLeaveNamesListsAndBlocks) {
    const geometry::Handle a = AddObject(root_, "a");
    const geometry::Handle b = AddObject(root_, "b");
    // Counted while both objects exist, so the deletion of one must lower it by exactly one.
    const std::size_t chains = chains_.ChainCount();
    ASSERT_EQ(DelObject(a), geometry::kOk);
    EXPECT_EQ(doc_->ObjectHandle("a"), 0u);
    EXPECT_EQ(chains_.ChainCount(), chains - 1);
    EXPECT_EQ(Lines(SceneLists::kObjectList), (std::vector<std::string>{"start", "b"}));
    const ItemRecord* rb = doc_->FindRecord(b, HandleObject);
    ASSERT_NE(rb, nullptr);
    EXPECT_EQ(rb->listIndex, 1);
    EXPECT_EQ(std::count(doc_->WireframeObjects().begin(), doc_->WireframeObjects().end(), a), 0);
    // The freed name can be taken again as it stands.
    EXPECT_EQ(doc_->ObjectName(AddObject(root_, "a")), "a");
}

// Deleting a system takes its subsystems and their objects along, and each of them must lose its
// record, name and list line. The chain count is taken before anything is added, so it must return
// to that value exactly.
TEST_F(SceneFixture, DeletedSubtreeLeavesNoRecords) {
    const std::size_t chains = chains_.ChainCount();
    const geometry::Handle a = AddCoorSys(root_, "A");
    const geometry::Handle a1 = AddCoorSys(a, "A1");
    const geometry::Handle inner = AddObject(a1, "inner");
    // The object list shows the current system's objects only, so "start" disappears from it.
    // Making a1 current also means that the deletion below removes the current system, after which
    // there is no current record and the list is empty.
    doc_->SetCurrentCoorSys(a1);
    EXPECT_EQ(Lines(SceneLists::kObjectList), std::vector<std::string>{"inner"});
    ASSERT_EQ(DelCoorSys(a), geometry::kOk);
    EXPECT_EQ(chains_.ChainCount(), chains);
    for (const char* name : {"A", "A1"}) EXPECT_EQ(doc_->CoorSysHandle(name), 0u) << name;
    EXPECT_EQ(doc_->ObjectHandle("inner"), 0u);
    // The handle is stale by now; asking for its name gives an empty string.
    EXPECT_EQ(doc_->ObjectName(inner), "");
    EXPECT_EQ(Lines(SceneLists::kCoorSysList), std::vector<std::string>{"top level"});
    EXPECT_TRUE(Lines(SceneLists::kObjectList).empty());
    EXPECT_EQ(doc_->CurrentCoorSysRecord(), nullptr);
}

// Several owners can attach blocks to one handle, and the editor's own record is found through the
// same handle. Removing one owner's block must leave the others and that record reachable.
TEST_F(SceneFixture, UserDataChainKeepsItsNeighboursWhenTheMiddleGoes) {
    const geometry::Handle start = doc_->ObjectHandle("start");
    for (OwnerKey owner : {OwnerKey{1}, OwnerKey{2}, OwnerKey{3}}) {
        void* area = chains_.Add(0, start, HandleObject, 8, owner);
        ASSERT_NE(area, nullptr);
        // Each block holds its owner's key, so the search further down can tell whether it
        // returned the right block and not merely some block.
        std::memcpy(area, &owner, sizeof owner);
    }
    EXPECT_TRUE(chains_.Remove(0, start, HandleObject, 2));
    // The block is already gone, so a second removal finds nothing and answers false.
    EXPECT_FALSE(chains_.Remove(0, start, HandleObject, 2));
    for (OwnerKey owner : {OwnerKey{1}, OwnerKey{3}}) {
        const void* area = chains_.Find(0, start, HandleObject, owner);
        ASSERT_NE(area, nullptr);
        OwnerKey stored = 0;
        std::memcpy(&stored, area, sizeof stored);
        EXPECT_EQ(stored, owner);
    }
    EXPECT_EQ(doc_->ObjectName(start), "start") << "the editor's record is still reachable";
    // Removing the head and the tail leaves the record alone on the handle.
    EXPECT_TRUE(chains_.Remove(0, start, HandleObject, 3));
    EXPECT_TRUE(chains_.Remove(0, start, HandleObject, 1));
    EXPECT_EQ(doc_->ObjectName(start), "start");
}

// Renaming fails with a message when the old name is unknown or the new one is taken; unlike
// registration it does not pick a numbered name instead.
TEST_F(SceneFixture, RenameChecksNamesAndKeepsTheLine) {
    const geometry::Handle a = AddObject(root_, "a");
    AddObject(root_, "b");
    EXPECT_FALSE(doc_->RenameObject("nope", "c"));
    EXPECT_FALSE(doc_->RenameObject("a", "b"));
    // Two boxes must exist before they are indexed; they stand in the order of the two refused
    // calls.
    ASSERT_EQ(boxes_.Shown().size(), 2u);
    EXPECT_EQ(boxes_.Shown()[0].text, "This object does not exist in the active scene");
    EXPECT_EQ(boxes_.Shown()[1].text, "An object already exists with this name");
    EXPECT_TRUE(doc_->RenameObject("a", "renamed"));
    EXPECT_EQ(doc_->ObjectName(a), "renamed");
    EXPECT_EQ(doc_->ObjectHandle("a"), 0u);
    EXPECT_EQ(Lines(SceneLists::kObjectList), (std::vector<std::string>{"start", "renamed", "b"}));
}

}  // namespace
}  // namespace editor
