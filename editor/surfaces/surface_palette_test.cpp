/*
 * Checks the palette list against a real engine and palette window, with the surface type editor
 * replaced by a deque of entries and Refresh(). Loading defines the records in the engine and then
 * calls Refresh(), which adds an entry for each surface type; saving writes the keys, empties the
 * list and deletes the listed surface types. Tests tell entries apart by their red component. The
 * list only points at entries, so the palette has to be destroyed before entries_ is cleared and
 * while the engine still runs.
 */
#include "surfaces/surface_palette.h"

#include "document/engine_callbacks.h"
#include "document/user_data.h"
#include "palettes/palette_wnd.h"
#include "surfaces/palette_record.h"
#include "testing/temp_dir.h"

#include <geometry/engine.h>
#include <platform/profile.h>

#include <QEvent>
#include <QWidget>

#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

namespace editor {
namespace {

// Written as saving formats it, so a saved key can be compared with it directly. The rest is
// appended as it is and must bring its own separator.
std::string Record(int red, const std::string& rest = "") {
    return std::to_string(red) +
           ", 0, 0, 0, 0, 1.000000, 0.000000, 1.000000, 1.000000, 0, 0, 0, "
           "0, 0.000000" +
           rest;
}

// The palette window's owner, as the main frame: hands drawing requests to
// the list and counts those for entries the list had.
class DrawingOwner : public QWidget {
   public:
    // Null whenever there is no palette; drawing requests are then dropped.
    SurfacePalette* list = nullptr;
    int drawnListed = 0;
    int drawnUnlisted = 0;

   protected:
    void customEvent(QEvent* event) override {
        if (event->type() != kPaletteDrawMessage || list == nullptr) return;
        const PaletteDrawRequest& request = static_cast<PaletteDrawEvent*>(event)->Request();
        // Counted before drawing, because Draw() paints nothing for an entry without an image, and
        // the entries made here have none. The counts are thus the only trace of a request.
        ++(list->Listed(request.value) != nullptr ? drawnListed : drawnUnlisted);
        list->Draw(request);
    }
};

// A running engine with the editor's deletion notification, a surface
// palette over a palette window, and a profile of its own. Refresh() stands
// in for the surface type editor's refresh of the images: an entry per
// surface type, in engine order, each added to the palette.
class SurfacePaletteList : public ::testing::Test {
   protected:
    // The deletion callback is in place before any surface type exists, and the palette is routed
    // to only once it has been built.
    void SetUp() override {
        ASSERT_EQ(Initialise(), geometry::kOk);
        RouteDeletionsTo(&chains_);
        SetDelCallback(&OnHandleDeleted);
        ASSERT_EQ(AddCoorSys(0, identity_, identity_, 0, &root_), geometry::kOk);
        window_ = new CPaletteWnd(&bar_);
        ASSERT_TRUE(window_->Create(QRect(0, 0, 260, 160), &bar_, &bar_, 1, 80, 64, false));
        palette_ = std::make_unique<SurfacePalette>(window_, chains_);
        bar_.list = palette_.get();
        RouteSurfaceTypeDeletionsTo(palette_.get());
    }
    // The owner forgets the list first, so repaints caused by the palette's destruction do not
    // reach it. The palette goes while the engine still runs, since its destructor takes the
    // blocks off surface types; the chain count is then checked before Terminate() could clear
    // anything up itself.
    void TearDown() override {
        bar_.list = nullptr;
        palette_.reset();
        RouteSurfaceTypeDeletionsTo(nullptr);
        EXPECT_EQ(chains_.ChainCount(), 0u) << "a palette block outlived the palette";
        Terminate();
        RouteDeletionsTo(nullptr);
    }

