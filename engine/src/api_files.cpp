// The engine's file calls: scene files and LightWave objects through a FILE*
// the caller owns.
#include <geometry/engine.h>

#include "api_edge.h"
#include "files/lightwave.h"
#include "files/texture_path.h"
#include "lightwave_load.h"
#include "scene_file.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include <sys/stat.h>

using namespace geometry;

namespace {

// The bytes a regular file holds past its position; 0 when unknown.
std::uint64_t BytesLeft(std::FILE* file) {
    struct stat st {};
    const long at = std::ftell(file);
    // A pipe has no position and other special files no useful size. A position past the end must
    // be caught too, or the subtraction below would wrap to a huge unsigned number. Zero only
    // means that no room is reserved ahead.
    if (at < 0 || fstat(fileno(file), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size < at)
        return 0;
    return static_cast<std::uint64_t>(st.st_size - at);
}

// Reads n bytes in blocks, growing the buffer only as bytes arrive, so a
// forged length costs no more memory than the file really holds. False when
// the file ends first.
bool ReadBytes(std::FILE* file, std::uint64_t n, std::vector<std::uint8_t>& out,
               std::uint64_t reported, ProgressFn progress, std::uint16_t kind) {
    constexpr std::size_t kBlock = 1u << 20;
    // What the file really holds is known for a regular file: room for it
    // at once spares the copies of a growing buffer.
    out.reserve(out.size() + static_cast<std::size_t>(std::min(n, BytesLeft(file))));
    while (n > 0) {
        const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(n, kBlock));
        // New bytes go after those `out` already holds; LoadLWObject relies on this to keep its 8
        // header bytes in front.
        const std::size_t at = out.size();
        out.resize(at + want);
        const std::size_t got = std::fread(out.data() + at, 1, want, file);
        // Cuts the buffer back to what arrived, so a short read leaves no filler bytes at its end.
        out.resize(at + got);
        if (got != want) return false;
        n -= want;
        // `reported` starts at the bytes counted before this call, so progress runs on across
        // calls. A body of 2.5 MiB gives three reports, after 1, 2 and 2.5 MiB, each plus that
        // start.
        reported += want;
        if (progress != nullptr)
            progress(static_cast<std::uint32_t>(std::min<std::uint64_t>(reported, 0xFFFFFFFFu)),
                     kind);
    }
    return true;
}

// A null table is fine with a count of zero, which lets a caller ask for the needed sizes first.
bool TablesUsable(const std::uint32_t* count, const Handle* table) {
    return count != nullptr && (*count == 0 || table != nullptr);
}

}  // namespace

// The counts carry the tables' capacities in and the numbers of handles out.
Status SaveScene(std::FILE* file, Handle root, std::uint32_t* coorSysCount, Handle* coorSysTable,
                 std::uint32_t* objectCount, Handle* objectTable, ProgressFn progress) {
    return engine::WithDb([&](engine::SceneDb& db) -> Status {
        if (file == nullptr || !TablesUsable(coorSysCount, coorSysTable) ||
            !TablesUsable(objectCount, objectTable))
            return kErrBadArgument;
        CoorSysInfotag info{};
        if (db.QryCoorSys(root, &info) != kOk) return kErrBadHandle;
        std::vector<Handle> coorSys, objects;
        engine::SceneFile::ListSubtree(db, root, coorSys, objects);
        // Tested before the file is touched, so the caller can retry with larger tables. Both
        // counts are set even when one table was large enough: capacities 10 and 10 for 12
        // coordinate systems and 3 objects come back as 12 and 3.
        if (coorSys.size() > *coorSysCount || objects.size() > *objectCount) {
            *coorSysCount = static_cast<std::uint32_t>(coorSys.size());
            *objectCount = static_cast<std::uint32_t>(objects.size());
            return kErrOutTableTooSmall;
        }
        // The whole scene is built in memory first, so a failure while building it writes nothing
        // to the file.
        const std::vector<std::uint8_t> bytes = engine::SceneFile::Write(db, root, progress);
        // The flush brings out errors that buffering would hide until later, such as a full disk.
        // On failure part of the scene may be in the file, but the tables and counts are
        // unchanged.
        if (std::fwrite(bytes.data(), 1, bytes.size(), file) != bytes.size() ||
            std::fflush(file) != 0)
            return kErrFileIo;
        std::copy(coorSys.begin(), coorSys.end(), coorSysTable);
        std::copy(objects.begin(), objects.end(), objectTable);
        *coorSysCount = static_cast<std::uint32_t>(coorSys.size());
        *objectCount = static_cast<std::uint32_t>(objects.size());
        if (progress != nullptr)
            progress(static_cast<std::uint32_t>(std::min<std::size_t>(bytes.size(), 0xFFFFFFFFu)),
                     kProgressSaved);
        return kOk;
    });
}

