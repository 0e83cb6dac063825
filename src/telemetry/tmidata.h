#pragma once
// Telemetry frame reception: the main window's ReceiveTmiData without the window. It shows and
// logs the reception line, keeps CurrentDate and the last-telemetry label, stores an object's
// operating mode from its state frame, decodes the frame's values into the object's value cells
// and table rows by its type's frame description, feeds the charts and tells the windows that
// show the object.

#include "telemetry/chartfeed.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimeZone>
#include <cstdint>
#include <functional>

namespace duve {

class Log;
class NetworkModel;
class NetworkTreeModel;
class TmiPacketList;
struct EquipObject;
struct KadrTMI;
struct ObjectType;
struct ShellState;
struct TransportState;
struct PrmValue;

// Frame header offsets and sizes.
namespace tmi {
constexpr int kStation = 12;
constexpr int kType = 16;
constexpr int kNumber = 20;
constexpr int kTime = 24;
constexpr int kHeaderSize = 28;      // every frame but the state frame
constexpr int kMode = 28;            // state frame
constexpr int kDiffCount = 36;       // state frame
constexpr int kStateHeaderSize = 40; // state frame
constexpr int kRowCount = 40;        // table frames
constexpr int kRowsStart = 44;       // table frames
constexpr int kMaxRows = 255;        // a row index is 8 bits and 255 marks "no row"
} // namespace tmi

// The result code's bracketed text of the reception line.
QString tmiResultText(int32_t result);

// The satellite-link chart of an object and its header label; either may be missing.
struct ChannelChart
{
    TmiChart *chart = nullptr;
    TmiValueLabel *label = nullptr;
};

// What the reception needs of the windows. TMainFrm sets each.
struct TmiHooks
{
    std::function<void(const QString &)> showMsgName;                            // MsgNamePnl
    std::function<void(const QString &text, const QString &hint)> showDataLabel; // DataLbl
    std::function<void()> resetTmiIndicator; // StatusTmiPnl takes StatusPnl's colour
    // The object's live chart in its free chart window, or null.
    std::function<TmiChart *(const EquipObject &)> liveChart;
    // The object's chart in the satellite-link window.
    std::function<ChannelChart(const EquipObject &)> channelChart;
    // TDiagnosticFrm::SeriesAfterAdd of the window that holds the chart (series, -1).
    std::function<void(TmiChart *chart, int series)> SeriesAfterAdd;
    // TSttnBuilderFrm::CanUpdateStatus of a station's diagram window.
    std::function<bool(QObject *window)> CanUpdateStatus;
    // The parameter windows showing an object.
    std::function<QList<QPointer<QObject>>(int type, int station, int number)> paramWindowsShowing;
};

class TmiReceiver
{
public:
    TmiReceiver(TransportState &state, Log &log, TmiPacketList &packets, NetworkModel &model, ShellState &shell,
                QPointer<QObject> mainWindow);

    // TMainFrm::ReceiveTmiData: one received message, header first.
    void ReceiveTmiData(const uint8_t *data, int32_t size);

    ChartFeed feed;
    TmiHooks hooks;
    NetworkTreeModel *tree = nullptr; // the network tree's model, for a state frame's image
    // Show server (UTC) time; the settings' GmtTime.
    const bool *GmtTime = nullptr;
    // The local zone of the last-telemetry label.
    QTimeZone zone = QTimeZone::systemTimeZone();

private:
    struct Frame;
    void receive(const uint8_t *data, int32_t size);
    void showDate(const Frame &f);
    void decode(Frame &f, ObjectType &type, EquipObject &object, const KadrTMI &kadr);
    void decodeFlat(Frame &f, const ObjectType &type, PrmValue &value, const ParameterPtr &item, int32_t offset);
    void decodeTable(Frame &f, const ObjectType &type, EquipObject &object, const KadrTMI &kadr, int item);
    void notify(const Frame &f, EquipObject &object);
    void error(const QString &text);
    bool fileWanted(int categoryBit) const;

    TransportState &m_state;
    Log &m_log;
    TmiPacketList &m_packets;
    NetworkModel &m_model;
    ShellState &m_shell;
    QPointer<QObject> m_mainWindow;
    // Set when a frame asked for the registration again; a server answering every frame with an
    // invalid session then makes one registration, not one per frame.
    bool m_registerAsked = false;
};

} // namespace duve
