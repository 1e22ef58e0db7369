/*
 * Builds small scenes through the public calls, renders them and checks the picture, the status
 * codes and the frame report. The fixture starts the engine for each test with one system, one
 * object and a white surface type, and its helpers add vertices, patches, lights and a camera.
 * Render leaves the bitmap in image_, and the pixel helpers read that memory directly, so they
 * work only once a picture exists. A camera has to be set before Render, and TearDown deletes the
 * bitmap before it terminates the engine.
 */
#include <geometry/engine.h>

#include "api_edge.h"
#include "files/bitmap.h"
#include "render/renderer.h"

#include <gtest/gtest.h>

#include <platform/image_dc.h>

#include <QImage>

#include <array>
#include <cmath>
#include <cstring>
#include <string>
#include <variant>
#include <vector>

namespace {

using namespace geometry;

// Value-initialisation leaves the flags, reflection and transmission at zero, so a test that wants
// a texture has to set the flag itself.
SurfTypetag Surface(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
    SurfTypetag s{};
    s.red = r;
    s.green = g;
    s.blue = b;
    s.shine = 1;
    return s;
}

// Sum runs from 0 to 765. The channels are int rather than bytes so that sums and margins such as
// "darker by 150" cannot wrap.
struct Rgb {
    int r = 0, g = 0, b = 0;
    int Sum() const { return r + g + b; }
};

// A running engine with one top-level system, one object and a white Dull
// surface type; the helpers add what a case needs through the public calls.
class RenderWorld : public ::testing::Test {
   protected:
    // A failed ASSERT here makes googletest skip the test body but still run TearDown, which is
    // why image_ starts out null and is checked there.
    void SetUp() override {
        ASSERT_EQ(Initialise(), kOk);
        ASSERT_EQ(AddCoorSys(0, Mat(), Mat(), kCoorSysDocumentTop, &root_), kOk);
        ASSERT_EQ(AddObject(root_, 0.01f, &object_), kOk);
        const SurfTypetag white = Surface(255, 255, 255);
        ASSERT_EQ(DefSurfType(&white, 0, &white_), kOk);
        ASSERT_EQ(SetAmbient(0.2f), kOk);
    }
    // EXPECT rather than ASSERT lets Terminate run even when deleting the bitmap fails, so one
    // failing test does not leave the engine running for the next.
    void TearDown() override {
        if (image_ != nullptr) {
            EXPECT_EQ(DeleteRenBitmap(image_), kOk);
        }
        EXPECT_EQ(Terminate(), kOk);
    }