// Reads and checks everything before Build, the first step that adds to the scene, so an earlier
// error leaves the scene as it was.
Status LoadScene(std::FILE* file, Handle parent, const char* texturePath,
                 std::uint32_t* coorSysCount, Handle* coorSysTable, std::uint32_t* objectCount,
                 Handle* objectTable, ProgressFn progress) {
    return engine::WithDb([&](engine::SceneDb& db) -> Status {
        if (file == nullptr || !TablesUsable(coorSysCount, coorSysTable) ||
            !TablesUsable(objectCount, objectTable))
            return kErrBadArgument;
        if (db.Busy()) return kErrBusy;
        // Parent 0 skips the lookup; any other value must name an existing coordinate system.
        if (parent != 0) {
            CoorSysInfotag info{};
            if (db.QryCoorSys(parent, &info) != kOk) return kErrBadHandle;
        }
        std::vector<std::uint8_t> header;
        if (!ReadBytes(file, engine::kSceneHeaderSize, header, 0, nullptr, kProgressLoaded))
            return kErrBadFile;
        std::uint64_t bodyLength = 0;
        const Status headerStatus =
            engine::ParseSceneHeader(std::span<const std::uint8_t, engine::kSceneHeaderSize>(
                                         header.data(), engine::kSceneHeaderSize),
                                     bodyLength);
        // Without a sound header the body's length means nothing, so reading stops here. Other
        // header errors wait until the body has been read.
        if (headerStatus == kErrBadFile) return kErrBadFile;
        std::vector<std::uint8_t> body;
        if (!ReadBytes(file, bodyLength, body, engine::kSceneHeaderSize, progress, kProgressLoaded))
            return kErrBadFile;
        // A newer file is skipped whole, so the names section after it can
        // still be found.
        if (headerStatus != kOk) return headerStatus;

        engine::SceneImage image;
        if (const Status s = engine::ParseSceneBody(body, image); s != kOk) return s;
        body = {};
        if (image.coorSys.size() > *coorSysCount || image.objects.size() > *objectCount) {
            *coorSysCount = static_cast<std::uint32_t>(image.coorSys.size());
            *objectCount = static_cast<std::uint32_t>(image.objects.size());
            // By now the file position is past the body, so a caller retrying with larger tables
            // must first return to the header's start.
            return kErrOutTableTooSmall;
        }
        std::vector<Handle> coorSys, objects;
        bool texturesMissing = false;
        {
            const engine::SearchPathScope scope(db, texturePath != nullptr ? texturePath : "");
            if (const Status s = engine::SceneFile::Build(db, image, parent, coorSys, objects,
                                                          texturesMissing, progress);
                s != kOk)
                return s;
        }
        std::copy(coorSys.begin(), coorSys.end(), coorSysTable);
        std::copy(objects.begin(), objects.end(), objectTable);
        *coorSysCount = static_cast<std::uint32_t>(coorSys.size());
        *objectCount = static_cast<std::uint32_t>(objects.size());
        // Missing textures do not undo the load: the scene is built and the tables and counts are
        // filled, so a caller must not treat this status as a failed load.
        return texturesMissing ? kErrTexturesMissing : kOk;
    });
}

