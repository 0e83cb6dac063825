/*
 * Builds the main window's status bar out of labels and keeps their colours. The normal colours
 * come from the platform palette at the start, each indicator's colour is held in m_colours, and
 * the read queue's state in m_readState. Colours are held in the settings' form and converted only
 * in paint, so panelColor returns exactly what setPanelColor stored. Two text setters move calls
 * from other threads onto the object's own thread.
 */
#include "app/statusbar.h"

#include "main/dispatch.h"
#include "main/my_data.h"

#include <QLabel>
#include <QPalette>
#include <QStatusBar>
#include <QThread>

namespace duve {

namespace {

constexpr uint32_t kYellow = 0x00FFFF;
constexpr uint32_t kRed = 0x0000FF;
constexpr uint32_t kWhite = 0xFFFFFF;

// Each label is parented to the bar; callers turn the background fill off except on the panels
// whose colour is painted.
QLabel *label(QStatusBar *bar, const char *name, const QString &text = QString(), int minWidth = 0)
{
    auto *l = new QLabel(text, bar);
    l->setObjectName(QLatin1String(name));
    l->setAlignment(Qt::AlignCenter);
    l->setAutoFillBackground(true);
    if (minWidth > 0)
        l->setMinimumWidth(minWidth);
    return l;
}

} // namespace

MainStatusBar::MainStatusBar(QStatusBar *bar) : QObject(bar), StatusPnl(bar)
{
    StatusPnl->setObjectName(QStringLiteral("StatusPnl"));
    // A default-constructed palette gives the application's platform colours, used as the normal
    // colours until setNormalColors is given others.
    const QPalette platform;
    m_normal = colorRefFromRgb(platform.color(QPalette::Button).rgb());
    m_normalText = colorRefFromRgb(platform.color(QPalette::WindowText).rgb());

    ClockImg = label(bar, "ClockImg", QStringLiteral("◷"));
    ClockImg->setAutoFillBackground(false);
    DataLbl = label(bar, "DataLbl");
    DataLbl->setAutoFillBackground(false);
    MsgNamePnl = label(bar, "MsgNamePnl");
    MsgNamePnl->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    MsgNamePnl->setAutoFillBackground(false);
    bar->addWidget(ClockImg);
    bar->addWidget(DataLbl);
    bar->addWidget(MsgNamePnl, 1);

    // Slot 0 is left empty so the loop runs over the same indices 1 to 4 as SeverityImg, whose
    // slot 0 stays null.
    QLabel **counters[5] = {nullptr, &WarningLbl, &MinorLbl, &MagorLbl, &CriticalLbl};
    static const char *const counterNames[5] = {nullptr, "WarningLbl", "MinorLbl", "MagorLbl", "CriticalLbl"};
    for (int k = 1; k <= 4; ++k) {
        SeverityImg[k] = label(bar, "", QString());
        SeverityImg[k]->setObjectName(QStringLiteral("SeverityImg%1").arg(k));
        SeverityImg[k]->setAutoFillBackground(false);
        bar->addPermanentWidget(SeverityImg[k]);
        *counters[k] = label(bar, counterNames[k], QStringLiteral("0"));
        (*counters[k])->setAutoFillBackground(false);
        bar->addPermanentWidget(*counters[k]);
    }
    ToWritePnl = label(bar, "ToWritePnl", QStringLiteral("0"), 40);
    ToReadPnl = label(bar, "ToReadPnl", QStringLiteral("0"), 40);
    LogPnl = label(bar, "LogPnl", QString(), 36);
    // A child of LogPnl and not added to the bar, so it lies over the panel; it starts hidden.
    LogImg = new QLabel(QStringLiteral("LOG"), LogPnl);
    LogImg->setObjectName(QStringLiteral("LogImg"));
    LogImg->setAlignment(Qt::AlignCenter);
    LogImg->setVisible(false);
    // The telemetry and server indicators stand where the design has their images.
    StatusTmiPnl = label(bar, "StatusTmiPnl", QStringLiteral("ТМИ"), 36);
    StatusServerPnl = label(bar, "StatusServerPnl", QStringLiteral("Сервер"), 48);
    // The send and receive directions stand where the design has the queue images.
    QLabel *toWriteImg = label(bar, "ToWriteImg", QStringLiteral("↑"));
    QLabel *toReadImg = label(bar, "ToReadImg", QStringLiteral("↓"));
    for (QLabel *l : {toWriteImg, toReadImg})
        l->setAutoFillBackground(false);
    for (QLabel *l : {toWriteImg, ToWritePnl, toReadImg, ToReadPnl, LogPnl, StatusTmiPnl, StatusServerPnl})
        bar->addPermanentWidget(l);
    // Runs after every label exists, since it paints the three indicators, ToReadPnl and
    // ToWritePnl.
    setNormalColors(m_normal, m_normalText);
}

QLabel *MainStatusBar::indicator(StatusPanel panel) const
{
    switch (panel) {
    case StatusPanel::LogPnl:
        return LogPnl;
    case StatusPanel::StatusTmiPnl:
        return StatusTmiPnl;
    case StatusPanel::StatusServerPnl:
        return StatusServerPnl;
    // StatusPnl is the bar itself and has no label here; returning null makes setPanelColor ignore
    // it.
    case StatusPanel::StatusPnl:
        break;
    }
    return nullptr;
}

void MainStatusBar::paint(QLabel *label, uint32_t background, uint32_t text)
{
    QPalette p = label->palette();
    p.setColor(QPalette::Window, QColor(rgbFromColorRef(background)));
    p.setColor(QPalette::WindowText, QColor(rgbFromColorRef(text)));
    label->setPalette(p);
}

void MainStatusBar::setNormalColors(uint32_t background, uint32_t text)
{
    const uint32_t old = m_normal;
    m_normal = background;
    m_normalText = text;
    for (StatusPanel panel : {StatusPanel::LogPnl, StatusPanel::StatusTmiPnl, StatusPanel::StatusServerPnl}) {
        const auto it = m_colours.find(panel);
        // A panel with no stored colour, or one still showing the old normal colour, follows the
        // new normal; a panel showing another colour keeps it. For example, if the old normal was
        // A and LogPnl stored A, LogPnl is repainted with the new background.
        setPanelColor(panel, it == m_colours.end() || it->second == old ? background : it->second);
    }
    // A read queue in its yellow or red state keeps its warning colours.
    if (m_readState == ReadQueueNormal)
        setReadColors(ReadQueueNormal);
    paint(ToWritePnl, m_normal, m_normalText);
}

uint32_t MainStatusBar::panelColor(StatusPanel panel) const
{
    if (panel == StatusPanel::StatusPnl)
        return m_normal;
    const auto it = m_colours.find(panel);
    return it == m_colours.end() ? m_normal : it->second;
}

void MainStatusBar::setPanelColor(StatusPanel panel, uint32_t colour)
{
    QLabel *l = indicator(panel);
    if (!l)
        return;
    m_colours[panel] = colour;
    // The text is the normal text colour on the normal background, white on kRed, otherwise 0. The
    // colour is stored even when it equals the normal one, so panelColor reports it later.
    paint(l, colour, colour == m_normal ? m_normalText : colour == kRed ? kWhite : 0);
}

void MainStatusBar::showReadCount(const QString &text)
{
    ToReadPnl->setText(text);
}

void MainStatusBar::setReadColors(int state)
{
    // The state is kept so that setNormalColors repaints the queue only while it shows the normal
    // colours.
    m_readState = state;
    switch (state) {
    case ReadQueueYellow:
        paint(ToReadPnl, kYellow, 0);
        break;
    case ReadQueueRed:
        paint(ToReadPnl, kRed, kWhite);
        break;
    default:
        paint(ToReadPnl, m_normal, m_normalText);
        break;
    }
}

void MainStatusBar::showWriteCount(const QString &text)
{
    // From another thread, the text is captured by value and set later on the object's own thread,
    // since widgets may only be touched there; the call returns before the label changes.
    if (QThread::currentThread() != thread()) {
        QMetaObject::invokeMethod(
            this, [this, text] { ToWritePnl->setText(text); }, Qt::QueuedConnection);
        return;
    }
    ToWritePnl->setText(text);
}

void MainStatusBar::showMsgName(const QString &text)
{
    if (QThread::currentThread() != thread()) {
        QMetaObject::invokeMethod(
            this, [this, text] { MsgNamePnl->setText(text); }, Qt::QueuedConnection);
        return;
    }
    MsgNamePnl->setText(text);
}

void MainStatusBar::showDataLabel(const QString &text, const QString &hint)
{
    DataLbl->setText(text);
    DataLbl->setToolTip(hint);
}

} // namespace duve
