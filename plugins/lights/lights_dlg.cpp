/*
 * Edits the lights of the tool's current coordinate system through a list window and keeps one
 * change undoable. Refresh copies each engine light into a heap entry and a list line, and Select
 * loads one entry into the member fields and shows them in the controls. Apply goes the other way,
 * from controls to members to the selected entry, and ModifiedLight sends that entry to the engine
 * and makes it the undo entry. An entry's state tells Undo which engine call reverses it. Deleted
 * entries stay in the array, so array index and list number can differ.
 */
#include "lights_dlg.h"

#include "lights_window.h"

#include <geometry/engine.h>
#include <platform/colour_chooser.h>
#include <platform/message_box.h>
#include <platform/module_resources.h>
#include <support/mem_alloc.h>
#include <tool/tool.h>

#include <QCheckBox>
#include <QLineEdit>
#include <QListWidget>
#include <QSignalBlocker>

#include <cstdio>
#include <new>

namespace lights {

namespace {

constexpr double kRadiansPerDegree = 0.017453292522222223;
constexpr double kDegreesPerRadian = 57.29577950560105;
constexpr std::uint16_t kNameSize = 128;

std::string FormatPoint(const char* format, const Vec& p) {
    // "%.f" rounds to whole units, so (10.4, -3.6, 0.2) gives "10,-4,0". The largest floats take a
    // sign and 39 digits each, 122 characters with the commas, which fits.
    char text[128];
    std::snprintf(text, sizeof text, format, static_cast<double>(p.X()), static_cast<double>(p.Y()),
                  static_cast<double>(p.Z()));
    return text;
}

platform::ColorRef ColourOf(const LightDeftag& light) {
    return platform::Rgb(light.red, light.green, light.blue);
}

}  // namespace

LightsDlg::~LightsDlg() {
    DestroyWindow();
    // ReleaseEntries empties the array but spares the undo entry. SetUndoEntry(nullptr) then finds
    // that entry outside the array and frees it.
    ReleaseEntries();
    SetUndoEntry(nullptr);
}

void LightsDlg::Create(QWidget* parent, tool::Tool* owner) {
    // Calling Create again replaces the window. tool_ must be set before the Refresh below, which
    // does nothing without a tool.
    DestroyWindow();
    tool_ = owner;
    LightsWindowHandlers handlers;
    handlers.listSelectionChanged = [this](int row) { Select(row); };
    handlers.clicked = [this](int id) { OnClicked(id); };
    // Leaving any field and accepting the window both store all the fields, not just the one last
    // edited.
    handlers.fieldLeft = [this] { Apply(); };
    handlers.accepted = [this] { Apply(); };
    handlers.swatchColour = [this]() -> std::optional<platform::ColorRef> {
        if (selected_ == nullptr) return std::nullopt;
        return ColourOf(selected_->current);
    };
    try {
        window_ = new LightsWindow(parent, std::move(handlers));
    } catch (...) {
        // window_ is still null here, so the window-dependent methods do nothing, and the light
        // list is not loaded.
        NoMemory();
        return;
    }
    Refresh();
    window_->show();
}

void LightsDlg::DestroyWindow() {
    // window_ is a QPointer, so it is also null when Qt has already deleted the window along with
    // its parent.
    if (window_ == nullptr) return;
    LightsWindow* const window = window_;
    // Cleared before the delete, so that a handler running during teardown finds no window:
    // ReadControls then returns false and Apply stops.
    window_ = nullptr;
    window->Disconnect();
    delete window;
}

void LightsDlg::ReleaseEntries() {
    for (LightEntry* entry : entries_) {
        // The undo entry has to survive a reload, since Undo still needs its handle and saved
        // definition. Once the array is empty, undoEntry_ is its only owner.
        if (entry != undoEntry_) MemFree(entry, MemFreeChunk);
    }
    entries_.clear();
    selected_ = nullptr;
}

void* LightsDlg::AllocateBlock(std::uint32_t size) { return MemAlloc(size, MemGetChunk); }

LightEntry* LightsDlg::AllocateEntry() {
    // Returns a zeroed entry that is not yet in the array, or null with nothing changed. The
    // caller must push it to entries_, which then owns it.
    void* const block = allocate_(sizeof(LightEntry));
    if (block == nullptr) return nullptr;
    try {
        // Room is reserved now so that the caller's push_back cannot throw and lose the block, or
        // fail after the scene has been changed.
        entries_.reserve(entries_.size() + 1);
    } catch (const std::bad_alloc&) {
        MemFree(block, MemFreeChunk);
        return nullptr;
    }
    return new (block) LightEntry{};
}

// An entry that cannot be had changes nothing: the user is told, and the
// list keeps what it already shows.
void LightsDlg::NoMemory() {
    if (tool_ != nullptr) {
        tool_->MessageBoxA(kStrCaption, kStrNoMemory,
                           platform::kMbOk | platform::kMbIconExclamation);
    }
}

bool LightsDlg::InArray(const LightEntry* entry) const {
    // Compares addresses without reading the entry. Release relies on this to tell listed entries
    // from an undo entry that outlived its list.
    for (const LightEntry* e : entries_) {
        if (e == entry) return true;
    }
    return false;
}

void LightsDlg::Refresh() {
    if (tool_ == nullptr) return;
    char name[kNameSize] = {};
    tool_->GetCoorSysName(tool_->currentCoorSys, name, kNameSize);
    coorSysName_ = name;
    if (window_ != nullptr) {
        // Clearing the list would otherwise signal a selection change and call Select in the
        // middle of the reload.
        const QSignalBlocker quiet(window_->List());
        window_->List()->clear();
    }
    ReleaseEntries();
    CoorSysInfotag info{};
    QryCoorSys(tool_->currentCoorSys, &info);
    std::uint32_t light = info.firstLight;
    // The engine chains lights by handle, and 0 ends the chain. If an entry cannot be allocated,
    // the lights read so far stay listed and usable.
    while (light != 0) {
        LightEntry* const entry = AllocateEntry();
        if (entry == nullptr) {
            NoMemory();
            break;
        }
        QryLight(light, &entry->current);
        entry->handle = light;
        entry->coorSys = tool_->currentCoorSys;
        // Taken before the push_back, so numbers start at 0 and match the line SetLine(-1) appends
        // to the cleared list.
        entry->number = static_cast<std::uint16_t>(entries_.size());
        entry->saved = entry->current;
        entry->state = kListed;
        entries_.push_back(entry);
        SetLine(-1, entry->current.position);
        light = entry->current.nextLight;
    }
    Select(0);
}

void LightsDlg::Select(int number) {
    selected_ = nullptr;
    for (std::size_t i = 0; i < entries_.size(); ++i) {
        LightEntry* const entry = entries_[i];
        // A deleted entry keeps its old number, which the next light may have taken over, so its
        // state must be checked too. A row of -1 matches no entry and leaves nothing selected.
        if (entry->state == kDeleted || entry->number != number) continue;
        if (window_ != nullptr) {
            const QSignalBlocker quiet(window_->List());
            window_->List()->setCurrentRow(number);
        }
        // The array index, not the list number: Delete starts renumbering just after it.
        selectedIndex_ = static_cast<std::uint16_t>(i);
        selected_ = entry;
        break;
    }
    if (selected_ != nullptr) {
        const LightDeftag& light = selected_->current;
        // Adding 0.5 before the cut to int rounds to the nearest percent: 0.995f gives 100, 0.994f
        // gives 99.
        intensityPercent_ = static_cast<int>(static_cast<double>(light.intensity) * 100.0 + 0.5);
        diminishing_ = (light.flags & LIGHT_DIMINISHING) != 0 ? 1 : 0;
        // A light that is not diminishing shows 400 whatever half distance it holds. The next
        // Apply stores the shown value.
        distance_ = diminishing_ != 0 ? light.halfDistance : 400.0f;
        directed_ = (light.flags & LIGHT_DIRECTED) != 0 ? 1 : 0;
        if (directed_ != 0) {
            spreadDegrees_ =
                static_cast<int>(static_cast<double>(light.spread) * kDegreesPerRadian + 0.5);
            directionText_ = FormatPoint("%.f,%.f,%.f", light.direction);
        } else {
            spreadDegrees_ = 45;
            directionText_ = "0,0,0";
        }
        // repaint() paints at once, so selected_ must already be set: the swatchColour handler
        // reads it.
        RepaintNow();
        cursor_ = light.position;
        if (tool_ != nullptr) tool_->SetCursor(cursor_);
    }
    // Also runs when nothing was found; the controls then show the values the members already had.
    WriteControls();
}

int LightsDlg::SetLine(int number, const Vec& p) {
    if (window_ == nullptr) return number;
    QListWidget* const list = window_->List();
    const QSignalBlocker quiet(list);
    // Taking and inserting items can shift the current row, so it is put back at the end. A
    // remembered -1 keeps the list without a selection.
    const int remembered = list->currentRow();
    if (number == -1) {
        // The count before insertion is the new line's row, and it is returned as the light's
        // number.
        number = list->count();
    } else {
        delete list->takeItem(number);
    }
    char text[160];
    // The space flag in "% .f" puts a blank where a minus would stand, so " 20,0,0" and "-10,0,0"
    // line up.
    std::snprintf(text, sizeof text, "   %hd\t% .f,%.f,%.f", static_cast<short>(number),
                  static_cast<double>(p.X()), static_cast<double>(p.Y()),
                  static_cast<double>(p.Z()));
    list->insertItem(number, QString::fromUtf8(text));
    list->setCurrentRow(remembered);
    return number;
}

void LightsDlg::DeleteLine(int number) {
    if (window_ == nullptr) return;
    QListWidget* const list = window_->List();
    const QSignalBlocker quiet(list);
    const bool wasSelected = list->currentRow() == number;
    delete list->takeItem(number);
    // A list box whose selected line goes has no selection.
    if (wasSelected) list->setCurrentRow(-1);
}

void LightsDlg::RepaintNow() {
    if (window_ != nullptr) window_->repaint();
}

void LightsDlg::WriteControls() {
    if (window_ == nullptr) return;
    window_->Edit(kIdCoorSysName)->setText(QString::fromUtf8(coorSysName_.c_str()));
    window_->Check(kIdDiminishing)->setChecked(diminishing_ != 0);
    window_->Check(kIdDirected)->setChecked(directed_ != 0);
    char text[64];
    // Six significant digits: 400 shows as "400" and 1234.567 as "1234.57", which is what a later
    // Apply reads back.
    std::snprintf(text, sizeof text, "%.*g", 6, static_cast<double>(distance_));
    window_->Edit(kIdDistance)->setText(QString::fromLatin1(text));
    window_->Edit(kIdIntensity)->setText(QString::number(intensityPercent_));
    window_->Edit(kIdSpread)->setText(QString::number(spreadDegrees_));
    window_->Edit(kIdDirection)->setText(QString::fromUtf8(directionText_.c_str()));
}

bool LightsDlg::ReadInteger(int id, int min, int max, int& value) {
    bool ok = false;
    const int read = window_->Edit(id)->text().trimmed().toInt(&ok, 10);
    // value is written only on success. Empty text or text that is not a whole number clears ok
    // and is refused like a number out of range.
    if (ok && read >= min && read <= max) {
        value = read;
        return true;
    }
    Refuse(id, kStrIntegerRange, QString::number(min), QString::number(max));
    return false;
}

bool LightsDlg::ReadFloat(int id, float min, float max, float& value) {
    bool ok = false;
    const float read = window_->Edit(id)->text().trimmed().toFloat(&ok);
    // Both bounds are inclusive. A NaN fails both comparisons and is refused as well.
    if (ok && read >= min && read <= max) {
        value = read;
        return true;
    }
    Refuse(id, kStrNumberRange, QString::number(static_cast<double>(min)),
           QString::number(static_cast<double>(max)));
    return false;
}

// The range message, then back to the field for another try.
void LightsDlg::Refuse(int id, std::uint32_t stringId, const QString& min, const QString& max) {
    // Needs tool_ and window_, which ReadControls checks first. If the string cannot be had, a
    // plain "min .. max" is shown.
    const std::optional<std::string> format =
        tool_->instance != nullptr ? tool_->instance->String(stringId) : std::nullopt;
    const QString message = QString::fromUtf8(format.value_or("%1 .. %2").c_str()).arg(min, max);
    tool_->MessageBoxA(kStrCaption, message.toUtf8().constData(),
                       platform::kMbOk | platform::kMbIconExclamation);
    QLineEdit* const edit = window_->Edit(id);
    edit->setFocus();
    edit->selectAll();
}

// In the template's order; a field that fails stops the reading, the
// members before it keep what was read.
bool LightsDlg::ReadControls() {
    if (window_ == nullptr || tool_ == nullptr) return false;
    coorSysName_ = window_->Edit(kIdCoorSysName)->text().toStdString();
    diminishing_ = window_->Check(kIdDiminishing)->isChecked() ? 1 : 0;
    directed_ = window_->Check(kIdDirected)->isChecked() ? 1 : 0;
    if (!ReadFloat(kIdDistance, 0.001f, 50000.0f, distance_)) return false;
    if (!ReadInteger(kIdIntensity, 0, 100, intensityPercent_)) return false;
    if (!ReadInteger(kIdSpread, 0, 360, spreadDegrees_)) return false;
    directionText_ = window_->Edit(kIdDirection)->text().toStdString();
    return true;
}

void LightsDlg::ModifiedLight(LightEntry& entry) {
    ModLight(entry.handle, &entry.current);
    tool_->ModifiedScene();
    // Naming an entry that is already the undo entry still passes it through Release, which turns
    // kAdded into kListed. Undo after editing a new light therefore restores it as added instead
    // of removing it.
    SetUndoEntry(&entry);
}

void LightsDlg::Apply() {
    // A range message takes the focus from the field being read; that
    // focus change must not read the fields again.
    if (applying_) return;
    applying_ = true;
    const bool read = ReadControls();
    applying_ = false;
    if (!read) return;
    if (selected_ == nullptr) return;
    LightDeftag& light = selected_->current;
    if (diminishing_ != 0) {
        light.flags = static_cast<std::uint16_t>(light.flags | LIGHT_DIMINISHING);
    } else {
        light.flags = static_cast<std::uint16_t>(light.flags & ~LIGHT_DIMINISHING);
    }
    if (directed_ != 0) {
        light.flags = static_cast<std::uint16_t>(light.flags | LIGHT_DIRECTED);
        long x = 0;
        long y = 0;
        long z = 0;
        // Parts that cannot be read stay 0. "10,-4,0" gives (10, -4, 0). An undirected light skips
        // this and keeps its stored direction.
        std::sscanf(directionText_.c_str(), "%ld,%ld,%ld", &x, &y, &z);
        light.direction = Vec(static_cast<float>(x), static_cast<float>(y), static_cast<float>(z));
    } else {
        light.flags = static_cast<std::uint16_t>(light.flags & ~LIGHT_DIRECTED);
    }
    light.halfDistance = distance_;
    // Undoes the scaling in Select: 50 percent becomes 0.5.
    light.intensity = static_cast<float>(intensityPercent_ * 0.01);
    light.spread = static_cast<float>(spreadDegrees_ * kRadiansPerDegree);
    ModifiedLight(*selected_);
    tool_->ForceRedraw(tool::RedrawRender, tool_->currentCoorSys);
}

void LightsDlg::Colour() {
    const platform::ColorRef initial =
        selected_ != nullptr ? ColourOf(selected_->current) : platform::kBlack;
    const std::optional<platform::ColorRef> chosen = platform::ChooseColour(window_, initial);
    // Cancelling leaves light, scene and undo entry untouched.
    if (!chosen) return;
    if (selected_ != nullptr) {
        selected_->current.red = platform::RedOf(*chosen);
        selected_->current.green = platform::GreenOf(*chosen);
        selected_->current.blue = platform::BlueOf(*chosen);
        ModifiedLight(*selected_);
        tool_->ForceRedraw(tool::RedrawRender, tool_->currentCoorSys);
    }
    RepaintNow();
}

void LightsDlg::Add() {
    if (tool_ == nullptr) return;
    LightEntry* const entry = AllocateEntry();
    if (entry == nullptr) {
        NoMemory();
        return;
    }
    // With a selection the new light is a full copy, position included; otherwise it is white, at
    // full intensity, at the last cursor position the dialog was given.
    if (selected_ != nullptr) {
        entry->current = selected_->current;
    } else {
        entry->current = LightDeftag{};
        entry->current.position = cursor_;
        entry->current.coorSys = tool_->currentCoorSys;
        entry->current.intensity = 1.0f;
        entry->current.red = entry->current.green = entry->current.blue = 255;
    }
    // Taken before any later edit, so that Undo can return the light to this state.
    entry->saved = entry->current;
    entry->coorSys = tool_->currentCoorSys;
    entry->state = kAdded;
    selected_ = entry;
    entries_.push_back(entry);
    // AddLight fills in the handle that later ModLight and DelLight calls need.
    AddLight(entry->coorSys, &entry->current, &entry->handle);
    tool_->ModifiedScene();
    SetUndoEntry(entry);
    entry->number = static_cast<std::uint16_t>(SetLine(-1, entry->current.position));
    // Without a window SetLine returns the -1 it was given, so the number comes from the array.
    if (window_ == nullptr) entry->number = static_cast<std::uint16_t>(entries_.size() - 1);
    Select(entry->number);
    tool_->ForceRedraw(tool::RedrawRender, tool_->currentCoorSys);
}

void LightsDlg::Delete() {
    if (selected_ == nullptr) return;
    // The entry stays in the array, marked, because Undo needs its saved definition to add the
    // light again.
    selected_->state = kDeleted;
    DelLight(selected_->handle);
    tool_->ModifiedScene();
    SetUndoEntry(selected_);
    DeleteLine(selected_->number);
    // DeleteLine has already moved the later lines up one row, but their text still has the old
    // number. Deleting light 1 of 0, 1, 2 turns entry 2 into 1 and rewrites row 1.
    for (std::size_t i = selectedIndex_ + 1u; i < entries_.size(); ++i) {
        LightEntry* const entry = entries_[i];
        if (entry->state == kDeleted) continue;
        entry->number = static_cast<std::uint16_t>(entry->number - 1);
        SetLine(entry->number, entry->current.position);
    }
    tool_->ForceRedraw(tool::RedrawRender, tool_->currentCoorSys);
    selected_ = nullptr;
}

void LightsDlg::OnClicked(int id) {
    switch (id) {
        case kIdDiminishing:
            // The member is flipped and written to the check box before Apply, because Apply takes
            // its values from the controls.
            diminishing_ = diminishing_ != 0 ? 0 : 1;
            WriteControls();
            Apply();
            break;
        case kIdDirected:
            directed_ = directed_ != 0 ? 0 : 1;
            WriteControls();
            Apply();
            break;
        case kIdSetDirection:
            directionText_ = FormatPoint("%.f,%.f,%.f", cursor_);
            WriteControls();
            Apply();
            break;
        case kIdSetColour: Colour(); break;
        case kIdAdd: Add(); break;
        case kIdDelete: Delete(); break;
        default: break;
    }
}

void LightsDlg::FollowCursor(const Vec& p, bool move) {
    // Remembered even without a selection, for a later Add or "set to cursor". When move is false,
    // only the list line shows p and the light itself stays put.
    cursor_ = p;
    if (selected_ == nullptr) return;
    if (move) {
        selected_->current.position = p;
        ModifiedLight(*selected_);
    }
    SetLine(selected_->number, p);
}

void LightsDlg::SetUndoEntry(LightEntry* entry) {
    // Passing the current undo entry again is allowed only while it is in the array; otherwise
    // Release would free it. Callers pass a listed entry or null.
    if (undoEntry_ != nullptr) Release(undoEntry_);
    undoEntry_ = entry;
}

// An added light that stops being the undo entry becomes an ordinary listed
// one; an entry a Refresh already dropped goes.
void LightsDlg::Release(LightEntry* entry) {
    if (InArray(entry)) {
        if (entry->state == kAdded) entry->state = kListed;
    } else {
        MemFree(entry, MemFreeChunk);
    }
}

void LightsDlg::Undo(bool active) {
    if (LightEntry* const entry = undoEntry_) {
        switch (entry->state) {
            case kListed:
                // The saved copy dates from the load or the add, so one Undo takes back all edits
                // made since then.
                entry->current = entry->saved;
                ModLight(entry->handle, &entry->current);
                break;
            case kAdded: DelLight(entry->handle); break;
            // The light comes back under whatever handle AddLight writes, and as it was saved,
            // without edits made before the deletion.
            case kDeleted: AddLight(entry->coorSys, &entry->saved, &entry->handle); break;
            default: break;
        }
    }
    // Must follow the switch, since it may free the entry. The reload comes last, so the list
    // shows the scene after the undo.
    SetUndoEntry(nullptr);
    if (active) Refresh();
}

}  // namespace lights