Status LoadLWObject(std::FILE* file, Handle coorSys, const char* texturePath, Handle* out,
                    ProgressFn progress) {
    return engine::WithDb([&](engine::SceneDb& db) -> Status {
        if (file == nullptr || out == nullptr) return kErrBadArgument;
        if (db.Busy()) return kErrBusy;
        // Zero gets no special treatment here, unlike the parent in LoadScene; the handle always
        // goes through the lookup.
        CoorSysInfotag info{};
        if (db.QryCoorSys(coorSys, &info) != kOk) return kErrBadHandle;
        // FORM, a big-endian length, then that many bytes; the position ends
        // after them (and the pad byte of an odd length).
        std::vector<std::uint8_t> bytes;
        if (!ReadBytes(file, 8, bytes, 0, nullptr, kProgressLoaded)) return kErrBadFile;
        if (bytes[0] != 'F' || bytes[1] != 'O' || bytes[2] != 'R' || bytes[3] != 'M')
            return kErrBadFile;
        // Each byte is widened before its shift, since a byte of 0x80 or more shifted by 24 would
        // not fit an int. The bytes 0, 0, 1, 2 give 258.
        const std::uint32_t length = (std::uint32_t{bytes[4]} << 24) |
                                     (std::uint32_t{bytes[5]} << 16) |
                                     (std::uint32_t{bytes[6]} << 8) | std::uint32_t{bytes[7]};
        if (!ReadBytes(file, length, bytes, 0, nullptr, kProgressLoaded)) return kErrBadFile;
        // A length of 257 takes one more byte, 266 with the header. The result is ignored, so a
        // file that ends without its pad byte still loads.
        if (length % 2 != 0) std::fgetc(file);

        engine::LwResult read = engine::ReadLightWave(bytes);
        // Null when the reader returned something other than an object. The pointer leads into
        // `read`, which must therefore outlive the import.
        const engine::LwObject* object = std::get_if<engine::LwObject>(&read);
        if (object == nullptr) return kErrBadFile;
        bytes = {};
        engine::LightWaveImport result;
        {
            const engine::SearchPathScope scope(db, texturePath != nullptr ? texturePath : "");
            if (const Status s = engine::ImportLightWave(db, *object, coorSys, progress, result);
                s != kOk)
                return s;
        }
        *out = result.object;
        // As in LoadScene, missing textures still leave a usable object, and its handle has been
        // stored in `out`.
        return result.texturesMissing ? kErrTexturesMissing : kOk;
    });
}

// Uses no database, so it works before Initialise. A size of 0 with a null buffer asks for the
// length needed.
Status MakeTexturePath(const char* loadedFile, char* buffer, std::uint32_t* size) {
    if (loadedFile == nullptr || size == nullptr || (*size != 0 && buffer == nullptr))
        return kErrBadArgument;
    std::error_code ec;
    // On Linux this link names the running program. If it cannot be read, the data directory is
    // left empty and the call goes on.
    const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    const std::filesystem::path dataDir =
        ec ? std::filesystem::path()
           : (exe.parent_path() / ".." / PLEXA_DATA_DIR).lexically_normal();
    const std::string path = engine::MakeTextureSearchPath(loadedFile, dataDir);
    if (path.size() + 1 > 0xFFFFFFFFu) return kErrBadArgument;
    // Counts the terminator, so a path of 20 characters needs 21 bytes. A smaller buffer is left
    // untouched and the needed size returned.
    const auto needed = static_cast<std::uint32_t>(path.size() + 1);
    if (*size < needed) {
        *size = needed;
        return kErrOutTableTooSmall;
    }
    std::memcpy(buffer, path.c_str(), needed);
    *size = needed;
    return kOk;
}
