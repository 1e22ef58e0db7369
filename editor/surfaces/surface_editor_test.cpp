/*
 * Runs the surface type editor against a live geometry engine and, after acting on it, checks the
 * engine's surface types, the editor's entries, the form's texts, the preview images and the
 * message boxes shown. SurfaceVisit keeps one editor over the fixture's parameters, with a
 * recording palette and a scripted file chooser; OpenForm begins a visit and builds a dialog
 * without a modal loop, and the helpers then work its controls by name. DrivenVisit goes through
 * RunSurfaceEditor's modal loop instead, with timer steps acting on the form open at the time. A
 * form must be open before a control is looked up, and an entry must be current before edits reach
 * a surface type. Clicking ok or cancel ends the visit, after which the engine is queried for what
 * was kept.
 */
#include "surfaces/surface_editor.h"

#include "document/tool_host.h"
#include "palettes/palette_wnd.h"
#include "surfaces/preview_scene.h"
#include "surfaces/surface_dialog.h"
#include "testing/scene_fixture.h"
#include "testing/shown_view.h"

#include <geometry/engine.h>
#include <platform/colour_chooser.h>
#include <tool/tool.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>

namespace editor {
namespace {

using geometry::Handle;

// A copy of a field of a packed engine record: the checks take their
// arguments by reference, which a packed field cannot give.
template <typename T>
T Unpacked(T value) {
    // The by-value parameter is itself the copy, so what comes back is an ordinary aligned
    // temporary that a const reference can bind to.
    return value;
}

// A 24-bit bottom-up bitmap file of one colour.
void WriteBitmap(const std::filesystem::path& path, int width, int height, std::uint8_t red,
                 std::uint8_t green, std::uint8_t blue) {
    // Bitmap rows are padded to a multiple of four bytes: width 90 gives 270 + 3 = 273, 273 / 4 =
    // 68, 68 * 4 = 272 bytes a row. The padding bytes stay zero because the buffer starts zeroed.
    const int rowBytes = (width * 3 + 3) / 4 * 4;
    const std::uint32_t imageBytes = static_cast<std::uint32_t>(rowBytes * height);
    std::vector<std::uint8_t> file(54 + imageBytes, 0);
    // Stores the low byte first, as the format demands whatever the host's byte order: 54 becomes
    // the bytes 54, 0, 0, 0.
    const auto put32 = [&](std::size_t at, std::uint32_t v) {
        for (int i = 0; i < 4; ++i)
            file[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(v >> (8 * i));
    };
    file[0] = 'B';
    file[1] = 'M';
    put32(2, static_cast<std::uint32_t>(file.size()));
    // The pixels start right after the 14-byte file header and the 40-byte info header, and 14 +
    // 40 = 54. A 24-bit bitmap needs no colour table in between.
    put32(10, 54);
    put32(14, 40);
    put32(18, static_cast<std::uint32_t>(width));
    // A positive height marks the rows as bottom-up.
    put32(22, static_cast<std::uint32_t>(height));
    // One plane and 24 bits a pixel are 16-bit fields whose high bytes are already zero, as is the
    // compression field, which means uncompressed.
    file[26] = 1;
    file[28] = 24;
    put32(34, imageBytes);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const std::size_t at = 54 + static_cast<std::size_t>(y * rowBytes + x * 3);
            file[at] = blue;
            file[at + 1] = green;
            file[at + 2] = red;
        }
    }
    // The stream is a temporary, so it is flushed and closed at the end of this statement and the
    // file is complete when the editor loads it.
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(file.data()),
               static_cast<std::streamsize>(file.size()));
}

// The mean colour of a preview image, (red, green, blue).
std::array<double, 3> MeanColour(const BitmapInfotag* image) {
    std::array<double, 3> sum{};
    // A missing image counts as black, so a brightness check on it fails instead of reading
    // through null.
    if (image == nullptr) return sum;
    // The pixels follow the header directly, and the header gives its own length in `size`.
    const auto* pixels = reinterpret_cast<const std::uint8_t*>(image) + image->size;
    const int rowBytes = (image->width * 3 + 3) / 4 * 4;
    for (int y = 0; y < image->height; ++y) {
        for (int x = 0; x < image->width; ++x) {
            // A pixel is stored blue, green, red, so the indices are turned round to give the sum
            // in red, green, blue order.
            const std::uint8_t* p = pixels + y * rowBytes + x * 3;
            sum[0] += p[2];
            sum[1] += p[1];
            sum[2] += p[0];
        }
    }
    const double count = static_cast<double>(image->width) * image->height;
    for (double& s : sum) s /= count;
    return sum;
}

// A copy of the image's pixel bytes, which stays valid after the image is rendered again or
// deleted. A missing image gives an empty vector.
std::vector<std::uint8_t> Pixels(const BitmapInfotag* image) {
    if (image == nullptr) return {};
    const auto* start = reinterpret_cast<const std::uint8_t*>(image) + image->size;
    // Whole rows are taken, padding included: an image of 80 by 64 gives 240 * 64 = 15360 bytes.
    // Comparing two results therefore compares the padding too.
    return {start, start + (image->width * 3 + 3) / 4 * 4 * image->height};
}

// The surface palette as the editor sees it: which entries it lists.
class PaletteRecord : public SurfacePaletteLink {
   public:
    // Keeps the interface's promise that adding a listed entry has no effect, so a test can
    // compare `listed` exactly after adding twice.
    void AddToPalette(SurfaceEntry& entry) override {
        if (std::find(listed.begin(), listed.end(), &entry) == listed.end())
            listed.push_back(&entry);
    }
    // The deletion flag is ignored: this palette only drops the pointer and leaves the surface
    // type's user data alone.
    void RemoveFromPalette(SurfaceEntry& entry, bool) override { std::erase(listed, &entry); }
    // Counts calls whether or not the entry is listed, so a test can compare the count before and
    // after but cannot tell which entry was repainted.
    void RepaintIfInPalette(const SurfaceEntry&) override { ++repaints; }

    std::vector<SurfaceEntry*> listed;
    int repaints = 0;
};

// Answers the platform's colour chooser for as long as it is in scope. The constructor installs it
// and keeps the hook that was there, and the destructor puts that one back, so nested answers must
// end in the reverse order of their creation.
class ColourAnswer : public platform::ColourChooserHook {
   public:
    explicit ColourAnswer(std::optional<platform::ColorRef> answer)
        : answer_(answer), previous_(platform::SetColourChooserHook(this)) {}
    ~ColourAnswer() override { platform::SetColourChooserHook(previous_); }
    std::optional<platform::ColorRef> Choose(QWidget*, platform::ColorRef initial) override {
        // Keeps the colour the chooser was opened with, so a test can check that the editor
        // offered the surface's present colour.
        asked.push_back(initial);
        return answer_;
    }
    std::vector<platform::ColorRef> asked;

   private:
    std::optional<platform::ColorRef> answer_;
    platform::ColourChooserHook* previous_;
};

// A document, the surface type editor over the fixture's parameters, and
// one open form of the dialog at a time.
class SurfaceVisit : public SceneFixture {
   protected:
    // SetUp asks this after construction has finished, so an override in a derived fixture takes
    // effect.
    virtual bool WithTools() const { return false; }
    void SetUp() override {
        // The document and the services must exist before a visit can begin; the palette and the
        // chooser only have to be set before the first click.
        SceneFixture::Open(WithTools());
        editor_.SetPalette(&palette_);
        editor_.SetTextureChooser([this](QWidget*, const std::string& filter) {
            filters_.push_back(filter);
            // Read at the time of the call, so a test can change `chosen_` between clicks. It
            // starts out empty, which the editor takes as a cancelled chooser.
            return chosen_;
        });
    }
    void ExtraServices(DocumentServices& services) override {
        // Routes the document's surface command and the tools' requests to this fixture's editor,
        // which is how the modal tests reach RunSurfaceEditor. The small forms opened by OpenForm
        // do not pass through here.
        services.surfaceDialog = [this](CPlexaDoc& document) {
            editor_.RunSurfaceEditor(document, nullptr);
        };
    }
    void TearDown() override {
        // The form refers to the editor and goes first. The entries follow while the engine
        // objects of their previews still exist, and the base fixture closes down last.
        form_.reset();
        editor_.ReleaseSurfaceEntries();
        SceneFixture::TearDown();
    }

