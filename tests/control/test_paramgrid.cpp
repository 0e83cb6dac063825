// The parameter grid's rows as groups open and close, and the hint of a row.

#include "control/paramgrid.h"
#include "control/paramhint.h"

#include <QAbstractItemModelTester>
#include <gtest/gtest.h>

using namespace duve;

namespace {

// Appends one parameter and one value slot per name, in the same order, so slot i belongs to
// parameter i; the flag sets that slot's groupOpen to 1 or 0.
struct GroupedDevice
{
    ObjectTypePtr type = std::make_shared<ObjectType>();
    EquipObjectPtr object = std::make_shared<EquipObject>();

    explicit GroupedDevice(const QList<std::pair<QString, bool>> &names)
    {
        // Both lists are created empty before the loop appends to them.
        type->Params.emplace();
        object->myType = type;
        object->PrmValues.emplace();
        for (const auto &[name, open] : names) {
            auto p = std::make_shared<TParameter>();
            p->displayName = name;
            // The key repeats the display name, so each row can be told apart by its name alone.
            p->key = name;
            p->valueType = 'I';
            type->Params->push_back(p);
            PrmValue v;
            v.param = p;
            v.groupOpen = open ? 1 : 0;
            // The buffers carry the same letter as the parameter's valueType, so both agree on
            // which member holds the value.
            v.current = std::make_unique<PrmBuffer>('I');
            v.edited = std::make_unique<PrmBuffer>('I');
            object->PrmValues->push_back(std::move(v));
        }
    }
};

// Returns the raw names of the rows the model shows, top to bottom; each step below compares
// against this list.
QStringList names(const ParamGridModel &m)
{
    QStringList out;
    for (int r = 0; r < m.rowCount(); ++r)
        out << m.rawName(r);
    return out;
}

// Returns the visible row with that name, or -1 when it is hidden, because indexOf returns -1 when
// nothing matches.
int rowOf(const ParamGridModel &m, const QString &name)
{
    return int(names(m).indexOf(name));
}

TEST(ParamGrid, GroupsOpenAndCloseWithTheirSubgroupsKeepingTheirOwnState)
{
    // "+g" heads an open group whose members start with "-", and "-+h" heads a closed subgroup
    // inside it whose members start with "--", so x and y are hidden at first.
    GroupedDevice d({{"a", false},
                     {"+g", true},
                     {"-m1", false},
                     {"-+h", false},
                     {"--x", false},
                     {"--y", false},
                     {"-m2", false},
                     {"b", false}});
    ParamGridModel m;
    // The fatal tester checks every insertion and removal the model signals and stops the test on
    // the first inconsistency.
    QAbstractItemModelTester tester(&m, QAbstractItemModelTester::FailureReportingMode::Fatal);
    m.fill(d.object);
    // Row r gets "v<r>", so "b", at row 5 here, holds "v5".
    for (int r = 0; r < m.rowCount(); ++r)
        m.setValueText(r, QStringLiteral("v%1").arg(r));
    ASSERT_EQ(names(m), (QStringList{"a", "+g", "-m1", "-+h", "-m2", "b"}));

    struct Step
    {
        const char *what;
        QString header;
        QStringList rows;
    };
    // The steps run in order on one model, each starting from the rows the previous step left.
    const Step steps[] = {
        {"the subgroup opens", "-+h", {"a", "+g", "-m1", "-+h", "--x", "--y", "-m2", "b"}},
        {"and closes again", "-+h", {"a", "+g", "-m1", "-+h", "-m2", "b"}},
        {"closing the group takes its closed subgroup's header, not its hidden members", "+g", {"a", "+g", "b"}},
        {"opening it shows the subgroup closed", "+g", {"a", "+g", "-m1", "-+h", "-m2", "b"}},
    };
    for (const Step &s : steps) {
        SCOPED_TRACE(s.what);
        const int row = rowOf(m, s.header);
        ASSERT_GE(row, 0);
        EXPECT_TRUE(m.toggleGroup(row));
        EXPECT_EQ(names(m), s.rows);
        // Rows are only added or removed below the header, so the header's index stays the same.
        EXPECT_EQ(m.rawName(row), s.header) << "the header keeps its place";
    }
    // "b" moved from row 5 to row 2 and back again, and its text moved with it.
    EXPECT_EQ(m.valueText(rowOf(m, "b")), QStringLiteral("v5")) << "rows that stay keep their texts";
    EXPECT_EQ(m.valueText(rowOf(m, "-m1")), QString()) << "rows that come back wait for the refresh";
    EXPECT_FALSE(m.toggleGroup(rowOf(m, "a"))) << "a plain row heads no group";
    EXPECT_FALSE(m.toggleGroup(rowOf(m, "-m1")));
    // An index out of range heads no group either.
    EXPECT_FALSE(m.toggleGroup(-1));

    // An open subgroup inside a group that closes comes back open.
    m.toggleGroup(rowOf(m, "-+h"));
    // Closing g hides h together with its members.
    m.toggleGroup(rowOf(m, "+g"));
    EXPECT_EQ(names(m), (QStringList{"a", "+g", "b"}));
    m.toggleGroup(rowOf(m, "+g"));
    EXPECT_EQ(names(m), (QStringList{"a", "+g", "-m1", "-+h", "--x", "--y", "-m2", "b"}));
}

TEST(ParamGrid, HintNamesTheParameterItsNoteAndTheLimitsOfAChangeableOne)
{
    // The name, note and unit are fixed below; each case varies only the type letter, decimals,
    // controlId and limits.
    struct Case
    {
        const char *what;
        char letter;
        int decimals;
        int controlId;
        double minimum, maximum;
        QString hint;
    };
    // The first line drops the "-+" prefix of the display name, and the note follows after a "\r".
    const QString head = QStringLiteral("Уровень\rНа выходе");
    const QString edited = head + QStringLiteral("\rИзменяемый параметр");
    // With a zero controlId only the name and note appear, and equal limits such as (5, 5) give no
    // limit lines. 'J' with 2 decimals divides by 100, so -4000 reads -40,00 and 5 reads 0,05. 'C'
    // without decimals reads -1 as unsigned 255, and with one decimal reads -5 as signed -0,5. 'F'
    // prints -12.5 and 3 unrounded despite 2 decimals, and 'K' shows no limits.
    const Case cases[] = {
        {"display only", 'I', 0, 0, -40, 0, head},
        {"no limits", 'I', 0, 9, 5, 5, edited},
        {"integer", 'I', 0, 9, -40, 0, edited + QStringLiteral("\rMinimum = -40 дБ\rMaximum = 0 дБ")},
        {"fixed point", 'J', 2, 9, -4000, 5, edited + QStringLiteral("\rMinimum = -40,00 дБ\rMaximum = 0,05 дБ")},
        {"byte, unsigned", 'C', 0, 9, -1, 100, edited + QStringLiteral("\rMinimum = 255 дБ\rMaximum = 100 дБ")},
        {"byte with decimals, signed", 'C', 1, 9, -5, 100,
         edited + QStringLiteral("\rMinimum = -0,5 дБ\rMaximum = 10,0 дБ")},
        {"floating", 'F', 2, 9, -12.5, 3, edited + QStringLiteral("\rMinimum = -12,5 дБ\rMaximum = 3 дБ")},
        {"K shows no limits", 'K', 2, 9, 0, 1000, edited},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        TParameter p;
        p.displayName = QStringLiteral("-+Уровень");
        p.note = QStringLiteral("На выходе");
        p.unit = QStringLiteral("дБ");
        p.valueType = c.letter;
        p.decimals = c.decimals;
        p.controlId = c.controlId;
        p.minimum = c.minimum;
        p.maximum = c.maximum;
        // The second argument is the decimal separator used in the limit lines.
        EXPECT_EQ(paramHintText(p, QLatin1Char(',')), c.hint);
    }
    // With no note the hint is the name alone, with no "\r".
    TParameter plain;
    plain.displayName = QStringLiteral("Температура");
    EXPECT_EQ(paramHintText(plain, QLatin1Char('.')), QStringLiteral("Температура"));
}

} // namespace
