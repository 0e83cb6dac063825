// What the main window keeps in the profile's settings across a restart, and what a registration
// changes: operator renames, muted alarms, chart settings, the session's date and blocked devices.

#include "app/main_frm.h"
#include "main/treecmd.h"
#include "model/objnames.h"
#include "model/ui/treemenu.h"
#include "platform/winmsg.h"
#include "support/workstation.h"

#include <QDateTime>

using namespace duve;

namespace {

class SettingsE2E : public test::WorkstationE2E
{
protected:
    // The server's names are not given, so that nothing but the stored names shows.
    void keepStoredNames()
    {
        sim.setHandler(37, [](const sim::ReceivedRequest &) { return QList<QByteArray>{}; });
    }
};

TEST_F(SettingsE2E, AnOperatorsRenameIsStoredInTheProfileAndShownAfterARestart)
{
    keepStoredNames();
    const QString name = QStringLiteral("Резервный канал");
    QString profile;
    {
        TransportState state;
        TMainFrm frm(state, hooks());
        ASSERT_TRUE(state.flLoaded.load());
        profile = frm.shell.settings.MainWin.RegistryRoot;
        NetworkTreeModel &tree = frm.TreeFrm->treeModel();
        const ObjectTypePtr modems = frm.model.FindType(1);
        ASSERT_TRUE(modems);
        const EquipObjectPtr modem = modems->findObject(1, 2);
        ASSERT_TRUE(modem);
        const int node = tree.nodeOf(modem.get());
        ASSERT_GE(node, 0);
        ASSERT_TRUE(frm.treeMenu);
        // The operator renames once the rights have arrived.
        ASSERT_TRUE(pump([&] { return modem->sttnPT.lock() && modem->sttnPT.lock()->Access != 0; }));
        frm.treeMenu->commands().NetworkTreeEdited(node, name, true);
        // ShowNumbers is on by default: the node keeps its number.
        EXPECT_EQ(tree.node(node)->text, name + QStringLiteral(" #2"));
        const RegistryIniFile reg(profile);
        EXPECT_EQ(reg.readString(stationSection(1), objectNameKey(*modems, 2), QString()), name);
        state.flClosing = true;
    }
    TransportState state;
    TMainFrm frm(state, hooks());
    ASSERT_TRUE(state.flLoaded.load());
    EXPECT_EQ(frm.shell.settings.MainWin.RegistryRoot, profile);
    const EquipObjectPtr modem = frm.model.FindType(1)->findObject(1, 2);
    ASSERT_TRUE(modem);
    EXPECT_EQ(modem->Name, name);
    NetworkTreeModel &tree = frm.TreeFrm->treeModel();
    ASSERT_GE(tree.nodeOf(modem.get()), 0);
    EXPECT_EQ(tree.node(tree.nodeOf(modem.get()))->text, name + QStringLiteral(" #2"));
    state.flClosing = true;
}

TEST_F(SettingsE2E, MutedAlarmsAndChartSettingsComeFromTheProfileAndChartsGoBackOnSave)
{
    keepStoredNames();
    beforeLogin = [](TMainFrm &frm) {
        RegistryIniFile reg(frm.shell.settings.MainWin.RegistryRoot);
        reg.writeInteger(QStringLiteral("Alarm_Sound"), QStringLiteral("001_002"), 1);
        reg.writeString(QStringLiteral("SUB_TYPE_T001"), QStringLiteral("EbNo_min"), QStringLiteral("2"));
        reg.writeString(QStringLiteral("SUB_TYPE_T001"), QStringLiteral("EbNo_max"), QStringLiteral("14"));
        reg.writeInteger(QStringLiteral("SUB_TYPE_T001"), QStringLiteral("EbNo_color"), 0x00FF00);
        reg.sync();
    };
    TransportState state;
    TMainFrm frm(state, hooks());
    ASSERT_TRUE(state.flLoaded.load());
    const ObjectTypePtr modems = frm.model.FindType(1);
    ASSERT_TRUE(modems && modems->Alarms && modems->TmiPrm);
    ASSERT_EQ(modems->SubType, QStringLiteral("T001"));

    QList<int32_t> muted;
    for (const TypeAlarm &a : *modems->Alarms)
        if (a.sound == 0)
            muted << a.event;
    EXPECT_EQ(muted, QList<int32_t>{2});

    ParameterPtr ebno;
    for (const ParameterRef &ref : *modems->TmiPrm)
        if (const ParameterPtr p = ref.lock(); p && p->key == QStringLiteral("EbNo"))
            ebno = p;
    ASSERT_TRUE(ebno);
    EXPECT_EQ(ebno->chartMin, 2);
    EXPECT_EQ(ebno->chartMax, 14);
    EXPECT_EQ(ebno->chartColour, 0x00FF00);

    // The settings written on close carry the charts as they are now.
    ebno->chartMax = 20;
    frm.SaveIniData();
    const RegistryIniFile reg(frm.shell.settings.MainWin.RegistryRoot);
    EXPECT_EQ(reg.readString(QStringLiteral("SUB_TYPE_T001"), QStringLiteral("EbNo_max"), QString()),
              QStringLiteral("20"));
    EXPECT_EQ(reg.readInteger(QStringLiteral("SUB_TYPE_T001"), QStringLiteral("EbNo_color"), 0), 0x00FF00);
    state.flClosing = true;
}

// The diagrams' picture counter is read from the profile, never drops below what this run used,
// and goes back on save.
TEST_F(SettingsE2E, TheDiagramPictureCounterIsReadKeptAndWrittenBack)
{
    keepStoredNames();
    TransportState state;
    TMainFrm frm(state, hooks());
    ASSERT_TRUE(state.flLoaded.load());
    ASSERT_TRUE(frm.mimic);
    const QString root = frm.shell.settings.MainWin.RegistryRoot;
    const auto stored = [&](int value) {
        RegistryIniFile reg(root);
        reg.writeInteger(QStringLiteral("MainWin"), QStringLiteral("MaxImg"), value);
        reg.sync();
    };

    frm.mimic->MaxImg = 7; // pictures copied this run
    stored(5);
    frm.LoadIniData(0);
    EXPECT_EQ(frm.mimic->MaxImg, 7);
    stored(9);
    frm.LoadIniData(0);
    EXPECT_EQ(frm.mimic->MaxImg, 9);
    frm.mimic->MaxImg = 10;
    frm.SaveIniData();
    const RegistryIniFile reg(root);
    EXPECT_EQ(reg.readInteger(QStringLiteral("MainWin"), QStringLiteral("MaxImg"), 0), 10);
    state.flClosing = true;
}

TEST_F(SettingsE2E, ARegistrationTakesTheSessionsDateAndFreesBlockedDevices)
{
    keepStoredNames();
    TransportState state;
    TMainFrm frm(state, hooks());
    ASSERT_TRUE(state.flLoaded.load());
    const QDate sessionDate = QDateTime::fromSecsSinceEpoch(state.SessionID.load(), Qt::UTC).date();
    EXPECT_EQ(frm.shell.CurrentDate, sessionDate);

    // A device blocked by the previous session is free once the session is registered again.
    const EquipObjectPtr modem = frm.model.FindType(1)->findObject(1, 1);
    ASSERT_TRUE(modem);
    modem->Block.SessionID = 100;
    const std::size_t from = sim.requests().size();
    PostMessage(QPointer<QObject>(&frm), WM_USER_REGISTERTN, 0, 0);
    ASSERT_TRUE(pump([&] {
        const std::vector<sim::ReceivedRequest> all = sim.requests();
        return std::any_of(all.begin() + std::ptrdiff_t(from), all.end(),
                           [](const sim::ReceivedRequest &r) { return r.code == 2; }) &&
               modem->Block.SessionID == 0;
    })) << modem->Block.SessionID;
    state.flClosing = true;
}

} // namespace
