// The main window's views through the real window against the simulator: the docking switch, the
// panel toggles, the waiting, about and help windows and the alarm and poll commands.

#include "alarms/ui/alarm.h"
#include "app/statusbar.h"
#include "model/nettree.h"
#include "platform/clock.h"
#include "platform/launch.h"
#include "sim/sim_alarms.h"
#include "support/alarmstation.h"
#include "views/ui/about.h"
#include "views/ui/docking.h"
#include "views/ui/myTileMap.h"
#include "views/ui/wait.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QStatusBar>
#include <QTabWidget>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>

using namespace duve;

namespace {

class ViewsE2E : public test::AlarmWorkstationE2E
{
};

// A picture for looking at, under a real display: DUVE_SHOT_DIR=<folder>.
void shot(QWidget *w, const char *name)
{
    const QString dir = qEnvironmentVariable("DUVE_SHOT_DIR");
    if (dir.isEmpty() || !w)
        return;
    QCoreApplication::processEvents();
    w->grab().save(dir + QLatin1Char('/') + QLatin1String(name) + QStringLiteral(".png"));
}

bool floatingOnTop(const QWidget *w)
{
    return w->isWindow() && (w->windowFlags() & Qt::WindowStaysOnTopHint);
}

TEST_F(ViewsE2E, DockingSwitchFloatsEveryWindowOnTopAndTwiceBringsThemHome)
{
    TransportState state;
    TMainFrm frm(state, hooks());
    ASSERT_TRUE(state.flLoaded.load());
    frm.show();
    TAlarmFrm *alarm = frm.AlarmFrm;
    ASSERT_TRUE(alarm);
    ASSERT_EQ(alarm->parentWidget(), frm.Pnl_Alarm);
    const TMainWin &mw = frm.shell.settings.MainWin;
    ASSERT_EQ(mw.ChildInClient, 1);
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();

    shot(&frm, "main_docked");
    // Floating: the alarm window is shown on top, inside the screen, its panel hidden.
    frm.ToolBtn_Child->trigger();
    shot(&frm, "main_floating");
    shot(alarm, "alarm_floating");
    EXPECT_EQ(mw.ChildInClient, 0);
    EXPECT_EQ(mw.ChildMsgInClient, 0);
    EXPECT_TRUE(frm.ToolBtn_Child->isChecked());
    EXPECT_TRUE(frm.Menu_ModePnl->isChecked());
    EXPECT_TRUE(floatingOnTop(alarm));
    EXPECT_TRUE(alarm->isVisible());
    EXPECT_TRUE(screen.contains(alarm->geometry())) << alarm->geometry().x() << "," << alarm->geometry().y();
    EXPECT_FALSE(frm.Pnl_Alarm->isVisible());
    EXPECT_EQ(alarm->MoreWinBtn->toolTip(), QStringLiteral("Вернуть в клиентское окно"));
    // The progress window is gone with the switch.
    EXPECT_EQ(frm.findChild<QDialog *>(QStringLiteral("WaitFrm")), nullptr);
    // The map stays in the client panel.
    ASSERT_TRUE(frm.KartaFrm);
    EXPECT_EQ(frm.KartaFrm->parentWidget(), frm.Pnl_Client);

    // A place off the screen is brought back inside it; the size stays when it fits.
    const QRect moved = insideScreen(QRect(screen.right() - 50, screen.bottom() - 50, 300, 200));
    EXPECT_TRUE(screen.contains(moved));
    EXPECT_EQ(moved.size(), QSize(300, 200));

    // Back home: docked in its panel, which is shown.
    frm.ToolBtn_Child->trigger();
    EXPECT_EQ(mw.ChildInClient, 1);
    EXPECT_EQ(mw.ChildMsgInClient, 1);
    EXPECT_FALSE(frm.ToolBtn_Child->isChecked());
    EXPECT_FALSE(frm.Menu_ModePnl->isChecked());
    EXPECT_EQ(alarm->parentWidget(), frm.Pnl_Alarm);
    EXPECT_FALSE(alarm->isWindow());
    EXPECT_TRUE(frm.Pnl_Alarm->isVisible());
    EXPECT_EQ(alarm->MoreWinBtn->toolTip(), QStringLiteral("Выделить в отдельное окно"));

    // The alarm window's own button goes through the same pair.
    alarm->MoreWinBtn->click();
    EXPECT_TRUE(floatingOnTop(alarm));
    EXPECT_TRUE(screen.contains(alarm->geometry()));
    alarm->MoreWinBtn->click();
    EXPECT_EQ(alarm->parentWidget(), frm.Pnl_Alarm);
    state.flClosing = true;
}

// Floating, the station's diagram and the alarm window take the screen places they had docked:
// they overlap neither each other nor the status bar, and docking brings them home again.
TEST_F(ViewsE2E, FloatingWindowsTakeTheScreenPlacesTheyHadDocked)
{
    TransportState state;
    TMainFrm frm(state, hooks());
    ASSERT_TRUE(state.flLoaded.load());
    frm.showNormal();
    frm.setGeometry(frm.screen()->availableGeometry());
    QApplication::processEvents();
    const EquipObjectPtr station = frm.model.FindType(0)->findObject(0, 1);
    ASSERT_TRUE(station);
    ASSERT_TRUE(pump([&] { return station->Access != 0; }));
    NetworkTreeModel &tree = frm.TreeFrm->treeModel();
    frm.TreeFrm->NetworkTree->setCurrentIndex(tree.indexOf(tree.nodeOf(station.get())));
    auto *diagram = qobject_cast<QWidget *>(station->clientFrm.data());
    ASSERT_TRUE(diagram);
    ASSERT_EQ(diagram->parentWidget(), frm.Pnl_Client);
    TAlarmFrm *alarm = frm.AlarmFrm;
    ASSERT_EQ(alarm->parentWidget(), frm.Pnl_Alarm);
    QApplication::processEvents();
    const auto onScreen = [](const QWidget *w) { return QRect(w->mapToGlobal(QPoint(0, 0)), w->size()); };
    const QRect client = onScreen(frm.Pnl_Client);
    const QRect alarms = onScreen(frm.Pnl_Alarm);
    const QRect status = onScreen(frm.statusBar());
    ASSERT_FALSE(client.intersects(alarms));

    frm.ToolBtn_Child->trigger();
    QApplication::processEvents();
    ASSERT_TRUE(diagram->isWindow());
    ASSERT_TRUE(alarm->isWindow());
    // Where the main window runs past a small screen, the place is brought inside it.
    EXPECT_EQ(diagram->geometry(), insideScreen(client));
    EXPECT_EQ(alarm->geometry(), insideScreen(alarms));
    EXPECT_FALSE(diagram->geometry().intersects(alarm->geometry()));
    for (const QWidget *w : {diagram, static_cast<QWidget *>(alarm)})
        EXPECT_FALSE(w->geometry().intersects(status)) << w->objectName().toStdString();

    frm.ToolBtn_Child->trigger();
    EXPECT_EQ(diagram->parentWidget(), frm.Pnl_Client);
    EXPECT_EQ(alarm->parentWidget(), frm.Pnl_Alarm);
    state.flClosing = true;
}

TEST_F(ViewsE2E, PanelTogglesFollowTheirButtonsMenusAndFlags)
{
    TransportState state;
    TMainFrm frm(state, hooks());
    ASSERT_TRUE(state.flLoaded.load());
    frm.show();
    TMainWin &mw = frm.shell.settings.MainWin;
    TAlarmFrm *alarm = frm.AlarmFrm;
    ASSERT_TRUE(alarm);
    ASSERT_TRUE(frm.Pnl_Tree->isVisible());
    ASSERT_TRUE(frm.Pnl_Alarm->isVisible());

    struct Case
    {
        const char *what;
        QAction *command;
        std::function<bool()> shown;
        QAction *button;
        QAction *item;
        std::function<int()> flag;
    };
    const Case cases[] = {
        {"tree", frm.ToolBtn_Tree, [&] { return frm.Pnl_Tree->isVisible(); }, frm.ToolBtn_Tree, frm.Menu_EqTreePnl,
         [&] { return mw.TreeVisible; }},
        {"tree menu", frm.Menu_EqTreePnl, [&] { return frm.Pnl_Tree->isVisible(); }, frm.ToolBtn_Tree,
         frm.Menu_EqTreePnl, [&] { return mw.TreeVisible; }},
        {"alarm", frm.ToolBtn_Alarm, [&] { return frm.Pnl_Alarm->isVisible() && alarm->isVisible(); },
         frm.ToolBtn_Alarm, frm.Menu_AlarmPnl, [&] { return mw.MsgVisible; }},
        {"alarm menu", frm.Menu_AlarmPnl, [&] { return frm.Pnl_Alarm->isVisible() && alarm->isVisible(); },
         frm.ToolBtn_Alarm, frm.Menu_AlarmPnl, [&] { return mw.MsgVisible; }},
        {"tool bar", frm.Menu_NavTPnl, [&] { return !frm.ToolBar_Main->isHidden(); }, nullptr, frm.Menu_NavTPnl,
         [&] { return int(!frm.ToolBar_Main->isHidden()); }},
        {"status bar", frm.Menu_StatusPnl, [&] { return !frm.statusBar()->isHidden(); }, nullptr, frm.Menu_StatusPnl,
         [&] { return int(!frm.statusBar()->isHidden()); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        for (const bool expected : {false, true}) {
            c.command->trigger();
            EXPECT_EQ(c.shown(), expected);
            if (c.button)
                EXPECT_EQ(c.button->isChecked(), expected);
            EXPECT_EQ(c.item->isChecked(), expected);
            EXPECT_EQ(c.flag() != 0, expected);
        }
    }
    frm.ToolBtn_Tree->trigger();
    frm.ToolBtn_Alarm->trigger();
    frm.Menu_NavTPnl->trigger();
    shot(&frm, "panels_hidden");
    frm.Menu_NavTPnl->trigger();
    frm.ToolBtn_Alarm->trigger();
    frm.ToolBtn_Tree->trigger();
    // The tree window keeps its selection through hiding its panel.
    const QModelIndex selected = frm.TreeFrm->NetworkTree->currentIndex();
    frm.ToolBtn_Tree->trigger();
    frm.ToolBtn_Tree->trigger();
    EXPECT_EQ(frm.TreeFrm->NetworkTree->currentIndex(), selected);

    // Floating: the close box clears the flag and the button; the button brings it back. A
    // minimised floating window is restored and the flag stays.
    frm.ToolBtn_Child->trigger();
    ASSERT_TRUE(alarm->isWindow());
    alarm->close();
    EXPECT_FALSE(alarm->isVisible());
    EXPECT_EQ(mw.MsgVisible, 0);
    EXPECT_FALSE(frm.ToolBtn_Alarm->isChecked());
    EXPECT_FALSE(frm.Menu_AlarmPnl->isChecked());
    frm.ToolBtn_Alarm->trigger();
    EXPECT_TRUE(alarm->isVisible());
    EXPECT_EQ(mw.MsgVisible, 1);
    EXPECT_TRUE(frm.Menu_AlarmPnl->isChecked());
    alarm->showMinimized();
    frm.ToolBtn_Alarm->trigger();
    EXPECT_FALSE(alarm->isMinimized());
    EXPECT_EQ(mw.MsgVisible, 1);
    EXPECT_TRUE(frm.ToolBtn_Alarm->isChecked());
    state.flClosing = true;
}

// Every line within the label's width - 80 pixels, measured with the label's own font, whatever
// face the machine gives it: texts are made from that font's widths so that a last word, a middle
// word or no word at all passes the limit.
TEST_F(ViewsE2E, WaitingWindowKeepsEveryLineWithinItsLabel)
{
    TransportState state;
    TMainFrm frm(state, hooks());
    ASSERT_TRUE(state.flLoaded.load());
    TWaitingFrm *w = frm.WaitingFrm;
    ASSERT_TRUE(w);
    const QFontMetrics metrics(w->Label->font());
    const int limit = w->Label->width() - 80;
    ASSERT_GT(limit, 0);
    // As many words as still fit the limit with their spaces, then one word more.
    const auto filled = [&](const QString &word, const QString &last) {
        QString text;
        while (metrics.horizontalAdvance(text + word + QLatin1Char(' ')) <= limit)
            text += word + QLatin1Char(' ');
        return text + last;
    };
    QString wide = QStringLiteral("Ш");
    while (metrics.horizontalAdvance(wide) <= limit)
        wide += QStringLiteral("Ш");
    struct Case
    {
        const char *what;
        QString text;
    };
    const Case cases[] = {
        {"last word", filled(QStringLiteral("ответа"), QStringLiteral("сервера"))},
        {"middle word", filled(QStringLiteral("ожидание"), QStringLiteral("запроса прав пользователя"))},
        {"pipes", filled(QStringLiteral("ЗС|Москва"), QStringLiteral("ЗС|Москва"))},
        {"one wide word", QStringLiteral("Запрос ") + wide + QStringLiteral(" ответа")},
        {"short", QStringLiteral("Список пользователей")},
    };
    Control request;
    request.setCode(13);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        w->showFor(request, c.text);
        ASSERT_TRUE(w->isVisible());
        const QString shown = w->Label->text();
        const QStringList lines = shown.mid(3, shown.size() - 5).split(QLatin1Char('\n'));
        EXPECT_EQ(lines.join(QString()), QString(c.text).replace(QLatin1Char('|'), QLatin1Char(' ')));
        for (const QString &line : lines) {
            // A word wider than the limit may only stand on a line of its own.
            if (line.trimmed() == wide)
                continue;
            EXPECT_LE(metrics.horizontalAdvance(line.trimmed()), limit) << line.toStdString();
        }
        w->hide();
    }
    state.flClosing = true;
}

TEST_F(ViewsE2E, WaitingWindowWrapsShowsTwentyTicksAndAsksItsQuestion)
{
    TransportState state;
    TMainFrm frm(state, hooks());
    ASSERT_TRUE(state.flLoaded.load());
    ScopedManualClock clock;
    TWaitingFrm *w = frm.WaitingFrm;
    ASSERT_TRUE(w);
    EXPECT_FALSE(w->isVisible());

    Control request;
    request.setCode(13);
    // "|" is a space that the wrapping does not break at; a long text comes in several lines.
    const QString text = QStringLiteral("Запрос прав пользователя на станции|Москва ожидает ответа сервера, "
                                        "подождите немного пожалуйста");
    w->showFor(request, text);
    ASSERT_TRUE(w->isVisible());
    shot(w, "waiting");
    EXPECT_TRUE(w->windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_EQ(w->awaited.code(), 13);
    const QString shown = w->Label->text();
    EXPECT_TRUE(shown.startsWith(QStringLiteral(" \n "))) << shown.toStdString();
    EXPECT_TRUE(shown.endsWith(QStringLiteral("\n "))) << shown.toStdString();
    EXPECT_FALSE(shown.contains(QLatin1Char('|')));
    const QStringList lines = shown.mid(3, shown.size() - 5).split(QLatin1Char('\n'));
    EXPECT_GT(lines.size(), 1);
    EXPECT_EQ(lines.join(QString()), QString(text).replace(QLatin1Char('|'), QLatin1Char(' ')));
    const QFontMetrics metrics(w->Label->font());
    for (const QString &line : lines)
        EXPECT_LE(metrics.horizontalAdvance(line.trimmed()), w->Label->width() - 80) << line.toStdString();
    EXPECT_EQ(w->ProgressBar->value(), 5);

    // A second request while shown: the copy and text change, the bar goes on.
    for (int i = 0; i < 3; ++i) {
        clock.clock().advanceSeconds(1);
        w->Timer.poll();
    }
    EXPECT_EQ(w->ProgressBar->value(), 20);
    Control second;
    second.setCode(14);
    w->showFor(second, QStringLiteral("Список пользователей"));
    EXPECT_EQ(w->awaited.code(), 14);
    EXPECT_EQ(w->Label->text(), QStringLiteral("Список пользователей"));
    EXPECT_EQ(w->ProgressBar->value(), 20);

    // The 20th tick from the show closes it: copy zeroed, "Msg".
    for (int i = 3; i < 19; ++i) {
        clock.clock().advanceSeconds(1);
        w->Timer.poll();
    }
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(w->ProgressBar->value(), 100);
    clock.clock().advanceSeconds(1);
    w->Timer.poll();
    EXPECT_FALSE(w->isVisible());
    EXPECT_EQ(w->awaited.code(), 0);
    EXPECT_EQ(w->Label->text(), QStringLiteral("Msg"));

    // The answer with the awaited code hides it; another code does not.
    w->showFor(request, QStringLiteral("Запрос прав"));
    frm.Session->dispatcher.panels.hideWaitingFor(14);
    EXPECT_TRUE(w->isVisible());
    frm.Session->dispatcher.panels.hideWaitingFor(13);
    EXPECT_FALSE(w->isVisible());

    // The question: Нет is the default and the answer comes through the message-box seam.
    MessageBoxSeam::reset();
    MessageBoxSeam::setNextAnswer(IDNO);
    EXPECT_FALSE(w->askQuestion(QStringLiteral("Вы хотите прекратить работу приложения?")));
    ASSERT_EQ(MessageBoxSeam::shown().size(), 1);
    EXPECT_EQ(MessageBoxSeam::shown().front().defaultButton, IDNO);
    MessageBoxSeam::setNextAnswer(IDYES);
    EXPECT_TRUE(w->askQuestion(QStringLiteral("Вы хотите прекратить работу приложения?")));

    // Shown as a question it times out as Нет, its buttons hidden again afterwards.
    QTimer::singleShot(0, w, [&] {
        EXPECT_TRUE(w->ButtonPnl->isVisible());
        EXPECT_EQ(w->BitBtn1->text(), QStringLiteral("Да"));
        EXPECT_EQ(w->BitBtn2->text(), QStringLiteral("Нет"));
        EXPECT_TRUE(w->BitBtn2->isDefault());
        for (int i = 0; i < 20; ++i) {
            clock.clock().advanceSeconds(1);
            w->Timer.poll();
        }
    });
    EXPECT_EQ(w->runQuestion(QStringLiteral("Вы хотите прекратить работу приложения?")), IDNO);
    EXPECT_FALSE(w->ButtonPnl->isVisible());
    EXPECT_FALSE(w->isVisible());
    state.flClosing = true;
}

TEST_F(ViewsE2E, AboutBoxAndHelpFile)
{
    TransportState state;
    TMainFrm frm(state, hooks());
    ASSERT_TRUE(state.flLoaded.load());

    QString title, body, version, web;
    QTimer::singleShot(0, &frm, [&] {
        TAboutFrm *about = frm.AboutFrm;
        ASSERT_TRUE(about);
        shot(about, "about");
        title = about->windowTitle();
        body = about->Label1->text();
        version = about->Label2->text();
        web = about->Label4->text();
        about->Button1->click();
    });
    frm.N9->trigger();
    EXPECT_EQ(title, QStringLiteral("О приложении"));
    EXPECT_EQ(body, QStringLiteral("Клиентское приложение\nсистемы мониторинга и управления\nОРБИЛОН"));
    EXPECT_EQ(version, QStringLiteral("версия 3.0.1"));
    EXPECT_TRUE(web.isEmpty());
    EXPECT_FALSE(frm.AboutFrm);

    // Missing: the operator is told the full path after a line break.
    const QString path = QDir(frm.shell.StartFolder).filePath(QStringLiteral("АРМ оператора DUvE.chm"));
    QFile::remove(path);
    MessageBoxSeam::reset();
    frm.Menu_Help->trigger();
    ASSERT_EQ(MessageBoxSeam::shown().size(), 1);
    EXPECT_EQ(MessageBoxSeam::shown().front().text,
              QStringLiteral("Отсутствует файл помощи:\n") + QDir::toNativeSeparators(path));
    EXPECT_EQ(MessageBoxSeam::shown().front().caption, QStringLiteral("Внимание"));

    // Present: opened by the desktop's viewer, no shell.
    frm.shell.StartFolder = dir.filePath(QStringLiteral("start"));
    QDir().mkpath(frm.shell.StartFolder);
    const QString present = QDir(frm.shell.StartFolder).filePath(QStringLiteral("АРМ оператора DUvE.chm"));
    QFile f(present);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    QList<LaunchRequest> started;
    LaunchSeam::setStarter([&](const LaunchRequest &r) {
        started << r;
        return true;
    });
    MessageBoxSeam::reset();
    frm.Menu_Help->trigger();
    LaunchSeam::reset();
    EXPECT_TRUE(MessageBoxSeam::shown().isEmpty());
    ASSERT_EQ(started.size(), 1);
    EXPECT_TRUE(started.front().program.isEmpty());
    EXPECT_EQ(started.front().url, QUrl::fromLocalFile(present));
    state.flClosing = true;
}

TEST_F(ViewsE2E, AlarmAndPollCommandsFromMenusAndButtons)
{
    TransportState state;
    TMainFrm frm(state, hooks());
    ASSERT_TRUE(state.flLoaded.load());
    TAlarmFrm *alarm = frm.AlarmFrm;
    ASSERT_TRUE(alarm);

    // The four lists.
    struct List
    {
        QAction *item;
        QWidget *sheet;
    };
    for (const List &l :
         {List{frm.Menu_AlarnDel, alarm->AlarmToArhivSht}, List{frm.Menu_AlarnArh, alarm->AlarmArhivSheet},
          List{frm.Menu_CommndArh, alarm->MaintncSheet}, List{frm.Menu_AlarnCur, alarm->AlarmCurSheet}}) {
        l.item->trigger();
        EXPECT_EQ(alarm->AlarmMsgTabCntrl->currentWidget(), l.sheet) << l.item->text().toStdString();
    }

    // The sound block from either side shows on both.
    ASSERT_FALSE(frm.shell.flSoundBlock.load());
    frm.ToolBtn_SoundBlock->trigger();
    EXPECT_TRUE(frm.shell.flSoundBlock.load());
    EXPECT_TRUE(frm.Menu_AlarnSndBlock->isChecked());
    EXPECT_TRUE(frm.ToolBtn_SoundBlock->isChecked());
    EXPECT_EQ(frm.ToolBtn_SoundBlock->toolTip(), QStringLiteral("Разблокировать звук"));
    EXPECT_TRUE(alarm->SoundBlockBtn->autoRaise());
    alarm->SoundBlockBtn->click();
    EXPECT_FALSE(frm.shell.flSoundBlock.load());
    EXPECT_FALSE(frm.Menu_AlarnSndBlock->isChecked());
    EXPECT_FALSE(frm.ToolBtn_SoundBlock->isChecked());
    EXPECT_EQ(frm.ToolBtn_SoundBlock->toolTip(), QStringLiteral("Заблокировать звук"));
    frm.Menu_AlarnSndBlock->trigger();
    EXPECT_TRUE(frm.shell.flSoundBlock.load());
    EXPECT_TRUE(frm.ToolBtn_SoundBlock->isChecked());

    // Acknowledge from the tool bar with an ended alarm and a long alarm time-out: Yes removes it.
    frm.shell.settings.IniData.AlarmTimeout = 100000;
    AlarmWireEntry ended;
    ended.numzs = 3;
    ended.typeeq = 1;
    ended.numeq = 1;
    ended.type = 4;
    ended.seta = 4;
    ended.alarmdesc = QStringLiteral("Неисправность синтезатора");
    ASSERT_TRUE(alarms.raise(ended));
    ASSERT_TRUE(pump([&] { return frm.AlarmData.find({3, 1, 1, 4}) != nullptr; }));
    ASSERT_TRUE(alarms.clear({3, 1, 1, 4}));
    ASSERT_TRUE(pump([&] {
        const ALARM_DATA *a = frm.AlarmData.find({3, 1, 1, 4});
        return a && a->e_utime != 0;
    }));
    MessageBoxSeam::reset();
    MessageBoxSeam::setNextAnswer(IDYES);
    frm.ToolBtn_AlarmSound->trigger();
    ASSERT_EQ(MessageBoxSeam::shown().size(), 1);
    EXPECT_EQ(MessageBoxSeam::shown().front().text,
              QStringLiteral("Вы хотите удалить все неактивные аварийные события?"));
    EXPECT_TRUE(pump([&] { return frm.AlarmData.find({3, 1, 1, 4}) == nullptr; }));

    // Refresh asks for the alarm table again. Asked before the alarm above was raised, the table
    // could be built without it and arrive after its event, taking it away again.
    const std::size_t from = sim.requests().size();
    frm.ToolBtn_AlarmsRefresh->trigger();
    EXPECT_TRUE(sim.waitForCode(103, 5000, from));

    // The poll button: hint and menu follow the timer.
    const bool running = frm.EquipCheckTmr.isActive();
    frm.ToolBtn_Update->trigger();
    EXPECT_EQ(frm.EquipCheckTmr.isActive(), !running);
    frm.ToolBtn_Update->trigger();
    EXPECT_EQ(frm.EquipCheckTmr.isActive(), running);
    for (int i = 0; i < 2; ++i) {
        frm.ToolBtn_Update->trigger();
        const bool on = frm.EquipCheckTmr.isActive();
        EXPECT_EQ(frm.ToolBtn_Update->isChecked(), on);
        EXPECT_EQ(frm.Request_On->isChecked(), on);
        EXPECT_EQ(frm.Request_Off->isChecked(), !on);
        EXPECT_EQ(frm.ToolBtn_Update->toolTip(),
                  on ? QStringLiteral("Опрос состояния включен") : QStringLiteral("Опрос состояния выключен"));
    }

    // "Инструменты": the types item only for an administrator in the extended mode (an operator here).
    frm.N59Click();
    EXPECT_FALSE(frm.Menu_Types->isVisible());
    frm.ClockImgDblClick();
    frm.N59Click();
    EXPECT_FALSE(frm.Menu_Types->isVisible());

    // "Архивы" and "Архив диагностики" select the archive diagnostics node.
    for (QAction *command : {frm.ToolBtn_ArhDiag, frm.Menu_DiagArh}) {
        frm.TreeFrm->NetworkTree->setCurrentIndex(QModelIndex());
        command->trigger();
        const NetworkTreeModel &tree = frm.TreeFrm->treeModel();
        const NetNode *selected = tree.node(tree.idOf(frm.TreeFrm->NetworkTree->currentIndex()));
        ASSERT_TRUE(selected) << command->objectName().toStdString();
        EXPECT_EQ(selected->image, IMG_ARH_DIAG);
    }

    // "Активная подсказка".
    EXPECT_TRUE(frm.shell.flActiveHint);
    frm.N12->trigger();
    EXPECT_FALSE(frm.shell.flActiveHint);
    EXPECT_FALSE(frm.N12->isChecked());
    frm.N12->trigger();
    EXPECT_TRUE(frm.shell.flActiveHint);

    // "Выйти" asks; No keeps the window.
    frm.show();
    MessageBoxSeam::reset();
    MessageBoxSeam::setNextAnswer(IDNO);
    frm.Menu_Quit->trigger();
    ASSERT_EQ(MessageBoxSeam::shown().size(), 1);
    EXPECT_TRUE(frm.isVisible());
    state.flClosing = true;
}

TEST_F(ViewsE2E, SchemeSwitchColoursEveryWindowAndTheMainFontNeedsASize)
{
    TransportState state;
    TMainFrm frm(state, hooks());
    ASSERT_TRUE(state.flLoaded.load());
    frm.show();
    MainSettings &s = frm.shell.settings;
    ASSERT_TRUE(s.OwnerDraw);
    const QColor scheme(int(s.OwnerDrColor & 0xFF), int((s.OwnerDrColor >> 8) & 0xFF),
                        int((s.OwnerDrColor >> 16) & 0xFF));
    const QPalette system = QApplication::palette();
    TAlarmFrm *alarm = frm.AlarmFrm;
    const auto face = [](const QWidget *w) { return w->palette().color(QPalette::Window); };
    const auto base = [](const QWidget *w) { return w->palette().color(QPalette::Base); };
    EXPECT_EQ(face(frm.Pnl_Client), scheme);
    EXPECT_EQ(face(alarm), scheme);

    // A double click on the main tool bar switches the scheme off: the system's colours; the
    // dispatcher runs again afterwards.
    QMouseEvent dbl(QEvent::MouseButtonDblClick, QPointF(2, 2), QPointF(2, 2), Qt::LeftButton, Qt::LeftButton,
                    Qt::NoModifier);
    QCoreApplication::sendEvent(frm.ToolBar_Main, &dbl);
    EXPECT_FALSE(s.OwnerDraw);
    EXPECT_TRUE(frm.ReadTimer.isActive());
    for (QWidget *w : {frm.Pnl_Client, frm.Pnl_Alarm, frm.Pnl_Tree, static_cast<QWidget *>(alarm),
                       static_cast<QWidget *>(frm.TreeFrm.data())})
        EXPECT_EQ(face(w), system.color(QPalette::Button)) << w->objectName().toStdString();
    for (QWidget *w : {static_cast<QWidget *>(alarm->AlarmListView), static_cast<QWidget *>(frm.TreeFrm->NetworkTree),
                       static_cast<QWidget *>(frm.TreeFrm->TypeTree)})
        EXPECT_EQ(base(w), system.color(QPalette::Base)) << w->objectName().toStdString();
    shot(&frm, "scheme_off");
    QCoreApplication::sendEvent(frm.ToolBar_Main, &dbl);
    EXPECT_TRUE(s.OwnerDraw);
    for (QWidget *w : {frm.Pnl_Client, frm.Pnl_Alarm, frm.Pnl_Tree, static_cast<QWidget *>(alarm),
                       static_cast<QWidget *>(frm.TreeFrm.data())})
        EXPECT_EQ(face(w), scheme) << w->objectName().toStdString();
    EXPECT_EQ(base(frm.TreeFrm->NetworkTree), scheme);

    // The main font: size 0 changes nothing; a size sets the labels, the name panel keeps its style.
    const QFont before = frm.CriticalLbl->font();
    s.MainWin.MainFontSize = 0;
    frm.ApplyMainFont();
    EXPECT_EQ(frm.CriticalLbl->font(), before);
    s.MainWin.MainFont = QStringLiteral("Arial");
    s.MainWin.MainFontSize = 14;
    s.MainWin.MainFontBold = 1;
    frm.ApplyMainFont();
    EXPECT_EQ(frm.CriticalLbl->font().pointSize(), 14);
    EXPECT_TRUE(frm.CriticalLbl->font().bold());
    EXPECT_EQ(frm.StatusPnl->MsgNamePnl->font().pointSize(), 14);
    state.flClosing = true;
}

TEST_F(ViewsE2E, BarGradientBrightensAboveAndDarkensBelowTheMiddle)
{
    QImage image(20, 24, QImage::Format_RGB32);
    image.fill(Qt::black);
    {
        QPainter p(&image);
        TMainFrm::DrawBarGradient(p, image.rect(), qRgb(100, 100, 100), true);
    }
    const int mid = 12;
    // Lighter the further up from the middle, darker the further down.
    EXPECT_GT(qRed(image.pixel(10, 1)), qRed(image.pixel(10, mid - 4)));
    EXPECT_GT(qRed(image.pixel(10, 1)), 100);
    EXPECT_LT(qRed(image.pixel(10, 22)), 100);
}

} // namespace

namespace {

TEST_F(ViewsE2E, LayoutAndCurrentProjectSurviveARestart)
{
    QString profile;
    {
        TransportState state;
        TMainFrm frm(state, hooks());
        ASSERT_TRUE(state.flLoaded.load());
        frm.show();
        profile = frm.shell.settings.MainWin.RegistryRoot;
        frm.ToolBtn_Child->trigger();
        frm.ToolBtn_Tree->trigger();
        ASSERT_TRUE(frm.AlarmFrm->isWindow());
        const QRect floating = frm.AlarmFrm->geometry();
        MessageBoxSeam::setNextAnswer(IDYES);
        EXPECT_TRUE(frm.close());
        const RegistryIniFile reg(profile);
        EXPECT_EQ(reg.readInteger(QStringLiteral("MainWin"), QStringLiteral("ChildInClient"), 1), 0);
        EXPECT_EQ(reg.readInteger(QStringLiteral("MainWin"), QStringLiteral("MsgLeft"), 0), floating.x());
        // The maker key keeps the profile as the current project.
        const QString maker = profile.left(profile.lastIndexOf(QLatin1Char('\\')));
        const RegistryIniFile makerKey(maker);
        EXPECT_EQ(makerKey.readString(QString(), QStringLiteral("CurrentProject"), QString()),
                  profile.mid(profile.lastIndexOf(QLatin1Char('\\')) + 1));
    }
    MessageBoxSeam::reset();
    TransportState state;
    TMainFrm frm(state, hooks());
    ASSERT_TRUE(state.flLoaded.load());
    const TMainWin &mw = frm.shell.settings.MainWin;
    EXPECT_EQ(mw.ChildInClient, 0);
    EXPECT_EQ(mw.ChildMsgInClient, 0);
    EXPECT_TRUE(frm.ToolBtn_Child->isChecked());
    EXPECT_TRUE(frm.AlarmFrm->isWindow());
    EXPECT_TRUE(frm.AlarmFrm->windowFlags() & Qt::WindowStaysOnTopHint);
    // The tree panel is not kept: it is shown again.
    EXPECT_EQ(mw.TreeVisible, 1);
    EXPECT_TRUE(frm.ToolBtn_Tree->isChecked());
    state.flClosing = true;
}

// A place saved on a screen that is gone (a monitor removed, a smaller resolution): the main
// window opens on the screen, at its saved size where that fits.
TEST_F(ViewsE2E, TheMainWindowSavedOffTheScreenOpensOnIt)
{
    QString profile;
    {
        TransportState state;
        TMainFrm frm(state, hooks());
        ASSERT_TRUE(state.flLoaded.load());
        profile = frm.shell.settings.MainWin.RegistryRoot;
        state.flClosing = true;
    }
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    const QSize size(screen.width() / 2, screen.height() / 2);
    {
        RegistryIniFile reg(profile);
        reg.writeBool(QStringLiteral("MainWin"), QStringLiteral("Maximize"), false);
        reg.writeInteger(QStringLiteral("MainWin"), QStringLiteral("X"), 3000);
        reg.writeInteger(QStringLiteral("MainWin"), QStringLiteral("Y"), 2000);
        reg.writeInteger(QStringLiteral("MainWin"), QStringLiteral("W"), size.width());
        reg.writeInteger(QStringLiteral("MainWin"), QStringLiteral("H"), size.height());
    }
    TransportState state;
    TMainFrm frm(state, hooks());
    ASSERT_TRUE(state.flLoaded.load());
    frm.show();
    QCoreApplication::processEvents();
    ASSERT_EQ(frm.shell.settings.MainWin.X, 3000);
    EXPECT_FALSE(frm.isMaximized());
    EXPECT_TRUE(screen.contains(frm.geometry())) << frm.geometry().x() << "," << frm.geometry().y();
    EXPECT_EQ(frm.geometry().size(), size);
    state.flClosing = true;
}

TEST(TimeModeLabel, ServerTimeZonesAndAnUnreadableZone)
{
    struct Case
    {
        bool gmt;
        bool known;
        int bias;
        const char *label;
    };
    const Case cases[] = {
        {true, true, -180, "Время: UTC"},  {false, true, -180, " (UTC+3:00)"}, {false, true, -330, " (UTC+5:30)"},
        {false, true, 240, " (UTC-4:00)"}, {false, true, 0, " (UTC+0:00)"},    {false, false, 0, "Время: undef."},
    };
    for (const Case &c : cases)
        EXPECT_EQ(TMainFrm::timeModeLabel(c.gmt, c.known, c.bias), QString::fromUtf8(c.label)) << c.label;
}

// The demo network with its first station only.
class OneStationE2E : public test::AlarmWorkstationE2E
{
protected:
    void installServer() override
    {
        const QList<int32_t> stations = network.stations();
        for (int32_t s : stations.mid(1))
            network.removeStation(s);
        test::AlarmWorkstationE2E::installServer();
    }
};

TEST_F(OneStationE2E, EverythingIsDockedAndTheNetworksControlsAreHidden)
{
    TransportState state;
    TMainFrm frm(state, hooks());
    ASSERT_TRUE(state.flLoaded.load());
    ASSERT_EQ(network.stations().size(), 1);
    frm.show();
    const TMainWin &mw = frm.shell.settings.MainWin;
    EXPECT_EQ(mw.ChildInClient, 1);
    EXPECT_EQ(frm.AlarmFrm->parentWidget(), frm.Pnl_Alarm);
    EXPECT_EQ(frm.KartaFrm->parentWidget(), frm.Pnl_Client);
    for (QAction *a : {frm.ToolBtn_Child, frm.ToolBtn_MapBig, frm.ToolBtn_MapSmall, frm.ToolBtn_Up, frm.ToolBtn_Dn,
                       frm.ToolBtn_Objects, frm.Menu_ModePnl, frm.Menu_EqTreePnl, frm.SubMenuStation->menuAction(),
                       frm.Menu_CurntSttn})
        EXPECT_FALSE(a->isVisible()) << a->objectName().toStdString();
    // The tree panel went through its button.
    EXPECT_FALSE(frm.Pnl_Tree->isVisible());
    EXPECT_EQ(mw.TreeVisible, 0);
    EXPECT_FALSE(frm.ToolBtn_Tree->isChecked());
    state.flClosing = true;
}

} // namespace

namespace {

TEST_F(ViewsE2E, ClosingTheLoadingWindowAsksThroughTheWaitingWindowWithNoAsDefault)
{
    // The stations' configurations are held back so that the loading window stays up.
    std::atomic<bool> hold{true};
    network.setWithhold([&hold](const sim::ReceivedRequest &r) { return hold.load() && r.code == 26; });
    QList<MsgRequest> asked;
    bool stayed = false;
    beforeLogin = [&](TMainFrm &frm) {
        auto *timer = new QTimer(&frm);
        timer->setInterval(10);
        QObject::connect(timer, &QTimer::timeout, &frm, [&, timer] {
            TIdentifyFrm *w = frm.Session->IdentifyFrm;
            const int32_t loading = frm.shell.LoadState.load();
            if (!w || w->LoadingMode != 1 || !w->isVisible() || loading == 0 || loading == 7 || !frm.hasClientThread())
                return;
            timer->stop();
            MessageBoxSeam::reset();
            MessageBoxSeam::setNextAnswer(IDNO);
            w->close();
            asked = MessageBoxSeam::shown();
            stayed = w->isVisible() && !frm.transport().flClosing.load();
            hold = false;
        });
        timer->start();
    };
    TransportState state;
    TMainFrm frm(state, hooks());
    ASSERT_EQ(asked.size(), 1) << state.flLoaded.load() << frm.terminated() << frm.closingAtStart();
    EXPECT_EQ(asked.front().text, QStringLiteral("Вы хотите прекратить работу приложения?"));
    EXPECT_EQ(asked.front().caption, QStringLiteral("Ожидание ответа..."));
    EXPECT_EQ(asked.front().buttons, int(MB_YESNO));
    EXPECT_EQ(asked.front().defaultButton, int(IDNO));
    // Нет: the loading goes on to its end.
    EXPECT_TRUE(stayed);
    EXPECT_TRUE(state.flLoaded.load());
    EXPECT_FALSE(frm.terminated());
    state.flClosing = true;
}

} // namespace
