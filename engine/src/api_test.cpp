// The exported calls: the engine's life cycle and the edge that turns every
// failure into a status.
#include <geometry/engine.h>

#include <gtest/gtest.h>

#include "error_text.h"
#include "files/iff_builder.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using namespace geometry;

// One session seen from before its start to after its end. The second Initialise is refused but
// leaves the session usable, as the AddCoorSys after it shows. h comes from that live session, so
// the last query fails because the session is over and not because the handle was never valid.
TEST(Api, CallsOutsideInitialiseAndTerminateAreRefused) {
    Handle h = 0;
    EXPECT_EQ(AddCoorSys(0, Mat(), Mat(), 0, &h), kErrNotInitialised);
    ASSERT_EQ(Initialise(), kOk);
    EXPECT_EQ(Initialise(), kErrAlreadyInitialised);
    ASSERT_EQ(AddCoorSys(0, Mat(), Mat(), 0x8000, &h), kOk);
    ASSERT_EQ(Terminate(), kOk);
    CoorSysInfotag info{};
    EXPECT_EQ(QryCoorSys(h, &info), kErrNotInitialised);
    EXPECT_EQ(Terminate(), kErrNotInitialised);
}

// The exception must be caught inside the engine: if it left DelCoorSys, the test below would fail
// there.
void Throwing(Handle, HandleType, std::uint32_t) { throw std::runtime_error("editor fault"); }

// The object lies in the deleted system, so kErrBadHandle for it afterwards shows that the
// deletion reached the contents in spite of the exception.
TEST(Api, AThrowingCallbackDoesNotStopTheDeletion) {
    ASSERT_EQ(Initialise(), kOk);
    Handle cs = 0, object = 0;
    ASSERT_EQ(AddCoorSys(0, Mat(), Mat(), 0, &cs), kOk);
    ASSERT_EQ(AddObject(cs, 0.01f, &object), kOk);
    ASSERT_EQ(SetUserData(object, HandleObject, 1), kOk);
    ASSERT_EQ(SetDelCallback(Throwing), kOk);
    EXPECT_EQ(DelCoorSys(cs), kOk);
    ObjectInfotag info{};
    EXPECT_EQ(QryObject(object, &info), kErrBadHandle);
    Handle again = 0;
    EXPECT_EQ(AddCoorSys(0, Mat(), Mat(), 0, &again), kOk) << "not left busy";
    ASSERT_EQ(Terminate(), kOk);
}

