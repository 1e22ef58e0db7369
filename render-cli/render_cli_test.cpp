// plexa-render's command line, and whole runs of the program.
#include <gtest/gtest.h>

#include "render_options.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace {

using render_cli::ParseArguments;

TEST(ParseArguments, Cases) {
    struct Case {
        const char* name;
        std::vector<std::string> args;
        bool ok;
    };
    const Case cases[] = {
        {"input and output", {"a.lwo", "-o", "a.bmp"}, true},
        {"every option",
         {"a.vsp", "-o", "a.bmp", "--size", "320x200", "--eye", "0,1,-5", "--target", "0,0,0",
          "--up", "0,1,0", "--threads", "4"},
         true},
        {"no input", {"-o", "a.bmp"}, false},
        {"no output", {"a.lwo"}, false},
        {"-o without value", {"a.lwo", "-o"}, false},
        {"size without x", {"a.lwo", "-o", "a.bmp", "--size", "320"}, false},
        {"size zero", {"a.lwo", "-o", "a.bmp", "--size", "0x10"}, false},
        {"size with junk", {"a.lwo", "-o", "a.bmp", "--size", "32x10px"}, false},
        {"eye of two numbers",
         {"a.lwo", "-o", "a.bmp", "--eye", "1,2", "--target", "0,0,0"},
         false},
        {"eye not a number",
         {"a.lwo", "-o", "a.bmp", "--eye", "1,y,2", "--target", "0,0,0"},
         false},
        {"eye without target", {"a.lwo", "-o", "a.bmp", "--eye", "1,2,3"}, false},
        {"threads zero", {"a.lwo", "-o", "a.bmp", "--threads", "0"}, false},
        {"unknown option", {"a.lwo", "-o", "a.bmp", "--fast"}, false},
        {"two inputs", {"a.lwo", "b.lwo", "-o", "a.bmp"}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const render_cli::Parsed p = ParseArguments(c.args);
        EXPECT_EQ(p.error.empty(), c.ok) << p.error;
    }
    const render_cli::Parsed all = ParseArguments(cases[1].args);
    EXPECT_EQ(all.options.width, 320);
    EXPECT_EQ(all.options.height, 200);
    EXPECT_EQ(all.options.threads, 4u);
    ASSERT_TRUE(all.options.eye.has_value());
    EXPECT_EQ(all.options.eye->Z(), -5.0f);
    EXPECT_TRUE(ParseArguments({"--help"}).options.help);
    EXPECT_TRUE(ParseArguments({"--version"}).options.version);
    // Both answer at once, unless an unknown option comes first.
    EXPECT_TRUE(ParseArguments({"a.lwo", "--version", "--bogus"}).options.version);
    EXPECT_FALSE(ParseArguments({"--bogus", "--version"}).error.empty());
}

int RunProgram(const std::string& args, const std::string& errFile) {
    const std::string command = std::string(PLEXA_RENDER) + " " + args + " 2>" + errFile;
    return WEXITSTATUS(std::system(command.c_str()));
}

std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(PlexaRender, WritesABmpOfALightWaveObject) {
    const std::string out = testing::TempDir() + "plexa_render_box.bmp";
    const std::string err = testing::TempDir() + "plexa_render_box.err";
    std::remove(out.c_str());
    ASSERT_EQ(RunProgram(std::string(PLEXA_TESTDATA) + "/lwo/LWO2/box5-ngon.lwo -o " + out +
                             " --size 64x48",
                         err),
              0)
        << ReadAll(err);
    const std::string bmp = ReadAll(out);
    ASSERT_GE(bmp.size(), 54u);
    EXPECT_EQ(bmp.substr(0, 2), "BM");
    const auto u32 = [&](std::size_t at) {
        return std::uint32_t(std::uint8_t(bmp[at])) |
               std::uint32_t(std::uint8_t(bmp[at + 1])) << 8 |
               std::uint32_t(std::uint8_t(bmp[at + 2])) << 16 |
               std::uint32_t(std::uint8_t(bmp[at + 3])) << 24;
    };
    EXPECT_EQ(u32(2), bmp.size());
    EXPECT_EQ(u32(18), 64u);
    EXPECT_EQ(u32(22), 48u);
    EXPECT_EQ(bmp.size(), 54u + 64 * 3 * 48);
    // The box fills the middle of the picture: its centre pixel is not the
    // background of the corner.
    const std::size_t centre = 54 + 24 * 64 * 3 + 32 * 3, corner = 54;
    EXPECT_NE(bmp.substr(centre, 3), bmp.substr(corner, 3));
}

TEST(PlexaRender, HelpAndVersionAnswerOnStandardOutput) {
    const std::string out = testing::TempDir() + "plexa_render_answer.out";
    const std::string err = testing::TempDir() + "plexa_render_answer.err";
    const struct {
        const char* args;
        const char* starts;
    } cases[] = {{"--help", "usage: plexa-render INPUT"},
                 {"--version", "plexa-render " PLEXA_VERSION "\n"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args);
        EXPECT_EQ(RunProgram(std::string(c.args) + " >" + out, err), 0);
        EXPECT_TRUE(ReadAll(out).starts_with(c.starts)) << ReadAll(out);
        EXPECT_EQ(ReadAll(err), "");
    }
}

TEST(PlexaRender, BadInputGivesAMessageAndStatusOne) {
    const std::string err = testing::TempDir() + "plexa_render_bad.err";
    const std::string garbage = testing::TempDir() + "plexa_render_garbage.vsp";
    {
        std::ofstream f(garbage, std::ios::binary);
        f << "not a scene at all";
    }
    const std::string out = " -o " + testing::TempDir() + "never.bmp";
    const std::string cases[] = {"", "/nonexistent/file.lwo" + out, garbage + out,
                                 garbage + out + " --size 10"};
    for (const std::string& args : cases) {
        SCOPED_TRACE(args);
        EXPECT_EQ(RunProgram(args, err), 1);
        EXPECT_NE(ReadAll(err).find("plexa-render: "), std::string::npos);
    }
}

}  // namespace
