/*
 * Drives shown view widgets with commands, synthetic mouse events and redraw values, and checks
 * the picture, the camera history and the shared parameters that result. The fixture opens a
 * document and shows one view; a test grabs the picture, changes the scene or the camera, and
 * compares it with a second grab. Several views can share one document, which shows whom a redraw
 * value reaches and whose camera was set up last. Messages to the user collect in two lists, so
 * tests count them before and after a step. Views refer to the document and have to be destroyed
 * before it.
 */
#include "document/tool_host.h"
#include "palettes/control_bar.h"
#include "test_plugins/box_scene.h"
#include "testing/scene_fixture.h"
#include "view/plexa_view.h"
#include "view/print_layout.h"

#include <geometry/engine.h>

#include <QApplication>
#include <QMouseEvent>
#include <QResizeEvent>

#include <filesystem>
#include <fstream>

namespace editor {
namespace {

// A document whose "start" object is a box around the initial look-at
// point, seen by one shown view of 200 x 100 pixels.
class ViewFixture : public SceneFixture {
   protected:
    // Runs after construction, so the virtual call reaches a derived fixture's WithTools and the
    // choice is made before the document opens.
    void SetUp() override {
        Open(WithTools());
        start_ = doc_->ObjectHandle("start");
        ASSERT_NE(start_, 0u);
        view_ = Show();
    }
    virtual bool WithTools() const { return false; }
    // The views were built on *doc_, so they go first, while the document still exists.
    void TearDown() override {
        views_.clear();
        SceneFixture::TearDown();
    }
    // Handling the pending events lets the first paint happen, so the view already has a picture
    // on return. The vector owns the view; the returned pointer stays valid when the vector grows,
    // because only the unique_ptr moves. view_ is not changed by later calls.
    CPlexaView* Show(int width = 200, int height = 100) {
        auto view = std::make_unique<CPlexaView>(*doc_, nullptr);
        view->resize(width, height);
        view->show();
        QApplication::processEvents();
        views_.push_back(std::move(view));
        return views_.back().get();
    }
    QImage Pixels(const CPlexaView* view = nullptr) const {
        // A deep copy, so a picture kept for comparison stays as it was while the view paints on.
        return (view != nullptr ? view : view_)->Surface().copy();
    }
    void Mouse(QEvent::Type type, Qt::MouseButton button, int x, int y,
               Qt::MouseButtons held = Qt::LeftButton) {
        QMouseEvent event(type, QPointF(x, y), view_->mapToGlobal(QPointF(x, y)), button, held,
                          Qt::NoModifier);
        // sendEvent delivers at once, so the view has handled the event when this returns.
        QApplication::sendEvent(view_, &event);
    }
    // Presses at the first point, moves through the rest and releases at the last one with no
    // button held. The path needs at least one point, since the first is read unchecked; a single
    // point makes a plain click.
    void Drag(std::initializer_list<std::pair<int, int>> path) {
        auto at = path.begin();
        Mouse(QEvent::MouseButtonPress, Qt::LeftButton, at->first, at->second);
        for (++at; at != path.end(); ++at) {
            Mouse(QEvent::MouseMove, Qt::NoButton, at->first, at->second);
        }
        const auto& end = *(path.end() - 1);
        Mouse(QEvent::MouseButtonRelease, Qt::LeftButton, end.first, end.second, Qt::NoButton);
    }
    bool HasLitPixels(const QImage& image) const {
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                // Gray levels run to 255, so the limit of 40 keeps black and very dim pixels from
                // counting as a drawn box.
                if (qGray(image.pixel(x, y)) > 40) return true;
            }
        }
        return false;
    }

    geometry::Handle start_ = 0;
    // Does not own the view: once views_ is cleared it dangles and must not be followed.
    CPlexaView* view_ = nullptr;
    std::vector<std::unique_ptr<CPlexaView>> views_;
};

TEST_F(ViewFixture, FirstPaintRendersTheCameraAndLeavesRequestOne) {
    EXPECT_NE(view_->RenderedImage(), nullptr);
    // The first paint used up the request that caused it.
    EXPECT_EQ(view_->PendingRequest(), tool::RedrawNone);
    EXPECT_EQ(view_->CameraState().Params().width, 200);
    EXPECT_NEAR(view_->CameraState().Params().hAngle, 62.49f, 0.01f);
    EXPECT_EQ(view_->Masks().Width(), 200);
    EXPECT_EQ(view_->Masks().Height(), 100);
    EXPECT_EQ(parameters_.views.rendered, view_);
    EXPECT_EQ(parameters_.views.camera, view_);
}