    // May run again: a known surface type keeps its entry and only gets its definition anew, and
    // AddToPalette() ignores an entry already listed. The handle has to be set before the entry is
    // added, as the user-data block is attached to it.
    void Refresh() {
        for (const geometry::Handle h : SurfaceTypes()) {
            SurfaceEntry* entry = Find(h);
            if (entry == nullptr) {
                entry = &entries_.emplace_back();
                entry->handle = h;
            }
            QrySurfType(h, &entry->def, nullptr, nullptr);
            palette_->AddToPalette(*entry);
        }
    }
    bool Load() {
        return palette_->Load(profile_, root_, [this] { Refresh(); });
    }
    // The release callback only records that it ran; the entries stay in the deque.
    void Save() {
        palette_->Save(profile_, [this] { released_ = true; });
    }
    SurfaceEntry* Find(geometry::Handle h) {
        for (SurfaceEntry& e : entries_) {
            if (e.handle == h) return &e;
        }
        return nullptr;
    }
    // Returns a copy of the handles in engine order, so a caller can change surface types while
    // going through it.
    static std::vector<geometry::Handle> SurfaceTypes() {
        std::vector<geometry::Handle> all;
        geometry::Handle h = 0;
        GetFirstSurfType(&h);
        for (SurfTypetag s{}; h != 0; h = s.nextSurfType) {
            all.push_back(h);
            QrySurfType(h, &s, nullptr, nullptr);
        }
        return all;
    }
    // The listed entries' red components, the list's front first.
    std::vector<int> ListedReds() const {
        std::vector<int> reds;
        for (const SurfaceEntry* e : palette_->Entries()) reds.push_back(e->def.red);
        return reds;
    }
    // The swatches' entries' red components, in the palette's order.
    std::vector<int> SwatchReds() const {
        std::vector<int> reds;
        // ValueAt() counts from 1. A value is the entry's address and is read through here, so the
        // entry must still be in entries_.
        for (int i = 1; i <= window_->Count(); ++i) {
            reds.push_back(reinterpret_cast<const SurfaceEntry*>(window_->ValueAt(i))->def.red);
        }
        return reds;
    }
    std::string Key(int n) const {
        return profile_.GetString(SurfacePalette::kSection, std::to_string(n));
    }
    void WriteKey(int n, const std::string& text) {
        profile_.WriteString(SurfacePalette::kSection, std::to_string(n), text);
    }
    // Defines a surface type and makes its entry without listing it, so each test picks the order
    // of adding. Find() on the returned handle is therefore not null.
    geometry::Handle Define(std::uint8_t red) {
        SurfTypetag def{};
        def.red = red;
        def.shine = 1;
        def.texMatrix = Mat();
        geometry::Handle h = 0;
        EXPECT_EQ(DefSurfType(&def, 0, &h), geometry::kOk);
        SurfaceEntry& entry = entries_.emplace_back();
        entry.handle = h;
        entry.def = def;
        return h;
    }

