// The document's File Open and Save: the engine reads and writes the
// geometry through the open file, the document the names behind it.
#include "app/editor_strings.h"
#include "document/atomic_file.h"
#include "document/plexa_doc.h"
#include "document/scene_file_format.h"
#include "document/tool_host.h"

#include <geometry/engine.h>
#include <support/mem_alloc.h>

#include <QCoreApplication>

#include <cerrno>
#include <cstring>
#include <memory>

namespace editor {

namespace {

// Opens and saves a document's file as two consecutive parts: geometry handled by the engine, then
// a section of names handled here. Opening picks the scene reader or the LightWave importer by
// path; either one must leave root_ set, because the tools are initialised with it afterwards. The
// two parts are tied together only by position: the engine fills tables of handles, and name i
// belongs to handle i. While the engine works, its progress callback finds the document through a
// file-wide pointer that a scope object sets and restores.
constexpr std::uint32_t kStrOutOfMemory = 1027;
constexpr std::uint32_t kStrTopLevel = 1037;
constexpr std::uint32_t kStrTexturesMissing = 1039;
constexpr std::uint32_t kStrLightWaveScene = 1040;
constexpr std::uint32_t kStrLightWaveObject = 1041;
constexpr std::uint32_t kStrLoadedBytes = 1044;
constexpr std::uint32_t kStrSavedBytes = 1045;
constexpr std::uint32_t kStrPolygonsProcessed = 1046;
constexpr std::uint32_t kStrCannotOpen = 1070;
constexpr std::uint32_t kStrNamesDamaged = 1071;
constexpr std::uint32_t kStrNotSaved = 1072;
constexpr std::uint32_t kCoorSysTableSize = 1000;
constexpr std::uint32_t kObjectTableSize = 2000;

// The engine's progress callback carries no context, so the document whose
// file is being read or written is named here for the length of the call.
CPlexaDoc* progressDocument = nullptr;

// Restores the previous pointer rather than null, so a scope opened inside another one hands
// reporting back to the outer document. The destructor does this on every early return as well.
class ProgressScope {
   public:
    explicit ProgressScope(CPlexaDoc& document) : previous_(progressDocument) {
        progressDocument = &document;
    }
    ~ProgressScope() { progressDocument = previous_; }
    ProgressScope(const ProgressScope&) = delete;
    ProgressScope& operator=(const ProgressScope&) = delete;

   private:
    CPlexaDoc* previous_;
};

// Any kind other than loaded or saved gets the polygon text. The count replaces the "%d" in the
// message, so 4096 shows as those digits; with no document set the call does nothing.
void ReportProgress(std::uint32_t count, std::uint16_t kind) {
    if (progressDocument == nullptr) return;
    const std::uint32_t id = kind == geometry::kProgressLoaded  ? kStrLoadedBytes
                             : kind == geometry::kProgressSaved ? kStrSavedBytes
                                                                : kStrPolygonsProcessed;
    progressDocument->ShowStatus(
        EditorQString(id).replace(QLatin1String("%d"), QString::number(count)));
    // Paint and timer events keep the window alive; user input waits, so no
    // command can close or reopen the document in the middle of its file.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

// The file's directory, then the installed program's texture directory.
std::string TexturePathFor(const std::string& path) {
    // The first call passes no buffer and only asks for the size; the second fills a buffer of
    // that size. A size of 0 or a failed second call yields an empty path.
    std::uint32_t size = 0;
    MakeTexturePath(path.c_str(), nullptr, &size);
    std::string texturePath(size, '\0');
    if (size == 0 || MakeTexturePath(path.c_str(), texturePath.data(), &size) != geometry::kOk) {
        return {};
    }
    // The size includes the terminating zero, which must not become part of the string: a size of
    // 20 leaves 19 characters.
    texturePath.resize(size - 1);
    return texturePath;
}

// Memory from MemAlloc has to go back through MemFree, not delete[], with the chunk flag that
// matches the MemGetChunk used in ObtainTable. unique_ptr does not call this for a null table.
struct TableRelease {
    void operator()(geometry::Handle* table) const noexcept { MemFree(table, MemFreeChunk); }
};
using HandleTable = std::unique_ptr<geometry::Handle[], TableRelease>;

// Takes a number of entries, not bytes. The result can be null, so callers test both tables before
// using either.
HandleTable ObtainTable(std::uint32_t entries) {
    return HandleTable(static_cast<geometry::Handle*>(
        MemAlloc(entries * static_cast<std::uint32_t>(sizeof(geometry::Handle)), MemGetChunk)));
}

struct FileCloser {
    void operator()(std::FILE* file) const noexcept { std::fclose(file); }
};

// What follows the engine's data, up to the end of the file.
std::vector<std::uint8_t> RestOf(std::FILE* file) {
    std::vector<std::uint8_t> bytes;
    std::uint8_t block[4096];
    for (;;) {
        // A short read ends the loop. With 10000 bytes left the reads give 4096, 4096 and 1808;
        // with exactly 8192 left a third read of 0 bytes is what ends it.
        const std::size_t got = std::fread(block, 1, sizeof block, file);
        bytes.insert(bytes.end(), block, block + got);
        if (got < sizeof block) return bytes;
    }
}

}  // namespace

// Keeps the full path for later saves, but titles the document with the last component only,
// extension included: "scenes/room.vsp" gives "room.vsp".
void CPlexaDoc::SetPathName(const std::string& path) {
    pathName_ = path;
    title_ = QString::fromStdString(std::filesystem::path(path).filename().string());
    emit TitleChanged();
}

bool CPlexaDoc::OnOpenDocument(const std::string& path) {
    const std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "rb"));
    if (!file) {
        ShowExclamationText(
            FormatString(EditorString(kStrCannotOpen), path + ": " + std::strerror(errno)));
        return false;
    }
    SetPathName(path);
    const ProgressScope progress(*this);
    const std::string texturePath = TexturePathFor(path);
    const bool opened = IsSceneFilePath(path) ? ReadSceneFile(file.get(), texturePath)
                                              : ImportLightWave(file.get(), texturePath);
    if (!opened) return false;
    toolHost_->InitialiseTools(root_);
    // Comes after loading and tool initialisation, so a modified mark set by either does not
    // survive and the freshly opened document counts as unchanged.
    SetModified(false);
    return true;
}