TEST_F(ViewFixture, RedrawValuesRepaintWhatTheyName) {
    // Taken before the box is added. Adding it repaints nothing by itself, so each value below is
    // judged against the same old picture until one renders.
    const QImage empty = Pixels();
    ASSERT_TRUE(AddBox(start_, {0, 0, 0}, {100, 100, 100}));

    doc_->UpdateViews(tool::RedrawFeedback, 0);  // no picture: the box stays unseen
    EXPECT_EQ(Pixels(), empty);
    doc_->UpdateViews(tool::RedrawPictureFeedback, 12345);  // another coordinate system
    EXPECT_EQ(Pixels(), empty);
    doc_->UpdateViews(tool::RedrawPicture, 0);  // the old picture again, not rendered
    EXPECT_EQ(Pixels(), empty);
    doc_->UpdateViews(tool::RedrawRender, 0);
    EXPECT_TRUE(HasLitPixels(Pixels()));

    // In Selection Mode RedrawFeedback draws the rectangle over the unchanged picture.
    view_->OnCommand(kIdSelectionMode);
    Drag({{20, 20}, {60, 50}});
    const QImage withRect = Pixels();
    view_->OnCommand(kIdEditMode);  // removes the rectangle
    const QImage without = Pixels();
    EXPECT_NE(withRect, without);
    view_->OnCommand(kIdSelectionMode);
    // The rectangle was dropped on leaving Selection Mode, so returning does not bring it back.
    EXPECT_EQ(Pixels(), without);
}

TEST_F(ViewFixture, ValuesZeroOneAndEightReachEveryView) {
    const geometry::Handle other = AddCoorSys(root_, "other");
    ASSERT_NE(other, 0u);
    // A new view takes the document's current coordinate system, so this has to come before Show;
    // the first view keeps its own.
    doc_->SetCurrentCoorSys(other);
    CPlexaView* second = Show();
    ASSERT_EQ(second->CoorSys(), other);
    const QImage emptyFirst = Pixels(view_);
    const QImage emptySecond = Pixels(second);
    ASSERT_TRUE(AddBox(start_, {0, 0, 0}, {100, 100, 100}));

    doc_->UpdateViews(tool::RedrawRender, other);  // only the second view
    EXPECT_EQ(Pixels(view_), emptyFirst);
    EXPECT_NE(Pixels(second), emptySecond);

    // Addressed to the second view's system, yet the first view changes as well: this value
    // ignores the address.
    doc_->UpdateViews(tool::RedrawFull, other);
    EXPECT_NE(Pixels(view_), emptyFirst);
    for (const std::uint32_t value : {tool::RedrawNone, tool::RedrawOverlayAll}) {
        SCOPED_TRACE(value);
        // 999 is the system of neither view. The recorded value shows that the call still arrived
        // at both, and the empty request that it was dealt with at once.
        doc_->UpdateViews(value, 999);
        EXPECT_EQ(view_->LastUpdateValue(), value);
        EXPECT_EQ(view_->PendingRequest(), tool::RedrawNone);
        EXPECT_EQ(second->LastUpdateValue(), value);
    }
    doc_->UpdateViews(tool::RedrawRender, 999);
    EXPECT_EQ(view_->PendingRequest(), tool::RedrawNone);  // not accepted: nothing pending
}

TEST_F(ViewFixture, ActiveSystemRequestFollowsTheEditorWideActiveView) {
    DocumentServices services;
    // The second document gets the same parameters object, and with it the same record of the
    // active view. That sharing is what makes activity editor-wide here.
    services.chains = &chains_;
    services.parameters = &parameters_;
    services.lists = &lists_;
    CPlexaDoc other(QStringLiteral("Plexa2"), std::move(services));
    ASSERT_TRUE(other.OnNewDocument());
    // Declared after its document, so it is destroyed before it.
    CPlexaView otherView(other, nullptr);
    otherView.resize(200, 100);
    otherView.show();
    QApplication::processEvents();
    ASSERT_TRUE(AddBox(start_, {0, 0, 0}, {100, 100, 100}));
    const QImage empty = Pixels();

    otherView.Activate();  // the focus is in the other document
    // A system of 0 stands for the active view's. With that view in the other document, this
    // document's view must not render; the same call does render once view_ is active.
    doc_->UpdateViews(tool::RedrawRender, 0);
    EXPECT_EQ(Pixels(), empty);
    view_->Activate();
    doc_->UpdateViews(tool::RedrawRender, 0);
    EXPECT_NE(Pixels(), empty);
}

