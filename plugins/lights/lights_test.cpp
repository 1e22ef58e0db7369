// The lights tool as the editor runs it: the module loaded from the profile
// by the real loader, driven by a document and a shown view, its "Edit
// Lights" window worked through its controls.
#include "document/tool_host.h"
#include "lights_tool.h"
#include "testing/scene_fixture.h"
#include "view/plexa_view.h"

#include <geometry/engine.h>
#include <platform/colour_chooser.h>
#include <platform/module_resources.h>

#include <QApplication>
#include <QCheckBox>
#include <QFocusEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPushButton>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <optional>

namespace editor {
namespace {

// Positions in the tool list that SetUp passes to OpenWithTools.
constexpr std::uint16_t kLights = 0;
constexpr std::uint16_t kInert = 1;  // another tool to leave the lights tool for

// Answers the colour chooser with a fixed colour or Cancel.
class ColourAnswer : public platform::ColourChooserHook {
   public:
    // Installs itself for its own lifetime and puts the earlier hook back when destroyed, so
    // instances must end in the reverse order of their creation.
    ColourAnswer() : previous_(platform::SetColourChooserHook(this)) {}
    ~ColourAnswer() override { platform::SetColourChooserHook(previous_); }
    ColourAnswer(const ColourAnswer&) = delete;
    ColourAnswer& operator=(const ColourAnswer&) = delete;

    std::optional<platform::ColorRef> Choose(QWidget*, platform::ColorRef initial) override {
        // Recorded before answering, so cancelled choices count too and a case can check which
        // colour the chooser opened with.
        initials.push_back(initial);
        return answer;
    }

    // Empty until a case sets it, which means Cancel.
    std::optional<platform::ColorRef> answer;
    std::vector<platform::ColorRef> initials;

   private:
    platform::ColourChooserHook* previous_;
};

// LightDeftag is packed: its floats are compared as copies (float{...}),
// since a reference to one would be misaligned.
LightDeftag Light(const Vec& position, std::uint8_t red = 255, std::uint8_t green = 255,
                  std::uint8_t blue = 255) {
    // What is not set here stays zero: no flags, direction, spread or half distance. With the
    // default colour this equals the light Add makes when nothing is selected, apart from the
    // position and the coordinate system.
    LightDeftag light{};
    light.position = position;
    light.intensity = 1.0f;
    light.red = red;
    light.green = green;
    light.blue = blue;
    return light;
}

// Leaves out coorSys and nextLight, which say where a light is linked and not how it looks, so a
// copy can equal its source. Exact float comparison works because the values are copied, not
// recomputed.
bool SameDefinition(const LightDeftag& a, const LightDeftag& b) {
    return Vec(a.position) == Vec(b.position) && Vec(a.direction) == Vec(b.direction) &&
           a.flags == b.flags && a.intensity == b.intensity && a.spread == b.spread &&
           a.red == b.red && a.green == b.green && a.blue == b.blue &&
           a.halfDistance == b.halfDistance;
}

// A document with the lights tool and a tool that does nothing, one shown
// view of the root coordinate system, and no lights.
class LightsScene : public SceneFixture {
   protected:
    void SetUp() override {
        OpenWithTools({"lights", "inert"});
        view_ = std::make_unique<CPlexaView>(*doc_, nullptr);
        view_->resize(200, 100);
        view_->show();
        QApplication::processEvents();
        // A new scene comes lit; each case starts from its own lights.
        for (const geometry::Handle h : Handles()) DelLight(h);
    }
    void TearDown() override {
        // The view was built on *doc_, so it has to go before the fixture is torn down.
        view_.reset();
        SceneFixture::TearDown();
    }

