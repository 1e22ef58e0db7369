// plexa-render's command line, and whole runs of the program.
#include <gtest/gtest.h>

#include "picture_file.h"
#include "render_options.h"

#include <jpeglib.h>
#include <png.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace {

using render_cli::ParseArguments;

// Each row checks whether a command line is accepted: Parsed::error must be empty exactly when ok
// is true. The wording of a message is not compared, but it is printed when a row fails.
TEST(ParseArguments, Cases) {
    struct Case {
        const char* name;
        std::vector<std::string> args;
        bool ok;
    };
    // The row at index 1 is parsed again after the loop to check its values, so put new rows below
    // it or change that index too.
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
    // "0,1,-5" must keep its minus sign through the split at the commas. A float holds -5 exactly,
    // so plain equality is enough here.
    EXPECT_EQ(all.options.eye->Z(), -5.0f);
    // Neither call names an INPUT or an OUTPUT: both flags return before the checks that would ask
    // for them.
    EXPECT_TRUE(ParseArguments({"--help"}).options.help);
    EXPECT_TRUE(ParseArguments({"--version"}).options.version);
    // Both answer at once, unless an unknown option comes first.
    EXPECT_TRUE(ParseArguments({"a.lwo", "--version", "--bogus"}).options.version);
    EXPECT_FALSE(ParseArguments({"--bogus", "--version"}).error.empty());
}

// Runs the program through the shell and returns its exit code. args is pasted in unquoted, so a
// caller can add its own redirection to it. Standard error goes to errFile, which every run starts
// afresh, so it holds the messages of the latest run alone.
int RunProgram(const std::string& args, const std::string& errFile) {
    const std::string command = std::string(PLEXA_RENDER) + " " + args + " 2>" + errFile;
    // system() returns a wait status, not the exit code; on Linux an exit code of 1 comes back as
    // 256, and the macro extracts the 1.
    return WEXITSTATUS(std::system(command.c_str()));
}

// Binary mode keeps picture bytes untranslated. A file that cannot be opened reads as an empty
// string, so a missing output shows up in the caller's size or prefix check.
std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(PlexaRender, WritesABmpOfALightWaveObject) {
    const std::string out = testing::TempDir() + "plexa_render_box.bmp";
    const std::string err = testing::TempDir() + "plexa_render_box.err";
    // A picture left by an earlier run must not pass for the output of this one.
    std::remove(out.c_str());
    ASSERT_EQ(RunProgram(std::string(PLEXA_TESTDATA) + "/lwo/LWO2/box5-ngon.lwo -o " + out +
                             " --size 64x48",
                         err),
              0)
        << ReadAll(err);
    const std::string bmp = ReadAll(out);
    // The two BMP headers take 14 + 40 = 54 bytes. This has to be an ASSERT, because the reads
    // below index into the string without checking its length.
    ASSERT_GE(bmp.size(), 54u);
    EXPECT_EQ(bmp.substr(0, 2), "BM");
    // Reads four bytes, lowest first, as BMP stores its numbers. The step through uint8_t matters
    // where char is signed: a byte of 0xFF would otherwise widen to 0xFFFFFFFF and spoil the
    // higher bytes.
    const auto u32 = [&](std::size_t at) {
        return std::uint32_t(std::uint8_t(bmp[at])) |
               std::uint32_t(std::uint8_t(bmp[at + 1])) << 8 |
               std::uint32_t(std::uint8_t(bmp[at + 2])) << 16 |
               std::uint32_t(std::uint8_t(bmp[at + 3])) << 24;
    };
    // The file size stands at offset 2, the width at 18 and the height at 22. A positive height
    // means that the bottom row is stored first.
    EXPECT_EQ(u32(2), bmp.size());
    EXPECT_EQ(u32(18), 64u);
    EXPECT_EQ(u32(22), 48u);
    // A row takes 64 * 3 = 192 bytes, already a multiple of four, so no padding enters the sum: 54
    // + 192 * 48 = 9270. Another width may need padding added here and in the centre offset below.
    EXPECT_EQ(bmp.size(), 54u + 64 * 3 * 48);
    // The box fills the middle of the picture: its centre pixel is not the
    // background of the corner.
    const std::size_t centre = 54 + 24 * 64 * 3 + 32 * 3, corner = 54;
    // The centre is column 32 of stored row 24, at byte 54 + 24 * 192 + 96 = 4758; the corner is
    // the first pixel stored, at the bottom left.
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
        // RunProgram redirects standard error only, so the redirection of standard output travels
        // inside args.
        EXPECT_EQ(RunProgram(std::string(c.args) + " >" + out, err), 0);
        EXPECT_TRUE(ReadAll(out).starts_with(c.starts)) << ReadAll(out);
        EXPECT_EQ(ReadAll(err), "");
    }
}