// The recorder tool is active and hears every parameter change.
class ViewWithTool : public ViewFixture {
   protected:
    bool WithTools() const override { return true; }
};

TEST_F(ViewWithTool, ModesSwitchTheOverlayAsTheTableSays) {
    CPlexaView* view = view_;
    doc_->SelectTool(0);
    tool::Tool* recorder = doc_->Tools().GetActiveTool();
    ASSERT_NE(recorder, nullptr);
    struct Step {
        CommandId command;
        std::uint32_t mode;
        std::uint16_t overlay;
    };
    // The order matters, because Edit Mode keeps the overlay it finds: 0 in the second step, after
    // View Mode, but 1 in the last, after Selection Mode. View and Flight Mode clear it and
    // Selection Mode sets it.
    const Step steps[] = {
        {kIdViewMode, tool::ModeView, 0},        {kIdEditMode, tool::ModeEdit, 0},
        {kIdSelectionMode, tool::ModeSelect, 1}, {kIdFlightMode, tool::ModeFlight, 0},
        {kIdSelectionMode, tool::ModeSelect, 1}, {kIdEditMode, tool::ModeEdit, 1},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.command);
        view->OnCommand(s.command);
        EXPECT_EQ(view->MouseMode(), s.mode);
        EXPECT_EQ(view->Overlay(), s.overlay);
        EXPECT_EQ(recorder->overlay, s.overlay);  // the tool is told each change
    }
    view->SetMode(tool::ModeFlight);  // not for tools to choose
    // Edit is what the last step of the table left, so the call changed nothing.
    EXPECT_EQ(view->MouseMode(), tool::ModeEdit);
}

TEST_F(ViewFixture, EditDragMovesTheCursorAlongFreeAxesOnly) {
    view_->Activate();
    const Vec start = view_->Cursor();
    Drag({{50, 50}, {60, 50}});
    EXPECT_NE(view_->Cursor(), start);

    // With all three axes locked no direction is free, so even a drag both across and down must
    // leave the cursor where it was.
    for (const CommandId lock : {kIdcLockX, kIdcLockY, kIdcLockZ}) view_->OnCommand(lock);
    const Vec locked = view_->Cursor();
    Drag({{50, 50}, {70, 30}, {90, 80}});
    EXPECT_EQ(view_->Cursor(), locked);
}

TEST_F(ViewFixture, PointerWrapDoesNotCountAsMotion) {
    view_->Activate();
    const Vec axis = view_->Axes().horizontal;
    ASSERT_NE(axis, Vec(0, 0, 0));
    const Vec start = view_->Cursor();
    // -1 leaves on the left and comes back at 199; 198 is one more pixel left.
    Drag({{10, 50}, {-1, 50}, {198, 50}});
    const Vec moved = view_->Cursor() - start;
    // From 10 to -1 is 11 pixels left, and from 199 to 198 one more, 12 in all at one unit per
    // pixel. Counting the jump as motion would give 198 - 10 = +188.
    EXPECT_NEAR(moved.Dot(axis), -12.0f, 1e-3f);
}

TEST_F(ViewFixture, OrbitDragPushesOneHistoryEntry) {
    ASSERT_TRUE(AddBox(start_, {0, 0, 0}, {100, 100, 100}));
    view_->OnCommand(kIdViewMode);
    const QImage before = Pixels();
    const Vec position = view_->CameraState().Current().position;
    Drag({{100, 50}, {130, 50}, {160, 60}});
    // Two moves were sent but the index rose by one: the entry is pushed at the end of the drag,
    // not per move.
    EXPECT_EQ(view_->CameraState().Index(), 1);
    EXPECT_NE(view_->CameraState().Current().position, position);
    EXPECT_NE(Pixels(), before);
    // The drag stored each step in entry 0, so Back shows the dragged camera.
    view_->OnCommand(kIdcCameraBack);
    EXPECT_EQ(view_->CameraState().Index(), 0);
    EXPECT_NE(view_->CameraState().live.position, position);
}