    // Puts a light straight into the scene, past the dialog. Called before the tool is selected,
    // it gives a light that the dialog loads and that has no undo entry.
    geometry::Handle AddEngineLight(const LightDeftag& light) {
        geometry::Handle handle = 0;
        EXPECT_EQ(AddLight(root_, &light, &handle), geometry::kOk);
        return handle;
    }
    std::vector<geometry::Handle> Handles() const {
        CoorSysInfotag info{};
        EXPECT_EQ(QryCoorSys(root_, &info), geometry::kOk);
        // Collects the whole chain before returning, so a caller can delete lights while looping
        // over the result without breaking the walk.
        std::vector<geometry::Handle> handles;
        for (geometry::Handle h = info.firstLight; h != 0;) {
            handles.push_back(h);
            LightDeftag light{};
            EXPECT_EQ(QryLight(h, &light), geometry::kOk);
            h = light.nextLight;
        }
        return handles;
    }
    // Follows the chain that Refresh follows, so right after a load Lights()[i] is the light on
    // list row i.
    std::vector<LightDeftag> Lights() const {
        std::vector<LightDeftag> lights;
        for (const geometry::Handle h : Handles()) {
            LightDeftag light{};
            QryLight(h, &light);
            lights.push_back(light);
        }
        return lights;
    }

    void SelectLightsTool() { doc_->SelectTool(kLights); }
    void LeaveLightsTool() { doc_->SelectTool(kInert); }
    QWidget* Window() const {
        // Searches by title among visible windows; null therefore means that the dialog is not
        // open.
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (widget->windowTitle() == QStringLiteral("Edit Lights") && widget->isVisible()) {
                return widget;
            }
        }
        return nullptr;
    }
    template <typename Widget>
    Widget* Control(int id) const {
        // Controls are found by their id, written in decimal as the object name. The helpers below
        // use the result unchecked, so they need the window to be open.
        QWidget* const window = Window();
        return window == nullptr ? nullptr : window->findChild<Widget*>(QString::number(id));
    }
    QListWidget* List() const { return Control<QListWidget>(1004); }
    std::vector<std::string> ListLines() const {
        std::vector<std::string> lines;
        for (int i = 0; i < List()->count(); ++i)
            lines.push_back(List()->item(i)->text().toStdString());
        return lines;
    }
    std::string Text(int id) const { return Control<QLineEdit>(id)->text().toStdString(); }
    void Press(int id) { Control<QAbstractButton>(id)->click(); }
    // The user picks a list line.
    void PickLine(int row) { List()->setCurrentRow(row); }
    // The user types into an edit and leaves it.
    void Type(int id, const char* text) {
        QLineEdit* const edit = Control<QLineEdit>(id);
        edit->setText(QString::fromLatin1(text));
        // Setting the text does not store anything; the focus loss does, through the dialog's
        // fieldLeft handler. The event is sent directly, so the test does not depend on which
        // window is active.
        QFocusEvent left(QEvent::FocusOut, Qt::TabFocusReason);
        QApplication::sendEvent(edit, &left);
    }
    // `button` is the one that changed and `held` the ones down afterwards. A drag is a press with
    // left held, moves with NoButton but left held, and a release with nothing held.
    void Mouse(QEvent::Type type, Qt::MouseButton button, int x, int y, Qt::MouseButtons held) {
        QMouseEvent event(type, QPointF(x, y), view_->mapToGlobal(QPointF(x, y)), button, held,
                          Qt::NoModifier);
        QApplication::sendEvent(view_.get(), &event);
    }
    void Undo() { doc_->Tools().Undo(); }
    int PixelsOf(platform::ColorRef colour) const {
        const QImage& image = view_->Surface();
        const QRgb want =
            qRgb(platform::RedOf(colour), platform::GreenOf(colour), platform::BlueOf(colour));
        int count = 0;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                // The mask drops the alpha byte, so only the colour has to match, and it must
                // match exactly.
                if ((image.pixel(x, y) & 0xFFFFFF) == (want & 0xFFFFFF)) ++count;
            }
        }
        return count;
    }

    std::unique_ptr<CPlexaView> view_;
};