    Mat identity_;
    UserDataChains chains_;
    geometry::Handle root_ = 0;
    TempDir dir_;
    platform::Profile profile_{dir_.Path() / "Plexa.ini"};
    DrawingOwner bar_;
    CPaletteWnd* window_ = nullptr;  // a child of bar_
    // Emptied by TearDown(), because members are destroyed in reverse order and entries_, which
    // the list points into, would otherwise go first.
    std::unique_ptr<SurfacePalette> palette_;
    std::deque<SurfaceEntry> entries_;  // stable addresses
    bool released_ = false;
};

// Keys are defined from 4 down to 0, so the engine's order is 50, 40, 30, 20, 10. Adding each to
// the front turns that into 10 to 50 in the list, while the swatches keep the engine's order.
TEST_F(SurfacePaletteList, FiveRecordsLoadedAndThreeEntriesAtExitLeaveKeysZeroToTwo) {
    for (int n = 0; n < 5; ++n) WriteKey(n, Record(10 * (n + 1)));
    ASSERT_TRUE(Load());
    EXPECT_EQ(palette_->EntriesRead(), 5);
    EXPECT_EQ(SurfaceTypes().size(), 5u);
    EXPECT_EQ(ListedReds(), (std::vector<int>{10, 20, 30, 40, 50}));
    EXPECT_EQ(SwatchReds(), (std::vector<int>{50, 40, 30, 20, 10})) << "swatches in adding order";

    // Only the list and the blocks change; both surface types stay in the engine. Saving then
    // writes keys 0 to 2 and, as five were read, removes keys 3 and 4.
    for (SurfaceEntry& e : entries_) {
        if (e.def.red == 20 || e.def.red == 40) palette_->RemoveFromPalette(e, false);
    }
    Save();
    EXPECT_EQ(Key(0), Record(10));
    EXPECT_EQ(Key(1), Record(30));
    EXPECT_EQ(Key(2), Record(50));
    EXPECT_FALSE(profile_.HasKey(SurfacePalette::kSection, "3"));
    EXPECT_FALSE(profile_.HasKey(SurfacePalette::kSection, "4"));
    EXPECT_TRUE(released_);
    // The listed surface types are deleted, the two taken out stay.
    EXPECT_EQ(SurfaceTypes().size(), 2u);
    EXPECT_TRUE(palette_->Entries().empty());
    EXPECT_EQ(window_->Count(), 0);
}

// Position p2 must become the handle key 2 gets in this run and turn back into p2 on saving, while
// 4294967295, the hole value, passes through as a number. The comma in the second texture name
// shows that everything after the last number belongs to the name. Neither record needs its
// texture file to exist in order to load.
TEST_F(SurfacePaletteList, ASavedPaletteLoadsBackAsItWasFromRunToRun) {
    // Key 0 uses key 2 for texture colour 1 and is placed by a 2 x 3 scale;
    // key 1 has a texture file whose name has spaces.
    const std::vector<std::string> saved = {
        "200, 100, 50, 3, 4, 2.500000, 0.500000, 2.000000, 3.000000, 0, p2, 4294967295, 0, "
        "0.250000, no such dir/brick wall.bmp",
        "1, 2, 3, 5, 0, 1.000000, 0.000000, 1.000000, 1.000000, 0, 0, 0, 0, 0.000000, "
        "my textures/old oak, dark.bmp",
        Record(77),
    };
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run == 0 ? "first run" : "second run");
        for (std::size_t n = 0; n < saved.size(); ++n) WriteKey(static_cast<int>(n), saved[n]);
        ASSERT_TRUE(Load());
        ASSERT_EQ(palette_->Entries().size(), 3u);
        SurfTypetag first{};
        ASSERT_EQ(QrySurfType(palette_->Entries()[0]->handle, &first, nullptr, nullptr),
                  geometry::kOk);
        EXPECT_EQ(first.indexSurf[1], palette_->Entries()[2]->handle);
        EXPECT_EQ(first.indexSurf[2], kIndexSurfHole);
        EXPECT_EQ(first.texCoorSys, root_);
        const Mat placement = first.texMatrix;
        EXPECT_EQ(placement, Mat(MatScale, 2, 3, 1));
        Save();
        for (std::size_t n = 0; n < saved.size(); ++n) {
            EXPECT_EQ(Key(static_cast<int>(n)), saved[n]) << "key " << n;
        }
        EXPECT_TRUE(SurfaceTypes().empty());
        // The next run: a new engine and a new palette over the same profile.
        bar_.list = nullptr;
        // The palette goes before the entries it may point at and before the engine that holds its
        // blocks.
        palette_.reset();
        entries_.clear();
        Terminate();
        ASSERT_EQ(Initialise(), geometry::kOk);
        // Set again for the new engine; the route to chains_ still stands, as that object has not
        // changed.
        SetDelCallback(&OnHandleDeleted);
        ASSERT_EQ(AddCoorSys(0, identity_, identity_, 0, &root_), geometry::kOk);
        palette_ = std::make_unique<SurfacePalette>(window_, chains_);
        bar_.list = palette_.get();
        RouteSurfaceTypeDeletionsTo(palette_.get());
    }
}

// Fields are counted from 1 in the note, index surfaces from 0. Key 1 fails but keeps its slot, so
// p1 in key 2 finds an empty slot and becomes 0; were the slot dropped, p1 would mean the record
// with red 30 itself.
TEST_F(SurfacePaletteList, ADamagedRecordIsSkippedWithANoteAndTheRestLoad) {
    WriteKey(0, Record(10, ""));
    WriteKey(1, "10, 20, thirty");
    WriteKey(2, "30, 0, 0, 0, 0, 1.0, 0.0, 1.0, 1.0, p1, 0, 0, 0, 0.0");
    WriteKey(3, "40, 0, 0, 0, 0, 1.0, 0.0, 1.0, 1.0, 0, 0, 0, 123456, 0.0");
    testing::internal::CaptureStderr();
    ASSERT_TRUE(Load());
    const std::string notes = testing::internal::GetCapturedStderr();
    EXPECT_NE(notes.find("[Palette] 1: field 3 is not a number of its range; the record is "
                         "skipped"),
              std::string::npos)
        << notes;
    EXPECT_NE(notes.find("[Palette] 2: index surface 0 names no surface type that was loaded"),
              std::string::npos)
        << notes;
    EXPECT_NE(notes.find("[Palette] 3: an index surface names a surface type by a handle of an "
                         "earlier run"),
              std::string::npos)
        << notes;
    EXPECT_EQ(ListedReds(), (std::vector<int>{10, 30, 40}));
    for (const SurfaceEntry* e : palette_->Entries()) {
        for (const std::uint32_t index : e->def.indexSurf) EXPECT_EQ(index, 0u);
    }
    // The skipped record counts as read, so saving three entries also removes key 3.
    EXPECT_EQ(palette_->EntriesRead(), 4);
    Save();
    // The short decimals of keys 2 and 3 come back with six places, and both records have moved up
    // by one key.
    EXPECT_EQ(Key(0), Record(10));
    EXPECT_EQ(Key(1), Record(30));
    EXPECT_EQ(Key(2), Record(40));
    EXPECT_FALSE(profile_.HasKey(SurfacePalette::kSection, "3"));
}

