#pragma once

#include <geometry/records.h>
#include <maths/maths.h>

#include <QPointer>

#include <cstdint>
#include <string>
#include <vector>

class QString;
class QWidget;

namespace tool {
class Tool;
}

namespace lights {

class LightsWindow;

// The dialog's working copy of one light, from the plug-in's allocator.
struct LightEntry {
    std::uint32_t coorSys;  // the system it was loaded from or added to
    std::uint32_t handle;
    std::uint32_t state;   // kListed, kAdded or kDeleted
    std::uint16_t number;  // its line in the list
    LightDeftag current;
    LightDeftag saved;  // as loaded by the last Refresh, or as added
};

inline constexpr std::uint32_t kListed = 0;
inline constexpr std::uint32_t kAdded = 1;
inline constexpr std::uint32_t kDeleted = 2;

// The plug-in's strings.
inline constexpr std::uint32_t kStrFollowCursor = 1;
inline constexpr std::uint32_t kStrNoMemory = 2;
inline constexpr std::uint32_t kStrCaption = 3;
inline constexpr std::uint32_t kStrIntegerRange = 4;
inline constexpr std::uint32_t kStrNumberRange = 5;

// The light editor: the lights of the tool's current coordinate system, the
// one being edited, the fields of the "Edit Lights" window, and one undoable
// change. It owns its entries (the undo entry among them, which may outlive
// the array) and its window, which exists only while the tool is active.
class LightsDlg {
   public:
    LightsDlg() = default;
    ~LightsDlg();
    LightsDlg(const LightsDlg&) = delete;
    LightsDlg& operator=(const LightsDlg&) = delete;

    // Where entries come from: the plug-in's allocator, or one a test
    // gives that fails. Entries are released with MemFree either way.
    using AllocateFn = void* (*)(std::uint32_t size);
    void SetAllocator(AllocateFn allocate) { allocate_ = allocate; }

    // The modeless window over `parent`; its initialisation runs Refresh.
    void Create(QWidget* parent, tool::Tool* owner);
    void DestroyWindow();
    // Frees every entry but the undo entry and empties the array.
    void ReleaseEntries();

    void Refresh();
    void FollowCursor(const Vec& p, bool move);
    // Undoes the one change; Refresh afterwards when `active`.
    void Undo(bool active);
    void SetUndoEntry(LightEntry* entry);

    // Window handlers.
    void Select(int number);
    void Apply();
    void Colour();
    void Add();
    void Delete();
    void OnClicked(int id);

   private:
    LightEntry* AllocateEntry();
    bool InArray(const LightEntry* entry) const;
    void Release(LightEntry* entry);
    void NoMemory();
    int SetLine(int number, const Vec& p);
    void DeleteLine(int number);
    void RepaintNow();
    void WriteControls();
    bool ReadControls();
    bool ReadInteger(int id, int min, int max, int& value);
    bool ReadFloat(int id, float min, float max, float& value);
    void Refuse(int id, std::uint32_t stringId, const QString& min, const QString& max);
    void ModifiedLight(LightEntry& entry);

    std::vector<LightEntry*> entries_;
    LightEntry* selected_ = nullptr;
    tool::Tool* tool_ = nullptr;
    Vec cursor_{0, 0, 0};
    std::uint16_t selectedIndex_ = 0;
    LightEntry* undoEntry_ = nullptr;
    std::string coorSysName_;
    int diminishing_ = 0;
    int directed_ = 0;
    float distance_ = 400.0f;
    int intensityPercent_ = 100;
    int spreadDegrees_ = 45;
    std::string directionText_ = "0,0,0";
    QPointer<LightsWindow> window_;
    bool applying_ = false;
    AllocateFn allocate_ = &AllocateBlock;

    static void* AllocateBlock(std::uint32_t size);
};

}  // namespace lights