TEST_F(LightsScene, SystemWithoutLightsListsNothingAndAddsAWhiteLightAtTheOrigin) {
    view_->PlaceCursor({7, 8, 9});  // the tool has been given no cursor yet
    SelectLightsTool();
    ASSERT_NE(Window(), nullptr);
    EXPECT_EQ(status_.back(), "Move the cursor to position the selected light");
    EXPECT_EQ(Text(1013), doc_->CoorSysName(root_));
    EXPECT_EQ(List()->count(), 0);
    // With no light to select, the controls show the dialog's initial member values.
    EXPECT_EQ(Text(1007), "100");
    EXPECT_FALSE(Control<QCheckBox>(1002)->isChecked());
    EXPECT_EQ(Text(1006), "400");
    EXPECT_FALSE(Control<QCheckBox>(1001)->isChecked());
    EXPECT_EQ(Text(1003), "45");
    EXPECT_EQ(Text(1008), "0,0,0");

    // Delete returns before it touches the undo entry, so there must be nothing to undo either.
    Press(1015);  // Delete: nothing to delete
    EXPECT_TRUE(Handles().empty());
    EXPECT_FALSE(doc_->Tools().CanUndo());

    Press(1016);
    const std::vector<LightDeftag> lights = Lights();
    ASSERT_EQ(lights.size(), 1u);
    // The dialog's own cursor is still (0, 0, 0), so the light lands there and not at the view's
    // (7, 8, 9). Selecting the new light then moves the view's cursor to it, as the last check
    // shows.
    EXPECT_TRUE(SameDefinition(lights[0], Light({0, 0, 0})));
    EXPECT_EQ(ListLines(), std::vector<std::string>{"   0\t 0,0,0"});
    EXPECT_EQ(List()->currentRow(), 0);
    EXPECT_TRUE(Vec(view_->Cursor()) == Vec(0, 0, 0));
}

TEST_F(LightsScene, AddWithALightSelectedCopiesItAndSelectsTheCopy) {
    LightDeftag red = Light({10, -20, 30}, 200, 10, 20);
    // Every setting differs from the defaults, so a field that Add failed to copy would show up.
    // The flags matter for the display too: without them the distance would read 400 and the
    // direction 0,0,0.
    red.flags = LIGHT_DIMINISHING | LIGHT_DIRECTED;
    red.halfDistance = 123;
    red.direction = Vec(10, -20, 0);
    red.spread = 0.5f;
    AddEngineLight(red);
    SelectLightsTool();
    EXPECT_EQ(List()->currentRow(), 0);
    EXPECT_TRUE(view_->Cursor() == Vec(10, -20, 30));  // Select moved the 3D cursor to it
    // Moved away so that the later cursor check proves that Add selected the copy, and so that a
    // light placed at the cursor could not pass for one copied from the selection.
    view_->PlaceCursor({0, 0, 0});

    Press(1016);
    const std::vector<LightDeftag> lights = Lights();
    ASSERT_EQ(lights.size(), 2u);
    EXPECT_TRUE(SameDefinition(lights[1], red));
    EXPECT_EQ(ListLines(), (std::vector<std::string>{"   0\t 10,-20,30", "   1\t 10,-20,30"}));
    EXPECT_EQ(List()->currentRow(), 1);
    EXPECT_TRUE(view_->Cursor() == Vec(10, -20, 30));
    EXPECT_EQ(Text(1006), "123");
    EXPECT_EQ(Text(1008), "10,-20,0");
}

