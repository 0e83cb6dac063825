// Keys a typed value takes, the editor's opening text, the pick list's place and the list of
// edited values as a model.

#include "control/commandmodel.h"
#include "control/editkeys.h"

#include <QAbstractItemModelTester>
#include <gtest/gtest.h>

using namespace duve;

namespace {

// Each case pairs a key with the parameter it is typed into. The comma passed as the separator
// does not stop a point from being accepted for a number, and backspace passes for a number like a
// digit.
TEST(AcceptValueKey, ByParameterKind)
{
    TParameter number;
    number.valueType = 'I';
    number.controlId = 5;
    // hex differs from number only in viewFormat 1, which lets 'A' and 'f' through while 'g' still
    // fails and 'A' fails for number.
    TParameter hex = number;
    hex.viewFormat = 1;
    TParameter text = number;
    text.valueType = 'S';
    TParameter display = number;
    // With controlId 0 the case expects even 'z' to pass, the same answer as for no parameter at
    // all.
    display.controlId = 0;
    struct Case
    {
        QChar key;
        const TParameter *param;
        bool accepted;
    };
    const Case cases[] = {
        {QLatin1Char('7'), &number, true}, {QLatin1Char('-'), &number, true},  {QLatin1Char(','), &number, true},
        {QLatin1Char('.'), &number, true}, {QLatin1Char('A'), &number, false}, {QLatin1Char('A'), &hex, true},
        {QLatin1Char('f'), &hex, true},    {QLatin1Char('g'), &hex, false},    {QChar(0x0416), &number, false},
        {QChar(0x0416), &text, true},      {QLatin1Char('\b'), &number, true}, {QLatin1Char('z'), &display, true},
        {QLatin1Char('z'), nullptr, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(QString(c.key).toStdString());
        // The non-Latin character is refused for the number and accepted only for the 'S'
        // parameter.
        EXPECT_EQ(AcceptValueKey(c.key, c.param, QLatin1Char(',')), c.accepted);
    }
}

// The units are stripped only when the text ends with them: "1 000 V" loses the unit and the inner
// space, while "1 000" stays whole. For a power-of-ten text only the exponent after 'e' is kept.
TEST(EditorText, DropsThePowerPrefixOrTheUnits)
{
    TParameter p;
    p.unit = QStringLiteral("V");
    EXPECT_EQ(editorText(QStringLiteral("1,0e-5"), p, QLatin1Char(',')), QStringLiteral("-5"));
    EXPECT_EQ(editorText(QStringLiteral("12 V"), p, QLatin1Char(',')), QStringLiteral("12"));
    EXPECT_EQ(editorText(QStringLiteral("1 000 V"), p, QLatin1Char(',')), QStringLiteral("1000"));
    EXPECT_EQ(editorText(QStringLiteral("1 000"), p, QLatin1Char(',')), QStringLiteral("1 000"));
}

TEST(PickList, OpensBelowOrAboveTheCellInsideTheGrid)
{
    PickListPlace p;
    p.grid = QRect(0, 0, 300, 400);
    p.cell = QRect(280, 40, 18, 20);
    p.areaBottom = 400;
    p.nameColumn = 140;
    p.valueColumns = 160;
    p.textHeight = 16;
    p.scrollBar = 17;
    p.widestName = 50;

    p.offered = 3;
    // The cell spans y 40 to 60, so the list starts two pixels below at 62, at the name column's x
    // 140 and as wide as the value columns. Three offered rows give height 56; ten, or -1, give
    // the same 100.
    EXPECT_EQ(pickListGeometry(p), QRect(140, 62, 160, 56));
    p.offered = 10;
    EXPECT_EQ(pickListGeometry(p).height(), 100);
    p.offered = -1;
    EXPECT_EQ(pickListGeometry(p).height(), 100);
    // No room below: above the cell.
    p.offered = 3;
    p.cell = QRect(280, 360, 18, 20);
    // With the cell at y 360 the list would pass the area bottom, so it ends at the cell's top:
    // 304 + 56 = 360.
    EXPECT_EQ(pickListGeometry(p), QRect(140, 304, 160, 56));
    // A name wider than the columns widens the list, kept inside the grid.
    p.widestName = 200;
    p.gridScrolls = true;
    // The width is the widest name plus the scroll bar, 200 + 17 = 217, and the list is moved left
    // so that its right edge, 66 + 217 = 283, stops 17 short of the grid's edge.
    EXPECT_EQ(pickListGeometry(p), QRect(300 - 217 - 17, 304, 217, 56));
}

TEST(CommandListModel, FollowsTheList)
{
    std::vector<CommandEntry> list;
    // The model reads the vector by reference, so a change to it shows only after listChanged() is
    // called.
    CommandListModel model(list);
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Warning);
    EXPECT_EQ(model.rowCount(), 0);
    EXPECT_EQ(model.headerData(2, Qt::Horizontal).toString(), QStringLiteral("Старое значение"));
    // Columns 0, 1 and 2 show the fifth, sixth and seventh members of the entry; column 2 is
    // headed as the old value.
    list.push_back(CommandEntry{QStringLiteral("Gain"), 0, false, 0, QStringLiteral("Усиление"), QStringLiteral("5"),
                                QStringLiteral("unknown")});
    model.listChanged();
    ASSERT_EQ(model.rowCount(), 1);
    EXPECT_EQ(model.index(0, 0).data().toString(), QStringLiteral("Усиление"));
    EXPECT_EQ(model.index(0, 1).data().toString(), QStringLiteral("5"));
    EXPECT_EQ(model.index(0, 2).data().toString(), QStringLiteral("unknown"));
}

} // namespace