    // A new visit with its first form.
    CSurfaceDialog& OpenForm(bool expanded = false) {
        // Assigning the new dialog alone would build it before the old one is destroyed, leaving
        // two forms on the same editor. Resetting first also ends the old form before BeginVisit
        // starts over.
        form_.reset();
        editor_.BeginVisit(*doc_);
        form_ = std::make_unique<CSurfaceDialog>(editor_, expanded, nullptr);
        return *form_;
    }
    template <typename Control>
    Control* Find(const char* name) const {
        // A wrong name is reported here, but the helpers use the pointer unchecked, so the names
        // must match the object names the dialog gives its controls.
        Control* found = form_->findChild<Control*>(QString::fromLatin1(name));
        EXPECT_NE(found, nullptr) << name;
        return found;
    }
    QString Text(const char* edit) const { return Find<QLineEdit>(edit)->text(); }
    // Typing into an edit and leaving it.
    void Type(const char* edit, const QString& text) {
        QLineEdit* field = Find<QLineEdit>(edit);
        field->setText(text);
        // QLineEdit does not send editingFinished for a text set by the program, so it is emitted
        // by hand. Tests that want a typed but unapplied value call setText alone.
        emit field->editingFinished();
    }
    // Works for push buttons and check boxes alike; for a check box a click toggles the state.
    void Click(const char* name) { Find<QAbstractButton>(name)->click(); }
    void ChooseInCombo(const char* name, const QString& text) {
        auto* box = Find<QComboBox>(name);
        const int index = box->findText(text);
        // A failed assertion leaves only this helper, and the calling test runs on with the old
        // choice.
        ASSERT_GE(index, 0) << text.toStdString();
        box->setCurrentIndex(index);
        // Setting the index does not send `activated`, which Qt keeps for choices made by the
        // user, so it is emitted here as well.
        emit box->activated(index);
    }
    // Calls the editor directly with the value of the strip's last cell, as a press on that cell
    // would pass it.
    void NewSurface() { editor_.ChooseCell(SurfaceEditor::kNewSurfaceCell); }
    Handle MakeSurface(std::uint8_t red, std::uint8_t green, std::uint8_t blue) {
        // The surface is defined in the engine behind the editor's back, so it has no entry until
        // a visit begins or RefreshSurfaceImages runs. The zeroed record leaves it opaque, dull
        // and without flags.
        SurfTypetag def{};
        def.red = red;
        def.green = green;
        def.blue = blue;
        // One is the lowest shine the editor stores, so loading and storing such a surface does
        // not alter it.
        def.shine = 1.0f;
        Handle made = 0;
        EXPECT_EQ(DefSurfType(&def, 0, &made), geometry::kOk);
        return made;
    }
    SurfTypetag Engine(Handle surfType) const {
        // If the query fails, the failure is recorded and the zeroed record is returned.
        SurfTypetag q{};
        EXPECT_EQ(QrySurfType(surfType, &q, nullptr, nullptr), geometry::kOk);
        return q;
    }
    std::vector<Handle> SurfaceTypes() const {
        std::vector<Handle> all;
        Handle h = 0;
        GetFirstSurfType(&h);
        // Walks the engine's linked list, where handle 0 marks the end. An engine without surface
        // types leaves `h` at 0 and gives an empty vector, and a failed query ends the walk
        // because its link is 0.
        while (h != 0) {
            all.push_back(h);
            h = Engine(h).nextSurfType;
        }
        return all;
    }
    // A patch of the document that uses the surface type.
    void UseInScene(Handle surfType) {
        // One triangle carrying the surface type is enough to bring its usage to 1, which is what
        // stops the editor from deleting it.
        const Handle object = AddObject(root_, "user");
        Handle v[3];
        const Vec points[3] = {{0, 0, 0}, {0, 1, 0}, {1, 0, 0}};
        for (int i = 0; i < 3; ++i) ASSERT_EQ(::AddVertex(object, points[i], &v[i]), geometry::kOk);
        std::uint16_t room = 1;
        Handle patch = 0;
        ASSERT_EQ(DefPatch(object, 3, 0, 0, v, nullptr, surfType, &room, &patch), geometry::kOk);
    }
    // A texture file of `width` by 64 pixels in the test's folder.
    std::string Texture(const std::string& name, int width, std::uint8_t red = 255,
                        std::uint8_t green = 0, std::uint8_t blue = 0) {
        const std::filesystem::path path = dir_.Path() / name;
        // The name may contain a folder, as in "my textures/rifle texture.bmp", so the folder is
        // made before the file is written.
        std::filesystem::create_directories(path.parent_path());
        WriteBitmap(path, width, 64, red, green, blue);
        return path.string();
    }
    // Makes the current entry textured with that file, as Browse does.
    void SetTexture(const std::string& path) {
        // The answer must be in place before the click, because the editor asks the chooser during
        // it.
        chosen_ = path;
        Click("browse");
        // A click toggles, so it is made only when the box is clear. Calling this again for
        // another file keeps the surface textured.
        if (!Find<QCheckBox>("textured")->isChecked()) Click("textured");
    }

    // The order of these members matters at destruction: the form goes before the editor it refers
    // to, and the editor goes before the palette it points at.
    PaletteRecord palette_;
    SurfaceEditor editor_{parameters_};
    std::unique_ptr<CSurfaceDialog> form_;
    std::optional<std::string> chosen_;
    std::vector<std::string> filters_;
};

// The scale is 180 divided by the width: 180 / 256 = 0.703125 and 180 / 360 = 0.5. These quotients
// are exact in binary, so the diagonal can be compared with EXPECT_EQ.
TEST(PreviewMapping, TextureWidthSpansOneHundredEightyUnits) {
    struct Case {
        std::uint32_t width;
        float scale;
    };
    for (const Case& c :
         {Case{256, 0.703125f}, Case{360, 0.5f}, Case{180, 1.0f}, Case{1, 180.0f}}) {
        SCOPED_TRACE(c.width);
        const Mat m = PreviewMapping(c.width);
        EXPECT_EQ(m.m[0][0], c.scale);
        EXPECT_EQ(m.m[1][1], c.scale);
        EXPECT_EQ(m.m[2][2], 1.0f);
        // A point is a row vector multiplied from the left, so the texture's right edge (256, 0,
        // 0) lands at 256 * 0.703125 = 180.
        const Vec far = Vec(static_cast<float>(c.width), 0, 0) * m;
        EXPECT_NEAR(far.X(), 180.0f, 1e-3f);
    }
}