TEST_F(LightsScene, DeletingTheMiddleLightRenumbersTheLaterOnes) {
    // The negative x also checks the alignment: its minus sign takes the column that is blank for
    // the others.
    for (const float x : {0.0f, -10.0f, 20.0f}) AddEngineLight(Light({x, 0, 0}));
    SelectLightsTool();
    EXPECT_EQ(ListLines(),
              (std::vector<std::string>{"   0\t 0,0,0", "   1\t-10,0,0", "   2\t 20,0,0"}));
    PickLine(1);
    EXPECT_TRUE(view_->Cursor() == Vec(-10, 0, 0));

    Press(1015);
    EXPECT_EQ(ListLines(), (std::vector<std::string>{"   0\t 0,0,0", "   1\t 20,0,0"}));
    // The lines after the deleted one are rewritten, and that must not select any of them.
    EXPECT_EQ(List()->currentRow(), -1);
    EXPECT_EQ(Handles().size(), 2u);
    Press(1015);  // nothing selected any more
    EXPECT_EQ(Handles().size(), 2u);

    Press(1016);  // a fresh light at the last cursor the tool had, numbered 2
    EXPECT_EQ(ListLines(),
              (std::vector<std::string>{"   0\t 0,0,0", "   1\t 20,0,0", "   2\t-10,0,0"}));
    EXPECT_EQ(List()->currentRow(), 2);
    // The first deleted entry is still in the array and still numbered 1, so picking row 1 must
    // skip it and find the light at x = 20.
    PickLine(1);
    // Array index and number differ here: the light at 20 has index 2 and number 1. Renumbering
    // must start after index 2, turning the last light from 2 into 1.
    Press(1015);
    EXPECT_EQ(ListLines(), (std::vector<std::string>{"   0\t 0,0,0", "   1\t-10,0,0"}));
}

