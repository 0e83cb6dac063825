// The chart window's table commands: strips written to chart table files and read back.

#include "main/settings.h"
#include "platform/clock.h"
#include "platform/msgbox.h"
#include "telemetry/charttable.h"
#include "telemetry/ui/diag_frm.h"
#include "transport/log.h"
#include "transport/messages.h"
#include "views/ui/wait.h"

#include <QAction>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QSaveFile>
#include <utility>

namespace duve {

namespace {

// Texts for the waiting window and the import message boxes; each error message is Err1, then the
// quoted path, then Err2 or Err3.
const QString kDiagSaveTbl = QStringLiteral("Сохранение данных");                         // sDiagSaveTbl
const QString kDiagLoadTbl = QStringLiteral("Загрузка из файла");                         // sDiagLoadTbl
const QString kDiagTblErr1 = QStringLiteral("Выбранный файл");                            // sDiagTblErr1
const QString kDiagTblErr2 = QStringLiteral("не содержит ТМИ данного типа оборудования"); // sDiagTblErr2
const QString kDiagTblErr3 =
    QStringLiteral("не содержит правильного описания ТМИ данного типа оборудования"); // sDiagTblErr3
// Filter used by both file dialogs.
const QString kTextFilter = QStringLiteral("Text (*.txt *.TXT)");

// The waiting window with the operation's text; its bar follows the rows, not its own clock.
std::unique_ptr<TWaitingFrm> waitWindow(QWidget *owner, const QString &label)
{
    // The window's own timer is stopped, so the bar moves only when writeTable or importTables
    // sets it.
    auto w = std::make_unique<TWaitingFrm>(owner);
    w->showFor(Control(), label);
    w->Timer.stop();
    w->ProgressBar->setValue(0);
    return w;
}

void infoBox(const QString &text)
{
    MsgRequest box;
    box.text = text;
    box.caption = msgText(MsgId::sAtten);
    box.icon = MsgIcon::Information;
    box.topMost = true;
    MessageBoxSeam::show(box);
}

// The parameter a series title belongs to: its series title, or a name the title begins with.
const TParameter *paramOf(const QString &seriesTitle, const std::vector<const TParameter *> &params)
{
    // An exact series-title match is tried across all parameters before any prefix match. Example:
    // with parameters titled "P" and "P2", a series whose title equals SeriesTitle of P2 maps to
    // P2 even though "P" is a prefix of it. Empty titles are skipped in the prefix pass, because
    // every string starts with an empty one.
    for (const TParameter *p : params)
        if (SeriesTitle(*p) == seriesTitle)
            return p;
    for (const TParameter *p : params)
        if (!p->title.isEmpty() && seriesTitle.startsWith(p->title))
            return p;
    return nullptr;
}

} // namespace

QDate TDiagnosticFrm::windowDay() const
{
    // The archive window's chosen day comes first, then the host's date when it is valid, then
    // today's date in UTC.
    if (const auto *a = dynamic_cast<const TmiArchiveHost *>(archiveWindow.data()))
        return a->chosenDay();
    if (host->CurrentDate && host->CurrentDate->isValid())
        return *host->CurrentDate;
    return Clock::current()->now().toUTC().date();
}

void TDiagnosticFrm::bindTableCommands()
{
    // The dialogs are held in members and called through them by the table commands; the save
    // dialog proposes the name in the current directory.
    SaveDialog = [this](const QString &proposed) {
        return QFileDialog::getSaveFileName(this, QString(), QDir::current().filePath(proposed), kTextFilter);
    };
    OpenDialog = [this] { return QFileDialog::getOpenFileNames(this, QString(), QDir::currentPath(), kTextFilter); };
    QAction *toTable = DiagMenu->findChild<QAction *>(QStringLiteral("ToTable"));
    QAction *toTableAll = DiagMenu->findChild<QAction *>(QStringLiteral("ToTableAll"));
    QAction *fromTable = DiagMenu->findChild<QAction *>(QStringLiteral("FromTable"));
    if (toTable) {
        toTable->setEnabled(true);
        // ToTable writes the selected strip and ToTableAll writes every strip, each into a file of
        // its own.
        connect(toTable, &QAction::triggered, this, [this] { ToTableClick(false); });
    }
    if (toTableAll) {
        toTableAll->setEnabled(true);
        connect(toTableAll, &QAction::triggered, this, [this] { ToTableClick(true); });
    }
    if (fromTable) {
        connect(fromTable, &QAction::triggered, this, [this] { FromTableClick(); });
        // Reading back is for archive windows only, and needs the strip to read into.
        connect(DiagMenu, &QMenu::aboutToShow, fromTable,
                [this, fromTable] { fromTable->setEnabled(embedded() && currentChart); });
    }
}

// Every table command ends here, so the strip it worked on is deselected.
void TDiagnosticFrm::releaseCurrent()
{
    unselectEntry();
}

// Returns false only when writing or committing failed. A missing chart or device, or a file that
// cannot be opened, returns true so that an export of all strips goes on.
bool TDiagnosticFrm::writeTable(const EQ_ARHIV &entry, const QString &path, const QDate &day, TWaitingFrm *wait)
{
    TDiagChart *chart = entry.cntrl.Graphics;
    const EquipObjectPtr o = entry.object.lock();
    if (!chart || !o)
        return true;
    const ObjectTypePtr type = o->myType.lock();
    std::vector<const TParameter *> params;
    // Only the device type's parameters that still exist are collected for matching series.
    if (type && type->TmiPrm)
        for (const ParameterRef &ref : *type->TmiPrm)
            if (const ParameterPtr p = ref.lock())
                params.push_back(p.get());

    ChartTable table;
    table.typeParams = params;
    table.typeNumber = o->TypeEQ;
    table.date = day;
    table.title = chart->titleText();
    // Each series is copied point by point as (x, y) pairs.
    for (int s = 0; s < chart->seriesCount(); ++s) {
        ChartTableSeries series;
        series.title = chart->seriesTitle(s);
        series.param = paramOf(series.title, params);
        const int n = chart->pointCount(s);
        series.points.reserve(std::size_t(n));
        for (int i = 0; i < n; ++i)
            series.points.push_back({chart->xAt(s, i), chart->yAt(s, i)});
        table.series.push_back(std::move(series));
    }

    // An earlier export of the same name is replaced even when it was made read-only.
    if (QFileInfo::exists(path))
        QFile::setPermissions(path, QFile::permissions(path) | QFileDevice::WriteOwner);
    // QSaveFile writes to a temporary file and replaces the target only on commit, so a failed
    // write leaves any earlier file as it was.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        // A file that cannot be made is skipped; the other strips are still written.
        logError(QStringLiteral("TDiagnosticFrm::ToTableClick Error: ") + path + QStringLiteral(": ") +
                 file.errorString());
        return true;
    }
    if (wait) {
        wait->setWindowTitle(kDiagSaveTbl + QStringLiteral(": ") + table.title);
        wait->ProgressBar->setValue(0);
    }
    // Progress is shown on every 2000th row and on the last row, for example rows 2000, 4000 and
    // 5000 out of 5000; events are processed without user input so the window keeps painting.
    const bool written = writeChartTable(file, table, [wait](int row, int rows) {
        if (wait && (row % 2000 == 0 || row == rows)) {
            wait->ProgressBar->setMaximum(std::max(rows, 1));
            wait->ProgressBar->setValue(row);
            QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        }
    });
    if (!written || !file.commit()) {
        const QString error = file.errorString();
        logError(QStringLiteral("TDiagnosticFrm::ToTableClick Error: ") + path + QStringLiteral(": ") + error);
        // Discards the temporary file.
        file.cancelWriting();
        // The operator must not take an unwritten table for a saved one.
        MsgRequest box;
        box.text = QStringLiteral("Не удалось сохранить данные графика в файл ") + QDir::toNativeSeparators(path) +
                   QStringLiteral(": ") + error;
        box.caption = msgText(MsgId::sAtten);
        box.icon = MsgIcon::Warning;
        box.topMost = true;
        // The waiting window is hidden so it cannot cover the warning.
        if (wait)
            wait->hide();
        MessageBoxSeam::show(box);
        return false;
    }
    // A committed file is made read-only for everyone, which is why an existing file's owner write
    // bit is set again before it is overwritten.
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther);
    return true;
}

