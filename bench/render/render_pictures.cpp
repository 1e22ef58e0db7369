// plexa-render-pictures DIR: renders the surface preview scenes (every shape,
// every reflection type) and a new document's start scene through the
// engine's calls and writes them to DIR as BMP files, to be looked at.
#include <geometry/engine.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

using namespace geometry;

namespace {

// Drives the engine through one global sequence: initialise, build a scene tree, set camera and
// ambient, render, save the bitmap, delete it and the tree, and finally terminate. The first pass
// crosses 19 reflection values with 4 shapes, giving 76 small images; a second pass renders one
// larger scene before and after a box is added. Render takes no scene argument, so it depends on
// the camera and ambient calls made before it.
const char* const kReflectionNames[] = {
    "Dull",           "Constant",       "Linear",        "Silver",
    "Gold",           "Glass",          "Brass",         "Copper",
    "Aluminium",      "Iron",           "Plastic",       "Water",
    "China",          "Leather",        "Silk",          "100% Glossiness",
    "75% Glossiness", "50% Glossiness", "25% Glossiness"};

// Takes the image as one block, info header first and pixels directly after it, and puts the
// 14-byte BMP file header in front. The image must not be null, since its sizes are read before
// the file is opened.
bool WriteBmp(const std::string& path, const BitmapInfotag* image) {
    const std::uint32_t body = image->size + image->sizeImage;
    unsigned char header[14] = {'B', 'M'};
    // With a 40-byte info header and 15360 pixel bytes, the body is 15400, the file size 15414 and
    // the pixel offset 54.
    const std::uint32_t fileSize = 14 + body, offset = 14 + image->size;
    // Bytes 2 and 10 are not aligned for 32-bit access, hence memcpy. It copies in the machine's
    // own byte order, and BMP wants little-endian.
    std::memcpy(header + 2, &fileSize, 4);
    std::memcpy(header + 10, &offset, 4);
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) return false;
    std::fwrite(header, 1, sizeof header, f);
    std::fwrite(image, 1, body, f);
    // Closing flushes the buffered bytes, so a failure at that point also yields false.
    return std::fclose(f) == 0;
}

// The receiver must delete coorSys once the picture is done. In the cube and flat scenes up
// differs from target in y alone: it is given as a point above the target, not as a direction.
struct Preview {
    Handle coorSys = 0;
    Vec eye, target, up;
};

void AddWhiteLight(Handle coorSys, const Vec& at, float intensity) {
    LightDeftag l{};
    l.position = at;
    l.intensity = intensity;
    l.red = l.green = l.blue = 255;
    Handle h = 0;
    AddLight(coorSys, &l, &h);
}

