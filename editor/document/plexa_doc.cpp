/*
 * Keeps one scene's named coordinate systems and objects in step with the engine, the name maps
 * and the visible lists. Adding an item creates or adopts an engine handle, attaches an ItemRecord
 * through the chains, settles a unique name and inserts a list line. Deletion runs the other way:
 * the engine's notification leads to the Remove functions, which undo those entries before the
 * record is destroyed. Most of it turns on current_, the system whose objects are listed and to
 * which new views attach. List indices go stale whenever a line is inserted or removed, so they
 * are read back afterwards.
 */
#include "document/plexa_doc.h"

#include "app/commands.h"
#include "app/editor_strings.h"
#include "dialogs/rename_dialog.h"
#include "document/editor_parameters.h"
#include "document/scene_lists.h"
#include "document/selection.h"
#include "document/tool_host.h"
#include "document/user_data.h"
#include "view/plexa_view.h"

#include <geometry/engine.h>
#include <platform/message_box.h>

#include <QCoreApplication>
#include <QMdiArea>
#include <QMdiSubWindow>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace editor {

namespace {

constexpr std::uint32_t kStrObject = 1034;
constexpr std::uint32_t kStrStart = 1035;
constexpr std::uint32_t kStrCoorSys = 1036;
constexpr std::uint32_t kStrTopLevel = 1037;
constexpr std::uint32_t kStrRenameCaption = 1053;
constexpr std::uint32_t kStrOldName = 1054;
constexpr std::uint32_t kStrNewName = 1055;
constexpr std::uint32_t kStrNoSuchObject = 1056;
constexpr std::uint32_t kStrNameTaken = 1057;
constexpr float kStartParam = 0.01f;

// The value of a name's tail read the way the standard text-to-integer
// conversion reads it: leading blanks and a sign, digits up to the first
// other character, 0 when there are none. Saturates instead of overflowing.
long long TailValue(const std::string& tail) { return std::strtoll(tail.c_str(), nullptr, 10); }

// The caller's buffer gets the settled name only with room to spare.
void ReturnName(char* buffer, std::uint32_t size, const char* name) {
    // One byte more than the name and its NUL is required: "made2" needs a size of at least 7. A
    // size of 0 therefore means that nothing is written back.
    const std::size_t length = std::strlen(name);
    if (buffer != nullptr && length + 1 < size) std::memcpy(buffer, name, length + 1);
}

void CopyName(char* field, const std::string& name) {
    // Zeroing the whole field first guarantees the NUL after at most 35 copied characters.
    std::memset(field, 0, kNameSize);
    std::memcpy(field, name.data(), std::min(name.size(), kMaxNameLength));
}

std::string ProposedOr(const char* name, std::uint32_t defaultId) {
    return name != nullptr && name[0] != '\0' ? std::string(name) : EditorString(defaultId);
}

}  // namespace

// Cuts the proposal to 35 characters, then counts up until the name is free. The scan lengthens
// the tail while it still reads as a positive number: for "box9", "9" gives 9 and "x9" gives 0, so
// k stops at 2, the stem is 4 - 2 + 1 = 3 characters and the result is "box10". A name ending in a
// letter stops at once with last still 1, so "made" becomes "made2".
std::string UniqueName(std::string proposed, const std::function<bool(const std::string&)>& taken) {
    std::string name = proposed.substr(0, kMaxNameLength);
    while (taken(name)) {
        std::size_t k = 1;
        long long last = 1;
        while (k <= name.size()) {
            long long value = TailValue(name.substr(name.size() - k));
            // A minus sign ends the tail and stays in the stem: "a-5" becomes "a-6".
            if (value < 0) value = 0;
            if (value == 0) break;
            last = value;
            ++k;
        }
        const std::string number = std::to_string(last == LLONG_MAX ? last : last + 1);
        // The stem keeps what fits beside the number, so the result never
        // outgrows the 35-character field.
        const std::size_t stem =
            std::min(name.size() - k + 1, kMaxNameLength - std::min(number.size(), kMaxNameLength));
        // A 35-character name ending in a letter keeps 34 characters and gains the "2". The loop
        // then tests the new name, which may be taken as well.
        name = name.substr(0, stem) + number;
    }
    return name;
}