TEST_F(ViewFixture, DoubleClickSnapsAndWarnsBeyondTwelvePixels) {
    // One vertex at the look-at point, which the camera sees at the centre.
    geometry::Handle vertex = 0;
    ASSERT_EQ(AddVertex(start_, Vec(50, 50, 50), &vertex), geometry::kOk);
    doc_->UpdateViews(tool::RedrawFull, 0);
    float sx = 0, sy = 0;
    ASSERT_EQ(Get3DPoint(view_->CoorSys(), Vec(50, 50, 50), &sx, &sy), geometry::kOk);
    // The cursor snaps to the vertex at both distances; only the warning differs, with 12 pixels
    // still within reach and 13 beyond it.
    for (const auto& [offset, warned] : {std::pair{12, false}, {13, true}}) {
        SCOPED_TRACE(offset);
        // Moved away each round, or the second round would find the cursor already on the vertex
        // and prove nothing.
        view_->PlaceCursor(Vec(0, 0, 0));
        const std::size_t shown = boxes_.Shown().size();
        // The offset is purely horizontal, so it is also the distance from the vertex's rounded
        // screen position.
        const int x = static_cast<int>(std::lround(sx)) + offset;
        const int y = static_cast<int>(std::lround(sy));
        Mouse(QEvent::MouseButtonDblClick, Qt::LeftButton, x, y);
        EXPECT_EQ(view_->Cursor(), Vec(50, 50, 50));
        ASSERT_EQ(boxes_.Shown().size(), shown + (warned ? 1u : 0u));
        if (warned) {
            // rfind with position 0 tests for a prefix, which leaves the rest of the message free
            // to change.
            EXPECT_EQ(boxes_.Shown().back().text.rfind("No vertex exists here.", 0), 0u);
        }
    }
}

TEST_F(ViewFixture, ImageSaveWritesTheEnginePictureOrSaysWhyNot) {
    const std::filesystem::path file = dir_.Path() / "picture.bmp";
    view_->SaveImageTo(file);
    ASSERT_TRUE(std::filesystem::exists(file));
    const BitmapInfotag& image = *view_->RenderedImage();
    // A bitmap file has a 14-byte file header and a 40-byte info header before the pixels; the sum
    // leaves no room for a colour table.
    EXPECT_EQ(std::filesystem::file_size(file), 14u + 40u + image.sizeImage);
    std::ifstream in(file, std::ios::binary);
    char magic[2] = {};
    in.read(magic, 2);
    EXPECT_EQ(std::string(magic, 2), "BM");

    // The missing folder makes opening fail, which must end in one message.
    view_->SaveImageTo(dir_.Path() / "no such folder" / "x.bmp");
    ASSERT_EQ(boxes_.Shown().size(), 1u);
    EXPECT_EQ(boxes_.Shown()[0].text, "Can't open the file for writing");

    CPlexaView unshown(*doc_, nullptr);  // never painted, so never rendered
    const std::filesystem::path nothing = dir_.Path() / "nothing.bmp";
    unshown.SaveImageTo(nothing);
    // The lack of a picture has to be noticed before the file is opened, or an empty file would be
    // left behind.
    EXPECT_FALSE(std::filesystem::exists(nothing));
    ASSERT_EQ(boxes_.Shown().size(), 2u);
    EXPECT_EQ(boxes_.Shown()[1].text, "This view has no rendered image to save yet");
}

TEST_F(ViewFixture, PrintPutsTheWholeScreenPictureOnThePage) {
    ASSERT_TRUE(AddBox(start_, {0, 0, 0}, {100, 100, 100}));
    doc_->UpdateViews(tool::RedrawFull, 0);
    const QImage screen = Pixels();
    ASSERT_TRUE(HasLitPixels(screen));
    EXPECT_EQ(view_->PrintedPicture(), screen);  // overlay and cursor as on the screen

    // A4 at 150 dots per inch, the resolution a printer reports.
    QImage page(1240, 1754, QImage::Format_RGB32);
    // 150 dots per inch is 150 / 0.0254 = 5905.5 dots per metre, rounded up.
    page.setDotsPerMeterX(5906);
    page.setDotsPerMeterY(5906);
    page.fill(Qt::white);
    view_->PrintOn(page);
    const QRect where = PictureOnPage(screen.size(), page.rect());
    // The 200 x 100 picture is limited by the page's width: it becomes 1240 x 620 and leaves the
    // lower part of the page free.
    ASSERT_EQ(where.width(), page.width());
    // The centre of each sampled picture pixel lands on that pixel's colour,
    // corners included; below the picture the page stays white.
    for (int i = 0; i <= 4; ++i) {
        for (int j = 0; j <= 4; ++j) {
            // Steps of a quarter give columns 0, 49, 99, 149 and 199, so the first and last are
            // both sampled.
            const int x = i * (screen.width() - 1) / 4;
            const int y = j * (screen.height() - 1) / 4;
            SCOPED_TRACE(testing::Message() << x << "," << y);
            // A picture pixel covers 6.2 page pixels, so block borders fall between whole pixels
            // and the middle is the sure place to look. Column 199 gives 399 * 1240 / 400 = 1236,
            // still inside the page.
            const int px = where.left() + (2 * x + 1) * where.width() / (2 * screen.width());
            const int py = where.top() + (2 * y + 1) * where.height() / (2 * screen.height());
            EXPECT_EQ(page.pixel(px, py), screen.pixel(x, y));
        }
    }
    EXPECT_EQ(page.pixel(page.width() / 2, where.bottom() + 10), qRgb(255, 255, 255));
}