    // ASSERT needs a function returning void, so this helper uses EXPECT: a failed call is
    // recorded and the test carries on with whatever handle it got.
    Handle Vertex(Handle object, const Vec& p) {
        Handle h = 0;
        EXPECT_EQ(AddVertex(object, p, &h), kOk);
        return h;
    }
    // An ASSERT in a helper leaves only the helper. The calling test goes on, so later failures in
    // the same test may just follow from this one.
    void Quad(Handle object, std::array<Vec, 4> corners, Handle surf) {
        Handle v[4];
        for (int i = 0; i < 4; ++i) v[i] = Vertex(object, corners[i]);
        std::uint16_t count = 1;
        Handle patch = 0;
        ASSERT_EQ(DefPatch(object, 4, kDefAsGiven, 0, v, nullptr, surf, &count, &patch), kOk);
    }
    // A square of side 2 * half around (cx, cy) in the plane z.
    void Square(Handle object, float cx, float cy, float z, float half, Handle surf) {
        // The corner order fixes which way the patch faces. With half 1 the first two edges are
        // (0, 2, 0) and (2, 0, 0), and their cross product is (0, 0, -4), towards negative z.
        Quad(object,
             {Vec(cx - half, cy - half, z), Vec(cx - half, cy + half, z),
              Vec(cx + half, cy + half, z), Vec(cx + half, cy - half, z)},
             surf);
    }
    // The light is full white, and the fields not set here, such as direction, spread and
    // halfDistance, stay zero.
    void Light(Handle coorSys, const Vec& at, float intensity = 1) {
        LightDeftag l{};
        l.position = at;
        l.intensity = intensity;
        l.red = l.green = l.blue = 255;
        Handle h = 0;
        ASSERT_EQ(AddLight(coorSys, &l, &h), kOk);
    }
    // The up argument is a point above the eye, not a direction, hence eye + (0, 1, 0). The status
    // is returned unchecked, so callers have to assert it. The angles 45 and 33.75 have the same
    // 4:3 ratio as the 64 x 48 picture.
    Status Camera(Handle coorSys, const Vec& eye, const Vec& target, float front = 1) {
        ViewParamstag v{45, 33.75f, front, 1000, kWidth, kHeight};
        return SetCamera(coorSys, eye, target, eye + Vec(0, 1, 0), &v);
    }
    // Copies the header and the pixel rows, 40 + 9216 bytes at the fixture's size. A copy is
    // needed because the next Render may draw into the same memory.
    std::vector<std::uint8_t> Bytes() const {
        const auto* p = reinterpret_cast<const std::uint8_t*>(image_);
        return {p, p + image_->size + image_->sizeImage};
    }
    // Pixel (x, y) with y counted down from the top row.
    Rgb Pixel(int x, int y) const {
        // A 24-bit bitmap without a colour table has its rows directly after the header, whose
        // length is in its own size field.
        const auto* rows = reinterpret_cast<const std::uint8_t*>(image_) + image_->size;
        // Rows are padded to a multiple of four bytes: width 64 gives 192 with no padding, while
        // width 5 would give 15 rounded up to 16.
        const std::size_t stride = (std::size_t(image_->width) * 3 + 3) & ~std::size_t(3);
        // Row 0 in memory is the bottom of the picture, so with height 48 the top row, y = 0, is
        // read from row 47. The bytes of a pixel lie blue, green, red, hence the reversed indexes
        // in the return.
        const std::uint8_t* p = rows + std::size_t(image_->height - 1 - y) * stride + x * 3;
        return {p[2], p[1], p[0]};
    }
    // The pixel that shows a point of coorSys.
    Rgb PixelAt(Handle coorSys, const Vec& p) const {
        // Truncating the window position selects the pixel that contains it. Pixel checks no
        // bounds, so the point has to project inside the picture.
        float x = 0, y = 0;
        EXPECT_EQ(Get3DPoint(coorSys, p, &x, &y), kOk);
        return Pixel(int(x), int(y));
    }

