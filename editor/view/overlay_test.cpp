/*
 * Checks the segment list and the scene overlay pixel by pixel. A test sets a camera, lets the
 * overlay fill the view's masks, draws the same figure into a Reference through the platform's
 * device context, and compares the two. Expected positions come from the engine itself, either
 * projected on the spot or read from its last render, so the camera has to be set before anything
 * is drawn on either side. The fixtures build on one another: OverlayScene holds the masks, the
 * overlay and its scripted random numbers, and the derived ones add a camera and objects. The last
 * fixture runs a real view instead and looks at its surface.
 */
#include "app/commands.h"
#include "document/user_data.h"
#include "test_plugins/box_scene.h"
#include "testing/scene_fixture.h"
#include "view/overlay.h"
#include "view/plexa_view.h"
#include "view/segment_list.h"
#include "view/view_masks.h"

#include <geometry/engine.h>
#include <platform/image_dc.h>

#include <QApplication>
#include <QImage>

#include <cmath>
#include <functional>
#include <vector>

namespace editor {
namespace {

using platform::ColorRef;
using platform::kBlack;
using platform::kWhite;

// Masks, references and the camera's picture size all use these two values. They have to agree,
// because pixels are compared at equal coordinates.
constexpr int kWidth = 200;
constexpr int kHeight = 200;

// Cuts towards zero, so 12.9 becomes 12 and -0.5 becomes 0. Rounding instead would move many
// expected lines by a pixel and make the exact comparisons fail.
int Trunc(float v) { return static_cast<int>(v); }

// A monochrome image with a device context over it, to draw what a mask
// should hold.
struct Reference {
    // Has to be declared before dc, which is built over it; members are initialised in the order
    // of declaration.
    QImage image = platform::Bitmap::Monochrome(kWidth, kHeight).Image();
    platform::ImageDc dc{image};
    // White stands for a set mask pixel. The transparent background keeps the gaps of dotted lines
    // and the cells around label text from overwriting what is already drawn.
    Reference() {
        dc.SelectPen(platform::SolidPen(kWhite));
        dc.SetBackgroundMode(platform::BackgroundMode::kTransparent);
        dc.SetTextColor(kWhite);
    }
    // The direction matters, because LineTo leaves its end point unset: from (6,2) to (2,2) the
    // pixels x = 6 down to 3 are set and x = 2 is not. Swapping the ends would shift the line by
    // one pixel.
    void Line(int x0, int y0, int x1, int y1) {
        dc.MoveTo({x0, y0});
        dc.LineTo({x1, y1});
    }
};

// Pixels where the two masks differ, as "(x,y)" texts (the first few).
std::vector<std::string> Differences(const platform::DeviceContext& got, const Reference& want) {
    // An empty result means that the masks are equal. After eight entries the scan goes on but
    // adds nothing, which keeps a failure message short.
    std::vector<std::string> found;
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            const ColorRef pixel = got.GetPixel({x, y});
            if (pixel != want.dc.GetPixel({x, y}) && found.size() < 8) {
                found.push_back("(" + std::to_string(x) + "," + std::to_string(y) +
                                (pixel == kWhite ? ") extra" : ") missing"));
            }
        }
    }
    return found;
}

// Mostly guards the other checks: two empty masks would compare equal, so tests also ask for a
// minimum of set pixels.
int CountSet(const platform::DeviceContext& dc) {
    int count = 0;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) count += dc.GetPixel({x, y}) == kWhite ? 1 : 0;
    return count;
}

