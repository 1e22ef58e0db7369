// The document's scene files: the names section behind the engine's data,
// the reader chosen by extension, and saves that never lose the old file.
#include "app/commands.h"
#include "app/editor_strings.h"
#include "document/scene_file_format.h"
#include "testing/scene_fixture.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <fstream>
#include <iterator>

#include <sys/resource.h>

namespace editor {
namespace {

using Bytes = std::vector<std::uint8_t>;

// The stream-buffer iterators take the raw bytes without skipping whitespace. A file that cannot
// be opened gives an empty vector.
Bytes ReadBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

// Replaces what the file held before. The stream closes on return, so the bytes can be read back
// through another handle straight away.
void WriteBytes(const std::filesystem::path& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
}

// Takes the lengths on both sides of each change of form, since a wrong comparison would show
// first there. For 255 the prefix is 0xFF, then 0x00FF in little-endian order, which is FF FF 00.
TEST(LengthPrefixed, EachFormRoundTrips) {
    struct Case {
        const char* name;
        std::size_t length;
        Bytes prefix;
    };
    const Case cases[] = {
        {"empty is one zero byte", 0, {0x00}},
        {"254 fits the byte", 254, {0xFE}},
        {"255 takes the 16-bit form", 255, {0xFF, 0xFF, 0x00}},
        {"0xFFFD is the last 16-bit length", 0xFFFD, {0xFF, 0xFD, 0xFF}},
        {"0xFFFE takes the 32-bit form", 0xFFFE, {0xFF, 0xFF, 0xFF, 0xFE, 0xFF, 0x00, 0x00}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string text(c.length, 'n');
        Bytes written;
        AppendLengthPrefixed(written, text);
        // Fatal on purpose: the comparison below reads as many bytes from `written` as the prefix
        // has, so the size must be right first.
        ASSERT_EQ(written.size(), c.prefix.size() + c.length);
        EXPECT_TRUE(std::equal(c.prefix.begin(), c.prefix.end(), written.begin()));
        // Read back as an object's name behind a marker.
        Bytes section = {0xAC, 0x29};
        // With no coordinate systems and one object, the prefixed name follows the marker directly
        // and no reserved bytes come between.
        section.insert(section.end(), written.begin(), written.end());
        SceneNames names;
        ASSERT_EQ(ParseNamesSection(section, 0, 1, names), NamesResult::kRead);
        EXPECT_EQ(names.objects, std::vector<std::string>{text});
    }
}

// Feeds the parser one whole section and several broken ones, always for two coordinate systems
// and one object. A broken section must both report the right result and clear the names passed
// in.
TEST(NamesSection, DamagedOrMissingSectionsNameNothing) {
    const SceneNames good{{"top level", ""}, {"box"}};
    const Bytes whole = FormatNamesSection(good);
    // The marker takes 2 bytes, "top level" 1 + 9 + 92, the empty name 1 + 92 and "box" 1 + 3,
    // which makes 201. The cuts below rely on this layout.
    ASSERT_EQ(whole.size(), 2 + (1 + 9 + 92) + (1 + 92) + (1 + 3));
    struct Case {
        const char* name;
        Bytes bytes;
        NamesResult want;
    };
    const auto cut = [&whole](std::size_t size) {
        return Bytes(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(size));
    };
    // The cut at 2 + 1 + 9 + 50 = 62 bytes leaves 50 of the 92 reserved bytes, so skipping them
    // fails. The 16-bit case claims 0x0010 = 16 characters where one is left. The swapped marker
    // reads as 0xAC29 and so counts as absent.
    const Case cases[] = {
        {"whole", whole, NamesResult::kRead},
        {"nothing behind the engine's data", {}, NamesResult::kAbsent},
        {"one byte", {0xAC}, NamesResult::kAbsent},
        {"another marker", {0x29, 0xAC, 0x00}, NamesResult::kAbsent},
        {"marker only", cut(2), NamesResult::kDamaged},
        {"cut inside the reserved bytes", cut(2 + 1 + 9 + 50), NamesResult::kDamaged},
        {"cut inside the last name", cut(whole.size() - 1), NamesResult::kDamaged},
        {"a 16-bit length past the end",
         {0xAC, 0x29, 0xFF, 0x10, 0x00, 'a'},
         NamesResult::kDamaged},
        {"a 32-bit length past the end",
         {0xAC, 0x29, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 'a'},
         NamesResult::kDamaged},
        {"the unused 16-bit length 0xFFFE", {0xAC, 0x29, 0xFF, 0xFE, 0xFF}, NamesResult::kDamaged},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Filled beforehand, so that the check for empty lists proves the parser cleared them and
        // did not merely leave them alone.
        SceneNames names{{"stale"}, {"stale"}};
        EXPECT_EQ(ParseNamesSection(c.bytes, 2, 1, names), c.want);
        if (c.want == NamesResult::kRead) {
            EXPECT_EQ(names.coorSystems, good.coorSystems);
            EXPECT_EQ(names.objects, good.objects);
        } else {
            EXPECT_TRUE(names.coorSystems.empty() && names.objects.empty());
        }
    }
}

// Only the text from the last dot counts: "scene.vsp.lwo" ends in ".lwo", and "dir.vsp/scene"
// gives ".vsp/scene", which is no match either. A path that is nothing but ".vsp" does count as a
// scene.
TEST(ReaderChoice, ByExtensionIgnoringCase) {
    struct Case {
        const char* path;
        bool scene;
    };
    const Case cases[] = {
        {"scene.vsp", true},      {"scene.VSP", true},   {"/a/b/Scene.Vsp", true},
        {".vsp", true},           {"scene", false},      {"scene.lwo", false},
        {"scene.vsp.lwo", false}, {"scene.vspx", false}, {"scene.vs", false},
        {"dir.vsp/scene", false}, {"", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(IsSceneFilePath(c.path), c.scene);
    }
}

// The fixture's scene grown to two nested systems with an object each:
// root "top level" (object "start") - "arm" (object "a") - "hand" (object "b").
class SceneFileTest : public SceneFixture {
   protected:
    // The base goes first because root_ is the parent of "arm". The order and nesting here fix the
    // order of the tables, on which the expected name sections in the tests depend.
    void SetUp() override {
        SceneFixture::SetUp();
        arm_ = AddCoorSys(root_, "arm");
        hand_ = AddCoorSys(arm_, "hand");
        ASSERT_NE(AddObject(arm_, "a"), 0u);
        ASSERT_NE(AddObject(hand_, "b"), 0u);
    }
    // The opened document was given pointers to the fixture's members and callbacks that capture
    // the fixture, so it has to go before the base takes those down.
    void TearDown() override {
        opened_.reset();
        SceneFixture::TearDown();
    }

    // A second document, read from `path`; null when the opening failed.
    // Windows it asks for are counted in windows_; with `tools` it has the
    // recorder tool.
    CPlexaDoc* Open(const std::filesystem::path& path, bool tools = false) {
        DocumentServices services;
        services.openView = [this](CPlexaDoc&) { ++windows_; };
        if (tools) {
            profile_.WriteString("Tools", "0", "recorder");
            // A test may open several documents with tools. Discovering only into an empty set
            // keeps the recorder from being found a second time.
            if (modules_.Count() == 0) {
                modules_.Discover(profile_, nullptr, [](const platform::Module&, std::size_t) {});
            }
            services.tools = &modules_;
        }
        services.chains = &chains_;
        services.parameters = &parameters_;
        services.showStatus = [this](const QString& text) {
            status_.push_back(text.toStdString());
        };
        // Replaces the document of an earlier call, so a pointer returned before is dangling from
        // here on. The fixture keeps ownership; callers only borrow the result.
        opened_ = std::make_unique<CPlexaDoc>(QString{}, std::move(services));
        // A failed opening destroys the document at once, so get() below returns null and whatever
        // its destructor releases is gone before the test goes on.
        if (!opened_->OnOpenDocument(path.string())) opened_.reset();
        return opened_.get();
    }
    // The engine's data of the fixture's scene alone, then `tail`.
    std::filesystem::path EngineDataWith(const Bytes& tail) {
        // Each call writes the same file anew, so the path stands only for the latest tail.
        const std::filesystem::path path = dir_.Path() / "crafted.vsp";
        std::FILE* file = std::fopen(path.c_str(), "wb");
        // The two counts below state the sizes of these vectors to SaveScene and have to change
        // together with them.
        std::vector<geometry::Handle> coorSystems(1000), objects(2000);
        std::uint32_t coorSysCount = 1000, objectCount = 2000;
        EXPECT_EQ(SaveScene(file, root_, &coorSysCount, coorSystems.data(), &objectCount,
                            objects.data(), nullptr),
                  geometry::kOk);
        // Written through the same FILE, so the tail starts right where SaveScene stopped, just as
        // a names section would.
        if (!tail.empty()) std::fwrite(tail.data(), 1, tail.size(), file);
        std::fclose(file);
        return path;
    }
    bool ShownMessage(std::uint32_t id) const {
        const std::string text = EditorString(id);
        for (const auto& box : boxes_.Shown()) {
            if (box.text.rfind(text.substr(0, text.find('%')), 0) == 0) return true;
        }
        return false;
    }

    geometry::Handle arm_ = 0, hand_ = 0;
    int windows_ = 0;
    std::unique_ptr<CPlexaDoc> opened_;
};

// Saves the fixture's scene, opens it as a second document and saves that one too. Both files must
// match byte for byte although the second document works with other handles, so nothing in the
// file may depend on handle values.
TEST_F(SceneFileTest, SavedNamesComeBackAndSaveAgainByteForByte) {
    const std::filesystem::path first = dir_.Path() / "first.vsp";
    ASSERT_TRUE(doc_->OnSaveDocument(first.string()));
    const Bytes saved = ReadBytes(first);
    // The section follows the engine's data in the tables' order: root
    // first, then depth first.
    const Bytes section = FormatNamesSection({{"top level", "arm", "hand"}, {"start", "a", "b"}});
    // Fatal, because the iterator arithmetic below would step before the start of a shorter file.
    // Comparing the tail also shows that nothing is written behind the names.
    ASSERT_GT(saved.size(), section.size());
    EXPECT_TRUE(std::equal(section.begin(), section.end(),
                           saved.end() - static_cast<std::ptrdiff_t>(section.size())));

    CPlexaDoc* opened = Open(first);
    ASSERT_NE(opened, nullptr);
    const geometry::Handle arm = opened->CoorSysHandle("arm");
    const geometry::Handle hand = opened->CoorSysHandle("hand");
    ASSERT_NE(arm, 0u);
    ASSERT_NE(hand, 0u);
    EXPECT_NE(arm, arm_) << "a new scene, not the old one renamed";
    EXPECT_EQ(opened->CoorSysHandle("top level"), opened->Root());
    ObjectInfotag info{};
    // Nesting is checked through the engine and not just by name: each object must belong to the
    // system of the new scene that it had in the old one.
    ASSERT_EQ(QryObject(opened->ObjectHandle("b"), &info), geometry::kOk);
    EXPECT_EQ(geometry::Handle{info.coorSys}, hand);
    ASSERT_EQ(QryObject(opened->ObjectHandle("a"), &info), geometry::kOk);
    EXPECT_EQ(geometry::Handle{info.coorSys}, arm);
    EXPECT_EQ(opened->CurrentCoorSys(), hand) << "the last one registered is current";
    EXPECT_FALSE(opened->IsModified());
    EXPECT_EQ(opened->Title(), QStringLiteral("first.vsp"));

    const std::filesystem::path second = dir_.Path() / "second.vsp";
    ASSERT_TRUE(opened->OnSaveDocument(second.string()));
    EXPECT_EQ(ReadBytes(second), saved);
    EXPECT_TRUE(boxes_.Shown().empty());
}

// Three systems ask for two windows and an import asks for none. In both cases the tool must be
// initialised exactly once, with the root of the document just opened.
TEST_F(SceneFileTest, OpeningStartsTheToolsAtTheRootAndWindowsAllButTheLastSystem) {
    const std::filesystem::path scene = dir_.Path() / "three.vsp";
    ASSERT_TRUE(doc_->OnSaveDocument(scene.string()));
    const std::filesystem::path object = dir_.Path() / "box.lwo";
    std::filesystem::copy_file(std::filesystem::path(PLEXA_TESTDATA) / "lwo/LWOB/box0.5.lwo",
                               object);
    struct Case {
        const char* name;
        std::filesystem::path path;
        int windows;  // besides the first, which the frame opens
    };
    const Case cases[] = {{"three systems", scene, 2}, {"an import", object, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The callbacks set up in Open only add to these two, so without the reset the second case
        // would also see what the first one left.
        windows_ = 0;
        status_.clear();
        CPlexaDoc* opened = Open(c.path, true);
        ASSERT_NE(opened, nullptr);
        EXPECT_EQ(windows_, c.windows);
        ASSERT_EQ(modules_.Count(), 1u);
        EXPECT_EQ(Reports("Initialise"),
                  std::vector<std::string>{"Initialise root=" + std::to_string(opened->Root())});
    }
}

// Puts handmade names behind real engine data to see how the document registers them. The engine
// data has three systems and three objects, so each names list given here needs three entries of
// each kind to be read at all.
TEST_F(SceneFileTest, SectionsAsWrittenByOthers) {
    struct Case {
        const char* name;
        std::optional<SceneNames> names;       // none: no section at all
        std::vector<std::string> coorSystems;  // registered afterwards
        std::vector<std::string> objects;
    };
    // Asks UniqueName for its answer when only "twin" is taken, so the expected text follows its
    // naming scheme instead of repeating it here.
    const std::string twin = UniqueName("twin", [](const std::string& n) { return n == "twin"; });
    // Systems and objects collide only among themselves. In the third case "twin" names both a
    // system and an object and each keeps it, while the second "twin" of either kind gets the
    // unique form.
    const Case cases[] = {
        {"no names: only the root, as top level", std::nullopt, {"top level"}, {}},
        {"an empty name stays unregistered",
         SceneNames{{"top level", "arm", ""}, {"", "a", ""}},
         {"arm", "top level"},
         {"a"}},
        {"colliding names are made unique",
         SceneNames{{"top level", "twin", "twin"}, {"twin", "twin", "x"}},
         {"top level", "twin", twin},
         {"twin", twin, "x"}},
        {"an unnamed root still gets one",
         SceneNames{{"", "arm", "hand"}, {"", "", ""}},
         {"arm", "hand", "top level"},
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Without names the tail is empty, so the parser finds no marker and reports the section
        // as absent. That is not an error, and the scene still opens.
        const Bytes tail = c.names ? FormatNamesSection(*c.names) : Bytes{};
        CPlexaDoc* opened = Open(EngineDataWith(tail));
        ASSERT_NE(opened, nullptr);
        std::vector<std::string> coorSystems, objects;
        std::size_t position = 0;
        char buffer[kNameSize];
        // `position` carries the place in the walk from one call to the next, and an empty name
        // ends it. A system without a name could therefore not appear in this list.
        for (opened->FirstCoorSysName(buffer, position); buffer[0] != '\0';
             opened->NextCoorSysName(buffer, position)) {
            coorSystems.emplace_back(buffer);
        }
        // Both sides are sorted because the order of the walk is not what this test is about.
        std::sort(coorSystems.begin(), coorSystems.end());
        std::vector<std::string> want = c.coorSystems;
        std::sort(want.begin(), want.end());
        EXPECT_EQ(coorSystems, want);
        for (const std::string& name : c.objects) EXPECT_NE(opened->ObjectHandle(name), 0u) << name;
        // These are the names the objects have in the fixture's own document. The crafted file
        // does not hold them unless the case does, so finding one otherwise would mean it leaked
        // in from elsewhere.
        for (const char* name : {"start", "a", "b"}) {
            if (std::find(c.objects.begin(), c.objects.end(), name) == c.objects.end()) {
                EXPECT_EQ(opened->ObjectHandle(name), 0u) << name;
            }
        }
        EXPECT_EQ(opened->CoorSysName(opened->Root()).empty(), false);
    }
    EXPECT_TRUE(boxes_.Shown().empty());
}

// Cuts a good file at three places inside its names section. The engine's data is still complete
// then, so the scene is read first and has to be undone again when the names turn out damaged.
TEST_F(SceneFileTest, DamagedSectionIsRefusedAndLeavesNothingBehind) {
    const std::filesystem::path good = dir_.Path() / "good.vsp";
    ASSERT_TRUE(doc_->OnSaveDocument(good.string()));
    const Bytes saved = ReadBytes(good);
    const std::size_t section =
        FormatNamesSection({{"top level", "arm", "hand"}, {"start", "a", "b"}}).size();
    // The section is the last part of the file, so taking its size from the whole gives the offset
    // where its marker starts.
    const std::size_t engineData = saved.size() - section;
    struct Case {
        const char* name;
        std::size_t size;
    };
    // "top level" takes 1 + 9 = 10 bytes, so the second cut leaves 40 of its 92 reserved bytes.
    // The third drops the single character of "b", whose length byte still promises one.
    const Case cases[] = {
        {"marker only", engineData + 2},
        {"inside the first system's reserved bytes", engineData + 2 + 10 + 40},
        {"inside the last object's name", saved.size() - 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::size_t chainsBefore = chains_.ChainCount();
        geometry::Handle before = 0, after = 0;
        // A throwaway system is made before and after the opening. Handles are expected to rise,
        // so those between the two probes are the ones given out while the file was read. The
        // leading :: picks the engine's function; without it the fixture's method of the same name
        // would be found.
        ASSERT_EQ(::AddCoorSys(0, Mat(), Mat(), 0, &before), geometry::kOk);
        DelCoorSys(before);
        const std::filesystem::path cut = dir_.Path() / "cut.vsp";
        WriteBytes(cut, Bytes(saved.begin(), saved.begin() + static_cast<std::ptrdiff_t>(c.size)));
        const std::size_t shown = boxes_.Shown().size();
        EXPECT_EQ(Open(cut), nullptr);
        // Exactly one message per failed opening, and Fatal because back() below needs a box to
        // look at.
        ASSERT_EQ(boxes_.Shown().size(), shown + 1);
        EXPECT_EQ(boxes_.Shown().back().text, EditorString(1071));
        // Every item the engine read was deleted again, and no record stays.
        ASSERT_EQ(::AddCoorSys(0, Mat(), Mat(), 0, &after), geometry::kOk);
        DelCoorSys(after);
        // Guards the loop below, which would pass without checking anything if no handles had been
        // given out in between.
        ASSERT_GT(after - before, 3u) << "the engine's data was read";
        // The kind of item behind a handle is not known here, so each one must be unknown to both
        // queries.
        for (geometry::Handle h = before + 1; h < after; ++h) {
            CoorSysInfotag coorSys{};
            ObjectInfotag object{};
            EXPECT_NE(QryCoorSys(h, &coorSys), geometry::kOk) << h;
            EXPECT_NE(QryObject(h, &object), geometry::kOk) << h;
        }
        EXPECT_EQ(chains_.ChainCount(), chainsBefore);
    }
}

// Copies a scene and an object under various names. The name alone picks the reader: an upper-case
// ".VSP" is read as a scene, while a missing or unfamiliar extension leads to the import.
TEST_F(SceneFileTest, ReaderFollowsTheExtension) {
    const std::filesystem::path object =
        std::filesystem::path(PLEXA_TESTDATA) / "lwo/LWOB/box0.5.lwo";
    const std::filesystem::path scene = dir_.Path() / "scene.vsp";
    ASSERT_TRUE(doc_->OnSaveDocument(scene.string()));
    struct Case {
        const char* name;
        std::filesystem::path source;
        bool scene;
    };
    const Case cases[] = {
        {"scene.VSP", scene, true},
        {"box", object, false},
        {"box.lwo", object, false},
        {"box.LW", object, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::filesystem::path path = dir_.Path() / c.name;
        std::filesystem::copy_file(c.source, path,
                                   std::filesystem::copy_options::overwrite_existing);
        CPlexaDoc* opened = Open(path);
        ASSERT_NE(opened, nullptr);
        if (c.scene) {
            EXPECT_EQ(opened->CoorSysName(opened->Root()), "top level");
            EXPECT_NE(opened->ObjectHandle("b"), 0u);
        } else {
            // An import has no names section, so its root and its one object are looked up under
            // fixed names, and the flags and patch count show that the geometry really arrived.
            EXPECT_EQ(opened->CoorSysName(opened->Root()), "lightwave scene");
            CoorSysInfotag info{};
            ASSERT_EQ(QryCoorSys(opened->Root(), &info), geometry::kOk);
            EXPECT_EQ(std::uint16_t{info.flags}, kCoorSysPrivateTop);
            const geometry::Handle imported = opened->ObjectHandle("lightwave object");
            ObjectInfotag objectInfo{};
            ASSERT_EQ(QryObject(imported, &objectInfo), geometry::kOk);
            EXPECT_EQ(geometry::Handle{objectInfo.coorSys}, opened->Root());
            EXPECT_GT(std::uint32_t{objectInfo.patchCount}, 0u);
        }
    }
    // An object named as a scene is read as one, and refused with the
    // engine's text.
    const std::filesystem::path misnamed = dir_.Path() / "box.vsp";
    std::filesystem::copy_file(object, misnamed);
    EXPECT_EQ(Open(misnamed), nullptr);
    ASSERT_FALSE(boxes_.Shown().empty());
    EXPECT_EQ(boxes_.Shown().back().text, EngineErrorText(geometry::kErrBadFile));
}

// Follows the missing-texture message through an import, a save and a second opening. The case
// with the texture present proves that the message does not appear without cause.
TEST_F(SceneFileTest, MissingTexturesAreToldOnceAndTheObjectStays) {
    const std::filesystem::path data = PLEXA_TESTDATA;
    struct Case {
        const char* name;
        bool withTexture;
    };
    const Case cases[] = {{"texture beside the object", true}, {"texture missing", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case has its own folder, or the texture copied for the first would lie beside the
        // object of the second.
        const std::filesystem::path folder = dir_.Path() / (c.withTexture ? "with" : "without");
        std::filesystem::create_directories(folder);
        std::filesystem::copy_file(data / "lwo/LWO2/rifle.lwo", folder / "rifle.lwo");
        if (c.withTexture) {
            std::filesystem::copy_file(data / "textures/m_rifl.bmp", folder / "m_rifl.bmp");
        }
        const std::size_t shown = boxes_.Shown().size();
        CPlexaDoc* opened = Open(folder / "rifle.lwo");
        ASSERT_NE(opened, nullptr);
        EXPECT_NE(opened->ObjectHandle("lightwave object"), 0u);
        ASSERT_EQ(boxes_.Shown().size(), shown + (c.withTexture ? 0 : 1));
        if (!c.withTexture) {
            EXPECT_EQ(boxes_.Shown().back().text, EditorString(1039));
        }
        // Saved and read again, the scene names its texture the same way.
        const std::filesystem::path scene = folder / "rifle.vsp";
        ASSERT_TRUE(opened->OnSaveDocument(scene.string()));
        // This replaces the document behind `opened`, which must not be used after this line.
        ASSERT_NE(Open(scene), nullptr);
        // Counted from the same start as before: one message from the import, none from the save
        // and one from reading the scene, which makes 2.
        EXPECT_EQ(boxes_.Shown().size(), shown + (c.withTexture ? 0 : 2));
    }
}

// The status lines gathered by the callback are searched for the last count of each verb. The
// file's size is an upper bound only, since it includes the names section as well as the engine's
// data.
TEST_F(SceneFileTest, ProgressIsShownInTheStatusPane) {
    const std::filesystem::path path = dir_.Path() / "scene.vsp";
    // The count the engine reports last, for each road: "<verb> N <unit>".
    const auto lastCount = [this](const std::string& verb) -> long long {
        long long count = -1;
        for (const std::string& line : status_) {
            // For "Saved 512 bytes" the verb and its space are cut off and stoll stops after 512.
            // Without a matching line the result stays -1, which fails the checks for more than 0.
            if (line.rfind(verb + " ", 0) == 0) count = std::stoll(line.substr(verb.size() + 1));
        }
        return count;
    };
    ASSERT_TRUE(doc_->OnSaveDocument(path.string()));
    const auto size = static_cast<long long>(std::filesystem::file_size(path));
    EXPECT_GT(lastCount("Saved"), 0);
    EXPECT_LE(lastCount("Saved"), size);
    ASSERT_NE(Open(path), nullptr);
    EXPECT_GT(lastCount("Loaded"), 0);
    EXPECT_LE(lastCount("Loaded"), size);
}

// A save that fails half way, as on a full disk: the file-size limit stops
// the writes after a few bytes.
class FileSizeLimit {
   public:
    // The signal is ignored first, because by default SIGXFSZ ends the process; ignored, the write
    // past the limit just fails with an error. Both settings hold for the whole process, so an
    // instance should live no longer than the save it is meant for.
    explicit FileSizeLimit(rlim_t bytes) {
        previousHandler_ = std::signal(SIGXFSZ, SIG_IGN);
        getrlimit(RLIMIT_FSIZE, &previous_);
        rlimit limited = previous_;
        // Only the soft limit changes. Lowering the hard one too would keep an unprivileged
        // process from raising it again in the destructor.
        limited.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limited);
    }
    ~FileSizeLimit() {
        // The limit goes back before the handler, so no write can meet the low limit while the
        // signal may still end the process.
        setrlimit(RLIMIT_FSIZE, &previous_);
        std::signal(SIGXFSZ, previousHandler_);
    }

   private:
    rlimit previous_{};
    void (*previousHandler_)(int) = nullptr;
};

// Makes a save fail in two ways and checks that the old file, the modified mark and the folder are
// as they were, with one message that names the target.
TEST_F(SceneFileTest, FailedSaveKeepsTheOldFile) {
    const std::filesystem::path path = dir_.Path() / "kept.vsp";
    ASSERT_TRUE(doc_->OnSaveDocument(path.string()));
    const Bytes before = ReadBytes(path);
    // The limit below is 64 bytes, so a file no longer than that could be saved in full and the
    // case would not fail as planned.
    ASSERT_GT(before.size(), 64u);
    // The scene now differs from the file, so a save that did replace it would show in the byte
    // comparison.
    ASSERT_NE(AddObject(root_, "more"), 0u);
    doc_->SetModified(true);
    struct Case {
        const char* name;
        std::filesystem::path target;
        rlim_t limit;
    };
    const Case cases[] = {
        {"the disk fills half way", path, 64},
        {"the directory is missing", dir_.Path() / "none" / "kept.vsp", RLIM_INFINITY},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::size_t shown = boxes_.Shown().size();
        // Starts as true, so only a save that really reports failure passes the check.
        bool saved = true;
        {
            // The inner block lifts the limit before the checks, whose own output could otherwise
            // run into it.
            const FileSizeLimit limit(c.limit);
            saved = doc_->OnSaveDocument(c.target.string());
        }
        EXPECT_FALSE(saved);
        ASSERT_EQ(boxes_.Shown().size(), shown + 1);
        EXPECT_NE(boxes_.Shown().back().text.find(c.target.string()), std::string::npos)
            << boxes_.Shown().back().text;
        EXPECT_EQ(ReadBytes(path), before);
        EXPECT_TRUE(doc_->IsModified());
        // The prefix ends in a dot, so "kept.vsp" itself does not match, while a leftover such as
        // "kept.vsp.tmp" does.
        for (const auto& entry : std::filesystem::directory_iterator(dir_.Path())) {
            EXPECT_EQ(entry.path().filename().string().rfind("kept.vsp.", 0), std::string::npos)
                << "a temporary file is left: " << entry.path();
        }
    }
}

}  // namespace
}  // namespace editor