TEST_F(SurfaceVisit, PreviewShapesHaveTheirGeometryCameraAndLights) {
    struct LightWant {
        Vec position;
        float intensity;
    };
    struct Case {
        std::uint32_t shape;
        std::uint32_t patches;
        Vec firstVertex;  // the first point after the shift by (-10, -10, 0)
        Vec eye, target, up;
        std::vector<LightWant> lights;
    };
    const Case cases[] = {
        {kShapeCube,
         3,
         {-10, 90, 0},
         {115, 115, -140},
         {40, 30, 50},
         {40, 140, 50},
         {{{790, 390, -500}, 1.0f}}},
        {kShapeCurve,
         16,
         {40, 40, -25},
         {40, -15, -100},
         {40, 30, -30},
         {40, 40, -50},
         {{{60, 140, -20}, 0.8f}, {{-60, -60, -50}, 0.8f}}},
        {kShapeFaceOn,
         4,
         {-10, -10, 0},
         {40, 40, -120},
         {40, 40, 0},
         {40, 90, 0},
         {{{140, 140, -150}, 1.0f}}},
        {kShapeAngled,
         4,
         {-10, -10, 0},
         {40, -15, -120},
         {40, 30, -30},
         {40, 40, -50},
         {{{140, 140, -150}, 1.0f}}},
    };
    const Handle surface = MakeSurface(200, 100, 50);
    // Taken before a preview exists, to be compared with the same list after the loop.
    const std::vector<std::string> listed = Lines(SceneLists::kCoorSysList);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shape);
        PreviewScene preview;
        ASSERT_EQ(BuildPreviewScene(surface, c.shape, preview), geometry::kOk);
        EXPECT_EQ(preview.shape, c.shape);
        EXPECT_EQ(preview.patchCount, c.patches);
        EXPECT_TRUE(preview.eye == c.eye && preview.target == c.target && preview.up == c.up);

        CoorSysInfotag system{};
        ASSERT_EQ(QryCoorSys(preview.coorSys, &system), geometry::kOk);
        // A parent of 0 puts the preview's system at the top, beside the document and not inside
        // it. The private flag is what the next check looks for.
        EXPECT_EQ(Unpacked(system.parent), 0u);
        EXPECT_EQ(system.flags & kCoorSysPrivateTop, kCoorSysPrivateTop);
        ObjectInfotag object{};
        ASSERT_EQ(QryObject(system.firstObject, &object), geometry::kOk);
        EXPECT_EQ(Unpacked(object.param), 0.01f);
        EXPECT_EQ(Unpacked(object.patchCount), c.patches);
        // The scene is a single object, so the patch count above covers the whole shape.
        EXPECT_EQ(Unpacked(object.nextObject), 0u);
        VertInfotag vertex{};
        // Filled whether or not the last render placed it.
        const geometry::Status queried = QryVertex(system.firstObject, object.firstVertex, &vertex);
        ASSERT_TRUE(queried == geometry::kOk || queried == geometry::kErrNotVisible);
        EXPECT_TRUE(Vec(vertex.position) == c.firstVertex);
        // Follows the patch links to 0, so the check covers the object's whole patch list and not
        // just its first patch.
        for (Handle p = object.firstPatch; p != 0;) {
            PatchInfotag patch{};
            ASSERT_EQ(QryPatch(system.firstObject, p, &patch), geometry::kOk);
            EXPECT_EQ(Unpacked(patch.surfType), surface);
            p = patch.nextPatch;
        }
        std::vector<LightWant> lights;
        for (Handle l = system.firstLight; l != 0;) {
            LightDeftag light{};
            ASSERT_EQ(QryLight(l, &light), geometry::kOk);
            lights.push_back({light.position, light.intensity});
            // Components reach 255 at most, so a sum of 765 means that red, green and blue are all
            // full, which is white light.
            EXPECT_EQ(light.red + light.green + light.blue, 3 * 255);
            EXPECT_EQ(Unpacked(light.flags), 0);
            l = light.nextLight;
        }
        // The counts must agree before the loop below indexes both vectors. The lights are then
        // compared in list order.
        ASSERT_EQ(lights.size(), c.lights.size());
        for (std::size_t i = 0; i < lights.size(); ++i) {
            EXPECT_TRUE(lights[i].position == c.lights[i].position);
            EXPECT_EQ(lights[i].intensity, c.lights[i].intensity);
        }

        BitmapInfotag* image = nullptr;
        ASSERT_EQ(RenderPreview(preview, &image), geometry::kOk);
        ASSERT_NE(image, nullptr);
        EXPECT_EQ(image->width, 80);
        EXPECT_EQ(image->height, 64);
        // The shape is lit and in view: some pixels are far from black.
        const std::array<double, 3> mean = MeanColour(image);
        // The surface's red is 200, so a lit shape lifts the mean well above 10, while an empty or
        // unlit view would leave it near 0.
        EXPECT_GT(mean[0], 10.0);
        DeleteRenBitmap(image);
        // Deleting the top system ends this preview, and the next shape starts from a new, empty
        // PreviewScene.
        ASSERT_EQ(DelCoorSys(preview.coorSys), geometry::kOk);
    }
    // The private systems never reach the document's lists.
    EXPECT_EQ(Lines(SceneLists::kCoorSysList), listed);
}

TEST_F(SurfaceVisit, PreviewsStayOutOfTheDocumentsRender) {
    // A scene of its own renders the same with and without previews around.
    const Handle surface = MakeSurface(255, 255, 255);
    const Vec eye(0, 0, -50), target(0, 0, 0), up(0, 10, 0);
    ViewParamstag params{45, 33.75f, 1, 1000, 80, 64};
    ASSERT_EQ(SetCamera(root_, eye, target, up, &params), geometry::kOk);
    BitmapInfotag* before = nullptr;
    ASSERT_EQ(Render(&before), geometry::kOk);
    // The pixels are copied out because the second render is handed the same pointer.
    const std::vector<std::uint8_t> alone = Pixels(before);
    PreviewScene preview;
    ASSERT_EQ(BuildPreviewScene(surface, kShapeFaceOn, preview), geometry::kOk);
    // Set again with the same values, so the two renders share one view whatever building the
    // preview did to the engine's camera.
    ASSERT_EQ(SetCamera(root_, eye, target, up, &params), geometry::kOk);
    ASSERT_EQ(Render(&before), geometry::kOk);
    EXPECT_EQ(Pixels(before), alone);
    DeleteRenBitmap(before);
    // The editor's lists of the document leave them out too.
    OpenForm();
    EXPECT_EQ(editor_.CoorSysLines(),
              (std::vector<std::string>{"top level [Plexa1]", "[Not active coor sys]"}));
}

TEST_F(SurfaceVisit, WithoutSurfaceTypesOnlyTheNewSurfaceCellShows) {
    const ColourAnswer colour(platform::Rgb(1, 2, 3));
    // The chooser has a real file to offer, so a Browse that took effect without a current entry
    // would show in the file name.
    chosen_ = Texture("t.bmp", 32);
    CSurfaceDialog& form = OpenForm();
    EXPECT_EQ(form.Strip()->Count(), 1);
    // Cells are counted from 1, and Count includes the new-surface cell, so an empty strip still
    // has one cell.
    EXPECT_EQ(form.Strip()->ValueAt(1), static_cast<std::intptr_t>(SurfaceEditor::kNewSurfaceCell));
    EXPECT_EQ(Text("fileName"), "<Not textured>");
    EXPECT_EQ(Text("shine"), "1");
    EXPECT_EQ(Text("transmission"), "0");
    EXPECT_EQ(Find<QComboBox>("reflection")->currentText(), "Dull");
    EXPECT_EQ(Find<QComboBox>("preview")->currentText(), "Face-on");
    // None of the three clicks has an entry to work on, so they must leave the engine without
    // surface types, the fields at their defaults and no message shown.
    Click("delete");
    Click("colour");
    Click("browse");
    EXPECT_TRUE(SurfaceTypes().empty());
    EXPECT_EQ(Text("fileName"), "<Not textured>");
    EXPECT_TRUE(boxes_.Shown().empty());
    // The chooser is asked even without a current entry and its answer is dropped, as the
    // unchanged file name shows. The filter is made of label and pattern pairs split by bars, with
    // a double bar at the end.
    EXPECT_EQ(filters_, std::vector<std::string>{
                            "Bitmap Files (*.bmp; *.dib)|*.bmp;*.dib|IFF Files (*.iff; *.ilbm)|"
                            "*.iff;*.ilbm|All Files (*.*)|*.*||"});
}

