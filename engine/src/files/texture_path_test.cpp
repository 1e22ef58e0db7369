/*
 * Checks how texture search paths are built, split and searched, using real files in a temporary
 * directory. SetUp makes a fresh tree and its search path before each test, and TearDown deletes
 * the tree. The lookup test runs a table of names through FindTexture and compares each hit with a
 * file under root_.
 */
#include "texture_path.h"

#include <gtest/gtest.h>

#include <fstream>

namespace engine {
namespace {

namespace fs = std::filesystem;

// scene/ holds the scene file and one texture beside it; data/textures/ is
// the program's texture directory.
class TextureDirs : public ::testing::Test {
   protected:
    void SetUp() override {
        root_ =
            fs::temp_directory_path() /
            ("plexa-textures-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
             "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // A run that was cut short may have left this directory behind.
        fs::remove_all(root_);
        fs::create_directories(root_ / "scene" / "maps");
        fs::create_directories(root_ / "data" / "textures");
        Touch(root_ / "scene" / "Wood.BMP");
        Touch(root_ / "scene" / "maps" / "stone.bmp");
        Touch(root_ / "data" / "textures" / "marble.bmp");
        Touch(root_ / "data" / "textures" / "Wood.BMP");
        // room.vsp is never created; only the directory part of its path is used.
        searchPath_ =
            MakeTextureSearchPath((root_ / "scene" / "room.vsp").string(), root_ / "data");
    }
    void TearDown() override { fs::remove_all(root_); }
    // The temporary stream closes at the end of the statement, so the file is complete on return.
    static void Touch(const fs::path& path) { std::ofstream(path) << "x"; }

    fs::path root_;
    std::string searchPath_;
};

TEST_F(TextureDirs, SearchPathIsTheFilesDirectoryThenTheProgramsTextures) {
    EXPECT_EQ(searchPath_,
              (root_ / "scene").string() + "/;" + (root_ / "data" / "textures").string() + "/");
    EXPECT_EQ(MakeTextureSearchPath("room.vsp", "/opt/plexa"), ";/opt/plexa/textures/");
    // Never a relative textures/ under the current directory.
    EXPECT_EQ(MakeTextureSearchPath("scene/room.vsp", ""), "scene/");
    const std::vector<std::string> parts = SplitTextureSearchPath("a/;b/");
    EXPECT_EQ(parts, (std::vector<std::string>{"a/", "b/"}));
}

TEST_F(TextureDirs, FindsNamesAsWrittenOnEitherSystem) {
    struct Case {
        const char* name;
        std::optional<fs::path> want;  // relative to root_
    };
    // The server name turns into "//server/share/wood.bmp", which is absolute, so only "wood.bmp"
    // is looked up; "C:\textures\" has no file name left.
    const Case cases[] = {
        {"Wood.BMP", fs::path("scene/Wood.BMP")},  // the scene's own directory comes first
        {"marble.bmp", fs::path("data/textures/marble.bmp")},
        {"maps/stone.bmp", fs::path("scene/maps/stone.bmp")},
        {"maps\\stone.bmp", fs::path("scene/maps/stone.bmp")},
        {"C:\\Users\\someone\\Desktop\\marble.bmp", fs::path("data/textures/marble.bmp")},
        {"D:marble.bmp", fs::path("data/textures/marble.bmp")},
        {"\\\\server\\share\\wood.bmp", fs::path("scene/Wood.BMP")},
        {"../../3DS/MARBLE.BMP", fs::path("data/textures/marble.bmp")},
        {"wood.bmp", fs::path("scene/Wood.BMP")},  // no exact name: case is ignored
        {"missing.bmp", std::nullopt},
        {"", std::nullopt},
        {"C:\\textures\\", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<fs::path> got = FindTexture(c.name, searchPath_);
        // Ends the test on a mismatch, so *c.want is read only when it holds a path.
        ASSERT_EQ(got.has_value(), c.want.has_value());
        if (got) {
            // Compares the files, not their spelling, since a file system that ignores case finds
            // "wood.bmp" under that very name.
            EXPECT_TRUE(fs::equivalent(*got, root_ / *c.want)) << *got;
        }
    }
    // A Linux absolute path that exists is taken as it stands.
    const fs::path absolute = root_ / "scene" / "maps" / "stone.bmp";
    // ";" lists just the current directory, twice, so the hit has to come from the absolute path
    // itself.
    EXPECT_EQ(FindTexture(absolute.string(), ";"), absolute);
}

}  // namespace
}  // namespace engine
