/*
 * Shows a document through one camera and lets the user edit, orbit, fly and select with the
 * mouse. The picture is built in the off-screen surface_, and paintEvent copies it to the window
 * after doing any drawing that was put off. The value in request_ tells Paint which of its steps
 * to run. All views share one engine, and References() records whose camera it holds and whose
 * render came last, so EnsureCamera has to come before projecting or rendering. Cursor, selection
 * rectangle and highlight are drawn in exclusive-or, and drawing them again with unchanged data
 * removes them.
 */
#include "view/plexa_view.h"

#include "app/editor_strings.h"
#include "app/file_filters.h"
#include "app/main_frame.h"
#include "dialogs/camera_setup_dialog.h"
#include "document/editor_parameters.h"
#include "document/plexa_doc.h"
#include "document/tool_host.h"
#include "document/user_data.h"
#include "palettes/control_bar.h"
#include "view/image_save.h"
#include "view/print_layout.h"
#include "view/view_overlay.h"
#include "view/view_references.h"

#include <geometry/engine.h>
#include <platform/image_dc.h>
#include <platform/message_box.h>

#include <QAction>
#include <QCursor>
#include <QFileDialog>
#include <QMouseEvent>
#include <QPainter>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QResizeEvent>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <optional>

namespace editor {

namespace {

constexpr std::uint32_t kStrFinishInOwnCoorSys = 1047;
constexpr std::uint32_t kStrImageFilter = 1050;
constexpr std::uint32_t kStrCannotWrite = 1051;
constexpr std::uint32_t kStrNoVertexHere = 1058;
constexpr std::uint32_t kStrNothingRendered = 1059;
constexpr std::uint32_t kStrCameraRefused = 1066;

// Drawn in exclusive-or, so this is the colour seen over black; over white it shows as (55, 255,
// 55).
constexpr platform::ColorRef kCursorColour = platform::Rgb(200, 0, 200);

// Requests for which Paint copies the engine's picture over the surface, wiping whatever was drawn
// there. RedrawNone is one of them: it copies the last picture without rendering. RedrawHighlight
// is not, so it has to erase the old highlight itself.
bool PaintsPicture(std::uint32_t request) {
    return request == tool::RedrawFull || request == tool::RedrawNone ||
           request == tool::RedrawPicture || request == tool::RedrawPictureFeedback ||
           request == tool::RedrawRender;
}

// Like PaintsPicture but without RedrawNone, which keeps the highlight lists and draws them again
// on the fresh copy.
bool DropsHighlight(std::uint32_t request) {
    return request == tool::RedrawFull || request == tool::RedrawPicture ||
           request == tool::RedrawPictureFeedback || request == tool::RedrawRender;
}

// Rounds to the nearest pixel, halves away from zero: 12.4 gives 12 and 12.5 gives 13.
int Pixel(float v) { return static_cast<int>(std::lround(v)); }

}  // namespace

CPlexaView::CPlexaView(CPlexaDoc& document, QWidget* parent)
    : QWidget(parent),
      document_(document),
      overlayLayer_(MakeViewOverlay()),
      cameraDialog_(std::make_unique<CCameraSetupDialog>(nullptr)) {
    setMinimumSize(64, 48);
    setFocusPolicy(Qt::StrongFocus);
    // paintEvent covers the whole widget with the surface, so Qt need not clear the background
    // first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    cursorSegments_.reserve(200);
    document_.AddView(this);
    toolViewData = document_.Parameters().toolViewData;
    // The handle may still be 0 afterwards; EnsureCamera asks for it again in that case.
    coorSys_ = document_.AttachView(*this);
}

CPlexaView::~CPlexaView() {
    killTimer(flightTimer_);
    // The engine allocates this bitmap through Render, so the engine's own function has to free
    // it.
    if (renderedImage_ != nullptr) DeleteRenBitmap(renderedImage_);
    References().Forget(this);
    // A destroyed view left as the operation view would keep every other view from sending tool
    // events, because SendToolEvent gives way to it.
    if (document_.OperationView() == this) document_.SetOperationView(nullptr);
    document_.RemoveView(this);
}

ViewReferences& CPlexaView::References() const { return document_.Parameters().views; }

// Null when there is no frame window or it is of another class, so callers test the result before
// using it.
CMainFrame* CPlexaView::Frame() const {
    return qobject_cast<CMainFrame*>(document_.Services().frameWindow);
}

// ----------------------------------------------------------------- camera

void CPlexaView::EnsureCamera(bool force) {
    ViewReferences& refs = References();
    // Another view may have put its own camera into the engine since the last call, so this is
    // asked before each use. With an up-to-date camera the call ends here.
    if (!camera_.NeedsSetup(force, refs.camera == this, mode_ == tool::ModeEdit)) return;
    if (coorSys_ == 0) coorSys_ = document_.AttachView(*this);
    // Reads the current camera on every call, so the second attempt below sends the restored
    // camera and not the refused one.
    const auto setUp = [this] {
        const Camera& c = camera_.Current();
        return SetCamera(coorSys_, c.position, c.lookAt, c.up, &camera_.Params());
    };
    geometry::Status status = setUp();
    // A camera the engine refuses for its points (the eye on the look-at
    // point, the up point on the line of sight) gives way to the one it took
    // last. Refused without one (no image size yet), the view leaves no
    // camera in the engine and renders nothing; the next set-up tries again.
    if (status == geometry::kErrBadCamera && camera_.RestoreAccepted()) {
        document_.ShowStatus(EditorQString(kStrCameraRefused));
        status = setUp();
    }
    // Null after a failure, which makes RenderImage do nothing rather than render through a camera
    // that is not this view's.
    refs.camera = status == geometry::kOk ? this : nullptr;
    // Only a camera the engine took becomes the one to fall back on.
    if (status == geometry::kOk) camera_.Accept();
    camera_.RecordSetup();
}

void CPlexaView::AfterCameraChange() {
    // The repaint sets up the new camera and renders; the cursor axes are then worked out from
    // their projections under that camera.
    Repaint(tool::RedrawFull);
    ComputeCursorAxes();
}

// For finished changes, such as a command or the end of a drag. Steps within a drag use Store
// instead and call AfterCameraChange themselves.
void CPlexaView::PushCamera() {
    camera_.Push();
    AfterCameraChange();
}

void CPlexaView::RenderImage() {
    // Without this view's camera the engine would render another view's.
    if (References().camera != this) return;
    const BusyCursor::Scope busy(busy_);
    const geometry::Status status = Render(&renderedImage_);
    // Rewritten by every render, so a later one that succeeds clears the mark. Paint and the
    // flight steps act on it.
    collision_ = status == geometry::kErrCameraCollision ? 1 : 0;
    // The scene and the last picture stay. The box waits until the paint is
    // over, and one is enough for the paints that fail meanwhile.
    if (status == geometry::kErrOutOfMemory && !outOfMemoryPending_) {
        outOfMemoryPending_ = true;
        // A zero timer runs once control is back in the event loop. Passing the view as context
        // cancels the call if the view is destroyed first.
        QTimer::singleShot(0, this, [this] {
            ShowOutOfMemory(this);
            // Cleared after the box is closed, so renders that fail while it is open add no second
            // one.
            outOfMemoryPending_ = false;
        });
    }
    References().rendered = this;
    // The masks are laid over the rendered picture pixel for pixel, so they take the camera's
    // picture size.
    masks_.Resize(camera_.Params().width, camera_.Params().height);
}

// --------------------------------------------------------------- painting

void CPlexaView::Repaint(std::uint32_t request) {
    // Replaces any request still waiting and draws at once, not at the next paint event.
    request_ = request;
    PaintNow();
}

void CPlexaView::PaintNow() {
    // There is no surface before the first resize. The request is kept and served by the paint
    // that follows it.
    if (surface_.isNull()) return;
    platform::ImageDc dc(surface_);
    Paint(dc);
    repaintPending_ = false;
    update();
}

void CPlexaView::paintEvent(QPaintEvent*) {
    // A move to a screen of another scale brings no resize.
    if (surface_.devicePixelRatio() != devicePixelRatioF()) ResizeSurface(size());
    // Does the drawing that ResizeSurface or OnUpdate put off. PaintNow calls update(), so one
    // more paint event follows; it finds nothing pending, which ends the chain.
    if (repaintPending_) PaintNow();
    QPainter painter(this);
    // The surface carries its pixel ratio, so 300 device pixels at ratio 1.5 cover 200 widget
    // units.
    painter.drawImage(0, 0, surface_);
}

// Draws in layers: engine picture, overlay masks, selection rectangle, the tool's figure, cursor,
// highlight. The exclusive-or figures have to follow the picture, which would overwrite them. The
// steps also rewrite request_ as they go, so their order decides which later ones still run.
void CPlexaView::Paint(platform::DeviceContext& dc) {
    EnsureCamera(false);
    document_.UpdateCaption(*this, coorSys_);
    // renderedView is fixed here, before any rendering below. The callback lets the overlay ask
    // for a render when it needs cached positions that are not this view's.
    const OverlayFrame frame{document_,
                             coorSys_,
                             camera_.Params(),
                             gridPlane_,
                             gridStyle_,
                             References().rendered == this,
                             [this] {
                                 EnsureCamera(false);
                                 RenderImage();
                             }};
    if (request_ == tool::RedrawOverlay || request_ == tool::RedrawOverlayAll) {
        if (overlay_ != 0) overlayLayer_->Rebuild(frame, masks_);
        // Goes on as RedrawNone: the last picture is copied again, the new masks are laid over it,
        // and a kept highlight is redrawn, without a render by this step.
        request_ = tool::RedrawNone;
    }
    if (request_ == tool::RedrawFull) {
        RenderImage();
        // The cursor lines are screen positions, so they are projected afresh after a full render,
        // which may have a new camera or size.
        cursorSegments_.clear();
        BuildCursorSegments(cursorSegments_);
        if (overlay_ != 0) {
            // The frame was filled in before the render above. The copy says that the cached
            // positions are now this view's, which spares the overlay a second render.
            OverlayFrame rendered = frame;
            rendered.renderedView = true;
            overlayLayer_->Rebuild(rendered, masks_);
        }
    }
    // After a collision the surface keeps the picture from before the step. The next step of the
    // flight puts the saved camera back.
    if (mode_ == tool::ModeFlight && collision_ != 0) {
        request_ = tool::RedrawNone;
        return;
    }
    // Renders again but leaves the cursor lines and the overlay masks as they are; only RedrawFull
    // rebuilds them.
    if (request_ == tool::RedrawRender) RenderImage();
    // The picture copied next wipes the highlight off the surface. If its lists were kept, the
    // next ReplaceHighlight would draw them in its attempt to erase them.
    if (DropsHighlight(request_) && overlayLayer_->HasHighlight()) overlayLayer_->DropHighlight();
    if (PaintsPicture(request_)) {
        if (renderedImage_ != nullptr) UpdateImage(&dc, renderedImage_, 0, 0);
        if (overlay_ != 0) overlayLayer_->Composite(dc, masks_);
    }
    if (mode_ == tool::ModeSelect) DrawSelectionRect(&dc);
    tool::Tool* const active = document_.Tools().GetActiveTool();
    // RedrawPicture leaves the tool's figure out. The last argument tells the tool whether this is
    // a plain repaint, 1 for RedrawNone.
    if (active != nullptr && request_ != tool::RedrawPicture) {
        active->DrawSoFar(dc, coorSys_, toolViewData.data(), request_ == tool::RedrawNone ? 1 : 0);
    }
    const platform::Pen pen = dc.SelectPen(platform::SolidPen(kCursorColour));
    const platform::DrawMode mode = dc.SetDrawMode(platform::DrawMode::kXor);
    // Only on a fresh picture. Over one that already shows the cursor, exclusive-or would erase
    // it.
    if (PaintsPicture(request_)) DrawSegments(dc, cursorSegments_);
    if (request_ == tool::RedrawHighlight) {
        // Removes the old lines and collects the new ones. When it returns false there is nothing
        // to draw, but pen and mode still have to be put back.
        if (!overlayLayer_->ReplaceHighlight(dc, frame)) {
            dc.SetDrawMode(mode);
            dc.SelectPen(pen);
            return;
        }
        // Lets the next step draw the lists just collected. That step also serves plain repaints,
        // where the copied picture has wiped the highlight.
        request_ = tool::RedrawNone;
    }
    if (request_ == tool::RedrawNone && overlayLayer_->HasHighlight()) {
        overlayLayer_->DrawHighlight(dc);
    }
    dc.SetDrawMode(mode);
    dc.SelectPen(pen);
    request_ = tool::RedrawNone;
}

// The rectangles serve as line segments from (left, top) to (right, bottom), so left may be
// greater than right and they must not be normalised.
void CPlexaView::DrawSegments(platform::DeviceContext& dc,
                              const std::vector<platform::Rect>& list) {
    for (const platform::Rect& s : list) {
        dc.MoveTo({s.left, s.top});
        dc.LineTo({s.right, s.bottom});
    }
}

void CPlexaView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    ResizeSurface(event->size());
}

