/*
 * Starts the whole program in process for each test and checks, through the main frame, that the
 * frame, the open document, the view and the control bar stay in step. The StartedApp fixture
 * gives each test its own settings directory and a running CPlexaApp with its first scene open.
 * Tests either call the frame's row, cursor and window operations and read the controls back, or
 * send mouse events to a widget and read the document or view. Since window work can be queued,
 * events are processed after start-up, resizing and window commands before anything is measured.
 */
#include "app/commands.h"
#include "app/doc_template.h"
#include "app/main_frame.h"
#include "app/plexa_app.h"
#include "document/item_record.h"
#include "document/plexa_doc.h"
#include "palettes/control_bar.h"
#include "palettes/palette_wnd.h"
#include "testing/temp_dir.h"
#include "view/plexa_view.h"

#include <platform/message_box.h>
#include <platform/profile.h>

#include <QApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMouseEvent>

#include <gtest/gtest.h>

namespace editor {
namespace {

const std::filesystem::path kTestPlugins = EDITOR_TEST_PLUGINS;

// The program started in process with no tools, its first scene open.
class StartedApp : public ::testing::Test {
   protected:
    // The profile entry is written before the application object exists, so it is already in
    // Plexa.ini when InitInstance runs. A failed assertion here skips the test body, but TearDown
    // still runs; app_ is set by then.
    void SetUp() override {
        platform::Profile(dir_.Path() / "Plexa.ini").WriteInt("Run", "First", 0);
        app_ = std::make_unique<CPlexaApp>(
            AppPaths{dir_.Path() / "Plexa.ini", dir_.Path() / "default.ini", kTestPlugins});
        ASSERT_TRUE(app_->InitInstance());
        frame_ = app_->MainFrame();
        QApplication::processEvents();
    }
    void TearDown() override {
        app_->ExitInstance();
        QApplication::processEvents();
    }
    // Only for the two list identifiers: the cast is unchecked and a null control would be
    // dereferenced.
    QListWidget& List(int id) const {
        return *static_cast<QListWidget*>(frame_->ControlBar()->Control(id));
    }
    QStringList Rows(int id) const {
        QStringList rows;
        for (int i = 0; i < List(id).count(); ++i) rows << List(id).item(i)->text();
        return rows;
    }

