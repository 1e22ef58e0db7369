/*
 * Checks that a Profile reads, writes and removes INI keys, installs a default without replacing a
 * user's file and refuses paths that are not regular files, and that a RecentFileList survives a
 * round trip through one. The fixture supplies a temporary directory in which the tests build
 * their files. Where it matters what reached the disk, a test opens the same path again in a
 * second Profile, so that values the first one may still hold in memory cannot hide a lost write.
 */
#include <platform/profile.h>

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <cstdlib>

#include <sys/stat.h>
#include <fstream>

namespace platform {
namespace {

class ProfileTest : public ::testing::Test {
   protected:
    std::filesystem::path File(const char* name) const {
        return std::filesystem::path(dir_.path().toStdString()) / name;
    }
    // The temporary stream closes at the end of the statement, so the text is on file before a
    // Profile opens it. The parent directory must exist, since ofstream creates none.
    void Write(const std::filesystem::path& file, const char* text) const {
        std::ofstream(file) << text;
    }
    // Removes the directory and its files when the fixture is destroyed, after each test.
    QTemporaryDir dir_;
};

TEST_F(ProfileTest, ReadsBackWhatItWritesAndDefaultsWhatIsMissing) {
    // The directory sub does not exist yet, so the writes below succeed only if it gets created on
    // the way.
    const std::filesystem::path file = File("sub/Plexa.ini");
    {
        Profile profile(file);
        EXPECT_EQ(profile.GetInt("Run", "First", 1), 1);
        EXPECT_EQ(profile.GetString("Tools", "0", "none"), "none");
        EXPECT_TRUE(profile.WriteInt("Run", "First", 0));
        EXPECT_TRUE(profile.WriteString("Tools", "0", "union"));
        EXPECT_TRUE(profile.WriteString("Palette", "0", "1,2, 3"));
    }
    Profile again(file);
    EXPECT_EQ(again.GetInt("Run", "First", 1), 0);
    EXPECT_EQ(again.GetString("Tools", "0"), "union");
    // The space before the 3 survives because the profile wrote the value itself; the unquoted
    // list in the hand-written file below loses its space.
    EXPECT_EQ(again.GetString("Palette", "0"), "1,2, 3");
    EXPECT_TRUE(again.RemoveKey("Tools", "0"));
    // A fresh Profile has to miss the key, so the removal must be on disk while the other object
    // is still alive.
    EXPECT_FALSE(Profile(file).HasKey("Tools", "0"));
}

TEST_F(ProfileTest, ReadsAHandWrittenFile) {
    const std::filesystem::path file = File("hand.ini");
    Write(file, "[Run]\nFirst=12abc\n[Tools]\n0=union\n1=\n[Palette]\n0=4, 5,6\nbad=abc\nneg=-3\n");
    const Profile profile(file);
    // Leading digits count and the rest is dropped, so 12abc reads as 12.
    EXPECT_EQ(profile.GetInt("Run", "First", 1), 12);
    // The default is for a missing key only: abc is present without being a number and gives 0,
    // not 7.
    EXPECT_EQ(profile.GetInt("Palette", "bad", 7), 0);
    EXPECT_EQ(profile.GetInt("Palette", "neg", 7), -3);
    EXPECT_EQ(profile.GetString("Tools", "0"), "union");
    // A key with nothing after the equals sign is present, so its empty value wins over the
    // default x.
    EXPECT_TRUE(profile.HasKey("Tools", "1"));
    EXPECT_EQ(profile.GetString("Tools", "1", "x"), "");
    EXPECT_EQ(profile.GetString("Palette", "0"), "4,5,6");
}

TEST_F(ProfileTest, AFreshInstallStartsWithTheDefaultTools) {
    const std::filesystem::path user = File("config/Plexa/Plexa.ini");
    ASSERT_TRUE(Profile::InstallDefault(user, PLATFORM_DEFAULT_PROFILE));
    const Profile profile(user);
    // The default passed here is 0, so a 1 can only come from the installed file.
    EXPECT_EQ(profile.GetInt("Run", "First", 0), 1);
    std::vector<std::string> tools;
    for (int k = 0;; ++k) {
        std::string name = profile.GetString("Tools", std::to_string(k));
        // Tools are numbered from 0 without gaps; the first absent or empty name ends the list,
        // here at k = 3.
        if (name.empty()) break;
        tools.push_back(std::move(name));
    }
    EXPECT_EQ(tools, (std::vector<std::string>{"union", "conjoin", "lights"}));
}

TEST_F(ProfileTest, AnExistingProfileIsNeverReplaced) {
    const std::filesystem::path user = File("Plexa.ini");
    Write(user, "[Tools]\n0=mine\n");
    // An existing file counts as success although nothing is copied; only a source that cannot be
    // copied makes the call fail.
    EXPECT_TRUE(Profile::InstallDefault(user, PLATFORM_DEFAULT_PROFILE));
    EXPECT_EQ(Profile(user).GetString("Tools", "0"), "mine");
    EXPECT_FALSE(Profile::InstallDefault(File("other.ini"), File("missing.ini")));
}

TEST_F(ProfileTest, APathThatIsNoRegularFileIsNeverReadNorWritten) {
    const std::filesystem::path fifo = File("fifo.ini"), directory = File("dir.ini");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    std::filesystem::create_directory(directory);
    struct Case {
        std::filesystem::path path;
        // Text expected after the path, or empty for a path that is usable.
        const char* problem;
    };
    // Reading the FIFO would wait for a writer that never comes.
    const Case cases[] = {{fifo, " is not a regular file"},
                          {directory, " is a directory, not a file"},
                          {File("missing.ini"), ""}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.string());
        Profile profile(c.path);
        EXPECT_EQ(profile.Problem(), *c.problem ? c.path.string() + c.problem : "");
        EXPECT_EQ(profile.GetInt("Run", "First", 7), 7);
        // Only the missing file may be written, which also creates it.
        EXPECT_EQ(profile.WriteString("Run", "First", "0"), !*c.problem);
    }
    // A write that replaced the FIFO by a regular file would show here.
    EXPECT_TRUE(std::filesystem::is_fifo(fifo));
    EXPECT_FALSE(Profile::InstallDefault(File("copy.ini"), fifo));
    EXPECT_FALSE(std::filesystem::exists(File("copy.ini")));
}

TEST_F(ProfileTest, UserProfileLivesInTheUsersConfigurationDirectory) {
    const char* const previous = std::getenv("XDG_CONFIG_HOME");
    // Copied because setenv may invalidate the string getenv returned; afterwards the old pointer
    // serves only to tell an unset variable from an empty one.
    const std::string saved = previous != nullptr ? previous : "";
    setenv("XDG_CONFIG_HOME", dir_.path().toLocal8Bit().constData(), 1);
    EXPECT_EQ(Profile::UserPath(), File("Plexa/Plexa.ini"));
    if (previous != nullptr) {
        setenv("XDG_CONFIG_HOME", saved.c_str(), 1);
    } else {
        unsetenv("XDG_CONFIG_HOME");
    }
    const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe");
    EXPECT_EQ(Profile::InstalledDefaultPath(),
              exe.parent_path().parent_path() / "share" / "plexa" / "Plexa.ini");
}

TEST_F(ProfileTest, RecentFilesKeepTheFourNewestOnceEach) {
    RecentFileList list;
    // The first five leave e, d, c, b; adding c again moves it to the front, and the empty path is
    // ignored.
    for (const char* path : {"/a.vsp", "/b.vsp", "/c.vsp", "/d.vsp", "/e.vsp", "/c.vsp", ""}) {
        list.Add(path);
    }
    EXPECT_EQ(list.Entries(), (std::vector<std::string>{"/c.vsp", "/e.vsp", "/d.vsp", "/b.vsp"}));
    EXPECT_TRUE(list.Remove(1));
    // Removing e left three entries, so index 3 is past the end.
    EXPECT_FALSE(list.Remove(3));

    const std::filesystem::path file = File("recent.ini");
    {
        Profile profile(file);
        // Saving three entries must also clear this fourth key, or Load would bring the stale path
        // back.
        profile.WriteString(RecentFileList::kSection, "File4", "/stale.vsp");
        EXPECT_TRUE(list.Save(profile));
    }
    RecentFileList loaded;
    loaded.Load(Profile(file));
    EXPECT_EQ(loaded.Entries(), (std::vector<std::string>{"/c.vsp", "/d.vsp", "/b.vsp"}));
}

}  // namespace
}  // namespace platform
