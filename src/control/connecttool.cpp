#include "control/connecttool.h"

#include "platform/launch.h"
#include "platform/msgbox.h"
#include "transport/messages.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QUrl>

namespace duve {

namespace {

constexpr int32_t kDottedQuad = 2; // view format bit of an IPv4 address

// Shows a top-most information box captioned with the attention text and returns the pressed
// button.
int box(const QString &text, int buttons = MB_OK, int defaultButton = 0)
{
    MsgRequest r;
    r.text = text;
    r.caption = msgText(MsgId::sAtten);
    r.buttons = buttons;
    r.icon = MsgIcon::Information;
    r.topMost = true;
    r.defaultButton = defaultButton;
    return MessageBoxSeam::show(r);
}

ConnectOutcome failed(const QString &text)
{
    box(text);
    return ConnectOutcome::Failed;
}

bool isWebAddress(const QString &command)
{
    return command.startsWith(QLatin1String("http://"), Qt::CaseInsensitive) ||
           command.startsWith(QLatin1String("https://"), Qt::CaseInsensitive);
}

ConnectOutcome openPage(const QString &command)
{
    const QUrl url(command, QUrl::TolerantMode);
    if (!url.isValid() || url.host().isEmpty())
        return failed(QStringLiteral("ERROR: BAD FORMAT"));
    // The first name found on the search path is launched and decides the outcome; the names after
    // it are not tried.
    for (const QString &name : appBrowsers()) {
        const QString browser = LaunchSeam::findProgram(name);
        if (browser.isEmpty())
            continue;
        LaunchRequest r;
        r.program = browser;
        r.arguments = {QStringLiteral("--new-window"), QStringLiteral("--window-size=800,600"),
                       QStringLiteral("--app=") + url.toString(QUrl::FullyEncoded)};
        return LaunchSeam::start(r) ? ConnectOutcome::Started : failed(QStringLiteral("ERROR: BAD FORMAT"));
    }
    const QString question = QStringLiteral("Программный модуль подключения к устройству не обнаружен.\r"
                                            "Хотите использовать альтернативный вариант?\r"
                                            "Да\t- используем альтернативный вариант\r"
                                            "Нет\t- используем основной вариант");
    // Any answer other than Yes counts as declined.
    if (box(question, MB_YESNO, IDYES) != IDYES)
        return ConnectOutcome::Declined;
    LaunchRequest r;
    r.url = url;
    return LaunchSeam::start(r) ? ConnectOutcome::Started : failed(QStringLiteral("ERROR: FILE NOT FOUND"));
}

ConnectOutcome startProgram(const QString &command)
{
    QStringList arguments = QProcess::splitCommand(command);
    if (arguments.isEmpty())
        return failed(QStringLiteral("ERROR: FILE NOT FOUND"));
    const QString program = arguments.takeFirst();
    QString path;
    // A name containing a slash is checked as a path: a missing folder, a missing file, and a
    // directory or non-executable file each get their own message. A bare name is looked up on the
    // search path.
    if (program.contains(QLatin1Char('/'))) {
        const QFileInfo file(program);
        if (!file.dir().exists())
            return failed(QStringLiteral("ERROR: PATH NOT FOUND"));
        if (!file.exists())
            return failed(QStringLiteral("ERROR: FILE NOT FOUND"));
        if (file.isDir() || !file.isExecutable())
            return failed(QStringLiteral("ERROR: BAD FORMAT"));
        path = file.absoluteFilePath();
    } else {
        path = LaunchSeam::findProgram(program);
        if (path.isEmpty())
            return failed(QStringLiteral("ERROR: FILE NOT FOUND"));
    }
    LaunchRequest r;
    r.program = path;
    r.arguments = arguments;
    return LaunchSeam::start(r) ? ConnectOutcome::Started : failed(QStringLiteral("ERROR: BAD FORMAT"));
}

} // namespace

QString connectAddressText(int32_t value)
{
    const auto u = uint32_t(value);
    // The lowest byte comes first: 0x0100A8C0 gives 192.168.0.1.
    return QStringLiteral("%1.%2.%3.%4").arg(u & 0xFF).arg((u >> 8) & 0xFF).arg((u >> 16) & 0xFF).arg(u >> 24);
}

QString fillConnectAddress(QString command, const QString &address)
{
    const qsizetype at = command.indexOf(QLatin1Char('$'));
    if (at >= 0)
        command.replace(at, 1, address);
    return command;
}

const QStringList &appBrowsers()
{
    static const QStringList names = {QStringLiteral("chromium"), QStringLiteral("chromium-browser"),
                                      QStringLiteral("google-chrome"), QStringLiteral("google-chrome-stable")};
    return names;
}

ConnectOutcome OpenConnectTool(const EquipObject *o)
{
    const ObjectTypePtr type = o ? o->myType.lock() : nullptr;
    if (!type || type->ConnectExe.isEmpty() || !type->Params || !o->PrmValues) {
        box(QStringLiteral("Объект не определен."));
        return ConnectOutcome::Undefined;
    }
    const QString &key = type->ConnectExe;
    const ParameterPtr param = findParameter(*type->Params, key);
    const PrmValue *slot = nullptr;
    // The value slot is matched to the type's parameter by key, and the first match wins.
    for (const PrmValue &v : *o->PrmValues) {
        const ParameterPtr p = v.param.lock();
        if (p && p->key == key) {
            slot = &v;
            break;
        }
    }
    // A missing parameter or slot, a value not yet received, or a slot with no current value all
    // mean there is no address.
    if (!param || !slot || !slot->received || !slot->current)
        return ConnectOutcome::NoAddress;
    if (param->valueType != 'I')
        return ConnectOutcome::NotInteger;
    if (!(param->viewFormat & kDottedQuad))
        return ConnectOutcome::NoAddress;

    // Trimming after substitution keeps leading spaces from hiding an http prefix.
    const QString command = fillConnectAddress(type->Connect, connectAddressText(slot->current->i)).trimmed();
    return isWebAddress(command) ? openPage(command) : startProgram(command);
}

} // namespace duve