// Covers failures at different stages: no arguments at all, a file that cannot be opened, a scene
// file with unreadable content, and a malformed --size. Each must end with status 1 and a message
// that carries the program's name.
TEST(PlexaRender, BadInputGivesAMessageAndStatusOne) {
    const std::string err = testing::TempDir() + "plexa_render_bad.err";
    const std::string garbage = testing::TempDir() + "plexa_render_garbage.vsp";
    {
        // The inner block closes the stream, so the text is in the file before the program opens
        // it.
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

// The last extension alone decides, whatever its case: "a.png.bmp" is a bitmap, and the dot in
// "dir.png/a" belongs to the directory, which leaves the file name without an extension.
TEST(PictureFormat, FollowsTheOutputName) {
    using render_cli::PictureFormat;
    const struct {
        const char* path;
        PictureFormat want;
    } cases[] = {{"a.png", PictureFormat::kPng},     {"a.PNG", PictureFormat::kPng},
                 {"a.jpg", PictureFormat::kJpeg},    {"a.JPEG", PictureFormat::kJpeg},
                 {"a.bmp", PictureFormat::kBmp},     {"a", PictureFormat::kBmp},
                 {"a.png.bmp", PictureFormat::kBmp}, {"dir.png/a", PictureFormat::kBmp}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(render_cli::PictureFormatFor(c.path), c.want);
    }
}

// RGB rows, top row first.
std::vector<std::uint8_t> BmpPixels(const std::string& bmp, int width, int height) {
    std::vector<std::uint8_t> rgb;
    // BMP rows are padded to a multiple of four bytes: a width of 64 gives 192, while 65 gives 195
    // rounded up to 196.
    const std::size_t stride = (static_cast<std::size_t>(width) * 3 + 3) / 4 * 4;
    // The bottom row is stored first, so going from the last stored row to the first yields the
    // top row first, as the PNG and JPEG readers do.
    for (int y = height - 1; y >= 0; --y) {
        for (int x = 0; x < width; ++x) {
            const std::size_t at = 54 + static_cast<std::size_t>(y) * stride + 3 * x;
            // A pixel is stored blue, green, red; counting down from 2 appends red, green, blue.
            for (int c = 2; c >= 0; --c) rgb.push_back(std::uint8_t(bmp[at + c]));
        }
    }
    return rgb;
}

// Decodes to packed RGB, top row first. On failure the result is empty and width and height stay
// as the caller set them.
std::vector<std::uint8_t> PngPixels(const std::string& path, int& width, int& height) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (png_image_begin_read_from_file(&image, path.c_str()) == 0) return {};
    // Must come after the header is read and before PNG_IMAGE_SIZE, which works out the buffer
    // size from the format. libpng then converts whatever the file holds to three 8-bit channels.
    image.format = PNG_FORMAT_RGB;
    std::vector<std::uint8_t> rgb(PNG_IMAGE_SIZE(image));
    if (png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr) == 0) return {};
    width = static_cast<int>(image.width);
    height = static_cast<int>(image.height);
    return rgb;
}

