// The settings dialog's scripts page in the main window: the answers that tell the dialog, the
// description file's requester, the page's host and the network tree's "Циклограммы...".

#include "app/main_frm.h"

#include "main/filereplies.h"
#include "main/links.h"
#include "model/ui/treemenu.h"
#include "settings/ui/config_scripts.h"

#include <QFileInfo>
#include <QInputDialog>
#include <QLineEdit>

namespace duve {

void TMainFrm::wireScripts()
{
    const auto dialog = [this]() -> QPointer<QObject> { return QPointer<QObject>(ConfigFrm.data()); };
    linkReplies->hooks.settingsDialog = dialog;
    fileReplies->requesters.settingsDialog = dialog;
    // The written file is the script's own only when its name is exactly the script's name.
    fileReplies->requesters.scriptIndex = [this](int32_t station, const QString &path) {
        const QString name = QFileInfo(path).fileName();
        if (!ConfigFrm || !linkReplies->ScriptListPT || name.isEmpty())
            return 0;
        for (const _SCRIPT &s : *linkReplies->ScriptListPT)
            if (s.station == station && s.name == name)
                return int(s.index);
        return 0;
    };
    if (treeMenu)
        treeMenu->scriptsMenuClick = [this](int32_t station) {
            if (m_transport.UserRole.load() != 1 || !ConfigFrm)
                return;
            if (auto *page = dynamic_cast<ScriptsPage *>(ConfigFrm->adminPage(PAGE_SCRIPTS)))
                page->ScriptsMenuClick(station);
        };
}

void TMainFrm::addScriptsPageTo(TConfigFrm &frm)
{
    ScriptsHost h;
    h.scripts = &linkReplies->ScriptListPT;
    h.equipmentFolder = [this] { return fileReplies->equipmentFolder(); };
    h.inputQuery = [this](const QString &caption, const QString &prompt,
                          const QString &value) -> std::optional<QString> {
        bool ok = false;
        const QString text = QInputDialog::getText(ConfigFrm ? static_cast<QWidget *>(ConfigFrm.data()) : this, caption,
                                                   prompt, QLineEdit::Normal, value, &ok);
        if (!ok)
            return std::nullopt;
        return text;
    };
    addScriptsPage(frm, std::move(h));
}

} // namespace duve
