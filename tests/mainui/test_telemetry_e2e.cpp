// Telemetry through the real main window: the state poll asks the simulator for an object's
// frames, and the answers land in the object's value cells and table rows.

#include "alarms/equipcheck.h"
#include "app/entry.h"
#include "app/main_frm.h"
#include "platform/clock.h"
#include "platform/icmp.h"
#include "platform/msgbox.h"
#include "platform/settings.h"
#include "sim/sim_names.h"
#include "sim/sim_network.h"
#include "sim/sim_poll.h"
#include "sim/sim_session.h"
#include "sim/sim_tmi.h"
#include "sim/simulator.h"
#include "transport/ui/session.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimeZone>
#include <QTimer>
#include <gtest/gtest.h>
#include <memory>

using namespace duve;

namespace {

// The UTC day the workstation and the simulator take for today, a few seconds before it ends: the
// dates the tests expect come from the clock, never from the day they run.
const QDate kToday(2026, 3, 9);

class EchoAnswers : public IcmpEcho
{
public:
    bool open() override { return true; }
    int sendEcho(const QString &, quint16, const QByteArray &, int) override { return IP_SUCCESS; }
};

class TelemetryE2E : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Clock::install(
            std::make_shared<ManualClock>(QDateTime(kToday, QTime(23, 59, 50), QTimeZone::utc()).toLocalTime()));
        ASSERT_TRUE(dir.isValid());
        SettingsStore::setRootFolder(dir.filePath(QStringLiteral("config")));
        MessageBoxSeam::reset();
        IcmpEcho::setFactory([] { return std::make_unique<EchoAnswers>(); });
        sim::installNameHandlers(sim);
        sim::installPollHandlers(sim);
        session.install();
        QString error;
        ASSERT_TRUE(network.load(QStringLiteral(DUVE_SOURCE_DIR "/demo"), &error)) << qPrintable(error);
        network.install(sim);
        telemetry.load(network.typesWithObjects());
        telemetry.install();
        ASSERT_TRUE(sim.start(0, &error)) << qPrintable(error);
    }
    void TearDown() override
    {
        sim.stop();
        IcmpEcho::setFactory(nullptr);
        SettingsStore::setRootFolder(QString());
        MessageBoxSeam::reset();
        Clock::install(nullptr);
    }

    MainFrmHooks hooks()
    {
        MainFrmHooks h = operatorHooks();
        h.localDataFolder = dir.filePath(QStringLiteral("local"));
        h.changeCurrentFolder = false;
        const auto login = h.runLogin;
        h.runLogin = [this, login](TMainFrm &frm) {
            frm.shell.settings.IniData.ServerPort = sim.port();
            frm.LoadTimer.setInterval(20);
            frm.startup->setLoaderPollMs(5);
            TIdentifyFrm *w = frm.Session->IdentifyFrm;
            w->hooks.setupOdbcDataSource = [] {};
            QTimer::singleShot(0, w, [w] {
                w->UserEdt->setText(QStringLiteral("operator"));
                w->PswdEdt->setText(QStringLiteral("demo-oper"));
                w->IpServerEdt->setText(QStringLiteral("127.0.0.1"));
                w->ApplyBtn->click();
            });
            QTimer::singleShot(60000, w, [w] { w->done(QDialog::Rejected); });
            return login(frm);
        };
        return h;
    }

    template <class Pred> static bool pump(Pred pred, int timeoutMs = 30000)
    {
        QElapsedTimer t;
        t.start();
        while (!pred()) {
            if (t.elapsed() > timeoutMs)
                return false;
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        }
        return true;
    }

    // Poll ticks until done() holds. A tick is made only once the previous state request is
    // answered, as the poll timer's seconds allow in the program: ticking on every pass of the
    // event loop asks thousands of times a second, the read queue passes its limit and the
    // transport then drops the data frames by its flood rule, so the values stop moving.
    template <class Pred> static bool pollUntil(TransportState &state, TMainFrm &frm, Pred done)
    {
        const auto stateRequestWaits = [&state] {
            std::lock_guard<std::mutex> lock(state.csToWrite);
            for (const Control &entry : state.AwaitList)
                if (entry.code() == TMI_OBJECT)
                    return true;
            return false;
        };
        return pump(
            [&] {
                if (done())
                    return true;
                if (!stateRequestWaits())
                    frm.equipCheck->pollTick();
                return false;
            },
            20000);
    }
    int requestsFor(const EquipObject &object) const
    {
        int n = 0;
        for (const sim::ReceivedRequest &r : sim.requests()) {
            const auto *p = reinterpret_cast<const uint8_t *>(r.record.constData());
            if (r.code == 100 && r.record.size() >= 24 && getI32(p + 12) == object.Station &&
                getI32(p + 16) == object.TypeEQ && getI32(p + 20) == object.Number)
                ++n;
        }
        return n;
    }

    QTemporaryDir dir;
    sim::Simulator sim{QStringLiteral(DUVE_SOURCE_DIR "/demo")};
    sim::SessionScript session{sim};
    sim::DemoNetwork network;
    sim::TelemetryScript telemetry{sim};
};

QStringList cells(const PrmValueList &values)
{
    QStringList out;
    for (const PrmValue &v : values) {
        if (!v.current || !v.received)
            continue;
        const PrmBuffer &b = *v.current;
        const QString key =
            v.param.lock()->key +
            (v.rowNumber != 255 && !v.table.expired() ? QStringLiteral("[%1]").arg(v.rowNumber) : QString());
        switch (b.letter()) {
        case 'F':
            out << key + QLatin1Char('=') + QString::number(double(b.f));
            break;
        case 'I':
            out << key + QLatin1Char('=') + QString::number(b.i);
            break;
        default:
            out << key + QStringLiteral("=?");
        }
    }
    return out;
}