// Gives the same layout as PngPixels. A file that cannot be opened yields an empty result and
// leaves width and height alone.
std::vector<std::uint8_t> JpegPixels(const std::string& path, int& width, int& height) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) return {};
    jpeg_decompress_struct info{};
    jpeg_error_mgr errors{};
    // The error manager has to be in place before jpeg_create_decompress, which may already report
    // through it.
    info.err = jpeg_std_error(&errors);
    jpeg_create_decompress(&info);
    jpeg_stdio_src(&info, file);
    jpeg_read_header(&info, TRUE);
    // jpeg_read_header picks a default output colour space, so this has to follow it, and it must
    // precede jpeg_start_decompress, which fixes the output settings and size.
    info.out_color_space = JCS_RGB;
    jpeg_start_decompress(&info);
    width = static_cast<int>(info.output_width);
    height = static_cast<int>(info.output_height);
    std::vector<std::uint8_t> rgb(static_cast<std::size_t>(width) * height * 3);
    // jpeg_read_scanlines advances output_scanline itself, so the loop keeps no counter and the
    // row pointer is computed anew from it each time.
    while (info.output_scanline < info.output_height) {
        JSAMPROW row = rgb.data() + static_cast<std::size_t>(info.output_scanline) * width * 3;
        jpeg_read_scanlines(&info, &row, 1);
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    std::fclose(file);
    return rgb;
}

// The same render in each format: PNG holds the BMP's pixels exactly, JPEG
// close to them on average, both the right way up.
TEST(PlexaRender, WritesPngAndJpegByTheOutputName) {
    const std::string input = std::string(PLEXA_TESTDATA) + "/lwo/LWO2/box5-ngon.lwo";
    const std::string dir = testing::TempDir();
    const std::string err = dir + "plexa_render_formats.err";
    const auto render = [&](const std::string& out) {
        std::remove(out.c_str());
        return RunProgram(input + " -o " + out + " --size 64x48", err);
    };
    ASSERT_EQ(render(dir + "plexa_render_formats.bmp"), 0) << ReadAll(err);
    const std::vector<std::uint8_t> want =
        BmpPixels(ReadAll(dir + "plexa_render_formats.bmp"), 64, 48);
    const struct {
        const char* name;
        const char* magic;
        bool lossy;
    } cases[] = {{"plexa_render_formats.png", "\x89PNG", false},
                 {"plexa_render_formats.JPG", "\xFF\xD8\xFF", true},
                 {"plexa_render_formats.jpeg", "\xFF\xD8\xFF", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string out = dir + c.name;
        ASSERT_EQ(render(out), 0) << ReadAll(err);
        EXPECT_TRUE(ReadAll(out).starts_with(c.magic));
        // Zero makes a reader that gave up fail the size assertions below. Those must stay
        // ASSERTs, since the loops after them index got and want by the same i.
        int width = 0, height = 0;
        const std::vector<std::uint8_t> got =
            c.lossy ? JpegPixels(out, width, height) : PngPixels(out, width, height);
        ASSERT_EQ(width, 64);
        ASSERT_EQ(height, 48);
        ASSERT_EQ(got.size(), want.size());
        if (!c.lossy) {
            EXPECT_EQ(got, want);
            continue;
        }
        long long difference = 0;
        // Bytes promote to int before the subtraction, so a negative difference is kept for abs.
        // The division below drops the fraction: the mean passes while the sum over 9216 bytes is
        // below 6 * 9216 = 55296.
        for (std::size_t i = 0; i < got.size(); ++i) difference += std::abs(got[i] - want[i]);
        EXPECT_LT(difference / static_cast<long long>(got.size()), 6);
        // Upside down, the top rows would be the bottom's.
        long long flipped = 0;
        const std::size_t row = 64 * 3;
        // Compares each wanted byte with the same column in the mirrored row: i = 200 is row 1,
        // byte 8, and is held against row 46. An upright picture must differ more this way than
        // directly.
        for (std::size_t i = 0; i < got.size(); ++i) {
            const std::size_t y = i / row, x = i % row;
            flipped += std::abs(got[(47 - y) * row + x] - want[i]);
        }
        EXPECT_GT(flipped, difference);
    }
}

}  // namespace
