/*
 * Draws arrows and markers into small white images and checks them by the end points handed to the
 * device context or by the colour of pixels. RecordingDc stands between the tool and the image: it
 * notes lines and polygons, then lets the base class draw them. An arrow starts at the current
 * position, so MoveTo has to come before DrawArrow, while a marker gets its centre as arguments.
 */
#include <tool/tool.h>

#include <platform/image_dc.h>

#include <QImage>

#include <gtest/gtest.h>

#include <ostream>
#include <utility>
#include <vector>

namespace platform {
// Has to be in the namespace of Point, where GoogleTest finds it by argument-dependent lookup.
void PrintTo(const Point& p, std::ostream* os) { *os << "(" << p.x << ", " << p.y << ")"; }
}  // namespace platform

namespace {

using platform::Point;

// Draws into an image and remembers every line and polygon it was asked
// for, so the arrow's corner points can be checked exactly.
class RecordingDc : public platform::ImageDc {
   public:
    explicit RecordingDc(QImage& image) : ImageDc(image) {}
    void Polygon(std::span<const Point> corners) override {
        polygons.emplace_back(corners.begin(), corners.end());
        ImageDc::Polygon(corners);
    }
    std::vector<std::pair<Point, Point>> lines;
    std::vector<std::vector<Point>> polygons;

   protected:
    void DrawLine(Point from, Point to) override {
        lines.emplace_back(from, to);
        ImageDc::DrawLine(from, to);
    }
};

// QImage leaves new pixels uninitialised, so comparing with white needs the fill.
QImage WhiteImage(int width, int height) {
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::white);
    return image;
}

TEST(DrawArrow, HeadCornersFollowTheShaft) {
    struct Case {
        const char* name;
        Point from;
        Point tip;
        std::uint16_t options;
        Point p1;
        Point p2;
    };
    // Head vectors worked out by hand: (h * dx / len, h * dy / len), turned
    // by +-30 degrees, each offset cut toward zero.
    const Case cases[] = {
        {"100-pixel shaft, 20-pixel head", {110, 50}, {10, 50}, 0, {27, 60}, {27, 40}},
        {"30-pixel shaft, at least 7", {40, 50}, {10, 50}, 0, {16, 53}, {16, 47}},
        {"option bit 1 fixes 7", {110, 50}, {10, 50}, tool::kArrowShortHead, {16, 53}, {16, 47}},
        {"pointing right, cut toward zero", {-50, 50}, {50, 50}, 0, {33, 40}, {33, 60}},
        {"3-4-5 diagonal", {90, 100}, {60, 60}, 0, {61, 69}, {69, 63}},
        {"zero length: all at the tip", {10, 50}, {10, 50}, 0, {10, 50}, {10, 50}},
    };
    // The 3-4-5 row worked through: tip to start is (30, 40), length 50, and a head of 10 gives
    // (6, 8). Turned one way that is about (1.2, 9.9), cut to (1, 9), so p1 is (61, 69); the other
    // way (9.2, 3.9) gives (69, 63).
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QImage image = WhiteImage(120, 120);
        RecordingDc dc(image);
        dc.MoveTo(c.from);
        tool::Tool::DrawArrow(dc, c.tip.x, c.tip.y, c.options);
        const std::vector<std::pair<Point, Point>> want = {
            {c.from, c.tip}, {c.tip, c.p1}, {c.tip, c.p2}};
        EXPECT_EQ(dc.lines, want);
        // The second head stroke is drawn last, which leaves the position at p2 and not at the
        // tip.
        EXPECT_EQ(dc.CurrentPosition(), c.p2);
        EXPECT_TRUE(dc.polygons.empty());
    }
}

TEST(DrawArrow, ZeroLengthDrawsNothingVisible) {
    QImage image = WhiteImage(20, 20);
    const QImage before = image;
    RecordingDc dc(image);
    dc.MoveTo({10, 10});
    tool::Tool::DrawArrow(dc, 10, 10, 0);
    EXPECT_EQ(image, before);
}

TEST(DrawArrow, FilledHeadIsATriangleInTheBrush) {
    constexpr platform::ColorRef kRed = platform::Rgb(255, 0, 0);
    const Point inside{22, 53};  // within tip (10, 50), (27, 60), (27, 40), off the shaft
    // The brush is the same both times, so only the option decides. At x = 22 the triangle reaches
    // about 7 pixels either side of y = 50, so 53 lies inside it.
    for (const std::uint16_t options : {std::uint16_t{0}, tool::kArrowFilled}) {
        SCOPED_TRACE(options);
        QImage image = WhiteImage(120, 120);
        RecordingDc dc(image);
        dc.SelectBrush(platform::SolidBrush(kRed));
        dc.MoveTo({110, 50});
        tool::Tool::DrawArrow(dc, 10, 50, options);
        if (options == tool::kArrowFilled) {
            const std::vector<std::vector<Point>> want = {{{10, 50}, {27, 60}, {27, 40}}};
            EXPECT_EQ(dc.polygons, want);
            EXPECT_EQ(dc.GetPixel(inside), kRed);
            EXPECT_EQ(dc.CurrentPosition(), (Point{10, 50}));
        } else {
            EXPECT_EQ(dc.GetPixel(inside), platform::kWhite);
        }
    }
}

TEST(DrawMarker, KindsPixelByPixel) {
    struct Case {
        const char* name;
        std::uint16_t kind;
        const char* rows[5];  // y - 2 to y + 2, each x - 2 to x + 2
    };
    const Case cases[] = {
        {"square", tool::kMarkerSquare, {"#####", "#...#", "#...#", "#...#", "#####"}},
        {"plus", tool::kMarkerPlus, {"..#..", "..#..", "#####", "..#..", "..#.."}},
        {"cross", tool::kMarkerCross, {"#...#", ".#.#.", "..#..", ".#.#.", "#...#"}},
        {"diamond", tool::kMarkerDiamond, {"..#..", ".#.#.", "#...#", ".#.#.", "..#.."}},
        {"unknown kind", 4, {".....", ".....", ".....", ".....", "....."}},
    };
    constexpr int kX = 6, kY = 7;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QImage image = WhiteImage(13, 14);
        platform::ImageDc dc(image);
        tool::Tool::DrawMarker(dc, kX, kY, c.kind);
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                const int row = y - kY + 2, column = x - kX + 2;
                // Pixels outside the 5 by 5 box must not turn black either, and this test keeps
                // them from indexing rows out of range. With the centre at (6, 7), pixel (4, 5) is
                // row 0, column 0.
                const bool inBox = row >= 0 && row < 5 && column >= 0 && column < 5;
                const bool want = inBox && c.rows[row][column] == '#';
                EXPECT_EQ(dc.GetPixel({x, y}) == platform::kBlack, want) << "at " << x << ", " << y;
            }
        }
    }
}

}  // namespace
