#pragma once

#include "surfaces/surface_entry.h"

#include <geometry/records.h>

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

class QWidget;

namespace editor {

class CPlexaDoc;
struct EditorParameters;

// What the surface type editor uses of the main frame's surface palette.
// The palette lists entries it does not own.
class SurfacePaletteLink {
   public:
    // No effect when the entry is there already.
    virtual void AddToPalette(SurfaceEntry& entry) = 0;
    // The entry leaves the palette; with `deletion` false its surface type
    // also loses the user-data block that links it to the entry.
    virtual void RemoveFromPalette(SurfaceEntry& entry, bool deletion) = 0;
    // Repaints the palette at once when the entry is in it.
    virtual void RepaintIfInPalette(const SurfaceEntry& entry) = 0;

   protected:
    ~SurfacePaletteLink() = default;
};

// The values the surface type editor's controls show, as the dialog reads
// and writes them. Nothing here is limited to its range: the editor clamps
// when it stores the values into an entry.
struct SurfaceFields {
    std::uint8_t red = 255, green = 255, blue = 255;
    std::string coorSysText;
    std::string fileNameText;
    std::string previewText = "Face-on";
    int recursive = 0;
    float shineValue = 1.0f;
    int textured = 0;
    int tiled = 0;
    float transmissionValue = 0.0f;
    std::uint32_t usageValue = 0;
    std::string reflectionText = "Dull";
    int bumped = 0;
    float sizeX = 0.0f, sizeY = 0.0f;
    std::uint32_t bitCountValue = 0;
    std::array<int, 4> indexValue{};  // surface for texture colour 0 to 3
    float heightValue = 0.0f;
};

// One form of the dialog (short or expanded), as the editor's algorithms
// use it. The strip's cells are the editor's; the form shows them.
class SurfaceForm {
   public:
    // Reads the controls the form has into `members`, leaving the rest.
    virtual void ReadControls(SurfaceFields& members) = 0;
    virtual void WriteControls(const SurfaceFields& members) = 0;
    // The strip's surface cells changed: `cells` in order, then the
    // new-surface cell; `selected` is pressed (null: none).
    virtual void ShowStrip(const std::vector<SurfaceEntry*>& cells,
                           const SurfaceEntry* selected) = 0;
    // A cell's image changed.
    virtual void RepaintStrip() = 0;
    // The owner of the message boxes and choosers the editor shows.
    virtual QWidget* Window() = 0;

   protected:
    ~SurfaceForm() = default;
};

// The surface type editor's state for the whole program: an entry for every
// surface type it has seen (made on first sight, freed when the surface type
// is deleted through the editor or by ReleaseSurfaceEntries), the current
// entry, and the current surface type handle, which lives in the editor's
// parameters so the tool host hands it to tools. Owns the entries, their
// preview scenes and their images.
class SurfaceEditor {
   public:
    // Chooses a texture bitmap file; nullopt when the user cancels.
    using TextureChooser =
        std::function<std::optional<std::string>(QWidget* owner, const std::string& filter)>;

    explicit SurfaceEditor(EditorParameters& parameters);
    ~SurfaceEditor();
    SurfaceEditor(const SurfaceEditor&) = delete;
    SurfaceEditor& operator=(const SurfaceEditor&) = delete;

    // The palette the entries are shown in; null: none.
    void SetPalette(SurfacePaletteLink* palette) { palette_ = palette; }
    // Replaces the platform's file-open chooser (tests).
    void SetTextureChooser(TextureChooser chooser) { chooseTexture_ = std::move(chooser); }

    // One visit of the dialog for `document`, owned by `owner`: the short
    // form, then the other form each time one is left with "More >>" or
    // "<< Less"; when a form closes otherwise the current entry's surface
    // type becomes the current surface type (0 without a current entry).
    void RunSurfaceEditor(CPlexaDoc& document, QWidget* owner);
    // The entry picked in the surface palette becomes the current one.
    void SetCurrentSurface(SurfaceEntry* entry);
    // Gives every surface type an entry with an up-to-date preview and puts
    // every entry into the palette.
    void RefreshSurfaceImages();
    // Deletes every entry's preview scene and image and frees the entries.
    void ReleaseSurfaceEntries();