void CPlexaView::ResizeSurface(const QSize& size) {
    // The picture has the device's pixels, so a scaled screen shows it sharp.
    const double ratio = devicePixelRatioF();
    // The size in device pixels, rounded: a width of 201 at ratio 1.5 is 301.5 and becomes 302.
    const QSize client(static_cast<int>(std::lround(size.width() * ratio)),
                       static_cast<int>(std::lround(size.height() * ratio)));
    QImage resized(client, QImage::Format_RGB32);
    resized.setDevicePixelRatio(ratio);
    resized.fill(Qt::black);
    surface_ = std::move(resized);
    // A full render is asked for only when the camera reports a change. A request that is already
    // waiting is otherwise kept.
    if (camera_.Resize(client.width(), client.height())) request_ = tool::RedrawFull;
    // The new surface is plain black until it is painted. Drawing waits for the paint event, so
    // several resizes in a row cost one render.
    repaintPending_ = true;
    update();
}

void CPlexaView::OnUpdate(std::uint32_t value, std::uint32_t extra) {
    lastUpdate_[0] = value;
    lastUpdate_[1] = extra;
    // The editor-wide active view: with the focus in another document's view,
    // a request for "the active view's system" is not for this document.
    const CPlexaView* active = References().active;
    // Full, none and overlay-all requests concern every view. For the others, extra names a
    // coordinate system, with 0 standing for that of the active view.
    const bool accepted = value == tool::RedrawFull || value == tool::RedrawNone ||
                          value == tool::RedrawOverlayAll || extra == coorSys_ ||
                          (extra == 0 && active != nullptr && active->coorSys_ == coorSys_);
    if (!accepted) return;
    request_ = value;
    if (value == tool::RedrawNone) {
        // A plain repaint waits for the next paint event, so several of them merge into one. Other
        // requests are drawn before this call returns.
        repaintPending_ = true;
        update();
        return;
    }
    PaintNow();
}

