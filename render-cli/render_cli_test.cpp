// plexa-render's command line, and whole runs of the program.
#include <gtest/gtest.h>

#include <address_limit.h>
#include <geometry/engine.h>

#include "files/iff_builder.h"
#include "picture_file.h"
#include "render_options.h"

#include <jpeglib.h>
#include <png.h>

#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using engine::test::Iff;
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
        {"two outputs", {"a.lwo", "-o", "a.bmp", "-o", "b.bmp"}, false},
        {"size twice", {"a.lwo", "-o", "a.bmp", "--size", "8x8", "--size", "9x9"}, false},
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
    const std::size_t stride = (static_cast<std::size_t>(width) * 3 + 3) / 4 * 4;
    for (int y = height - 1; y >= 0; --y) {
        for (int x = 0; x < width; ++x) {
            const std::size_t at = 54 + static_cast<std::size_t>(y) * stride + 3 * x;
            for (int c = 2; c >= 0; --c) rgb.push_back(std::uint8_t(bmp[at + c]));
        }
    }
    return rgb;
}

std::vector<std::uint8_t> PngPixels(const std::string& path, int& width, int& height) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (png_image_begin_read_from_file(&image, path.c_str()) == 0) return {};
    image.format = PNG_FORMAT_RGB;
    std::vector<std::uint8_t> rgb(PNG_IMAGE_SIZE(image));
    if (png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr) == 0) return {};
    width = static_cast<int>(image.width);
    height = static_cast<int>(image.height);
    return rgb;
}

std::vector<std::uint8_t> JpegPixels(const std::string& path, int& width, int& height) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) return {};
    jpeg_decompress_struct info{};
    jpeg_error_mgr errors{};
    info.err = jpeg_std_error(&errors);
    jpeg_create_decompress(&info);
    jpeg_stdio_src(&info, file);
    jpeg_read_header(&info, TRUE);
    info.out_color_space = JCS_RGB;
    jpeg_start_decompress(&info);
    width = static_cast<int>(info.output_width);
    height = static_cast<int>(info.output_height);
    std::vector<std::uint8_t> rgb(static_cast<std::size_t>(width) * height * 3);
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
        for (std::size_t i = 0; i < got.size(); ++i) difference += std::abs(got[i] - want[i]);
        EXPECT_LT(difference / static_cast<long long>(got.size()), 6);
        // Upside down, the top rows would be the bottom's.
        long long flipped = 0;
        const std::size_t row = 64 * 3;
        for (std::size_t i = 0; i < got.size(); ++i) {
            const std::size_t y = i / row, x = i % row;
            flipped += std::abs(got[(47 - y) * row + x] - want[i]);
        }
        EXPECT_GT(flipped, difference);
    }
}


// ------------------------------------------------------- hostile runs

std::string Temp(const std::string& name) { return testing::TempDir() + "plexa_render_" + name; }

void WriteFile(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
}

// An LWOB object: points, then polygons of point indexes, all of surface 1.
std::vector<std::uint8_t> Lwob(const std::vector<Vec>& points,
                               const std::vector<std::vector<std::uint16_t>>& polygons) {
    Iff pnts, pols;
    for (const Vec& p : points) pnts.F32(p.X()).F32(p.Y()).F32(p.Z());
    for (const auto& polygon : polygons) {
        pols.U16(static_cast<std::uint32_t>(polygon.size()));
        for (const std::uint16_t i : polygon) pols.U16(i);
        pols.U16(1);
    }
    Iff srfs;
    srfs.bytes = {'D', 'e', 'f', 'a', 'u', 'l', 't', 0};
    Iff body;
    body.Chunk("PNTS", pnts).Chunk("SRFS", srfs).Chunk("POLS", pols);
    return body.Form("LWOB");
}

// A cube of half size h about the origin, faces outwards.
std::vector<std::uint8_t> Cube(float h) {
    std::vector<Vec> points;
    for (const float x : {-h, h})
        for (const float y : {-h, h})
            for (const float z : {-h, h}) points.push_back(Vec(x, y, z));
    return Lwob(
        points,
        {{0, 1, 3, 2}, {4, 6, 7, 5}, {0, 4, 5, 1}, {2, 3, 7, 6}, {0, 2, 6, 4}, {1, 5, 7, 3}});
}