CPlexaDoc::CPlexaDoc(QString title, DocumentServices services)
    : title_(std::move(title)), services_(std::move(services)) {
    // Lists handed in stay the caller's; otherwise the document owns a set in memory. Either way
    // lists_ is set before the tools are made, as they get a host that works on this document.
    if (services_.lists != nullptr) {
        lists_ = services_.lists;
    } else {
        ownLists_ = std::make_unique<MemorySceneLists>();
        lists_ = ownLists_.get();
    }
    toolHost_ = std::make_unique<ToolHost>(*this);
    if (services_.tools != nullptr) toolHost_->CreateTools(*services_.tools);
}

// The tools go while the document is still whole. The root is deleted here in the body, not left
// to the members, because the deletion notifications come back to the Remove functions, which need
// the maps and lists.
CPlexaDoc::~CPlexaDoc() {
    toolHost_->DestroyTools();
    if (root_ != 0) {
        const geometry::Handle root = root_;
        root_ = 0;
        DelCoorSys(root);
    }
}

// Builds the starting scene in a fixed order: the root first, since the scene hook, the tools, the
// start object and the lights all need its handle. If the start object can't be made, the root is
// deleted again and root_ is 0, so the destructor won't delete it a second time.
bool CPlexaDoc::OnNewDocument() {
    std::string rootName = EditorString(kStrTopLevel);
    Mat toParent;
    toParent.ReverseZ();
    const Mat fromParent = -toParent;
    root_ = AddNamedCoorSys(0, rootName.data(), 0, 0, toParent, fromParent, kCoorSysDocumentTop, 0);
    if (root_ == 0) return false;
    if (services_.newScene) services_.newScene(root_);
    toolHost_->InitialiseTools(root_);
    std::string startName = EditorString(kStrStart);
    if (AddNamedObject(root_, startName.data(), 0, kStartParam, 0) == 0) {
        const geometry::Handle root = root_;
        root_ = 0;
        DelCoorSys(root);
        return false;
    }
    // AddNamedObject has put the start object on the wireframe list; a new document begins with
    // that list empty.
    wireframe_.clear();
    const Vec positions[] = {{800, 400, 600}, {-1000, -400, -400}};
    for (const Vec& position : positions) {
        LightDeftag light{};
        light.position = position;
        light.intensity = 1.0f;
        light.red = light.green = light.blue = 255;
        geometry::Handle made = 0;
        AddLight(root_, &light, &made);
    }
    return true;
}

// ------------------------------------------------------------------ views

void CPlexaDoc::AddView(CPlexaView* view) {
    views_.push_back(view);
    emit ViewsChanged();
}

// Drops every pointer this document holds to the view: the view list, the operation view and the
// records' last attached view. With a frame at hand, its entry leaves the window lists too, along
// with entries whose window has already gone.
void CPlexaDoc::RemoveView(CPlexaView* view) {
    std::erase(views_, view);
    if (operationView_ == view) operationView_ = nullptr;
    const QWidget* frame = view->parentWidget();
    for (const auto& [name, record] : coorSysNames_) {
        if (record->view == view) record->view = nullptr;
        if (record->windows && frame != nullptr) {
            std::erase_if(*record->windows, [frame](const QPointer<QWidget>& w) {
                return w.isNull() || w.data() == frame;
            });
        }
    }
    emit ViewsChanged();
}

