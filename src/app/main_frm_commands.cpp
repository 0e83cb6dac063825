// The main window's menus and the commands of its tool bar: the alarm lists and sound, the state
// poll, the tools menu, the help file and the about box.

#include "alarms/ui/alarm.h"
#include "app/main_frm.h"
#include "model/ui/tree.h"
#include "platform/launch.h"
#include "platform/msgbox.h"
#include "transport/messages.h"
#include "views/ui/about.h"

#include <QDir>
#include <QFileInfo>
#include <QMenu>
#include <QMenuBar>
#include <QTabWidget>
#include <QToolBar>

namespace duve {

namespace {

// Appends a named action at the end of the menu; it is checkable only when asked, so plain
// commands never hold a check mark.
QAction *commandItem(QMenu *menu, const char *name, const QString &text, bool checkable = false)
{
    QAction *a = menu->addAction(text);
    a->setObjectName(QLatin1String(name));
    a->setCheckable(checkable);
    return a;
}

} // namespace

// The menus and tool buttons of this window's own commands; the map, settings and satellite link
// entries are added by their windows' set-up.
void TMainFrm::buildCommands()
{
    // "Сервис".
    QMenu *service = findChild<QMenu *>(QStringLiteral("ServiceMenu"));
    // Built by hand rather than with commandItem because it must go first in the menu, not at its
    // end.
    Menu_UserReg = new QAction(QStringLiteral("Подключиться"), this);
    Menu_UserReg->setObjectName(QStringLiteral("Menu_UserReg"));
    // value(0) gives a null pointer when the service menu is still empty, and insertAction then
    // appends, so the connect item comes first either way.
    service->insertAction(service->actions().value(0), Menu_UserReg);
    connect(Menu_UserReg, &QAction::triggered, this, [this] { ToolBtn_UserClick(); });
    service->addSeparator();
    Menu_Quit = commandItem(service, "Menu_Quit", QStringLiteral("Выйти"));
    connect(Menu_Quit, &QAction::triggered, this, [this] { Menu_QuitClick(); });

    // "Вид": the panel toggles and the active hint.
    QMenu *view = ViewMenu;
    // The anchor is taken before any toggle is added, so each toggle lands ahead of the menu's
    // earlier items yet after the toggles before it: with [A], inserting X then Y before A gives
    // [X, Y, A].
    QAction *first = view->actions().value(0);
    const auto toggle = [&](const char *name, const QString &text, bool checked) {
        auto *a = new QAction(text, this);
        a->setObjectName(QLatin1String(name));
        a->setCheckable(true);
        a->setChecked(checked);
        view->insertAction(first, a);
        return a;
    };
    Menu_ModePnl = toggle("Menu_ModePnl", QStringLiteral("Привязка"), false);
    Menu_EqTreePnl = toggle("Menu_EqTreePnl", QStringLiteral("Структурное дерево"), true);
    Menu_AlarmPnl = toggle("Menu_AlarmPnl", QStringLiteral("Тревожные события"), true);
    Menu_ProptyPnl = toggle("Menu_ProptyPnl", QStringLiteral("Параметры объекта"), true);
    // The object-parameters toggle is made, checked and connected like the others but kept out of
    // sight.
    Menu_ProptyPnl->setVisible(false);
    Menu_NavTPnl = toggle("Menu_NavTPnl", QStringLiteral("Навигационная панель"), true);
    Menu_StatusPnl = toggle("Menu_StatusPnl", QStringLiteral("Панель статуса"), true);
    view->insertSeparator(first);
    // Starts checked; afterwards N12Click sets the check from shell.flActiveHint.
    N12 = toggle("N12", QStringLiteral("Активная подсказка"), true);
    view->insertSeparator(first);
    connect(Menu_ModePnl, &QAction::triggered, this, [this] { Menu_ModePnlClick(); });
    connect(Menu_EqTreePnl, &QAction::triggered, this, [this] {
        // An exception from the tree or property panel toggle is swallowed here so it never leaves
        // the Qt slot.
        try {
            ToolBtn_TreeClick();
        } catch (...) {
        }
    });
    connect(Menu_AlarmPnl, &QAction::triggered, this, [this] { ToolBtn_AlarmClick(); });
    connect(Menu_ProptyPnl, &QAction::triggered, this, [this] {
        try {
            ToolBtn_PropertyClick();
        } catch (...) {
        }
    });
    connect(Menu_NavTPnl, &QAction::triggered, this, [this] { Menu_NavTPnlClick(); });
    connect(Menu_StatusPnl, &QAction::triggered, this, [this] { Menu_StatusPnlClick(); });
    connect(N12, &QAction::triggered, this, [this] { N12Click(); });

    // "Перейти": the archive diagnostics node.
    Menu_DiagArh = new QAction(QStringLiteral("Архив диагностики"), this);
    Menu_DiagArh->setObjectName(QStringLiteral("Menu_DiagArh"));
    N14->addAction(Menu_DiagArh);
    connect(Menu_DiagArh, &QAction::triggered, this, [this] { ToolBtn_ArhDiagClick(); });

    // "События".
    QMenu *events = new QMenu(QStringLiteral("События"), this);
    events->setObjectName(QStringLiteral("EventsMenu"));
    // Placed just before the poll menu in the menu bar rather than appended at its end.
    menuBar()->insertMenu(PollMenu->menuAction(), events);
    Menu_AlarnCur = commandItem(events, "Menu_AlarnCur", QStringLiteral("Текущие тревожные события"));
    Menu_AlarnDel = commandItem(events, "Menu_AlarnDel", QStringLiteral("Снятые тревожные события"));
    Menu_AlarnArh = commandItem(events, "Menu_AlarnArh", QStringLiteral("Архив тревожных событий"));
    Menu_CommndArh = commandItem(events, "Menu_CommndArh", QStringLiteral("Архив команд управления"));
    // All four items share one handler; the captured action tells it which alarm tab to bring
    // forward.
    for (QAction *a : {Menu_AlarnCur, Menu_AlarnDel, Menu_AlarnArh, Menu_CommndArh})
        connect(a, &QAction::triggered, this, [this, a] { Menu_AlarnCurClick(a); });
    events->addSeparator();
    // Checkable, but after each click its check is set again from the sound-block state rather
    // than left to Qt's own toggle.
    Menu_AlarnSndBlock = commandItem(events, "Menu_AlarnSndBlock", QStringLiteral("Блокировать"), true);
    Menu_AlarnSndNoCur = commandItem(events, "Menu_AlarnSndNoCur", QStringLiteral("Подтвердить"));
    Menu_AlarnUpdate = commandItem(events, "Menu_AlarnUpdate", QStringLiteral("Обновить"));
    connect(Menu_AlarnSndBlock, &QAction::triggered, this, [this] { Menu_AlarnSndBlockClick(); });
    connect(Menu_AlarnSndNoCur, &QAction::triggered, this, [this] { Menu_AlarnSndNoCurClick(); });
    connect(Menu_AlarnUpdate, &QAction::triggered, this, [this] { Menu_AlarnUpdateClick(); });

    // "Инструменты": the types (administrator's extended mode) and the time switch.
    N59 = new QMenu(QStringLiteral("Инструменты"), this);
    N59->setObjectName(QStringLiteral("N59"));
    menuBar()->addMenu(N59);
    Menu_Types = commandItem(N59, "Menu_Types", QStringLiteral("Типы оборудования"));
    connect(Menu_Types, &QAction::triggered, this, [this] { Menu_TypesClick(); });
    // The separator is kept as an action so N59Click can hide it together with the types item and
    // leave no stray line.
    Menu_TypesAfter = N59->addSeparator();
    Menu_TypesAfter->setObjectName(QStringLiteral("Menu_TypesAfter"));
    // The N1 submenu is taken out of the view menu and re-homed at the end of the tools menu.
    ViewMenu->removeAction(N1->menuAction());
    N59->addMenu(N1);
    // Visibility is recomputed each time the menu opens, so it follows the role and mode at that
    // moment; the direct call sets it before the first opening.
    connect(N59, &QMenu::aboutToShow, this, [this] { N59Click(); });
    N59Click();

    // "?".
    QMenu *help = menuBar()->addMenu(QStringLiteral("?"));
    help->setObjectName(QStringLiteral("HelpMenu"));
    Menu_Help = commandItem(help, "Menu_Help", QStringLiteral("Помощь"));
    N9 = commandItem(help, "N9", QStringLiteral("О себе..."));
    connect(Menu_Help, &QAction::triggered, this, [this] { Menu_HelpClick(); });
    connect(N9, &QAction::triggered, this, [this] { N9Click(); });

    // The tool bar's alarm and poll buttons.
    ToolBar_Main->addSeparator();
    // Appends a named action to the main tool bar, with a hint and an optional check state.
    const auto button = [this](const char *name, const QString &text, const QString &hint, bool checkable) {
        QAction *a = ToolBar_Main->addAction(text);
        a->setObjectName(QLatin1String(name));
        a->setToolTip(hint);
        a->setCheckable(checkable);
        return a;
    };
    ToolBtn_AlarmsRefresh = button("ToolBtn_AlarmsRefresh", QStringLiteral("Обновить"),
                                   QStringLiteral("Обновить тревожные события"), false);
    ToolBtn_SoundBlock =
        button("ToolBtn_SoundBlock", QStringLiteral("Звук"), QStringLiteral("Отключить звук совсем"), true);
    ToolBtn_AlarmSound = button("ToolBtn_AlarmSound", QStringLiteral("Подтвердить"),
                                QStringLiteral("Подтвердить текущие аварийные сообщения"), false);
    // Its check and hint are rewritten from the poll timer's state by ToolBtn_UpdateClick.
    ToolBtn_Update = button("ToolBtn_Update", QStringLiteral("Опрос"), QStringLiteral("Опрос состояния включен"), true);
    connect(ToolBtn_AlarmsRefresh, &QAction::triggered, this, [this] { Menu_AlarnUpdateClick(); });
    connect(ToolBtn_SoundBlock, &QAction::triggered, this, [this] { ToolBtn_SoundBlockClick(); });
    connect(ToolBtn_AlarmSound, &QAction::triggered, this, [this] { ToolBtn_AlarmSoundClick(); });
    connect(ToolBtn_Update, &QAction::triggered, this, [this] { ToolBtn_UpdateClick(); });
    // The poll menu's items keep the button with them.
    connect(Request_On, &QAction::triggered, this, [this] { ToolBtn_Update->setChecked(true); });
    connect(Request_Off, &QAction::triggered, this, [this] { ToolBtn_Update->setChecked(false); });
}

void TMainFrm::Menu_QuitClick()
{
    close();
}

// Nothing happens until the alarm window exists; any sender other than the current, removed and
// archive alarm items, which here means the command-archive item, selects the maintenance sheet.
void TMainFrm::Menu_AlarnCurClick(QAction *sender)
{
    try {
        if (!AlarmFrm || !sender)
            return;
        QWidget *sheet = sender == Menu_AlarnCur   ? AlarmFrm->AlarmCurSheet
                         : sender == Menu_AlarnDel ? AlarmFrm->AlarmToArhivSht
                         : sender == Menu_AlarnArh ? AlarmFrm->AlarmArhivSheet
                                                   : AlarmFrm->MaintncSheet;
        QTabWidget *tabs = AlarmFrm->AlarmMsgTabCntrl;
        // A missing sheet, or one already on top, leaves the tabs untouched.
        if (!sheet || tabs->currentWidget() == sheet)
            return;
        tabs->setCurrentWidget(sheet);
    } catch (...) {
    }
}

void TMainFrm::Menu_AlarnSndBlockClick()
{
    try {
        // With the alarm window open, its own button does the work; without it, this path only
        // ever sets the flag and never clears it, and either way the item's check is then re-read
        // from the flag.
        if (AlarmFrm)
            AlarmFrm->SoundBlockBtnClick();
        else
            shell.flSoundBlock = true;
        Menu_AlarnSndBlock->setChecked(shell.flSoundBlock.load());
    } catch (...) {
    }
}

void TMainFrm::Menu_AlarnSndNoCurClick()
{
    try {
        if (AlarmFrm)
            AlarmFrm->AlarmSoundBtnClick();
    } catch (...) {
    }
}

void TMainFrm::Menu_AlarnUpdateClick()
{
    try {
        if (AlarmFrm)
            AlarmFrm->QueryBtnClick();
    } catch (...) {
    }
}

// Keeps the menu item and the tool button showing the same block state; only the button gets the
// hint.
void TMainFrm::showSoundBlock(bool blocked, const QString &hint)
{
    Menu_AlarnSndBlock->setChecked(blocked);
    ToolBtn_SoundBlock->setChecked(blocked);
    ToolBtn_SoundBlock->setToolTip(hint);
}

void TMainFrm::ToolBtn_SoundBlockClick()
{
    try {
        // The alarm window's own button does it and tells this window back.
        if (AlarmFrm) {
            AlarmFrm->SoundBlockBtnClick();
            return;
        }
        // Toggles the flag and re-reads it: false becomes true, so the button is checked and its
        // hint is the sSndUnBlk text.
        shell.flSoundBlock = !shell.flSoundBlock.load();
        const bool blocked = shell.flSoundBlock.load();
        showSoundBlock(blocked, blocked ? msgText(MsgId::sSndUnBlk) : msgText(MsgId::sSndBlk));
    } catch (...) {
        // Errors are logged only once loading is done and the program is not closing, so start-up
        // and shutdown failures pass silently.
        if (!m_transport.flClosing.load() && m_transport.flLoaded.load())
            m_log->line(LOG_ERROR, QStringLiteral("Error TMainFrm::SoundBlockBtnClick..."));
    }
}

void TMainFrm::ToolBtn_AlarmSoundClick()
{
    // The alarm window's acknowledge: its Yes ages the ended alarms fully, whatever AlarmTimeout is.
    try {
        if (AlarmFrm)
            AlarmFrm->AlarmSoundBtnClick();
    } catch (...) {
        if (!m_transport.flClosing.load() && m_transport.flLoaded.load())
            m_log->line(LOG_ERROR, QStringLiteral("Error TMainFrm::AlarmSoundBtnClick..."));
    }
}

void TMainFrm::ToolBtn_UpdateClick()
{
    try {
        // Flips the poll timer; the lines after read the timer's state back instead of trusting
        // the button's own check, so the button, its hint and the poll menu items agree.
        if (EquipCheckTmr.isActive())
            EquipCheckTmr.stop();
        else
            EquipCheckTmr.start();
        const bool on = EquipCheckTmr.isActive();
        ToolBtn_Update->setChecked(on);
        // When on, the empty insert gives "Опрос состояния включен"; when off, the inserted letter
        // gives "...выключен".
        ToolBtn_Update->setToolTip(QStringLiteral("Опрос состояния в") + (on ? QString() : QStringLiteral("ы")) +
                                   QStringLiteral("ключен"));
        // The two poll menu items are set as opposites, so only one is checked at a time.
        Request_On->setChecked(on);
        Request_Off->setChecked(!on);
    } catch (...) {
    }
}

void TMainFrm::N59Click()
{
    // The types item shows only for role 1 in extended mode, and its trailing separator follows
    // it.
    Menu_Types->setVisible(m_transport.UserRole.load() == 1 && extendedMode());
    Menu_TypesAfter->setVisible(Menu_Types->isVisible());
}

void TMainFrm::Menu_HelpClick()
{
    try {
        // The help file is looked for under the start folder by its fixed name.
        const QString path = QDir(shell.StartFolder).filePath(QStringLiteral("АРМ оператора DUvE.chm"));
        // isFile is false both for a missing path and for a directory, so either case falls to the
        // notice below, which names the path with the platform's separators.
        if (QFileInfo(path).isFile()) {
            // Opened by the desktop's viewer for the file; no shell takes the path.
            LaunchRequest r;
            r.url = QUrl::fromLocalFile(path);
            LaunchSeam::start(r);
            return;
        }
        MsgRequest box;
        box.text = QStringLiteral("Отсутствует файл помощи:\n") + QDir::toNativeSeparators(path);
        box.caption = msgText(MsgId::sAtten);
        box.icon = MsgIcon::Information;
        MessageBoxSeam::show(box);
    } catch (...) {
    }
}

void TMainFrm::N9Click()
{
    try {
        // A fresh box is made for each opening, run modally, then deleted and the pointer cleared,
        // so none outlives its dialog.
        if (!AboutFrm)
            AboutFrm = new TAboutFrm(this);
        AboutFrm->exec();
        delete AboutFrm.data();
        AboutFrm = nullptr;
    } catch (...) {
    }
}

void TMainFrm::N12Click()
{
    // The flag is the source: after the flip the item's check is set from it rather than from the
    // click.
    shell.flActiveHint = !shell.flActiveHint;
    N12->setChecked(shell.flActiveHint);
}

} // namespace duve