struct Exit {
    int status = -1;  // the exit status, or -1 when a signal ended it
    std::string err;  // what it wrote to stderr
};

// Runs plexa-render in a child process; `limit` runs in the child first.
Exit RunRender(const std::vector<std::string>& args, void (*limit)() = nullptr) {
    // ctest runs the tests side by side: one file per test process.
    const std::string errFile = Temp("run_" + std::to_string(::getpid()) + ".err");
    const pid_t pid = fork();
    if (pid == 0) {
        const int fd = ::open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ::dup2(fd, 2);
        ::dup2(fd, 1);
        if (limit) limit();
        std::vector<char*> argv = {const_cast<char*>(PLEXA_RENDER)};
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        ::execv(PLEXA_RENDER, argv.data());
        std::_Exit(127);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    Exit e;
    e.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    e.err = ReadAll(errFile);
    if (WIFSIGNALED(status)) e.err += "killed by signal " + std::to_string(WTERMSIG(status));
    return e;
}

// A BMP as plexa-render writes it: 24-bit, bottom-up rows padded to 4 bytes.
struct Picture {
    std::string bytes;
    int width = 0, height = 0;
    explicit Picture(std::string b) : bytes(std::move(b)) {
        if (bytes.size() < 54) return;
        std::memcpy(&width, &bytes[18], 4);
        std::memcpy(&height, &bytes[22], 4);
        if (bytes.size() < 54 + Stride() * std::size_t(height)) width = height = 0;
    }
    std::size_t Stride() const { return (std::size_t(width) * 3 + 3) & ~std::size_t(3); }
    // Blue, green, red of the pixel x from the left, y from the top.
    std::string At(int x, int y) const {
        return bytes.substr(54 + std::size_t(height - 1 - y) * Stride() + std::size_t(x) * 3, 3);
    }
    bool OneColour() const {
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                if (At(x, y) != At(0, 0)) return false;
        return true;
    }
};

TEST(PlexaRender, RefusesInputsAndOutputsItCannotUse) {
    const std::string object = Temp("cube.lwo"), link = Temp("cube_link.lwo"),
                      fifo = Temp("fifo.lwo"), out = Temp("refused.bmp");
    const std::vector<std::uint8_t> cube = Cube(1);
    WriteFile(object, cube);
    // Points of 13 bytes: the reader's reason and place reach the message.
    std::vector<std::uint8_t> damaged = Lwob({Vec(0, 0, 0)}, {});
    damaged[7] += 1;   // FORM length
    damaged[19] += 1;  // PNTS length
    damaged.insert(damaged.begin() + 32, 0);
    const std::string damagedFile = Temp("damaged.lwo");
    WriteFile(damagedFile, damaged);
    std::remove(link.c_str());
    ASSERT_EQ(::link(object.c_str(), link.c_str()), 0);
    std::remove(fifo.c_str());
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    struct Case {
        const char* name;
        std::vector<std::string> args;
        const char* message;
    };
    const Case cases[] = {
        {"a directory", {testing::TempDir(), "-o", out}, "is a directory"},
        // Opened without blocking, as no writer ever comes.
        {"a FIFO", {fifo, "-o", out}, "is not a regular file"},
        {"no such file", {Temp("missing.lwo"), "-o", out}, "No such file"},
        {"a damaged object",
         {damagedFile, "-o", out},
         "damaged or not of the expected kind: LightWave: PNTS size is not a multiple of 12 at "
         "byte 12"},
        {"the output is the input", {object, "-o", object}, "is the input file"},
        {"the output is the input by another name", {object, "-o", link}, "is the input file"},
        {"a second -o", {object, "-o", out, "-o", out}, "-o is given twice"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Exit e = RunRender(c.args);
        EXPECT_EQ(e.status, 1) << e.err;
        EXPECT_NE(e.err.find(c.message), std::string::npos) << e.err;
        EXPECT_EQ(ReadAll(object), std::string(cube.begin(), cube.end()));
    }
}

TEST(PlexaRender, AFailedWriteLeavesTheOldPicture) {
    const std::string object = Temp("keep.lwo"), out = Temp("keep.bmp");
    WriteFile(object, Cube(1));
    ASSERT_EQ(RunRender({object, "-o", out, "--size", "64x48"}).status, 0);
    const std::string good = ReadAll(out);
    // A file size limit below the picture's: the write fails part way.
    const Exit e = RunRender({object, "-o", out, "--size", "128x96"}, [] {
        std::signal(SIGXFSZ, SIG_IGN);
        const rlimit small{4096, 4096};
        setrlimit(RLIMIT_FSIZE, &small);
    });
    EXPECT_EQ(e.status, 1) << e.err;
    EXPECT_NE(e.err.find("cannot write " + out), std::string::npos) << e.err;
    EXPECT_EQ(ReadAll(out), good);
    for (const auto& entry : std::filesystem::directory_iterator(testing::TempDir()))
        EXPECT_EQ(entry.path().filename().string().rfind("plexa_render_keep.bmp.", 0),
                  std::string::npos)
            << "left behind: " << entry.path();
}

// Scenes the default camera and lights used to miss: each renders with exit
// 0, no message, and something to see.
TEST(PlexaRender, FramesAndLightsAnyFiniteScene) {
    const auto quad = [](Vec a, Vec b, Vec c, Vec d) { return Lwob({a, b, c, d}, {{0, 1, 2, 3}}); };
    struct Case {
        const char* name;
        std::vector<std::uint8_t> object;  // empty: the corpus file
        std::string corpus;
        std::vector<std::string> args;
    };
    const Case cases[] = {
        {"coordinates of 1e20", Cube(1e20f), "", {}},
        {"coordinates of 3e38", Cube(3e38f), "", {}},
        {"flat in the xz plane, edge-on from the front",
         quad(Vec(-1, 0, -1), Vec(-1, 0, 1), Vec(1, 0, 1), Vec(1, 0, -1)),
         "",
         {}},
        {"flat in the yz plane",
         quad(Vec(0, -1, -1), Vec(0, 1, -1), Vec(0, 1, 1), Vec(0, -1, 1)),
         "",
         {}},
        {"concave polygon, LWOB", {}, "/lwo/LWOB/ConcavePolygon.lwo", {}},
        {"concave polygon, LWO2", {}, "/lwo/LWO2/concave_polygon.lwo", {}},
        {"more threads than any machine's cores", Cube(1), "", {"--threads", "1024"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string input = c.object.empty() ? PLEXA_TESTDATA + c.corpus : Temp("frame.lwo");
        if (!c.object.empty()) WriteFile(input, c.object);
        const std::string out = Temp("frame.bmp");
        std::vector<std::string> args = {input, "-o", out, "--size", "64x48"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const Exit e = RunRender(args);
        EXPECT_EQ(e.status, 0);
        EXPECT_EQ(e.err, "");
        const Picture p(ReadAll(out));
        EXPECT_EQ(p.width, 64);
        EXPECT_FALSE(p.OneColour());
    }
}

TEST(PlexaRender, ALightlessSceneHasAmbientLight) {
    // Seen from below, the cube's white underside faces away from both
    // default lights: without ambient light it stays near black (about an
    // eighth of full brightness).
    const std::string object = Temp("under.lwo"), out = Temp("under.bmp");
    WriteFile(object, Cube(1));
    const Exit e =
        RunRender({object, "-o", out, "--size", "128x96", "--eye", "0,-3,-5", "--target", "0,0,0"});
    ASSERT_EQ(e.status, 0) << e.err;
    const Picture p(ReadAll(out));
    ASSERT_EQ(p.width, 128);
    EXPECT_EQ(p.At(0, 0), std::string(3, '\0'));
    for (const char channel : p.At(64, 72)) EXPECT_GE(std::uint8_t(channel), 255 / 5);
}

TEST(PlexaRender, SizesTheSceneTablesFromTheFile) {
    // More objects than any fixed table of 65,536 entries; one has a triangle.
    const std::string scene = Temp("many.vsp"), out = Temp("many.bmp");
    constexpr std::uint32_t kObjects = 70000;
    {
        using namespace geometry;
        ASSERT_EQ(Initialise(), kOk);
        Handle root = 0, surface = 0, patch = 0;
        ASSERT_EQ(AddCoorSys(0, Mat(), Mat(), 0, &root), kOk);
        SurfTypetag grey{};
        grey.red = grey.green = grey.blue = 200;
        ASSERT_EQ(DefSurfType(&grey, 0, &surface), kOk);
        for (std::uint32_t i = 0; i < kObjects; ++i) {
            Handle object = 0;
            ASSERT_EQ(AddObject(root, 0, &object), kOk);
            if (i != 0) continue;
            Handle v[3] = {};
            const Vec points[3] = {Vec(-1, -1, 0), Vec(0, 1, 0), Vec(1, -1, 0)};
            for (int k = 0; k < 3; ++k) ASSERT_EQ(AddVertex(object, points[k], &v[k]), kOk);
            std::uint16_t count = 1;
            ASSERT_EQ(DefPatch(object, 3, 0, 0, v, nullptr, surface, &count, &patch), kOk);
        }
        std::vector<Handle> coorSys(1), objects(kObjects);
        std::uint32_t coorSysCount = 1, objectCount = kObjects;
        std::FILE* f = std::fopen(scene.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(SaveScene(f, root, &coorSysCount, coorSys.data(), &objectCount, objects.data(),
                            nullptr),
                  kOk);
        std::fclose(f);
        Terminate();
    }
    const Exit e = RunRender({scene, "-o", out, "--size", "64x48"});
    EXPECT_EQ(e.status, 0);
    EXPECT_EQ(e.err, "");
    EXPECT_FALSE(Picture(ReadAll(out)).OneColour());
}

// A wavy grid of 255 x 255 points, two triangles a cell.
std::vector<std::uint8_t> Grid() {
    constexpr int n = 255;
    std::vector<Vec> points;
    std::vector<std::vector<std::uint16_t>> triangles;
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i)
            points.push_back(Vec(float(i), float(j), 0.1f * float((i * 7 + j * 13) % 5)));
    for (int j = 0; j + 1 < n; ++j) {
        for (int i = 0; i + 1 < n; ++i) {
            const auto a = std::uint16_t(j * n + i), b = std::uint16_t(a + 1),
                       c = std::uint16_t(a + n), d = std::uint16_t(c + 1);
            triangles.push_back({a, c, d});
            triangles.push_back({a, d, b});
        }
    }
    return Lwob(points, triangles);
}

TEST(PlexaRender, RunsOutOfMemoryWithAMessage) {
    if (!test_support::kAddressLimitUsable)
        GTEST_SKIP() << "no address-space limit under sanitizers";
    const std::string object = Temp("grid.lwo"), out = Temp("grid.bmp");
    WriteFile(object, Grid());
    // From too tight to load to enough to render, in steps of 50%: every run
    // ends with the picture or with status 1 and the engine's message.
    static rlim_t limit = 0;
    int outOfMemory = 0;
    bool rendered = false;
    for (limit = rlim_t(64) << 20; limit < (rlim_t(4) << 30) && !rendered; limit += limit / 2) {
        SCOPED_TRACE(std::to_string(limit >> 20) + " MB");
        const Exit e = RunRender({object, "-o", out, "--size", "320x240"},
                                 [] { test_support::SetSoftAddressLimit(limit); });
        if (e.status == 127) continue;  // too tight for the program to start
        rendered = e.status == 0;
        if (rendered) break;
        outOfMemory += e.status == 1;
        EXPECT_EQ(e.status, 1);
        EXPECT_NE(e.err.find("run out of memory"), std::string::npos) << e.err;
    }
    EXPECT_TRUE(rendered);
    EXPECT_GT(outOfMemory, 0);
}

}  // namespace