bool CPlexaDoc::ImportLightWave(std::FILE* file, const std::string& texturePath) {
    std::string sceneName = EditorString(kStrLightWaveScene);
    // The root must exist before the load, since LoadLWObject puts the object into it. The buffer
    // size of 0 means the settled name is not written back into the string, here and in the other
    // calls that register names.
    root_ = AddNamedCoorSys(0, sceneName.data(), 0, 0, Mat(), Mat(), kCoorSysPrivateTop, 0);
    if (root_ == 0) {
        ShowExclamation(kStrOutOfMemory);
        return false;
    }
    geometry::Handle object = 0;
    const geometry::Status status =
        LoadLWObject(file, root_, texturePath.c_str(), &object, &ReportProgress);
    // Missing textures only bring a message; the import carries on with the object. Every other
    // status except kOk ends it.
    if (status == geometry::kErrTexturesMissing) {
        ShowExclamation(kStrTexturesMissing);
    } else if (status != geometry::kOk) {
        ShowExclamationText(EngineErrorText(status));
        return false;
    }
    std::string objectName = EditorString(kStrLightWaveObject);
    AddNamedObject(root_, objectName.data(), 0, 0.0f, object);
    return true;
}

bool CPlexaDoc::ReadSceneFile(std::FILE* file, const std::string& texturePath) {
    const HandleTable coorSystems = ObtainTable(kCoorSysTableSize);
    const HandleTable objects = ObtainTable(kObjectTableSize);
    if (!coorSystems || !objects) {
        ShowExclamation(kStrOutOfMemory);
        return false;
    }
    // Each count goes in as the capacity of its table and comes back as the number of handles the
    // engine stored.
    std::uint32_t coorSysCount = kCoorSysTableSize;
    std::uint32_t objectCount = kObjectTableSize;
    const geometry::Status status =
        LoadScene(file, 0, texturePath.c_str(), &coorSysCount, coorSystems.get(), &objectCount,
                  objects.get(), &ReportProgress);
    if (status == geometry::kErrTexturesMissing) {
        ShowExclamation(kStrTexturesMissing);
    } else if (status != geometry::kOk) {
        ShowExclamationText(EngineErrorText(status));
        return false;
    }
    // Guards the uses of coorSystems[0] below, which take the first entry as the root.
    if (coorSysCount == 0) {
        ShowExclamationText(EngineErrorText(geometry::kErrBadFile));
        return false;
    }
    // The names are read in full before any is registered, so a damaged
    // section leaves no partly named scene behind.
    SceneNames names;
    // Works only because LoadScene leaves the file positioned just behind its own data; reading
    // the rest any earlier would take geometry for names.
    const NamesResult result = ParseNamesSection(RestOf(file), coorSysCount, objectCount, names);
    if (result == NamesResult::kDamaged) {
        // root_ is not assigned until the names have parsed, so the loaded tree has to be deleted
        // here through its first handle.
        DelCoorSys(coorSystems[0]);
        ShowExclamation(kStrNamesDamaged);
        return false;
    }
    root_ = coorSystems[0];
    // A file without a names section still opens. The single entry makes the registering loop
    // visit the root alone, and the other coordinate systems stay unnamed.
    if (result == NamesResult::kAbsent) names.coorSystems = {EditorString(kStrTopLevel)};
    RegisterLoadedNames({coorSystems.get(), coorSysCount}, {objects.get(), objectCount}, names);
    return true;
}

