/*
 * Implements the data module. The constructor loads nine image strips from the embedded resources
 * and registers the shared read-only ODBC connection "TmiDB" on "SQLtmi" without opening it;
 * openTmiDB opens it later with the login that setLogin stored. Each reader thread builds a
 * Session, which adds a connection of its own under a unique name with the same login and counts
 * itself in the module, so the destructor can wait for open sessions before it closes and removes
 * the shared connection. RecolorAlarmImages swaps one colour in a class's alarm icons and emits
 * imagesChanged. Text crosses the database as cp1251 bytes.
 */
#include "main/my_data.h"

#include "platform/cp1251.h"
#include "platform/msgbox.h"

#include <QSqlError>
#include <QThread>
#include <atomic>
#include <chrono>

// Q_INIT_RESOURCE cannot be used inside a namespace, so it is called from this file-scope helper.
static void initDataModuleResources()
{
    Q_INIT_RESOURCE(my_data);
}

namespace duve {

namespace {

// The ODBC data source name given to the shared connection and to every Session.
const QString kSource = QStringLiteral("SQLtmi");

// name is the phrase put into the progress caption "Обновление данных о ..."; secondIcon is the
// AlarmImg_Tree index recoloured along with the class's own index (for class 2 that is index 0).
struct AlarmClassInfo
{
    const char *name;
    int secondIcon;
};
// Name text and second (small) icon of alarm classes 1 to 4.
const AlarmClassInfo kClasses[4] = {
    {"предупреждениях", 12}, {"минорных событиях", 0}, {"мажорных событиях", 13}, {"критических событиях", 14}};

// Opaque pixels of one colour become another; transparent ones stay transparent.
void replaceColor(QImage &img, QRgb from, QRgb to)
{
    // Only the RGB bits are compared, and only fully opaque pixels are touched; the result is
    // forced opaque. Reading a scan line as QRgb needs a 32-bit image, which ImageList guarantees
    // by storing ARGB32.
    for (int y = 0; y < img.height(); ++y) {
        QRgb *line = reinterpret_cast<QRgb *>(img.scanLine(y));
        for (int x = 0; x < img.width(); ++x) {
            if (qAlpha(line[x]) == 255 && (line[x] & 0xFFFFFF) == (from & 0xFFFFFF))
                line[x] = to | 0xFF000000u;
        }
    }
}

// A matching opaque pixel becomes 0, which is fully transparent.
void makeTransparent(QImage &img, QRgb color)
{
    for (int y = 0; y < img.height(); ++y) {
        QRgb *line = reinterpret_cast<QRgb *>(img.scanLine(y));
        for (int x = 0; x < img.width(); ++x) {
            if (qAlpha(line[x]) == 255 && (line[x] & 0xFFFFFF) == (color & 0xFFFFFF))
                line[x] = 0;
        }
    }
}

// Masks the icon by its top-left pixel when that one is opaque.
void maskByTopLeft(QImage &img)
{
    // The top-left pixel serves as the icon's background key.
    const QRgb tl = img.pixel(0, 0);
    if (qAlpha(tl) == 255)
        makeTransparent(img, tl);
}

// Atomic so that reader threads creating sessions at the same time still get distinct connection
// names; Qt requires each connection name to be unique.
std::atomic<int> g_sessionCounter{0};

} // namespace

// Example: 0x00112233 gives red 0x33, green 0x22 and blue 0x11.
QRgb rgbFromColorRef(uint32_t c)
{
    return qRgb(int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF));
}

// The inverse of rgbFromColorRef; alpha is dropped.
uint32_t colorRefFromRgb(QRgb rgb)
{
    return uint32_t(qRed(rgb)) | (uint32_t(qGreen(rgb)) << 8) | (uint32_t(qBlue(rgb)) << 16);
}

// On a missing resource or a wrong height it returns false and keeps the previous images.
// Otherwise it cuts as many whole frames as fit: a 100-pixel strip of 24-pixel frames gives 4
// images at x = 0, 24, 48 and 72, and the last 4 columns are dropped.
bool ImageList::loadStrip(const QString &resource)
{
    QImage strip(resource);
    if (strip.isNull() || strip.height() != m_size.height())
        return false;
    strip = strip.convertToFormat(QImage::Format_ARGB32);
    m_images.clear();
    for (int x = 0; x + m_size.width() <= strip.width(); x += m_size.width())
        m_images.append(strip.copy(x, 0, m_size.width(), m_size.height()));
    return true;
}

// An index out of range gives a null image, which RecolorAlarmImages checks for.
QImage ImageList::image(int index) const
{
    if (index < 0 || index >= m_images.size())
        return QImage();
    return m_images[index];
}