// A hint of n segments reserves 2n points, and a full list grows by n / 4 points. Hint 40 starts
// at 80 points; segment 41 needs 82, so one step of 10 gives 90. With hint 4 the step is a single
// point, taken twice for the fifth segment: 8, 9, 10. Hint 0 starts with 2 points and must still
// grow by at least one.
TEST(SegmentList, GrowsByAQuarterOfItsHintAndKeepsStorageWhenCleared) {
    struct Case {
        const char* name;
        std::size_t hint;
        int segments;
        std::size_t capacity;
    };
    const Case cases[] = {
        {"within the hint", 4, 4, 8},
        {"one past: grows one point at a time", 4, 5, 10},
        {"hint 40 grows by 10 points", 40, 41, 90},
        {"hint 0 counts as 1", 0, 2, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CSegmentList list(c.hint);
        for (int i = 0; i < c.segments; ++i) list.Append(i, 0, i, 1);
        EXPECT_EQ(list.PointCount(), static_cast<std::size_t>(2 * c.segments));
        EXPECT_EQ(list.Capacity(), c.capacity);
        // Clearing drops the points but not the storage, so a list that is refilled need not grow
        // again.
        list.Clear();
        EXPECT_TRUE(list.IsEmpty());
        EXPECT_EQ(list.Capacity(), c.capacity);
    }
}

// Segment (2,2)-(6,2) is drawn from (6,2) to (2,2), which is why x = 3 to 6 are set and x = 2
// stays black. Code that draws reference edges has to keep this order.
TEST(SegmentList, DrawsFromSecondPointToFirstAndTwiceInXorRemovesIt) {
    QImage image(10, 5, QImage::Format_RGB32);
    image.fill(Qt::black);
    platform::ImageDc dc(image);
    dc.SelectPen(platform::SolidPen(kWhite));
    CSegmentList list(1);
    list.Append(2, 2, 6, 2);
    list.Append(1, 0, 1, 3);
    list.Draw(dc);
    EXPECT_EQ(dc.GetPixel({2, 2}), kBlack) << "the first point is left out";
    for (int x = 3; x <= 6; ++x) EXPECT_EQ(dc.GetPixel({x, 2}), kWhite) << x;
    EXPECT_EQ(dc.GetPixel({1, 0}), kBlack);
    for (int y = 1; y <= 3; ++y) EXPECT_EQ(dc.GetPixel({1, y}), kWhite) << y;
    EXPECT_EQ(list.SegmentCount(), 2u) << "drawing keeps the list";

    // The lines are already white here, so the first exclusive-or pass turns them black and the
    // second turns them white again. The highlight is erased from the picture in the same way.
    dc.SetDrawMode(platform::DrawMode::kXor);
    // copy() gives the snapshot its own pixels; a plain assignment would share them with the image
    // the context draws into.
    const QImage before = image.copy();
    list.Draw(dc);
    list.Draw(dc);
    EXPECT_EQ(image, before);
}

// A document under a camera of this test's choosing, the view's masks at
// 200 x 200 and an overlay whose dotted-line shortening comes from `draws_`
// in turn.
class OverlayScene : public SceneFixture {
   protected:
    // A failed ASSERT leaves just this function, so the SetUp of a derived fixture still goes on
    // with its own steps.
    void SetUp() override {
        SceneFixture::SetUp();
        ASSERT_TRUE(masks_.Resize(kWidth, kHeight));
    }
    // Passes kWidth and kHeight as the picture size, so projected points fall into the same 200 x
    // 200 pixels as the masks.
    void Camera(const Vec& eye, const Vec& target, const Vec& up, float angle = 45) {
        ViewParamstag params{angle, angle, 1, 4000, kWidth, kHeight};
        ASSERT_EQ(SetCamera(root_, eye, target, up, &params), geometry::kOk);
    }
    // The frame says that no render belongs to this view and gives no way to make one, so a
    // rebuild has to project positions itself. Tests that need cached positions change
    // renderedView or renderFirst afterwards.
    OverlayFrame Frame(std::uint32_t plane, std::uint32_t style) {
        return OverlayFrame{*doc_, root_, {}, plane, style, false, {}};
    }
    // A square patch of side `side` at the corner `at` in the z = at.z
    // plane, its outline v0 v1 v2 v3.
    geometry::Handle Square(const char* name, const Vec& at, float side, std::uint16_t flags,
                            std::vector<geometry::Handle>* vertices = nullptr) {
        const geometry::Handle object = AddObject(root_, name);
        // EXPECT is used throughout this helper because ASSERT cannot appear in a function that
        // returns a value.
        EXPECT_NE(object, 0u);
        // The white surface is defined for the first square and shared by later ones; 0 means that
        // it does not exist yet.
        if (surface_ == 0) {
            SurfTypetag white{};
            white.red = white.green = white.blue = 255;
            EXPECT_EQ(DefSurfType(&white, 0, &surface_), geometry::kOk);
        }
        // The corners run up the left side and back down the right. With at = (196,200,200) and
        // side 10 they are (196,200), (196,210), (206,210) and (206,200), all at z = 200.
        const Vec corners[4] = {at, at + Vec(0, side, 0), at + Vec(side, side, 0),
                                at + Vec(side, 0, 0)};
        geometry::Handle v[4] = {};
        for (int i = 0; i < 4; ++i) EXPECT_EQ(AddVertex(object, corners[i], &v[i]), geometry::kOk);
        std::uint16_t count = 1;
        geometry::Handle patch = 0;
        EXPECT_EQ(DefPatch(object, 4, flags | geometry::kDefAsGiven, 0, v, nullptr, surface_,
                           &count, &patch),
                  geometry::kOk);
        if (vertices != nullptr) vertices->assign(v, v + 4);
        return object;
    }
    // The object's edges as the mask should show them, drawn from their
    // second vertex to their first with the pen given, end points projected.
    void DrawEdges(Reference& ref, geometry::Handle object, const platform::Pen& pen, bool cached) {
        const platform::ScopedPen scoped(ref.dc, pen);
        ObjectInfotag info{};
        ASSERT_EQ(QryObject(object, &info), geometry::kOk);
        for (geometry::Handle e = info.firstEdge; e != 0;) {
            EdgeInfotag edge{};
            ASSERT_EQ(QryEdge(object, e, &edge), geometry::kOk);
            // The next handle is taken before anything else is done with the edge, so the drawing
            // below cannot affect the walk.
            e = edge.nextEdge;
            VertInfotag a{}, b{};
            QryVertex(object, edge.vertexA, &a);
            QryVertex(object, edge.vertexB, &b);
            float x0 = a.screenX, y0 = a.screenY, x1 = b.screenX, y1 = b.screenY;
            // The screen positions stored in the vertices belong to the engine's last render.
            // Unless that was made with this camera, both ends are projected here instead.
            if (!cached) {
                ASSERT_EQ(Get3DLine(root_, a.position, b.position, &x0, &y0, &x1, &y1),
                          geometry::kOk);
            }
            // From second vertex to first, as CSegmentList draws. This decides which end pixel is
            // left out and at which end a dotted pattern begins.
            ref.Line(Trunc(x1), Trunc(y1), Trunc(x0), Trunc(y0));
        }
    }
    // The axes as the object mask should show them, labels when the
    // origin is visible.
    void DrawAxes(Reference& ref) {
        float ox = 0, oy = 0;
        const bool origin = Get3DPoint(root_, Vec(0, 0, 0), &ox, &oy) == geometry::kOk;
        // The order z, y, x matches the labels below. Each axis runs from -500 to 500, so its
        // second end is the positive one, where the label belongs.
        const Vec axes[3] = {{0, 0, 1}, {0, 1, 0}, {1, 0, 0}};
        const char* labels[3] = {"+z", "+y", "+x"};
        for (int k = 0; k < 3; ++k) {
            float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
            if (Get3DLine(root_, axes[k] * -500, axes[k] * 500, &x0, &y0, &x1, &y1) !=
                geometry::kOk)
                continue;
            ref.Line(Trunc(x0), Trunc(y0), Trunc(x1), Trunc(y1));
            // The label sits at 85 percent of the way from the projected origin to the positive
            // end, plus 4 pixels each way. With the origin at x = 100 and the end at x = 200 that
            // is 185 + 4 = 189. Without a projected origin there is nothing to measure from, and
            // so no label.
            if (origin) {
                ref.dc.TextOut({static_cast<int>((x1 - ox) * 0.85 + ox) + 4,
                                static_cast<int>((y1 - oy) * 0.85 + oy) + 4},
                               labels[k]);
            }
        }
    }

    std::vector<int> draws_ = {0};
    std::size_t drawn_ = 0;
    // The lambda reads the list at the time of each call, so a test can change draws_ after the
    // overlay is built. The modulo starts the list over when it runs out, which requires at least
    // one entry.
    SceneOverlay overlay_{[this] { return draws_[drawn_++ % draws_.size()]; }};
    ViewMasks masks_;
    geometry::Handle surface_ = 0;
};

// The view's first camera, which sees the origin.
class AxesAndGrid : public OverlayScene {
   protected:
    void SetUp() override {
        OverlayScene::SetUp();
        Camera({150, 150, 300}, {50, 50, 50}, {50, 150, 50});
    }
};

TEST_F(AxesAndGrid, OriginInViewDrawsLabelledAxesAndNoGridOnPlane3) {
    float ox = 0, oy = 0;
    ASSERT_EQ(Get3DPoint(root_, Vec(0, 0, 0), &ox, &oy), geometry::kOk);
    overlay_.Rebuild(Frame(kGridNone, kGridLines), masks_);
    Reference want;
    DrawAxes(want);
    EXPECT_EQ(Differences(masks_.ObjectMask(), want), std::vector<std::string>{});

    // Labels drawn in black vanish on the black image, leaving the axes alone. The mask must have
    // over 10 set pixels more, which shows that the label text really was drawn.
    Reference linesOnly;
    linesOnly.dc.SetTextColor(kBlack);
    DrawAxes(linesOnly);
    EXPECT_GT(CountSet(masks_.ObjectMask()), CountSet(linesOnly.dc) + 10) << "labels drawn";
    // Nothing is selected, so the selection mask has to be reported as unused and hold no pixel.
    EXPECT_EQ(masks_.selectionUsed, 0);
    EXPECT_EQ(CountSet(masks_.SelectionMask()), 0);
}

TEST_F(AxesAndGrid, EachGridStyleDrawsItsFigureAfterTheAxes) {
    const std::uint32_t planes[] = {kGridZx, kGridZy, kGridXy};
    for (const std::uint32_t plane : planes) {
        for (const std::uint32_t style : {kGridPoints, kGridLines, kGridDotted}) {
            SCOPED_TRACE("plane " + std::to_string(plane) + " style " + std::to_string(style));
            // Start shortened by 6 pixels, end by 1.
            draws_ = {32767, 5461};
            // Starts the list over, so each grid line takes the first value for its start and the
            // second for its end, and the number of draws can be checked below.
            drawn_ = 0;
            overlay_.Rebuild(Frame(plane, style), masks_);
            Reference want;
            DrawAxes(want);
            // Selected after the axes are drawn, so those stay solid whatever the grid style is.
            const platform::ScopedPen pen(want.dc, style == kGridDotted
                                                       ? platform::DottedPen(kWhite)
                                                       : platform::SolidPen(kWhite));
            int visible = 0;
            // A grid is two families of 20 parallel lines, one for each direction in the plane.
            for (int family = 0; family < 2; ++family) {
                for (int i = 0; i < 20; ++i) {
                    // Runs from -500 to 450 in steps of 50, so no line is expected at 500.
                    const float a = -500.0f + 50.0f * static_cast<float>(i);
                    Vec from, to;
                    // The second family in this plane runs from 500 to -500. The direction has to
                    // match the overlay's, since it fixes the left-out end pixel, the phase of the
                    // dotted pattern and which end gets the larger shortening.
                    if (plane == kGridZx) {
                        from = family == 0 ? Vec(-500, 0, a) : Vec(a, 0, 500);
                        to = family == 0 ? Vec(500, 0, a) : Vec(a, 0, -500);
                    } else if (plane == kGridZy) {
                        from = family == 0 ? Vec(0, -500, a) : Vec(0, a, 500);
                        to = family == 0 ? Vec(0, 500, a) : Vec(0, a, -500);
                    } else {
                        from = family == 0 ? Vec(a, -500, 0) : Vec(500, a, 0);
                        to = family == 0 ? Vec(a, 500, 0) : Vec(-500, a, 0);
                    }
                    if (style == kGridPoints) {
                        // The points are offset from the lines in one direction: b goes from -450
                        // to 500, while c goes from -500 to 450.
                        const float b = -450.0f + 50.0f * static_cast<float>(i);
                        // The points form one field of 20 x 20, so the second family adds none;
                        // otherwise the visible ones would be counted twice.
                        for (int j = 0; j < 20 && family == 0; ++j) {
                            const float c = -500.0f + 50.0f * static_cast<float>(j);
                            const Vec p = plane == kGridZx   ? Vec(c, 0, b)
                                          : plane == kGridZy ? Vec(0, c, b)
                                                             : Vec(b, c, 0);
                            float x = 0, y = 0;
                            if (Get3DPoint(root_, p, &x, &y) != geometry::kOk) continue;
                            want.dc.SetPixel({Trunc(x), Trunc(y)}, kWhite);
                            ++visible;
                        }
                        continue;
                    }
                    float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
                    // A line out of view is not drawn and takes no random numbers, so it must not
                    // count as visible either.
                    if (Get3DLine(root_, from, to, &x0, &y0, &x1, &y1) != geometry::kOk) continue;
                    ++visible;
                    if (style == kGridDotted) {
                        const float length = std::hypot(x1 - x0, y1 - y0);
                        // The unit vector along the projected line, so that the shortening is
                        // measured in screen pixels whatever the line's slant.
                        const float ux = (x1 - x0) / length, uy = (y1 - y0) / length;
                        // The two random values shorten the line from both ends. If 32767 stands
                        // for 6 pixels, 5461 comes to 6 * 5461 / 32767 = 0.99997, taken as 1 at
                        // the other end.
                        x0 += 6 * ux;
                        y0 += 6 * uy;
                        x1 -= ux;
                        y1 -= uy;
                    }
                    want.Line(Trunc(x0), Trunc(y0), Trunc(x1), Trunc(y1));
                }
            }
            // Keeps the comparison from passing on an empty grid.
            EXPECT_GT(visible, 10);
            EXPECT_EQ(Differences(masks_.ObjectMask(), want), std::vector<std::string>{});
            if (style == kGridDotted) {
                EXPECT_EQ(drawn_, static_cast<std::size_t>(2 * visible))
                    << "two draws per visible line";
            }
        }
    }
}

TEST_F(OverlayScene, OriginOutOfViewDrawsAxesWithoutLabels) {
    // The origin is behind this camera; the z axis beyond z = 300 is in front.
    Camera({30, 0, 300}, {0, 0, 500}, {30, 100, 300});
    float x = 0, y = 0;
    ASSERT_NE(Get3DPoint(root_, Vec(0, 0, 0), &x, &y), geometry::kOk);

    overlay_.Rebuild(Frame(kGridNone, kGridLines), masks_);
    Reference want;
    DrawAxes(want);
    // Part of the z axis is in front of the camera, so something must be drawn even though the
    // origin cannot be projected.
    EXPECT_GT(CountSet(want.dc), 20);
    EXPECT_EQ(Differences(masks_.ObjectMask(), want), std::vector<std::string>{});
}

// Two squares side by side in front of a narrow camera that sees no axis:
// "solid" with the patch flag that makes its edges solid, "dotted" without.
class SolidAndDottedSquares : public OverlayScene {
   protected:
    // The squares cover x = 196 to 206 and 208 to 218, and y = 200 to 210. The camera looks
    // straight at the middle of the pair, (207,205), from 50 units in front.
    void SetUp() override {
        OverlayScene::SetUp();
        solid_ = Square("solid", {196, 200, 200}, 10, geometry::kDefSolidEdges, &solidVertices_);
        dotted_ = Square("dotted", {208, 200, 200}, 10, 0);
        Camera({207, 205, 150}, {207, 205, 200}, {207, 305, 150}, 40);
    }
    geometry::Handle solid_ = 0, dotted_ = 0;
    std::vector<geometry::Handle> solidVertices_;
};

TEST_F(SolidAndDottedSquares, PatchFlagMakesEdgesSolidOthersDotted) {
    overlay_.Rebuild(Frame(kGridNone, kGridLines), masks_);
    Reference want;
    DrawEdges(want, solid_, platform::SolidPen(kWhite), false);
    DrawEdges(want, dotted_, platform::DottedPen(kWhite), false);
    EXPECT_GT(CountSet(want.dc), 100);
    EXPECT_EQ(Differences(masks_.ObjectMask(), want), std::vector<std::string>{});
    EXPECT_EQ(masks_.selectionUsed, 0);
}

TEST_F(SolidAndDottedSquares, RendersFirstWhenAnotherViewRenderedThenUsesCachedPositions) {
    int renders = 0;
    // The engine allocates the bitmap on the first render, and the test frees it with
    // DeleteRenBitmap at the end.
    BitmapInfotag* image = nullptr;
    OverlayFrame frame = Frame(kGridNone, kGridLines);
    frame.renderFirst = [&] {
        ++renders;
        Render(&image);
    };
    overlay_.Rebuild(frame, masks_);
    EXPECT_EQ(renders, 1) << "once, before the first object";
    Reference want;
    // Once renderFirst has run, the overlay must use the positions that render stored in the
    // vertices, so the reference reads the same ones.
    DrawEdges(want, solid_, platform::SolidPen(kWhite), true);
    DrawEdges(want, dotted_, platform::DottedPen(kWhite), true);
    EXPECT_EQ(Differences(masks_.ObjectMask(), want), std::vector<std::string>{});

    // With the render marked as this view's own, the callback must stay unused even though it is
    // still set.
    frame.renderedView = true;
    overlay_.Rebuild(frame, masks_);
    EXPECT_EQ(renders, 1);
    DeleteRenBitmap(image);
}

TEST_F(SolidAndDottedSquares, SelectedItemsGoRedTheRestYellowAndOnlyMaskPixelsChange) {
    // A rectangle around the solid square's vertices only.
    QRect around;
    for (const geometry::Handle v : solidVertices_) {
        VertInfotag info{};
        QryVertex(solid_, v, &info);
        float x = 0, y = 0;
        ASSERT_EQ(Get3DPoint(root_, info.position, &x, &y), geometry::kOk);
        // Each vertex adds 3 x 3 pixels around its own, so one at (80,60) covers 79 to 81 by 59 to
        // 61. No vertex lies on the border of the united rectangle, where a rounding difference
        // could lose it.
        around |= QRect(Trunc(x) - 1, Trunc(y) - 1, 3, 3);
    }
    doc_->SelectItems(around, 0, false);
    // As after the view's own render: selected vertices need cached positions.
    BitmapInfotag* image = nullptr;
    Render(&image);
    OverlayFrame frame = Frame(kGridNone, kGridLines);
    frame.renderedView = true;
    overlay_.Rebuild(frame, masks_);
    ASSERT_EQ(masks_.selectionUsed, 1);

    Reference plain;
    // The edges of the selected square leave the object mask altogether, so that mask should hold
    // just the dotted square.
    DrawEdges(plain, dotted_, platform::DottedPen(kWhite), true);
    EXPECT_EQ(Differences(masks_.ObjectMask(), plain), std::vector<std::string>{});
    Reference selected;
    DrawEdges(selected, solid_, platform::SolidPen(kWhite), true);
    for (const geometry::Handle v : solidVertices_) {
        VertInfotag info{};
        QryVertex(solid_, v, &info);
        float fx = 0, fy = 0;
        Get3DPoint(root_, info.position, &fx, &fy);
        const int x = Trunc(fx), y = Trunc(fy);
        // The four lines form a closed square two pixels around the vertex. Every line leaves out
        // its end, and the next corner is set by the line that starts there: this one skips (x -
        // 2, y - 2), which the last line sets. So no pixel is drawn twice, which would cancel it
        // in exclusive-or.
        selected.Line(x - 2, y + 2, x - 2, y - 2);
        selected.Line(x + 2, y + 2, x - 2, y + 2);
        selected.Line(x + 2, y - 2, x + 2, y + 2);
        selected.Line(x - 2, y - 2, x + 2, y - 2);
    }
    EXPECT_EQ(Differences(masks_.SelectionMask(), selected), std::vector<std::string>{});

    constexpr ColorRef kPicture = platform::Rgb(10, 20, 30);
    QImage picture(kWidth, kHeight, QImage::Format_RGB32);
    picture.fill(QColor(10, 20, 30));
    platform::ImageDc dc(picture);
    // Two unusual colours, so that the checks after Composite can tell restored values from
    // defaults.
    dc.SetTextColor(platform::Rgb(1, 2, 3));
    dc.SetBackgroundColor(platform::Rgb(4, 5, 6));
    overlay_.Composite(dc, masks_);
    EXPECT_EQ(dc.TextColor(), platform::Rgb(1, 2, 3));
    EXPECT_EQ(dc.BackgroundColor(), platform::Rgb(4, 5, 6));
    int wrong = 0;
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            // Red is tested first: where both masks have a pixel set, the selection lies on top.
            const ColorRef want = selected.dc.GetPixel({x, y}) == kWhite ? kOverlayRed
                                  : plain.dc.GetPixel({x, y}) == kWhite  ? kOverlayYellow
                                                                         : kPicture;
            // Every wrong pixel is counted, but only the first five are reported.
            if (dc.GetPixel({x, y}) != want && ++wrong <= 5)
                ADD_FAILURE() << "pixel (" << x << "," << y << ")";
        }
    }
    EXPECT_EQ(wrong, 0);
    DeleteRenBitmap(image);
}