TEST_F(SurfaceVisit, NewSurfaceCellMakesAWhiteDullSurfaceThatCancelTakesBack) {
    struct Case {
        const char* name;
        bool ok;
    };
    // Cancel comes first and leaves the engine empty, so both passes can expect exactly one
    // surface type after NewSurface.
    for (const Case& c : {Case{"cancel", false}, Case{"ok", true}}) {
        SCOPED_TRACE(c.name);
        CSurfaceDialog& form = OpenForm();
        NewSurface();
        ASSERT_EQ(SurfaceTypes().size(), 1u);
        const Handle made = SurfaceTypes()[0];
        SurfaceEntry* entry = editor_.CurrentEntry();
        ASSERT_NE(entry, nullptr);
        EXPECT_EQ(entry->handle, made);
        // This state is what Cancel goes by when it takes the surface type back.
        EXPECT_EQ(entry->visitState, kVisitCreated);
        EXPECT_EQ(entry->preview.shape, kShapeFaceOn);
        const SurfTypetag q = Engine(made);
        EXPECT_EQ(q.red + q.green + q.blue, 3 * 255);
        EXPECT_EQ(Unpacked(q.reflection), 0);
        EXPECT_EQ(Unpacked(q.shine), 1.0f);
        EXPECT_EQ(Unpacked(q.flags), 0);
        // The strip: the new surface, then the new-surface cell, the first pressed.
        EXPECT_EQ(form.Strip()->Count(), 2);
        EXPECT_EQ(form.Strip()->PressedValue(), reinterpret_cast<std::intptr_t>(entry));
        EXPECT_EQ(form.Strip()->ValueAt(2),
                  static_cast<std::intptr_t>(SurfaceEditor::kNewSurfaceCell));
        ASSERT_NE(entry->image, nullptr);
        EXPECT_GT(MeanColour(entry->image)[1], 100.0);
        // After cancel the entry is freed, so `entry` is not used below this click and only counts
        // are compared.
        Click(c.ok ? "ok" : "cancel");
        EXPECT_EQ(form.result(), c.ok ? CSurfaceDialog::kOkResult : CSurfaceDialog::kCancelResult);
        EXPECT_EQ(SurfaceTypes().size(), c.ok ? 1u : 0u);
        EXPECT_EQ(editor_.EntryCount(), c.ok ? 1u : 0u);
    }
    // With OK the entry turns from created into existing, so cancelling a later visit will not
    // delete it.
    EXPECT_EQ(editor_.FindEntry(SurfaceTypes()[0])->visitState, kVisitExisting);
}

TEST_F(SurfaceVisit, TypedValuesAreLimitedWhenStored) {
    struct Case {
        const char* edit;
        const char* typed;
        const char* shown;
        // A pointer to member lets one table cover both shine and transmission.
        float SurfTypetag::*field;
        float stored;
    };
    // Shine is held to 1 to 10 and transmission to 0 to 1: a typed 25 is stored as 10 and a typed
    // -3 as 0. Values within the range pass through unchanged.
    const Case cases[] = {
        {"shine", "25", "10", &SurfTypetag::shine, 10.0f},
        {"shine", "0", "1", &SurfTypetag::shine, 1.0f},
        {"shine", "4.5", "4.5", &SurfTypetag::shine, 4.5f},
        {"transmission", "-3", "0", &SurfTypetag::transmission, 0.0f},
        {"transmission", "1.5", "1", &SurfTypetag::transmission, 1.0f},
        {"transmission", "0.25", "0.25", &SurfTypetag::transmission, 0.25f},
    };
    OpenForm();
    NewSurface();
    const Handle surface = editor_.CurrentEntry()->handle;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.edit) + " " + c.typed);
        Type(c.edit, QString::fromLatin1(c.typed));
        // The field shows the stored value again, so the limit is visible to the user at once and
        // not only in the engine.
        EXPECT_EQ(Text(c.edit), QString::fromLatin1(c.shown));
        EXPECT_EQ(Unpacked(Engine(surface).*c.field), c.stored);
    }
    EXPECT_TRUE(boxes_.Shown().empty());
    // Text that is no number keeps the value, and says so.
    Type("shine", "lots");
    // 4.5 is the last shine the table stored; the transmission cases after it leave shine alone.
    EXPECT_EQ(Text("shine"), "4.5");
    ASSERT_EQ(boxes_.Shown().size(), 1u);
    EXPECT_EQ(boxes_.Shown()[0].text, "Shine must be a number; the field keeps its value");
}

TEST_F(SurfaceVisit, ScrollArrowsStepShineAndTransmissionUpToTheirLimits) {
    struct Case {
        const char* bar;
        const char* edit;
        const char* start;
        int action;
        int times;
        const char* shown;
    };
    // The upper arrow raises the value and the lower one cuts it, by 1 for shine and 0.1 for
    // transmission. From 8, five steps up go 9, 10 and then stay at 10; from 0.2, four steps down
    // go 0.1, 0 and stay at 0.
    const Case cases[] = {
        {"shineScroll", "shine", "8", QAbstractSlider::SliderSingleStepSub, 1, "9"},
        {"shineScroll", "shine", "8", QAbstractSlider::SliderSingleStepSub, 5, "10"},
        {"shineScroll", "shine", "3", QAbstractSlider::SliderSingleStepAdd, 1, "2"},
        {"shineScroll", "shine", "3", QAbstractSlider::SliderSingleStepAdd, 4, "1"},
        {"transmissionScroll", "transmission", "0.5", QAbstractSlider::SliderSingleStepSub, 1,
         "0.6"},
        {"transmissionScroll", "transmission", "0.2", QAbstractSlider::SliderSingleStepAdd, 4, "0"},
        {"transmissionScroll", "transmission", "0.9", QAbstractSlider::SliderSingleStepSub, 3, "1"},
    };
    OpenForm();
    NewSurface();
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.bar) + " from " + c.start);
        Type(c.edit, QString::fromLatin1(c.start));
        for (int i = 0; i < c.times; ++i)
            Find<QScrollBar>(c.bar)->triggerAction(
                static_cast<QAbstractSlider::SliderAction>(c.action));
        // The comparison is on the text, so a step of 0.1 in floating point must still read 0.6
        // without stray digits.
        EXPECT_EQ(Text(c.edit), QString::fromLatin1(c.shown));
    }
}

TEST_F(SurfaceVisit, PreviewChangesWithColourReflectionAndTexture) {
    OpenForm();
    NewSurface();
    SurfaceEntry& entry = *editor_.CurrentEntry();
    std::vector<std::uint8_t> last = Pixels(entry.image);
    // Compares with the image of the step before and then moves the baseline on, so a step that
    // leaves the preview alone cannot hide behind an earlier change.
    const auto changed = [&](const char* what) {
        SCOPED_TRACE(what);
        const std::vector<std::uint8_t> now = Pixels(entry.image);
        EXPECT_NE(now, last);
        last = now;
    };
    {
        // The hook lives only in this block, so the earlier chooser is back for the rest of the
        // test.
        const ColourAnswer colour(platform::Rgb(0, 0, 255));
        Click("colour");
        ASSERT_EQ(colour.asked.size(), 1u);
        EXPECT_EQ(colour.asked[0], platform::Rgb(255, 255, 255));
    }
    changed("colour");
    const std::array<double, 3> blue = MeanColour(entry.image);
    // On a white surface the channels would be close together; a clear lead of blue over red shows
    // that the new colour reached the render.
    EXPECT_GT(blue[2], blue[0] + 50);
    ChooseInCombo("reflection", "Gold");
    EXPECT_EQ(Unpacked(Engine(entry.handle).reflection), 4);
    changed("reflection");
    SetTexture(Texture("green.bmp", 64, 0, 255, 0));
    EXPECT_EQ(Engine(entry.handle).flags & SURF_TEXTURED, SURF_TEXTURED);
    changed("texture");
    EXPECT_TRUE(boxes_.Shown().empty());
}