void TDiagnosticFrm::ToTableClick(bool all)
{
    const EQ_ARHIV *current = nullptr;
    // Without a selected strip in this window, the command does nothing.
    for (const EQ_ARHIV &e : chartList)
        if (currentChart && e.cntrl.Graphics == currentChart)
            current = &e;
    if (!current)
        return;
    std::unique_ptr<TWaitingFrm> wait;
    try {
        const QDate day = windowDay();
        const QPointer<TDiagChart> chart = current->cntrl.Graphics;
        const EquipObjectPtr o = current->object.lock();
        const EquipObjectPtr station = o ? o->sttnPT.lock() : nullptr;
        QString proposed;
        // The name comes from the day, the station and the device when both exist; otherwise it
        // comes from the strip's title with its line breaks removed.
        if (o && station) {
            proposed = chartTableFileName(day, station->Number, station->Name, o->TypeEQ, o->Number);
        } else {
            QString title = current->cntrl.Graphics->titleText();
            title.remove(QLatin1Char('\r'));
            title.remove(QLatin1Char('\n'));
            proposed = chartTableNamePart(title) + QStringLiteral(".txt");
        }
        const QString chosen = SaveDialog(proposed);
        // A cancelled dialog only deselects the strip.
        if (chosen.isEmpty()) {
            releaseCurrent();
            return;
        }
        wait = waitWindow(this, kDiagSaveTbl);
        if (!all) {
            // The dialog let the event loop run: the strip is looked up again.
            for (const EQ_ARHIV &e : chartList)
                if (e.cntrl.Graphics == chart) {
                    writeTable(e, chosen, day, wait.get());
                    break;
                }
        } else {
            // Only the chosen file's folder is used here: each strip gets a generated name, with
            // the device's Station and an empty name when its station object is gone.
            const QDir folder = QFileInfo(chosen).absoluteDir();
            // Charts are read by index: writing may let the event loop run.
            for (std::size_t i = 0; i < chartList.size(); ++i) {
                const EQ_ARHIV &e = chartList[i];
                const EquipObjectPtr eo = e.object.lock();
                if (!eo || !e.cntrl.Graphics)
                    continue;
                const EquipObjectPtr es = eo->sttnPT.lock();
                const QString name = chartTableFileName(day, es ? es->Number : eo->Station, es ? es->Name : QString(),
                                                        eo->TypeEQ, eo->Number);
                // Stops at the first failure; writeTable has already shown the warning.
                if (!writeTable(e, folder.filePath(name), day, wait.get()))
                    break;
            }
        }
    } catch (const std::exception &e) {
        logError(QStringLiteral("TDiagnosticFrm::ToTableClick Error: ") + QString::fromUtf8(e.what()));
    }
    releaseCurrent();
}

