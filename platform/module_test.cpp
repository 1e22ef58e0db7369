/*
 * Tests loading a module by bare file name, looking up its exports and resources, and the two text
 * helpers ParseStringTable and TruncateUtf8. The module tests load a real shared library from the
 * directory the build passes in as PLATFORM_TEST_PLUGINS, so that library must be built with the
 * exports, strings and button picture expected here. The helper tests need no module.
 */
#include <platform/bitmap.h>
#include <platform/module.h>

#include <gtest/gtest.h>

#include <unistd.h>

namespace platform {
namespace {

const std::filesystem::path kTestPlugins = PLATFORM_TEST_PLUGINS;
constexpr const char* kTestModule = "platform_test_module.so";

TEST(Module, LoadsByNameFromTheGivenDirectoryAndFindsItsExports) {
    std::string error;
    const std::unique_ptr<Module> module = Module::Load(kTestModule, kTestPlugins, &error);
    ASSERT_TRUE(module) << error;
    EXPECT_EQ(module->FileName(), kTestModule);
    EXPECT_EQ(module->Name(), "platform_test_module");
    // The pointer leads into the loaded library, so it may be called only while `module` is alive.
    const auto answer = module->ExportAs<int() noexcept>("TestModuleAnswer");
    ASSERT_NE(answer, nullptr);
    EXPECT_EQ(answer(), 42);
    EXPECT_EQ(module->Export("CreateTool"), nullptr);
    // Found through the module's own dependencies, but not its export.
    EXPECT_EQ(module->Export("malloc"), nullptr);
    EXPECT_EQ(module->Export(nullptr), nullptr);
}

TEST(Module, RefusesAnythingButABareFileName) {
    const char* const names[] = {"",
                                 ".",
                                 "..",
                                 "../platform/test_plugins/platform_test_module.so",
                                 "test_plugins/platform_test_module.so",
                                 "/tmp/platform_test_module.so",
                                 "sub\\platform_test_module.so",
                                 "platform_test_module..so"};
    // Each name is checked twice: by the predicate alone, and through Load, which must also give a
    // reason.
    for (const char* name : names) {
        SCOPED_TRACE(name);
        std::string error;
        EXPECT_FALSE(IsBareModuleName(name));
        EXPECT_FALSE(Module::Load(name, kTestPlugins, &error));
        EXPECT_FALSE(error.empty());
    }
    // The explicit length of 6 keeps the null character inside the view; built from the plain
    // literal, the view would end after "a".
    EXPECT_FALSE(IsBareModuleName(std::string_view("a\0b.so", 6)));
    EXPECT_TRUE(IsBareModuleName("union.so"));
}

TEST(Module, NeverLoadsFromTheCurrentDirectory) {
    // The test module sits in the current directory, but the plug-in
    // directory is elsewhere.
    char previous[4096];
    ASSERT_NE(getcwd(previous, sizeof previous), nullptr);
    ASSERT_EQ(chdir(kTestPlugins.c_str()), 0);
    std::string error;
    // The loads are checked with EXPECT, not ASSERT, so that a failure still reaches the chdir
    // back and later tests do not run in the wrong directory.
    EXPECT_FALSE(Module::Load(kTestModule, kTestPlugins / "nowhere", &error));
    EXPECT_FALSE(Module::Load(kTestModule, &error));
    EXPECT_FALSE(error.empty());
    ASSERT_EQ(chdir(previous), 0);
}

TEST(Module, MissingModuleFailsWithAReason) {
    std::string error;
    EXPECT_FALSE(Module::Load("no_such_module.so", kTestPlugins, &error));
    EXPECT_NE(error.find("no_such_module.so"), std::string::npos) << error;
}

TEST(Module, DefaultPluginDirectoryIsAmongTheProgramsLibraries) {
    const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe");
    // A program at /opt/x/bin/prog must give /opt/x/lib/plexa/plugins: one parent_path drops the
    // program's name, the other its directory.
    EXPECT_EQ(DefaultPluginDirectory(),
              exe.parent_path().parent_path() / "lib" / "plexa" / "plugins");
}

TEST(ModuleResources, AModuleCarriesItsStringsAndButtonPicture) {
    const std::unique_ptr<Module> module = Module::Load(kTestModule, kTestPlugins);
    ASSERT_TRUE(module);
    // A reference into the module, so `module` has to stay alive for the rest of the test.
    const ModuleResources& resources = module->Resources();
    EXPECT_EQ(resources.String(1), "Test Module");
    EXPECT_EQ(resources.String(2), "%s is an invalid tool DLL");
    // Covers the \n and \" escapes: the entry takes one line in strings.txt but yields a text of
    // two lines.
    EXPECT_EQ(resources.String(3), "two\nlines with a \"quote\"");
    EXPECT_EQ(resources.String(4), std::nullopt);

    const Bitmap button = resources.LoadBitmap(1);
    ASSERT_FALSE(button.IsNull());
    EXPECT_EQ(button.Width(), 16);
    EXPECT_EQ(button.Height(), 15);
    EXPECT_FALSE(button.IsMonochrome());
    // Three pixels of different colours show that the picture's content arrives, not just its
    // size.
    EXPECT_EQ(button.Image().pixel(0, 0), qRgb(0, 0, 0));
    EXPECT_EQ(button.Image().pixel(1, 1), qRgb(255, 0, 0));
    EXPECT_EQ(button.Image().pixel(2, 1), qRgb(192, 192, 192));
    EXPECT_TRUE(resources.LoadBitmap(2).IsNull());
}

TEST(ModuleResources, GoWithTheModule) {
    // Made before the module is loaded: building a ModuleResources touches no resource, so the
    // same object can be asked both during and after the module's life.
    const ModuleResources resources("platform_test_module");
    {
        const std::unique_ptr<Module> module = Module::Load(kTestModule, kTestPlugins);
        ASSERT_TRUE(module);
        EXPECT_FALSE(resources.LoadBitmap(1).IsNull());
    }
    EXPECT_TRUE(resources.LoadBitmap(1).IsNull());
    // A fresh object is needed here, because one that had already read its strings would still
    // answer from its map.
    EXPECT_EQ(ModuleResources("platform_test_module").String(1), std::nullopt);
    EXPECT_EQ(ModuleResources("no_such_module").String(1), std::nullopt);
}

TEST(ParseStringTable, ReadsEntriesAndNamesTheFirstBadLine) {
    // After the C++ escapes, the last entry reads `"a\tb\\"` in the table, which gives a, a tab, b
    // and one backslash. The line before it ends in CRLF and the last one starts with blanks, so
    // trimming at both ends is covered; the comment and the empty line must yield no entries.
    const auto table =
        ParseStringTable("# comment\n\n1028 \"%s is an invalid tool DLL\"\r\n  3 \"a\\tb\\\\\"\n");
    ASSERT_TRUE(table);
    EXPECT_EQ(table->size(), 2u);
    EXPECT_EQ(table->at(1028), "%s is an invalid tool DLL");
    EXPECT_EQ(table->at(3), "a\tb\\");

    struct Case {
        const char* name;
        const char* text;
        int badLine;
    };
    // Where the bad line is the second, the first is well formed, so the reported number must come
    // from counting lines, not from a fixed value.
    const Case cases[] = {
        {"no quotes", "1 \"ok\"\n2 text\n", 2},        {"no id", "\"text\"\n", 1},
        {"id glued to the text", "1\"text\"\n", 1},    {"repeated id", "1 \"a\"\n1 \"b\"\n", 2},
        {"unknown escape", "1 \"\\q\"\n", 1},          {"bare quote inside", "1 \"a\"b\"\n", 1},
        {"id out of range", "99999999999 \"a\"\n", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int badLine = 0;
        EXPECT_FALSE(ParseStringTable(c.text, &badLine));
        EXPECT_EQ(badLine, c.badLine);
    }
}

TEST(TruncateUtf8, NeverSplitsACharacter) {
    EXPECT_EQ(TruncateUtf8("Tool Error", 4), "Tool");
    EXPECT_EQ(TruncateUtf8("short", 49), "short");
    // With a limit of 2 the cut would fall between the two bytes of é, so the whole character
    // goes; with 3 it fits exactly and only the z is lost.
    EXPECT_EQ(TruncateUtf8("a\xC3\xA9z", 2), "a");  // é is two bytes
    EXPECT_EQ(TruncateUtf8("a\xC3\xA9z", 3), "a\xC3\xA9");
}

}  // namespace
}  // namespace platform