TEST_F(SurfaceVisit, TexturesArePreviewedAtOneHundredEightyUnitsWide) {
    struct Case {
        int width;
        float scale;
    };
    OpenForm();
    NewSurface();
    for (const Case& c : {Case{256, 0.703125f}, Case{360, 0.5f}}) {
        SCOPED_TRACE(c.width);
        SetTexture(Texture("wide" + std::to_string(c.width) + ".bmp", c.width));
        SurfaceEntry& entry = *editor_.CurrentEntry();
        EXPECT_EQ(entry.texWidth, static_cast<std::uint32_t>(c.width));
        EXPECT_EQ(entry.bitCount, 24u);
        const SurfTypetag q = Engine(entry.handle);
        // During the visit the engine holds the preview's system and scale, so the texture spans
        // the small scene. The real placement is kept in the entry meanwhile.
        EXPECT_EQ(Unpacked(q.texCoorSys), entry.preview.coorSys);
        EXPECT_EQ(Mat(q.texMatrix).m[0][0], c.scale);
        EXPECT_EQ(Mat(q.texMatrix).m[1][1], c.scale);
        // Placed in the document's top level at one unit a pixel.
        EXPECT_EQ(Text("sizeX"), QString::number(c.width));
        EXPECT_EQ(Find<QComboBox>("coorSys")->currentText(), "top level [Plexa1]");
    }
}

