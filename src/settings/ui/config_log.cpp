// The log page: the log file, the switch and the categories of lines it takes.

#include "settings/logpage.h"
#include "settings/ui/config.h"

#include "transport/log.h"
#include "transport/state.h"

#include <QCheckBox>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <exception>

namespace duve {

namespace {

// Turns a caught exception into log text: a std::exception gives its what() read as UTF-8, and
// anything else gives a fixed phrase.
QString logSheetErrorText(const std::exception_ptr &e)
{
    try {
        std::rethrow_exception(e);
    } catch (const std::exception &x) {
        return QString::fromUtf8(x.what());
    } catch (...) {
        return QStringLiteral("unknown error");
    }
}

// Works on m_copy, a copy of the log settings filled from the live log. Clicks change only the
// copy, followChanges compares it with the log to set the frame's ChangeFlags, and apply writes it
// back through ApplyLogData.
class LogSheetPage : public ConfigPage
{
public:
    explicit LogSheetPage(TConfigFrm &frm) : m_frm(frm)
    {
        QWidget *sheet = frm.operatorSheet(PAGE_LOG);
        // The sheet's own layout, whose caption label the frame hides once the page joins.
        auto *l = static_cast<QVBoxLayout *>(sheet->layout());
        auto *title = new QLabel(QStringLiteral("Настройка протоколирования работы приложения"), sheet);
        title->setObjectName(QStringLiteral("LogTitleLbl"));
        title->setAlignment(Qt::AlignCenter);
        QFont tf = title->font();
        tf.setBold(true);
        title->setFont(tf);
        l->addWidget(title);

        auto *fileRow = new QHBoxLayout;
        fileRow->addWidget(new QLabel(QStringLiteral("Файл"), sheet));
        LogFileEdit = new QLineEdit(sheet);
        LogFileEdit->setObjectName(QStringLiteral("LogFileEdit"));
        LogFileEdit->setReadOnly(true);
        fileRow->addWidget(LogFileEdit, 1);
        LogFileBtn = new QPushButton(QStringLiteral("Выбрать..."), sheet);
        LogFileBtn->setObjectName(QStringLiteral("LogFileBtn"));
        LogFileBtn->setAutoDefault(false);
        fileRow->addWidget(LogFileBtn);
        l->addLayout(fileRow);

        LogCheckBox = new QCheckBox(QStringLiteral("Включить протоколирование"), sheet);
        LogCheckBox->setObjectName(QStringLiteral("LogCheckBox"));
        l->addWidget(LogCheckBox);

        auto *group = new QGroupBox(QStringLiteral("Протоколировать"), sheet);
        group->setObjectName(QStringLiteral("LogGroupBox"));
        auto *g = new QGridLayout(group);
        const auto &boxes = logCategoryBoxes();
        for (std::size_t i = 0; i < boxes.size(); ++i) {
            auto *box = new QCheckBox(QString::fromUtf8(boxes[i].caption), group);
            box->setObjectName(QLatin1String(boxes[i].name));
            m_boxes[i] = box;
            // Five boxes per column, filled top to bottom: box 7 goes to row 2, column 1. m_boxes
            // has room for ten, so the category list is expected to hold no more than that.
            g->addWidget(box, int(i % 5), int(i / 5));
            // The box pointer is looked up through m_boxes[i] when the box is clicked. The frame
            // is the context object, so the connection ends when the frame is destroyed.
            QObject::connect(box, &QCheckBox::clicked, &frm, [this, i] { ReceiveDataRdBtnClick(m_boxes[i]); });
        }
        l->addWidget(group);
        l->addStretch(1);

        QObject::connect(LogFileBtn, &QPushButton::clicked, &frm, [this] { LogFileBtnClick(); });
        QObject::connect(LogCheckBox, &QCheckBox::clicked, &frm, [this] { LogCheckBoxClick(); });
    }

    void enter() override
    {
        FillLogPage();
        // Fresh from the live log, the copy has nothing to apply yet.
        m_frm.ApplyBtn->setEnabled(false);
    }

    void cancel() override
    {
        try {
            // Refilling from the live log throws away the copy's edits. A failure is logged, not
            // passed on.
            FillLogPage();
        } catch (...) {
            logError(QStringLiteral("Error TConfigFrm::CancelBtnClick[LOG_API] ") +
                     logSheetErrorText(std::current_exception()));
        }
    }

