// The alarm sound page: the speaker or a WAV file, the file and its test, and which alarms of each
// equipment type sound at all.

#include "settings/ui/config_alarm.h"

#include "alarms/soundtest.h"
#include "model/objtypes.h"
#include "platform/msgbox.h"
#include "transport/messages.h"

#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>
#include <QTreeView>
#include <QVBoxLayout>

namespace duve {

namespace {

// Builds and drives the alarm sound settings page: the kind of signal (speaker or WAV file), the
// chosen file with its test button, and a tree of equipment types and their alarms whose sound can
// be switched on or off. The constructor lays out the widgets on the frame's sheet and connects
// each control to a handler. enter() loads a working copy from the stored settings, and the
// handlers edit that copy and the tree marks while setting bits in the frame's ChangeFlags.
// cancel() restores both from the stored state, and apply() passes flags, copy and tree to
// applySoundPage. The helper returns the host's work folder, or an empty string when no callback
// is set; relative file names are resolved against it.
QString soundPageFolderOf(const TConfigFrm &frm)
{
    return frm.host.alarmPages.workFolder ? frm.host.alarmPages.workFolder() : QString();
}

} // namespace

SoundSheetPage::SoundSheetPage(TConfigFrm &frm) : m_frm(frm)
{
    // The sheet must already carry a QVBoxLayout; the static_cast does not check this.
    QWidget *sheet = frm.operatorSheet(PAGE_SOUND);
    auto *l = static_cast<QVBoxLayout *>(sheet->layout());
    l->addWidget(alarmPageTitle(sheet, QStringLiteral("SoundTitleLbl"),
                                QStringLiteral("Настройка звуковой аврийной сигнализации")));
    auto *kind = new QHBoxLayout;
    // The first letter is a Latin C, as the label always had it.
    auto *caption = new QLabel(QStringLiteral("Cигнализация"), sheet);
    caption->setObjectName(QStringLiteral("SoundTypeLbl"));
    kind->addWidget(caption);
    SoundTypeCbBox = new QComboBox(sheet);
    SoundTypeCbBox->setObjectName(QStringLiteral("SoundTypeCbBox"));
    SoundTypeCbBox->addItems({QStringLiteral("Динамик"), QStringLiteral("WAV файл")});
    kind->addWidget(SoundTypeCbBox);
    SoundChangeBtn = new QPushButton(QStringLiteral("Сменить..."), sheet);
    SoundChangeBtn->setObjectName(QStringLiteral("SoundChangeBtn"));
    SoundChangeBtn->setAutoDefault(false);
    // Both file buttons start disabled; showKind() and the handlers enable them only when the kind
    // is WAV file.
    SoundChangeBtn->setEnabled(false);
    kind->addWidget(SoundChangeBtn);
    SoundPlayBtn = new QPushButton(QStringLiteral("Тест"), sheet);
    SoundPlayBtn->setObjectName(QStringLiteral("SoundPlayBtn"));
    SoundPlayBtn->setAutoDefault(false);
    SoundPlayBtn->setEnabled(false);
    kind->addWidget(SoundPlayBtn);
    kind->addStretch(1);
    l->addLayout(kind);

    auto *marks = new QHBoxLayout;
    // With no image callback on the host, the two mark buttons get an empty QVariant as their
    // image.
    const auto image = [&frm](int i) { return frm.host.treeImage ? frm.host.treeImage(i) : QVariant(); };
    SoundCheckBtn =
        alarmPageButton(sheet, QStringLiteral("SoundCheckBtn"), QStringLiteral("Включить звук"), image(IMG_NORMAL));
    SoundUncheckBtn = alarmPageButton(sheet, QStringLiteral("SoundUncheckBtn"), QStringLiteral("Выключить звук"),
                                      image(IMG_SUPPRESSED));
    marks->addWidget(SoundCheckBtn);
    marks->addWidget(SoundUncheckBtn);
    SoundFileName = new QLabel(sheet);
    SoundFileName->setObjectName(QStringLiteral("SoundFileName"));
    marks->addWidget(SoundFileName);
    marks->addStretch(1);
    l->addLayout(marks);

    // The tree model takes the same image callback, so its node images and the mark buttons share
    // one source.
    tree.imageOf = frm.host.treeImage;
    SoundMsgTreeView = new QTreeView(sheet);
    SoundMsgTreeView->setObjectName(QStringLiteral("SoundMsgTreeView"));
    SoundMsgTreeView->setHeaderHidden(true);
    SoundMsgTreeView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    SoundMsgTreeView->setMinimumHeight(120);
    SoundMsgTreeView->setModel(&tree);
    l->addWidget(SoundMsgTreeView, 1);

    // The file dialog sits behind a callable so SoundChangeBtnClick only handles an optional path:
    // nullopt when the dialog is cancelled or returns no file, otherwise the first selected file
    // with native separators.
    chooseSoundFile = [this](const QString &folder, const QString &file) -> std::optional<QString> {
        QFileDialog dlg(&m_frm, QString(), folder, QStringLiteral("Sound files (*.wav *.WAV)"));
        dlg.setFileMode(QFileDialog::ExistingFile);
        // An existing file name is preselected so the dialog opens on the current choice.
        if (!file.isEmpty())
            dlg.selectFile(file);
        if (dlg.exec() != QDialog::Accepted || dlg.selectedFiles().isEmpty())
            return std::nullopt;
        return QDir::toNativeSeparators(dlg.selectedFiles().constFirst());
    };

    // activated is emitted only for a choice made by the user, so showKind() setting the index on
    // entry or cancel does not count as a change.
    QObject::connect(SoundTypeCbBox, &QComboBox::activated, this, [this] { SoundTypeCbBoxChange(); });
    QObject::connect(SoundChangeBtn, &QPushButton::clicked, this, [this] { SoundChangeBtnClick(); });
    QObject::connect(SoundPlayBtn, &QPushButton::clicked, this, [this] { SoundPlayBtnClick(); });
    QObject::connect(SoundCheckBtn, &QToolButton::clicked, this, [this] { SoundCheckBtnClick(); });
    QObject::connect(SoundUncheckBtn, &QToolButton::clicked, this, [this] { SoundUncheckBtnClick(); });
    QObject::connect(SoundMsgTreeView, &QTreeView::doubleClicked, this, [this] { SoundMsgTreeViewDblClick(); });
    // Moving the current tree node refreshes the raised state of the mark buttons.
    QObject::connect(SoundMsgTreeView->selectionModel(), &QItemSelectionModel::currentChanged, this,
                     [this] { SoundMsgTreeViewChange(); });
}

void SoundSheetPage::FillSoundTree()
{
    const auto &types = m_frm.host.model->ObjectTypeList;
    // The tree model is handed a copy of the model's type list.
    tree.fill(std::vector<ObjectTypePtr>(types.begin(), types.end()));
    // Only the first level is expanded; the alarms under each type stay folded until a type is
    // marked or opened.
    SoundMsgTreeView->expandToDepth(0);
}

void SoundSheetPage::showKind()
{
    // A non-zero PageFlag means WAV file (combo index 1); zero means speaker (index 0).
    const bool file = copy.PageFlag != 0;
    SoundTypeCbBox->setCurrentIndex(file ? 1 : 0);
    SoundChangeBtn->setEnabled(file);
    // Unlike SoundTypeCbBoxChange, the Test button is enabled here without checking that the file
    // exists.
    SoundPlayBtn->setEnabled(file);
}

void SoundSheetPage::enter()
{
    // The copy and the tree are reset before reading the settings, so nothing edited on an earlier
    // visit survives.
    copy = SoundPageCopy{};
    FillSoundTree();
    const TIniData &ini = m_frm.host.settings->IniData;
    copy.PageFlag = ini.SoundPlay;
    copy.PageText = ini.SoundFile;
    SoundFileName->setText(copy.PageText);
    // The file name is shown only for the WAV kind.
    SoundFileName->setVisible(copy.PageFlag != 0);
    showKind();
    // Right after entry the copy matches the settings, so there is nothing to apply or cancel.
    m_frm.CancelBtn->setEnabled(false);
    m_frm.ApplyBtn->setEnabled(false);
}

void SoundSheetPage::cancel()
{
    const TIniData &ini = m_frm.host.settings->IniData;
    copy.PageFlag = ini.SoundPlay;
    copy.PageText = ini.SoundFile;
    showKind();
    // Each alarm node is repainted from its stored sound value, dropping pending marks: the
    // suppressed image for a silent alarm, that image plus one when sound is non-zero.
    for (int id : tree.alarmNodes())
        if (const TypeAlarm *a = tree.alarm(id))
            tree.setImage(id, IMG_SUPPRESSED + (a->sound != 0 ? 1 : 0));
    // Zeroing the counter makes the next followMarks() treat the marks as settled.
    tree.SoundMarkCount = 0;
}

void SoundSheetPage::apply(RegistryIniFile *reg)
{
    ApplySoundPage(reg);
}

void SoundSheetPage::SoundTypeCbBoxChange()
{
    const TIniData &ini = m_frm.host.settings->IniData;
    // max() turns the -1 index of an empty selection into the speaker kind.
    copy.PageFlag = std::max(0, SoundTypeCbBox->currentIndex());
    const bool file = copy.PageFlag != 0;
    SoundChangeBtn->setEnabled(file);
    // With no file there is no path; a relative name is resolved against the work folder, while an
    // absolute name passes through filePath unchanged.
    const QString path = copy.PageText.isEmpty() ? QString() : QDir(soundPageFolderOf(m_frm)).filePath(copy.PageText);
    // Test is enabled only for the WAV kind with an existing regular file.
    SoundPlayBtn->setEnabled(file && !path.isEmpty() && QFileInfo(path).isFile());
    SoundFileName->setVisible(file);
    if (copy.PageFlag == ini.SoundPlay) {
        // Back to the stored kind: a file chosen meanwhile is dropped.
        m_frm.ChangeFlags &= ~SOUND_KIND_FILE;
        copy.PageText = ini.SoundFile;
    } else {
        // A kind different from the stored one is a pending change.
        m_frm.ChangeFlags |= SOUND_KIND_FILE;
    }
    // Called after every flag edit so the frame can follow the new ChangeFlags.
    m_frm.changesFollow();
}

void SoundSheetPage::SoundChangeBtnClick()
{
    QString folder;
    QString file;
    // With no file yet, the dialog opens in the host's start directory; otherwise it opens in the
    // folder of the current file, with that file preselected.
    if (copy.PageText.isEmpty()) {
        folder = m_frm.host.startDir ? m_frm.host.startDir() : QString();
    } else {
        const QFileInfo info(QDir(soundPageFolderOf(m_frm)), copy.PageText);
        folder = info.absolutePath();
        file = copy.PageText;
    }
    // Without a chooser, nothing counts as chosen and the copy is left as it is.
    const std::optional<QString> chosen = chooseSoundFile ? chooseSoundFile(folder, file) : std::nullopt;
    if (chosen) {
        const TIniData &ini = m_frm.host.settings->IniData;
        copy.PageText = *chosen;
        // The bit is cleared only when both file and kind are back to the stored ones. Example:
        // stored kind speaker, combo now WAV (bit set), and the stored file picked again: the kind
        // still differs, so the bit stays set.
        if (copy.PageText != ini.SoundFile)
            m_frm.ChangeFlags |= SOUND_KIND_FILE;
        else if (copy.PageFlag == ini.SoundPlay)
            m_frm.ChangeFlags &= ~SOUND_KIND_FILE;
        // The picked file comes from an ExistingFile dialog, so Test is enabled without a further
        // check; SoundPlayBtnClick checks again anyway.
        SoundPlayBtn->setEnabled(true);
    }
    m_frm.changesFollow();
}

void SoundSheetPage::SoundPlayBtnClick()
{
    try {
        // With no file, or a path that is not a regular file, the test returns silently.
        if (copy.PageText.isEmpty())
            return;
        const QString path = QDir(soundPageFolderOf(m_frm)).filePath(copy.PageText);
        if (!QFileInfo(path).isFile())
            return;
        const AlarmPagesHost &h = m_frm.host.alarmPages;
        // The port comes from the host, or nullptr when no callback is set.
        SoundTest::start(h.soundPort ? h.soundPort() : nullptr, QDir::toNativeSeparators(path));
    } catch (...) {
    }
}

int SoundSheetPage::selectedNode() const
{
    // markSelected treats a negative id as no selection.
    return tree.idOf(SoundMsgTreeView->currentIndex());
}

void SoundSheetPage::markSelected(int image)
{
    const int id = selectedNode();
    // Nothing selected: the operator gets an information box and no mark changes.
    if (id < 0) {
        MsgRequest box;
        box.text = msgText(MsgId::sCfgSndNoSel);
        box.caption = msgText(MsgId::sAtten);
        box.icon = MsgIcon::Information;
        box.topMost = true;
        MessageBoxSeam::show(box);
        return;
    }
    // Nodes already showing the wanted image are skipped, so markAlarm runs only for nodes that
    // actually change.
    const auto mark = [&](int node) {
        if (tree.image(node) != image)
            tree.markAlarm(node, image);
    };
    // The level of the node decides the scope: level 0 marks every alarm, level 1 marks the alarms
    // under that type and unfolds it, deeper levels mark just the node.
    switch (tree.level(id)) {
    case 0:
        for (int a : tree.alarmNodes())
            mark(a);
        break;
    case 1:
        for (int a : tree.children(id))
            mark(a);
        SoundMsgTreeView->expand(tree.indexOf(id));
        break;
    default:
        mark(id);
        break;
    }
    // The button matching the image just applied is shown raised-flat, the other not.
    SoundCheckBtn->setAutoRaise(image == IMG_NORMAL);
    SoundUncheckBtn->setAutoRaise(image == IMG_SUPPRESSED);
    followMarks();
}

void SoundSheetPage::followMarks()
{
    // The SOUND_MARKS bit follows SoundMarkCount; a count at or below zero is reset to zero and
    // clears the bit.
    if (tree.SoundMarkCount > 0) {
        m_frm.ChangeFlags |= SOUND_MARKS;
    } else {
        tree.SoundMarkCount = 0;
        m_frm.ChangeFlags &= ~SOUND_MARKS;
    }
    m_frm.changesFollow();
}

void SoundSheetPage::SoundCheckBtnClick()
{
    markSelected(IMG_NORMAL);
}

void SoundSheetPage::SoundUncheckBtnClick()
{
    markSelected(IMG_SUPPRESSED);
}

void SoundSheetPage::SoundMsgTreeViewDblClick()
{
    try {
        const int id = selectedNode();
        // Only level-2 nodes (single alarms) toggle on double-click; types and the top level are
        // ignored.
        if (tree.level(id) != 2)
            return;
        // A suppressed alarm becomes normal; any other image becomes suppressed.
        const int image = tree.image(id) == IMG_SUPPRESSED ? IMG_NORMAL : IMG_SUPPRESSED;
        tree.markAlarm(id, image);
        SoundCheckBtn->setAutoRaise(image == IMG_NORMAL);
        SoundUncheckBtn->setAutoRaise(image == IMG_SUPPRESSED);
        followMarks();
    } catch (...) {
    }
}

void SoundSheetPage::SoundMsgTreeViewChange()
{
    const int id = selectedNode();
    // For nodes above alarm level both buttons lose their raised-flat state.
    const bool alarm = tree.level(id) == 2;
    SoundCheckBtn->setAutoRaise(alarm && tree.image(id) == IMG_NORMAL);
    SoundUncheckBtn->setAutoRaise(alarm && tree.image(id) == IMG_SUPPRESSED);
}

void SoundSheetPage::ApplySoundPage(RegistryIniFile *reg)
{
    // With nothing pending, apply does not even start the wait indicator.
    if (m_frm.ChangeFlags == 0)
        return;
    m_frm.startWaitIndicator();
    // applySoundPage works from the flags, the copy and the tree; the page itself writes nothing.
    const SoundApplyResult r =
        applySoundPage(m_frm.ChangeFlags, copy, tree, m_frm.host.settings->IniData, soundPageFolderOf(m_frm), reg);
    // A failed file copy is reported with its source and target, joined by carriage returns,
    // before the wait indicator stops.
    if (r.copyFailed) {
        MsgRequest box;
        box.text = msgText(MsgId::sCfgSndErr_Cpy) + QLatin1Char('\r') + r.source + QLatin1Char('\r') +
                   msgText(MsgId::sCfgSndTo_File) + QLatin1Char('\r') + r.target;
        box.caption = msgText(MsgId::sAtten);
        box.icon = MsgIcon::Warning;
        box.topMost = true;
        MessageBoxSeam::show(box);
    }
    m_frm.stopWaitIndicator();
}

} // namespace duve
