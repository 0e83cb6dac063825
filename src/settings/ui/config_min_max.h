#pragma once
// The minimum and maximum finder of the chart page's "Авто": for the chosen type and parameter it
// reads the count, largest and smallest value of the parameter's column in every daily table of
// the type for the server's day, widens the range by two display units and writes it into the
// page's limit fields as if typed. The database work runs on its own thread with its own
// connection; the thread never waits for the window, so the window can drop a search at any time.

#include "model/params.h"

#include <QDate>
#include <QObject>
#include <QString>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace duve {

class Log;
struct TransportState;

// What one search needs; copied into the thread.
struct MinMaxSearch
{
    int32_t type = 0;
    QString column;
    QDate day;
    QString dataSource = QStringLiteral("SQLtmi");
    QString user;
    QString password;
};

// What the thread found.
struct MinMaxResult
{
    bool found = false;
    // As the column holds them: integers scaled by the decimals, or the values themselves for the
    // value types 'D' and 'F'.
    double minimum = 0;
    double maximum = 0;
    QString error; // the last error text, shown at the end
};

// The search without a window: runs on the calling thread. Logs through log (may be null);
// closing stops it between tables.
MinMaxResult runMinMaxSearch(const MinMaxSearch &s, Log *log, const std::function<bool()> &closing);

class TTmiMinMaxLoad : public QObject
{
    Q_OBJECT
public:
    // done runs on the GUI thread when the search has ended, unless the finder was abandoned.
    TTmiMinMaxLoad(MinMaxSearch search, Log *log, std::function<bool()> closing,
                   std::function<void(const MinMaxResult &)> done, QObject *parent = nullptr);
    // Waits for the thread (it never waits for the window).
    ~TTmiMinMaxLoad() override;

    void Resume();
    // The result is dropped: done never runs.
    void abandon();
    bool ended() const { return m_state->ended.load(); }

private:
    struct Shared
    {
        std::mutex lock;
        bool abandoned = false;
        std::atomic<bool> ended{false};
    };
    MinMaxSearch m_search;
    Log *m_log = nullptr;
    std::function<bool()> m_closing;
    std::function<void(const MinMaxResult &)> m_done;
    std::shared_ptr<Shared> m_state = std::make_shared<Shared>();
    std::thread m_thread;
};

// ShowMinMax: the widened limits as the fields show them (decimal separator sep).
std::pair<QString, QString> minMaxTexts(const MinMaxResult &r, const TParameter &p, QChar sep);

} // namespace duve
