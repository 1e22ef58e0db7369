// A tool for the end-to-end tests: "Do" adds a box with its corners at
// (0, 0, 0) and (70, 70, 70) to the object "start" through the primitive
// services, as a shipped tool builds its shapes, and asks for a full redraw.
// Once "start" has its box, each further Do makes a new object "box" whose
// box overlaps the one before by half, so that two objects can be combined.
#include <tool/tool.h>

#include <geometry/engine.h>

#include <cstdint>
#include <new>

namespace {

class BoxTool final : public tool::Tool {
   public:
    tool::Redraw OnDo(Vec&) noexcept override {
        const std::uint32_t start = GetObjectHandle("start");
        if (start == 0) return tool::RedrawNone;
        constexpr float kSide = 70;
        ObjectInfotag info{};
        std::uint32_t target = start;
        float low = 0;
        if (QryObject(start, &info) == geometry::kOk && info.patchCount != 0) {
            char name[36] = "box";
            target = AddObject(info.coorSys, name, 35, 1.0f, 0);
            low = kSide / 2 * static_cast<float>(++extraBoxes_);
        }
        if (target == 0 || StartPrim(target, 8, 0, 6, 1, 1) == 0) return tool::RedrawNone;
        for (int i = 0; i < 8; ++i) {
            const Vec corner(low + ((i & 1) != 0 ? kSide : 0), low + ((i & 2) != 0 ? kSide : 0),
                             low + ((i & 4) != 0 ? kSide : 0));
            if (AddVertex(corner) != geometry::kOk) return tool::RedrawNone;  // shown, removed
        }
        // Corners by their bits (x = 1, y = 2, z = 4), each face wound so
        // that it faces outwards.
        const int faces[6][4] = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4},
                                 {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}};
        // A failure below has already been shown and the box removed.
        for (const auto& face : faces) {
            const std::uint32_t outline[4] = {vertexTable[face[0]], vertexTable[face[1]],
                                              vertexTable[face[2]], vertexTable[face[3]]};
            if (DefPatch(4, geometry::kDefAsGiven, 0, outline, nullptr, 0) != geometry::kOk) {
                return tool::RedrawNone;
            }
        }
        EndPrim();
        ModifiedScene();
        return tool::RedrawFull;
    }

   private:
    int extraBoxes_ = 0;
};

}  // namespace

TOOL_PLUGIN_EXPORT tool::Tool* CreateTool() noexcept { return new (std::nothrow) BoxTool; }

TOOL_PLUGIN_EXPORT void DeleteTool(tool::Tool* tool) noexcept { delete tool; }
