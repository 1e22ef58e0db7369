#pragma once

#include "app/commands.h"
#include "view/busy_cursor.h"
#include "view/drag_pointer.h"
#include "view/navigation.h"
#include "view/view_camera.h"
#include "view/view_interaction.h"
#include "view/view_masks.h"

#include <geometry/records.h>
#include <maths/maths.h>
#include <platform/draw_types.h>
#include <tool/host_messages.h>
#include <tool/tool.h>

#include <QElapsedTimer>
#include <QImage>
#include <QWidget>

#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <vector>

namespace platform {
class DeviceContext;
}

namespace editor {

class CCameraSetupDialog;
class CMainFrame;
class CPlexaDoc;
class ViewOverlay;
struct ViewReferences;

// A view of one coordinate system of a scene document inside its child
// frame. It draws into a retained image of its client size through the
// platform's device context and shows that image when Qt paints, so the
// exclusive-or layers (cursor, selection rectangle, highlight) can be drawn
// again to remove them. Owns its camera state, masks, overlay layer, the
// engine image it last rendered and the Camera Setup dialog; the camera
// arithmetic, history and interaction maths live in ViewCamera and
// view_interaction.h.
class CPlexaView : public QWidget {
    Q_OBJECT

   public:
    CPlexaView(CPlexaDoc& document, QWidget* parent);
    ~CPlexaView() override;

    CPlexaDoc& Document() const { return document_; }

    std::uint32_t CoorSys() const { return coorSys_; }
    std::uint16_t Overlay() const { return overlay_; }
    std::uint32_t MouseMode() const { return mode_; }
    Vec Cursor() const { return cursor_; }
    std::uint32_t GridPlane() const { return gridPlane_; }
    std::uint32_t GridStyle() const { return gridStyle_; }
    std::uint32_t PendingRequest() const { return request_; }
    bool Collided() const { return collision_ != 0; }
    const std::array<bool, 3>& Locks() const { return locks_; }
    const CursorAxes& Axes() const { return axes_; }
    const platform::Rect& SelectionRect() const { return selection_; }
    const BitmapInfotag* RenderedImage() const { return renderedImage_; }
    const ViewMasks& Masks() const { return masks_; }
    ViewCamera& CameraState() { return camera_; }
    // The retained window image Qt shows.
    const QImage& Surface() const { return surface_; }

    // Modes 0 to 2 as their commands; others (Flight among them) are ignored.
    void SetMode(std::uint32_t mode);
    void PlaceCursor(const Vec& position);
    void EnsureCamera(bool force);
    // A change reported by the document: the redraw pair (value, coordinate
    // system or 0 for the active view's).
    void OnUpdate(std::uint32_t value, std::uint32_t extra);
    // The last notification received, accepted or not.
    std::uint32_t LastUpdateValue() const { return lastUpdate_[0]; }
    std::uint32_t LastUpdateExtra() const { return lastUpdate_[1]; }
    // Menu, toolbar and control bar commands the view answers; false for others.
    bool OnCommand(CommandId id);
    // Image Save As to a chosen file (the command shows the dialog first).
    void SaveImageTo(const std::filesystem::path& path);
    // Activation as when the view receives the keyboard focus.
    void Activate();

    void RenderImage();
    void ComputeCursorAxes();
    void MoveCursor(bool useThirdAxis, const Vec* position);
    void BuildCursorSegments(std::vector<platform::Rect>& list);
    void DrawSelectionRect(platform::DeviceContext* dc);
    // A paint on any device context (the window's retained image, a
    // printer), in the order the pending redraw value asks for.
    void Paint(platform::DeviceContext& dc);
    // Paints now into the retained image and schedules it to be shown.
    void PaintNow();
    void Print(bool preview);
    // The paint Print puts on a page: the same layers as the window, at the
    // window's size.
    QImage PrintedPicture();
    // One page with the printed picture, as large as the page allows.
    void PrintOn(QPaintDevice& page);

    std::array<unsigned char, tool::kToolViewDataSize> toolViewData{};

   protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void timerEvent(QTimerEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

   private:
    ViewReferences& References() const;
    CMainFrame* Frame() const;
    void LeftButtonDown(int x, int y);
    void PointerMove(int x, int y);
    void LeftButtonUp(int x, int y);
    void SnapToVertex(int x, int y);
    void Steer();
    void FlightTick();
    void AfterCameraChange();
    void PushCamera();
    void Repaint(std::uint32_t request);
    void SetOverlayAndRepaint(std::uint16_t overlay);
    void ChangeMode(std::uint32_t mode);
    void SelectInRect(bool deselect);
    void SaveImageAs();
    void ShowCursorCoordinates();
    void UpdateCommandStates();
    void EnableControlBarCommands();
    void SendToolEvent(tool::Redraw (tool::Tool::*handler)(Vec&) noexcept);
    void DrawSegments(platform::DeviceContext& dc, const std::vector<platform::Rect>& list);
    void DrawCursorXor();
    bool RestoreAfterCollision();

    // Navigation beyond the modes, in plexa_view_navigation.cpp. Window
    // positions are device pixels throughout, as the picture is.
    platform::Point DevicePoint(const QMouseEvent* event) const;
    void ResizeSurface(const QSize& size);
    bool NavigationCommand(CommandId id);
    bool MiddleButtonDown(const QMouseEvent* event);
    bool MiddleButtonMove(const QMouseEvent* event);
    bool MiddleButtonUp(const QMouseEvent* event);
    // The orbit of a View Mode or middle-button drag step on the live camera.
    void OrbitLive(int dx, int dy, bool rightButton);
    std::optional<Vec> SelectionCentre() const;
    void FitCamera(const Box& box);
    void ChangeFlightPace(int steps);
    void FlightStepNow();

    CPlexaDoc& document_;  // outlives its views: it goes when the last one does
    std::uint32_t coorSys_ = 0;
    ViewCamera camera_;
    std::uint32_t gridPlane_ = 0;
    std::uint32_t gridStyle_ = 2;
    // Pointer state of a drag.
    DragPointer pointer_;
    int dx_ = 0;
    int dy_ = 0;
    std::uint16_t captured_ = 0;
    std::uint16_t rightButton_ = 0;
    ViewMasks masks_;
    BitmapInfotag* renderedImage_ = nullptr;  // the engine's; released with DeleteRenBitmap
    CursorAxes axes_;
    std::uint32_t request_ = tool::RedrawFull;
    std::unique_ptr<ViewOverlay> overlayLayer_;
    // Window ends of the cursor's leader lines, as (x0, y0, x1, y1).
    std::vector<platform::Rect> cursorSegments_;
    platform::Point dragStart_;
    platform::Rect selection_;
    std::unique_ptr<CCameraSetupDialog> cameraDialog_;
    std::array<bool, 3> locks_{};
    int flightTimer_ = 0;  // Qt's timer id while flying, else 0
    float flightSpeed_ = 0;
    int flightSign_ = 1;
    std::uint16_t collision_ = 0;
    Camera savedCamera_;
    Vec cursor_;
    std::uint16_t overlay_ = 1;
    std::uint32_t mode_ = tool::ModeEdit;
    QImage surface_;
    std::uint32_t lastUpdate_[2] = {tool::RedrawNone, 0};
    bool repaintPending_ = true;  // the first display paints the initial RedrawFull
    bool middleDrag_ = false;
    bool middlePans_ = false;  // Shift was held when the middle button went down
    platform::Point middleLast_;
    bool orbitSelection_ = false;
    std::optional<Vec> pivot_;  // the selection's centre for this drag, when orbiting about it
    FlightPace flightPace_;
    // The history entry and camera of the last wheel zoom: zooming goes on
    // in that entry while nothing else moved the camera.
    struct WheelTurn {
        std::uint16_t index;
        Camera camera;
    };
    std::optional<WheelTurn> wheelTurn_;
    QElapsedTimer flightClock_;  // since the previous flight step
    BusyCursor busy_;
};

}  // namespace editor