TEST_F(SurfaceVisit, TypedSizeScalesThePlacementAndAnUnchangedOneLeavesIt) {
    OpenForm();
    NewSurface();
    SetTexture(Texture("rifle.bmp", 256));
    SurfaceEntry& entry = *editor_.CurrentEntry();
    ASSERT_EQ(Text("sizeX"), "256");
    struct Case {
        const char* typed;
        const char* shown;
        float span;  // of the texture's width in the coordinate system
    };
    // Sizes show with two decimals and stop at 50000. The stored span follows the shown figure and
    // not the typed one: 12.345 becomes 12.35 in both, and 99.999 becomes 100.
    const Case cases[] = {{"12.345", "12.35", 12.35f},
                          {"3.337", "3.34", 3.34f},
                          {"0.7", "0.7", 0.7f},
                          {"99.999", "100", 100.0f},
                          {"70000", "50000", 50000.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        Type("sizeX", QString::fromLatin1(c.typed));
        EXPECT_EQ(Text("sizeX"), QString::fromLatin1(c.shown));
        // Typing a width scales the first axis alone, and the height stays at the texture's 64
        // pixels.
        EXPECT_EQ(Text("sizeY"), "64");
        // The right edge of the 256-pixel texture goes through the placement, so its distance
        // along X is the texture's width in the coordinate system: for a size of 12.35 the scale
        // is 12.35 / 256.
        const Vec far = Vec(256, 0, 0) * entry.placeMatrix;
        // The tolerance grows with the span: about 0.00012 for 12.35 and 0.5 for 50000.
        EXPECT_NEAR(far.X(), c.span, c.span * 1e-5f);
        // Leaving the sizes as they show leaves the placement to the bit.
        const Mat placed = entry.placeMatrix;
        Type("sizeX", QString::fromLatin1(c.shown));
        Type("sizeY", "64");
        // The matrices are compared byte for byte, because scaling again by a rounded figure could
        // shift the last bits a little each time a field is left.
        EXPECT_EQ(std::memcmp(entry.placeMatrix.m, placed.m, sizeof placed.m), 0);
    }
    // Too small a size stops at a hundredth.
    Type("sizeY", "0");
    EXPECT_EQ(Text("sizeY"), "0.01");
    // OK hands the engine the real placement.
    Click("ok");
    const SurfTypetag q = Engine(entry.handle);
    // Until OK the engine had the preview's system here; now it must have the document's top level
    // and the matrix kept in the entry.
    EXPECT_EQ(Unpacked(q.texCoorSys), root_);
    EXPECT_TRUE(Mat(q.texMatrix) == entry.placeMatrix);
}

TEST_F(SurfaceVisit, TexturesArePlacedInTheChosenCoordinateSystem) {
    const Handle arm = AddCoorSys(root_, "arm");
    OpenForm();
    EXPECT_EQ(
        editor_.CoorSysLines(),
        (std::vector<std::string>{"arm [Plexa1]", "top level [Plexa1]", "[Not active coor sys]"}));
    NewSurface();
    SurfaceEntry& entry = *editor_.CurrentEntry();
    SetTexture(Texture("placed.bmp", 100));
    EXPECT_EQ(entry.placeCoorSys, root_);
    // Half of the 100 pixels gives a scale of 0.5, so the return to an identity matrix after the
    // next choice can be told from a placement left alone.
    Type("sizeX", "50");
    ChooseInCombo("coorSys", "arm [Plexa1]");
    // A new system starts the placement again at one unit a pixel.
    EXPECT_EQ(entry.placeCoorSys, arm);
    EXPECT_TRUE(entry.placeMatrix == Mat());
    EXPECT_EQ(Text("sizeX"), "100");
    // The line outside the document keeps the system as it is.
    ChooseInCombo("coorSys", "[Not active coor sys]");
    EXPECT_EQ(entry.placeCoorSys, arm);
    Click("ok");
    EXPECT_EQ(Unpacked(Engine(entry.handle).texCoorSys), arm);

    // A placement in a system of no document shows as not active.
    Handle elsewhere = 0;
    // Parent 0 makes another top-level system, one that the document does not list.
    ASSERT_EQ(::AddCoorSys(0, Mat(), Mat(), 0, &elsewhere), geometry::kOk);
    SurfTypetag q = Engine(entry.handle);
    q.texCoorSys = elsewhere;
    // Changed in the engine between two visits, so the entry has to pick the new placement up when
    // the next visit begins.
    ASSERT_EQ(ModSurfType(entry.handle, &q), geometry::kOk);
    OpenForm();
    editor_.ChooseCell(reinterpret_cast<std::uintptr_t>(&entry));
    EXPECT_EQ(Find<QComboBox>("coorSys")->currentText(), "[Not active coor sys]");
    Click("cancel");
    // The document does not own this system, so the test deletes it, after the visit that shows it
    // has ended.
    DelCoorSys(elsewhere);
}

TEST_F(SurfaceVisit, IndexSurfacesPastTheStripClampAndNegativeOnesAreHoles) {
    std::vector<Handle> made;
    // The strip lists the surfaces in the order they were made here, which is what ties a typed
    // number to an element of `made`.
    for (std::uint8_t i = 0; i < 5; ++i) made.push_back(MakeSurface(i, i, i));
    OpenForm(true);
    editor_.ChooseCell(reinterpret_cast<std::uintptr_t>(editor_.FindEntry(made[0])));
    struct Case {
        const char* typed;
        const char* shown;
        std::uint32_t stored;
    };
    // A typed number is a position in the strip counted from 1: 2 means made[1], and 99 is cut to
    // 5, which means made[4]. Zero stands for no surface and is stored as 0. Negative numbers
    // become -1, which is 0xFFFFFFFF in the unsigned field.
    const Case cases[] = {
        {"99", "5", made[4]}, {"-7", "-1", 0xFFFFFFFF}, {"0", "0", 0},
        {"2", "2", made[1]},  {"-1", "-1", 0xFFFFFFFF},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        Type("index2", QString::fromLatin1(c.typed));
        EXPECT_EQ(Text("index2"), QString::fromLatin1(c.shown));
        EXPECT_EQ(Unpacked(Engine(made[0]).indexSurf[2]), c.stored);
    }
    Click("cancel");
}

TEST_F(SurfaceVisit, SwitchingPreviewShapesDeletesThePreviousScene) {
    OpenForm();
    NewSurface();
    SurfaceEntry& entry = *editor_.CurrentEntry();
    // A new surface starts as Face-on, so beginning with Angled makes all four choices real
    // changes.
    for (const char* shape : {"Angled", "Face-on", "Cube", "Curve"}) {
        SCOPED_TRACE(shape);
        const Handle before = entry.preview.coorSys;
        ChooseInCombo("preview", QString::fromLatin1(shape));
        CoorSysInfotag info{};
        // The old system must be gone from the engine, or a scene would be left behind with each
        // change of shape.
        EXPECT_NE(QryCoorSys(before, &info), geometry::kOk);
        EXPECT_EQ(QryCoorSys(entry.preview.coorSys, &info), geometry::kOk);
        // The shape number in the preview is also its position in the list of names.
        EXPECT_EQ(editor_.ShapeNames()[entry.preview.shape], shape);
        // The surface type has to follow to the new system, since the one it was placed in no
        // longer exists.
        EXPECT_EQ(Unpacked(Engine(entry.handle).texCoorSys), entry.preview.coorSys);
    }
    // The same shape again rebuilds nothing.
    const Handle kept = entry.preview.coorSys;
    ChooseInCombo("preview", "Curve");
    EXPECT_EQ(entry.preview.coorSys, kept);
}

TEST_F(SurfaceVisit, DeleteThenCancelKeepsTheSurfaceAsItWas) {
    const Handle surface = MakeSurface(10, 20, 30);
    OpenForm();
    editor_.ChooseCell(reinterpret_cast<std::uintptr_t>(editor_.FindEntry(surface)));
    Type("shine", "7");
    // Edits reach the engine during the visit, so Cancel has to undo them there and cannot simply
    // forget the fields.
    EXPECT_EQ(Unpacked(Engine(surface).shine), 7.0f);
    Click("delete");
    // Delete takes the surface off the strip and leaves no current entry, but the surface type
    // stays in the engine until the visit ends with OK.
    EXPECT_EQ(editor_.CurrentEntry(), nullptr);
    EXPECT_EQ(form_->Strip()->Count(), 1);
    Click("cancel");
    ASSERT_EQ(SurfaceTypes(), std::vector<Handle>{surface});
    // The shine is back at the 1 that MakeSurface gave it, so Cancel undoes the edit made before
    // the deletion as well as the deletion itself.
    EXPECT_EQ(Unpacked(Engine(surface).shine), 1.0f);
    EXPECT_EQ(Unpacked(Engine(surface).red), 10);
    // Deleted and confirmed, it goes.
    OpenForm();
    editor_.ChooseCell(reinterpret_cast<std::uintptr_t>(editor_.FindEntry(surface)));
    Click("delete");
    Click("ok");
    EXPECT_TRUE(SurfaceTypes().empty());
    EXPECT_EQ(editor_.EntryCount(), 0u);
}

TEST_F(SurfaceVisit, SurfacesInUseAreNotDeleted) {
    const Handle used = MakeSurface(1, 1, 1);
    const Handle unused = MakeSurface(2, 2, 2);
    UseInScene(used);
    OpenForm();
    SurfaceEntry* entry = editor_.FindEntry(used);
    // The usage is already counted when the visit opens, here from the one triangle added above.
    EXPECT_EQ(entry->usage, 1u);
    editor_.ChooseCell(reinterpret_cast<std::uintptr_t>(entry));
    EXPECT_EQ(Text("usage"), "1");
    Click("delete");
    ASSERT_EQ(boxes_.Shown().size(), 1u);
    EXPECT_EQ(boxes_.Shown()[0].text,
              "Surface is in use by one or more patches and therefore cannot be deleted");
    EXPECT_EQ(boxes_.Shown()[0].style, platform::kMbOk | platform::kMbIconExclamation);
    // The unused surface leaves the strip, and the used one stays with the new-surface cell, which
    // makes two cells.
    Click("deleteUnused");
    EXPECT_EQ(form_->Strip()->Count(), 2);
    Click("ok");
    EXPECT_EQ(SurfaceTypes(), std::vector<Handle>{used});
    EXPECT_EQ(editor_.FindEntry(unused), nullptr);
}

TEST_F(SurfaceVisit, EnterAppliesAndEscapeCancels) {
    OpenForm();
    NewSurface();
    const Handle made = editor_.CurrentEntry()->handle;
    // The text is set without editingFinished, so if 6 reaches the engine, it was the Enter key
    // that stored it.
    Find<QLineEdit>("shine")->setText("6");
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(form_.get(), &enter);
    EXPECT_EQ(Unpacked(Engine(made).shine), 6.0f);
    // A result still at 0 shows that Enter stored the fields without closing the form.
    EXPECT_EQ(form_->result(), 0);
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(form_.get(), &escape);
    EXPECT_EQ(form_->result(), CSurfaceDialog::kCancelResult);
    EXPECT_TRUE(SurfaceTypes().empty());
}

TEST_F(SurfaceVisit, TextureNamesWithSpacesLoadAndOverlongOnesAreRefused) {
    OpenForm();
    NewSurface();
    const std::string spaced = Texture("my textures/rifle texture.bmp", 128);
    SetTexture(spaced);
    SurfaceEntry& entry = *editor_.CurrentEntry();
    EXPECT_EQ(Text("fileName").toStdString(), spaced);
    EXPECT_EQ(std::string(Engine(entry.handle).fileName), spaced);
    EXPECT_EQ(entry.texWidth, 128u);
    EXPECT_TRUE(boxes_.Shown().empty());

    // The name has 1 + 140 + 4 = 145 characters, past the 127 that the message names.
    const std::string overlong = "/" + std::string(140, 'a') + ".bmp";
    Type("fileName", QString::fromStdString(overlong));
    ASSERT_EQ(boxes_.Shown().size(), 1u);
    EXPECT_NE(boxes_.Shown()[0].text.find("longer than the 127 characters"), std::string::npos);
    // A refused name changes neither the engine's definition nor the field: both keep the last
    // accepted name.
    EXPECT_EQ(std::string(Engine(entry.handle).fileName), spaced);
    EXPECT_EQ(Text("fileName").toStdString(), spaced);

    Type("fileName", QString::fromStdString((dir_.Path() / "missing.bmp").string()));
    ASSERT_EQ(boxes_.Shown().size(), 2u);
    EXPECT_EQ(boxes_.Shown()[1].text, "The texture bitmap was not found");
    // A bit count of 0 marks an entry without a loaded bitmap.
    EXPECT_EQ(entry.bitCount, 0u);
}

TEST_F(SurfaceVisit, CheckBoxesSetTheirFlagAlone) {
    struct Case {
        const char* box;
        std::uint16_t flag;
    };
    const Case cases[] = {{"textured", SURF_TEXTURED},
                          {"recursive", SURF_RECURSIVE},
                          {"tiled", SURF_TILED},
                          {"bumped", SURF_BUMPED}};
    OpenForm();
    NewSurface();
    const Handle surface = editor_.CurrentEntry()->handle;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.box);
        Click(c.box);
        // The whole flag word is compared without a mask, so a box that also set or kept another
        // flag would be noticed.
        EXPECT_EQ(Unpacked(Engine(surface).flags), c.flag);
        Click(c.box);
        EXPECT_EQ(Unpacked(Engine(surface).flags), 0);
    }
}