// Walks the names, not the handles, so there must be no more names than handles in either list.
// Items with an empty name, or that the engine cannot query, are skipped and get no registration;
// the exception is the root, whose empty name is replaced.
void CPlexaDoc::RegisterLoadedNames(std::span<const geometry::Handle> coorSystems,
                                    std::span<const geometry::Handle> objects,
                                    const SceneNames& names) {
    for (std::size_t i = 0; i < names.coorSystems.size(); ++i) {
        std::string name = names.coorSystems[i];
        // The root always gets a name: without it the document has no
        // current coordinate system for its first window.
        if (i == 0 && name.empty()) name = EditorString(kStrTopLevel);
        if (name.empty()) continue;
        CoorSysInfotag info{};
        // The names section holds no parents, so the engine is asked for the parent that
        // AddNamedCoorSys needs. Passing the loaded handle as the existing one registers it
        // instead of creating another.
        if (QryCoorSys(coorSystems[i], &info) != geometry::kOk) continue;
        // Measured against the handles, not the names: of three coordinate systems the first two
        // pass 1 and the last 0, and a lone root passes 0.
        const std::uint16_t openWindow = i + 1 < coorSystems.size() ? 1 : 0;
        AddNamedCoorSys(info.parent, name.data(), 0, coorSystems[i], Mat(), Mat(), 0, openWindow);
    }
    for (std::size_t i = 0; i < names.objects.size(); ++i) {
        std::string name = names.objects[i];
        ObjectInfotag info{};
        if (name.empty() || QryObject(objects[i], &info) != geometry::kOk) continue;
        AddNamedObject(info.coorSys, name.data(), 0, 0.0f, objects[i]);
    }
}

// Path, title and modified state change only after Commit succeeds, so a refused save leaves the
// document still marked as changed and under its old name.
bool CPlexaDoc::OnSaveDocument(const std::string& path) {
    const HandleTable coorSystems = ObtainTable(kCoorSysTableSize);
    const HandleTable objects = ObtainTable(kObjectTableSize);
    if (!coorSystems || !objects) {
        ShowExclamation(kStrOutOfMemory);
        return false;
    }
    // Returns false so that each failure can be shown and returned in one statement.
    const auto refuse = [this](const std::string& reason) {
        ShowExclamationText(FormatString(EditorString(kStrNotSaved), reason));
        return false;
    };
    AtomicFile out(path);
    std::string error;
    if (!out.Open(error)) return refuse(path + ": " + error);
    const ProgressScope progress(*this);
    std::uint32_t coorSysCount = kCoorSysTableSize;
    std::uint32_t objectCount = kObjectTableSize;
    const geometry::Status status = SaveScene(out.File(), root_, &coorSysCount, coorSystems.get(),
                                              &objectCount, objects.get(), &ReportProgress);
    if (status != geometry::kOk) return refuse(path + ": " + EngineErrorText(status));
    SceneNames names;
    // Names are collected in the order SaveScene filled the tables, since loading matches them to
    // handles by index. Sorting or leaving out an entry would shift every later name onto the
    // wrong item.
    for (std::uint32_t i = 0; i < coorSysCount; ++i) {
        names.coorSystems.push_back(CoorSysName(coorSystems[i]));
    }
    for (std::uint32_t i = 0; i < objectCount; ++i) {
        names.objects.push_back(ObjectName(objects[i]));
    }
    const std::vector<std::uint8_t> section = FormatNamesSection(names);
    // Has to follow SaveScene directly on the same stream, because loading expects the names right
    // behind the geometry.
    std::fwrite(section.data(), 1, section.size(), out.File());
    if (!out.Commit(error)) return refuse(path + ": " + error);
    SetPathName(path);
    SetModified(false);
    UpdateViews(1, 0);
    return true;
}

}  // namespace editor