// A reader's copy of an object is current exactly while the revision it
// read stays: every change to the object's contents moves it, nothing else
// does, and a new session never answers an old number.
TEST(Api, ObjectRevisionMovesWithItsContentsOnly) {
    std::uint64_t before = 0;
    Handle object = 0, other = 0;
    // Uses EXPECT because a fatal ASSERT cannot stand in a lambda that returns a value; a failed
    // query is recorded as a failure and gives 0.
    const auto revision = [](Handle o) {
        std::uint64_t r = 0;
        EXPECT_EQ(QryObjectRevision(o, &r), kOk);
        return r;
    };
    // Holds the first and last revision of each session, outside the loop so that the second
    // session's starting number is compared with both numbers of the first.
    std::set<std::uint64_t> seen;
    for (int session = 0; session < 2; ++session) {
        SCOPED_TRACE(session);
        ASSERT_EQ(Initialise(), kOk);
        Handle cs = 0, surf = 0;
        ASSERT_EQ(AddCoorSys(0, Mat(), Mat(), 0, &cs), kOk);
        ASSERT_EQ(AddObject(cs, 0.01f, &object), kOk);
        ASSERT_EQ(AddObject(cs, 0.01f, &other), kOk);
        SurfTypetag grey{};
        ASSERT_EQ(DefSurfType(&grey, 0, &surf), kOk);
        EXPECT_EQ(QryObjectRevision(object, nullptr), kErrBadArgument);
        // A coordinate system's handle is valid but of the wrong kind, and is refused like a bad
        // one. before is set anew ahead of each comparison, so nothing depends on what this call
        // leaves in it.
        EXPECT_EQ(QryObjectRevision(cs, &before), kErrBadHandle);
        EXPECT_TRUE(seen.insert(revision(object)).second) << "a number of an earlier session";
        Handle v[3] = {};
        const Vec points[3] = {Vec(0, 0, 0), Vec(1, 0, 0), Vec(0, 1, 0)};
        for (int i = 0; i < 3; ++i) {
            before = revision(object);
            ASSERT_EQ(AddVertex(object, points[i], &v[i]), kOk);
            // Only a difference is asked for, not a greater number, so readers may compare
            // revisions for equality and nothing more.
            EXPECT_NE(revision(object), before);
        }
        before = revision(object);
        std::uint16_t count = 1;
        Handle patch = 0;
        ASSERT_EQ(DefPatch(object, 3, 0, 0, v, nullptr, surf, &count, &patch), kOk);
        EXPECT_NE(revision(object), before);
        // Queries, other objects and the scene's settings leave it.
        before = revision(object);
        Handle elsewhere = 0;
        ASSERT_EQ(AddVertex(other, Vec(5, 5, 5), &elsewhere), kOk);
        ASSERT_EQ(SetAmbient(0.5f), kOk);
        ObjectInfotag info{};
        ASSERT_EQ(QryObject(object, &info), kOk);
        EXPECT_EQ(revision(object), before);
        // The patch is deleted before the vertex, so v[2] is no longer a corner of it when its own
        // turn comes.
        ASSERT_EQ(DelPatch(object, patch), kOk);
        EXPECT_NE(revision(object), before);
        before = revision(object);
        ASSERT_EQ(DelVertex(object, v[2]), kOk);
        EXPECT_NE(revision(object), before);
        seen.insert(revision(object));
        ASSERT_EQ(Terminate(), kOk);
    }
}

TEST(Api, EveryCodeHasItsOwnTextCutToTheBuffer) {
    // The list is kept by hand: a new code is checked for a text of its own only once it is added
    // here.
    const Status codes[] = {kOk,
                            kErrNotInitialised,
                            kErrOutOfMemory,
                            kErrBadHandle,
                            kErrOutTableTooSmall,
                            kErrBadArgument,
                            kErrNotInObject,
                            kErrInUse,
                            kErrTooFewVertices,
                            kErrNoMoreSurfTypes,
                            kErrDegeneratePatch,
                            kErrNoCamera,
                            kErrBadCamera,
                            kErrNotVisible,
                            kErrBusy,
                            kErrOutOfHandles,
                            kErrAlreadyInitialised,
                            kErrTexturesMissing,
                            kErrCameraCollision,
                            kErrInternal};
    std::set<std::string> texts;
    for (const Status code : codes) {
        SCOPED_TRACE(code);
        char buffer[512];
        ASSERT_EQ(GetErrorText(code, buffer, sizeof buffer), kOk);
        EXPECT_GT(std::string(buffer).size(), 5u);
        EXPECT_TRUE(texts.insert(buffer).second) << "texts are distinct";
    }
    // Eight bytes take seven characters and the terminator, so the text is cut in mid-word to "The
    // poi"; cutting still counts as success.
    char small[8];
    ASSERT_EQ(GetErrorText(kErrNotVisible, small, sizeof small), kOk);
    EXPECT_EQ(std::string(small), "The poi");
    char buffer[64];
    // An unknown code is no error either: the call returns kOk and writes the code as eight hex
    // digits, 0x1234 as 0x00001234.
    ASSERT_EQ(GetErrorText(0x1234, buffer, sizeof buffer), kOk);
    EXPECT_EQ(std::string(buffer), "Unknown geometry engine error 0x00001234");
    // With size 0 there is no room even for the terminator, so the call is refused although the
    // code and pointer are good.
    EXPECT_EQ(GetErrorText(kOk, buffer, 0), kErrBadArgument);
}

// The text of kErrBadFile can carry the reason left by the latest file call, so call this before
// loading anything else.
std::string Text(Status s) {
    char text[512];
    GetErrorText(s, text, sizeof text);
    return text;
}

