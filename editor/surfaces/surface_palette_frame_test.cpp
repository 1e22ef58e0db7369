/*
 * Runs the whole application in process over a temporary profile to follow saved surface types
 * from start-up, through a swatch and a click on it, to being written back at exit. The helpers
 * look on from outside: they count the engine's surface types, read the palette's pixels and send
 * mouse presses. Cells are counted from 0 here and run against the list's order: with three
 * entries, cell 0 belongs to list entry 2 and cell 2 to entry 0.
 */
#include "app/doc_template.h"
#include "app/main_frame.h"
#include "app/plexa_app.h"
#include "document/plexa_doc.h"
#include "document/tool_host.h"
#include "palettes/palette_wnd.h"
#include "surfaces/surface_editor.h"
#include "surfaces/surface_palette.h"
#include "testing/temp_dir.h"

#include <geometry/engine.h>
#include <platform/message_box.h>
#include <platform/profile.h>
#include <tool/tool.h>

#include <QApplication>
#include <QImage>
#include <QMouseEvent>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace editor {
namespace {

// Spelt exactly as saving writes it, with six decimals and a comma and space between fields,
// because the tests compare the saved key with this text character by character.
const std::string kRed =
    "255, 0, 0, 0, 0, 1.000000, 0.000000, 1.000000, 1.000000, 0, 0, 0, 0, 0.000000";
const std::string kBlue =
    "0, 0, 255, 0, 3, 4.000000, 0.000000, 1.000000, 1.000000, 0, 0, 0, 0, 0.000000";
// A 256-pixel texture placed at twice and three times its pixel size; its
// preview shows it at 180 / 256.
const std::string kTextured =
    "255, 255, 255, 1, 0, 1.000000, 0.000000, 2.000000, 3.000000, 0, 0, 0, 0, 0.000000, " +
    std::string(PLEXA_TESTDATA) + "/textures/m_rifl.bmp";

// Each query fills s, whose nextSurfType leads to the next handle; 0 ends the walk.
int SurfaceTypeCount() {
    int n = 0;
    geometry::Handle h = 0;
    GetFirstSurfType(&h);
    for (SurfTypetag s{}; h != 0; h = s.nextSurfType, ++n) QrySurfType(h, &s, nullptr, nullptr);
    return n;
}

// The pixels of a swatch in the palette's picture whose strongest component
// is red (0), green (1) or blue (2) by a clear margin.
int PixelsLeaning(const CPaletteWnd& window, int cell, int component) {
    const QImage& image = window.Image();
    const QPoint origin = window.CellOrigin(cell);
    int found = 0;
    // Starts 2 pixels inside the cell and covers 80 x 64 pixels, a preview's size, so the result
    // is at most 5120.
    for (int y = origin.y() + 2; y < origin.y() + 66; ++y) {
        for (int x = origin.x() + 2; x < origin.x() + 82; ++x) {
            const QRgb c = image.pixel(x, y);
            const int rgb[] = {qRed(c), qGreen(c), qBlue(c)};
            bool leans = true;
            for (int k = 0; k < 3; ++k) {
                // The component must lead both others by at least 40: 200, 160, 90 counts as red,
                // 200, 161, 90 does not, and a grey never counts.
                if (k != component && rgb[component] < rgb[k] + 40) leans = false;
            }
            found += leans;
        }
    }
    return found;
}

void ClickSwatch(CPaletteWnd& window, int cell) {
    // Half of 80 x 64, so the press lands well inside the preview.
    const QPoint at = window.CellOrigin(cell) + QPoint(40, 32);
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(at), window.mapToGlobal(QPointF(at)),
                      Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&window, &press);
    QApplication::processEvents();  // the click is posted
}

// The program run in process twice over one profile that holds a red, a
// blue and a textured surface type, with the recorder as its tool.
class PaletteRun : public ::testing::Test {
   protected:
    // There is no key 3, so loading stops after three records.
    void SetUp() override {
        platform::Profile profile(paths_.profile);
        profile.WriteInt("Run", "First", 0);
        profile.WriteString("Tools", "0", "recorder");
        profile.WriteString(SurfacePalette::kSection, "0", kRed);
        profile.WriteString(SurfacePalette::kSection, "1", kBlue);
        profile.WriteString(SurfacePalette::kSection, "2", kTextured);
    }
    // Opens the profile anew for each read, so the answer does not come from an object the test
    // itself wrote through.
    std::string Key(int n) const {
        return platform::Profile(paths_.profile)
            .GetString(SurfacePalette::kSection, std::to_string(n));
    }

