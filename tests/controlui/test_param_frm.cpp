// The parameter window by object name: state polling on the clock seam, closing with and without
// this session's block, recording to a file, and the way the alarm window obtains a window.

#include "control/controlreplies.h"
#include "control/ui/param_frm.h"
#include "platform/clock.h"
#include "platform/cp1251.h"
#include "platform/msgbox.h"
#include "platform/winmsg.h"
#include "transport/log.h"
#include "transport/state.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QLocale>
#include <QMenu>
#include <QProgressBar>
#include <QStyle>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace duve;

namespace {

// Builds a parameter with only the fields the window's rows and texts read.
ParameterPtr parameter(const QString &key, const QString &name, char letter, int decimals, const QString &unit)
{
    auto p = std::make_shared<TParameter>();
    p->key = key;
    p->displayName = name;
    p->valueType = letter;
    p->decimals = decimals;
    p->unit = unit;
    return p;
}

// Builds one device of type 1, number 2 at station 3, with four parameters: a float, a group
// header, its member and a string. The host's callbacks write into this fixture's fields, so a
// test reads back what the window asked to show.
struct Fixture
{
    Fixture()
    {
        // The message box record is cleared at both ends, so one test never sees another test's
        // messages.
        MessageBoxSeam::reset();
        // The C locale makes the grid use "." as separator, as in "12.5 дБ" below.
        QLocale::setDefault(QLocale::c());
        // Session 77 is the one the close test compares block holders against, and it appears at
        // offset 8 of the state request.
        state.SessionID = 77;
        state.flRegistered = true;
        state.setLogin(QStringLiteral("operator"), QStringLiteral("demo-oper"));
        // The log writes into the temporary directory, which is removed with the fixture.
        log = std::make_unique<Log>(state, dir.path());

        type = std::make_shared<ObjectType>();
        type->TypeNum = 1;
        type->Name = QStringLiteral("Модем");
        type->Kadrs.emplace();
        type->Kadrs->push_back(KadrTMI{});
        type->Params.emplace();
        type->Params->push_back(
            parameter(QStringLiteral("EbNo"), QStringLiteral("Отношение Eb/No"), 'F', 1, QStringLiteral("дБ")));
        // A "+" header and its "-" member; the slots leave groupOpen at its default, and the
        // telemetry test sees this group closed with three rows.
        type->Params->push_back(parameter(QStringLiteral("Grp"), QStringLiteral("+Питание"), 'I', 0, QString()));
        type->Params->push_back(
            parameter(QStringLiteral("U"), QStringLiteral("-Напряжение"), 'I', 2, QStringLiteral("В")));
        type->Params->push_back(parameter(QStringLiteral("Name"), QStringLiteral("Имя"), 'S', 0, QString()));

        station = std::make_shared<EquipObject>();
        station->Number = 3;
        station->Name = QStringLiteral("Хабаровск");
        object = std::make_shared<EquipObject>();
        // Station 3, type 1 and number 2 are the fields each request carries and the address that
        // answer() builds.
        object->Station = 3;
        object->TypeEQ = 1;
        object->Number = 2;
        object->Name = QStringLiteral("Модем");
        object->sttnPT = station;
        object->myType = type;
        object->PrmValues.emplace();
        for (const ParameterPtr &p : *type->Params) {
            PrmValue v;
            v.param = p;
            v.current = std::make_unique<PrmBuffer>(p->valueType);
            v.edited = std::make_unique<PrmBuffer>(p->valueType);
            object->PrmValues->push_back(std::move(v));
        }

        host = std::make_shared<ParamFrmHost>();
        host->send.transport = &state;
        host->send.log = log.get();
        // The callbacks read the flags at call time, so a test can change the connection state
        // between steps.
        host->send.clientThreadExists = [this] { return clientThread; };
        host->send.socketActive = [this] { return socketActive; };
        host->send.reconnect = [this] { return reconnects; };
        host->send.showQueueLength = [this](int n) { queueShown = n; };
        host->send.showMsgName = [this](const QString &t) { msgName = t; };
        host->send.showWaiting = [this](const Control &, const QString &label) { waiting = label; };
        host->startDate = [] { return QDate(2026, 3, 7); };
        // stationQuiet feeds stationAlarmAbsent; setting it false makes the window skip its poll.
        host->stationAlarmAbsent = [this](const EquipObject &) { return stationQuiet; };
        host->noAnswerAlarmAbsent = [](const EquipObject &) { return true; };
        // A window bound to its object stops being the shared one, so one window is never both.
        host->bindWindow = [this](TParamtr_Frm *w) {
            bound.push_back(w);
            if (shared == w)
                shared = nullptr;
        };
        // Unbinding only drops the window from the bound list; releasing also clears the shared
        // slot.
        host->unbindWindow = [this](TParamtr_Frm *w) { std::erase(bound, QPointer<TParamtr_Frm>(w)); };
        host->releaseWindow = [this](TParamtr_Frm *w) {
            std::erase(bound, QPointer<TParamtr_Frm>(w));
            if (shared == w)
                shared = nullptr;
        };
        host->zone = QTimeZone::utc();
        // The replies are built after the model, state and log they take.
        control = std::make_unique<ControlReplies>(model, state, *log, nullptr);
        host->control = control.get();
        host->controlShared = &control->shared;
    }
    ~Fixture()
    {
        MessageBoxSeam::reset();
        QLocale::setDefault(QLocale::system());
    }