TEST_F(ViewFixture, RefusedCameraKeepsThePreviousOneAndSaysSo) {
    ASSERT_TRUE(AddBox(start_, {0, 0, 0}, {100, 100, 100}));
    view_->OnCommand(kIdcGridOff);  // a dotted grid's dots move from paint to paint
    doc_->UpdateViews(tool::RedrawFull, 0);
    CPlexaView* other = Show();  // renders last, with a camera of its own
    // The zoom makes the two pictures differ; otherwise the check that a view keeps its own
    // picture could pass with the other's.
    other->OnCommand(kIdcZoomIn);
    ASSERT_NE(Pixels(other), Pixels(view_));
    const Camera camera = view_->CameraState().Current();
    const Vec between = (camera.position + camera.lookAt) * 0.5f;
    struct Case {
        const char* name;
        Vec cursor;
        CommandId command;
    };
    // Each cursor leaves the camera without a usable direction: eye and look-at point coincide, or
    // the line of sight runs through the up point or along the vertical. In the second case, a
    // look-at point at 0 and an up point at height 10 put the eye at -10, looking straight at the
    // up point.
    const Case cases[] = {
        {"Pos. on the look-at point", camera.lookAt, kIdcCameraPos},
        {"Pos. on the line to the up point", camera.lookAt * 2.0f - camera.up, kIdcCameraPos},
        {"Up on the line of sight", between, kIdcCameraUp},
        {"Dir. below the eye", camera.position - Vec(0, 30, 0), kIdcCameraDir},
        {"Dir. on the eye", camera.position, kIdcCameraDir},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        view_->PlaceCursor(c.cursor);
        const QImage before = Pixels(view_);
        // Counted per case, so that a refusal must say so exactly once.
        const std::size_t said = status_.size();
        view_->OnCommand(c.command);
        EXPECT_EQ(view_->CameraState().Current().position, camera.position);
        EXPECT_EQ(view_->CameraState().Current().lookAt, camera.lookAt);
        EXPECT_EQ(view_->CameraState().Current().up, camera.up);
        // After the refusal the engine has to be set back to this view's camera, although the
        // other view was the last to render.
        EXPECT_EQ(parameters_.views.camera, view_);
        EXPECT_EQ(parameters_.views.rendered, view_);
        EXPECT_EQ(Pixels(view_), before);  // its own picture, not the other view's
        ASSERT_EQ(status_.size(), said + 1);
        EXPECT_EQ(status_.back().rfind("The view cannot look that way", 0), 0u);
    }

    // Equal clip depths are a camera the engine takes.
    view_->CameraState().requested.frontClip = 100;
    view_->CameraState().requested.backClip = 100;
    // The requested depths take effect in the parameters only through this call.
    view_->CameraState().DeriveParams();
    const std::size_t said = status_.size();
    // Forced, because the history entry is the same as before and would otherwise not be set up
    // again.
    view_->EnsureCamera(true);
    EXPECT_EQ(status_.size(), said);
    EXPECT_EQ(parameters_.views.camera, view_);
}

TEST_F(ViewFixture, DestroyedViewLeavesNoReferenceToItself) {
    view_->Activate();
    ASSERT_EQ(parameters_.views.active, view_);
    views_.clear();
    // The shared parameters outlive the view, so its destructor has to clear all three references.
    // From here on view_ itself dangles, hence the comparison with null.
    EXPECT_EQ(parameters_.views.active, nullptr);
    EXPECT_EQ(parameters_.views.rendered, nullptr);
    EXPECT_EQ(parameters_.views.camera, nullptr);
}

TEST_F(ViewFixture, TinyClientKeepsThePreviousParameters) {
    const ViewParamstag before = view_->CameraState().Params();
    // Only the event is sent; the widget keeps its real size. A client 3 pixels wide must be
    // turned down, leaving the width of 200 and a finite angle.
    QResizeEvent tiny(QSize(3, 40), view_->size());
    QApplication::sendEvent(view_, &tiny);
    EXPECT_EQ(view_->CameraState().Params().width, before.width);
    EXPECT_TRUE(std::isfinite(view_->CameraState().Params().vAngle));
}

}  // namespace
}  // namespace editor