// --------------------------------------------------------------- commands

bool CPlexaView::OnCommand(CommandId id) {
    switch (id) {
        case kIdRender: PushCamera(); return true;
        case kIdOverlay:
            // The overlay is toggled before the repaint, since Paint reads the flag to decide
            // whether to rebuild the masks and lay them over the picture.
            overlay_ = overlay_ != 0 ? 0 : 1;
            document_.NotifyParameterChange();
            Repaint(tool::RedrawOverlay);
            UpdateCommandStates();
            return true;
        case kIdCameraSetup:
            // The dialog works on the requested values; the engine's parameters are derived from
            // them afterwards, before the repaint uses them.
            cameraDialog_->Run(camera_.requested);
            camera_.DeriveParams();
            Repaint(tool::RedrawFull);
            return true;
        case kIdcCameraPos:
            camera_.live.position = cursor_;
            PushCamera();
            return true;
        case kIdcCameraDir:
            // The up value is a point, not a direction. With the cursor at (40,60,30) the camera
            // looks at that point and the up point is (40,160,30).
            camera_.live.up = cursor_ + Vec(0, 100, 0);
            camera_.live.lookAt = cursor_;
            PushCamera();
            return true;
        case kIdcCameraUp:
            camera_.live.up = cursor_;
            PushCamera();
            return true;
        case kIdcZoomIn:
            // A zoom step that is refused changes nothing, so the costly full repaint is skipped.
            if (camera_.ZoomIn()) AfterCameraChange();
            return true;
        case kIdcZoomOut:
            if (camera_.ZoomOut()) AfterCameraChange();
            return true;
        case kIdcCameraBack:
            camera_.Back();
            AfterCameraChange();
            return true;
        case kIdEditMode: ChangeMode(tool::ModeEdit); return true;
        case kIdViewMode: ChangeMode(tool::ModeView); return true;
        case kIdFlightMode: ChangeMode(tool::ModeFlight); return true;
        case kIdSelectionMode: ChangeMode(tool::ModeSelect); return true;
        case kIdEditSelect:
        case kIdcSelect: SelectInRect(false); return true;
        case kIdEditDeselect: SelectInRect(true); return true;
        case kIdcGridZX:
        case kIdcGridZY:
        case kIdcGridXY:
        case kIdcGridOff:
            // The plane numbers are those of the grid constants: 0 for ZX, 1 for ZY, 2 for XY and
            // 3 for no grid. They also serve as the index of the frame's grid button.
            gridPlane_ = id == kIdcGridZX ? 0 : id == kIdcGridZY ? 1 : id == kIdcGridXY ? 2 : 3;
            if (CMainFrame* frame = Frame()) frame->CheckGridButton(static_cast<int>(gridPlane_));
            Repaint(tool::RedrawOverlay);
            return true;
        case kIdGridPoints:
        case kIdGridLines:
        case kIdGridDottedLines:
            // Relies on the three ids being consecutive in this order, giving 0 for points, 1 for
            // lines and 2 for dotted lines.
            gridStyle_ = id - kIdGridPoints;
            Repaint(tool::RedrawOverlay);
            UpdateCommandStates();
            return true;
        case kIdcLockX:
        case kIdcLockY:
        case kIdcLockZ: {
            // Relies on consecutive ids for X, Y and Z, which become the indices 0, 1 and 2.
            bool& lock = locks_[id - kIdcLockX];
            lock = !lock;
            // The locks go into the directions in which the mouse moves the cursor, so those are
            // worked out again.
            ComputeCursorAxes();
            ShowCursorCoordinates();
            return true;
        }
        case kIdImageSaveAs: SaveImageAs(); return true;
        case kIdFilePrint: Print(false); return true;
        case kIdFilePrintPreview: Print(true); return true;
        default: return NavigationCommand(id);
    }
}