TEST_F(SurfaceVisit, RefreshGivesEveryTypeAPreviewAndKeepsTheRealPlacement) {
    const Handle plain = MakeSurface(0, 0, 0);
    SurfTypetag def{};
    def.red = 255;
    def.shine = 2.0f;
    def.flags = SURF_TEXTURED;
    const std::string texture = Texture("placed.bmp", 90);
    // Copies the terminating zero too, since the engine's name is a C string in a fixed field; the
    // path must fit into it.
    std::memcpy(def.fileName, texture.c_str(), texture.size() + 1);
    def.texCoorSys = root_;
    // The factors differ, so a swap of the two axes would show in the sizes checked below.
    const Mat placement = Mat(MatScale, 2.0f, 3.0f, 1.0f);
    def.texMatrix = placement;
    Handle textured = 0;
    ASSERT_EQ(DefSurfType(&def, 0, &textured), geometry::kOk);

    editor_.RefreshSurfaceImages();
    ASSERT_EQ(palette_.listed.size(), 2u);
    for (const Handle h : {plain, textured}) {
        SCOPED_TRACE(h);
        SurfaceEntry* entry = editor_.FindEntry(h);
        ASSERT_NE(entry, nullptr);
        EXPECT_NE(entry->image, nullptr);
        EXPECT_NE(std::find(palette_.listed.begin(), palette_.listed.end(), entry),
                  palette_.listed.end());
    }
    // Rendering a textured preview needs the preview's placement in the engine for a while, so
    // this checks that the real one is back after the refresh.
    EXPECT_EQ(Unpacked(Engine(textured).texCoorSys), root_);
    EXPECT_TRUE(Mat(Engine(textured).texMatrix) == placement);

    // A visit shows the preview placement and the real sizes; Cancel puts
    // the real placement back.
    OpenForm();
    EXPECT_EQ(Unpacked(Engine(textured).texCoorSys), editor_.FindEntry(textured)->preview.coorSys);
    editor_.ChooseCell(reinterpret_cast<std::uintptr_t>(editor_.FindEntry(textured)));
    // The sizes come from the real placement even though the engine holds the preview's: 90 pixels
    // * 2 = 180 wide and 64 pixels * 3 = 192 high.
    EXPECT_EQ(Text("sizeX"), "180");
    EXPECT_EQ(Text("sizeY"), "192");
    Click("cancel");
    EXPECT_EQ(Unpacked(Engine(textured).texCoorSys), root_);
    EXPECT_TRUE(Mat(Engine(textured).texMatrix) == placement);
}

TEST_F(SurfaceVisit, CancelUndoesEveryChangeOfTheVisit) {
    SurfTypetag start{};
    start.red = 30;
    start.green = 60;
    start.blue = 90;
    start.shine = 3.0f;
    start.transmission = 0.5f;
    start.reflection = 2;
    Handle surface = 0;
    ASSERT_EQ(DefSurfType(&start, 0, &surface), geometry::kOk);
    // Queried back from the engine and not taken from `start`, so it includes the fields that the
    // engine fills in.
    const SurfTypetag before = Engine(surface);
    // Gives the surface an image before the visit, for comparison with the one left after Cancel.
    editor_.RefreshSurfaceImages();
    const std::vector<std::uint8_t> preview = Pixels(editor_.FindEntry(surface)->image);
    const int repaints = palette_.repaints;
    OpenForm(true);
    editor_.ChooseCell(reinterpret_cast<std::uintptr_t>(editor_.FindEntry(surface)));
    {
        const ColourAnswer colour(platform::Rgb(250, 0, 0));
        Click("colour");
    }
    ChooseInCombo("reflection", "Silk");
    Type("shine", "9");
    Type("transmission", "0.1");
    Type("height", "4");
    Click("bumped");
    Click("tiled");
    SetTexture(Texture("undone.bmp", 32));
    NewSurface();
    ASSERT_EQ(SurfaceTypes().size(), 2u);
    Click("cancel");
    ASSERT_EQ(SurfaceTypes(), std::vector<Handle>{surface});
    const SurfTypetag after = Engine(surface);
    // The record is compared as a whole, its link to the next surface type included, so the
    // surface added by the visit must have left no trace in it.
    EXPECT_EQ(std::memcmp(&after, &before, sizeof before), 0);
    // The preview, and so the palette's swatch, is the one from before.
    EXPECT_EQ(Pixels(editor_.FindEntry(surface)->image), preview);
    // A higher count than before the visit shows that the palette was told of image changes and
    // does not keep an old swatch.
    EXPECT_GT(palette_.repaints, repaints);
}

// The width of a texture file as its header gives it: a bitmap's info
// header or an ILBM's BMHD chunk.
std::uint32_t HeaderWidth(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // `bytes.at` throws on a file that is too short, and the unsigned cast keeps bytes above 127
    // from turning negative in the shifts.
    const auto at = [&](std::size_t i) { return static_cast<std::uint8_t>(bytes.at(i)); };
    if (bytes.rfind("BM", 0) == 0) {
        // A bitmap's width is at offset 18, after the 14-byte file header and the info header's
        // own length, with the low byte first.
        return at(18) | at(19) << 8 | at(20) << 16 | static_cast<std::uint32_t>(at(21)) << 24;
    }
    const std::size_t chunk = bytes.find("BMHD");
    // The chunk's name and its length take four bytes each, so the width begins 8 bytes on, with
    // the high byte first: the bytes 1 and 64 give 256 + 64 = 320. A file without the chunk gives
    // 0.
    return chunk == std::string::npos ? 0 : (at(chunk + 8) << 8 | at(chunk + 9));
}

TEST_F(SurfaceVisit, BitmapAndIlbmTexturesOfTheTestDataLoad) {
    OpenForm();
    NewSurface();
    for (const char* name : {"m_rifl.bmp", "palette_8.bmp", "padded_rows_24.bmp", "flag_ham6.iff",
                             "ps_testcard_indexed_amiga.iff", "ps_testcard_rgb_amiga.iff"}) {
        SCOPED_TRACE(name);
        const std::string path = std::string(PLEXA_TESTDATA) + "/textures/" + name;
        SetTexture(path);
        const SurfaceEntry& entry = *editor_.CurrentEntry();
        // The expected width is read from the file here, apart from the editor's own loader, so
        // the two have to agree.
        EXPECT_EQ(entry.texWidth, HeaderWidth(path));
        EXPECT_NE(entry.bitCount, 0u);
        EXPECT_EQ(Text("sizeX"), QString::number(entry.texWidth));
        // SetTexture ticks the box for the first file only, and the flag must survive the change
        // to the later files.
        EXPECT_EQ(Unpacked(Engine(entry.handle).flags), SURF_TEXTURED);
    }
    EXPECT_TRUE(boxes_.Shown().empty());
}

TEST_F(SurfaceVisit, NoSurfaceTypeIsAddedPastTheEnginesLimit) {
    OpenForm();
    // Made behind the open form's back, so its strip stays short.
    const std::size_t room = geometry::kMaxSurfTypes;
    // Fills the engine to its limit, which works because it holds no surface types when the test
    // starts. One more from NewSurface must then be refused.
    for (std::size_t i = 0; i < room; ++i) MakeSurface(1, 2, 3);
    NewSurface();
    ASSERT_EQ(boxes_.Shown().size(), 1u);
    // Searching backwards from position 0 tests for a prefix, so the rest of the message is left
    // open.
    EXPECT_EQ(
        boxes_.Shown()[0].text.rfind("The Geometry engine cannot create any more surface types", 0),
        0u);
    EXPECT_EQ(boxes_.Shown()[0].style, platform::kMbOk);
    EXPECT_EQ(SurfaceTypes().size(), room);
    // The refused surface leaves neither a current entry nor a cell in the strip.
    EXPECT_EQ(editor_.CurrentEntry(), nullptr);
    EXPECT_EQ(form_->Strip()->Count(), 1);
    Click("cancel");
    // These surfaces were not made by the visit, so Cancel leaves them alone.
    EXPECT_EQ(SurfaceTypes().size(), room);
}