TEST_F(TelemetryE2E, AfterAPollADevicesValueCellsAndTableRowsFollowItsFrames)
{
    TransportState state;
    TMainFrm frm(state, hooks());
    ASSERT_TRUE(state.flLoaded.load());

    const ObjectTypePtr converters = frm.model.FindType(3);
    ASSERT_TRUE(converters);
    const EquipObjectPtr converter = converters->findObject(1, 1);
    ASSERT_TRUE(converter);
    ASSERT_TRUE(converter->PrmValues);
    EXPECT_TRUE(cells(*converter->PrmValues).isEmpty());

    ASSERT_TRUE(pollUntil(state, frm, [&] {
        return cells(*converter->PrmValues).size() == 3 && converter->TblValues && !converter->TblValues->empty() &&
               cells(*converter->TblValues).size() == int(converter->TblValues->size());
    }));
    const int asked = requestsFor(*converter);
    EXPECT_GE(asked, 1);
    const QStringList first = cells(*converter->PrmValues);
    const auto rows = cells(*converter->TblValues).size();
    EXPECT_TRUE(rows == 4 || rows == 6) << qPrintable(cells(*converter->TblValues).join(u' '));
    EXPECT_EQ(converter->Mode, 1);
    EXPECT_EQ(converter->TmiDate, kToday);

    // The reception line and the time of the last telemetry reach the status bar.
    auto *dataLbl = frm.findChild<QLabel *>(QStringLiteral("DataLbl"));
    auto *msgName = frm.findChild<QLabel *>(QStringLiteral("MsgNamePnl"));
    ASSERT_TRUE(dataLbl && msgName);
    dataLbl->setText(QStringLiteral("-"));
    frm.shell.settings.IniData.GmtTime = true;

    // The next answer's values have moved.
    ASSERT_TRUE(pollUntil(state, frm, [&] { return cells(*converter->PrmValues) != first; }));
    EXPECT_GT(requestsFor(*converter), asked);
    EXPECT_EQ(cells(*converter->PrmValues).size(), 3);
    EXPECT_TRUE(msgName->text().startsWith(QStringLiteral("Прием ТМИ[ИД:"))) << qPrintable(msgName->text());
    EXPECT_TRUE(msgName->text().endsWith(QStringLiteral(" [УСПЕШНО]"))) << qPrintable(msgName->text());
    EXPECT_TRUE(dataLbl->text().startsWith(kToday.toString(QStringLiteral(" dd.MM.yyyy "))))
        << qPrintable(dataLbl->text());
    EXPECT_TRUE(MessageBoxSeam::shown().isEmpty());
}

TEST_F(TelemetryE2E, FramesNobodyAskedForLateCutShortOrFailedAreHandledAsTheServerSendsThem)
{
    TransportState state;
    TMainFrm frm(state, hooks());
    ASSERT_TRUE(state.flLoaded.load());
    frm.EquipCheckTmr.stop();
    const EquipObjectPtr modem = frm.model.FindType(1)->findObject(200, 1);
    ASSERT_TRUE(modem && modem->PrmValues);
    auto *msgName = frm.findChild<QLabel *>(QStringLiteral("MsgNamePnl"));
    ASSERT_TRUE(msgName);

    ASSERT_TRUE(telemetry.sendUnsolicited(200, 1, 1));
    ASSERT_TRUE(pump([&] { return !cells(*modem->PrmValues).isEmpty(); }));
    const QDate today = modem->TmiDate;
    EXPECT_EQ(today, kToday);
    const QDate current = frm.shell.CurrentDate;

    // Yesterday's frame still updates the values, but neither the object's day nor the current date.
    const QStringList before = cells(*modem->PrmValues);
    ASSERT_TRUE(telemetry.sendLate(200, 1, 1));
    ASSERT_TRUE(pump([&] { return cells(*modem->PrmValues) != before; }));
    EXPECT_EQ(modem->TmiDate, today);
    EXPECT_EQ(frm.shell.CurrentDate, current);

    // Cut short: the value whose bytes are missing stays as it was, the others are taken.
    const QStringList whole = cells(*modem->PrmValues);
    ASSERT_TRUE(telemetry.sendTruncated(200, 1, 1, 3));
    ASSERT_TRUE(pump([&] { return cells(*modem->PrmValues) != whole; }));
    EXPECT_EQ(cells(*modem->PrmValues).last(), whole.last());

    ASSERT_TRUE(telemetry.sendResult(200, 1, 1, -104));
    ASSERT_TRUE(pump([&] { return msgName->text().endsWith(QStringLiteral(" [НЕТ ПРАВ]")); }));

    // An invalid session on every frame: one new registration.
    const auto registrations = [this] {
        int n = 0;
        for (const sim::ReceivedRequest &r : sim.requests())
            n += r.code == 2;
        return n;
    };
    const int registered = registrations();
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(telemetry.sendResult(200, 1, 1, -103));
    ASSERT_TRUE(pump([&] { return registrations() > registered; }));
    QElapsedTimer settle;
    settle.start();
    pump([&] { return settle.elapsed() > 500; });
    EXPECT_EQ(registrations(), registered + 1);
}

} // namespace