// One square patch and `loose` vertices in a row below it, all in view.
class HighlightScene : public OverlayScene {
   protected:
    void SetUp() override {
        OverlayScene::SetUp();
        Camera({0, 0, -100}, {0, 0, 0}, {0, 100, -100}, 90);
    }
    geometry::Handle Object(int loose) {
        std::vector<geometry::Handle> corners;
        const geometry::Handle object = Square("marked", {0, 0, 0}, 20, 0, &corners);
        // Vertices 0.4 apart that belong to no patch, starting at x = -60. They raise the vertex
        // count without adding edges; with 296 of them the last is at x = 58.
        for (int i = 0; i < loose; ++i) {
            geometry::Handle v = 0;
            EXPECT_EQ(AddVertex(object, Vec(-60 + 0.4f * static_cast<float>(i), -30, 0), &v),
                      geometry::kOk);
        }
        // Selects the first corner of the square. That vertex gets the red square and is left out
        // of the yellow crosses.
        EXPECT_NE(chains_.Add(object, corners[0], HandleVertex, 4, kEditorOwner), nullptr);
        EXPECT_EQ(doc_->WireframeObjects(), std::vector<geometry::Handle>{object})
            << "a new object is put on the wireframe list";
        return object;
    }
};

TEST_F(HighlightScene, ObjectsFrom300VerticesShowMarksInsteadOfEdges) {
    struct Case {
        const char* name;
        int loose;
        std::size_t yellowSegments;
    };
    // The square brings 4 vertices, so 295 loose ones make 299 and 296 make 300, one on each side
    // of the limit. In the second case one of the 300 is selected, and the other 299 get two
    // segments each, 598 in all.
    const Case cases[] = {
        {"299 vertices: four edges, no crosses", 295, 4},
        {"300 vertices: a cross at each of 299 unselected vertices", 296, 2 * 299},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Object() expects the wireframe list to hold nothing but the new object, so earlier
        // entries have to go first.
        doc_->ClearWireframes();
        const geometry::Handle object = Object(c.loose);
        QImage picture(kWidth, kHeight, QImage::Format_RGB32);
        picture.fill(Qt::black);
        platform::ImageDc dc(picture);
        ASSERT_TRUE(overlay_.ReplaceHighlight(dc, Frame(kGridNone, kGridLines)));
        EXPECT_EQ(picture, [] {
            QImage black(kWidth, kHeight, QImage::Format_RGB32);
            black.fill(Qt::black);
            return black;
        }()) << "collecting draws nothing";
        ASSERT_TRUE(overlay_.HasHighlight());
        EXPECT_EQ(overlay_.HighlightYellow()->SegmentCount(), c.yellowSegments);
        EXPECT_EQ(overlay_.HighlightRed()->SegmentCount(), 4u) << "the selected vertex's square";

        // Drawn, then replaced: the old highlight is erased.
        overlay_.DrawHighlight(dc);
        bool yellowSeen = false;
        for (int y = 0; y < kHeight && !yellowSeen; ++y)
            for (int x = 0; x < kWidth && !yellowSeen; ++x)
                yellowSeen = dc.GetPixel({x, y}) == kOverlayYellow;
        EXPECT_TRUE(yellowSeen);
        // Nothing but the highlight was drawn on the black picture. Erasing it by exclusive-or
        // must therefore give pure black, while the newly collected lists are not drawn yet.
        ASSERT_TRUE(overlay_.ReplaceHighlight(dc, Frame(kGridNone, kGridLines)));
        QImage black(kWidth, kHeight, QImage::Format_RGB32);
        black.fill(Qt::black);
        EXPECT_EQ(picture, black);
        // Forgets the lists without touching the picture. The object goes next, so that the
        // following case can create another one of the same name.
        overlay_.DropHighlight();
        EXPECT_FALSE(overlay_.HasHighlight());
        ASSERT_EQ(DelObject(object), geometry::kOk);
    }
}