    geometry::Handle CurrentSurfaceType() const;
    SurfaceEntry* CurrentEntry() const { return current_; }
    // The entry of a surface type, or null when the editor has none.
    SurfaceEntry* FindEntry(geometry::Handle surfType) const;
    std::size_t EntryCount() const { return entries_.size(); }

    // The dialog's operations during a visit: what each control event does
    // to the entries and the engine. A visit starts with BeginVisit; each
    // form calls InitForm when it opens and EndForm when it closes.
    enum class LoadMode { kFirstShow, kAfterApply };
    void BeginVisit(CPlexaDoc& document);
    void InitForm(SurfaceForm& form);
    void EndForm(SurfaceForm& form);
    // The coordinate-system lines of the visit's document, in its order.
    std::vector<std::string> CoorSysLines() const;
    const std::vector<std::string>& ReflectionNames();
    const std::vector<std::string>& ShapeNames();
    const SurfaceFields& Members() const { return members_; }
    SurfaceFields& Members() { return members_; }
    const std::vector<SurfaceEntry*>& StripCells() const { return strip_; }
    void LoadFields(const SurfaceEntry* entry, LoadMode mode);
    void StoreFields(SurfaceEntry* entry);
    void Apply();
    void OnTextured();
    void OnCoorSysChanged();
    void ChangePreviewShape();
    // bar: 0 shine, 1 transmission; step +1 line up, -1 line down.
    void Scroll(int bar, int step);
    void ChooseColour();
    void Browse();
    // An entry of the strip, kNewSurfaceCell, or 0.
    static constexpr std::uintptr_t kNewSurfaceCell = ~std::uintptr_t{0};
    void ChooseCell(std::uintptr_t cell);
    void Delete();
    void DeleteUnused();
    void AddCurrentToPalette();
    void RemoveCurrentFromPalette();
    // "More >>" / "<< Less": the fields go into the current entry first.
    void SwitchForm();
    void Ok();
    void Cancel();

   private:
    // A default entry in an editor block; null (message shown) when there
    // is no memory.
    SurfaceEntry* NewEntry() const;
    SurfaceEntry* TakeOrMakeEntry(geometry::Handle surfType);
    void FreeEntry(SurfaceEntry* entry);
    void FreeEntryAndType(SurfaceEntry* entry);
    void RenderEntry(SurfaceEntry& entry);
    // Gives the engine `def` (the engine's definition) with the preview's
    // placement when textured, and makes it the working definition,
    // rendering the preview, when it looks different; true when it rendered.
    bool ShowInPreview(SurfaceEntry& entry, SurfTypetag def, std::int32_t textureWidth);
    // Takes the engine's definition as the saved one and renders the
    // preview when it looks different; true when it rendered.
    bool RefreshImage(SurfaceEntry& entry);
    void ShowMessage(std::uint32_t stringId, std::uint32_t style) const;
    void ShowText(const std::string& text, std::uint32_t style) const;
    QWidget* Owner() const;
    // Ends a visit: entries in the `dropped` state go with their surface
    // types, the others are kept as `keep` says and become existing ones.
    void EndVisit(std::uint32_t dropped, const std::function<void(SurfaceEntry&)>& keep);
    void ShowStrip();
    std::string CoorSysLine(geometry::Handle coorSys) const;

    CPlexaDoc* document_ = nullptr;  // the visit's; outlives the visit
    SurfaceForm* form_ = nullptr;    // the open form, null between forms
    std::uint16_t reentry_ = 0;
    SurfaceFields members_;
    std::vector<SurfaceEntry*> strip_;  // the strip's surface cells, in order
    std::vector<std::string> reflectionNames_;
    std::vector<std::string> shapeNames_;

    EditorParameters& parameters_;
    SurfacePaletteLink* palette_ = nullptr;
    TextureChooser chooseTexture_;
    std::unordered_map<geometry::Handle, SurfaceEntry*> entries_;
    SurfaceEntry* current_ = nullptr;
};

}  // namespace editor