void TDiagnosticFrm::FromTableClick()
{
    auto *archive = dynamic_cast<TmiArchiveHost *>(archiveWindow.data());
    // Reading back needs an archive host and a selected strip of this window.
    if (!archive || !currentChart)
        return;
    std::size_t at = 0;
    while (at < chartList.size() && chartList[at].cntrl.Graphics != currentChart)
        ++at;
    if (at == chartList.size())
        return;
    QStringList files;
    try {
        files = OpenDialog();
    } catch (const std::exception &e) {
        logError(QStringLiteral("TDiagnosticFrm::FromTableClick 2 Error: ") + QString::fromUtf8(e.what()));
    }
    // A cancel, or a first file that does not exist, ends the command; in the second case a
    // running load is also stopped.
    if (files.isEmpty() || !QFileInfo::exists(files.first())) {
        if (!files.isEmpty() && tmiLoad)
            tmiLoad->stop();
        releaseCurrent();
        return;
    }
    // The files and the target strip are kept for importTables, which may run only after the load
    // has ended.
    m_importFiles = files;
    m_importChart = currentChart;
    // A running load is stopped and the files are read once it has ended: a page it still adds
    // would otherwise land in the strip the file fills.
    if (tmiLoad && !tmiLoad->idle()) {
        tmiLoad->stop();
        m_importWaits = true;
        return;
    }
    importTables();
}

