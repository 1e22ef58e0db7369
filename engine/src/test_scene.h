// Small scenes shared by the engine's tests.
#pragma once

#include <gtest/gtest.h>

#include "scene_db.h"
#include "test_support.h"

#include <vector>

namespace engine {

// Gives each test a fresh scene database ready for patches. SetUp makes the system, the object and
// a white surface type; Vertex then makes corners, Patch joins their handles, and Info reads the
// object's record back.
inline SurfTypetag WhiteSurface() {
    SurfTypetag s{};
    s.red = s.green = s.blue = 255;
    s.shine = 1.0f;
    return s;
}

// One top-level system holding one object, and one surface type: enough for
// any patch.
class OneObject : public ::testing::Test {
   protected:
    void SetUp() override {
        // The object needs root_, so the system comes first; a failed ASSERT here also keeps the
        // test body from running.
        ASSERT_EQ(db_.AddCoorSys(0, Mat(), Mat(), 0x8000, &root_), geometry::kOk);
        ASSERT_EQ(db_.AddObject(root_, 0.01f, &object_), geometry::kOk);
        const SurfTypetag white = WhiteSurface();
        ASSERT_EQ(db_.DefSurfType(&white, &surf_), geometry::kOk);
    }

    Handle Vertex(float x, float y, float z) {
        Handle h = 0;
        EXPECT_EQ(db_.AddVertex(object_, Vec(x, y, z), &h), geometry::kOk);
        return h;
    }

    // One patch; 0 when DefPatch refuses.
    Handle Patch(std::vector<Handle> vertices, std::uint16_t flags = geometry::kDefAsGiven,
                 const Handle* normals = nullptr) {
        // Room for one handle: a bent four-cornered outline passed without kDefAsGiven would split
        // into two triangles, so DefPatch refuses it and the answer is 0.
        std::uint16_t count = 1;
        Handle out = 0;
        const geometry::Status s =
            db_.DefPatch(object_, static_cast<std::uint16_t>(vertices.size()), flags, 0.5f,
                         vertices.data(), normals, surf_, &count, &out);
        return s == geometry::kOk ? out : 0;
    }

    ObjectInfotag Info() {
        ObjectInfotag info{};
        EXPECT_EQ(db_.QryObject(object_, &info), geometry::kOk);
        return info;
    }

    SceneDb db_;
    Handle root_ = 0, object_ = 0, surf_ = 0;
};

}  // namespace engine