// A lone view shows the bare title. With several, views are numbered from 1 in the order they were
// added, so the second view of a modified "scene" reads "scene:2*".
QString CPlexaDoc::ViewTitle(const CPlexaView* view) const {
    const QString mark = modified_ ? QStringLiteral("*") : QString{};
    if (views_.size() < 2) return title_ + mark;
    const auto found = std::find(views_.begin(), views_.end(), view);
    return QStringLiteral("%1:%2%3")
        .arg(title_)
        .arg(std::distance(views_.begin(), found) + 1)
        .arg(mark);
}

void CPlexaDoc::SetModified(bool modified) {
    // An unchanged state emits nothing, so repeated calls cause no title updates.
    if (modified_ == modified) return;
    modified_ = modified;
    emit TitleChanged();
}

// The application's active view may show another document, so it counts only if it is in this
// one's list. The first view is the fallback, and null means there are no views.
CPlexaView* CPlexaDoc::ActiveView() const {
    if (services_.activeView) {
        CPlexaView* view = services_.activeView();
        if (view != nullptr && std::find(views_.begin(), views_.end(), view) != views_.end()) {
            return view;
        }
    }
    return views_.empty() ? nullptr : views_.front();
}

// A view attaches to whatever system is current, so current_ must be set before the view is
// opened. Without one the view gets 0 and nothing is recorded.
geometry::Handle CPlexaDoc::AttachView(CPlexaView& view) {
    if (current_ == nullptr) return 0;
    if (QWidget* frame = view.parentWidget(); frame != nullptr && current_->windows) {
        current_->windows->emplace_back(frame);
    }
    current_->view = &view;
    UpdateCaption(view, current_->handle);
    return current_->handle;
}

void CPlexaDoc::UpdateCaption(CPlexaView& view, geometry::Handle coorSys) {
    // The root's frame keeps its caption; a frame on another system reads like "scene (A)".
    if (coorSys == root_ || view.parentWidget() == nullptr) return;
    view.parentWidget()->setWindowTitle(
        QStringLiteral("%1 (%2)").arg(title_, QString::fromStdString(CoorSysName(coorSys))));
}

void CPlexaDoc::UpdateViews(std::uint32_t value, std::uint32_t extra) {
    // Copied: a view may go while it repaints.
    const std::vector<CPlexaView*> views = views_;
    for (CPlexaView* view : views) view->OnUpdate(value, extra);
}

void CPlexaDoc::ShowStatus(const QString& text) const {
    if (services_.showStatus) services_.showStatus(text);
}

void CPlexaDoc::ShowExclamation(std::uint32_t stringId) const {
    ShowExclamationText(EditorString(stringId));
}

void CPlexaDoc::ShowExclamationText(const std::string& text) const {
    platform::ShowMessageBox(services_.frameWindow, text, EditorString(kStrAppTitle),
                             platform::kMbOk | platform::kMbIconExclamation);
}

// ---------------------------------------------------------------- records

ItemRecord* CPlexaDoc::FindRecord(geometry::Handle handle, HandleType kind) const {
    // The cast holds because NewRecord makes the blocks filed under the editor's owner for objects
    // and coordinate systems. The chains can hold items of several documents, so a hit doesn't
    // prove that the item is this document's.
    return static_cast<ItemRecord*>(services_.chains->Find(0, handle, kind, kEditorOwner));
}

ItemRecord* CPlexaDoc::NewRecord(geometry::Handle handle, HandleType kind) {
    // The chains supply the memory and the record is constructed in it, since its members need
    // real construction. The deletion callback later runs the destructor, so nobody may delete the
    // pointer.
    void* area = services_.chains->Add(0, handle, kind, sizeof(ItemRecord), kEditorOwner);
    if (area == nullptr) return nullptr;
    auto* record = new (area) ItemRecord;
    record->handle = handle;
    record->document = this;
    return record;
}

// Makes a record on demand for an object the engine knows. Its name stays empty and it is in no
// map, which is how AddNamedObject tells an object it may still adopt from one already named.
ItemRecord* CPlexaDoc::ObjectRecord(geometry::Handle object) {
    if (ItemRecord* found = FindRecord(object, HandleObject)) return found;
    ObjectInfotag info{};
    if (QryObject(object, &info) != geometry::kOk) return nullptr;
    ItemRecord* record = NewRecord(object, HandleObject);
    if (record == nullptr) return nullptr;
    const geometry::Handle coorSys = info.coorSys;
    record->parent = coorSys;
    return record;
}

