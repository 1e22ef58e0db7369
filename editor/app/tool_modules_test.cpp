/*
 * Checks which plug-in modules discovery keeps, in what order, and what becomes of the rest. One
 * test runs a table of profile lists, each with a fresh directory, message recorder and
 * ToolModules; the other examines the reasons kept for modules that did not load. Both use sample
 * modules from the test plug-in directory.
 */
#include "app/tool_modules.h"

#include "testing/temp_dir.h"

#include <platform/message_box.h>
#include <platform/profile.h>

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace editor {
namespace {

const std::filesystem::path kTestPlugins = EDITOR_TEST_PLUGINS;

struct DiscoveryCase {
    const char* name;
    std::vector<std::pair<const char*, const char*>> tools;  // "Tools" keys and values
    std::vector<std::string> kept;                           // module file names, in order
    // Texts of the message boxes in order. Load failures show none, so they leave this empty.
    std::vector<std::string> messages;
};

TEST(ToolDiscovery, FollowsTheProfileListToItsFirstGap) {
    // In the last case not_a_tool stands at keys 0 and 2 around probe_a: the module from key 1
    // gets index 0 and two boxes appear, one for each bad entry.
    const DiscoveryCase cases[] = {
        {"no Tools section", {}, {}, {}},
        {"two good modules keep their order",
         {{"0", "probe_b"}, {"1", "probe_a"}},
         {"probe_b.so", "probe_a.so"},
         {}},
        {"a missing key ends the list", {{"0", "probe_a"}, {"2", "probe_b"}}, {"probe_a.so"}, {}},
        {"an empty value ends the list",
         {{"0", "probe_a"}, {"1", ""}, {"2", "probe_b"}},
         {"probe_a.so"},
         {}},
        {"a module that does not load is skipped silently and takes no index",
         {{"0", "nowhere"}, {"1", "probe_b"}},
         {"probe_b.so"},
         {}},
        {"a name with a path is not loaded", {{"0", "../test_plugins/probe_a"}}, {}, {}},
        {"a module without CreateTool is reported by file name and discovery goes on",
         {{"0", "not_a_tool"}, {"1", "probe_a"}, {"2", "not_a_tool"}},
         {"probe_a.so"},
         {"not_a_tool.so is an invalid tool DLL", "not_a_tool.so is an invalid tool DLL"}},
    };
    for (const DiscoveryCase& c : cases) {
        SCOPED_TRACE(c.name);
        const TempDir dir;
        platform::Profile profile(dir.Path() / "Plexa.ini");
        // Gives the profile some content even in the case that lists no tools.
        profile.WriteString("Run", "First", "0");
        for (const auto& [key, value] : c.tools) profile.WriteString("Tools", key, value);

        // Made before Discover, so that the boxes it shows are recorded.
        const platform::RecordingMessageBoxes boxes;
        ToolModules modules(kTestPlugins);
        std::vector<std::pair<std::string, std::size_t>> reported;
        modules.Discover(profile, nullptr,
                         [&reported](const platform::Module& module, std::size_t index) {
                             reported.emplace_back(module.FileName(), index);
                         });

        // These stop the test on a mismatch, because the loop below indexes both lists by the
        // expected size.
        ASSERT_EQ(modules.Count(), c.kept.size());
        ASSERT_EQ(reported.size(), c.kept.size());
        for (std::size_t i = 0; i < c.kept.size(); ++i) {
            EXPECT_EQ(modules.At(i).FileName(), c.kept[i]);
            EXPECT_EQ(reported[i].first, c.kept[i]);
            EXPECT_EQ(reported[i].second, i);
        }
        ASSERT_EQ(boxes.Shown().size(), c.messages.size());
        for (std::size_t i = 0; i < c.messages.size(); ++i) {
            EXPECT_EQ(boxes.Shown()[i].text, c.messages[i]);
            EXPECT_EQ(boxes.Shown()[i].style, platform::kMbOk);  // a plain box
        }
        modules.UnloadAll();
        EXPECT_EQ(modules.Count(), 0u);
    }
}

TEST(ToolDiscovery, ModulesThatDoNotLoadAreNamedWithTheirReason) {
    const TempDir dir;
    platform::Profile profile(dir.Path() / "Plexa.ini");
    profile.WriteString("Tools", "0", "nowhere");
    // The good module stands between two bad ones, so the walk has to go on after the first
    // failure to reach the other entries.
    profile.WriteString("Tools", "1", "probe_a");
    profile.WriteString("Tools", "2", "../probe_b");
    const platform::RecordingMessageBoxes boxes;
    ToolModules modules(kTestPlugins);
    // An empty callback is allowed; Discover tests it before the call.
    modules.Discover(profile, nullptr, {});
    EXPECT_EQ(modules.Count(), 1u);
    EXPECT_TRUE(boxes.Shown().empty());
    ASSERT_EQ(modules.NotLoaded().size(), 2u);
    for (const auto& [line, file] : {std::pair{modules.NotLoaded()[0], "nowhere.so"},
                                    std::pair{modules.NotLoaded()[1], "../probe_b.so"}}) {
        SCOPED_TRACE(file);
        const std::string head = std::string("The tool module ") + file + " could not be loaded: ";
        // rfind from position 0 can match only at the start, so this is a prefix test.
        EXPECT_EQ(line.rfind(head, 0), 0u) << line;
        EXPECT_GT(line.size(), head.size()) << "no reason given";
        // Discover puts in this text when the loader leaves the error empty, so finding it would
        // mean the reason was lost.
        EXPECT_EQ(line.find("no reason given"), std::string::npos) << line;
    }
}

}  // namespace
}  // namespace editor