    // Fills slots 0, 2 and 3 and leaves the group header in slot 1 at 0; marking every slot
    // received lets a refresh show them.
    void setValues(double ebno, int32_t volts, const QString &name)
    {
        PrmValueList &v = *object->PrmValues;
        v[0].current->f = float(ebno);
        v[2].current->i = volts;
        v[3].current->s = name;
        for (PrmValue &slot : v)
            slot.received = 1;
        // 03:04:05 on 07.03.2026, in the struct tm order.
        object->TmiTime = {5, 4, 3, 7, 2, 126, 0, 0, 0}; // 03:04:05 07.03.2026
    }

    // The requests queued since the last look, code by code.
    QList<Control> sent()
    {
        // The queue is shared with the sending side, so it is read under the same lock.
        std::lock_guard<std::mutex> lock(state.csToWrite);
        QList<Control> out(state.ToWriteQueue.begin(), state.ToWriteQueue.end());
        state.ToWriteQueue.clear();
        // The wait list is cleared with the queue, so the next call sees only newer requests.
        state.AwaitList.clear();
        return out;
    }

    // Simulates telemetry for this object: the address packs the station above the number, (3 <<
    // 16) | 2 here.
    void answer(TParamtr_Frm &w) { w.WmTmiReceive(object->TypeEQ, (object->Station << 16) | object->Number); }

