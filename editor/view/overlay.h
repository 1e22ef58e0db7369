#pragma once

#include "view/segment_list.h"
#include "view/view_overlay.h"

#include <geometry/records.h>
#include <platform/draw_types.h>

#include <cstdint>
#include <functional>
#include <memory>

namespace editor {

inline constexpr platform::ColorRef kOverlayYellow = platform::Rgb(200, 200, 0);
inline constexpr platform::ColorRef kOverlayRed = platform::Rgb(255, 0, 0);

// Grid planes and styles as the view keeps them.
inline constexpr std::uint32_t kGridZx = 0;  // y = 0
inline constexpr std::uint32_t kGridZy = 1;  // x = 0
inline constexpr std::uint32_t kGridXy = 2;  // z = 0
inline constexpr std::uint32_t kGridNone = 3;
inline constexpr std::uint32_t kGridPoints = 0;
inline constexpr std::uint32_t kGridLines = 1;
inline constexpr std::uint32_t kGridDotted = 2;

// A pseudo-random whole number from 0 to 32767.
using OverlayRandom = std::function<int()>;

// The overlay of one view: draws the axes, the grid and every object's
// wireframe into the view's object mask and the selected edges and vertices
// into its selection mask (drawn pixels 1), lays both over the picture in
// yellow and red, and keeps the highlight lists (yellow and red) that
// outline the document's wireframe objects in exclusive-or. Owns the
// highlight lists; the masks are the view's.
class SceneOverlay final : public ViewOverlay {
   public:
    // `random` shortens dotted grid lines; by default the C library's.
    explicit SceneOverlay(OverlayRandom random = {});

    // RedrawFull, RedrawOverlay and RedrawOverlayAll, with the overlay on.
    void Rebuild(const OverlayFrame& frame, ViewMasks& masks) override;
    // The context's text and background colours are kept.
    void Composite(platform::DeviceContext& dc, const ViewMasks& masks) override;
    // RedrawHighlight: erases the old lists from `dc` (exclusive-or) and collects
    // the new ones; the paint's next step draws them (DrawHighlight).
    bool ReplaceHighlight(platform::DeviceContext& dc, const OverlayFrame& frame) override;
    bool HasHighlight() const override { return yellow_ != nullptr; }
    void DropHighlight() override;
    // The yellow list in yellow, the red one in red, solid, in exclusive-or;
    // the context's pen and drawing mode are kept.
    void DrawHighlight(platform::DeviceContext& dc) override;

    const CSegmentList* HighlightYellow() const { return yellow_.get(); }
    const CSegmentList* HighlightRed() const { return red_.get(); }

   private:
    struct Wireframe;

    void DrawAxes(platform::DeviceContext& mask, geometry::Handle coorSys);
    void DrawGrid(platform::DeviceContext& mask, geometry::Handle coorSys, std::uint32_t plane,
                  std::uint32_t style);
    void DrawObjects(const OverlayFrame& frame, ViewMasks& masks);
    // Appends an object's outline to the four lists. `full`: the masks'
    // rules (solid or dotted by patch flag, the engine's cached positions);
    // otherwise the highlight's (objects of 300 vertices or more get vertex
    // marks only). `rendered` says whether the cached positions are this
    // view's; a full collection renders first when they are not.
    void CollectWireframe(const OverlayFrame& frame, bool& rendered, geometry::Handle object,
                          const Wireframe& lists, bool full);

    OverlayRandom random_;
    std::unique_ptr<CSegmentList> yellow_;
    std::unique_ptr<CSegmentList> red_;
};

}  // namespace editor