// An index out of range is ignored; the stored copy is converted to ARGB32 so that the scan-line
// access in replaceColor stays valid.
void ImageList::replace(int index, const QImage &image)
{
    if (index >= 0 && index < m_images.size())
        m_images[index] = image.convertToFormat(QImage::Format_ARGB32);
}

// Load failures are ignored: a list whose strip fails simply stays empty. An already registered
// "TmiDB" connection is reused; otherwise a QODBC one is added. Nothing is opened here.
TMyData::TMyData(QObject *owner) : QObject(owner)
{
    initDataModuleResources();
    ImgLst_NetworkTree.loadStrip(QStringLiteral(":/my_data/images/network_tree.png"));
    ImgList_DiagTools.loadStrip(QStringLiteral(":/my_data/images/diag_tools.png"));
    AlarmImg_Tree.loadStrip(QStringLiteral(":/my_data/images/alarm_tree.png"));
    AlarmImg_TabCntrl.loadStrip(QStringLiteral(":/my_data/images/alarm_tabs.png"));
    ImgLst_EditTolls.loadStrip(QStringLiteral(":/my_data/images/edit_tools.png"));
    SoundImageList.loadStrip(QStringLiteral(":/my_data/images/sound.png"));
    ImgList_ShowTools.loadStrip(QStringLiteral(":/my_data/images/show_tools.png"));
    ImageListTimeOut.loadStrip(QStringLiteral(":/my_data/images/timeout.png"));
    BigImageList.loadStrip(QStringLiteral(":/my_data/images/big.png"));

    QSqlDatabase db = QSqlDatabase::contains(QLatin1String(kTmiDBName))
                          ? QSqlDatabase::database(QLatin1String(kTmiDBName), false)
                          : QSqlDatabase::addDatabase(QStringLiteral("QODBC"), QLatin1String(kTmiDBName));
    db.setDatabaseName(kSource);
    db.setConnectOptions(QStringLiteral("SQL_ATTR_ACCESS_MODE=SQL_MODE_READ_ONLY"));
}

// Waits at most nine times closeWaitMs (4.5 s by default) while sessions are open; each wait ends
// early when sessionClosed notifies.
TMyData::~TMyData()
{
    // Readers still inside a query get a little time to finish before the database goes.
    {
        std::unique_lock<std::mutex> lock(m_sessionLock);
        for (int i = 0; i < 9 && m_openSessions > 0; ++i)
            m_sessionDone.wait_for(lock, std::chrono::milliseconds(closeWaitMs));
    }
    closeTmiDB();
    QSqlDatabase::removeDatabase(QLatin1String(kTmiDBName));
}

// Passing false returns the connection without trying to open it.
QSqlDatabase TMyData::TmiDB() const
{
    return QSqlDatabase::database(QLatin1String(kTmiDBName), false);
}

// Already open counts as success. The login is copied under its lock so that a concurrent setLogin
// cannot tear it; the error text is written only on failure and only when a pointer is given.
bool TMyData::openTmiDB(QString *error)
{
    QSqlDatabase db = TmiDB();
    if (db.isOpen())
        return true;
    QString user, password;
    {
        std::lock_guard<std::mutex> guard(m_loginLock);
        user = m_user;
        password = m_password;
    }
    const bool ok = db.open(user, password);
    if (!ok && error)
        *error = db.lastError().text();
    return ok;
}

// The isValid check makes this a no-op when the connection was never registered.
void TMyData::closeTmiDB()
{
    QSqlDatabase db = TmiDB();
    if (db.isValid() && db.isOpen())
        db.close();
}

bool TMyData::tmiDBOpen() const
{
    return TmiDB().isOpen();
}

// Affects only later opens; a connection that is already open keeps the old login.
void TMyData::setLogin(const QString &user, const QString &password)
{
    std::lock_guard<std::mutex> guard(m_loginLock);
    m_user = user;
    m_password = password;
}

QString TMyData::loginUser() const
{
    std::lock_guard<std::mutex> guard(m_loginLock);
    return m_user;
}

// A failed ini write is logged on every call. A problem text is reported only the first time this
// module sees it, with carriage returns turned into spaces for the log line while the message box
// keeps the original text. The result is returned unchanged.
OdbcSetupResult TMyData::setupDataSource(const QString &serverAddress)
{
    const OdbcSetupResult r = SetupOdbcDataSource(serverAddress);
    if (r.writeFailed)
        log(QStringLiteral("TMyData::setupDataSource: cannot write ") + r.iniPath);
    if (!r.problem.isEmpty() && !m_reportedProblems.contains(r.problem)) {
        m_reportedProblems << r.problem;
        log(QString(r.problem).replace(QLatin1Char('\r'), QLatin1Char(' ')));
        MsgRequest box;
        box.text = r.problem;
        box.caption = QStringLiteral("Внимание");
        box.icon = MsgIcon::Warning;
        MessageBoxSeam::show(box);
    }
    return r;
}