std::string CPlexaDoc::ObjectName(geometry::Handle object) const {
    const ItemRecord* record = FindRecord(object, HandleObject);
    return record == nullptr ? std::string{} : std::string(record->name);
}

std::string CPlexaDoc::CoorSysName(geometry::Handle coorSys) const {
    const ItemRecord* record = FindRecord(coorSys, HandleCoorSys);
    return record == nullptr ? std::string{} : std::string(record->name);
}

bool CPlexaDoc::IsOwnCoorSys(geometry::Handle coorSys) const {
    const ItemRecord* record = FindRecord(coorSys, HandleCoorSys);
    return record != nullptr && record->document == this;
}

geometry::Handle CPlexaDoc::ObjectHandle(const std::string& name) const {
    const auto found = objectNames_.find(name);
    return found == objectNames_.end() ? 0 : found->second->handle;
}

geometry::Handle CPlexaDoc::CoorSysHandle(const std::string& name) const {
    const auto found = coorSysNames_.find(name);
    return found == coorSysNames_.end() ? 0 : found->second->handle;
}

geometry::Handle CPlexaDoc::CurrentCoorSys() const {
    return current_ == nullptr ? 0 : current_->handle;
}

// Newest first. Duplicates aren't filtered here; RemoveObjectRecord erases every occurrence of the
// handle.
void CPlexaDoc::AddWireframe(geometry::Handle object) {
    wireframe_.insert(wireframe_.begin(), object);
}

// Settles the name against the map and then enters it in the map, the record and the list. The
// record's depth and listIndex must be set beforehand: they give the indentation and the line to
// insert at, where kNotListed turns into -1.
void CPlexaDoc::RegisterUniqueName(NameMap& names, ItemRecord& record, const std::string& proposed,
                                   int list) {
    const std::string name = UniqueName(
        proposed, [&names](const std::string& n) { return names.find(n) != names.end(); });
    names[name] = &record;
    CopyName(record.name, name);
    const auto which = static_cast<SceneLists::Which>(list);
    lists_->Insert(which, record.listIndex == kNotListed ? -1 : record.listIndex,
                   IndentedName(record.name, record.depth));
    // The new line pushes those below it down by one, so the stored indices are read back.
    RefreshListIndices(names, list);
}

void CPlexaDoc::RefreshListIndices(NameMap& names, int list) {
    const auto which = static_cast<SceneLists::Which>(list);
    for (auto& [name, record] : names) {
        // Lines are found by their indented text, so name and depth must match what was inserted.
        // A record without a line becomes kNotListed.
        const int line = lists_->Find(which, IndentedName(record->name, record->depth));
        record->listIndex = line < 0 ? kNotListed : static_cast<std::uint16_t>(line);
    }
}

// With existing 0 a new engine object is made; otherwise the given one is adopted, provided it has
// no name yet. The parent must already be a named coordinate system. 0 reports failure.
geometry::Handle CPlexaDoc::AddNamedObject(geometry::Handle parent, char* name,
                                           std::uint32_t nameBufferSize, float param,
                                           geometry::Handle existing) {
    std::string proposed = ProposedOr(name, kStrObject);
    if (CoorSysName(parent).empty()) return 0;
    geometry::Handle object = existing;
    const bool created = existing == 0;
    if (created) {
        if (AddObject(parent, param, &object) != geometry::kOk) return 0;
    } else if (!ObjectName(existing).empty()) {
        return 0;
    }
    ItemRecord* record = ObjectRecord(object);
    if (record == nullptr) {
        // Undoes just what this call made; an adopted object stays with the caller.
        if (created) DelObject(object);
        return 0;  // Add has shown message 1027
    }
    record->listIndex = kNotListed;
    record->depth = 0;
    RegisterUniqueName(objectNames_, *record, proposed, SceneLists::kObjectList);
    ReturnName(name, nameBufferSize, record->name);
    if (created) AddWireframe(object);
    return object;
}

