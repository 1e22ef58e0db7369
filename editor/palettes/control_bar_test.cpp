/*
 * Tests the control bar without a frame or document: the text of the cursor fields, the set of
 * controls, the grid buttons, command sending and the two scene lists. The Bar fixture connects to
 * the bar's three signals and records what they carry, so a test can tell a user's action, which
 * must be recorded, from a change made by the program, which must not. Controls are fetched by
 * number through Control, and user input is imitated with button clicks or mouse events sent to a
 * list's viewport.
 */
#include "palettes/control_bar.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QRadioButton>

#include <gtest/gtest.h>

#include <vector>

namespace editor {
namespace {

TEST(CursorFieldText, ShowsFiveSignificantDigitsWithThePoint) {
    struct Case {
        const char* name;
        float value;
        bool locked;
        const char* want;
    };
    // The expected texts follow the rule of printf's "%#.5g": exponent form is used when the
    // decimal exponent is below -4 or at least 5. The exponent is taken after rounding, which the
    // carry cases check: 99999.5 rounds to 100000, whose exponent is 5, so it becomes 1.0000e+05,
    // while 0.0000999999 rounds up to exponent -4 and stays fixed as 0.00010000.
    const Case cases[] = {
        {"zero", 0.0f, false, "0.0000"},
        {"whole number", 150.0f, false, "150.00"},
        {"negative", -2.5f, false, "-2.5000"},
        {"rounded with a final point", 12345.678f, false, "12346."},
        {"locked axis", 150.0f, true, "150.00 X"},
        {"locked negative", -2.5f, true, "-2.5000 X"},
        {"too large for five digits", 1234567.0f, false, "1.2346e+06"},
        {"small", 0.000125f, false, "0.00012500"},
        {"carry to the next power of ten", 99999.5f, false, "1.0000e+05"},
        {"carry locked", -99999.9f, true, "-1.0000e+05 X"},
        {"carry inside the fixed range", 9.99999f, false, "10.000"},
        {"carry up to the smallest fixed", 0.0000999999f, false, "0.00010000"},
        {"below the fixed range", 0.0000123456f, false, "1.2346e-05"},
        {"negative zero", -0.0f, false, "-0.0000"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(CursorFieldText(c.value, c.locked), c.want);
    }
}

// A control bar on its own, as the frame docks it.
class Bar : public ::testing::Test {
   protected:
    // Each signal appends to its own vector, so the tests can check the order and number of
    // signals as well as their values.
    void SetUp() override {
        QObject::connect(&bar_, &CControlBar::Command,
                         [this](CommandId id) { commands_.push_back(id); });
        QObject::connect(&bar_, &CControlBar::CoorSysRowChosen,
                         [this](int row) { chosen_.push_back(row); });
        QObject::connect(&bar_, &CControlBar::ObjectRowChanged, [this](int row, bool selected) {
            objectChanges_.push_back({row, selected});
        });
    }
    // The casts in these helpers are unchecked, so each one takes only identifiers of its own kind
    // of control.
    QListWidget& List(int id) const { return *static_cast<QListWidget*>(bar_.Control(id)); }
    QString Field(int id) const { return static_cast<QLineEdit*>(bar_.Control(id))->text(); }
    bool Checked(CommandId id) const {
        return static_cast<QRadioButton*>(bar_.Control(static_cast<int>(id)))->isChecked();
    }
    // Sends a press and a release to the middle of the row, as a user's click would. The row must
    // exist and be laid out, otherwise its rectangle does not lie over it.
    void ClickRow(QListWidget& list, int row) {
        const QPoint at = list.visualItemRect(list.item(row)).center();
        for (const QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
            QMouseEvent event(
                type, QPointF(at), list.viewport()->mapToGlobal(QPointF(at)), Qt::LeftButton,
                type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
            QApplication::sendEvent(list.viewport(), &event);
        }
    }

    CControlBar bar_{nullptr};
    std::vector<CommandId> commands_;
    std::vector<int> chosen_;
    std::vector<std::pair<int, bool>> objectChanges_;
};

TEST_F(Bar, HasEveryControlOfTheTemplate) {
    struct Case {
        int id;
        const char* text;
    };
    // The identifiers are written as numbers and not as kIdc constants, so a constant whose value
    // changes makes this test fail.
    const Case buttons[] = {{107, "XY"}, {108, "ZX"},     {109, "ZY"},   {110, "off"},
                            {121, "X:"}, {122, "Y:"},     {123, "Z:"},   {120, "Set"},
                            {124, "Do"}, {125, "Select"}, {117, "Pos."}, {118, "Dir."},
                            {119, "Up"}, {111, "In"},     {112, "Out"},  {116, "Back"}};
    for (const Case& c : buttons) {
        SCOPED_TRACE(c.id);
        const auto* button = qobject_cast<QAbstractButton*>(bar_.Control(c.id));
        ASSERT_NE(button, nullptr);
        EXPECT_EQ(button->text().toStdString(), c.text);
        // Exactly 107 to 110 must be radio buttons; for the other buttons the cast has to give
        // null.
        EXPECT_EQ(qobject_cast<const QRadioButton*>(button) != nullptr, c.id >= 107 && c.id <= 110);
    }
    for (const int id : {113, 114, 115}) {
        SCOPED_TRACE(id);
        const auto* field = qobject_cast<QLineEdit*>(bar_.Control(id));
        ASSERT_NE(field, nullptr);
        EXPECT_TRUE(field->isReadOnly());
    }
    // One coordinate system can be selected at a time, but several objects, and a click on an
    // object toggles only that row.
    EXPECT_EQ(List(104).selectionMode(), QAbstractItemView::SingleSelection);
    EXPECT_EQ(List(105).selectionMode(), QAbstractItemView::MultiSelection);
    EXPECT_FALSE(bar_.PaletteRect().isEmpty());
}

TEST_F(Bar, ShowsTheCursorWithLockedAxesMarked) {
    // Only the second lock is set, so only field 114, the Y field, gets the " X" suffix.
    bar_.ShowCursor({0.0f, 150.0f, 12345.678f}, {false, true, false});
    EXPECT_EQ(Field(113).toStdString(), "0.0000");
    EXPECT_EQ(Field(114).toStdString(), "150.00 X");
    EXPECT_EQ(Field(115).toStdString(), "12346.");
}

TEST_F(Bar, ChecksOneGridButtonPerPlane) {
    struct Case {
        int plane;
        CommandId checked;
    };
    // -1, 3 and 7 lie outside the three planes and must all check "off". Plane 1 comes again at
    // the end to show that a plane can be chosen after "off".
    const Case cases[] = {{0, 108}, {1, 109}, {2, 107}, {3, 110}, {-1, 110}, {7, 110}, {1, 109}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.plane);
        EXPECT_EQ(GridRadioButtonFor(c.plane), c.checked);
        bar_.CheckGridButton(c.plane);
        // All four buttons are looked at after each change, so a button left checked from the
        // previous case is noticed.
        for (const CommandId id : {107u, 108u, 109u, 110u}) {
            EXPECT_EQ(Checked(id), id == c.checked) << id;
        }
    }
    EXPECT_TRUE(commands_.empty());  // the program's own checks send nothing
}

TEST_F(Bar, ButtonsSendTheirCommandsOnceEnabled) {
    auto* set = qobject_cast<QAbstractButton*>(bar_.Control(120));
    // QAbstractButton::click does nothing on a disabled button, and the bar's buttons start
    // disabled.
    set->click();
    EXPECT_TRUE(commands_.empty());  // nobody answers it
    bar_.EnableCommand(120, true);
    bar_.EnableCommand(108, true);
    set->click();
    qobject_cast<QAbstractButton*>(bar_.Control(108))->click();
    // The click made before enabling must not be delivered late, so the list holds just these two,
    // in click order.
    EXPECT_EQ(commands_, (std::vector<CommandId>{120, 108}));
}

TEST_F(Bar, ListRowsAreIndentedByDepthAtMostTenSpaces) {
    struct Case {
        const char* name;
        std::uint16_t depth;
        const char* want;
    };
    const Case cases[] = {
        {"top level", 0, "top level"},
        {"one down", 1, " arm"},
        {"ten down", 10, "          hand"},
        {"twelve down", 12, "          finger"},
    };
    SceneLists& lists = bar_.Lists();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The bare name is the expected row without its leading spaces: "          finger" gives
        // "finger", and IndentedName with depth 12 must put back ten spaces, not twelve.
        const std::string name =
            std::string(c.want).substr(std::string(c.want).find_first_not_of(' '));
        const QString row = IndentedName(name.c_str(), c.depth);
        EXPECT_EQ(row.toStdString(), c.want);
        // Index -1 appends, and the returned row is used for the checks, so they hold however many
        // rows came before.
        const int at = lists.Insert(SceneLists::kCoorSysList, -1, row);
        EXPECT_EQ(List(104).item(at)->text(), row);
        EXPECT_EQ(lists.Find(SceneLists::kCoorSysList, row), at);
    }
    // The whole text has to match: same name, other depth, or other case.
    EXPECT_EQ(lists.Find(SceneLists::kCoorSysList, QStringLiteral("arm")), -1);
    // Row 1 holds " arm" by now, so this search differs from an existing row in one letter's case
    // only.
    EXPECT_EQ(lists.Find(SceneLists::kCoorSysList, QStringLiteral(" Arm")), -1);
}

TEST_F(Bar, ListsTakeRowsWhereTheyAreToldAndDropThem) {
    SceneLists& lists = bar_.Lists();
    EXPECT_EQ(lists.Insert(SceneLists::kObjectList, -1, QStringLiteral("b")), 0);
    EXPECT_EQ(lists.Insert(SceneLists::kObjectList, 0, QStringLiteral("a")), 0);
    // An index past the end appends: with two rows present, 9 gives row 2.
    EXPECT_EQ(lists.Insert(SceneLists::kObjectList, 9, QStringLiteral("c")), 2);
    EXPECT_EQ(lists.Text(SceneLists::kObjectList, 1), QStringLiteral("b"));
    lists.Remove(SceneLists::kObjectList, 1);
    // Only two rows are left, so removing row 5 must change nothing.
    lists.Remove(SceneLists::kObjectList, 5);
    EXPECT_EQ(lists.Count(SceneLists::kObjectList), 2);
    EXPECT_EQ(lists.Find(SceneLists::kObjectList, QStringLiteral("c")), 1);
    lists.Clear(SceneLists::kObjectList);
    EXPECT_EQ(lists.Count(SceneLists::kObjectList), 0);
    // All rows went into the object list, so the other list must still be empty.
    EXPECT_EQ(lists.Count(SceneLists::kCoorSysList), 0);
}

TEST_F(Bar, OnlyTheUsersSelectionsAreReported) {
    // ClickRow needs real row rectangles, so the bar gets a size and is shown before any row is
    // clicked.
    bar_.resize(200, 444);
    bar_.show();
    SceneLists& lists = bar_.Lists();
    for (const char* name : {"top level", " arm"}) {
        lists.Insert(SceneLists::kCoorSysList, -1, QString::fromLatin1(name));
    }
    for (const char* name : {"start", "box", "ball"}) {
        lists.Insert(SceneLists::kObjectList, -1, QString::fromLatin1(name));
    }
    // These calls do change the selection, as the checks below confirm, yet neither signal may be
    // recorded for them.
    lists.SetCurrent(SceneLists::kCoorSysList, 1);
    lists.SetSelected(SceneLists::kObjectList, 0, true);
    lists.SetSelected(SceneLists::kObjectList, 2, true);
    EXPECT_EQ(lists.Current(SceneLists::kCoorSysList), 1);
    EXPECT_TRUE(lists.IsSelected(SceneLists::kObjectList, 2));
    EXPECT_FALSE(lists.IsSelected(SceneLists::kObjectList, 1));
    EXPECT_TRUE(chosen_.empty());
    EXPECT_TRUE(objectChanges_.empty());

    ClickRow(List(104), 0);
    // Row 1 was current before the click. The move to row 0 is reported once, with the new row,
    // and nothing is sent for the row that lost the selection.
    EXPECT_EQ(chosen_, std::vector<int>{0});
    ClickRow(List(105), 1);  // selects "box", keeping the others
    ClickRow(List(105), 2);  // deselects "ball"
    EXPECT_EQ(objectChanges_, (std::vector<std::pair<int, bool>>{{1, true}, {2, false}}));
    // "start" was selected by the program and never clicked, so both clicks must have left it
    // alone.
    EXPECT_TRUE(lists.IsSelected(SceneLists::kObjectList, 0));
    EXPECT_TRUE(lists.IsSelected(SceneLists::kObjectList, 1));
}

}  // namespace
}  // namespace editor