TEST_F(SurfaceVisit, PaletteButtonsAddAndRemoveTheCurrentSurface) {
    OpenForm();
    // Without a current entry there is nothing to add, and the palette stays empty.
    Click("toPalette");
    EXPECT_TRUE(palette_.listed.empty());
    NewSurface();
    SurfaceEntry* entry = editor_.CurrentEntry();
    Click("toPalette");
    Click("toPalette");
    EXPECT_EQ(palette_.listed, std::vector<SurfaceEntry*>{entry});
    Click("fromPalette");
    EXPECT_TRUE(palette_.listed.empty());
    // A surface the visit made and the palette holds leaves it with Cancel.
    Click("toPalette");
    Click("cancel");
    // The palette holds plain pointers to entries it does not own, so an entry must leave it
    // before Cancel frees the entry.
    EXPECT_TRUE(palette_.listed.empty());
}

TEST_F(SurfaceVisit, ViewsTakeTheirCameraBackAfterAPreviewRender) {
    const std::unique_ptr<CPlexaView> view = ShowView(*doc_);
    view->EnsureCamera(true);
    float x = 0, y = 0;
    // Projects the origin through the engine's present camera, and the two coordinates serve as a
    // fingerprint of the view's camera.
    ASSERT_EQ(Get3DPoint(root_, Vec(0, 0, 0), &x, &y), geometry::kOk);
    OpenForm();
    NewSurface();
    // A view painting while the dialog is open sets its own camera again
    // instead of drawing with the preview's.
    EXPECT_EQ(parameters_.views.camera, nullptr);
    EXPECT_EQ(parameters_.views.rendered, nullptr);
    view->EnsureCamera(false);
    // Starting from -1 keeps a call that writes nothing from passing as a match.
    float againX = -1, againY = -1;
    EXPECT_EQ(Get3DPoint(root_, Vec(0, 0, 0), &againX, &againY), geometry::kOk);
    EXPECT_EQ(againX, x);
    EXPECT_EQ(againY, y);
    Click("cancel");
}

// The whole visit through RunSurfaceEditor, driven from inside the modal
// loop: each step acts on the form open at the time.
class DrivenVisit : public SurfaceVisit {
   protected:
    void Drive(std::vector<std::function<void(CSurfaceDialog&)>> steps) {
        steps_ = std::move(steps);
        next_ = 0;
        // The first step is queued before the dialog opens, since the modal loop blocks the test
        // from then on. Drive must therefore be called before the command that opens the form.
        QTimer::singleShot(0, &context_, [this] { Step(); });
    }
    // Runs the next step on the open form; a form past the last step is
    // cancelled. The timers die with the fixture's context object.
    void Step() {
        auto* form = qobject_cast<CSurfaceDialog*>(QApplication::activeModalWidget());
        if (form == nullptr) {
            // No dialog is open before the first form and between two forms, so this tries again
            // while steps remain. With none left the chain of timers stops.
            if (next_ < steps_.size()) QTimer::singleShot(1, &context_, [this] { Step(); });
            return;
        }
        const std::size_t at = next_++;
        // Records whether the form of this step was the expanded one, which gives the test the
        // order in which forms came up.
        forms_.push_back(form->Expanded());
        if (at < steps_.size()) {
            steps_[at](*form);
        } else {
            // Closing a form that no step expects lets RunSurfaceEditor return, where it would
            // otherwise wait for ever.
            form->reject();
        }
        // Queued only after the step has returned, so two steps never overlap. When the step
        // closed its form, the timer fires in the loop of the next one or finds none open.
        QTimer::singleShot(1, &context_, [this] { Step(); });
    }
    static QLineEdit* Edit(CSurfaceDialog& form, const char* name) {
        return form.findChild<QLineEdit*>(QString::fromLatin1(name));
    }
    static void Press(CSurfaceDialog& form, const char* name) {
        form.findChild<QPushButton*>(QString::fromLatin1(name))->click();
    }

    QObject context_;
    std::vector<std::function<void(CSurfaceDialog&)>> steps_;
    std::size_t next_ = 0;
    std::vector<bool> forms_;
};

TEST_F(DrivenVisit, FormSwitchesKeepUnsavedFields) {
    const Handle surface = MakeSurface(9, 9, 9);
    SurfaceEntry* entry = nullptr;
    Drive({
        [&](CSurfaceDialog& form) {
            // The surface was made in the engine directly, so its entry can be looked up only once
            // the visit has begun.
            entry = editor_.FindEntry(surface);
            editor_.ChooseCell(reinterpret_cast<std::uintptr_t>(entry));
            // Typed, never applied: the form switch stores it.
            Edit(form, "shine")->setText("7");
            Edit(form, "transmission")->setText("0.5");
            Press(form, "more");
        },
        [&](CSurfaceDialog& form) {
            EXPECT_EQ(Edit(form, "shine")->text(), "7");
            EXPECT_EQ(Edit(form, "transmission")->text(), "0.5");
            // Height is typed on the expanded form and not applied either, so the value in the
            // engine at the end shows that the switch back stored it.
            Edit(form, "height")->setText("2.5");
            // The button has the same name on both forms, and on the expanded one it leads back to
            // the short one.
            Press(form, "more");
        },
        [&](CSurfaceDialog& form) {
            EXPECT_EQ(Edit(form, "shine")->text(), "7");
            Press(form, "ok");
        },
    });
    // Returns only when the last form has closed. The steps run inside this call, so the locals
    // they capture by reference are still alive.
    doc_->OnSurfaces();
    EXPECT_EQ(forms_, (std::vector<bool>{false, true, false}));
    EXPECT_EQ(Unpacked(Engine(surface).shine), 7.0f);
    EXPECT_EQ(Unpacked(Engine(surface).bumpHeight), 2.5f);
    // Closing with OK makes the current entry's surface type the program's current one.
    EXPECT_EQ(parameters_.surfaceType, surface);
}

// With the recorder and inert tools and a view; the inert tool is active.
class ToolVisit : public DrivenVisit {
   protected:
    bool WithTools() const override { return true; }
};

TEST_F(ToolVisit, ToolsAskingForTheDialogHearTheNewSurfaceAndTheViewGetsItsCamera) {
    const std::unique_ptr<CPlexaView> view = ShowView(*doc_);
    doc_->SelectTool(1);
    tool::Tool& inert = *doc_->Tools().ToolAt(1);
    view->EnsureCamera(true);
    float x = 0, y = 0;
    // The origin is in the view, and in none of the previews' cameras at
    // the same place.
    ASSERT_EQ(Get3DPoint(root_, Vec(0, 0, 0), &x, &y), geometry::kOk);
    Drive({[&](CSurfaceDialog& form) {
        NewSurface();
        Press(form, "ok");
    }});
    // The tool's request goes through its host to the dialog service that ExtraServices installed,
    // so it blocks here while the step above runs.
    inert.SurfaceDlg();
    ASSERT_EQ(SurfaceTypes().size(), 1u);
    EXPECT_EQ(parameters_.surfaceType, SurfaceTypes()[0]);
    // The new surface type has to arrive in two places: the editor's parameters and the copy held
    // by the tool that asked.
    EXPECT_EQ(inert.surfaceType, SurfaceTypes()[0]);
    float afterX = -1, afterY = -1;
    // The view has to have its own camera back by the time the request returns, with no
    // EnsureCamera call from the test in between.
    EXPECT_EQ(Get3DPoint(root_, Vec(0, 0, 0), &afterX, &afterY), geometry::kOk);
    EXPECT_EQ(afterX, x);
    EXPECT_EQ(afterY, y);
}

}  // namespace
}  // namespace editor