void CPlexaView::SetOverlayAndRepaint(std::uint16_t overlay) {
    overlay_ = overlay;
    document_.NotifyParameterChange();
    Repaint(tool::RedrawOverlay);
}

void CPlexaView::ChangeMode(std::uint32_t mode) {
    if (mode == tool::ModeSelect) {
        // Choosing selection mode again keeps the rectangle already drawn.
        if (mode_ == tool::ModeSelect) return;
        selection_ = {};
        // Set before the repaint below, because Paint draws the selection rectangle according to
        // the mode.
        mode_ = mode;
        // Selection mode always shows the overlay; UpdateCommandStates also disables the command
        // that would switch it off.
        if (overlay_ == 0) SetOverlayAndRepaint(1);
    } else {
        // Removes the rectangle by drawing it a second time. This has to come before the repaint,
        // which copies a fresh picture: after that, the same call would draw the rectangle
        // instead.
        if (mode_ == tool::ModeSelect) DrawSelectionRect(nullptr);
        mode_ = mode;
        // View and flight mode switch the overlay off; edit mode leaves it as it is.
        if (mode != tool::ModeEdit && overlay_ != 0) SetOverlayAndRepaint(0);
    }
    UpdateCommandStates();
}

void CPlexaView::SetMode(std::uint32_t mode) {
    // Flight mode and unknown values are ignored here; flight is reached through its command.
    if (mode == tool::ModeEdit || mode == tool::ModeView || mode == tool::ModeSelect) {
        ChangeMode(mode);
    }
}

void CPlexaView::SelectInRect(bool deselect) {
    // After another view's render the engine's cached screen positions do not fit this rectangle,
    // so this view renders first. An empty rectangle does not justify that cost.
    if (!selection_.IsEmpty() && References().rendered != this) {
        EnsureCamera(false);
        RenderImage();
    }
    document_.SelectItems(
        QRect(selection_.left, selection_.top, selection_.Width(), selection_.Height()), 0,
        deselect);
}

void CPlexaView::UpdateCommandStates() {
    CMainFrame* frame = Frame();
    // The menu items are shared by all views, so only the active one may set their marks.
    if (frame == nullptr || References().active != this) return;
    const auto check = [frame](CommandId id, bool on) {
        if (QAction* action = frame->Action(id)) {
            action->setCheckable(true);
            action->setChecked(on);
        }
    };
    check(kIdEditMode, mode_ == tool::ModeEdit);
    check(kIdViewMode, mode_ == tool::ModeView);
    check(kIdFlightMode, mode_ == tool::ModeFlight);
    check(kIdSelectionMode, mode_ == tool::ModeSelect);
    check(kIdGridPoints, gridStyle_ == 0);
    check(kIdGridLines, gridStyle_ == 1);
    check(kIdGridDottedLines, gridStyle_ == 2);
    check(kIdOverlay, overlay_ != 0);
    check(kIdOrbitSelection, orbitSelection_);
    if (QAction* action = frame->Action(kIdOverlay)) action->setEnabled(mode_ != tool::ModeSelect);
}