TEST_F(LightsScene, UndoReturnsToTheDefinitionAsLoadedOrAsAdded) {
    struct Case {
        const char* name;
        bool add;     // Add first (light 0 selected, so a copy)
        bool change;  // then apply an intensity of 50 to the selected light
        bool remove;  // then Delete it
        std::vector<float> wantIntensities;
    };
    // In the third case the change turns the added entry into a listed one, so Undo restores its
    // intensity to 1 and keeps three lights. Without the change, as in the second case, Undo
    // removes the added light.
    const Case cases[] = {
        {"delete brings the light back as loaded", false, true, true, {1.0f, 1.0f}},
        {"add is removed again", true, false, false, {1.0f, 1.0f}},
        {"add then change keeps the light as added", true, true, false, {1.0f, 1.0f, 1.0f}},
        {"change returns the loaded definition", false, true, false, {1.0f, 1.0f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const geometry::Handle h : Handles()) DelLight(h);
        const geometry::Handle first = AddEngineLight(Light({1, 2, 3}));
        AddEngineLight(Light({4, 5, 6}));
        SelectLightsTool();
        if (c.add) Press(1016);
        // Applies to the selected light: light 0 as loaded, or the copy if Add ran first. Its
        // intensity becomes 0.5, so a value of 1 afterwards proves the undo.
        if (c.change) Type(1007, "50");
        if (c.remove) Press(1015);
        ASSERT_TRUE(doc_->Tools().CanUndo());
        Undo();
        std::vector<float> intensities;
        for (const LightDeftag& light : Lights()) intensities.push_back(float{light.intensity});
        EXPECT_EQ(intensities, c.wantIntensities);
        EXPECT_EQ(List()->count(), static_cast<int>(c.wantIntensities.size()));
        EXPECT_EQ(List()->currentRow(), 0);  // reloaded, light 0 selected
        // The deleted light was light 0. Undo adds it again as a new light, so its old handle must
        // not come back.
        if (c.remove) {
            const std::vector<geometry::Handle> handles = Handles();
            EXPECT_EQ(std::count(handles.begin(), handles.end(), first), 0);
        }
        // Selecting a tool that is already active does nothing, so it must be left for the next
        // case to load its own lights.
        LeaveLightsTool();
    }
}

TEST_F(LightsScene, FieldsShowRoundedValuesAndApplyStoresWholeUnits) {
    struct Case {
        const char* name;
        LightDeftag light;
        std::string intensity;
        std::string spread;
        std::string direction;
    };
    LightDeftag bright = Light({0, 0, 0});
    // Either side of the rounding limit: 99.5 + 0.5 is cut to 100, while 99.4 + 0.5 = 99.9 is cut
    // to 99.
    bright.intensity = 0.995f;
    LightDeftag dim = Light({0, 0, 0});
    dim.intensity = 0.994f;
    LightDeftag spot = Light({0, 0, 0});
    spot.flags = LIGHT_DIRECTED;
    spot.spread = 0.7854f;
    // Each part rounds to the nearest whole unit, the negative one away from zero here: 10.4 to
    // 10, -3.6 to -4, 0.2 to 0.
    spot.direction = Vec(10.4f, -3.6f, 0.2f);
    LightDeftag undirected = Light({0, 0, 0});
    // Values that the dialog hides as long as LIGHT_DIRECTED is clear.
    undirected.spread = 1.5f;
    undirected.direction = Vec(1, 2, 3);
    const Case cases[] = {
        {"0.995 shows as 100", bright, "100", "45", "0,0,0"},
        {"0.994 shows as 99", dim, "99", "45", "0,0,0"},
        {"0.7854 rad shows as 45 degrees", spot, "100", "45", "10,-4,0"},
        {"an undirected light shows the defaults", undirected, "100", "45", "0,0,0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const geometry::Handle h : Handles()) DelLight(h);
        AddEngineLight(c.light);
        SelectLightsTool();
        EXPECT_EQ(Text(1007), c.intensity);
        EXPECT_EQ(Text(1003), c.spread);
        EXPECT_EQ(Text(1008), c.direction);
        // Types back what is shown, so any difference in the light comes from the display's
        // rounding and defaults.
        Type(1003, Text(1003).c_str());  // leaving a field applies all of them
        const LightDeftag applied = Lights().at(0);
        // 45 degrees in every case, even for the light that came with 1.5, because Apply stores
        // the shown default. The half distance likewise becomes the shown 400.
        EXPECT_EQ(float{applied.spread}, 0.7853982f);
        EXPECT_EQ(float{applied.halfDistance}, 400.0f);
        EXPECT_EQ(applied.flags, c.light.flags);
        // Direction is the exception: Apply leaves it alone on an undirected light, so (1, 2, 3)
        // survives although the field showed 0,0,0.
        const Vec wantDirection =
            (c.light.flags & LIGHT_DIRECTED) != 0 ? Vec(10, -4, 0) : Vec(c.light.direction);
        EXPECT_TRUE(Vec(applied.direction) == wantDirection);
        LeaveLightsTool();
    }
}

TEST_F(LightsScene, BadFieldsAreReportedInTemplateOrderAndChangeNothing) {
    AddEngineLight(Light({0, 0, 0}));
    SelectLightsTool();
    struct Case {
        const char* name;
        const char* distance;
        const char* intensity;
        const char* spread;
        const char* wantMessage;
    };
    // In the first case both distance and intensity are out of range, and only the distance is
    // reported, because reading stops at the first field that fails.
    const Case cases[] = {
        {"distance before intensity", "0", "101", "45",
         "Please enter a number between 0.001 and 50000."},
        {"intensity above 100", "400", "101", "45", "Please enter an integer between 0 and 100."},
        {"spread not a number", "400", "50", "x", "Please enter an integer between 0 and 360."},
        {"spread negative", "400", "50", "-1", "Please enter an integer between 0 and 360."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The record of shown boxes grows from case to case, so the count is taken relative to
        // this. One more box, not two, also means that Refuse's move of the focus did not start a
        // second reading.
        const std::size_t before = boxes_.Shown().size();
        Control<QLineEdit>(1006)->setText(QString::fromLatin1(c.distance));
        Control<QLineEdit>(1007)->setText(QString::fromLatin1(c.intensity));
        Type(1003, c.spread);
        ASSERT_EQ(boxes_.Shown().size(), before + 1);
        EXPECT_EQ(boxes_.Shown().back().text, c.wantMessage);
        // The fields are all read before the light is touched, so one bad field keeps the good
        // ones from being stored too.
        EXPECT_TRUE(SameDefinition(Lights().at(0), Light({0, 0, 0})));
    }
    EXPECT_FALSE(doc_->Tools().CanUndo());
}

TEST_F(LightsScene, CheckBoxesAndSetToCursorApplyAtOnce) {
    AddEngineLight(Light({1, 1, 1}));
    SelectLightsTool();
    Press(1002);
    EXPECT_EQ(Lights().at(0).flags, LIGHT_DIMINISHING);
    // The click toggles the box by itself, and the dialog then writes its own flipped member to
    // it; the two must agree.
    EXPECT_TRUE(Control<QCheckBox>(1002)->isChecked());
    Press(1001);
    EXPECT_EQ(Lights().at(0).flags, LIGHT_DIMINISHING | LIGHT_DIRECTED);
    // Drags the cursor off the light's starting point, to a position that need not be in whole
    // units.
    Mouse(QEvent::MouseButtonPress, Qt::LeftButton, 100, 50, Qt::LeftButton);
    Mouse(QEvent::MouseMove, Qt::NoButton, 130, 40, Qt::LeftButton);
    Mouse(QEvent::MouseButtonRelease, Qt::LeftButton, 130, 40, Qt::NoButton);
    const Vec cursor = view_->Cursor();
    Press(1010);
    const Vec direction = Lights().at(0).direction;
    // The direction passes through whole-number text. nearbyint rounds halves to even by default,
    // as "%.f" does, so the two agree on ties.
    EXPECT_TRUE(direction == Vec(std::nearbyint(cursor.X()), std::nearbyint(cursor.Y()),
                                 std::nearbyint(cursor.Z())));
    // Each press clears just its own flag; together they must bring the light back to 0.
    Press(1002);
    Press(1001);
    EXPECT_EQ(Lights().at(0).flags, 0);
}

TEST_F(LightsScene, ColourComesFromTheChooserAndFillsTheSwatch) {
    AddEngineLight(Light({0, 0, 0}, 1, 2, 3));
    SelectLightsTool();
    ColourAnswer chooser;
    // The answer is still empty at this point.
    Press(1011);  // cancelled
    EXPECT_EQ(Lights().at(0).red, 1);
    chooser.answer = platform::Rgb(200, 100, 50);
    Press(1011);
    // Both times the chooser opened with the light's own colour, the second time because
    // cancelling had changed nothing.
    EXPECT_EQ(chooser.initials,
              (std::vector<platform::ColorRef>{platform::Rgb(1, 2, 3), platform::Rgb(1, 2, 3)}));
    const LightDeftag light = Lights().at(0);
    EXPECT_EQ(platform::Rgb(light.red, light.green, light.blue), platform::Rgb(200, 100, 50));
    QWidget* const swatch = Control<QWidget>(1014);
    const QImage picture = swatch->grab().toImage();
    // Takes the centre pixel, away from any frame around the swatch.
    EXPECT_EQ(picture.pixelColor(picture.width() / 2, picture.height() / 2), QColor(200, 100, 50));

    // Undo also reloads the list and selects light 0, which gives the Delete below something to
    // remove.
    Undo();
    EXPECT_EQ(Lights().at(0).red, 1);
    Press(1015);
    Press(1011);  // no light selected: the chooser starts black and nothing changes
    EXPECT_EQ(chooser.initials.back(), platform::kBlack);
}

TEST_F(LightsScene, MovingTheMouseMovesTheSelectedLight) {
    AddEngineLight(Light({0, 0, 0}));
    SelectLightsTool();
    Mouse(QEvent::MouseButtonPress, Qt::LeftButton, 100, 50, Qt::LeftButton);
    Mouse(QEvent::MouseMove, Qt::NoButton, 140, 20, Qt::LeftButton);
    const Vec cursor = view_->Cursor();
    // Without this the comparison below could hold for a light that never moved.
    ASSERT_FALSE(cursor == Vec(0, 0, 0));
    EXPECT_TRUE(Vec(Lights().at(0).position) == cursor);
    char line[64];
    // The same format as the dialog's SetLine, so the expected line is rounded in the same way.
    std::snprintf(line, sizeof line, "   0\t% .f,%.f,%.f", static_cast<double>(cursor.X()),
                  static_cast<double>(cursor.Y()), static_cast<double>(cursor.Z()));
    EXPECT_EQ(ListLines(), std::vector<std::string>{line});
    Mouse(QEvent::MouseMove, Qt::NoButton, 60, 80, Qt::LeftButton);
    Mouse(QEvent::MouseButtonRelease, Qt::LeftButton, 60, 80, Qt::NoButton);
    EXPECT_TRUE(Vec(Lights().at(0).position) == view_->Cursor());
    // Both moves are taken back at once: they change the entry's current definition, while the
    // saved one still dates from the load.
    Undo();  // back to where the list was loaded
    EXPECT_TRUE(Vec(Lights().at(0).position) == Vec(0, 0, 0));
}

TEST_F(LightsScene, LeavingTheToolClosesTheWindowAndKeepsTheUndo) {
    AddEngineLight(Light({0, 0, 0}));
    SelectLightsTool();
    Type(1007, "20");
    SelectLightsTool();  // the same tool again changes nothing
    ASSERT_NE(Window(), nullptr);
    LeaveLightsTool();
    EXPECT_EQ(Window(), nullptr);
    // The undo entry outlives the window. It holds the light's handle and saved definition, so it
    // needs neither controls nor list.
    ASSERT_TRUE(doc_->Tools().CanUndo());
    Undo();
    EXPECT_EQ(float{Lights().at(0).intensity}, 1.0f);
}

TEST_F(LightsScene, ViewsShowEachLightsCrossAndADirectedLightsArrow) {
    constexpr platform::ColorRef kMagenta = platform::Rgb(255, 0, 255);
    struct Case {
        const char* name;
        std::uint16_t flags;
        Vec direction;
        bool arrow;
    };
    // All lights stand at (50, 50, 50), and the direction acts as a point to aim at. (50, 50, 0)
    // leaves a length to draw, while (50, 50, 50) leaves none.
    const Case cases[] = {
        {"undirected", 0, Vec(0, 0, 0), false},
        {"directed", LIGHT_DIRECTED, Vec(50, 50, 0), true},
        {"aimed at its own position: the cross alone", LIGHT_DIRECTED, Vec(50, 50, 50), false},
    };
    // Set by the first case, which must therefore be the undirected one. The position and view
    // stay the same, so the cross covers the same number of pixels each time.
    int crossOnly = -1;
    SelectLightsTool();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const geometry::Handle h : Handles()) DelLight(h);
        // Magenta, so that the light's marks can be counted by colour.
        LightDeftag light = Light({50, 50, 50}, 255, 0, 255);
        light.flags = c.flags;
        light.direction = c.direction;
        AddEngineLight(light);
        // The lights go straight into the engine, so the views have to be told to draw again
        // before the pixels are counted.
        doc_->UpdateViews(tool::RedrawRender, 0);
        QApplication::processEvents();
        const int pixels = PixelsOf(kMagenta);
        EXPECT_GT(pixels, 0);
        if (crossOnly < 0) crossOnly = pixels;
        if (c.arrow) {
            EXPECT_GT(pixels, crossOnly);
        } else {
            EXPECT_EQ(pixels, crossOnly);
        }
    }
}

// The tool's own class, outside the module, on the document's host: an
// entry that cannot be had is reported, and the list and the scene keep
// what they have.
TEST_F(LightsScene, EntriesThatCannotBeAllocatedChangeNothing) {
    AddEngineLight(Light({1, 2, 3}));
    // The tool takes its messages from this table by pointer, so it is declared first and outlives
    // the tool.
    const platform::ModuleResources strings("lights");  // the loaded module's table
    lights::LightsTool tool;
    // Must be set before OnSelect, which loads the list and needs an entry for the light already
    // in the scene.
    tool.Dialog().SetAllocator([](std::uint32_t) -> void* { return nullptr; });
    static_cast<tool::Tool&>(tool).Initialise(&strings, doc_.get(), nullptr,
                                              &ToolHost::HostCallback, root_);
    tool.currentCoorSys = root_;
    Vec cursor(0, 0, 0);
    tool.OnSelect(cursor);
    ASSERT_NE(Window(), nullptr);
    // The scene has one light, but Refresh could not get an entry for it. It stops there with one
    // message and leaves the window open.
    EXPECT_EQ(List()->count(), 0);
    ASSERT_EQ(boxes_.Shown().size(), 1u);
    EXPECT_EQ(boxes_.Shown()[0].text, "There is not enough memory for another light");
    EXPECT_EQ(boxes_.Shown()[0].caption, "Lights");

    Press(1016);
    EXPECT_EQ(boxes_.Shown().size(), 2u);
    // Add asks for its entry before it calls the engine, so a failure cannot leave a light in the
    // scene that the list does not know.
    EXPECT_EQ(Lights().size(), 1u);
    EXPECT_EQ(List()->count(), 0);
    // Starts at 0, so the 1 checked below can only come from OnUnSelect.
    std::uint16_t answer = 0;
    tool.OnUnSelect(&answer);
    EXPECT_EQ(answer, 1);
}

// The window keeps the template's controls, texts and tab order; Add is the
// default button, so Enter adds a light.
TEST_F(LightsScene, WindowHasTheTemplatesControlsInTabOrder) {
    SelectLightsTool();
    QWidget* const window = Window();
    ASSERT_NE(window, nullptr);
    std::vector<int> order;
    QWidget* widget = window->nextInFocusChain();
    // The focus chain is a ring that leads back to the window; the limit of 200 ends the loop
    // should it not.
    for (int i = 0; i < 200 && widget != window; ++i, widget = widget->nextInFocusChain()) {
        bool numbered = false;
        const int id = widget->objectName().toInt(&numbered);
        // Keeps only widgets that have a numeric name and take Tab, which leaves out labels and
        // the inner widgets Qt creates for itself.
        if (numbered && (widget->focusPolicy() & Qt::TabFocus) != 0) order.push_back(id);
    }
    EXPECT_EQ(order, (std::vector<int>{1013, 1004, 1007, 1002, 1006, 1001, 1008, 1010, 1003, 1011,
                                       1016, 1015}));
    const std::pair<int, const char*> texts[] = {
        {1002, "Diminishing:"}, {1001, "Direction:"}, {1010, "Set to cur."},
        {1011, "Set..."},       {1016, "Add"},        {1015, "Delete"},
    };
    for (const auto& [id, text] : texts) {
        SCOPED_TRACE(id);
        QAbstractButton* const button = Control<QAbstractButton>(id);
        ASSERT_NE(button, nullptr);
        EXPECT_EQ(button->text().toStdString(), text);
    }
    EXPECT_TRUE(Control<QPushButton>(1016)->isDefault());
    EXPECT_TRUE(Control<QLineEdit>(1013)->isReadOnly());
    // Direction text can thus be changed only through "Set to cur.", which writes whole numbers,
    // the form that Apply reads.
    EXPECT_TRUE(Control<QLineEdit>(1008)->isReadOnly());
    EXPECT_NE(Control<QWidget>(1014), nullptr);
}

}  // namespace
}  // namespace editor