// Key 2 is never reached, although it holds a good record. The second call returns before it reads
// anything or refreshes the images, so no further surface type appears.
TEST_F(SurfacePaletteList, LoadingStopsAtTheFirstEmptyKeyAndHappensOnce) {
    WriteKey(0, Record(10));
    WriteKey(1, "");
    WriteKey(2, Record(30));
    ASSERT_TRUE(Load());
    EXPECT_EQ(palette_->EntriesRead(), 1);
    EXPECT_FALSE(Load());
    EXPECT_EQ(SurfaceTypes().size(), 1u);
}

// Only the writing is skipped: the list is still emptied and its surface type deleted.
TEST_F(SurfacePaletteList, APaletteNeverLoadedLeavesTheProfileAlone) {
    WriteKey(0, Record(10));
    palette_->AddToPalette(*Find(Define(99)));
    Save();
    EXPECT_EQ(Key(0), Record(10));
    EXPECT_TRUE(SurfaceTypes().empty());
}

TEST_F(SurfacePaletteList, NewEntriesGoToTheFrontAndTheirSwatchesToTheEnd) {
    SurfaceEntry& a = *Find(Define(1));
    SurfaceEntry& b = *Find(Define(2));
    palette_->AddToPalette(a);
    palette_->AddToPalette(b);
    // Already listed, so it neither moves to the front nor repaints; the draws are one for the
    // first add and two for the second.
    palette_->AddToPalette(a);
    EXPECT_EQ(ListedReds(), (std::vector<int>{2, 1}));
    EXPECT_EQ(SwatchReds(), (std::vector<int>{1, 2}));
    EXPECT_EQ(bar_.drawnListed, 1 + 2) << "each add repaints every swatch at once";
    EXPECT_EQ(bar_.drawnUnlisted, 0) << "a new swatch paints its entry's preview";
    EXPECT_EQ(palette_->Listed(reinterpret_cast<std::uintptr_t>(&a)), &a);
    palette_->RemoveFromPalette(a, false);
    // Listed() compares addresses without reading through the value, so it can be asked about an
    // entry that has left.
    EXPECT_EQ(palette_->Listed(reinterpret_cast<std::uintptr_t>(&a)), nullptr);
    EXPECT_EQ(QryUserValue(0, a.handle, HandleSurfType), 0u) << "its block went with it";
    EXPECT_EQ(SwatchReds(), (std::vector<int>{2}));
    palette_->RemoveFromPalette(b, false);
}

// The deletion callback leads to OnSurfaceTypeGone(), which finds the entry by the address in the
// block. The palette does not remove the block itself on this path, so the count of one chain,
// that of b, shows the deletion did.
TEST_F(SurfacePaletteList, TheEngineDeletingASurfaceTypeTakesItsEntryOut) {
    SurfaceEntry& a = *Find(Define(1));
    SurfaceEntry& b = *Find(Define(2));
    palette_->AddToPalette(a);
    palette_->AddToPalette(b);
    ASSERT_EQ(DelSurfType(a.handle), geometry::kOk);
    EXPECT_EQ(ListedReds(), (std::vector<int>{2}));
    EXPECT_EQ(SwatchReds(), (std::vector<int>{2}));
    EXPECT_EQ(chains_.ChainCount(), 1u);
    palette_->RemoveFromPalette(b, false);
}

// The block is asked for before the entry is listed, and for an unknown handle there is none, so
// neither list nor window is touched.
TEST_F(SurfacePaletteList, AnEntryWhoseSurfaceTypeIsGoneIsNotAdded) {
    SurfaceEntry& a = *Find(Define(1));
    ASSERT_EQ(DelSurfType(a.handle), geometry::kOk);
    palette_->AddToPalette(a);
    EXPECT_TRUE(palette_->Entries().empty());
    EXPECT_EQ(window_->Count(), 0);
}

}  // namespace
}  // namespace editor