// The bar works on the active view, so its commands are enabled when a view is activated.
void CPlexaView::EnableControlBarCommands() {
    CMainFrame* frame = Frame();
    if (frame == nullptr || frame->ControlBar() == nullptr) return;
    for (const CommandId id : {kIdcGridXY, kIdcGridZX, kIdcGridZY, kIdcGridOff, kIdcZoomIn,
                               kIdcZoomOut, kIdcCameraBack, kIdcCameraPos, kIdcCameraDir,
                               kIdcCameraUp, kIdcLockX, kIdcLockY, kIdcLockZ, kIdcSelect}) {
        frame->ControlBar()->EnableCommand(id, true);
    }
}

void CPlexaView::ShowCursorCoordinates() {
    if (CMainFrame* frame = Frame()) frame->ShowCursorCoordinates(cursor_, locks_);
}

// ------------------------------------------------------------- activation

void CPlexaView::focusInEvent(QFocusEvent* event) {
    QWidget::focusInEvent(event);
    Activate();
}

void CPlexaView::Activate() {
    ViewReferences& refs = References();
    if (refs.active == this) return;
    // A view that has left its document is going; the frame may still list it.
    const std::vector<CPlexaView*>& views = document_.Views();
    // Comes before refs.active is changed, so a view on its way out can never become the active
    // one.
    if (std::find(views.begin(), views.end(), this) == views.end()) return;
    // Kept to find out below whether the document changes too.
    const CPlexaView* previous = refs.active;
    refs.active = this;
    ComputeCursorAxes();
    CMainFrame* frame = Frame();
    // The active tool and the list of coordinate systems belong to the document, so they are
    // refreshed only when the previous view showed another document or there was none.
    if (previous == nullptr || &previous->document_ != &document_) {
        if (frame != nullptr) {
            const std::uint16_t index = document_.Tools().ActiveToolIndex();
            frame->MarkTool(index == kNoTool ? 0 : 1, index == kNoTool ? 0 : index);
        }
        document_.FillCoorSysList();
    }
    document_.SetCurrentCoorSys(coorSys_);
    ShowCursorCoordinates();
    if (frame != nullptr) frame->CheckGridButton(static_cast<int>(gridPlane_));
    EnableControlBarCommands();
    // Has to follow the change of refs.active, because for an inactive view this call does
    // nothing.
    UpdateCommandStates();
    if (tool::Tool* active = document_.Tools().GetActiveTool()) {
        const ToolHost::ToolCall call(document_.Tools());
        EnsureCamera(false);
        // The tool gets a copy, so whatever it writes there does not move the view's cursor.
        Vec cursor = cursor_;
        active->OnBaseViewChange(coorSys_, overlay_, static_cast<tool::Mode>(mode_), cursor);
    }
}

// ----------------------------------------------------------------- cursor

void CPlexaView::ComputeCursorAxes() {
    EnsureCamera(false);
    const geometry::Handle coorSys = coorSys_;
    // The qualifier is needed: inside the class the plain name finds this method, not the free
    // function. The callback reports a line that cannot be projected as false.
    axes_ = editor::ComputeCursorAxes(
        camera_.Current(), locks_, [coorSys](const Vec& from, const Vec& to, float out[4]) {
            return Get3DLine(coorSys, from, to, &out[0], &out[1], &out[2], &out[3]) ==
                   geometry::kOk;
        });
}

// Appends three guide lines and a marker; callers clear the list first. For a cursor at (40,60,30)
// the lines run from (40,0,0) to (40,0,30), on to (0,0,30), and from (40,0,30) up to the cursor.
// They show its place on the floor y = 0 and its height above it.
void CPlexaView::BuildCursorSegments(std::vector<platform::Rect>& list) {
    EnsureCamera(false);
    const float cx = cursor_.X();
    const float cy = cursor_.Y();
    const float cz = cursor_.Z();
    const Vec ends[3][2] = {
        {{cx, 0, 0}, {cx, 0, cz}}, {{cx, 0, cz}, {0, 0, cz}}, {{cx, 0, cz}, {cx, cy, cz}}};
    for (const auto& e : ends) {
        float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
        // A line that cannot be projected is left out by itself; the others are still drawn.
        if (Get3DLine(coorSys_, e[0], e[1], &x0, &y0, &x1, &y1) != geometry::kOk) continue;
        list.push_back({Pixel(x0), Pixel(y0), Pixel(x1), Pixel(y1)});
    }
    float x = 0, y = 0;
    // The marker needs the cursor point itself in view, while the guide lines may be visible
    // without it.
    if (Get3DPoint(coorSys_, cursor_, &x, &y) != geometry::kOk) return;
    // A whole factor for the marker on scaled screens: ratio 1.25 gives 1 and 1.5 gives 2.
    const int scale = static_cast<int>(std::lround(devicePixelRatioF()));
    for (const platform::Rect& arm : MarkerSegments({Pixel(x), Pixel(y)}, scale)) {
        list.push_back(arm);
    }
}

