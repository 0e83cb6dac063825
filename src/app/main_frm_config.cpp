// The settings dialog in the main window: its making and wiring, the "Настройки" menu, the two
// settings tool buttons with their menus and the log picture's shortcut.

#include "app/main_frm.h"

#include "alarms/ui/alarm.h"
#include "app/statusbar.h"
#include "archive/arhquery.h"
#include "control/ui/param_frm.h"
#include "main/my_data.h"
#include "main/users.h"
#include "model/ui/tree.h"
#include "settings/ui/config.h"
#include "settings/ui/config_users.h"
#include "transport/ui/session.h"
#include "views/ui/myTileMap.h"
#include "views/ui/wait.h"

#include <QDir>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QToolBar>
#include <QToolButton>

namespace duve {

namespace {

// One settings page: the name and caption of its ConfigMenu item, the name and caption of its
// "Настройки" item if it has one, and the page number both items carry as data.
struct ConfigItem
{
    const char *config;  // ConfigMenu's item
    const char *caption; // its caption
    const char *menu;    // the "Настройки" item, or none
    const char *menuCaption;
    int page;
};

// Row order is menu order, and the first row supplies the first tool button's initial item; only
// the palette row has no "Настройки" item, so it is reached from the tool button's menu alone.
constexpr ConfigItem kConfigItems[] = {
    {"Config_TMI", "Телеметрические графики", "Menu_SetDiag", "ТМИ параметры...", PAGE_TMI},
    {"Config_Sound", "Аварийная сигнализация", "Menu_SetSound", "Тревожная сигнализация...", PAGE_SOUND},
    {"Config_Arhiv", "Архив тревожных событий", "Menu_SetAlrmArh", "Архив аварий...", PAGE_ARHIV},
    {"Config_Filtr", "Фильтр текущих событий", "Menu_SetFiltrAlrm", "Фильтр текущих аварий...", PAGE_FILTR},
    {"Config_Mask", "Маскирование событий", "Menu_MaskAlrm", "Маски текущих аварий...", PAGE_MASK},
    {"Config_Command", "Архив команд", "Menu_SetCommndArh", "Архив команд...", PAGE_COMMND},
    {"Config_Report", "Протоколирование", "Menu_SetProtcl", "Протокол приложения...", PAGE_LOG},
    {"Config_Color", "Настройка палитры", nullptr, nullptr, PAGE_COLOR},
};

} // namespace

void TMainFrm::buildConfigCommands()
{
    Menu_Set = menuBar()->addMenu(QStringLiteral("Настройки"));
    Menu_Set->setObjectName(QStringLiteral("Menu_Set"));
    connect(Menu_Set, &QMenu::aboutToShow, this, [this] { Menu_SetClick(); });
    ConfigMenu = new QMenu(this);
    ConfigMenu->setObjectName(QStringLiteral("ConfigMenu"));
    // Remembers the first row's item for the tool button below; it is set once and later rows
    // leave it alone.
    QAction *firstConfig = nullptr;
    for (const ConfigItem &p : kConfigItems) {
        QAction *item = ConfigMenu->addAction(QString::fromUtf8(p.caption));
        item->setObjectName(QLatin1String(p.config));
        // The page number travels as the action's data and is read back with data().toInt() when
        // the page is opened.
        item->setData(p.page);
        connect(item, &QAction::triggered, this, [this, item] { Config_TMIClick(item); });
        if (!firstConfig)
            firstConfig = item;
        // A row without a menu name gets a ConfigMenu item only.
        if (!p.menu)
            continue;
        QAction *m = Menu_Set->addAction(QString::fromUtf8(p.menuCaption));
        m->setObjectName(QLatin1String(p.menu));
        m->setData(p.page);
        connect(m, &QAction::triggered, this, [this, m] { Menu_SetDiagClick(m); });
    }
    // findChild finds the items because addAction parents each new action to the menu; a name
    // missing from the table would give a null pointer.
    const auto byName = [this](const char *name) { return Menu_Set->findChild<QAction *>(QLatin1String(name)); };
    Menu_SetDiag = byName("Menu_SetDiag");
    Menu_SetSound = byName("Menu_SetSound");
    Menu_SetAlrmArh = byName("Menu_SetAlrmArh");
    Menu_SetFiltrAlrm = byName("Menu_SetFiltrAlrm");
    Menu_MaskAlrm = byName("Menu_MaskAlrm");
    Menu_SetCommndArh = byName("Menu_SetCommndArh");
    Menu_SetProtcl = byName("Menu_SetProtcl");
    Menu_Set->addSeparator();
    // These three carry no page data, so Menu_SetDiagClick tells them apart by pointer.
    const auto adminMenuItem = [this](const char *name, const QString &caption) {
        QAction *m = Menu_Set->addAction(caption);
        m->setObjectName(QLatin1String(name));
        connect(m, &QAction::triggered, this, [this, m] { Menu_SetDiagClick(m); });
        return m;
    };
    Menu_UserCfg = adminMenuItem("Menu_UserCfg", QStringLiteral("Пользователи..."));
    Menu_Channel = adminMenuItem("Menu_Channel", QStringLiteral("Спутниковые тракты..."));
    Menu_Scripts = adminMenuItem("Menu_Scripts", QStringLiteral("Скрипты..."));

    ConfigAdminMenu = new QMenu(this);
    ConfigAdminMenu->setObjectName(QStringLiteral("ConfigAdminMenu"));
    Admin_User = ConfigAdminMenu->addAction(QStringLiteral("Пользователи"));
    Admin_User->setObjectName(QStringLiteral("Admin_User"));
    Admin_Channel = ConfigAdminMenu->addAction(QStringLiteral("Спутниковые тракты"));
    Admin_Channel->setObjectName(QStringLiteral("Admin_Channel"));
    Admin_Scripts = ConfigAdminMenu->addAction(QStringLiteral("Скрипты"));
    Admin_Scripts->setObjectName(QStringLiteral("Admin_Scripts"));
    // Nothing shows the scripts item; the links item follows the network's link equipment.
    Admin_Scripts->setVisible(false);
    Admin_Scripts->setEnabled(false);
    Admin_Channel->setVisible(false);
    Admin_Channel->setEnabled(false);
    connect(Admin_User, &QAction::triggered, this, [this] { Admin_UserClick(Admin_User); });
    connect(Admin_Channel, &QAction::triggered, this, [this] { Admin_ChannelClick(Admin_Channel); });
    connect(Admin_Scripts, &QAction::triggered, this, [this] { Admin_ScriptsClick(Admin_Scripts); });

    ToolBar_Main->addSeparator();
    // The first tool button starts as the first table item, with ConfigMenu as its drop-down.
    ToolBtn_Config1 = ToolBar_Main->addAction(firstConfig->text());
    ToolBtn_Config1->setObjectName(QStringLiteral("ToolBtn_Config1"));
    ToolBtn_Config1->setToolTip(firstConfig->text());
    ToolBtn_Config1->setMenu(ConfigMenu);
    config1Item = firstConfig;
    connect(ToolBtn_Config1, &QAction::triggered, this, [this] { ToolBtn_Config1Click(); });
    ToolBtn_Config = ToolBar_Main->addAction(QStringLiteral("Пользователи"));
    ToolBtn_Config->setObjectName(QStringLiteral("ToolBtn_Config"));
    ToolBtn_Config->setToolTip(Admin_User->text());
    ToolBtn_Config->setMenu(ConfigAdminMenu);
    // configItem and config1Item record the last item picked, which a plain click on the button
    // repeats.
    configItem = Admin_User;
    connect(ToolBtn_Config, &QAction::triggered, this, [this] { ToolBtn_ConfigClick(); });
    // MenuButtonPopup splits each button: its body fires the action and its arrow opens the menu.
    for (QAction *a : {ToolBtn_Config1, ToolBtn_Config})
        if (auto *b = qobject_cast<QToolButton *>(ToolBar_Main->widgetForAction(a)))
            b->setPopupMode(QToolButton::MenuButtonPopup);
}

void TMainFrm::showLinkCommands()
{
    // Link commands appear only when some object type with the lowest bit of TypeFlags set has
    // objects; the same result drives both the admin item and the "Настройки" item.
    bool links = false;
    for (const ObjectTypePtr &t : model.ObjectTypeList)
        if (t && (t->TypeFlags & 1) && t->hasObjects())
            links = true;
    for (QAction *a : {Admin_Channel, Menu_Channel}) {
        a->setVisible(links);
        a->setEnabled(links);
    }
}

// Runs configFrmStep until it reports the dialog ready, finishing from whatever stage earlier
// calls reached; starting from nothing, it takes five calls.
TConfigFrm *TMainFrm::ensureConfigFrm()
{
    while (!configFrmStep()) {
    }
    return ConfigFrm;
}

// Builds the settings dialog one stage per call: stage 0 makes the host and an unfinished dialog,
// stages 1 to 3 add the scripts, chart and query, and links pages, and the last stage adds the
// users page, publishes ConfigFrm and resets. Only the last stage and an already-made dialog
// return true.
bool TMainFrm::configFrmStep()
{
    if (ConfigFrm)
        return true;
    if (m_configStep > 0 && !m_configBuilding)
        m_configStep = 0; // closed by the program while half made: made afresh
    TConfigFrm *frm = m_configBuilding;
    // Post-increment: the case run is the current stage, while the counter already names the next
    // one; case 0 breaks out to build the host below.
    switch (m_configStep++) {
    case 0:
        break;
    case 1:
        addScriptsPageTo(*frm);
        return false;
    case 2:
        addChartAndQueryPages(*frm);
        return false;
    case 3:
        addLinksPageTo(*frm);
        return false;
    default:
        frm->setLogTabVisible(extendedMode());
        addConfigUsersPage(*frm);
        ConfigFrm = frm;
        m_configBuilding = nullptr;
        m_configStep = 0;
        return true;
    }
    ConfigHost h;
    h.transport = &m_transport;
    h.log = m_log.get();
    h.settings = &shell.settings;
    h.model = &model;
    // Falls back to the process's current directory while no start folder is set.
    h.startDir = [this] { return shell.StartFolder.isEmpty() ? QDir::currentPath() : shell.StartFolder; };
    // Each call builds a fresh AwaitLink; its waiting window records the awaited request, takes
    // the title and stays on top, and nothing is shown while there is no waiting window.
    h.awaitLink = [this] {
        AwaitLink l;
        l.queue = queueLink();
        l.clientThread = [this] { return hasClientThread(); };
        l.showWaiting = [this](const Control &request, const QString &text) {
            if (!WaitingFrm)
                return;
            WaitingFrm->awaited = request;
            WaitingFrm->setWindowTitle(text);
            WaitingFrm->setWindowFlag(Qt::WindowStaysOnTopHint, true);
            WaitingFrm->show();
        };
        return l;
    };
    // Reads back the state that showLinkCommands gave the admin link item.
    h.linkCommandsShown = [this] { return Admin_Channel->isVisible() && Admin_Channel->isEnabled(); };
    h.showLogImg = [this](bool on) { LogImg->setVisible(on); };
    h.applyMainFont = [this] {
        ApplyMainFont();
        if (TreeFrm)
            TreeFrm->ApplyMainFont();
        if (AlarmFrm)
            AlarmFrm->ApplyMainFont();
        if (Paramtr_Frm)
            Paramtr_Frm->ApplyMainFont();
        // The tree's list may also hold the current parameter window; it is skipped there so its
        // font is applied once.
        if (TreeFrm)
            for (const QPointer<TParamtr_Frm> &w : TreeFrm->ParamtrFrmList)
                if (w && w != Paramtr_Frm)
                    w->ApplyMainFont();
    };
    h.recolorAlarmImages = [this](int entry, uint32_t oldColor, uint32_t newColor) {
        if (MyData)
            MyData->RecolorAlarmImages(entry, oldColor, newColor);
    };
    // The new icon goes to the alarm window when it exists, and always to this window.
    h.updateSeverityIcon = [this](int severity) {
        if (AlarmFrm)
            AlarmFrm->UpdateSeverityIcon(severity);
        UpdateSeverityIcon(severity);
    };
    h.refreshAlarms = [this] {
        if (AlarmFrm)
            AlarmFrm->QueryBtnClick();
    };
    // Every open window paints its states in the new colours at once.
    h.repaintViews = [this] {
        if (TreeFrm)
            TreeFrm->update();
        if (TreeFrm && TreeFrm->NetworkTree)
            TreeFrm->NetworkTree->viewport()->update();
        if (AlarmFrm)
            AlarmFrm->update();
        if (TreeFrm)
            for (const QPointer<TParamtr_Frm> &w : TreeFrm->ParamtrFrmList)
                if (w)
                    w->update();
        if (Paramtr_Frm)
            Paramtr_Frm->update();
    };
    // An index outside the image list, or no image data at all, yields an empty QVariant rather
    // than an icon.
    h.treeImage = [this](int image) -> QVariant {
        if (!MyData || image < 0 || image >= MyData->ImgLst_NetworkTree.count())
            return QVariant();
        return QIcon(QPixmap::fromImage(MyData->ImgLst_NetworkTree.image(image)));
    };
    h.recolorMarkers = [this] {
        if (KartaFrm)
            KartaFrm->RecolorMarkers();
    };
    h.stopArchiveReaders = [this] {
        if (archiveQueries)
            archiveQueries->stopAll();
    };
    // The alarm pages' hooks are added to the host before it is moved into the dialog, which is
    // made without a parent.
    connectAlarmPages(h);
    m_configBuilding = new TConfigFrm(std::move(h), nullptr);
    return false;
}

void TMainFrm::addConfigUsersPage(TConfigFrm &frm)
{
    UsersPageHost u;
    u.userList = &shell.UserList;
    u.data = MyData;
    u.setupDataSource = [this] {
        if (Session && Session->IdentifyFrm)
            Session->IdentifyFrm->SetupOdbcDataSource();
    };
    u.networkTree = [this]() -> const NetworkTreeModel * { return TreeFrm ? &TreeFrm->treeModel() : nullptr; };
    u.showToolsImage = [this](int image) -> QVariant {
        if (!MyData || image < 0 || image >= MyData->ImgList_ShowTools.count())
            return QVariant();
        return QIcon(QPixmap::fromImage(MyData->ImgList_ShowTools.image(image)));
    };
    UsersPage *page = addUsersPage(frm, std::move(u));
    // Hands the new page to userReplies when that exists.
    if (userReplies)
        userReplies->page = page;
}

// Runs as the menu opens: enabling follows the role and the admin menu items, and visibility
// follows the admin tool button, so with that button hidden the users, log, links and scripts
// items all vanish.
void TMainFrm::Menu_SetClick()
{
    const bool admin = m_transport.UserRole.load() == 1;
    Menu_UserCfg->setEnabled(admin);
    Menu_Scripts->setEnabled(Admin_Scripts->isEnabled());
    Menu_Channel->setEnabled(Admin_Channel->isEnabled());
    Menu_UserCfg->setVisible(ToolBtn_Config->isVisible());
    Menu_SetProtcl->setVisible(ToolBtn_Config->isVisible());
    Menu_Channel->setVisible(ToolBtn_Config->isVisible() && Admin_Channel->isVisible());
    Menu_Scripts->setVisible(ToolBtn_Config->isVisible() && Admin_Scripts->isVisible());
}

// Does nothing until the dialog exists. An administrator's users item goes through the admin tool
// button, and the links item opens its admin page directly; scripts select their admin page, the
// log item needs role 1 in extended mode, and other items open the operator page named in their
// data.
void TMainFrm::Menu_SetDiagClick(QAction *item)
{
    TConfigFrm *frm = ConfigFrm;
    if (!frm || !item)
        return;
    const bool admin = m_transport.UserRole.load() == 1;
    bool adminPages = false;
    if (item == Menu_UserCfg) {
        if (admin) {
            ToolBtn_ConfigClick();
            return;
        }
    } else if (item == Menu_Channel || item == Menu_Scripts) {
        if (admin && item == Menu_Channel) {
            // The links page: its entry asks the server for the link table.
            frm->showAdminPage(PAGE_CHANNELS);
            return;
        }
        if (admin) {
            frm->selectPage(frm->AdminPageCntrl, item == Menu_Channel ? PAGE_CHANNELS : PAGE_SCRIPTS);
            adminPages = true;
        }
    } else if (item == Menu_SetProtcl) {
        if (admin && extendedMode())
            frm->selectPage(frm->PageControl, PAGE_LOG);
    } else {
        frm->selectPage(frm->PageControl, item->data().toInt());
    }
    // Only one of the two page controls is shown: the admin one for scripts, the operator one
    // otherwise.
    frm->PageControl->setVisible(!adminPages);
    frm->AdminPageCntrl->setVisible(adminPages);
    // A hidden dialog enters its page as it is shown; an open one enters it here, so that the
    // page is filled however it was reached.
    if (frm->isVisible())
        frm->PageControlChange(adminPages ? frm->AdminPageCntrl : frm->PageControl);
    // Shown, raised and activated, so a dialog already open behind other windows comes forward.
    frm->show();
    frm->raise();
    frm->activateWindow();
}

void TMainFrm::Config_TMIClick(QAction *item)
{
    if (!item)
        return;
    // Remembering the item lets a plain click on the tool button reopen the same page.
    config1Item = item;
    ToolBtn_Config1->setText(item->text());
    ToolBtn_Config1->setToolTip(item->text());
    // Without a dialog, only the button changes.
    if (TConfigFrm *frm = ConfigFrm)
        frm->showOperatorPage(item->data().toInt());
}

void TMainFrm::ToolBtn_Config1Click()
{
    // Made here when the start-up has not made it yet.
    ensureConfigFrm();
    // config1Item is the table's first item until the menu picks another.
    Config_TMIClick(config1Item);
}

void TMainFrm::Admin_UserClick(QAction *item)
{
    // The administration commands are an administrator's alone.
    if (!item || m_transport.UserRole.load() != 1)
        return;
    configItem = item;
    ToolBtn_Config->setText(item->text());
    ToolBtn_Config->setToolTip(item->text());
    if (TConfigFrm *frm = ConfigFrm)
        frm->showAdminPage(PAGE_USER);
}

void TMainFrm::Admin_ChannelClick(QAction *item)
{
    if (!item || m_transport.UserRole.load() != 1)
        return;
    configItem = item;
    ToolBtn_Config->setText(item->text());
    ToolBtn_Config->setToolTip(item->text());
    if (TConfigFrm *frm = ConfigFrm)
        frm->showAdminPage(PAGE_CHANNELS);
}

void TMainFrm::Admin_ScriptsClick(QAction *item)
{
    if (!item || m_transport.UserRole.load() != 1)
        return;
    configItem = item;
    ToolBtn_Config->setText(item->text());
    ToolBtn_Config->setToolTip(item->text());
    if (TConfigFrm *frm = ConfigFrm)
        frm->showAdminPage(PAGE_SCRIPTS);
}

void TMainFrm::ToolBtn_ConfigClick()
{
    // Role 0 disables the button; other non-administrator roles still build the dialog, but the
    // Admin handlers then return at once.
    if (m_transport.UserRole.load() == 0) {
        // An operator's click disables the button until the program ends.
        ToolBtn_Config->setEnabled(false);
        return;
    }
    ensureConfigFrm();
    // Falls back to the users item when configItem has become null.
    QAction *item = configItem ? configItem.data() : Admin_User;
    if (item == Admin_Channel)
        Admin_ChannelClick(item);
    else if (item == Admin_Scripts)
        Admin_ScriptsClick(item);
    else
        Admin_UserClick(item);
}

void TMainFrm::LogImgDblClick()
{
    // The log page opens only once the dialog exists; it is not made here.
    if (TConfigFrm *frm = ConfigFrm)
        frm->openLogPage();
}

} // namespace duve