    void apply(RegistryIniFile *) override
    {
        try {
            LogApplyEnv env;
            env.registryPath = m_frm.host.settings->MainWin.RegistryRoot;
            env.closing = m_frm.host.transport->flClosing.load();
            env.showLogImg = m_frm.host.showLogImg;
            // The environment is read at apply time, so a closing transport seen here reaches
            // ApplyLogData.
            ApplyLogData(m_copy, *m_frm.host.log, env);
            // Once the copy is written back it matches the log again, so the flags are cleared and
            // both buttons are disabled.
            m_frm.ChangeFlags = 0;
            m_frm.CancelBtn->setEnabled(false);
            m_frm.ApplyBtn->setEnabled(false);
        } catch (...) {
            logError(QStringLiteral("Error TConfigFrm::ApplyBtnClick[API_LOG] ") +
                     logSheetErrorText(std::current_exception()));
        }
    }

    void FillLogPage()
    {
        m_copy = fillLogPage(*m_frm.host.log);
        LogFileEdit->setText(m_copy.PageText);
        LogCheckBox->setChecked(m_copy.PageFlag != 0);
        const auto &boxes = logCategoryBoxes();
        for (std::size_t i = 0; i < boxes.size(); ++i) {
            // The errors box follows its first bit alone.
            const int32_t bit = boxes[i].bits & -boxes[i].bits;
            m_boxes[i]->setChecked((m_copy.PageBits & bit) != 0);
        }
    }

    void LogFileBtnClick()
    {
        QString folder;
        QString file;
        // With no file chosen yet, the dialog opens in the host's start folder (empty if the host
        // gives none) with log.txt as the name. Otherwise it opens in the current file's folder
        // with that file's full path.
        if (m_copy.PageText.isEmpty()) {
            folder = m_frm.host.startDir ? m_frm.host.startDir() : QString();
            file = QStringLiteral("log.txt");
        } else {
            const QFileInfo info(m_copy.PageText);
            folder = info.absolutePath();
            file = m_copy.PageText;
        }
        const std::optional<QString> chosen = m_frm.chooseLogFile ? m_frm.chooseLogFile(folder, file) : std::nullopt;
        // A frame without a chooser, or a dialog that is cancelled, leaves the copy and the
        // buttons as they were.
        if (!chosen)
            return;
        m_copy.PageText = *chosen;
        LogFileEdit->setText(m_copy.PageText);
        followChanges();
    }

    void LogCheckBoxClick()
    {
        m_copy.PageFlag = LogCheckBox->isChecked() ? 1 : 0;
        followChanges();
    }

    void ReceiveDataRdBtnClick(QCheckBox *sender)
    {
        const auto &boxes = logCategoryBoxes();
        for (std::size_t i = 0; i < boxes.size(); ++i) {
            if (m_boxes[i] != sender)
                continue;
            // All of the box's bits are set or cleared together, matching the mask that
            // logCategoryBoxes gives for it.
            if (sender->isChecked())
                m_copy.PageBits |= boxes[i].bits;
            else
                m_copy.PageBits &= ~boxes[i].bits;
            followChanges();
            return;
        }
    }

    QLineEdit *LogFileEdit = nullptr;
    QPushButton *LogFileBtn = nullptr;
    QCheckBox *LogCheckBox = nullptr;

private:
    // The buttons are enabled by a change, never disabled here.
    void followChanges()
    {
        // The previous flags are passed in, so logPageChanges can combine them with what this copy
        // shows.
        m_frm.ChangeFlags = logPageChanges(m_copy, *m_frm.host.log, m_frm.ChangeFlags);
        if (m_frm.ChangeFlags != 0) {
            m_frm.ApplyBtn->setEnabled(true);
            m_frm.CancelBtn->setEnabled(true);
        }
    }

    void logError(const QString &text)
    {
        // While the transport is closing, error lines are dropped.
        if (!m_frm.host.transport->flClosing)
            m_frm.host.log->line(LOG_ERROR, text);
    }

    TConfigFrm &m_frm;
    LogPageCopy m_copy;
    std::array<QCheckBox *, 10> m_boxes{};
};

} // namespace

void addLogPage(TConfigFrm &frm)
{
    // The frame takes ownership of the page and files it under PAGE_LOG.
    frm.setOperatorPage(PAGE_LOG, std::make_unique<LogSheetPage>(frm));
}

} // namespace duve
