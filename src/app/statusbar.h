#pragma once
// The main window's status bar: the clock image, the session time, the last request's text, the
// severity icons, the two queue counters and the log, telemetry and server indicators. Colours are
// kept as the settings give them (0x00BBGGRR), so the indicator tick compares what it painted.

#include "alarms/equipcheck.h"

#include <QObject>
#include <QString>
#include <cstdint>
#include <map>

class QLabel;
class QStatusBar;

namespace duve {

class MainStatusBar : public QObject
{
    Q_OBJECT
public:
    explicit MainStatusBar(QStatusBar *bar);

    QStatusBar *StatusPnl;
    QLabel *ClockImg;
    QLabel *DataLbl;
    QLabel *MsgNamePnl;
    QLabel *SeverityImg[5] = {};
    // The severity counters, each beside its image.
    QLabel *WarningLbl = nullptr;
    QLabel *MinorLbl = nullptr;
    QLabel *MagorLbl = nullptr;
    QLabel *CriticalLbl = nullptr;
    QLabel *ToWritePnl;
    QLabel *ToReadPnl;
    QLabel *LogPnl;
    QLabel *LogImg; // inside LogPnl, shown while file logging is on
    QLabel *StatusTmiPnl;
    QLabel *StatusServerPnl;

    // StatusPnl's colours: the own scheme's when it is on, else the platform's face and text.
    // Panels that showed the old normal colour take the new one.
    void setNormalColors(uint32_t background, uint32_t text);
    uint32_t normalColor() const { return m_normal; }

    // The indicator tick's view of the panels; StatusPnl is the normal colour.
    uint32_t panelColor(StatusPanel panel) const;
    void setPanelColor(StatusPanel panel, uint32_t colour);
    // The indicator stops blinking: it takes StatusPnl's colour.
    void resetIndicator(StatusPanel panel) { setPanelColor(panel, m_normal); }

    void showReadCount(const QString &text);
    // ReadQueueState: normal colours, yellow with the window text, red with white text.
    void setReadColors(int state);
    // These two are also called from worker threads (the name thread's requests).
    void showWriteCount(const QString &text);
    void showQueueLength(int length) { showWriteCount(QString::number(length)); }
    void showMsgName(const QString &text);
    void showDataLabel(const QString &text, const QString &hint);

private:
    QLabel *indicator(StatusPanel panel) const;
    void paint(QLabel *label, uint32_t background, uint32_t text);

    uint32_t m_normal = 0;
    uint32_t m_normalText = 0;
    int m_readState = 0;
    std::map<StatusPanel, uint32_t> m_colours;
};

} // namespace duve