    TempDir dir_;
    // Built from dir_, which must therefore stay declared before it.
    AppPaths paths_{dir_.Path() / "Plexa.ini", dir_.Path() / "default.ini", EDITOR_TOOL_PLUGINS};
    platform::RecordingMessageBoxes boxes_;
};

TEST_F(PaletteRun, SavedSurfacesShowAsSwatchesAClickHandsOneToTheToolAndTheyAreSavedAgain) {
    // The second run starts from what the first one saved, so a drift in order, format or
    // placement would show there at the latest.
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run == 0 ? "first run" : "second run");
        CPlexaApp app(paths_);
        ASSERT_TRUE(app.InitInstance());
        CMainFrame& frame = *app.MainFrame();
        const SurfacePalette& list = frame.SurfaceList();
        ASSERT_EQ(list.Entries().size(), 3u);
        EXPECT_EQ(list.Entries()[0]->def.red, 255) << "key 0 is the front of the list";
        EXPECT_EQ(list.Entries()[1]->def.blue, 255);
        CPlexaDoc* doc = app.Documents().ActiveDocument();
        ASSERT_NE(doc, nullptr);
        // Asks the engine, not the entry: an entry's own definition may hold the preview's
        // placement.
        SurfTypetag red{};
        ASSERT_EQ(QrySurfType(list.Entries()[0]->handle, &red, nullptr, nullptr), geometry::kOk);
        EXPECT_EQ(red.texCoorSys, doc->Root()) << "textures are placed in the first scene";
        SurfTypetag textured{};
        ASSERT_EQ(QrySurfType(list.Entries()[2]->handle, &textured, nullptr, nullptr),
                  geometry::kOk);
        EXPECT_EQ(static_cast<Mat>(textured.texMatrix), Mat(MatScale, 2, 3, 1));

        // The swatches are in the order the surface types were added: the
        // last key's first.
        CPaletteWnd& window = *frame.SurfacePalette();
        ASSERT_EQ(window.Count(), 3);
        EXPECT_GT(PixelsLeaning(window, 1, 2), 500) << "the second swatch shows the blue preview";
        EXPECT_GT(PixelsLeaning(window, 2, 0), 500) << "the third swatch shows the red preview";
        EXPECT_EQ(PixelsLeaning(window, 1, 0), 0);

        // A tool has to be active before the click, or there would be none to receive the surface
        // type.
        doc->SelectTool(0);
        const tool::Tool* tool = doc->Tools().GetActiveTool();
        ASSERT_NE(tool, nullptr);
        ClickSwatch(window, 2);
        EXPECT_EQ(app.Surfaces().CurrentSurfaceType(), list.Entries()[0]->handle);
        EXPECT_EQ(tool->surfaceType, list.Entries()[0]->handle) << "the tool hears of it";

        // Only the first new scene defines the saved surface types.
        app.OnFileNew();
        // Defining the three records again would make this 6.
        EXPECT_EQ(SurfaceTypeCount(), 3);
        // The keys are read only after the exit, which saves the list; they must come out as SetUp
        // wrote them.
        app.ExitInstance();
        EXPECT_EQ(Key(0), kRed);
        EXPECT_EQ(Key(1), kBlue);
        EXPECT_EQ(Key(2), kTextured) << "the texture keeps its placement, not its preview's";
    }
}

// Cell 1 of three is also list entry 1, the middle one in both orders. The press on cell 3, one
// past the last swatch, must leave that choice as it is.
TEST_F(PaletteRun, WithNoSceneOpenAClickOnlyMakesTheSurfaceCurrent) {
    CPlexaApp app(paths_);
    ASSERT_TRUE(app.InitInstance());
    ASSERT_TRUE(app.Documents().CloseAllDocuments());
    QApplication::processEvents();
    CMainFrame& frame = *app.MainFrame();
    ASSERT_EQ(frame.ActiveView(), nullptr);
    ClickSwatch(*frame.SurfacePalette(), 1);
    EXPECT_EQ(app.Surfaces().CurrentSurfaceType(), frame.SurfaceList().Entries()[1]->handle);
    // Past the last swatch there is nothing to click.
    ClickSwatch(*frame.SurfacePalette(), 3);
    EXPECT_EQ(app.Surfaces().CurrentSurfaceType(), frame.SurfaceList().Entries()[1]->handle);
}

}  // namespace
}  // namespace editor