geometry::Handle CPlexaDoc::AddNamedCoorSys(geometry::Handle parent, char* name,
                                            std::uint32_t nameBufferSize, geometry::Handle existing,
                                            const Mat& toParent, const Mat& fromParent,
                                            std::uint16_t flags, std::uint16_t openWindow) {
    std::string proposed = ProposedOr(name, kStrCoorSys);
    std::uint16_t listIndex = 0;
    std::uint16_t depth = 0;
    if (parent == 0) {
        lists_->Clear(SceneLists::kCoorSysList);
    } else {
        const ItemRecord* parentRecord = FindRecord(parent, HandleCoorSys);
        if (parentRecord == nullptr || parentRecord->name[0] == '\0') return 0;
        listIndex = static_cast<std::uint16_t>(parentRecord->listIndex + 1);
        depth = static_cast<std::uint16_t>(parentRecord->depth + 1);
    }
    geometry::Handle coorSys = existing;
    const bool created = existing == 0;
    if (created) {
        if (AddCoorSys(parent, toParent, fromParent, flags, &coorSys) != geometry::kOk) return 0;
    } else if (!CoorSysName(existing).empty()) {
        return 0;
    }
    ItemRecord* record = NewRecord(coorSys, HandleCoorSys);
    if (record == nullptr) {
        if (created) DelCoorSys(coorSys);
        return 0;
    }
    record->parent = parent;
    record->depth = depth;
    record->listIndex = listIndex;
    record->windows = std::make_unique<WindowList>();
    // Must precede openView, because AttachView binds the new view to the current system.
    current_ = record;
    RegisterUniqueName(coorSysNames_, *record, proposed, SceneLists::kCoorSysList);
    ReturnName(name, nameBufferSize, record->name);
    if (openWindow != 0 && services_.openView) {
        services_.openView(*this);
        QCoreApplication::processEvents();
    }
    return coorSys;
}

// Runs from the deletion callback while the record is still intact. The amount taken off the total
// is limited to the total itself, because ClearSelectedVertexTotal may have zeroed it while
// records keep their counts: with a total of 0 and a count of 5, the unsigned result would
// otherwise wrap.
void CPlexaDoc::RemoveObjectRecord(ItemRecord& record) {
    std::erase(wireframe_, record.handle);
    // The record counts the marks it holds; the engine's vertex count would
    // over- or under-count an object only partly selected.
    selectedVertexTotal_ -= std::min(selectedVertexTotal_, record.selectedVertexCount);
    // The entry is erased only if it points to this very record; one made on demand has an empty
    // name and no entry of its own.
    const auto found = objectNames_.find(record.name);
    if (found != objectNames_.end() && found->second == &record) objectNames_.erase(found);
    // The object list shows the current system's objects, and the index may be out of date, so the
    // line's text is compared before it is removed.
    if (current_ != nullptr && record.parent == current_->handle &&
        record.listIndex != kNotListed &&
        lists_->Text(SceneLists::kObjectList, record.listIndex) == IndentedName(record.name, 0)) {
        lists_->Remove(SceneLists::kObjectList, record.listIndex);
        RefreshListIndices(objectNames_, SceneLists::kObjectList);
    }
}

