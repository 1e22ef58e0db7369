/*
 * Builds and renders the small scenes that show a surface type on a sample shape.
 * BuildPreviewScene picks a Shape from a fixed table, creates a coordinate system for it and has
 * AddShape fill that with patches and lights, then hands the camera over in the PreviewScene.
 * RenderPreview needs that result, as it sets the camera from it before rendering. PreviewMapping
 * stands apart and only computes a texture scale.
 */
#include "surfaces/preview_scene.h"

#include <geometry/engine.h>

#include <array>
#include <span>

namespace editor {

namespace {

using geometry::Handle;
using geometry::Status;

// The engine's patch flags 24 (and 25 for the smooth curve) and the object
// value of every preview object.
constexpr std::uint16_t kPreviewPatchFlags = 24;
constexpr float kPreviewObjectValue = 0.01f;
constexpr float kPreviewSmoothAngle = 0.017453292f;
constexpr std::uint16_t kPrivateTopLevel = kCoorSysPrivateTop;
// The shapes are drawn on a 0 to 100 grid and moved so that the camera
// targets sit near their middle.
const Vec kShift(10, 10, 0);
constexpr float kTextureSpan = 180.0f;

struct Light {
    Vec position;
    float intensity;
};

// `points` lists the patches one after another and must hold patchCount times vertexCount entries;
// corners shared by patches are repeated. The spans do not own their data, so they must refer to
// arrays that outlive the table.
struct Shape {
    std::span<const Vec> points;
    std::uint16_t patchCount;
    std::uint16_t vertexCount;  // per patch
    std::uint16_t flag;         // added to the patch flags: 1 smooths the curve
    Vec eye, target, up;
    std::span<const Light> lights;
};

// Three faces of four points: y = 100, x = 100 and z = 0, the sides turned to the camera at (115,
// 115, -140).
const Vec kCubePoints[] = {
    {0, 100, 0},     {0, 100, 100}, {100, 100, 100}, {100, 100, 0}, {100, 0, 0}, {100, 100, 0},
    {100, 100, 100}, {100, 0, 100}, {100, 100, 0},   {100, 0, 0},   {0, 0, 0},   {0, 100, 0},
};

// Four squares in the plane z = 0, facing the camera at negative z.
const Vec kSquarePoints[] = {
    {0, 0, 0},    {0, 50, 0},   {50, 50, 0},   {50, 0, 0},   {0, 50, 0},   {0, 100, 0},
    {50, 100, 0}, {50, 50, 0},  {50, 0, 0},    {50, 50, 0},  {100, 50, 0}, {100, 0, 0},
    {50, 50, 0},  {50, 100, 0}, {100, 100, 0}, {100, 50, 0},
};

// A dish bulging towards the camera: a centre peak, a ring of four points,
// and the square's edge, in sixteen triangles.
const Vec kCurvePoints[] = {
    {50, 50, -25}, {30, 30, -20}, {30, 70, -20}, {50, 50, -25}, {30, 70, -20}, {70, 70, -20},
    {50, 50, -25}, {70, 70, -20}, {70, 30, -20}, {50, 50, -25}, {70, 30, -20}, {30, 30, -20},
    {30, 70, -20}, {30, 30, -20}, {0, 50, -5},   {30, 70, -20}, {50, 100, -5}, {70, 70, -20},
    {70, 70, -20}, {100, 50, -5}, {70, 30, -20}, {30, 30, -20}, {70, 30, -20}, {50, 0, -5},
    {0, 50, -5},   {0, 100, 0},   {30, 70, -20}, {0, 100, 0},   {50, 100, -5}, {30, 70, -20},
    {50, 100, -5}, {100, 100, 0}, {70, 70, -20}, {100, 100, 0}, {100, 50, -5}, {70, 70, -20},
    {100, 50, -5}, {100, 0, 0},   {70, 30, -20}, {100, 0, 0},   {50, 0, -5},   {70, 30, -20},
    {50, 0, -5},   {0, 0, 0},     {30, 30, -20}, {0, 0, 0},     {0, 50, -5},   {30, 30, -20},
};

// Light positions, like the camera points in ShapeOf, are used as they stand; kShift is taken off
// the shape's points only.
const Light kCubeLights[] = {{{790, 390, -500}, 1.0f}};
const Light kCurveLights[] = {{{60, 140, -20}, 0.8f}, {{-60, -60, -50}, 0.8f}};
const Light kSquareLights[] = {{{140, 140, -150}, 1.0f}};

// The shape number is the index into this table, so the rows must keep the order of the shape
// constants. A number past the end falls back to kShapeFaceOn. The last two rows share squares and
// lights and differ only in the camera.
const Shape& ShapeOf(std::uint32_t shape) {
    static const std::array<Shape, kShapeCount> shapes = {{
        {kCubePoints, 3, 4, 0, {115, 115, -140}, {40, 30, 50}, {40, 140, 50}, kCubeLights},
        {kCurvePoints, 16, 3, 1, {40, -15, -100}, {40, 30, -30}, {40, 40, -50}, kCurveLights},
        {kSquarePoints, 4, 4, 0, {40, 40, -120}, {40, 40, 0}, {40, 90, 0}, kSquareLights},
        {kSquarePoints, 4, 4, 0, {40, -15, -120}, {40, 30, -30}, {40, 40, -50}, kSquareLights},
    }};
    return shapes[shape < kShapeCount ? shape : kShapeFaceOn];
}

// Returns at the first failure and leaves what it has already added; the caller removes it with
// the coordinate system.
Status AddShape(Handle coorSys, Handle surfType, const Shape& shape) {
    Handle object = 0;
    Status status = AddObject(coorSys, kPreviewObjectValue, &object);
    if (status != geometry::kOk) return status;
    // Holds one patch's vertices and is refilled for the next, so vertexCount must not exceed 4.
    std::array<Handle, 4> vertices{};
    for (std::uint16_t k = 0; k < shape.patchCount; ++k) {
        for (std::uint16_t i = 0; i < shape.vertexCount; ++i) {
            // For the curve, patch 2 and vertex 1 pick point 2 * 3 + 1 = 7, (70, 70, -20), which
            // is added as (60, 60, -20).
            status =
                AddVertex(object, shape.points[k * shape.vertexCount + i] - kShift, &vertices[i]);
            if (status != geometry::kOk) return status;
        }
        std::uint16_t room = 1;
        Handle patch = 0;
        status = DefPatch(object, shape.vertexCount,
                          static_cast<std::uint16_t>(kPreviewPatchFlags + shape.flag),
                          kPreviewSmoothAngle, vertices.data(), nullptr, surfType, &room, &patch);
        if (status != geometry::kOk) return status;
    }
    for (const Light& light : shape.lights) {
        LightDeftag def{};
        def.position = light.position;
        def.intensity = light.intensity;
        def.red = def.green = def.blue = 255;
        Handle made = 0;
        status = AddLight(coorSys, &def, &made);
        if (status != geometry::kOk) return status;
    }
    return geometry::kOk;
}

}  // namespace

Status BuildPreviewScene(Handle surfType, std::uint32_t shape, PreviewScene& preview) {
    const Mat identity;
    Handle coorSys = 0;
    Status status = AddCoorSys(0, identity, identity, kPrivateTopLevel, &coorSys);
    if (status != geometry::kOk) return status;
    const Shape& chosen = ShapeOf(shape);
    status = AddShape(coorSys, surfType, chosen);
    if (status != geometry::kOk) {
        // AddShape may have stopped halfway, so the coordinate system goes together with whatever
        // it had received.
        DelCoorSys(coorSys);
        return status;
    }
    // `preview` is written only from here on, when nothing can fail any more, so a failed build
    // leaves the caller's earlier values.
    preview.coorSys = coorSys;
    preview.eye = chosen.eye;
    preview.target = chosen.target;
    preview.up = chosen.up;
    preview.patchCount = chosen.patchCount;
    // Records the shape really built, with the same fallback as ShapeOf, not the number asked for.
    preview.shape = shape < kShapeCount ? shape : kShapeFaceOn;
    return geometry::kOk;
}

Status RenderPreview(const PreviewScene& preview, BitmapInfotag** image) {
    ViewParamstag params{};
    params.hAngle = 45.0f;
    params.vAngle = 33.75f;
    params.frontClip = 10.0f;
    params.backClip = 4000.0f;
    params.width = kPreviewWidth;
    params.height = kPreviewHeight;
    // Render is given no scene of its own, so the camera has to be set first; if that fails,
    // nothing is rendered.
    Status status = SetCamera(preview.coorSys, preview.eye, preview.target, preview.up, &params);
    if (status != geometry::kOk) return status;
    SetAmbient(0.25f);
    status = Render(image);
    // A preview camera inside a patch still gives its picture.
    return status == geometry::kErrCameraCollision ? geometry::kOk : status;
}

Mat PreviewMapping(std::uint32_t textureWidth) {
    // A width of 0 counts as 1, which avoids a division by zero and gives 180. A width of 256
    // gives 0.703125, so that 256 texture pixels span 180 units.
    const float scale = kTextureSpan / static_cast<float>(textureWidth == 0 ? 1 : textureWidth);
    return Mat(MatScale, scale, scale, 1.0f);
}

}  // namespace editor