void TDiagnosticFrm::importTables()
{
    m_importWaits = false;
    const QStringList files = std::exchange(m_importFiles, {});
    const QPointer<TDiagChart> first = std::exchange(m_importChart, {});
    auto *archive = dynamic_cast<TmiArchiveHost *>(archiveWindow.data());
    std::size_t at = 0;
    // A target strip destroyed in the meantime leaves at at the end of the list, which ends the
    // import.
    while (at < chartList.size() && (!first || chartList[at].cntrl.Graphics != first))
        ++at;
    if (!archive || at == chartList.size() || files.isEmpty()) {
        releaseCurrent();
        return;
    }
    std::unique_ptr<TWaitingFrm> wait;
    try {
        if (QLabel *label = archive->arhDataLbl())
            label->setText(kDiagLoadTbl);
        if (QPushButton *stop = archive->stopBtn())
            stop->setEnabled(false);
        wait = waitWindow(this, kDiagLoadTbl);
        // Timeout passed to fillChartTable: the configured TmiTimeout when it is positive,
        // otherwise 350.
        const int32_t timeout =
            host->settings && host->settings->IniData.TmiTimeout > 0 ? host->settings->IniData.TmiTimeout : 350;

        // File j fills the j-th strip counting from the selected one. Example: three files with
        // the selected strip at index 3 of 5 fill strips 3 and 4, and the third file is not read.
        for (int j = 0; j < files.size() && at < chartList.size(); ++j, ++at) {
            const QString &path = files[j];
            QFile in(path);
            // A file that cannot be opened still uses up its strip: that strip is left as it was.
            if (!in.open(QIODevice::ReadOnly))
                continue;
            TDiagChart *chart = chartList[at].cntrl.Graphics;
            const EquipObjectPtr o = chartList[at].object.lock();
            if (!chart || !o)
                continue;
            // The whole file is read and checked before the strip is touched.
            const ChartTableFile f = readChartTable(in, o->TypeEQ);
            in.close();
            const QString name = QStringLiteral(" '") + path + QStringLiteral("' ");
            // A wrong type, a bad header or an overlong line stops the whole import with a
            // message; strips already filled keep their new data.
            if (f.status == ChartTableStatus::WrongType) {
                infoBox(kDiagTblErr1 + name + kDiagTblErr2);
                break;
            }
            if (f.status == ChartTableStatus::BadHeader) {
                infoBox(kDiagTblErr1 + name + kDiagTblErr3);
                break;
            }
            if (f.status == ChartTableStatus::LongLine) {
                infoBox(
                    kDiagTblErr1 + name +
                    QStringLiteral("содержит строку %1 длиннее %2 символов").arg(f.longLine).arg(kChartTableMaxLine));
                break;
            }
            // Only a checked file reaches this point; the background is set to white and the old
            // series are removed before the file's data is drawn.
            chart->setBackColor(clWhite);
            chart->clearSeries();
            fillChartTable(*chart, f, timeout, clWhite);
            // Cells that could not be read are logged one by one without stopping the import.
            for (const QString &e : f.cellErrors)
                logError(QStringLiteral("TDiagnosticFrm::FromTableClick 1 Error: ") + path + QStringLiteral(": ") + e);
            chart->setTitleText(f.title);
            // A date stored in the file moves the archive window's calendar to it.
            if (f.date)
                archive->setCalendarDate(*f.date);
            chart->requestReplot();
            if (wait)
                wait->ProgressBar->setValue(100);
        }
    } catch (const std::exception &e) {
        logError(QStringLiteral("TDiagnosticFrm::FromTableClick 2 Error: ") + QString::fromUtf8(e.what()));
    }
    releaseCurrent();
}

} // namespace duve