    // Members are destroyed in reverse order, so the application goes before the message box
    // recorder and the directory that holds its settings.
    TempDir dir_;
    platform::RecordingMessageBoxes boxes_;
    std::unique_ptr<CPlexaApp> app_;
    CMainFrame* frame_ = nullptr;
};

TEST_F(StartedApp, ListsShowTheStartSceneAndAListedObjectCanBeSelected) {
    EXPECT_EQ(Rows(kIdcCoorSysList), QStringList{QStringLiteral("top level")});
    EXPECT_EQ(Rows(kIdcObjectList), QStringList{QStringLiteral("start")});
    CPlexaDoc* document = app_->Documents().ActiveDocument();
    ASSERT_NE(document, nullptr);
    // The record is looked up once and read again after the click, so the test relies on the
    // selection changing this same record in place.
    const ItemRecord* start = document->FindRecord(document->ObjectHandle("start"), HandleObject);
    ASSERT_NE(start, nullptr);
    EXPECT_EQ(start->selectedMark, 0u);

    // As the user's click arrives: the row has the focus and is selected.
    frame_->ControlBar()->show();
    QListWidget& objects = List(kIdcObjectList);
    // The rectangle is in viewport coordinates, which is why the events below go to the viewport
    // and not to the list itself.
    const QPoint at = objects.visualItemRect(objects.item(0)).center();
    for (const QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
        // The button state is the one after the event: the left button is held on the press and no
        // longer on the release.
        QMouseEvent event(
            type, QPointF(at), objects.viewport()->mapToGlobal(QPointF(at)), Qt::LeftButton,
            type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(objects.viewport(), &event);
    }
    EXPECT_NE(start->selectedMark, 0u);
}

TEST_F(StartedApp, FrameOperationsDriveTheControlBar) {
    // Row 0xFFFF empties the list, so the row numbers below start from 0.
    frame_->DeleteRow(0, 0xFFFF);
    EXPECT_EQ(List(kIdcCoorSysList).count(), 0);
    EXPECT_EQ(frame_->InsertRow(0, "top level", 0, -1), 0);
    EXPECT_EQ(frame_->InsertRow(0, "deep", 12, -1), 1);
    // Inserting at row 1 pushes "deep" from row 1 to row 2. Its depth of 12 shows as ten spaces,
    // the limit of the indentation, which is also why a search with depth 10 finds it.
    EXPECT_EQ(frame_->InsertRow(0, "arm", 1, 1), 1);
    EXPECT_EQ(Rows(kIdcCoorSysList),
              (QStringList{QStringLiteral("top level"), QStringLiteral(" arm"),
                           QStringLiteral("          deep")}));
    EXPECT_EQ(frame_->FindRow(0, "deep", 12), 2);
    EXPECT_EQ(frame_->FindRow(0, "deep", 10), 2);  // the same text
    EXPECT_EQ(frame_->FindRow(0, "arm", 0), -1);
    // In list 0 the row becomes current and selected although the last argument is false; in list
    // 1, further down, that argument sets or clears the selection.
    frame_->SelectRow(0, 2, false);
    EXPECT_EQ(List(kIdcCoorSysList).currentRow(), 2);
    EXPECT_TRUE(List(kIdcCoorSysList).item(2)->isSelected());
    frame_->DeleteRow(0, 1);
    EXPECT_EQ(frame_->FindRow(0, "deep", 12), 1);

    frame_->SelectRow(1, 0, true);
    EXPECT_TRUE(List(kIdcObjectList).item(0)->isSelected());
    frame_->SelectRow(1, 0, false);
    EXPECT_FALSE(List(kIdcObjectList).item(0)->isSelected());

    frame_->ShowCursorCoordinates(Vec(-2.5f, 150.0f, 0.0f), {false, true, false});
    const auto field = [this](int id) {
        return static_cast<QLineEdit*>(frame_->ControlBar()->Control(id))->text().toStdString();
    };
    EXPECT_EQ(field(kIdcCursorX), "-2.5000");
    EXPECT_EQ(field(kIdcCursorY), "150.00 X");
    EXPECT_EQ(field(kIdcCursorZ), "0.0000");

    frame_->SetStatusText(QStringLiteral("working"));
    EXPECT_EQ(frame_->StatusText(), QStringLiteral("working"));

    // With a scene open, Set and Do have someone to answer them.
    EXPECT_TRUE(frame_->ControlBar()->Control(kIdcSet)->isEnabled());
    EXPECT_TRUE(frame_->ControlBar()->Control(kIdcDo)->isEnabled());
}

TEST_F(StartedApp, NewWindowsAndCascadeStayInsideTheAreaAtAUsableSize) {
    frame_->resize(1000, 800);
    QApplication::processEvents();
    // Child window geometry is relative to the area's viewport, so the comparison rectangle starts
    // at (0, 0) and not at the viewport's place in the frame.
    const QRect area(QPoint(0, 0), frame_->MdiArea()->viewport()->size());
    const auto children = [this] { return frame_->MdiArea()->subWindowList(); };
    for (int i = 0; i < 12; ++i) frame_->Action(kIdWindowNew)->trigger();
    QApplication::processEvents();
    // The window of the first scene plus the twelve new ones.
    ASSERT_EQ(children().size(), 13);
    for (const QMdiSubWindow* child : children()) {
        EXPECT_TRUE(area.contains(child->geometry())) << child->windowTitle().toStdString();
    }
    frame_->Action(kIdWindowCascade)->trigger();
    QApplication::processEvents();
    for (const QMdiSubWindow* child : children()) {
        SCOPED_TRACE(child->windowTitle().toStdString());
        EXPECT_TRUE(area.contains(child->geometry()));
        // Integer arithmetic: an area 900 pixels wide asks for at least 600.
        EXPECT_GE(child->width(), area.width() * 2 / 3);
        EXPECT_GE(child->height(), area.height() * 2 / 3);
    }
}

TEST_F(StartedApp, FastViewDragOverTheEdgeMovesTheCursorOnlyByThePointer) {
    CPlexaView* view = frame_->ActiveView();
    ASSERT_NE(view, nullptr);
    view->Activate();
    view->OnCommand(kIdViewMode);
    const Vec start = view->Cursor();
    // Every event has y = 40, so the drag is purely horizontal.
    const auto mouse = [view](QEvent::Type type, int x, Qt::MouseButtons held) {
        const QPointF at(x, 40);
        QMouseEvent event(type, at, view->mapToGlobal(at), Qt::LeftButton, held, Qt::NoModifier);
        QApplication::sendEvent(view, &event);
    };
    mouse(QEvent::MouseButtonPress, 50, Qt::LeftButton);
    mouse(QEvent::MouseMove, 10, Qt::LeftButton);
    mouse(QEvent::MouseMove, -20, Qt::LeftButton);  // wraps to the right edge
    // Released two pixels further left before the pointer reached the right edge.
    mouse(QEvent::MouseButtonRelease, -22, Qt::NoButton);
    // Only the length of the movement is compared. A wrap to the right edge that counted as
    // pointer travel would change it.
    EXPECT_NEAR((view->Cursor() - start).Len(), 2.0f, 1e-4f);
    const auto field = [this](int id) {
        return static_cast<QLineEdit*>(frame_->ControlBar()->Control(id))->text().toStdString();
    };
    const Vec at = view->Cursor();
    // The fields must show the view's own cursor after the drag, formatted with no axis locked.
    EXPECT_EQ(field(kIdcCursorX), CursorFieldText(at.X(), false));
    EXPECT_EQ(field(kIdcCursorY), CursorFieldText(at.Y(), false));
    EXPECT_EQ(field(kIdcCursorZ), CursorFieldText(at.Z(), false));
}

}  // namespace
}  // namespace editor
