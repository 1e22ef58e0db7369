/*
 * Draws the yellow and red wireframe that lies over the rendered scene, in two independent ways.
 * Rebuild draws axes, grid and object edges in white into two masks, one for plain and one for
 * selected parts, and Composite later lays these masks over a picture in their colours. The
 * highlight instead keeps its segments in two lists and draws them with exclusive-or, so drawing
 * them a second time removes them. Both ways gather their segments through CollectWireframe, whose
 * `full` argument tells them apart. The highlight must be drawn an even number of times before its
 * lists are dropped, or its traces stay in the picture.
 */
#include "view/overlay.h"

#include "document/plexa_doc.h"
#include "document/selection.h"
#include "document/user_data.h"
#include "view/view_masks.h"

#include <geometry/engine.h>
#include <platform/device_context.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <new>
#include <utility>

namespace editor {

using platform::ColorRef;
using platform::DeviceContext;
using platform::kBlack;
using platform::kWhite;

// The four lists one object's wireframe goes into; the highlight passes the
// same list twice for plain and twice for selected.
struct SceneOverlay::Wireframe {
    // These are references, so the lists must outlive the struct; both users keep it and the lists
    // in the same function.
    CSegmentList& plainSolid;
    CSegmentList& plainDotted;
    CSegmentList& selectedSolid;
    CSegmentList& selectedDotted;
};

namespace {

constexpr std::size_t kMaskListHint = 600;
constexpr std::size_t kHighlightListHint = 200;
// From this many vertices on, a highlighted object shows vertex marks only.
constexpr std::uint32_t kLargeObjectVertices = 300;
constexpr float kAxisHalf = 500;  // each axis runs from -500 to +500
// Twenty lines a step of 50 apart, starting at -500, end at 450: the line at +500 is not drawn.
constexpr int kGridCount = 20;
constexpr float kGridHalf = 500;
constexpr float kGridStep = 50;
// A 15-bit random number divided by this gives a shortening of 0 to 6 pixels.
constexpr int kShorteningDivisor = 5461;

// Window positions of visible points lie inside the image; clamping only
// keeps the conversion defined.
int Trunc(float v) { return static_cast<int>(std::clamp(v, -32768.0f, 32767.0f)); }

struct GridLine {
    Vec from;
    Vec to;
};

// The first family (stepping along the first coordinate named by the plane)
// comes before the second.
std::array<GridLine, 2 * kGridCount> GridLines(std::uint32_t plane) {
    // The first family fills entries 0 to 19 and the second 20 to 39. DrawGrid walks the array in
    // this order and draws its random numbers as it goes, so reordering would change which line
    // gets which shortening.
    std::array<GridLine, 2 * kGridCount> lines{};
    const float h = kGridHalf;
    for (int i = 0; i < kGridCount; ++i) {
        const float a = -h + kGridStep * static_cast<float>(i);
        GridLine& first = lines[static_cast<std::size_t>(i)];
        GridLine& second = lines[static_cast<std::size_t>(kGridCount + i)];
        switch (plane) {
            case kGridZx:
                first = {{-h, 0, a}, {h, 0, a}};
                second = {{a, 0, h}, {a, 0, -h}};
                break;
            case kGridZy:
                first = {{0, -h, a}, {0, h, a}};
                second = {{0, a, h}, {0, a, -h}};
                break;
            // Each plane value other than the two above gives the grid in the x-y plane.
            default:
                first = {{a, -h, 0}, {a, h, 0}};
                second = {{h, a, 0}, {-h, a, 0}};
                break;
        }
    }
    return lines;
}

// The point grid sits one step along the first family's stepping direction.
Vec GridPoint(std::uint32_t plane, int i, int j) {
    // `a` runs from -500 to 450 and `b`, because of the i + 1, from -450 to 500: i = 0, j = 0 on
    // the zx plane gives (-500, 0, -450).
    const float a = -kGridHalf + kGridStep * static_cast<float>(j);
    const float b = -kGridHalf + kGridStep * static_cast<float>(i + 1);
    switch (plane) {
        case kGridZx: return {a, 0, b};
        case kGridZy: return {0, a, b};
        default: return {b, a, 0};
    }
}

bool HasSolidEdges(geometry::Handle object, geometry::Handle patch) {
    // An edge may lack a patch on one side, which shows as handle 0. That and a failed query both
    // count as not solid, so the edge is dotted unless its other patch says otherwise.
    if (patch == 0) return false;
    PatchInfotag info{};  // room 0: no vertex list
    if (QryPatch(object, patch, &info) != geometry::kOk) return false;
    return (info.patchFlags & kPatchSolidEdges) != 0;
}

bool IsMarked(const UserDataChains& chains, geometry::Handle object, geometry::Handle item,
              HandleType kind) {
    // Handle 0 stands for a missing patch and is never marked. Otherwise any entry under the
    // editor's owner key counts as a mark, whatever it holds.
    return item != 0 && chains.Find(object, item, kind, kEditorOwner) != nullptr;
}

// AND makes the drawn pixels black, OR then gives them the colour.
void LayMask(DeviceContext& dc, const platform::MemoryDc& mask, platform::Size size,
             ColorRef color) {
    // The two colours decide what the mask's drawn and undrawn pixels become during the copy. Here
    // drawn ones turn black and the rest white, so the AND clears the line and keeps the picture
    // around it.
    dc.SetBackgroundColor(kBlack);
    dc.SetTextColor(kWhite);
    dc.BitBlt({0, 0}, size, mask, {0, 0}, platform::RasterOp::kAnd);
    // Now drawn pixels carry the colour and the rest are black. The OR fills the cleared line and
    // changes nothing elsewhere; without the AND before it, the colour would mix with the picture.
    dc.SetBackgroundColor(color);
    dc.SetTextColor(kBlack);
    dc.BitBlt({0, 0}, size, mask, {0, 0}, platform::RasterOp::kOr);
}

// Both pens are white because a mask records only where something is drawn; the colour is added in
// Composite.
void DrawSolidAndDotted(DeviceContext& mask, const CSegmentList& solid,
                        const CSegmentList& dotted) {
    {
        const platform::ScopedPen pen(mask, platform::SolidPen(kWhite));
        solid.Draw(mask);
    }
    const platform::ScopedPen pen(mask, platform::DottedPen(kWhite));
    dotted.Draw(mask);
}

}  // namespace

SceneOverlay::SceneOverlay(OverlayRandom random) : random_(std::move(random)) {
    // An empty function gets the default source, whose range of 0 to 32767 is what
    // kShorteningDivisor expects: 5460 gives 0, 5461 gives 1 and 32767 gives 6. A source passed in
    // should keep to the same range.
    if (!random_) random_ = [] { return std::rand() % 32768; };
}

void SceneOverlay::Rebuild(const OverlayFrame& frame, ViewMasks& masks) {
    platform::MemoryDc& objectMask = masks.ObjectMask();
    platform::MemoryDc& selectionMask = masks.SelectionMask();
    const platform::Rect all{0, 0, masks.Width(), masks.Height()};
    // Black means nothing drawn, so both masks start empty and hold nothing of the previous
    // picture.
    objectMask.FillRect(all, platform::SolidBrush(kBlack));
    selectionMask.FillRect(all, platform::SolidBrush(kBlack));
    // Set again by DrawObjects once a selected segment turns up; while it is 0, Composite leaves
    // out the red pass.
    masks.selectionUsed = 0;

    const platform::Pen objectPen = objectMask.SelectPen(platform::SolidPen(kWhite));
    // With a transparent background the gaps of dotted lines and the space around label letters
    // leave lines already in the mask alone.
    const platform::BackgroundMode objectBackground =
        objectMask.SetBackgroundMode(platform::BackgroundMode::kTransparent);
    const ColorRef objectText = objectMask.SetTextColor(kWhite);
    const platform::Pen selectionPen = selectionMask.SelectPen(platform::SolidPen(kWhite));
    const platform::BackgroundMode selectionBackground =
        selectionMask.SetBackgroundMode(platform::BackgroundMode::kTransparent);

    // Out of memory leaves the masks as far as they got.
    try {
        DrawAxes(objectMask, frame.coorSys);
        // The planes have values below kGridNone, so this one comparison leaves out the grid for
        // kGridNone and anything above it.
        if (frame.gridPlane < kGridNone)
            DrawGrid(objectMask, frame.coorSys, frame.gridPlane, frame.gridStyle);
        DrawObjects(frame, masks);
    } catch (const std::bad_alloc&) {
    }

    objectMask.SelectPen(objectPen);
    objectMask.SetBackgroundMode(objectBackground);
    objectMask.SetTextColor(objectText);
    selectionMask.SelectPen(selectionPen);
    selectionMask.SetBackgroundMode(selectionBackground);
}

void SceneOverlay::DrawAxes(DeviceContext& mask, geometry::Handle coorSys) {
    float ox = 0, oy = 0;
    // The origin is needed only to place the labels: when it is not visible, the axes are still
    // drawn but carry no text.
    const bool originVisible = Get3DPoint(coorSys, Vec(0, 0, 0), &ox, &oy) == geometry::kOk;
    struct Axis {
        Vec direction;
        const char* label;
    };
    static const Axis kAxes[3] = {{{0, 0, 1}, "+z"}, {{0, 1, 0}, "+y"}, {{1, 0, 0}, "+x"}};
    for (const Axis& axis : kAxes) {
        float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
        // Gives the window positions of the part of the axis that can be seen, with the second end
        // towards the positive side. An axis that yields no line is skipped without affecting the
        // others.
        if (Get3DLine(coorSys, axis.direction * -kAxisHalf, axis.direction * kAxisHalf, &x0, &y0,
                      &x1, &y1) != geometry::kOk) {
            continue;
        }
        mask.MoveTo({Trunc(x0), Trunc(y0)});
        mask.LineTo({Trunc(x1), Trunc(y1)});
        if (originVisible) {
            // The label sits 85 percent of the way from the origin to the visible positive end,
            // then 4 pixels right and down: an origin at 100 and an end at 300 give 274.
            const int labelX = static_cast<int>((x1 - ox) * 0.85 + ox) + 4;
            const int labelY = static_cast<int>((y1 - oy) * 0.85 + oy) + 4;
            mask.TextOut({labelX, labelY}, axis.label);
        }
    }
}

void SceneOverlay::DrawGrid(DeviceContext& mask, geometry::Handle coorSys, std::uint32_t plane,
                            std::uint32_t style) {
    if (style == kGridPoints) {
        for (int i = 0; i < kGridCount; ++i) {
            for (int j = 0; j < kGridCount; ++j) {
                float x = 0, y = 0;
                // Each of the 400 points is projected on its own, and one that is not visible
                // leaves out just itself.
                if (Get3DPoint(coorSys, GridPoint(plane, i, j), &x, &y) != geometry::kOk) continue;
                mask.SetPixel({Trunc(x), Trunc(y)}, kWhite);
            }
        }
        return;
    }
    // An unknown style draws nothing.
    if (style != kGridLines && style != kGridDotted) return;
    const bool dotted = style == kGridDotted;
    const platform::ScopedPen pen(
        mask, dotted ? platform::DottedPen(kWhite) : platform::SolidPen(kWhite));
    for (const GridLine& line : GridLines(plane)) {
        float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
        if (Get3DLine(coorSys, line.from, line.to, &x0, &y0, &x1, &y1) != geometry::kOk) continue;
        if (dotted) {
            // Two random numbers are used for each dotted line that projects, even for one of no
            // length, and none for lines skipped above.
            const int r1 = random_() / kShorteningDivisor;
            const int r2 = random_() / kShorteningDivisor;
            const float dx = x1 - x0;
            const float dy = y1 - y0;
            const float length = std::hypot(dx, dy);
            // A line of no length has no direction to shorten along.
            if (length > 0) {
                // (ux, uy) is one pixel along the line. From (0, 0) to (30, 40) the length is 50
                // and the unit (0.6, 0.8), so a shortening of 5 moves the start to (3, 4); the
                // other end moves the opposite way.
                const float ux = dx / length;
                const float uy = dy / length;
                x0 += ux * static_cast<float>(r1);
                y0 += uy * static_cast<float>(r1);
                x1 -= ux * static_cast<float>(r2);
                y1 -= uy * static_cast<float>(r2);
            }
        }
        mask.MoveTo({Trunc(x0), Trunc(y0)});
        mask.LineTo({Trunc(x1), Trunc(y1)});
    }
}

void SceneOverlay::DrawObjects(const OverlayFrame& frame, ViewMasks& masks) {
    // The four lists serve all objects in turn and are cleared for each one, so an object's
    // segments are drawn once and not again with the next.
    CSegmentList plainSolid(kMaskListHint), plainDotted(kMaskListHint);
    CSegmentList selectedSolid(kMaskListHint), selectedDotted(kMaskListHint);
    const Wireframe lists{plainSolid, plainDotted, selectedSolid, selectedDotted};
    // A local copy that CollectWireframe sets by reference, so the render step runs at most once
    // in the whole walk.
    bool rendered = frame.renderedView;
    const geometry::Handle root = frame.document.Root();
    for (geometry::Handle c = root; c != 0; c = NextCoorSysInWalk(c, root)) {
        CoorSysInfotag info{};
        // A system that cannot be queried is passed over while the walk goes on. A failing object,
        // in contrast, ends its system's list, because the link to the next one is unknown.
        if (QryCoorSys(c, &info) != geometry::kOk) continue;
        for (geometry::Handle o = info.firstObject; o != 0;) {
            ObjectInfotag object{};
            if (QryObject(o, &object) != geometry::kOk) break;
            const geometry::Handle next = object.nextObject;
            plainSolid.Clear();
            plainDotted.Clear();
            selectedSolid.Clear();
            selectedDotted.Clear();
            CollectWireframe(frame, rendered, o, lists, true);
            // The render step may have replaced the mask images: ask for the
            // surfaces again.
            DrawSolidAndDotted(masks.ObjectMask(), plainSolid, plainDotted);
            if (!selectedSolid.IsEmpty() || !selectedDotted.IsEmpty()) {
                masks.selectionUsed = 1;
                DrawSolidAndDotted(masks.SelectionMask(), selectedSolid, selectedDotted);
            }
            o = next;
        }
    }
}

void SceneOverlay::CollectWireframe(const OverlayFrame& frame, bool& rendered,
                                    geometry::Handle object, const Wireframe& lists, bool full) {
    // The cached positions must be this view's before they are used.
    if (full && !rendered && frame.renderFirst) {
        frame.renderFirst();
        rendered = true;
    }
    // The highlight does not use cached positions, even when the view is rendered; it projects
    // every edge anew.
    const bool useCached = full && rendered;
    ObjectInfotag info{};
    if (QryObject(object, &info) != geometry::kOk) return;
    const geometry::Handle coorSys = info.coorSys;
    // Applies to the highlight only: an object with 299 vertices shows its edges, one with 300
    // just its vertex marks. The edge loop then starts at 0 and does not run.
    const bool large = !full && info.vertexCount >= kLargeObjectVertices;
    const UserDataChains& chains = frame.document.Chains();

    for (geometry::Handle e = large ? 0 : info.firstEdge; e != 0;) {
        EdgeInfotag edge{};
        if (QryEdge(object, e, &edge) != geometry::kOk) break;
        // Moves on before any `continue` below; otherwise a skipped edge would be visited forever.
        e = edge.nextEdge;
        const geometry::Handle patchA = edge.patchA;
        const geometry::Handle patchB = edge.patchB;
        // One neighbouring patch with solid edges is enough. For the highlight the answer makes no
        // difference, since solid and dotted share a list, so the patch queries are saved.
        const bool solid = full && (HasSolidEdges(object, patchA) || HasSolidEdges(object, patchB));
        VertInfotag a{}, b{};
        const geometry::Status statusA = QryVertex(object, edge.vertexA, &a);
        const geometry::Status statusB = QryVertex(object, edge.vertexB, &b);
        // A vertex that is not visible still has a usable position, and an edge between two such
        // vertices may cross the picture. Only other failures drop the edge.
        if ((statusA != geometry::kOk && statusA != geometry::kErrNotVisible) ||
            (statusB != geometry::kOk && statusB != geometry::kErrNotVisible)) {
            continue;
        }
        float x0 = a.screenX, y0 = a.screenY, x1 = b.screenX, y1 = b.screenY;
        // Cached window positions count only when both ends are visible; in all other cases the
        // edge is projected from its 3D positions, which also finds the visible part.
        if (!useCached || statusA != geometry::kOk || statusB != geometry::kOk) {
            if (Get3DLine(coorSys, a.position, b.position, &x0, &y0, &x1, &y1) != geometry::kOk)
                continue;
        }
        // An edge belongs to two patches and turns red as soon as either of them is marked.
        const bool selected = IsMarked(chains, object, patchA, HandlePatch) ||
                              IsMarked(chains, object, patchB, HandlePatch);
        CSegmentList& list = selected ? (solid ? lists.selectedSolid : lists.selectedDotted)
                                      : (solid ? lists.plainSolid : lists.plainDotted);
        list.Append(Trunc(x0), Trunc(y0), Trunc(x1), Trunc(y1));
    }

    for (geometry::Handle v = info.firstVertex; v != 0;) {
        VertInfotag vertex{};
        const geometry::Status status = QryVertex(object, v, &vertex);
        if (status != geometry::kOk && status != geometry::kErrNotVisible) break;
        // Must be asked before the next line moves v on to the following vertex.
        const bool selected = IsMarked(chains, object, v, HandleVertex);
        v = vertex.nextVertex;
        // Unmarked vertices get a cross only in large highlighted objects, where they stand in for
        // the edges left out above.
        if (!selected && !large) continue;
        if (selected && full && status == geometry::kErrNotVisible) continue;
        float fx = 0, fy = 0;
        if (Get3DPoint(coorSys, vertex.position, &fx, &fy) != geometry::kOk) continue;
        const int x = Trunc(fx);
        const int y = Trunc(fy);
        if (selected) {
            // A closed square reaching 2 pixels each way: around (100, 50) it runs from 98 to 102
            // and from 48 to 52, each side starting where the last one ended.
            lists.selectedSolid.Append(x - 2, y - 2, x - 2, y + 2);
            lists.selectedSolid.Append(x - 2, y + 2, x + 2, y + 2);
            lists.selectedSolid.Append(x + 2, y + 2, x + 2, y - 2);
            lists.selectedSolid.Append(x + 2, y - 2, x - 2, y - 2);
        } else {
            lists.plainSolid.Append(x, y - 2, x, y + 2);
            lists.plainSolid.Append(x - 2, y, x + 2, y);
        }
    }
}

void SceneOverlay::Composite(DeviceContext& dc, const ViewMasks& masks) {
    // Masks without an area have nothing to lay over the picture.
    if (masks.Width() == 0 || masks.Height() == 0) return;
    const ColorRef text = dc.TextColor();
    const ColorRef background = dc.BackgroundColor();
    const platform::Size size{masks.Width(), masks.Height()};
    // Yellow goes first. Where a red pixel falls on a yellow one, the AND of the second pass
    // blackens it first, so it ends up pure red.
    LayMask(dc, masks.ObjectMask(), size, kOverlayYellow);
    if (masks.selectionUsed != 0) LayMask(dc, masks.SelectionMask(), size, kOverlayRed);
    dc.SetTextColor(text);
    dc.SetBackgroundColor(background);
}

bool SceneOverlay::ReplaceHighlight(DeviceContext& dc, const OverlayFrame& frame) {
    if (HasHighlight()) {
        // Drawing the old highlight again erases it, provided the picture beneath has not changed
        // since it was drawn. This must come before the lists are dropped, as they are the only
        // record of which pixels to undo.
        DrawHighlight(dc);
        DropHighlight();
    }
    std::unique_ptr<CSegmentList> yellow = CSegmentList::Create(kHighlightListHint);
    std::unique_ptr<CSegmentList> red = CSegmentList::Create(kHighlightListHint);
    if (!yellow || !red) return false;
    try {
        // Passing each list twice merges solid and dotted edges, leaving only the split into plain
        // and selected.
        const Wireframe lists{*yellow, *yellow, *red, *red};
        bool rendered = frame.renderedView;
        for (const geometry::Handle object : frame.document.WireframeObjects())
            CollectWireframe(frame, rendered, object, lists, false);
    } catch (const std::bad_alloc&) {
        // The old highlight is already gone by now, so after a failure there is none, and the
        // half-filled lists are freed on return.
        return false;
    }
    // Takes over the new lists only once both are complete. Nothing is drawn yet: the caller has
    // to call DrawHighlight to show them.
    yellow_ = std::move(yellow);
    red_ = std::move(red);
    return true;
}

void SceneOverlay::DrawHighlight(DeviceContext& dc) {
    if (!HasHighlight()) return;
    // The previous mode is put back at the end, so later drawing on this context does not turn
    // into exclusive-or.
    const platform::DrawMode mode = dc.SetDrawMode(platform::DrawMode::kXor);
    {
        const platform::ScopedPen pen(dc, platform::SolidPen(kOverlayYellow));
        yellow_->Draw(dc);
    }
    {
        const platform::ScopedPen pen(dc, platform::SolidPen(kOverlayRed));
        red_->Draw(dc);
    }
    dc.SetDrawMode(mode);
}

// Only forgets the segments and touches no pixels; a highlight still showing has to be drawn once
// more beforehand.
void SceneOverlay::DropHighlight() {
    yellow_.reset();
    red_.reset();
}

}  // namespace editor
