// The settings dialog's chart page through the real main window against the simulator: the chart
// toolbar's settings button and the chart's "Изменить..." open the page on the chart's type; a
// maximum, a colour and a grid applied there change the open modem chart and the profile.

#include "platform/msgbox.h"
#include "settings/ui/config.h"
#include "settings/ui/config_min_max.h"
#include "settings/ui/config_tmi.h"
#include "support/chartstation.h"
#include "support/tmidb.h"
#include "telemetry/tmitable.h"
#include "telemetry/ui/diag_chart.h"
#include "telemetry/ui/diag_tools.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>
#include <QTreeView>
#include <gtest/gtest.h>

using namespace duve;

namespace {

class ConfigChartsE2E : public test::ChartAlarmsWorkstationE2E
{
};

int paramItem(QComboBox *box, const QString &key)
{
    for (int i = 0; i < box->count(); ++i)
        if (box->itemText(i).endsWith(QStringLiteral("(") + key + QLatin1Char(')')))
            return i;
    return -1;
}

TEST_F(ConfigChartsE2E, ChartSettingsChangeTheOpenChartAndTheProfile)
{
    TransportState state;
    TMainFrm frm(state, hooks());
    ASSERT_TRUE(state.flLoaded.load());
    ModemCharts m;
    openModemCharts(frm, m);
    QToolButton *button = frm.diagTools->DiagCnfgTlBtn;
    ASSERT_TRUE(pump([&] { return button->isEnabled(); }));
    button->click();
    TConfigFrm *dlg = frm.ConfigFrm;
    ASSERT_TRUE(dlg && dlg->isVisible());
    EXPECT_EQ(dlg->PageControl->currentIndex(), int(PAGE_TMI));
    TmiPage *page = tmiPageOf(*dlg);
    ASSERT_TRUE(page);
    ASSERT_TRUE(page->TmiType);
    EXPECT_EQ(page->TmiType->TypeNum, m.modems->TypeNum);
    EXPECT_EQ(page->TypesCb->currentText(), m.modems->Name);

    const int ebno = paramItem(page->ParametrsCb, QStringLiteral("EbNo"));
    ASSERT_GE(ebno, 0);
    page->ParametrsCb->setCurrentIndex(ebno);
    ASSERT_EQ(page->TmiParam->key, QStringLiteral("EbNo"));
    const ParameterPtr p = page->TmiParam;
    ASSERT_EQ(p->axis, 1);
    dlg->chooseColor = [](const QColor &) { return std::optional<QColor>(QColor(Qt::red)); };
    page->ColorPnlClick();
    page->MaxEdit->setText(QStringLiteral("300"));
    dlg->ApplyBtn->click();
    EXPECT_EQ(dlg->ChangeFlags, 0);
    // The left axis shows the union of its parameters' ranges, now up to EbNo's 300.
    EXPECT_EQ(m.chart->yAxis->range().upper, 300);
    const int series = m.chart->findSeries(p->title);
    ASSERT_GE(series, 0);
    EXPECT_EQ(m.chart->graph(series)->pen().color(), QColor(Qt::red));
    EXPECT_EQ(m.chart->yAxis->basePen().color(), QColor(Qt::red));
    const RegistryIniFile reg(frm.shell.settings.MainWin.RegistryRoot);
    const QString section = QStringLiteral("SUB_TYPE_") + m.modems->SubType;
    EXPECT_EQ(reg.readInteger(section, QStringLiteral("EbNo_color"), 0), 255);
    EXPECT_EQ(reg.readString(section, QStringLiteral("EbNo_max"), QString()), QStringLiteral("300"));

    // The right grid on every open chart, and on the strips built later.
    EXPECT_FALSE(m.chart->yAxis2->grid()->visible());
    page->RightAxisChB->click();
    dlg->ApplyBtn->click();
    EXPECT_TRUE(m.chart->yAxis2->grid()->visible());
    EXPECT_TRUE(m.other->yAxis2->grid()->visible());
    EXPECT_EQ(frm.diagHost.axisGrids(), std::make_pair(true, true));

    // "Изменить..." of the chart's popup opens the page on the chart's type too.
    page->TypesCb->setCurrentIndex(page->TypesCb->findText(m.modems->Name) == 0 ? 1 : 0);
    ASSERT_NE(page->TmiType->TypeNum, m.modems->TypeNum);
    dlg->hide();
    QAction *change = m.window->findChild<QAction *>(QStringLiteral("N15"));
    ASSERT_TRUE(change);
    change->trigger();
    EXPECT_TRUE(dlg->isVisible());
    EXPECT_EQ(page->TmiType->TypeNum, m.modems->TypeNum);
    state.flClosing = true;
}

// A time-out the chart page cannot take is refused with a message, whether it is typed or comes
// to Apply, and the field shows the time-out kept.
TEST_F(ConfigChartsE2E, ATimeOutOfZeroIsRefusedWithAMessageAndTheFieldShowsTheKeptValue)
{
    TransportState state;
    TMainFrm frm(state, hooks());
    ASSERT_TRUE(state.flLoaded.load());
    frm.Menu_SetDiag->trigger();
    TConfigFrm &c = *frm.ConfigFrm;
    auto *page = dynamic_cast<TmiPage *>(c.operatorPage(PAGE_TMI));
    ASSERT_TRUE(page);
    const int32_t kept = frm.shell.settings.IniData.TmiTimeout;
    ASSERT_GE(kept, 1);
    const QString keptText = QStringLiteral("%1").arg(kept, 3, 10, QLatin1Char('0'));
    ASSERT_EQ(page->TimeOutLbl->text(), keptText);
    const auto refusals = [] {
        int n = 0;
        for (const MsgRequest &b : MessageBoxSeam::shown())
            n += b.text.contains(QStringLiteral("не меньше 1 сек.")) ? 1 : 0;
        return n;
    };
    MessageBoxSeam::reset();

    // Typed over the whole field: a click into it, Ctrl+A, the digits, at the widget with the focus.
    ASSERT_TRUE(activate(&c));
    const auto typeOver = [&](const QString &digits) {
        QTest::mouseClick(page->TimeOutLbl, Qt::LeftButton);
        QWidget *focus = QApplication::focusWidget();
        ASSERT_EQ(focus, page->TimeOutLbl);
        QTest::keyClick(focus, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(focus, digits);
    };
    typeOver(QStringLiteral("000"));
    EXPECT_EQ(refusals(), 1);
    EXPECT_EQ(page->TimeOutLbl->text(), keptText);
    c.ApplyBtn->click();
    EXPECT_EQ(frm.shell.settings.IniData.TmiTimeout, kept);

    // A zero that reached the page's pending value by any way still never applies in silence.
    page->NewTmiTimeout = 0;
    c.ChangeFlags |= 32;
    page->ApplyTmiPage(nullptr);
    EXPECT_EQ(refusals(), 2);
    EXPECT_EQ(page->TimeOutLbl->text(), keptText);
    EXPECT_EQ(frm.shell.settings.IniData.TmiTimeout, kept);
    EXPECT_EQ(c.ChangeFlags & 32, 0);

    // A good value still goes through.
    typeOver(QStringLiteral("120"));
    c.ApplyBtn->click();
    EXPECT_EQ(frm.shell.settings.IniData.TmiTimeout, 120);
    EXPECT_EQ(refusals(), 2);
    state.flClosing = true;
}

class ConfigChartsDbE2E : public test::ChartWorkstationE2E
{
protected:
    void SetUp() override
    {
        if (!test::haveTestDb())
            GTEST_SKIP() << "no private database (DUVE_DB_PORT unset)";
        test::ChartWorkstationE2E::SetUp();
    }
};

// "Авто" on a parameter whose archive column holds the values themselves (value types 'D' and
// 'F'): the proposed range is the archived one widened by two display units.
TEST_F(ConfigChartsDbE2E, AutoProposesTheArchivedRangeOfAFractionParameter)
{
    TransportState state;
    TMainFrm frm(state, hooks());
    ASSERT_TRUE(state.flLoaded.load());
    test::TmiDb db{QStringLiteral("auto-fixture")};
    ASSERT_TRUE(db.isOpen()) << db.error().toStdString();
    // A day of its own: other test processes write type 1's tables of other days.
    const QDate day = QDate(2034, 1, 1).addDays(QCoreApplication::applicationPid() % 300);
    const QString table = TmiTableName(1, test::fixtureStation(), day);
    ASSERT_TRUE(db.createDay(table, QStringLiteral("EbNo double")));
    ASSERT_TRUE(db.insertRows(
        table, QStringLiteral("EbNo"),
        {QStringLiteral("1, 1, 10, 6.001"), QStringLiteral("1, 1, 20, 13.498"), QStringLiteral("1, 1, 30, 9.5")}));

    frm.ConfigMenu->findChild<QAction *>(QStringLiteral("Config_TMI"))->trigger();
    TConfigFrm *dlg = frm.ConfigFrm;
    ASSERT_TRUE(dlg && dlg->isVisible());
    TmiPage *page = tmiPageOf(*dlg);
    ASSERT_TRUE(page);
    const ObjectTypePtr modems = frm.model.FindType(1);
    page->TypesCb->setCurrentIndex(page->TypesCb->findText(modems->Name));
    const int ebno = paramItem(page->ParametrsCb, QStringLiteral("EbNo"));
    ASSERT_GE(ebno, 0);
    page->ParametrsCb->setCurrentIndex(ebno);
    ASSERT_TRUE(page->TmiParam);
    ASSERT_TRUE(page->TmiParam->valueType == 'D' || page->TmiParam->valueType == 'F');
    ASSERT_GT(page->TmiParam->decimals, 0);

    QStringList boxes;
    MessageBoxSeam::setHandler([&boxes](const MsgRequest &r) {
        boxes << r.text;
        return IDOK;
    });
    // The handler goes with the test: it may hold the test's locals.
    const auto unsetHandler = qScopeGuard([] { MessageBoxSeam::setHandler(nullptr); });
    frm.shell.CurrentDate = day;
    page->AutoBtn->click();
    ASSERT_TRUE(page->MinMaxLoadThread);
    ASSERT_TRUE(pump([&] { return page->MinMaxLoadThread == nullptr; }, 20000));
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(page->MinEdit->text(), QStringLiteral("4"));
    EXPECT_EQ(page->MaxEdit->text(), QStringLiteral("15"));
    state.flClosing = true;
}

} // namespace