// Draws the cursor or, if it is on the surface already, removes it. The segment list must not
// change between the two calls, or traces stay behind.
void CPlexaView::DrawCursorXor() {
    if (surface_.isNull()) return;
    platform::ImageDc dc(surface_);
    dc.SelectPen(platform::SolidPen(kCursorColour));
    dc.SetDrawMode(platform::DrawMode::kXor);
    DrawSegments(dc, cursorSegments_);
    update();
}

void CPlexaView::MoveCursor(bool useThirdAxis, const Vec* position) {
    // Erases the cursor with the old segments, so it has to run before the list is cleared below.
    DrawCursorXor();
    if (position != nullptr) {
        cursor_ = *position;
    } else {
        // Without a given position, the last mouse motion in dx_ and dy_ is turned into a step
        // along the cursor axes. useThirdAxis is set while the right button is held.
        cursor_ += CursorMotion(axes_, useThirdAxis, dx_, dy_);
    }
    cursorSegments_.clear();
    BuildCursorSegments(cursorSegments_);
    DrawCursorXor();
}

void CPlexaView::PlaceCursor(const Vec& position) {
    MoveCursor(false, &position);
    ShowCursorCoordinates();
}

void CPlexaView::DrawSelectionRect(platform::DeviceContext* given) {
    std::unique_ptr<platform::ImageDc> own;
    // Paint passes its own context, which may belong to a printed picture. Without one, the
    // rectangle is drawn straight into the surface and the window is told to update.
    if (given == nullptr) {
        if (surface_.isNull()) return;
        own = std::make_unique<platform::ImageDc>(surface_);
        given = own.get();
        update();
    }
    platform::DeviceContext& dc = *given;
    const platform::Pen pen = dc.SelectPen(platform::DottedPen(platform::kWhite));
    const platform::DrawMode mode = dc.SetDrawMode(platform::DrawMode::kXor);
    // With a transparent background the gaps of the dotted pen leave the picture as it is.
    const platform::BackgroundMode background =
        dc.SetBackgroundMode(platform::BackgroundMode::kTransparent);
    const platform::Rect& r = selection_;
    // A closed loop of four lines. Each leaves out its end point, where the next one starts, so a
    // corner is not inverted twice.
    dc.MoveTo({r.left, r.top});
    dc.LineTo({r.right, r.top});
    dc.LineTo({r.right, r.bottom});
    dc.LineTo({r.left, r.bottom});
    dc.LineTo({r.left, r.top});
    dc.SetBackgroundMode(background);
    dc.SetDrawMode(mode);
    dc.SelectPen(pen);
}

// ------------------------------------------------------------------ mouse

void CPlexaView::SendToolEvent(tool::Redraw (tool::Tool::*handler)(Vec&) noexcept) {
    const CPlexaView* operation = document_.OperationView();
    // While a tool operation runs in one view, the others send it no events.
    if (operation != nullptr && operation != this) return;
    tool::Tool* const active = document_.Tools().GetActiveTool();
    if (active == nullptr) return;
    const ToolHost::ToolCall call(document_.Tools());
    EnsureCamera(false);
    Vec cursor = cursor_;
    const tool::Redraw result = (active->*handler)(cursor);
    // The 0 addresses the views that show the active view's coordinate system, except for the
    // requests that every view accepts.
    if (result != tool::RedrawNone) document_.UpdateViews(result, 0);
}

void CPlexaView::mousePressEvent(QMouseEvent* event) {
    // The middle button is handled first; once it is taken, neither tools nor camera modes see the
    // event.
    if (MiddleButtonDown(event)) return;
    const platform::Point at = DevicePoint(event);
    if (event->button() == Qt::LeftButton) {
        LeftButtonDown(at.x, at.y);
    } else if (event->button() == Qt::RightButton) {
        rightButton_ = 1;
        if (mode_ == tool::ModeFlight) {
            flightSpeed_ = 0;
            flightClock_.invalidate();
            // Stops a timer that may still run, so a repeated press does not leave two of them
            // driving the flight.
            killTimer(flightTimer_);
            // With interval 0 the timer fires whenever the event loop gets to it, so the flight
            // steps as fast as the pictures are made.
            flightTimer_ = startTimer(0);
        }
    }
    QWidget::mousePressEvent(event);
}

void CPlexaView::LeftButtonDown(int x, int y) {
    grabMouse();
    setCursor(Qt::BlankCursor);
    // Moves and the release are ignored unless this is set, so a drag always starts with a button
    // press in this view.
    captured_ = 1;
    pointer_.Start({0, 0, surface_.width(), surface_.height()}, {x, y});
    switch (mode_) {
        case tool::ModeEdit: {
            const CPlexaView* operation = document_.OperationView();
            if (operation != nullptr && operation != this) {
                document_.ShowStatus(EditorQString(kStrFinishInOwnCoorSys));
            } else {
                SendToolEvent(&tool::Tool::OnButtonDown);
            }
            break;
        }
        case tool::ModeView:
        case tool::ModeFlight:
            // The drag changes the live camera, so that has to start from the one now shown.
            camera_.live = camera_.Current();
            pivot_ = mode_ == tool::ModeView ? SelectionCentre() : std::nullopt;
            if (mode_ == tool::ModeFlight) {
                collision_ = 0;
                CoorSysInfotag info{};
                flightSign_ = QryCoorSys(coorSys_, &info) == geometry::kOk &&
                                      info.flags == kCoorSysDocumentTop
                                  ? -1
                                  : 1;
                // The first flight step needs a camera to return to if it collides.
                savedCamera_ = camera_.live;
            }
            break;
        case tool::ModeSelect:
            dragStart_ = {x, y};
            // Removes the previous rectangle before its coordinates are overwritten. The new one
            // has no size yet, but drawing it keeps the calls paired for the first move.
            DrawSelectionRect(nullptr);
            selection_ = {x, y, x, y};
            DrawSelectionRect(nullptr);
            break;
        default: break;
    }
}