    // 64 * 3 is already a multiple of four, which is why the expected sizeImage can be written as
    // width * 3 * height without padding.
    static constexpr std::uint16_t kWidth = 64, kHeight = 48;
    Handle root_ = 0, object_ = 0, white_ = 0;
    BitmapInfotag* image_ = nullptr;
};

TEST_F(RenderWorld, ImageIsAPacked24BitBottomUpBitmapReusedWhileTheSizeHolds) {
    Square(object_, 0, 0, 0, 2, white_);
    Light(root_, Vec(0, 0, -8));
    // The scene is complete except for the camera, so the missing camera alone accounts for this
    // status.
    EXPECT_EQ(Render(&image_), kErrNoCamera);
    ASSERT_EQ(Camera(root_, Vec(0, 0, -10), Vec(0, 0, 0)), kOk);
    ASSERT_EQ(Render(&image_), kOk);
    ASSERT_NE(image_, nullptr);
    EXPECT_EQ(image_->size, 40u);
    EXPECT_EQ(image_->width, kWidth);
    EXPECT_EQ(image_->height, kHeight);  // positive: bottom-up
    EXPECT_EQ(image_->planes, 1);
    EXPECT_EQ(image_->bitCount, 24);
    EXPECT_EQ(image_->compression, 0u);
    EXPECT_EQ(image_->sizeImage, std::uint32_t(kWidth) * 3 * kHeight);
    EXPECT_EQ(image_->clrUsed, 0u);

    // Kept to show that a second frame of an unchanged scene is equal byte for byte, not merely
    // similar, and that a moved camera does change the picture.
    const std::vector<std::uint8_t> first = Bytes();
    BitmapInfotag* const before = image_;
    ASSERT_EQ(Render(&image_), kOk);
    EXPECT_EQ(image_, before);
    EXPECT_EQ(Bytes(), first);
    EXPECT_EQ(engine::LastFrameReport()->meshesBuilt, 0u);

    // Moving the camera rebuilds nothing; changing the object rebuilds it alone.
    ASSERT_EQ(Camera(root_, Vec(1, 0, -10), Vec(0, 0, 0)), kOk);
    ASSERT_EQ(Render(&image_), kOk);
    EXPECT_EQ(engine::LastFrameReport()->meshesBuilt, 0u);
    EXPECT_NE(Bytes(), first);
    Handle other = 0;
    ASSERT_EQ(AddObject(root_, 0.01f, &other), kOk);
    Square(other, 3, 3, -1, 0.5f, white_);
    ASSERT_EQ(Render(&image_), kOk);
    EXPECT_EQ(engine::LastFrameReport()->meshesBuilt, 1u);
    // No patch uses this vertex, yet adding it moves the object's revision, so its mesh is built
    // again. The other object keeps its mesh, hence a count of 1 and not 2.
    Vertex(object_, Vec(9, 9, 9));
    ASSERT_EQ(Render(&image_), kOk);
    EXPECT_EQ(engine::LastFrameReport()->meshesBuilt, 1u);

    // Another size gets room of its own; a foreign address is refused.
    ViewParamstag v{45, 33.75f, 1, 1000, 128, 96};
    ASSERT_EQ(SetCamera(root_, Vec(0, 0, -10), Vec(0, 0, 0), Vec(0, 1, -10), &v), kOk);
    ASSERT_EQ(Render(&image_), kOk);
    EXPECT_EQ(image_->width, 128);
    // A well-formed header is not enough: both calls must turn down a bitmap the engine did not
    // hand out, whereas deleting null counts as success.
    BitmapInfotag foreign{};
    BitmapInfotag* stranger = &foreign;
    EXPECT_EQ(Render(&stranger), kErrBadArgument);
    EXPECT_EQ(DeleteRenBitmap(&foreign), kErrBadArgument);
    EXPECT_EQ(DeleteRenBitmap(nullptr), kOk);
}

// A light low on the left, a small blocker just in front of the ground: the
// blocker's shadow falls on the ground at about x 0 to 1.3, |y| < 1.3.
TEST_F(RenderWorld, ShadowedGroundIsDarkerThanLitGround) {
    Square(object_, 0, 0, 0, 5, white_);
    // The blocker lies at z -1 and the light at z -4, so the shadow edges on z 0 are found by
    // stretching by 4/3 from the light: x -1.5 goes to -6 + 4.5 * 4/3 = 0, x -0.5 goes to about
    // 1.33, and y 1 goes to 1.33.
    Quad(object_, {Vec(-1.5f, -1, -1), Vec(-1.5f, 1, -1), Vec(-0.5f, 1, -1), Vec(-0.5f, -1, -1)},
         white_);
    Light(root_, Vec(-6, 0, -4));
    ASSERT_EQ(Camera(root_, Vec(0, 0, -10), Vec(0, 0, 0)), kOk);
    ASSERT_EQ(Render(&image_), kOk);
    // Both samples have the same x and differ only in y: 0 lies inside the shadow and 2.5 well
    // outside it. Seen from the eye, the blocker covers neither of them.
    const Rgb shadowed = PixelAt(root_, Vec(0.7f, 0, 0));
    const Rgb lit = PixelAt(root_, Vec(0.7f, 2.5f, 0));
    EXPECT_GT(lit.Sum(), shadowed.Sum() + 150) << lit.Sum() << " vs " << shadowed.Sum();
    EXPECT_GT(shadowed.Sum(), 0);  // the ambient share stays
}

TEST_F(RenderWorld, CameraCollisionIsReportedWithAPicture) {
    Square(object_, 0, 0, 0, 5, white_);
    Light(root_, Vec(0, 0, -8));
    struct Case {
        const char* name;
        float eyeZ, front;
        Status want;
    };
    // The patch lies in z 0 and the eye looks towards z 5. At -0.5 it is 0.5 away, inside the
    // front clip depth of 1, and at -1.5 it is outside. At 0.2 the patch is behind the eye and
    // still has to be reported, so the test is not limited to what lies ahead.
    const Case cases[] = {
        {"far off", -10, 1, kOk},
        {"within the front clip depth", -0.5f, 1, kErrCameraCollision},
        {"just beyond it", -1.5f, 1, kOk},
        {"behind the patch, close", 0.2f, 1, kErrCameraCollision},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(Camera(root_, Vec(0.1f, 0.1f, c.eyeZ), Vec(0.1f, 0.1f, 5), c.front), kOk);
        // A collision is a report and not a refusal, so the picture is still expected to be there
        // afterwards.
        EXPECT_EQ(Render(&image_), c.want);
        ASSERT_NE(image_, nullptr);
        EXPECT_EQ(image_->width, kWidth);
    }
}

// A document's top level mirrors z into the common space, and a child system
// turns and moves its points: the cached window positions, Get3DPoint and
// the picture must agree through both, with the camera in either system.
TEST_F(RenderWorld, CachedVertexPositionsAgreeWithGet3DPointAndThePicture) {
    Mat reverse;
    reverse.ReverseZ();
    Handle top = 0, child = 0, object = 0, red = 0;
    // AddCoorSys takes a matrix together with its inverse, and unary minus on a Mat yields the
    // inverse. SetUp passes the identity for both.
    ASSERT_EQ(AddCoorSys(0, reverse, -reverse, kCoorSysDocumentTop, &top), kOk);
    Mat turn;
    turn.YRotParent(0.4f).XRotParent(-0.2f).MoveParent(Vec(1, 0.5f, 2));
    ASSERT_EQ(AddCoorSys(top, turn, -turn, 0, &child), kOk);
    // A camera in this system reaches the top level through a reflection, which makes the feed
    // mirror the world and build the object's mesh again for that hand.
    Mat mirrored;
    mirrored.ReverseX();
    Handle mirrorSys = 0;
    ASSERT_EQ(AddCoorSys(top, mirrored, -mirrored, 0, &mirrorSys), kOk);
    ASSERT_EQ(AddObject(child, 0.01f, &object), kOk);
    const SurfTypetag redDef = Surface(255, 0, 0);
    ASSERT_EQ(DefSurfType(&redDef, 0, &red), kOk);
    Square(object, -2, 0, 0, 1.5f, red);    // red on the left of the child's x axis
    Square(object, 2, 0, 0, 1.5f, white_);  // white on the right
    // Neither this vertex nor the next belongs to a patch. They check that window positions cover
    // all of an object's vertices, and that one behind the eye is reported as such.
    const Handle behind = Vertex(object, Vec(0, 0, 40));
    const Handle unused = Vertex(object, Vec(0.3f, 0.2f, -1));
    Light(top, Vec(0, 0, 10));

    struct Case {
        const char* name;
        Handle cameraSys;
        Vec eye;
    };
    const Case cases[] = {
        {"camera in the top level", top, Vec(1, 0.5f, 12)},
        {"camera in the turned system", child, Vec(0, 0, 9)},
        {"camera in a mirrored system", mirrorSys, Vec(-1, 0.5f, 12)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Aim at the object's centre, whatever system the camera is in.
        float cx = 0, cy = 0;
        // The object's centre in the top level's space, for a camera placed there. The other two
        // cases re-express it in the camera's own system.
        Vec target = Vec(0, 0, 0) * turn;
        if (c.cameraSys == child) target = Vec(0, 0, 0);
        // A reflection is its own inverse, so the same matrix also leads from the top level into
        // the mirrored system.
        if (c.cameraSys == mirrorSys) target = target * mirrored;
        ASSERT_EQ(Camera(c.cameraSys, c.eye, target), kOk);
        ASSERT_EQ(Render(&image_), kOk);
        ASSERT_EQ(Get3DPoint(child, Vec(0, 0, 0), &cx, &cy), kOk);
        // The camera aims at the centre, so it has to land on the middle column, x 32, in all
        // three systems.
        EXPECT_NEAR(cx, kWidth / 2.0f, 0.5f);

        ObjectInfotag info{};
        ASSERT_EQ(QryObject(object, &info), kOk);
        int visible = 0;
        // The loop advances by vi.nextVertex, so it relies on QryVertex filling the record even
        // when it returns kErrNotVisible. If it did not, the zeroed record would end the loop
        // early and the count of 9 would fail.
        for (Handle v = info.firstVertex; v != 0;) {
            VertInfotag vi{};
            const Status cached = QryVertex(object, v, &vi);
            float x = 0, y = 0;
            // The stored position is in the object's own system, so it is projected from child and
            // not from the system the camera is in.
            const Status projected = Get3DPoint(child, Vec(vi.position), &x, &y);
            EXPECT_EQ(cached, projected) << "vertex " << v;
            if (cached == kOk && projected == kOk) {
                ++visible;
                EXPECT_NEAR(vi.screenX, x, 0.5f) << "vertex " << v;
                EXPECT_NEAR(vi.screenY, y, 0.5f) << "vertex " << v;
            }
            v = vi.nextVertex;
        }
        EXPECT_EQ(visible, 9);  // all but the one behind the camera
        VertInfotag vi{};
        EXPECT_EQ(QryVertex(object, behind, &vi), kErrNotVisible);
        EXPECT_EQ(QryVertex(object, unused, &vi), kOk);

        // If left and right were swapped, the white patch would be here with red equal to green,
        // and the comparison below would fail.
        const Rgb left = PixelAt(child, Vec(-2, 0, 0));
        const Rgb right = PixelAt(child, Vec(2, 0, 0));
        EXPECT_GT(left.r, 2 * left.g + 10) << "red patch where Get3DPoint puts it";
        EXPECT_GT(right.g, 40) << "white patch where Get3DPoint puts it";
    }
}

TEST_F(RenderWorld, UnreadableTextureIsReportedAndRendersUntextured) {
    Square(object_, 0, 0, 0, 5, white_);
    Light(root_, Vec(0, 0, -8));
    ASSERT_EQ(Camera(root_, Vec(0, 0, -10), Vec(0, 0, 0)), kOk);
    ASSERT_EQ(Render(&image_), kOk);
    // The reference picture: a texture that cannot be read must leave exactly these bytes, and one
    // that can be read must change them.
    const std::vector<std::uint8_t> plain = Bytes();

    SurfTypetag def = Surface(255, 255, 255);
    def.flags = SURF_TEXTURED | SURF_TILED;
    def.texCoorSys = root_;
    std::strcpy(def.fileName, "no/such/texture.bmp");
    // The error does not undo the change. The new definition is stored, and the feed drops the
    // textured flag while no bitmap is loaded.
    EXPECT_EQ(ModSurfType(white_, &def), kErrTexturesMissing);
    SurfTypetag back{};
    BitmapInfotag header{};
    ASSERT_EQ(QrySurfType(white_, &back, &header, nullptr), kOk);
    EXPECT_STREQ(back.fileName, "no/such/texture.bmp");  // kept all the same
    EXPECT_EQ(header.width, 0);
    ASSERT_EQ(Render(&image_), kOk);
    EXPECT_EQ(Bytes(), plain);

    // Found along the search path by its bare name, the bitmap's header comes back.
    const std::string dir = std::string(PLEXA_TESTDATA) + "/textures/";
    // Reading the file directly supplies the expected width, height and depth, so the test does
    // not repeat them as constants.
    const engine::BitmapResult read = engine::ReadBitmapFile(dir + "padded_rows_24.bmp");
    ASSERT_TRUE(std::holds_alternative<engine::Bitmap>(read)) << dir << "padded_rows_24.bmp";
    const engine::Bitmap& texture = std::get<engine::Bitmap>(read);
    engine::Db()->SetTextureSearchPath(";" + dir);
    std::strcpy(def.fileName, "padded_rows_24.bmp");
    EXPECT_EQ(ModSurfType(white_, &def), kOk);
    ASSERT_EQ(QrySurfType(white_, &back, &header, nullptr), kOk);
    EXPECT_EQ(header.width, std::int32_t(texture.width));
    EXPECT_EQ(header.height, std::int32_t(texture.height));
    EXPECT_EQ(header.bitCount, texture.bitCount);
    ASSERT_EQ(Render(&image_), kOk);
    EXPECT_NE(Bytes(), plain);
}

TEST_F(RenderWorld, UpdateImageDrawsThePictureAtItsPlace) {
    const SurfTypetag redDef = Surface(255, 0, 0);
    Handle red = 0;
    ASSERT_EQ(DefSurfType(&redDef, 0, &red), kOk);
    Square(object_, 0, 0, 0, 5, red);
    Light(root_, Vec(0, 0, -8));
    ASSERT_EQ(Camera(root_, Vec(0, 0, -10), Vec(0, 0, 0)), kOk);
    ASSERT_EQ(Render(&image_), kOk);
    // The target is 74 x 58, and drawing at (10, 10) puts the picture in columns 10 to 73 and rows
    // 10 to 57. The pixel (5, 5) checked below lies in the strip that must stay blue.
    QImage target(kWidth + 10, kHeight + 10, QImage::Format_RGB32);
    target.fill(Qt::blue);
    platform::ImageDc dc(target);
    ASSERT_EQ(UpdateImage(&dc, image_, 10, 10), kOk);
    const Rgb centre = Pixel(kWidth / 2, kHeight / 2);
    // Pixel and QImage both count y down from the top, so adding the offset is enough: (32, 24) in
    // the picture is (42, 34) here.
    const QRgb drawn = target.pixel(10 + kWidth / 2, 10 + kHeight / 2);
    EXPECT_EQ(qRed(drawn), centre.r);
    EXPECT_EQ(qGreen(drawn), centre.g);
    EXPECT_EQ(qBlue(target.pixel(5, 5)), 255);  // left alone outside the picture
    BitmapInfotag foreign{};
    EXPECT_EQ(UpdateImage(&dc, &foreign, 0, 0), kErrBadArgument);
}

// The "Curve" surface preview: 16 smooth triangles, two of which lie nearly
// in the plane of a light. A light in a triangle's plane falls on either
// side of it by rounding alone; the picture must not come out speckled.
TEST_F(RenderWorld, SmoothCurvePreviewHasNoSpeckles) {
    // Each row is one triangle, three corners of x, y and z. Corners shared between rows are added
    // again for each triangle, so the object gets 48 AddVertex calls.
    static const float kCurve[16][9] = {
        {50, 50, -25, 30, 30, -20, 30, 70, -20}, {50, 50, -25, 30, 70, -20, 70, 70, -20},
        {50, 50, -25, 70, 70, -20, 70, 30, -20}, {50, 50, -25, 70, 30, -20, 30, 30, -20},
        {30, 70, -20, 30, 30, -20, 0, 50, -5},   {30, 70, -20, 50, 100, -5, 70, 70, -20},
        {70, 70, -20, 100, 50, -5, 70, 30, -20}, {30, 30, -20, 70, 30, -20, 50, 0, -5},
        {0, 50, -5, 0, 100, 0, 30, 70, -20},     {0, 100, 0, 50, 100, -5, 30, 70, -20},
        {50, 100, -5, 100, 100, 0, 70, 70, -20}, {100, 100, 0, 100, 50, -5, 70, 70, -20},
        {100, 50, -5, 100, 0, 0, 70, 30, -20},   {100, 0, 0, 50, 0, -5, 70, 30, -20},
        {50, 0, -5, 0, 0, 0, 30, 30, -20},       {0, 0, 0, 0, 50, -5, 30, 30, -20}};
    Handle preview = 0, object = 0;
    ASSERT_EQ(AddCoorSys(0, Mat(), Mat(), kCoorSysPrivateTop, &preview), kOk);
    ASSERT_EQ(AddObject(preview, 0.01f, &object), kOk);
    for (const auto& t : kCurve) {
        Handle v[3];
        for (int i = 0; i < 3; ++i)
            v[i] = Vertex(object, Vec(t[3 * i] - 10, t[3 * i + 1] - 10, t[3 * i + 2]));
        std::uint16_t count = 1;
        Handle patch = 0;
        ASSERT_EQ(DefPatch(object, 3, 25, 0.017453292f, v, nullptr, white_, &count, &patch), kOk);
    }
    Light(preview, Vec(60, 140, -20), 0.8f);
    Light(preview, Vec(-60, -60, -50), 0.8f);
    // This view has its own size of 80 x 64, which the loop limits below repeat. They have to
    // change together, because Pixel does not check its range.
    ViewParamstag v{45, 33.75f, 10, 4000, 80, 64};
    ASSERT_EQ(SetCamera(preview, Vec(40, -15, -100), Vec(40, 30, -30), Vec(40, 40, -50), &v), kOk);
    ASSERT_EQ(Render(&image_), kOk);
    // A speckle is a pixel brighter or darker than all four neighbours by a
    // clear step; shading, shadows and outlines never make one.
    int speckles = 0;
    // The border pixels are left out because they lack one of the four neighbours.
    for (int y = 1; y + 1 < 64; ++y) {
        for (int x = 1; x + 1 < 80; ++x) {
            const int c = Pixel(x, y).Sum();
            const int n[4] = {Pixel(x - 1, y).Sum(), Pixel(x + 1, y).Sum(), Pixel(x, y - 1).Sum(),
                              Pixel(x, y + 1).Sum()};
            // Both flags survive only if all four neighbours agree. With c = 300, above needs each
            // neighbour under 270. A pixel along a straight edge has a similar neighbour on its
            // own side, so it clears both flags.
            bool above = true, below = true;
            for (const int m : n) {
                above = above && c > m + 30;
                below = below && c < m - 30;
            }
            if (above || below) ++speckles;
        }
    }
    EXPECT_EQ(speckles, 0);
}

}  // namespace