// A shown view of 200 x 100 pixels on the new document, with a box in
// "start" around the first camera's look-at point.
class OverlayInView : public SceneFixture {
   protected:
    void SetUp() override {
        SceneFixture::SetUp();
        ASSERT_TRUE(AddBox(doc_->ObjectHandle("start"), {0, 0, 0}, {100, 100, 100}));
        view_ = std::make_unique<CPlexaView>(*doc_, nullptr);
        view_->resize(200, 100);
        view_->show();
        // Delivers the pending resize and paint events; the view makes its surface and first
        // render in response to them.
        QApplication::processEvents();
    }
    void TearDown() override {
        // The view's destructor still uses the document, so it has to run before the base fixture
        // takes that down.
        view_.reset();
        SceneFixture::TearDown();
    }
    static int Count(const QImage& image, ColorRef color) {
        // qRgb sets full alpha, as pixel() does for an image in Format_RGB32, so whole values can
        // be compared.
        const QRgb want =
            qRgb(platform::RedOf(color), platform::GreenOf(color), platform::BlueOf(color));
        int count = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) count += image.pixel(x, y) == want ? 1 : 0;
        return count;
    }
    // The engine's picture alone, as the view last rendered it.
    QImage Picture() const {
        QImage image(view_->Surface().size(), QImage::Format_RGB32);
        image.fill(Qt::black);
        platform::ImageDc dc(image);
        UpdateImage(&dc, view_->RenderedImage(), 0, 0);
        return image;
    }
    std::unique_ptr<CPlexaView> view_;
};

TEST_F(OverlayInView, SwitchedOffItLeavesThePictureAndTheCursorOnly) {
    ASSERT_NE(view_->RenderedImage(), nullptr);
    EXPECT_GT(Count(view_->Surface(), kOverlayYellow), 100) << "axes, grid and box edges";
    view_->PlaceCursor(Vec(40, 60, 30));  // at the origin its lines have no length

    // The command toggles the overlay, so sending it a second time below switches it on again.
    view_->OnCommand(kIdOverlay);
    ASSERT_EQ(view_->Overlay(), 0);
    const QImage off = view_->Surface().copy();
    EXPECT_EQ(Count(off, kOverlayYellow), 0);
    // The surface must differ from the bare engine picture, since switching the overlay off does
    // not remove the cursor lines.
    EXPECT_NE(off, Picture()) << "the cursor is still drawn";

    view_->OnCommand(kIdOverlay);
    EXPECT_GT(Count(view_->Surface(), kOverlayYellow), 100);
}

}  // namespace
}  // namespace editor