void CPlexaView::mouseMoveEvent(QMouseEvent* event) {
    if (MiddleButtonMove(event)) return;
    const platform::Point at = DevicePoint(event);
    PointerMove(at.x, at.y);
    QWidget::mouseMoveEvent(event);
}

// Undoes the step whose render hit something: back to the camera saved before it, with a beep.
// Returns whether there was anything to undo.
bool CPlexaView::RestoreAfterCollision() {
    if (collision_ == 0) return false;
    camera_.live = savedCamera_;
    collision_ = 0;
    platform::MessageBeep(platform::kMbIconExclamation);
    return true;
}

void CPlexaView::Steer() {
    // Restoring comes before saving. In the other order the colliding camera would itself be
    // saved, and there would be no way back.
    RestoreAfterCollision();
    savedCamera_ = camera_.live;
    editor::Steer(camera_.live, dx_, dy_, flightSign_);
}

void CPlexaView::PointerMove(int x, int y) {
    if (captured_ == 0) return;
    const platform::Point motion = pointer_.Move({x, y});
    // Kept in members because MoveCursor reads the last motion from there.
    dx_ = motion.x;
    dy_ = motion.y;
    switch (mode_) {
        case tool::ModeEdit:
            MoveCursor(rightButton_ != 0, nullptr);
            ShowCursorCoordinates();
            SendToolEvent(&tool::Tool::OnMouseMove);
            break;
        case tool::ModeView:
            OrbitLive(dx_, dy_, rightButton_ != 0);
            // Stores the step without pushing it; the release of the button pushes the finished
            // camera.
            camera_.Store();
            AfterCameraChange();
            break;
        case tool::ModeFlight:
            Steer();
            // With the right button down the flight timer stores and draws the camera, so steering
            // only changes the live one. Drawing here as well would render twice.
            if (rightButton_ == 0) {
                camera_.Store();
                AfterCameraChange();
            }
            break;
        case tool::ModeSelect:
            DrawSelectionRect(nullptr);
            selection_ = DragRectangle(dragStart_, {x, y});
            DrawSelectionRect(nullptr);
            break;
        default: break;
    }
    // Moves the system pointer when the drag reaches a point to wrap from, so a drag is not
    // stopped by the window's edge. Qt expects logical units: x = 300 at ratio 1.5 becomes 200.
    if (const std::optional<platform::Point> to = pointer_.Wrap()) {
        const double ratio = devicePixelRatioF();
        QCursor::setPos(mapToGlobal(QPointF(to->x / ratio, to->y / ratio)).toPoint());
    }
}

void CPlexaView::mouseReleaseEvent(QMouseEvent* event) {
    if (MiddleButtonUp(event)) return;
    const platform::Point at = DevicePoint(event);
    if (event->button() == Qt::LeftButton) {
        LeftButtonUp(at.x, at.y);
    } else if (event->button() == Qt::RightButton) {
        rightButton_ = 0;
        if (mode_ == tool::ModeFlight) {
            killTimer(flightTimer_);
            // Back to 0, which timerEvent takes as no flight timer.
            flightTimer_ = 0;
        }
    }
    QWidget::mouseReleaseEvent(event);
}

void CPlexaView::LeftButtonUp(int x, int y) {
    if (captured_ == 0) return;
    const platform::Point motion = pointer_.Move({x, y});
    dx_ = motion.x;
    dy_ = motion.y;
    MoveCursor(rightButton_ != 0, nullptr);
    ShowCursorCoordinates();
    // Ends the drag before the tool or the repaint runs, so a move event that arrives meanwhile is
    // ignored.
    captured_ = 0;
    unsetCursor();
    releaseMouse();
    switch (mode_) {
        case tool::ModeEdit: SendToolEvent(&tool::Tool::OnButtonUp); break;
        case tool::ModeView:
        // Records the camera reached at the end of the drag, which the moves had only stored.
        case tool::ModeFlight: PushCamera(); break;
        default: break;
    }
}

void CPlexaView::timerEvent(QTimerEvent* event) {
    if (event->timerId() == flightTimer_ && flightTimer_ != 0) {
        FlightTick();
        return;
    }
    QWidget::timerEvent(event);
}

// One step of the flight: undo a collision of the last picture, save the camera, advance, then
// store and render. A collision in this render is found by the next tick or the next steering
// move.
void CPlexaView::FlightTick() {
    RestoreAfterCollision();
    savedCamera_ = camera_.live;
    FlightStepNow();
    camera_.Store();
    AfterCameraChange();
}

void CPlexaView::mouseDoubleClickEvent(QMouseEvent* event) {
    // Not the base handling: Qt's would turn the double click into a second
    // button down.
    if (event->button() == Qt::LeftButton) {
        const platform::Point at = DevicePoint(event);
        SnapToVertex(at.x, at.y);
    }
}