// Loads bytes as a scene (or an object) into a new top-level system.
Status LoadBytes(std::vector<std::uint8_t> bytes, bool scene) {
    // The stream reads directly from bytes, which is taken by value: the caller's data stays as it
    // was, and the copy outlives f, closed below.
    std::FILE* f = fmemopen(bytes.data(), bytes.size(), "rb");
    if (f == nullptr) return kErrFileIo;
    Handle root = 0, object = 0, coorSys[4] = {}, objects[4] = {};
    std::uint32_t coorSysCount = 4, objectCount = 4;
    Status s = kOk;
    if (scene) {
        s = LoadScene(f, 0, "", &coorSysCount, coorSys, &objectCount, objects, nullptr);
    } else if ((s = AddCoorSys(0, Mat(), Mat(), kCoorSysPrivateTop, &root)) == kOk) {
        // An object needs a system to live in, so one is made first; if that fails, the load is
        // skipped and its status is returned. What was loaded stays in the engine until Terminate.
        s = LoadLWObject(f, root, "", &object, nullptr);
    }
    std::fclose(f);
    return s;
}

TEST(Api, ADamagedFileSaysWhatIsWrongAndWhere) {
    using engine::test::Iff;
    const auto lwob = [](const Iff& points) {
        Iff body;
        body.Chunk("PNTS", points);
        return body.Form("LWOB");
    };
    // One byte more than a point of three four-byte floats, so the size cannot be a whole number
    // of points.
    Iff thirteen;
    for (int i = 0; i < 13; ++i) thirteen.bytes.push_back(0);
    // The whole file is 32 bytes: 12 for FORM, its size and LWOB, 8 for the PNTS header and 12 for
    // one point. Cutting 4 leaves 28 while the header still promises 32, the two numbers the
    // expected reason names.
    std::vector<std::uint8_t> truncated = lwob(Iff().F32(0).F32(0).F32(0));
    truncated.resize(truncated.size() - 4);
    ASSERT_EQ(Initialise(), kOk);
    // A good scene to damage: its first chunk's length runs past the end.
    Handle root = 0;
    ASSERT_EQ(AddCoorSys(0, Mat(), Mat(), 0, &root), kOk);
    std::vector<std::uint8_t> scene(4096);
    {
        std::FILE* f = fmemopen(scene.data(), scene.size(), "wb");
        Handle coorSys[1], objects[1];
        std::uint32_t coorSysCount = 1, objectCount = 1;
        ASSERT_EQ(SaveScene(f, root, &coorSysCount, coorSys, &objectCount, objects, nullptr), kOk);
        // The 4096 bytes are only room to write in; the position after saving is the scene's real
        // length, and it must be read before f is closed.
        scene.resize(static_cast<std::size_t>(std::ftell(f)));
        std::fclose(f);
    }
    std::vector<std::uint8_t> longChunk = scene;
    // The chunk starts at byte 16 with a four-byte tag, and the length's last byte is its highest,
    // so byte 27 makes the length enormous. The reason names byte 16, where the chunk starts.
    longChunk[16 + 4 + 7] = 0x7F;  // the top byte of the first chunk's 64-bit length
    // The coordinate systems' chunk renamed to one no reader knows: the
    // lights that follow belong to none.
    std::vector<std::uint8_t> notCoorSys = scene;
    // Searches the bytes as they are at the time of the call and returns the first match as a
    // writable position. Both tags are asserted to exist before a result is dereferenced.
    const auto find = [&](const std::string& tag) {
        return std::search(notCoorSys.begin(), notCoorSys.end(), tag.begin(), tag.end());
    };
    ASSERT_NE(find("CSYS"), notCoorSys.end());
    ASSERT_NE(find("LITE"), notCoorSys.end());
    *find("CSYS") = 'X';
    // The offset is taken from the saved bytes, so the expected reason holds if what is saved
    // ahead of the lights changes size. Renaming one letter moves nothing.
    const std::string lights = std::to_string(find("LITE") - notCoorSys.begin());
    struct Case {
        const char* name;
        std::vector<std::uint8_t> bytes;
        bool scene;
        std::string reason;  // after the text of kErrBadFile and ": "
    };
    const Case cases[] = {
        {"PNTS of 13 bytes", lwob(thirteen), false,
         "LightWave: PNTS size is not a multiple of 12 at byte 12"},
        {"no FORM",
         {'F', 'O', 'R', 'X', 0, 0, 0, 4, 'L', 'W', 'O', 'B'},
         false,
         "not an IFF file: no FORM at byte 0"},
        {"FORM longer than the file", truncated, false,
         "the file ends at byte 28, before byte 32 that its header promises"},
        {"not a scene",
         {'n', 'o', 't', ' ', 'a', ' ', 's', 'c', 'e', 'n', 'e', ' ', 'a', 't', ' ', 'a', 'l', 'l'},
         true,
         "the header at byte 0 is not a scene file's"},
        {"a scene chunk past the end", longChunk, true,
         "a chunk runs past the end of the scene at byte 16"},
        {"a scene's lights before its coordinate systems", notCoorSys, true,
         "chunk LITE is damaged at byte " + lights},
    };
    const std::string plain = engine::ErrorText(kErrBadFile);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The order matters: the reason is read right after the failed load, and the good load
        // that follows clears it, so no case can pass on the reason of the one before.
        EXPECT_EQ(LoadBytes(c.bytes, c.scene), kErrBadFile);
        EXPECT_EQ(Text(kErrBadFile), plain + ": " + c.reason);
        // The next file call that reads the file whole forgets the reason.
        EXPECT_EQ(LoadBytes(scene, true), kOk);
        EXPECT_EQ(Text(kErrBadFile), plain);
    }
    Terminate();
}