QVariant TMyData::dbText(const QString &text)
{
    return QVariant(toCp1251(text));
}

// Byte arrays are decoded from cp1251; any other value goes through toString.
QString TMyData::textFromDb(const QVariant &value)
{
    if (value.metaType().id() == QMetaType::QByteArray)
        return fromCp1251(value.toByteArray());
    return value.toString();
}

// Lines are dropped while no logLine is set.
void TMyData::log(const QString &text) const
{
    if (logLine)
        logLine(text);
}

void TMyData::sessionOpened()
{
    std::lock_guard<std::mutex> guard(m_sessionLock);
    ++m_openSessions;
}

// The notification comes after the lock is released, so the woken destructor can take the lock at
// once.
void TMyData::sessionClosed()
{
    {
        std::lock_guard<std::mutex> guard(m_sessionLock);
        --m_openSessions;
    }
    m_sessionDone.notify_all();
}

TMyData::Session::Session(TMyData &module) : Session(module, QString())
{}

// Each session gets a name such as "SQLtmi-7". A failed open only records its error text; the
// session still counts itself as opened, which keeps the count balanced with the decrement in the
// destructor.
TMyData::Session::Session(TMyData &module, const QString &connectOptions) : m_module(module)
{
    m_name = QStringLiteral("SQLtmi-%1").arg(++g_sessionCounter);
    QString user, password;
    {
        std::lock_guard<std::mutex> guard(module.m_loginLock);
        user = module.m_user;
        password = module.m_password;
    }
    m_db = QSqlDatabase::addDatabase(QStringLiteral("QODBC"), m_name);
    m_db.setDatabaseName(kSource);
    if (!connectOptions.isEmpty())
        m_db.setConnectOptions(connectOptions);
    if (!m_db.open(user, password))
        m_error = m_db.lastError().text();
    m_module.sessionOpened();
}

// The handle is reset before removeDatabase, because Qt warns when a connection is removed while a
// QSqlDatabase still refers to it.
TMyData::Session::~Session()
{
    if (m_db.isOpen())
        m_db.close();
    m_db = QSqlDatabase();
    QSqlDatabase::removeDatabase(m_name);
    m_module.sessionClosed();
}

// The progress window is made only when both callbacks are set and isLoaded returns true; each
// recoloured icon advances it one step. For class 3 this recolours AlarmImg_Tree 3 and 13, network
// tree indexes 3, 10, 17, 24, 31, 38, 45, 53, 60 and 82, then 99 and 104.
void TMyData::RecolorAlarmImages(int alarmClass, uint32_t oldColor, uint32_t newColor)
{
    if (alarmClass < 1 || alarmClass > 4)
        return;
    const AlarmClassInfo &info = kClasses[alarmClass - 1];
    std::unique_ptr<RecolorProgress> progress;
    if (isLoaded && isLoaded() && makeProgress)
        progress =
            makeProgress(QStringLiteral("Обновление данных о ") + QString::fromUtf8(info.name) + QStringLiteral("..."));
    const QRgb from = rgbFromColorRef(oldColor);
    const QRgb to = rgbFromColorRef(newColor);
    const auto recolor = [&](ImageList &list, int index) {
        QImage img = list.image(index);
        if (img.isNull())
            return;
        replaceColor(img, from, to);
        list.replace(index, img);
        if (progress)
            progress->step();
    };

    recolor(AlarmImg_Tree, alarmClass);
    recolor(AlarmImg_Tree, info.secondIcon);
    // The network tree's icons come in groups of seven, one per status.
    for (int g : {0, 7, 14, 21, 28, 35, 42, 50, 57, 79})
        recolor(ImgLst_NetworkTree, g + alarmClass);

    // The background is read before recolouring, so the original background is cleared even when
    // recolouring changed it; maskByTopLeft then clears whatever colour the corner has afterwards.
    if (ImgLst_NetworkTree.count() > alarmClass + 96) {
        QImage img = ImgLst_NetworkTree.image(alarmClass + 96);
        const QRgb background = img.pixel(0, 0);
        replaceColor(img, from, to);
        if (qAlpha(background) == 255)
            makeTransparent(img, background);
        maskByTopLeft(img);
        ImgLst_NetworkTree.replace(alarmClass + 96, img);
        if (progress)
            progress->step();
    }
    // This icon gets only the mask by its corner colour after recolouring.
    if (ImgLst_NetworkTree.count() > alarmClass + 101) {
        QImage img = ImgLst_NetworkTree.image(alarmClass + 101);
        replaceColor(img, from, to);
        maskByTopLeft(img);
        ImgLst_NetworkTree.replace(alarmClass + 101, img);
        if (progress)
            progress->step();
    }
    if (progress)
        progress->finish();
    // Emitted for every class from 1 to 4, even when no icon was found.
    emit imagesChanged();
}

} // namespace duve
