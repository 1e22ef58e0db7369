#include "scene_db.h"

#include <gtest/gtest.h>

#include "test_scene.h"

namespace engine {
namespace {

using namespace geometry;

// A 90 x 90 degree camera on a 200 x 200 image, front plane 1, back 100:
// at depth z a point x units off the line of sight lands 100 * x / z pixels
// from the centre.
ViewParamstag Square() { return {90.0f, 90.0f, 1.0f, 100.0f, 200, 200}; }

class Projection : public OneObject {
   protected:
    void SetUp() override {
        OneObject::SetUp();
        // Eye at z = -10 looking at the origin, +Y up.
        const ViewParamstag v = Square();
        ASSERT_EQ(db_.SetCamera(root_, Vec(0, 0, -10), Vec(0, 0, 0), Vec(0, 5, -10), &v), kOk);
    }
};

TEST_F(Projection, KnownPointsLandWhereWorkedOutByHand) {
    struct Case {
        const char* name;
        Vec eye, target, up, point;
        float x, y;
    };
    // Looking along +Z with +Y up, +X is on the viewer's left: a point at
    // x = 5, depth 10 is 50 pixels left of the centre. Looking along -X
    // from (10, 0, 0), the viewer's right is -Z.
    const Case cases[] = {
        {"centre", {0, 0, -10}, {0, 0, 0}, {0, 5, -10}, {0, 0, 0}, 100, 100},
        {"+x is on the left", {0, 0, -10}, {0, 0, 0}, {0, 5, -10}, {5, 0, 0}, 50, 100},
        {"+y is up, y down", {0, 0, -10}, {0, 0, 0}, {0, 5, -10}, {0, 5, 0}, 100, 50},
        {"nearer is larger", {0, 0, -10}, {0, 0, 0}, {0, 5, -10}, {-2, -2, -5}, 140, 140},
        {"looking along -x", {10, 0, 0}, {0, 0, 0}, {10, 1, 0}, {0, 0, -5}, 150, 100},
        {"rolled: up point on +x", {0, 0, -10}, {0, 0, 0}, {3, 0, -10}, {5, 0, 0}, 100, 50},
    };
    const ViewParamstag v = Square();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(db_.SetCamera(root_, c.eye, c.target, c.up, &v), kOk);
        float x = 0, y = 0;
        ASSERT_EQ(db_.Get3DPoint(root_, c.point, &x, &y), kOk);
        EXPECT_NEAR(x, c.x, 1e-3f);
        EXPECT_NEAR(y, c.y, 1e-3f);
    }
}

TEST_F(Projection, PointsOutsideTheBoxAreNotVisible) {
    struct Case {
        const char* name;
        Vec point;
        Status want;
    };
    const Case cases[] = {
        {"behind the eye", {0, 0, -20}, kErrNotVisible},
        {"before the front plane", {0, 0, -9.5f}, kErrNotVisible},
        {"beyond the back plane", {0, 0, 95}, kErrNotVisible},
        {"left of the image", {10.5f, 0, 0}, kErrNotVisible},
        {"on the image's edge", {10, 0, 0}, kOk},
        {"below the image", {0, -10.5f, 0}, kErrNotVisible},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        float x = -1, y = -1;
        EXPECT_EQ(db_.Get3DPoint(root_, c.point, &x, &y), c.want);
    }
}

TEST_F(Projection, EqualClipDepthsAreACamera) {
    // Depth 20 is inside the fixture's box; a camera with both planes at 10
    // replaces it, so that point is no longer visible.
    float x = -1, y = -1;
    ASSERT_EQ(db_.Get3DPoint(root_, Vec(0, 0, 10), &x, &y), kOk);
    const ViewParamstag v{90.0f, 90.0f, 10.0f, 10.0f, 200, 200};
    ASSERT_EQ(db_.SetCamera(root_, Vec(0, 0, -10), Vec(0, 0, 0), Vec(0, 5, -10), &v), kOk);
    EXPECT_EQ(db_.Get3DPoint(root_, Vec(0, 0, 10), &x, &y), kErrNotVisible);
}

TEST_F(Projection, SegmentsAreClippedAtTheFrontPlaneAndTheImage) {
    float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    // From depth 10 to depth 0.5: cut at depth 1, where x = 0.5 is 50 px left.
    ASSERT_EQ(db_.Get3DLine(root_, Vec(0.5f, 0, 0), Vec(0.5f, 0, -9.5f), &x0, &y0, &x1, &y1), kOk);
    EXPECT_NEAR(x0, 95, 1e-3f);
    EXPECT_NEAR(x1, 50, 1e-3f);
    EXPECT_NEAR(y0, 100, 1e-3f);
    EXPECT_NEAR(y1, 100, 1e-3f);
    // Across the whole image at depth 10: cut at both side edges.
    ASSERT_EQ(db_.Get3DLine(root_, Vec(-50, 0, 0), Vec(50, 0, 0), &x0, &y0, &x1, &y1), kOk);
    EXPECT_NEAR(x0, 200, 1e-3f);
    EXPECT_NEAR(x1, 0, 1e-3f);
    // Wholly behind the eye, or passing beside the image.
    EXPECT_EQ(db_.Get3DLine(root_, Vec(0, 0, -20), Vec(1, 1, -30), &x0, &y0, &x1, &y1),
              kErrNotVisible);
    EXPECT_EQ(db_.Get3DLine(root_, Vec(-50, 20, 0), Vec(50, 20, 0), &x0, &y0, &x1, &y1),
              kErrNotVisible);
}

TEST_F(Projection, PointsOfOtherSystemsGoThroughTheTree) {
    // child: moved by +2 along x inside root; elsewhere: another top-level
    // system whose space is root's moved by +1 along y.
    Handle child = 0, elsewhere = 0;
    const Mat right(MatTransl, 2, 0, 0);
    ASSERT_EQ(db_.AddCoorSys(root_, right, -right, 0, &child), kOk);
    const Mat up(MatTransl, 0, 1, 0);
    ASSERT_EQ(db_.AddCoorSys(0, up, -up, 0, &elsewhere), kOk);
    float x = 0, y = 0;
    ASSERT_EQ(db_.Get3DPoint(child, Vec(0, 0, 0), &x, &y), kOk);
    EXPECT_NEAR(x, 80, 1e-3f);
    EXPECT_NEAR(y, 100, 1e-3f);
    ASSERT_EQ(db_.Get3DPoint(elsewhere, Vec(0, 0, 0), &x, &y), kOk);
    EXPECT_NEAR(x, 100, 1e-3f);
    EXPECT_NEAR(y, 90, 1e-3f);

    // The camera in the child: root's origin is 2 to the child's -x.
    const ViewParamstag v = Square();
    ASSERT_EQ(db_.SetCamera(child, Vec(0, 0, -10), Vec(0, 0, 0), Vec(0, 5, -10), &v), kOk);
    ASSERT_EQ(db_.Get3DPoint(root_, Vec(0, 0, 0), &x, &y), kOk);
    EXPECT_NEAR(x, 120, 1e-3f);
}

TEST_F(Projection, BadCamerasAreRefusedAndTheOldOneStays) {
    struct Case {
        const char* name;
        Vec eye, target, up;
        ViewParamstag params;
    };
    const ViewParamstag v = Square();
    const Case cases[] = {
        {"eye on target", {1, 1, 1}, {1, 1, 1}, {1, 2, 1}, v},
        {"up on the line of sight", {0, 0, -10}, {0, 0, 0}, {0, 0, 5}, v},
        {"zero angle", {0, 0, -10}, {0, 0, 0}, {0, 5, -10}, {0, 90, 1, 100, 200, 200}},
        {"front behind back", {0, 0, -10}, {0, 0, 0}, {0, 5, -10}, {90, 90, 10, 5, 200, 200}},
        {"front at the eye", {0, 0, -10}, {0, 0, 0}, {0, 5, -10}, {90, 90, 0, 5, 200, 200}},
        {"empty image", {0, 0, -10}, {0, 0, 0}, {0, 5, -10}, {90, 90, 1, 100, 0, 200}},
        {"not a number", {NAN, 0, -10}, {0, 0, 0}, {0, 5, -10}, v},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(db_.SetCamera(root_, c.eye, c.target, c.up, &c.params), kErrBadCamera);
        float x = 0, y = 0;
        ASSERT_EQ(db_.Get3DPoint(root_, Vec(5, 0, 0), &x, &y), kOk);
        EXPECT_NEAR(x, 50, 1e-3f);
    }
}

TEST_F(Projection, DeletingTheCamerasSystemLeavesNoCamera) {
    Handle other = 0;
    ASSERT_EQ(db_.AddCoorSys(0, Mat(), Mat(), 0, &other), kOk);
    ASSERT_EQ(db_.DelCoorSys(root_), kOk);
    float x = 0, y = 0;
    EXPECT_EQ(db_.Get3DPoint(other, Vec(), &x, &y), kErrNoCamera);
    EXPECT_EQ(db_.Get3DPoint(root_, Vec(), &x, &y), kErrBadHandle);
}

TEST_F(Projection, VertexWindowPositionsLastOneRender) {
    const Handle v = Vertex(1, 2, 3);
    VertInfotag info{};
    EXPECT_EQ(db_.QryVertex(object_, v, &info), kErrNotVisible);
    EXPECT_EQ(info.nextVertex, 0u) << "the record is filled all the same";
    db_.BeginScreenPositions();
    db_.SetScreenPosition(v, 12.5f, 40);
    ASSERT_EQ(db_.QryVertex(object_, v, &info), kOk);
    EXPECT_EQ(info.screenX, 12.5f);
    EXPECT_EQ(info.screenY, 40.0f);
    db_.BeginScreenPositions();
    EXPECT_EQ(db_.QryVertex(object_, v, &info), kErrNotVisible);
}

}  // namespace
}  // namespace engine