void CPlexaDoc::RemoveCoorSysRecord(ItemRecord& record) {
    if (record.windows) {
        for (const QPointer<QWidget>& window : *record.windows) {
            if (!window.isNull()) window->close();
        }
    }
    const auto found = coorSysNames_.find(record.name);
    if (found != coorSysNames_.end() && found->second == &record) coorSysNames_.erase(found);
    // Only our own line: the list may show another scene by now.
    if (record.listIndex != kNotListed &&
        lists_->Text(SceneLists::kCoorSysList, record.listIndex) ==
            IndentedName(record.name, record.depth)) {
        lists_->Remove(SceneLists::kCoorSysList, record.listIndex);
        RefreshListIndices(coorSysNames_, SceneLists::kCoorSysList);
    }
    record.windows.reset();
    // The record is destroyed right after this returns, so current_ must not keep pointing to it.
    if (current_ == &record) current_ = nullptr;
}

// ------------------------------------------------------------------ lists

void CPlexaDoc::SetCurrentCoorSys(geometry::Handle coorSys) {
    // Makes the system current and refills the object list with its objects. The others become
    // kNotListed, so an index left from an earlier listing can't be taken for a line of this one.
    // The list selection is restored from the marks in the records. A system without a record
    // here, or one of another document, changes nothing.
    ItemRecord* record = FindRecord(coorSys, HandleCoorSys);
    if (record == nullptr || record->document != this) return;
    current_ = record;
    lists_->SetCurrent(SceneLists::kCoorSysList,
                       record->listIndex == kNotListed ? -1 : record->listIndex);
    lists_->Clear(SceneLists::kObjectList);
    for (auto& [name, object] : objectNames_) {
        if (object->parent != coorSys) {
            object->listIndex = kNotListed;
            continue;
        }
        const int line = lists_->Insert(SceneLists::kObjectList, -1, IndentedName(object->name, 0));
        object->listIndex = static_cast<std::uint16_t>(line);
        if (object->selectedMark != 0) lists_->SetSelected(SceneLists::kObjectList, line, true);
    }
}

void CPlexaDoc::FillCoorSysList() {
    lists_->Clear(SceneLists::kCoorSysList);
    std::vector<ItemRecord*> records;
    for (auto& [name, record] : coorSysNames_) records.push_back(record);
    // The records' old indices hold the display order, while the map is ordered for lookup by
    // name. kNotListed is the largest 16-bit value, so unlisted records come last.
    std::stable_sort(records.begin(), records.end(), [](const ItemRecord* a, const ItemRecord* b) {
        return a->listIndex < b->listIndex;
    });
    for (ItemRecord* record : records) {
        lists_->Insert(SceneLists::kCoorSysList, -1, IndentedName(record->name, record->depth));
    }
    RefreshListIndices(coorSysNames_, SceneLists::kCoorSysList);
}

void CPlexaDoc::FirstCoorSysName(char* buffer, std::size_t& position) const {
    position = 0;
    NextCoorSysName(buffer, position);
}

// The position counts entries in the map, so adding or removing a system between calls can skip or
// repeat a name. The buffer must hold kNameSize bytes, and an empty string marks the end.
void CPlexaDoc::NextCoorSysName(char* buffer, std::size_t& position) const {
    std::memset(buffer, 0, kNameSize);
    if (position >= coorSysNames_.size()) return;
    auto it = coorSysNames_.begin();
    std::advance(it, static_cast<std::ptrdiff_t>(position));
    CopyName(buffer, it->first);
    ++position;
}

void CPlexaDoc::ActivateCoorSysWindows(int listIndex) {
    ItemRecord* record = nullptr;
    for (auto& [name, r] : coorSysNames_) {
        if (r->listIndex == listIndex) record = r;
    }
    if (record == nullptr || !record->windows) return;
    // Copied: activation dispatches messages that may change the list.
    const WindowList windows = *record->windows;
    for (const QPointer<QWidget>& window : windows) {
        if (window.isNull()) continue;
        if (auto* child = qobject_cast<QMdiSubWindow*>(window.data());
            child != nullptr && child->mdiArea() != nullptr) {
            child->mdiArea()->setActiveSubWindow(child);
        }
        // Checked again, because activating the window may have led to its destruction.
        if (!window.isNull()) {
            window->raise();
            window->setFocus();
        }
    }
}