// Shape 0 is a cube, 1 a bulge of 16 triangles, and 2 and 3 the same flat square seen head-on and
// at a slant. Outlines turn so that the cross product of the first two edges points towards the
// viewer's side; keep that turn when editing the tables.
Preview BuildPreview(Handle surf, int shape) {
    // Only the three faces towards the eye are listed: +y, +x and -z.
    static const float cube[] = {0,   100, 0, 0,   100, 100, 100, 100, 100, 100, 100, 0,
                                 100, 0,   0, 100, 100, 0,   100, 100, 100, 100, 0,   100,
                                 100, 100, 0, 100, 0,   0,   0,   0,   0,   0,   100, 0};
    static const float face[] = {
        0,  0, 0, 0,  50, 0, 50,  50, 0, 50,  0, 0, 0,  50, 0, 0,  100, 0, 50,  100, 0, 50,  50, 0,
        50, 0, 0, 50, 50, 0, 100, 50, 0, 100, 0, 0, 50, 50, 0, 50, 100, 0, 100, 100, 0, 100, 50, 0};
    static const float curve[] = {
        50,  50,  -25, 30,  30,  -20, 30, 70, -20, 50,  50,  -25, 30,  70,  -20, 70, 70, -20,
        50,  50,  -25, 70,  70,  -20, 70, 30, -20, 50,  50,  -25, 70,  30,  -20, 30, 30, -20,
        30,  70,  -20, 30,  30,  -20, 0,  50, -5,  30,  70,  -20, 50,  100, -5,  70, 70, -20,
        70,  70,  -20, 100, 50,  -5,  70, 30, -20, 30,  30,  -20, 70,  30,  -20, 50, 0,  -5,
        0,   50,  -5,  0,   100, 0,   30, 70, -20, 0,   100, 0,   50,  100, -5,  30, 70, -20,
        50,  100, -5,  100, 100, 0,   70, 70, -20, 100, 100, 0,   100, 50,  -5,  70, 70, -20,
        100, 50,  -5,  100, 0,   0,   70, 30, -20, 100, 0,   0,   50,  0,   -5,  70, 30, -20,
        50,  0,   -5,  0,   0,   0,   30, 30, -20, 0,   0,   0,   0,   50,  -5,  30, 30, -20};
    const float* points = shape == 0 ? cube : shape == 1 ? curve : face;
    // n patches of v corners must match the length of the chosen table: 3 x 4, 16 x 3 or 4 x 4
    // points.
    const int n = shape == 0 ? 3 : shape == 1 ? 16 : 4, v = shape == 1 ? 3 : 4;
    const std::uint16_t f = shape == 1 ? 1 : 0;

    Preview p;
    AddCoorSys(0, Mat(), Mat(), kCoorSysPrivateTop, &p.coorSys);
    Handle object = 0;
    AddObject(p.coorSys, 0.01f, &object);
    for (int k = 0; k < n; ++k) {
        Handle vertices[4];
        for (int i = 0; i < v; ++i) {
            // Corners are stored three floats each, patch after patch. For the curve, k = 2 and i
            // = 1 give offset 21, the point (70, 70, -20), which is placed at (60, 60, -20).
            const float* q = points + 3 * (k * v + i);
            AddVertex(object, Vec(q[0] - 10, q[1] - 10, q[2]), &vertices[i]);
        }
        std::uint16_t count = 1;
        Handle patch = 0;
        DefPatch(object, std::uint16_t(v), std::uint16_t(24 + f), 0.017453292f, vertices, nullptr,
                 surf, &count, &patch);
    }
    switch (shape) {
        case 0:
            p.eye = Vec(115, 115, -140), p.target = Vec(40, 30, 50), p.up = Vec(40, 140, 50);
            AddWhiteLight(p.coorSys, Vec(790, 390, -500), 1.0f);
            break;
        case 1:
            p.eye = Vec(40, -15, -100), p.target = Vec(40, 30, -30), p.up = Vec(40, 40, -50);
            AddWhiteLight(p.coorSys, Vec(60, 140, -20), 0.8f);
            AddWhiteLight(p.coorSys, Vec(-60, -60, -50), 0.8f);
            break;
        case 2:
            p.eye = Vec(40, 40, -120), p.target = Vec(40, 40, 0), p.up = Vec(40, 90, 0);
            AddWhiteLight(p.coorSys, Vec(140, 140, -150), 1.0f);
            break;
        default:
            p.eye = Vec(40, -15, -120), p.target = Vec(40, 30, -30), p.up = Vec(40, 40, -50);
            AddWhiteLight(p.coorSys, Vec(140, 140, -150), 1.0f);
            break;
    }
    return p;
}