void CPlexaView::SnapToVertex(int x, int y) {
    EnsureCamera(false);
    const bool rendered = References().rendered == this;
    NearestVertex nearest(static_cast<float>(x), static_cast<float>(y));
    CoorSysInfotag coorSys{};
    if (QryCoorSys(coorSys_, &coorSys) != geometry::kOk) return;
    for (geometry::Handle object = coorSys.firstObject; object != 0;) {
        ObjectInfotag info{};
        if (QryObject(object, &info) != geometry::kOk) break;
        for (geometry::Handle vertex = info.firstVertex; vertex != 0;) {
            VertInfotag v{};
            const geometry::Status status = QryVertex(object, vertex, &v);
            // A vertex reported as not visible still goes on to the projection below. Any other
            // failure ends the walk through this object, since the link to the next vertex cannot
            // be relied on.
            if (status != geometry::kOk && status != geometry::kErrNotVisible) break;
            float sx = 0, sy = 0;
            bool visible = false;
            // Cached screen positions count only if the last render was this view's; otherwise the
            // vertex is projected with the current camera.
            if (rendered && status == geometry::kOk) {
                sx = static_cast<float>(v.screenX);
                sy = static_cast<float>(v.screenY);
                visible = true;
            } else {
                visible = Get3DPoint(coorSys_, v.position, &sx, &sy) == geometry::kOk;
            }
            if (visible) nearest.Offer(sx, sy, v.position);
            vertex = v.nextVertex;
        }
        object = info.nextObject;
    }
    // With no vertex in view the cursor stays where it is.
    if (!nearest.Found()) return;
    const Vec candidate = nearest.Position();
    MoveCursor(false, &candidate);
    ShowCursorCoordinates();
    // The tool hears of the jump as if the mouse had moved the cursor there.
    SendToolEvent(&tool::Tool::OnMouseMove);
    // The cursor has already moved to the nearest vertex; the box only tells the user that it was
    // not close to the click.
    if (nearest.TooFar()) {
        platform::ShowMessageBox(this, EditorString(kStrNoVertexHere), EditorString(kStrAppTitle),
                                 platform::kMbOk | platform::kMbIconQuestion);
    }
}

// ------------------------------------------------------- image and printing

void CPlexaView::SaveImageAs() {
    if (renderedImage_ == nullptr) {
        platform::ShowMessageBox(this, EditorString(kStrNothingRendered),
                                 EditorString(kStrAppTitle),
                                 platform::kMbOk | platform::kMbIconExclamation);
        return;
    }
    QFileDialog dialog(this);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    // Added by the dialog when the typed name has no suffix, so "scene" becomes "scene.bmp".
    dialog.setDefaultSuffix(QStringLiteral("bmp"));
    dialog.setNameFilters(NameFilters(EditorString(kStrImageFilter)));
    dialog.setOption(QFileDialog::ReadOnly, false);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return;
    SaveImageTo(dialog.selectedFiles().front().toStdString());
}

void CPlexaView::SaveImageTo(const std::filesystem::path& path) {
    // Checked here too, because this method can be called without going through the dialog.
    if (renderedImage_ == nullptr) {
        platform::ShowMessageBox(this, EditorString(kStrNothingRendered),
                                 EditorString(kStrAppTitle),
                                 platform::kMbOk | platform::kMbIconExclamation);
        return;
    }
    if (WriteImageFile(path, *renderedImage_) == SaveImageResult::kCannotCreate) {
        platform::ShowMessageBox(this, EditorString(kStrCannotWrite), EditorString(kStrAppTitle),
                                 platform::kMbOk | platform::kMbIconExclamation);
    }
}

QImage CPlexaView::PrintedPicture() {
    QImage picture(surface_.size(), QImage::Format_RGB32);
    // The surface, and with it the picture, is null before the first resize. The caller then
    // receives a null image.
    if (picture.isNull()) return picture;
    picture.fill(Qt::black);
    platform::ImageDc dc(picture);
    // Paint leaves request_ at RedrawNone, so a request still waiting for the window is put aside
    // and restored afterwards. Printing itself uses RedrawNone and so starts from the last
    // rendered picture.
    const std::uint32_t pending = request_;
    request_ = tool::RedrawNone;
    Paint(dc);
    request_ = pending;
    return picture;
}

void CPlexaView::PrintOn(QPaintDevice& page) {
    // The window's own paint, in device pixels, then enlarged onto the page:
    // the masks and the engine image have the window's device size.
    const QImage picture = PrintedPicture();
    QPainter painter(&page);
    // The viewport is the whole drawing area of the page in the printer's own units.
    DrawPictureOnPage(painter, picture, painter.viewport());
}

void CPlexaView::Print(bool preview) {
    const auto printOn = [this](QPrinter* printer) { PrintOn(*printer); };
    // Declared before the dialogs, which keep a pointer to it, so it is destroyed after them.
    QPrinter printer(QPrinter::HighResolution);
    if (preview) {
        QPrintPreviewDialog dialog(&printer, this);
        // The preview asks for its page through this signal, possibly several times, and each
        // request paints the picture again.
        connect(&dialog, &QPrintPreviewDialog::paintRequested, this, printOn);
        dialog.exec();
        return;
    }
    QPrintDialog dialog(&printer, this);
    if (dialog.exec() == QDialog::Accepted) printOn(&printer);
}

}  // namespace editor