// ----------------------------------------------------------------- rename

bool CPlexaDoc::RenameObject(const std::string& oldName, const std::string& newName) {
    const auto found = objectNames_.find(oldName);
    if (found == objectNames_.end() || found->second->handle == 0) {
        ShowExclamation(kStrNoSuchObject);
        return false;
    }
    // Shortened before the lookup, so the name tested is the one stored. A taken name is refused
    // here, not numbered as in UniqueName, and that includes the object's own current name.
    const std::string name = newName.substr(0, kMaxNameLength);
    if (const auto taken = objectNames_.find(name);
        taken != objectNames_.end() && taken->second->handle != 0) {
        ShowExclamation(kStrNameTaken);
        return false;
    }
    // The record pointer and the old line's text are saved first: erasing invalidates the
    // iterator, and CopyName overwrites the name that the list line is recognised by.
    ItemRecord* record = found->second;
    const QString oldLine = IndentedName(record->name, 0);
    objectNames_.erase(found);
    CopyName(record->name, name);
    objectNames_[name] = record;
    if (record->listIndex != kNotListed &&
        lists_->Text(SceneLists::kObjectList, record->listIndex) == oldLine) {
        // The line is replaced in place, so the object keeps its position. The new line has no
        // selection of its own, hence the restore from the mark.
        const int line = record->listIndex;
        lists_->Remove(SceneLists::kObjectList, line);
        lists_->Insert(SceneLists::kObjectList, line, IndentedName(record->name, 0));
        lists_->SetSelected(SceneLists::kObjectList, line, record->selectedMark != 0);
        RefreshListIndices(objectNames_, SceneLists::kObjectList);
    }
    return true;
}

void CPlexaDoc::OnRenameObject() {
    CRenameDialog dialog(kStrRenameCaption, kStrOldName, kStrNewName, services_.frameWindow);
    if (dialog.Run() != 1) return;
    RenameObject(dialog.First().toStdString(), dialog.Second().toStdString());
}

// -------------------------------------------------------------- selection

void CPlexaDoc::SelectItems(const QRect& rect, geometry::Handle onlyObject, bool deselect) {
    SelectionMarker(*this).SelectItems(rect, onlyObject, deselect);
    emit SelectionChanged();
}

// Resets the total alone; the marks and counts in the records stay.
void CPlexaDoc::ClearSelectedVertexTotal() {
    selectedVertexTotal_ = 0;
    emit SelectionChanged();
}

// Turns a list line back into an object. The parent is compared as well as the index, so that an
// object of another system can't match. Without a current system or with a negative line nothing
// happens.
void CPlexaDoc::SelectListedObject(int listIndex, bool deselect) {
    if (current_ == nullptr || listIndex < 0) return;
    for (const auto& [name, record] : objectNames_) {
        if (record->parent == current_->handle && record->listIndex == listIndex) {
            SelectItems(QRect(), record->handle, deselect);
            return;
        }
    }
}

// ------------------------------------------------------------- tool host

void CPlexaDoc::SelectTool(std::uint16_t index) { toolHost_->SelectTool(index); }
void CPlexaDoc::NotifyParameterChange() { toolHost_->NotifyParameterChange(); }
void CPlexaDoc::OnSet() { toolHost_->OnSet(); }
void CPlexaDoc::OnDo() { toolHost_->OnDo(); }
void CPlexaDoc::OnConfigure() { toolHost_->OnConfigure(); }

// The tools are notified whatever the dialog's outcome, and also when no dialog is supplied.
void CPlexaDoc::OnSmoothing() {
    if (services_.smoothingDialog) services_.smoothingDialog();
    toolHost_->NotifyParameterChange();
}

void CPlexaDoc::OnSurfaces() {
    if (services_.surfaceDialog) services_.surfaceDialog(*this);
    toolHost_->NotifyParameterChange();
    if (CPlexaView* view = ActiveView()) view->EnsureCamera(true);
}

}  // namespace editor
