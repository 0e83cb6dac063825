#pragma once
// The data module: what many windows share. The database connection to the data source "SQLtmi"
// (a shared one for the main thread and a session of its own for every reader thread), the image
// lists of the user interface, and the recolouring of the alarm icons when a status colour changes.

#include "transport/identify_dsn.h"

#include <QColor>
#include <QImage>
#include <QList>
#include <QObject>
#include <QSize>
#include <QSqlDatabase>
#include <QString>
#include <QVariant>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

namespace duve {

// A list of equally sized images, loaded from a strip picture.
class ImageList
{
public:
    ImageList(QSize size, QColor background = QColor()) : m_size(size), m_background(background) {}
    bool loadStrip(const QString &resource);
    int count() const { return int(m_images.size()); }
    QSize size() const { return m_size; }
    QColor backgroundColor() const { return m_background; }
    QImage image(int index) const;
    void replace(int index, const QImage &image);

private:
    QSize m_size;
    QColor m_background;
    QList<QImage> m_images;
};

// A platform colour value 0x00BBGGRR as a Qt colour, and back.
QRgb rgbFromColorRef(uint32_t color);
uint32_t colorRefFromRgb(QRgb rgb);

// The small progress window of a recolouring; the windows layer provides it.
class RecolorProgress
{
public:
    virtual ~RecolorProgress() = default;
    virtual void step() = 0;
    virtual void finish() = 0;
};

class TMyData : public QObject
{
    Q_OBJECT
public:
    explicit TMyData(QObject *owner = nullptr);
    ~TMyData() override; // closes the database (DataModuleDestroy)

    // The shared read-only connection of the main thread.
    static constexpr const char *kTmiDBName = "TmiDB";
    QSqlDatabase TmiDB() const;
    bool openTmiDB(QString *error = nullptr);
    void closeTmiDB();
    bool tmiDBOpen() const;
    // Readers count themselves here while they use the database; the state poll closes the
    // shared connection once none is left.
    std::atomic<int> Tag{0};

    // The database login: the built-in one from the settings until the operator's own replaces it.
    void setLogin(const QString &user, const QString &password);
    QString loginUser() const;

    // Makes the data source match the login's server; a missing driver is reported to the operator
    // once per text (message box and log), since every archive query would fail without it.
    OdbcSetupResult setupDataSource(const QString &serverAddress);
    std::function<void(const QString &)> logLine; // where the module's log lines go

    // Text for a bound parameter or from a text column: cp1251 bytes (a bound QString would reach
    // the server with a trailing zero byte through this driver).
    static QVariant dbText(const QString &text);
    static QString textFromDb(const QVariant &value);

    // A database session of one reader thread: its own connection, opened with the module's login,
    // closed and removed when the session ends. Create and destroy it on the same thread.
    class Session
    {
    public:
        explicit Session(TMyData &module);
        // connectOptions: the driver's connection options (a login time-out, for instance).
        Session(TMyData &module, const QString &connectOptions);
        ~Session();
        Session(const Session &) = delete;
        Session &operator=(const Session &) = delete;
        bool isOpen() const { return m_db.isOpen(); }
        QString errorText() const { return m_error; }
        QSqlDatabase &db() { return m_db; }

    private:
        TMyData &m_module;
        QString m_name;
        QSqlDatabase m_db;
        QString m_error;
    };

    ImageList ImgLst_NetworkTree{QSize(24, 24)};
    ImageList ImgList_DiagTools{QSize(16, 16)};
    ImageList AlarmImg_Tree{QSize(16, 16), QColor(0xF0, 0xF0, 0xF0)};
    ImageList AlarmImg_TabCntrl{QSize(16, 16)};
    ImageList ImgLst_EditTolls{QSize(24, 24)};
    ImageList SoundImageList{QSize(19, 19)};
    ImageList ImgList_ShowTools{QSize(16, 16)};
    // Pictures of ImgList_ShowTools drawn for the alarm window's small buttons.
    enum ShowToolsImage : int {
        ShowSoundOff = 50,
        ShowAcknowledge = 51,
        ShowRefresh = 52,
        ShowSoundTuning = 53,
        ShowOwnWindow = 54,
        ShowStationFilter = 55,
    };
    ImageList ImageListTimeOut{QSize(16, 16)};
    ImageList BigImageList{QSize(32, 32)};

    // Recolours the icons of alarm class 1 to 4 from one platform colour to another; other classes
    // change nothing. Once the start-up has finished a progress window is shown meanwhile.
    void RecolorAlarmImages(int alarmClass, uint32_t oldColor, uint32_t newColor);
    std::function<bool()> isLoaded;
    std::function<std::unique_ptr<RecolorProgress>(const QString &caption)> makeProgress;

    // The longest the destruction waits for reader sessions still open: nine waits of 500 ms.
    int closeWaitMs = 500;

signals:
    void imagesChanged();

private:
    friend class Session;
    void sessionOpened();
    void sessionClosed();
    void log(const QString &text) const;

    mutable std::mutex m_loginLock;
    QString m_user;
    QString m_password;
    std::mutex m_sessionLock;
    std::condition_variable m_sessionDone;
    int m_openSessions = 0;
    QStringList m_reportedProblems;
};

} // namespace duve