// The start scene of a new document, with a box in it so the lights show.
Status RenderStartScene(const std::string& dir, std::uint16_t width, std::uint16_t height) {
    // Previews pass default matrices and look from negative z; here z is reversed and the eye
    // stands at z = +300.
    Mat toParent;
    toParent.ReverseZ();
    Handle root = 0, start = 0, box = 0, surf = 0;
    AddCoorSys(0, toParent, -toParent, kCoorSysDocumentTop, &root);
    AddObject(root, 0.01f, &start);
    AddWhiteLight(root, Vec(800, 400, 600), 1.0f);
    AddWhiteLight(root, Vec(-1000, -400, -400), 1.0f);
    ViewParamstag params{45, 33.75f, 10, 4000, width, height};
    SetCamera(root, Vec(150, 150, 300), Vec(50, 50, 50), Vec(50, 150, 50), &params);
    SetAmbient(0.25f);
    BitmapInfotag* image = nullptr;
    // Taken before the box exists. The second render reuses this camera and ambient setting, so
    // the two pictures differ only by the box.
    Status s = Render(&image);
    WriteBmp(dir + "/start_empty.bmp", image);

    SurfTypetag def{};
    def.red = 200, def.green = 120, def.blue = 60;
    def.shine = 3;
    def.reflection = 10;  // Plastic
    DefSurfType(&def, 0, &surf);
    AddObject(root, 0.01f, &box);
    // A box from (0, 0, 0) to (100, 60, 80), outlines clockwise seen from outside,
    // and a marker on its +x side to tell left from right.
    const float x1 = 100, y1 = 60, z1 = 80;
    const Vec c[8] = {Vec(0, 0, 0),  Vec(x1, 0, 0),  Vec(x1, y1, 0),  Vec(0, y1, 0),
                      Vec(0, 0, z1), Vec(x1, 0, z1), Vec(x1, y1, z1), Vec(0, y1, z1)};
    // Indices into c. Every outline turns the same way: for {1, 2, 6, 5} the first two edges are
    // (0, 60, 0) and (0, 0, 80), whose cross product (4800, 0, 0) points out of the box.
    const int faces[6][4] = {{0, 3, 2, 1}, {4, 5, 6, 7}, {0, 1, 5, 4},
                             {2, 3, 7, 6}, {1, 2, 6, 5}, {0, 4, 7, 3}};
    for (const auto& face : faces) {
        Handle v[4];
        for (int i = 0; i < 4; ++i) AddVertex(box, c[face[i]], &v[i]);
        std::uint16_t count = 1;
        Handle patch = 0;
        DefPatch(box, 4, kDefAsGiven, 0, v, nullptr, surf, &count, &patch);
    }
    // Replaces the earlier status, so the caller receives the result of the box render.
    s = Render(&image);
    WriteBmp(dir + "/start_box.bmp", image);
    DeleteRenBitmap(image);
    DelCoorSys(root);
    return s;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: plexa-render-pictures DIR\n");
        return 2;
    }
    const std::string dir = argv[1];
    Initialise();
    ViewParamstag params{45, 33.75f, 10, 4000, 80, 64};
    // The bound must equal the number of entries in kReflectionNames, which is indexed with the
    // same value.
    for (std::uint16_t reflection = 0; reflection < 19; ++reflection) {
        SurfTypetag def{};
        def.red = 255, def.green = 255, def.blue = 255;
        if (reflection == 5 || reflection == 11) def.transmission = 0.7f;
        // The commas keep all three assignments under the unbraced if; semicolons would leave only
        // the first conditional.
        if (reflection >= 15) def.red = 40, def.green = 90, def.blue = 200;
        if (reflection == 10 || reflection == 12) def.red = 200, def.green = 40, def.blue = 40;
        def.shine = 5;
        def.reflection = reflection;
        Handle surf = 0;
        // One surface serves all four shapes of this reflection.
        DefSurfType(&def, 0, &surf);
        for (int shape = 0; shape < 4; ++shape) {
            const Preview p = BuildPreview(surf, shape);
            SetCamera(p.coorSys, p.eye, p.target, p.up, &params);
            SetAmbient(0.25f);
            BitmapInfotag* image = nullptr;
            const Status s = Render(&image);
            if (s != kOk)
                std::fprintf(stderr, "%s shape %d: 0x%X\n", kReflectionNames[reflection], shape, s);
            char name[64];
            // Reflection 5 with shape 2 becomes /preview_05_2.bmp. The directory must already
            // exist, as fopen does not create it.
            std::snprintf(name, sizeof name, "/preview_%02d_%d.bmp", reflection, shape);
            WriteBmp(dir + name, image);
            DeleteRenBitmap(image);
            // Each preview has its own top-level system, removed here before the next one is
            // built.
            DelCoorSys(p.coorSys);
        }
    }
    const Status s = RenderStartScene(dir, 640, 480);
    // The status is only printed; the exit code stays 0 whatever it is.
    std::printf("start scene: 0x%X\n", s);
    Terminate();
    return 0;
}