    // Members are destroyed in reverse order, so control goes before the model, log and state it
    // was built from, and the log before the state and directory.
    QTemporaryDir dir;
    TransportState state;
    std::unique_ptr<Log> log;
    NetworkModel model;
    std::unique_ptr<ControlReplies> control;
    ObjectTypePtr type;
    EquipObjectPtr station;
    EquipObjectPtr object;
    std::shared_ptr<ParamFrmHost> host;
    bool clientThread = true;
    bool socketActive = true;
    bool reconnects = false;
    bool stationQuiet = true;
    int queueShown = 0;
    QString msgName;
    QString waiting;
    // QPointer turns null when its window is deleted, so a test can check whether a window still
    // exists.
    QPointer<TParamtr_Frm> shared;
    std::vector<QPointer<TParamtr_Frm>> bound;
};

TEST(ParamFrm, ShowingAnObjectAsksForItsStateAndPollsAtTheChosenPeriod)
{
    // The clock moves only when advanceSeconds is called, and a timer acts only when poll() checks
    // it against that clock.
    ScopedManualClock clock;
    Fixture f;
    TParamtr_Frm w(f.host);
    w.SetObjectType(f.object);
    w.show();

    // The state request, byte by byte.
    QList<Control> sent = f.sent();
    ASSERT_EQ(sent.size(), 1);
    Control expected;
    // Offset and value pairs: code 100, the request's own id, session 77, station 3, type 1,
    // number 2 and frame 0.
    const int32_t fields[][2] = {{0, 100}, {4, sent[0].id()}, {8, 77}, {12, 3}, {16, 1}, {20, 2}, {24, 0}};
    for (const auto &[at, v] : fields)
        expected.setI32At(at, v);
    EXPECT_EQ(sent[0].bytes, expected.bytes);
    // The id is the last value the request counter gave out.
    EXPECT_EQ(sent[0].id(), f.state.RequestCounter.load());
    EXPECT_EQ(f.queueShown, 1);
    EXPECT_EQ(f.msgName, QStringLiteral("Запрос [100 ID:%1] состояния объекта Sttn Хабаровск #3 type[1:Модем] #2 Модем "
                                        "frame:0")
                             .arg(sent[0].id()));
    auto *bar = w.findChild<QProgressBar *>(QStringLiteral("ProgressBar"));
    // The answer ends the wait, so the progress bar drops back to 0.
    f.answer(w);
    EXPECT_EQ(bar->value(), 0);

    // The timer's request waits for its answer; meanwhile the timer asks nothing.
    clock.clock().advanceSeconds(60);
    // The minute has passed, so one request goes out and the bar shows 2 while it waits.
    w.UpdateTmr.poll();
    EXPECT_EQ(f.sent().size(), 1);
    EXPECT_EQ(bar->value(), 2);
    clock.clock().advanceSeconds(60);
    w.UpdateTmr.poll();
    EXPECT_TRUE(f.sent().isEmpty());
    f.answer(w);
    EXPECT_EQ(bar->value(), 0);

    // One request a minute, none before.
    clock.clock().advanceSeconds(59);
    // 59 seconds into the minute nothing is sent; the 60th second sends the next request.
    w.UpdateTmr.poll();
    EXPECT_TRUE(f.sent().isEmpty());
    clock.clock().advanceSeconds(1);
    w.UpdateTmr.poll();
    EXPECT_EQ(f.sent().size(), 1);
    f.answer(w);

    // "5 сек.": every five seconds from now on.
    auto *menu = w.findChild<QMenu *>(QStringLiteral("PopupMenuUpdate"));
    // The menu's 5-second item.
    QAction *five = menu->findChild<QAction *>(QStringLiteral("Update5sec"));
    ASSERT_NE(five, nullptr);
    five->trigger();
    // The interval is in milliseconds: 5 seconds gives 5000.
    EXPECT_EQ(w.UpdateTmr.interval(), 5000);
    int checked = 0;
    // Picking a period leaves exactly one menu item checked.
    for (QAction *a : menu->actions())
        checked += a->isChecked() ? 1 : 0;
    EXPECT_EQ(checked, 1);
    for (int round = 0; round < 3; ++round) {
        clock.clock().advanceSeconds(5);
        w.UpdateTmr.poll();
        EXPECT_EQ(f.sent().size(), 1) << round;
        f.answer(w);
    }
    // Choosing the checked period again changes nothing.
    five->trigger();
    EXPECT_TRUE(five->isChecked());
    EXPECT_EQ(w.UpdateTmr.interval(), 5000);

    // A silent station is not asked; switching polling off stops the timer.
    f.stationQuiet = false;
    // With stationQuiet false the station is not polled even though the period has passed.
    clock.clock().advanceSeconds(5);
    w.UpdateTmr.poll();
    EXPECT_TRUE(f.sent().isEmpty());
    // Switching polling off stops the timer and sets the tag to 0.
    w.SetCheckImgClick();
    EXPECT_FALSE(w.UpdateTmr.isEnabled());
    EXPECT_EQ(w.SetCheckImgTag, 0);
}

TEST(ParamFrm, AnUnansweredRequestIsGivenUpAfterNinetyEightTicks)
{
    ScopedManualClock clock;
    Fixture f;
    TParamtr_Frm w(f.host);
    w.SetObjectType(f.object);
    // A request sent outside the timer starts the bar at 2.
    w.SendObjectControl(false);
    auto *bar = w.findChild<QProgressBar *>(QStringLiteral("ProgressBar"));
    ASSERT_EQ(bar->value(), 2);
    // Each tick adds one, so 98 ticks take the bar from 2 to 100 while the request is still
    // awaited.
    for (int tick = 0; tick < 98; ++tick) {
        clock.clock().advanceSeconds(1);
        w.ProgressTmr.poll();
    }
    EXPECT_EQ(bar->value(), 100);
    EXPECT_TRUE(w.ProgressTmr.isEnabled());
    // The 99th tick gives up: the bar resets and the progress timer stops.
    clock.clock().advanceSeconds(1);
    w.ProgressTmr.poll();
    EXPECT_EQ(bar->value(), 0);
    EXPECT_FALSE(w.ProgressTmr.isEnabled());
}

TEST(ParamFrm, TelemetryRefreshesTheRowsOfItsOwnObjectOnly)
{
    Fixture f;
    TParamtr_Frm w(f.host);
    w.SetObjectType(f.object);
    f.setValues(12.5, -7, QStringLiteral("ЛИНИЯ"));
    // Another object's telemetry only resets the label colour.
    w.WmTmiReceive(1, (3 << 16) | 9);
    // (3 << 16) | 9 names device 9 at station 3, not this object's 2, so no row is filled.
    EXPECT_EQ(w.gridModel.valueText(0), QString());
    f.answer(w);
    // The closed group hides its member.
    ASSERT_EQ(w.gridModel.rowCount(), 3);
    // Rows are EbNo, "+Питание" and "Имя"; the string is row 2 because the closed group hides the
    // voltage.
    EXPECT_EQ(w.gridModel.valueText(0), QStringLiteral("12.5 дБ"));
    EXPECT_EQ(w.gridModel.valueText(2), QStringLiteral("ЛИНИЯ"));
    // The host's zone is UTC and it is written with its zero offset, "UTC+0:00".
    EXPECT_EQ(w.findChild<QLabel *>(QStringLiteral("TmiTime_Lbl"))->text(),
              QStringLiteral(" Время: 03:04:05 07.03.2026 UTC+0:00"));
    // The title joins the station, the object name and its number.
    EXPECT_EQ(w.windowTitle(), QStringLiteral("ЗС Хабаровск :: Модем #2"));

    // The row being edited with a pending change keeps its text.
    PrmValue &ebno = (*f.object->PrmValues)[0];
    // A slot marked changed keeps the text typed into its row, so a refresh does not overwrite a
    // pending edit.
    ebno.changed = 1;
    w.gridModel.setValueText(0, QStringLiteral("13,0"));
    f.answer(w);
    EXPECT_EQ(w.gridModel.valueText(0), QStringLiteral("13,0"));
}

struct CloseCase
{
    const char *what;
    int32_t holder;
    bool clientThread;
    int unblocks;        // UNBLOCK_EQ requests queued
    int32_t holderAfter; // the object's block holder afterwards
    bool released;       // the window lets go of its object
    bool told;           // the operator is told the device stays blocked
};

TEST(ParamFrm, ClosingReleasesOnlyThisSessionsBlockAndSaysWhenItCannot)
{
    // A block held by this session 77 queues one release but the holder stays 77 until the server
    // answers. Another holder, 100, gets nothing sent. With no client thread nothing can be sent,
    // so the window keeps its object and the operator is told.
    const CloseCase cases[] = {
        {"free device", 0, true, 0, 0, true, false},
        // The holder stays what the server said until its answer frees the device.
        {"this session's block", 77, true, 1, 77, true, false},
        {"another client's block", 100, true, 0, 100, true, false},
        {"no connection to send the release", 77, false, 0, 77, false, true},
    };
    for (const CloseCase &c : cases) {
        Fixture f;
        f.clientThread = c.clientThread;
        auto *w = new TParamtr_Frm(f.host);
        QPointer<TParamtr_Frm> guard(w);
        // The window starts as the shared one, so a release shows as the shared slot going null.
        f.shared = w;
        w->SetObjectType(f.object);
        w->show();
        // Discards the state request sent by show(), so only requests caused by closing are
        // counted.
        f.sent();
        f.object->Block.SessionID = c.holder;
        w->close();
        const QList<Control> sent = f.sent();
        int unblocks = 0;
        for (const Control &r : sent) {
            if (r.code() != UNBLOCK_EQ)
                continue;
            ++unblocks;
            // The release carries the session, two 16-byte texts at 12 and 28 holding the login
            // pair, then station, type and number at 44, 48 and 52.
            EXPECT_EQ(r.sessionId(), 77) << c.what;
            EXPECT_EQ(r.text(12, 16), QStringLiteral("operator")) << c.what;
            EXPECT_EQ(r.text(28, 16), QStringLiteral("demo-oper")) << c.what;
            EXPECT_EQ(r.i32At(44), 3) << c.what;
            EXPECT_EQ(r.i32At(48), 1) << c.what;
            EXPECT_EQ(r.i32At(52), 2) << c.what;
        }
        EXPECT_EQ(unblocks, c.unblocks) << c.what;
        // The release is the only request closing may queue.
        EXPECT_EQ(sent.size(), c.unblocks) << c.what;
        EXPECT_EQ(f.object->Block.SessionID, c.holderAfter) << c.what;
        EXPECT_EQ(f.object->clientFrm.isNull(), c.released) << c.what;
        EXPECT_EQ(f.shared.isNull(), c.released) << c.what;
        EXPECT_EQ(!MessageBoxSeam::shown().isEmpty(), c.told) << c.what;
        if (c.told)
            EXPECT_TRUE(MessageBoxSeam::shown().first().text.contains(QStringLiteral("остается заблокированным")));
        // A released window was scheduled for deletion; processing deferred deletes shows whether
        // it is gone.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_EQ(guard.isNull(), c.released) << c.what;
        // Deletes the window that stayed; for a deleted one data() is null and the delete does
        // nothing.
        delete guard.data();
    }
}

TEST(ParamFrm, RecordingWritesRefreshBlocksInCp1251AndPauses)
{
    Fixture f;
    auto *w = new TParamtr_Frm(f.host);
    f.shared = w;
    w->SetObjectType(f.object);
    // The save dialog is replaced by a callback that records the proposed name and returns this
    // path.
    const QString path = f.dir.filePath(QStringLiteral("rec.txt"));
    QString proposed;
    w->SaveDialog = [&](const QString &name) {
        proposed = name;
        return path;
    };
    w->RecMenuClick();
    // The name is built from the host's start date (month 03, day 07), station 03, type 001 and
    // number 02.
    EXPECT_EQ(proposed, QStringLiteral("m03_d07_S03_T001_N02.txt"));
    // Recording binds the shared window to its object.
    EXPECT_TRUE(w->flBound);
    // Recording bound the window through bindWindow, which also emptied the shared slot.
    ASSERT_EQ(f.bound.size(), 1u);
    EXPECT_TRUE(f.shared.isNull());
    // The record item stays disabled while recording runs.
    EXPECT_FALSE(w->findChild<QAction *>(QStringLiteral("RecMenu"))->isEnabled());

    f.setValues(12.5, -7, QStringLiteral("ЛИНИЯ"));
    f.answer(*w);
    // The first answer wrote block 1; the pause makes the next answer write nothing.
    w->PauseMenuClick();
    f.answer(*w); // paused: nothing written
    // The second click resumes, and the next answer writes block 2 with the new float value.
    w->PauseMenuClick();
    (*f.object->PrmValues)[0].current->f = 3.5f;
    f.answer(*w);
    w->StopMenuClick();

    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // Each block holds a separator, the title and the time label, then one line per visible row:
    // name, raw value, shown text and change flag. The hidden voltage row is absent, and lines end
    // in "\r\n".
    const QString block1 = QStringLiteral("\r\n**********************\r\n"
                                          "ЗС Хабаровск :: Модем #2\r\n"
                                          " Время: 03:04:05 07.03.2026 UTC+0:00\r\n"
                                          "Отношение Eb/No\t12.5\t12.5 дБ [change=0]\r\n"
                                          "+Питание\t0\t0 [change=0]\r\n"
                                          "Имя\tЛИНИЯ\tЛИНИЯ [change=0]\r\n");
    // Block 2 differs from block 1 only in the float value, 3.5.
    QString block2 = block1;
    block2.replace(QStringLiteral("12.5\t12.5 дБ"), QStringLiteral("3.5\t3.5 дБ"));
    const QByteArray bytes = file.readAll();
    // Every Cyrillic letter here has a one-byte cp1251 code, so the byte count equals the number
    // of characters.
    EXPECT_EQ(bytes, toCp1251(block1 + block2));
    // One byte per letter: the file is cp1251, not UTF-8.
    EXPECT_EQ(bytes.size(), (block1 + block2).size());
    // The window is deleted before the fixture its host callbacks point into.
    delete w;
}

TEST(ParamFrm, ARecordingThatCannotBeWrittenStopsWithAMessage)
{
    // Writes to /dev/full always fail for lack of space, which makes the first refresh's write
    // fail.
    if (!QFile::exists(QStringLiteral("/dev/full")))
        GTEST_SKIP() << "no /dev/full";
    Fixture f;
    TParamtr_Frm w(f.host);
    w.SetObjectType(f.object);
    w.SaveDialog = [](const QString &) { return QStringLiteral("/dev/full"); };
    w.RecMenuClick();
    // Opening the file succeeds, so recording has started.
    ASSERT_TRUE(w.flRecord);
    f.setValues(1, 1, QStringLiteral("x"));
    f.answer(w);
    // The failed write stops recording, drops the file, enables the record item again and shows
    // one message.
    EXPECT_FALSE(w.flRecord);
    EXPECT_EQ(w.RecFile, nullptr);
    EXPECT_TRUE(w.findChild<QAction *>(QStringLiteral("RecMenu"))->isEnabled());
    ASSERT_EQ(MessageBoxSeam::shown().size(), 1);
    EXPECT_TRUE(MessageBoxSeam::shown().first().text.contains(QStringLiteral("Протоколирование остановлено")));

    // A file that cannot be created is said too.
    w.SaveDialog = [&](const QString &) { return f.dir.filePath(QStringLiteral("no/such/dir/rec.txt")); };
    // The directory does not exist, so the file cannot be opened and recording never starts.
    w.RecMenuClick();
    EXPECT_FALSE(w.flRecord);
    EXPECT_EQ(MessageBoxSeam::shown().size(), 2);
}

TEST(ParamFrm, UnbindingWithPendingEditsAsksAndNoKeepsTheWindowBound)
{
    Fixture f;
    auto *w = new TParamtr_Frm(f.host);
    QPointer<TParamtr_Frm> guard(w);
    w->SetObjectType(f.object);
    // The first click binds the window to its object, and the tooltip then offers unbinding.
    w->SetWindowImgClick();
    ASSERT_TRUE(w->flBound);
    EXPECT_EQ(w->findChild<QLabel *>(QStringLiteral("SetWindowImg"))->toolTip(),
              QStringLiteral("Снять закрепление за данным объектом"));
    // One pending command is enough to make unbinding ask first.
    w->CommandList.emplace_back();
    MessageBoxSeam::setNextAnswer(IDNO);
    w->SetWindowImgClick();
    ASSERT_EQ(MessageBoxSeam::shown().size(), 1);
    // The question defaults to No, so an unconsidered confirmation keeps the edits.
    EXPECT_EQ(MessageBoxSeam::shown().first().defaultButton, IDNO);
    EXPECT_TRUE(w->flBound);
    EXPECT_EQ(f.bound.size(), 1u);
    // Answering No keeps the binding and the pending command.
    EXPECT_EQ(w->CommandList.size(), 1u);

    // Yes drops the edits, unbinds and closes the window.
    MessageBoxSeam::setNextAnswer(IDYES);
    w->SetWindowImgClick();
    EXPECT_FALSE(w->flBound);
    EXPECT_TRUE(f.bound.empty());
    // Yes also lets go of the object and schedules the window for deletion.
    EXPECT_TRUE(f.object->clientFrm.isNull());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(guard.isNull());
}

TEST(ParamFrm, TheAlarmWindowsWayToAWindow)
{
    Fixture f;
    QWidget main;
    main.setGeometry(100, 50, 800, 600);
    ParamWindowSet set;
    // The set points at the fixture's shared slot and bound list, so windows made here are tracked
    // by the same callbacks.
    set.shared = &f.shared;
    set.bound = &f.bound;
    set.mainWindow = &main;
    set.create = [&] { return new TParamtr_Frm(f.host); };

    // No shared window yet: one is made at the main window's right edge, 10 further in.
    TParamtr_Frm *w = ObtainParamWindow(set, f.object, ParamCaller::Alarm);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(f.shared, w);
    EXPECT_EQ(w->shownObject(), f.object);
    // The window is placed 10 in from the main window's right edge, two title bars below its top.
    const int caption = w->style()->pixelMetric(QStyle::PM_TitleBarHeight);
    EXPECT_EQ(w->pos(), QPoint(main.frameGeometry().left() + main.frameGeometry().width() - w->width() - 10,
                               main.frameGeometry().top() + 2 * caption));

    // A bound window of the object is brought forward; the shared one is left alone.
    w->SetWindowImgClick();
    // Binding takes w out of the shared slot, so the next device needs a new shared window.
    ASSERT_EQ(f.bound.size(), 1u);
    const auto device = [&](int32_t number) {
        auto o = std::make_shared<EquipObject>();
        o->Station = 3;
        o->TypeEQ = 1;
        o->Number = number;
        o->sttnPT = f.station;
        o->myType = f.type;
        return o;
    };
    const EquipObjectPtr other = device(5);
    // Another device gets a new shared window because w is bound to its own object.
    TParamtr_Frm *second = ObtainParamWindow(set, other, ParamCaller::Chart);
    ASSERT_NE(second, nullptr);
    EXPECT_NE(second, w);
    // Asking again for the first object brings back its bound window instead of the shared one.
    EXPECT_EQ(ObtainParamWindow(set, f.object, ParamCaller::Alarm), w);
    EXPECT_EQ(second->shownObject(), other);

    // The shared window's device is blocked: the operator is told and nothing changes.
    other->Block.SessionID = 100;
    // The shared window's device is held by session 100, not 77.
    const EquipObjectPtr third = device(6);
    EXPECT_EQ(ObtainParamWindow(set, third, ParamCaller::Chart), nullptr);
    ASSERT_EQ(MessageBoxSeam::shown().size(), 1);
    EXPECT_EQ(MessageBoxSeam::shown().first().text,
              QStringLiteral("Ранее выбранный Вами объект заблокирован для управления."));
    // The refusal leaves the shared window on its previous device.
    EXPECT_EQ(second->shownObject(), other);
    // Both windows are deleted while the fixture their host callbacks point into still exists.
    delete second;
    delete w;
}

} // namespace
