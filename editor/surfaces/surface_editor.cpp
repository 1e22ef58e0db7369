/*
 * Holds a working copy and a rendered preview for the engine's surface types and carries edits
 * between the form, those entries and the geometry engine. Values go from the controls through
 * members_ into the current entry's def, then to the engine, and come back limited through
 * LoadFields. During a visit the engine holds preview placements, while the real ones wait in
 * placeCoorSys and placeMatrix. A visit starts with BeginVisit, each form calls InitForm, and Ok
 * or Cancel must close the visit to put real placements back. entries_ owns the entries; strip_,
 * current_ and the palette only point to them.
 */
#include "surfaces/surface_editor.h"

#include "app/commands.h"
#include "app/editor_strings.h"
#include "document/editor_parameters.h"
#include "document/item_record.h"
#include "document/plexa_doc.h"
#include "surfaces/preview_scene.h"
#include "surfaces/surface_dialog.h"

#include <geometry/engine.h>
#include <platform/colour_chooser.h>
#include <platform/message_box.h>
#include <support/mem_alloc.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

namespace editor {

namespace {

using geometry::Handle;

constexpr std::uint32_t kStrNotTextured = 1029;
constexpr std::uint32_t kStrNoMoreSurfaces = 1030;
constexpr std::uint32_t kStrSurfaceInUse = 1031;
constexpr std::uint32_t kStrTextureNotFound = 1032;
constexpr std::uint32_t kStrTextureFilter = 1033;
constexpr std::uint32_t kStrNotActiveCoorSys = 1052;
// The names have consecutive identifiers, 1080 to 1098 for the 19 reflections. A name's place in
// the list is the number stored in the definition, so the order of the strings matters.
constexpr std::uint32_t kStrFirstReflection = 1080;
constexpr std::uint32_t kReflectionCount = 19;
constexpr std::uint32_t kStrFirstShape = 1200;
constexpr std::uint32_t kStrFileNameTooLong = 3014;

// The flags that have a check box in the form; Differ ignores other bits.
constexpr std::uint16_t kFlagBits = SURF_TEXTURED | SURF_RECURSIVE | SURF_TILED | SURF_BUMPED;
constexpr float kMinShine = 1.0f, kMaxShine = 10.0f;
constexpr float kMinSize = 0.01f, kMaxSize = 50000.0f;
// Must match the number the form passes for its shine bar; any other number means transmission.
constexpr int kShineBar = 0;

bool Textured(const SurfTypetag& def) { return (def.flags & SURF_TEXTURED) != 0; }

// Limits to [low, high]; NaN becomes low.
float Limited(float value, float low, float high) {
    // Written as a negation because comparisons with NaN are false, which sends NaN down this path
    // too.
    if (!(value >= low)) return low;
    return value > high ? high : value;
}

float ToHundredths(float size) {
    // Rounds to the nearest hundredth: 2.346 becomes 234.6, then 235.1 with the half added, 235
    // after floor, and 2.35.
    return static_cast<float>(std::floor(static_cast<double>(size) * 100.0 + 0.5) * 0.01);
}

// Whether two definitions look different in a preview; the placement and
// the bump height play no part.
bool Differ(const SurfTypetag& a, const SurfTypetag& b) {
    if (a.red != b.red || a.green != b.green || a.blue != b.blue ||
        (a.flags & kFlagBits) != (b.flags & kFlagBits) || a.reflection != b.reflection ||
        a.shine != b.shine || a.transmission != b.transmission) {
        return true;
    }
    // The flags are known to be equal here, so b has no texture either, and a leftover file name
    // or index cannot show.
    if (!Textured(a)) return false;
    // The comparison is bounded by the array, so a name that fills it without a terminator is not
    // read past its end.
    if (std::strncmp(a.fileName, b.fileName, sizeof a.fileName) != 0) return true;
    if ((a.flags & SURF_RECURSIVE) != 0) {
        for (int i = 0; i < 4; ++i) {
            if (a.indexSurf[i] != b.indexSurf[i]) return true;
        }
    }
    return false;
}

// Gives a bitmap side as a positive count, since a bitmap height may be negative to mark the row
// order: -256 gives 256. Widening to 64 bits lets even the lowest 32-bit value be negated, and 0
// becomes 1 so that sizes built on it are not zero.
std::uint32_t TextureSide(std::int32_t pixels) {
    const std::int64_t side = pixels < 0 ? -static_cast<std::int64_t>(pixels) : pixels;
    return side == 0 ? 1 : static_cast<std::uint32_t>(side);
}

// A name that is not listed, including an empty one, gives 0 and so selects the first.
int IndexOf(const std::vector<std::string>& names, const std::string& name) {
    const auto found = std::find(names.begin(), names.end(), name);
    return found == names.end() ? 0 : static_cast<int>(found - names.begin());
}

// Every surface type in engine order; the next one is taken before `visit`
// runs, so a visit may delete the one it is given.
template <typename Visit>
void ForEachSurfType(Visit&& visit) {
    Handle h = 0;
    if (GetFirstSurfType(&h) != geometry::kOk) return;
    while (h != 0) {
        SurfTypetag q{};
        // Without the record there is no link to the next type, so a failed query ends the walk.
        // The visitor can also end it by returning false.
        if (QrySurfType(h, &q, nullptr, nullptr) != geometry::kOk) return;
        const Handle next = q.nextSurfType;
        if (!visit(h)) return;
        h = next;
    }
}

// Deletes the entry's preview scene and image and frees the entry.
void DestroyEntry(SurfaceEntry* entry) {
    // The memory is given back without running a destructor, so members of SurfaceEntry must not
    // rely on one to release anything.
    DelCoorSys(entry->preview.coorSys);
    DeleteRenBitmap(entry->image);
    MemFree(entry, MemFreeChunk);
}

// The line of a coordinate system outside the document. Built by appending:
// "[" + text + "]" trips a false -Wrestrict of g++ 12 at -O3.
std::string NotActiveLine() {
    std::string line(1, '[');
    line += EditorString(kStrNotActiveCoorSys);
    line += ']';
    return line;
}

}  // namespace

SurfaceEditor::SurfaceEditor(EditorParameters& parameters)
    : parameters_(parameters), chooseTexture_(&ChooseTextureFile) {}

// Frees preview scenes and images through the engine, which must therefore still be usable at this
// point.
SurfaceEditor::~SurfaceEditor() { ReleaseSurfaceEntries(); }

geometry::Handle SurfaceEditor::CurrentSurfaceType() const { return parameters_.surfaceType; }

SurfaceEntry* SurfaceEditor::FindEntry(geometry::Handle surfType) const {
    const auto found = entries_.find(surfType);
    return found == entries_.end() ? nullptr : found->second;
}

// Keeps the parameters' surface type in step with current_. The dialog's operations change
// current_ alone, and RunSurfaceEditor copies the outcome when the form has ended.
void SurfaceEditor::SetCurrentSurface(SurfaceEntry* entry) {
    current_ = entry;
    parameters_.surfaceType = entry != nullptr ? entry->handle : 0;
}

const std::vector<std::string>& SurfaceEditor::ReflectionNames() {
    // Loaded on first use and not changed afterwards, so the returned reference stays good.
    if (reflectionNames_.empty()) {
        for (std::uint32_t i = 0; i < kReflectionCount; ++i) {
            reflectionNames_.push_back(EditorString(kStrFirstReflection + i));
        }
    }
    return reflectionNames_;
}

const std::vector<std::string>& SurfaceEditor::ShapeNames() {
    if (shapeNames_.empty()) {
        for (std::uint32_t i = 0; i < kShapeCount; ++i) {
            shapeNames_.push_back(EditorString(kStrFirstShape + i));
        }
    }
    return shapeNames_;
}

void SurfaceEditor::ShowMessage(std::uint32_t stringId, std::uint32_t style) const {
    ShowText(EditorString(stringId), style);
}

void SurfaceEditor::ShowText(const std::string& text, std::uint32_t style) const {
    platform::ShowMessageBox(Owner(), text, EditorString(kStrAppTitle), style);
}

// Null when no form is open; messages are then shown without an owner window.
QWidget* SurfaceEditor::Owner() const { return form_ != nullptr ? form_->Window() : nullptr; }

// Returns null after telling the user that memory ran out, so callers just stop. The block comes
// from MemAlloc and must go back through MemFree, not delete.
SurfaceEntry* SurfaceEditor::NewEntry() const {
    void* block = MemAlloc(sizeof(SurfaceEntry), MemGetChunk);
    if (block == nullptr) {
        ShowMessage(kStrOutOfMemory, platform::kMbOk | platform::kMbIconExclamation);
        return nullptr;
    }
    return new (block) SurfaceEntry;
}

// Gives the one entry for a type, making it with a face-on preview if there is none. The entry
// joins the map only after its scene is built, so a failure leaves no half-made entry; the user
// has then been told, and the result is null.
SurfaceEntry* SurfaceEditor::TakeOrMakeEntry(geometry::Handle surfType) {
    if (SurfaceEntry* found = FindEntry(surfType)) return found;
    SurfaceEntry* entry = NewEntry();
    if (entry == nullptr) return nullptr;
    entry->handle = surfType;
    const geometry::Status built = BuildPreviewScene(surfType, kShapeFaceOn, entry->preview);
    if (built != geometry::kOk) {
        MemFree(entry, MemFreeChunk);
        ShowText(EngineErrorText(built), platform::kMbOk | platform::kMbIconExclamation);
        return nullptr;
    }
    entries_.emplace(surfType, entry);
    return entry;
}

// Removes the pointers held by the palette, the map and current_ before the memory goes. strip_ is
// left alone, so a caller must see to it that no freed entry stays there.
void SurfaceEditor::FreeEntry(SurfaceEntry* entry) {
    // The palette lists entries without owning them: it lets go first.
    if (palette_ != nullptr) palette_->RemoveFromPalette(*entry, false);
    entries_.erase(entry->handle);
    if (current_ == entry) current_ = nullptr;
    DestroyEntry(entry);
}

void SurfaceEditor::RenderEntry(SurfaceEntry& entry) {
    RenderPreview(entry.preview, &entry.image);
    // The engine now holds the preview's camera and window positions: no
    // view may take either for its own.
    parameters_.views.camera = nullptr;
    parameters_.views.rendered = nullptr;
}

// Makes an entry for each type that lacks one, brings its image up to date and offers it to the
// palette. The walk stops at the first entry that cannot be made.
void SurfaceEditor::RefreshSurfaceImages() {
    ForEachSurfType([&](Handle h) {
        SurfaceEntry* entry = TakeOrMakeEntry(h);
        if (entry == nullptr) return false;
        RefreshImage(*entry);
        if (palette_ != nullptr) palette_->AddToPalette(*entry);
        return true;
    });
}

// Puts a definition into the preview and renders only if its look has changed or there is no image
// yet; the result says whether it rendered. The definition is taken by value because its placement
// is overwritten. For a textured type the engine is left with the preview placement, and the
// caller must put the real one back when it is needed.
bool SurfaceEditor::ShowInPreview(SurfaceEntry& entry, SurfTypetag def, std::int32_t textureWidth) {
    def.texCoorSys = entry.def.texCoorSys = entry.preview.coorSys;
    if (Textured(def)) {
        def.texMatrix = PreviewMapping(TextureSide(textureWidth));
        ModSurfType(entry.handle, &def);
    }
    if (!Differ(def, entry.def) && entry.image != nullptr) return false;
    entry.def = def;
    RenderEntry(entry);
    return true;
}

bool SurfaceEditor::RefreshImage(SurfaceEntry& entry) {
    SurfTypetag q{};
    // Starts at zero, so a type whose query fills in no bitmap header counts as one pixel wide.
    BitmapInfotag header{};
    QrySurfType(entry.handle, &q, &header, nullptr);
    // Taken before ShowInPreview changes the engine's placement, since this is the copy that
    // restores it below.
    entry.saved = q;
    const bool stale = ShowInPreview(entry, q, header.width);
    // Outside the dialog the engine keeps the real placement.
    if (Textured(q)) ModSurfType(entry.handle, &entry.saved);
    return stale;
}

// Frees the entries but leaves the engine's surface types in place. The strip and current_ are
// emptied as well, because they point into the freed entries.
void SurfaceEditor::ReleaseSurfaceEntries() {
    for (auto& [handle, entry] : entries_) DestroyEntry(entry);
    entries_.clear();
    strip_.clear();
    current_ = nullptr;
}

// Runs one visit, which may pass through several forms. The switch result flips between the short
// and expanded form and loops; the old form is destroyed before the next is built, so only one is
// registered at a time.
void SurfaceEditor::RunSurfaceEditor(CPlexaDoc& document, QWidget* owner) {
    BeginVisit(document);
    bool expanded = false;
    for (;;) {
        CSurfaceDialog form(*this, expanded, owner);
        const int result = form.exec();
        // The first form has already read the engine in its constructor. From now on InitForm
        // keeps the edited entries and does not load them afresh.
        reentry_ = 1;
        if (result == CSurfaceDialog::kSwitchResult) {
            expanded = !expanded;
            continue;
        }
        // A form that ended some other way (its owner going) must not leave
        // the engine with the previews' placements and the visit's marks.
        if (result != CSurfaceDialog::kOkResult && result != CSurfaceDialog::kCancelResult) {
            Cancel();
        }
        break;
    }
    // If the current entry was created in this visit and then cancelled, FreeEntry has cleared
    // current_ and this gives 0.
    parameters_.surfaceType = current_ != nullptr ? current_->handle : 0;
}

void SurfaceEditor::BeginVisit(CPlexaDoc& document) {
    document_ = &document;
    // Makes the next InitForm take a fresh copy of the definitions from the engine.
    reentry_ = 0;
}

// StoreFields reads such lines back, so the form "name [title]" and the leading bracket of the
// other line must stay as they are.
std::string SurfaceEditor::CoorSysLine(geometry::Handle coorSys) const {
    if (document_ != nullptr && document_->IsOwnCoorSys(coorSys)) {
        return document_->CoorSysName(coorSys) + " [" + document_->Title().toStdString() + "]";
    }
    return NotActiveLine();
}

std::vector<std::string> SurfaceEditor::CoorSysLines() const {
    std::vector<std::string> lines;
    if (document_ != nullptr) {
        const std::string title = document_->Title().toStdString();
        char name[kNameSize];
        std::size_t position = 0;
        // An empty name marks the end of the document's list; position carries the place from one
        // call to the next.
        for (document_->FirstCoorSysName(name, position); name[0] != '\0';
             document_->NextCoorSysName(name, position)) {
            lines.push_back(std::string(name) + " [" + title + "]");
        }
    }
    lines.push_back(NotActiveLine());
    return lines;
}

// Registers the form and fills it. On the first form of a visit it also records each type's saved
// definition, real placement and usage and updates its preview. A later form skips this, since it
// would overwrite the edits made so far.
void SurfaceEditor::InitForm(SurfaceForm& form) {
    form_ = &form;
    ReflectionNames();
    ShapeNames();
    strip_.clear();
    bool currentSeen = false;
    ForEachSurfType([&](Handle h) {
        SurfaceEntry* entry = TakeOrMakeEntry(h);
        if (entry == nullptr) return false;
        if (reentry_ == 0) {
            SurfTypetag q{};
            BitmapInfotag header{};
            std::uint32_t usage = 0;
            QrySurfType(h, &q, &header, &usage);
            // The engine's count includes the patches of the preview scene itself. A count of 10
            // with 1 preview patch shows 9, and the test keeps the unsigned subtraction from
            // wrapping below zero.
            entry->usage =
                usage > entry->preview.patchCount ? usage - entry->preview.patchCount : 0;
            // saved is what Cancel restores. The real placement is kept apart because def takes on
            // the preview's placement from here until Ok.
            entry->saved = q;
            entry->placeCoorSys = q.texCoorSys;
            entry->placeMatrix = q.texMatrix;
            if (Textured(q)) {
                entry->bitCount = header.bitCount;
                entry->texWidth = TextureSide(header.width);
                entry->texHeight = TextureSide(header.height);
            } else {
                entry->bitCount = 0;
                entry->texWidth = entry->texHeight = 1;
            }
            if (ShowInPreview(*entry, q, header.width) && palette_ != nullptr) {
                palette_->RepaintIfInPalette(*entry);
            }
        }
        if (entry == current_) currentSeen = true;
        // A type marked for deletion still exists in the engine until Ok, so it has to be left out
        // again when the forms are switched.
        if (entry->visitState != kVisitDeleted) strip_.push_back(entry);
        return true;
    });
    // The walk did not meet the current entry, so its type is no longer among the engine's and it
    // cannot stay chosen.
    if (!currentSeen) current_ = nullptr;
    ShowStrip();
    LoadFields(current_, LoadMode::kFirstShow);
}

void SurfaceEditor::EndForm(SurfaceForm& form) {
    // Only the registered form clears the pointer, so a late call from an older form cannot detach
    // a newer one.
    if (form_ == &form) form_ = nullptr;
}

void SurfaceEditor::ShowStrip() {
    if (form_ != nullptr) form_->ShowStrip(strip_, current_);
}

// Turns an entry into field values and shows them. With no entry the fields take their defaults,
// which ChooseCell uses to start a new surface.
void SurfaceEditor::LoadFields(const SurfaceEntry* entry, LoadMode mode) {
    if (entry == nullptr) {
        members_ = SurfaceFields{};
        members_.fileNameText = EditorString(kStrNotTextured);
        if (form_ != nullptr) form_->WriteControls(members_);
        return;
    }
    const SurfTypetag& def = entry->def;
    members_.red = def.red;
    members_.green = def.green;
    members_.blue = def.blue;
    members_.textured = (def.flags & SURF_TEXTURED) != 0 ? 1 : 0;
    members_.recursive = (def.flags & SURF_RECURSIVE) != 0 ? 1 : 0;
    members_.tiled = (def.flags & SURF_TILED) != 0 ? 1 : 0;
    members_.bumped = (def.flags & SURF_BUMPED) != 0 ? 1 : 0;
    const std::vector<std::string>& reflections = ReflectionNames();
    // A reflection number beyond the list shows as the first name, which keeps the index in range.
    members_.reflectionText =
        def.reflection < reflections.size() ? reflections[def.reflection] : reflections[0];
    members_.shineValue = def.shine;
    members_.transmissionValue = def.transmission;
    // On first show, an untextured surface displays the "not textured" text in place of a file
    // name. After an apply the stored name is shown, so a name just typed does not vanish.
    if (!Textured(def) && mode == LoadMode::kFirstShow) {
        members_.fileNameText = EditorString(kStrNotTextured);
    } else {
        members_.fileNameText.assign(def.fileName, strnlen(def.fileName, sizeof def.fileName));
    }
    const std::vector<std::string>& shapes = ShapeNames();
    members_.previewText = shapes[entry->preview.shape < shapes.size() ? entry->preview.shape : 0];
    members_.usageValue = entry->usage;
    if (Textured(def)) {
        members_.coorSysText = CoorSysLine(entry->placeCoorSys);
        // The size is how long one edge of the bitmap becomes under the placement. Subtracting the
        // transformed origin removes any shift: a 256-pixel width under a scale of 0.5 gives 128.
        const Vec origin = Vec(0, 0, 0) * entry->placeMatrix;
        members_.sizeX =
            (Vec(static_cast<float>(entry->texWidth), 0, 0) * entry->placeMatrix - origin).Len();
        members_.sizeY =
            (Vec(0, static_cast<float>(entry->texHeight), 0) * entry->placeMatrix - origin).Len();
    } else {
        // The empty text leaves the box blank, and StoreFields then keeps the stored coordinate
        // system.
        members_.coorSysText.clear();
        members_.sizeX = members_.sizeY = 1.0f;
    }
    members_.bitCountValue = entry->bitCount;
    // Handles become strip positions counted from 1: with handles 7, 9 and 12 in the strip, handle
    // 9 shows as 2. A hole shows as -1, and a type that is not in the strip shows as 0.
    for (int i = 0; i < 4; ++i) {
        const std::uint32_t index = def.indexSurf[i];
        int value = 0;
        if (index == kIndexSurfHole) {
            value = -1;
        } else if (index != 0) {
            for (std::size_t cell = 0; cell < strip_.size(); ++cell) {
                if (strip_[cell]->handle == index) {
                    value = static_cast<int>(cell) + 1;
                    break;
                }
            }
        }
        members_.indexValue[static_cast<std::size_t>(i)] = value;
    }
    members_.heightValue = def.bumpHeight;
    if (form_ != nullptr) form_->WriteControls(members_);
}

// Reads the controls into members_ and then, limited to valid ranges, into the entry's definition.
// The engine is not told; Apply or Ok does that. With no entry only members_ is updated.
void SurfaceEditor::StoreFields(SurfaceEntry* entry) {
    // Taken before the controls are read, because the change of placement depends on the ratio of
    // new to old size.
    const float keptX = members_.sizeX;
    const float keptY = members_.sizeY;
    if (form_ != nullptr) form_->ReadControls(members_);
    if (entry == nullptr) return;
    SurfTypetag& def = entry->def;
    def.red = members_.red;
    def.green = members_.green;
    def.blue = members_.blue;
    // Built from the four boxes alone, so any other flag bit in the old definition is dropped.
    def.flags = static_cast<std::uint16_t>((members_.textured != 0 ? SURF_TEXTURED : 0) |
                                           (members_.recursive != 0 ? SURF_RECURSIVE : 0) |
                                           (members_.tiled != 0 ? SURF_TILED : 0) |
                                           (members_.bumped != 0 ? SURF_BUMPED : 0));
    def.reflection =
        static_cast<std::uint16_t>(IndexOf(ReflectionNames(), members_.reflectionText));
    def.shine = Limited(members_.shineValue, kMinShine, kMaxShine);
    def.transmission = Limited(members_.transmissionValue, 0.0f, 1.0f);
    // Strictly less, which leaves room for a terminating zero. Clearing the array first removes
    // the tail of a longer earlier name.
    if (members_.fileNameText.size() < sizeof def.fileName) {
        std::memset(def.fileName, 0, sizeof def.fileName);
        std::memcpy(def.fileName, members_.fileNameText.data(), members_.fileNameText.size());
    } else {
        // The record holds 127 bytes; a longer path would name another file.
        ShowText(FormatString(EditorString(kStrFileNameTooLong), members_.fileNameText),
                 platform::kMbOk | platform::kMbIconExclamation);
        members_.fileNameText.assign(def.fileName, strnlen(def.fileName, sizeof def.fileName));
    }
    const std::string& line = members_.coorSysText;
    // A line that starts with a bracket names no system of this document, and the placement's
    // system then stays as it was.
    if (!line.empty() && line.front() != '[' && document_ != nullptr) {
        std::string name = line.substr(0, line.find('['));
        // Drops the space before the bracket: "Wall [Doc]" is cut to "Wall " and then to "Wall".
        if (!name.empty()) name.pop_back();
        const Handle found = document_->CoorSysHandle(name);
        entry->placeCoorSys = found != 0 ? found : document_->Root();
    }
    // The definition keeps pointing at the preview's system while the form is open; the chosen
    // system waits in placeCoorSys until Ok.
    def.texCoorSys = entry->preview.coorSys;
    const int cells = static_cast<int>(strip_.size());
    for (std::size_t i = 0; i < 4; ++i) {
        // A number past the last cell becomes the last: 9 with three cells gives 3. The limit also
        // keeps the lookup below inside the strip.
        const int v = std::clamp(members_.indexValue[i], -1, cells);
        def.indexSurf[i] = v == 0    ? 0
                           : v == -1 ? kIndexSurfHole
                                     : strip_[static_cast<std::size_t>(v - 1)]->handle;
    }
    def.bumpHeight = members_.heightValue;

    const float newX = ToHundredths(Limited(members_.sizeX, kMinSize, kMaxSize));
    const float newY = ToHundredths(Limited(members_.sizeY, kMinSize, kMaxSize));
    // The kept sizes are compared as the fields show them, in hundredths, so
    // a size left as it was never nudges the placement by a rounding error.
    if (newX == ToHundredths(keptX) && newY == ToHundredths(keptY)) return;
    // The old size is a divisor, so zero, negative and NaN values leave the placement alone.
    if (!(keptX > 0) || !(keptY > 0)) return;
    // The scale stands on the left, so it acts on the texture before the existing placement does.
    // Going from 128 to 64 scales by 0.5 and keeps the placement's rotation and shift.
    entry->placeMatrix = Mat(MatScale, newX / keptX, newY / keptY, 1.0f) * entry->placeMatrix;
}

// Stores the fields, sends them to the engine, shows the values as accepted and renders the
// preview again. Most operations end here, so they need only change members_ and the controls
// beforehand.
void SurfaceEditor::Apply() {
    if (current_ == nullptr) return;
    SurfaceEntry& entry = *current_;
    StoreFields(&entry);
    // The preview mapping depends on the texture's width, which is unknown until the engine has
    // the new file name. The definition therefore goes in with a plain matrix first and again once
    // the width has been queried.
    entry.def.texMatrix = Mat();
    geometry::Status r = ModSurfType(entry.handle, &entry.def);
    if (!Textured(entry.def) || r != geometry::kOk) {
        entry.bitCount = 0;
        entry.texWidth = entry.texHeight = 1;
    } else {
        SurfTypetag q{};
        BitmapInfotag header{};
        QrySurfType(entry.handle, &q, &header, nullptr);
        entry.def.texMatrix = PreviewMapping(TextureSide(header.width));
        r = ModSurfType(entry.handle, &entry.def);
        entry.bitCount = header.bitCount;
        entry.texWidth = TextureSide(header.width);
        entry.texHeight = TextureSide(header.height);
    }
    LoadFields(&entry, LoadMode::kAfterApply);
    // Ticking the texture box with the "not textured" text still in the name field is no missing
    // file, so no message is shown for it.
    if (r == geometry::kErrTexturesMissing &&
        members_.fileNameText != EditorString(kStrNotTextured)) {
        ShowMessage(kStrTextureNotFound, platform::kMbOk);
    }
    // Rendering comes before the two repaints, as palette and strip show the entry's image.
    RenderEntry(entry);
    if (palette_ != nullptr) palette_->RepaintIfInPalette(entry);
    if (form_ != nullptr) form_->RepaintStrip();
}

// A texture switched on or off starts from the root system with no scaling, so a 256-pixel width
// has size 256. The reset comes first because Apply works out the shown size from placeMatrix.
void SurfaceEditor::OnTextured() {
    if (document_ != nullptr && current_ != nullptr) {
        current_->placeCoorSys = document_->Root();
        current_->placeMatrix = Mat();
    }
    Apply();
}

void SurfaceEditor::OnCoorSysChanged() {
    // The matrix was relative to the old system. The new system itself is read from the combo box
    // by StoreFields inside Apply.
    if (current_ != nullptr) current_->placeMatrix = Mat();
    Apply();
}

void SurfaceEditor::ChangePreviewShape() {
    if (current_ == nullptr) return;
    // Only the preview's choice is taken here; Apply reads the rest.
    SurfaceFields shown = members_;
    if (form_ != nullptr) form_->ReadControls(shown);
    members_.previewText = shown.previewText;
    const auto shape = static_cast<std::uint32_t>(IndexOf(ShapeNames(), shown.previewText));
    SurfaceEntry& entry = *current_;
    if (shape != entry.preview.shape) {
        DelCoorSys(entry.preview.coorSys);
        PreviewScene rebuilt;
        const geometry::Status built = BuildPreviewScene(entry.handle, shape, rebuilt);
        if (built != geometry::kOk) {
            // After a failure the entry gets an empty scene that still records the shape, so the
            // form goes on showing the user's choice.
            rebuilt = PreviewScene{};
            rebuilt.shape = shape;
            ShowText(EngineErrorText(built), platform::kMbOk | platform::kMbIconExclamation);
        }
        entry.preview = rebuilt;
    }
    Apply();
}

// Moves shine by 1 or transmission by 0.1 per step. The value is written to the control before
// Apply because Apply reads the controls again. A shine of 10 raised by one becomes 11 and is
// limited back to 10 there.
void SurfaceEditor::Scroll(int bar, int step) {
    if (bar == kShineBar) {
        members_.shineValue += static_cast<float>(step) * 1.0f;
    } else {
        members_.transmissionValue += static_cast<float>(step) * 0.1f;
    }
    if (form_ != nullptr) form_->WriteControls(members_);
    Apply();
}

void SurfaceEditor::ChooseColour() {
    const platform::ColorRef initial =
        current_ == nullptr
            ? platform::ColorRef{0}
            : platform::Rgb(current_->def.red, current_->def.green, current_->def.blue);
    const std::optional<platform::ColorRef> chosen = platform::ChooseColour(Owner(), initial);
    if (!chosen || current_ == nullptr) return;
    // The colour has no control that ReadControls could read; it lives in members_, so setting it
    // there is enough for Apply to pick it up.
    members_.red = platform::RedOf(*chosen);
    members_.green = platform::GreenOf(*chosen);
    members_.blue = platform::BlueOf(*chosen);
    Apply();
}

void SurfaceEditor::Browse() {
    if (!chooseTexture_) return;
    const std::optional<std::string> path =
        chooseTexture_(Owner(), EditorString(kStrTextureFilter));
    if (!path || current_ == nullptr) return;
    members_.fileNameText = *path;
    // The path has to be in the edit before Apply, which would otherwise read the old name back
    // over it.
    if (form_ != nullptr) form_->WriteControls(members_);
    Apply();
}

// Keeps the edits of the surface being left, then either shows the chosen entry or makes a new
// surface. The cell value is the entry's address, except for 0 and the new-surface cell.
void SurfaceEditor::ChooseCell(std::uintptr_t cell) {
    StoreFields(current_);
    if (cell == 0) return;
    if (cell != kNewSurfaceCell) {
        current_ = reinterpret_cast<SurfaceEntry*>(cell);
        LoadFields(current_, LoadMode::kFirstShow);
        return;
    }
    SurfaceEntry* entry = NewEntry();
    if (entry == nullptr) return;
    entry->placeCoorSys = document_ != nullptr ? document_->Root() : 0;
    // Puts the default values into the form, and the next call reads them into the entry, so a new
    // surface passes through the same limits as an edited one.
    LoadFields(nullptr, LoadMode::kFirstShow);
    StoreFields(entry);
    Handle handle = 0;
    const geometry::Status made = DefSurfType(&entry->def, 0, &handle);
    if (made == geometry::kOk) {
        const geometry::Status built = BuildPreviewScene(handle, kShapeFaceOn, entry->preview);
        if (built != geometry::kOk) {
            // The engine type exists by now, so it has to be removed along with the entry when the
            // preview cannot be built.
            DelSurfType(handle);
            MemFree(entry, MemFreeChunk);
            ShowText(EngineErrorText(built), platform::kMbOk | platform::kMbIconExclamation);
            return;
        }
    } else {
        MemFree(entry, MemFreeChunk);
        if (made == geometry::kErrNoMoreSurfTypes) {
            ShowMessage(kStrNoMoreSurfaces, platform::kMbOk);
        } else {
            ShowText(EngineErrorText(made), platform::kMbOk | platform::kMbIconExclamation);
        }
        return;
    }
    entries_.emplace(handle, entry);
    entry->handle = handle;
    // StoreFields ran before the scene existed, so the preview's system can only be filled in now.
    entry->def.texCoorSys = entry->preview.coorSys;
    entry->saved = entry->def;
    // This mark makes Cancel delete the type again.
    entry->visitState = kVisitCreated;
    current_ = entry;
    // Apply renders the image before the entry joins the strip, so there is a picture to draw when
    // its cell is added.
    Apply();
    strip_.push_back(entry);
    ShowStrip();
}

// Marks the entry and takes it off the strip; the engine type is left until Ok. A surface that
// patches use is refused, with a message.
void SurfaceEditor::Delete() {
    if (current_ == nullptr) return;
    if (current_->usage != 0) {
        ShowMessage(kStrSurfaceInUse, platform::kMbOk | platform::kMbIconExclamation);
        return;
    }
    current_->visitState = kVisitDeleted;
    std::erase(strip_, current_);
    current_ = nullptr;
    ShowStrip();
}

// Marks the unused surfaces in the same way as Delete, but passes over those in use without a
// message. Entries that are not in the strip are skipped.
void SurfaceEditor::DeleteUnused() {
    ForEachSurfType([&](Handle h) {
        SurfaceEntry* entry = FindEntry(h);
        if (entry == nullptr || entry->usage != 0) return true;
        const auto shown = std::find(strip_.begin(), strip_.end(), entry);
        if (shown == strip_.end()) return true;
        entry->visitState = kVisitDeleted;
        strip_.erase(shown);
        if (entry == current_) current_ = nullptr;
        return true;
    });
    ShowStrip();
}

void SurfaceEditor::AddCurrentToPalette() {
    if (current_ != nullptr && palette_ != nullptr) palette_->AddToPalette(*current_);
}

void SurfaceEditor::RemoveCurrentFromPalette() {
    if (current_ != nullptr && palette_ != nullptr) palette_->RemoveFromPalette(*current_, false);
}

// Keeps the form's last edits in the entry, from which the next form loads its fields.
void SurfaceEditor::SwitchForm() { StoreFields(current_); }

void SurfaceEditor::Ok() {
    StoreFields(current_);
    EndVisit(kVisitDeleted, [](SurfaceEntry& entry) {
        // Swaps the real placement back into the definition, as the engine has been holding the
        // preview's.
        entry.def.texCoorSys = entry.placeCoorSys;
        entry.def.texMatrix = entry.placeMatrix;
        ModSurfType(entry.handle, &entry.def);
    });
}

void SurfaceEditor::Cancel() {
    // The previews go back with the definitions, so the palette never
    // shows an edit that was undone.
    EndVisit(kVisitCreated, [this](SurfaceEntry& entry) {
        // saved still has the real placement from the start of the visit. RefreshImage then reads
        // it back and renders only where the look differs.
        ModSurfType(entry.handle, &entry.saved);
        if (RefreshImage(entry) && palette_ != nullptr) palette_->RepaintIfInPalette(entry);
    });
}

// Walks the engine's types once: entries with the dropped mark are deleted with their type, and
// the others go through keep and lose their mark. Deleting inside the walk works because
// ForEachSurfType has already taken the next handle.
void SurfaceEditor::EndVisit(std::uint32_t dropped,
                             const std::function<void(SurfaceEntry&)>& keep) {
    ForEachSurfType([&](Handle h) {
        SurfaceEntry* entry = FindEntry(h);
        if (entry == nullptr) return true;
        if (entry->visitState == dropped) {
            FreeEntryAndType(entry);
        } else {
            keep(*entry);
            entry->visitState = kVisitExisting;
        }
        return true;
    });
    // The strip may still list entries that were just freed. current_ is kept, because
    // RunSurfaceEditor reads it afterwards.
    strip_.clear();
}

void SurfaceEditor::FreeEntryAndType(SurfaceEntry* entry) {
    // Copied out because FreeEntry releases the entry. The preview scene, whose patches use the
    // type, goes before the type itself.
    const Handle handle = entry->handle;
    FreeEntry(entry);
    DelSurfType(handle);
}

}  // namespace editor