// The program's textures are found from the running executable: two levels up from its path, then
// down into share. The expected value is built the same way, so the test does not depend on where
// it is installed.
TEST(Api, TexturePathIsTheFilesDirectoryThenTheProgramsTextures) {
    const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe");
    const std::string textures =
        (exe.parent_path().parent_path() / "share" / "plexa" / "textures").string() + "/";
    struct Case {
        const char* file;
        std::string want;
    };
    const Case cases[] = {
        {"scenes/room.vsp", "scenes/;" + textures},
        {"/abs/dir/box.lwo", "/abs/dir/;" + textures},
        {"box.lwo", ";" + textures},  // the current directory, where the file is
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        std::uint32_t size = 0;
        // A null buffer with size 0 asks for the space needed: the call reports the table as too
        // small and sets size to the length including the terminator.
        ASSERT_EQ(MakeTexturePath(c.file, nullptr, &size), kErrOutTableTooSmall);
        EXPECT_EQ(size, c.want.size() + 1);
        std::string buffer(size, '#');
        // One byte short, and in a variable of its own so that size keeps the needed value for the
        // call that must succeed. The '#' filling reveals any partial write.
        std::uint32_t room = size - 1;
        EXPECT_EQ(MakeTexturePath(c.file, buffer.data(), &room), kErrOutTableTooSmall);
        EXPECT_EQ(buffer, std::string(size, '#')) << "nothing written when it does not fit";
        ASSERT_EQ(MakeTexturePath(c.file, buffer.data(), &size), kOk);
        EXPECT_EQ(size, c.want.size() + 1);
        // The buffer's length includes the terminator, so the comparison goes through c_str(),
        // which stops there.
        EXPECT_EQ(std::string(buffer.c_str()), c.want);
    }
    char buffer[8];
    std::uint32_t size = sizeof buffer;
    EXPECT_EQ(MakeTexturePath(nullptr, buffer, &size), kErrBadArgument);
    EXPECT_EQ(MakeTexturePath("a.lwo", buffer, nullptr), kErrBadArgument);
    // A null buffer is accepted only as a question with size 0, as above; with a size that claims
    // room it is a bad argument.
    EXPECT_EQ(MakeTexturePath("a.lwo", nullptr, &size), kErrBadArgument);
}

}  // namespace
