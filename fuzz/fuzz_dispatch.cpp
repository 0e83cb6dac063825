// Arbitrary server messages through the reply dispatcher with every answer handler the program
// installs, over a small network, each message optionally matched by a pending request whose
// parameters come from the input too. The device answers go to the control subsystem's handlers. Files of GET_FILE
// answers go to a temporary folder.
//
// Input: byte 0 = flags (bit 0 start-up done, bit 1 alarm table received, bit 2 registered); then
// messages, each: a kind byte (bit 0: a pending request with 40 parameter bytes follows, the first
// 32 at record offset 12, the last 8 at 92), a 16-bit little-endian length, that many message bytes.

#include "control/controlreplies.h"
#include "main/dispatch.h"
#include "main/filereplies.h"
#include "main/getname.h"
#include "main/links.h"
#include "main/names.h"
#include "main/netreplies.h"
#include "main/opermsg.h"
#include "main/register.h"
#include "main/replies.h"
#include "main/smallreplies.h"
#include "main/startup.h"
#include "main/users.h"
#include "transport/log.h"
#include "transport/records.h"
#include "transport/state.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

using namespace duve;

namespace {

QCoreApplication *application()
{
    static int argc = 1;
    static char name[] = "fuzz_dispatch";
    static char *argv[] = {name, nullptr};
    static QCoreApplication *app = new QCoreApplication(argc, argv);
    return app;
}

const QString &workFolder()
{
    static QTemporaryDir dir;
    static const bool made = dir.isValid() && QDir(dir.path()).mkpath(QStringLiteral("Equipment"));
    if (!made)
        std::abort();
    static const QString path = dir.path();
    return path;
}

// Two stations, an equipment type with objects at the first and a group type.
void buildModel(NetworkModel &model)
{
    ObjectType stationType;
    stationType.TypeNum = 0;
    stationType.Name = QStringLiteral("ЗС");
    const ObjectTypePtr st = model.addType(stationType);
    EquipObjectPtr first;
    for (int32_t n : {1, 2}) {
        EquipObject s;
        s.Station = n;
        s.Number = n;
        s.Access = 1;
        s.Name = QStringLiteral("ЗС %1").arg(n);
        const EquipObjectPtr p = model.addObject(*st, std::move(s));
        if (!first)
            first = p;
    }
    ObjectType equipment;
    equipment.TypeNum = 5;
    equipment.Name = QStringLiteral("Модем");
    const ObjectTypePtr t = model.addType(equipment);
    for (int32_t n : {1, 2, 3}) {
        EquipObject o;
        o.Station = 1;
        o.TypeEQ = 5;
        o.Number = n;
        o.Access = 1;
        const EquipObjectPtr p = model.addObject(*t, std::move(o));
        p->sttnPT = first;
    }
    ObjectType group;
    group.TypeNum = 60001;
    model.addType(group);
}

// The codes the running program routes; a missing one means this target no longer matches it.
constexpr int kRoutedCodes[] = {1,  2,  3,  4,  5,  7,  13, 14, 17, 18, 19, 25, 26, 27, 28,
                                29, 30, 33, 34, 35, 36, 37, 38, 53, 54, 55, 71, 72, 73};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    application();
    if (size < 1)
        return 0;

    TransportState state;
    state.flLoaded = (data[0] & 1) != 0;
    state.flAlarmTable = (data[0] & 2) != 0;
    state.flRegistered = (data[0] & 4) != 0;
    state.SessionID = 7;
    Log log(state, workFolder());
    TmiPacketList packets(log, state);
    ReplyDispatcher dispatcher(state, log, packets);
    NetworkModel model;
    buildModel(model);
    std::atomic<int32_t> loadState{state.flLoaded ? 31 : 15};

    SessionReplies replies(dispatcher, nullptr);
    replies.install();
    // The device answers: block (4), unblock (5), control (7) and table rows (54, 55).
    ControlReplies control(model, state, log, nullptr);
    control.windows.paramWindows = [](int, int, int) { return QList<QPointer<QObject>>{}; };
    control.windows.builderWindow = [] { return QPointer<QObject>(); };
    replies.ReceiveBlockEqMsg = [&control](Reply &r, const Control *p) { control.ReceiveBlockEqMsg(r, p); };
    replies.ReceiveUnBlockEqMsg = [&control](Reply &r, const Control *p) { control.ReceiveUnBlockEqMsg(r, p); };
    replies.ReceiveControlEqMsg = [&control](Reply &r) { control.ReceiveControlEqMsg(r); };
    UserRegistration registration(state, log, nullptr);
    registration.install(replies);
    LinkReplies links(dispatcher, model, nullptr);
    links.install();
    SmallReplies small(dispatcher, model, nullptr);
    small.install();
    // The server list takes every row the message gives.
    OperatorMessages operatorMessages(dispatcher, nullptr);
    operatorMessages.install();
    operatorMessages.hooks.addServerMessage = [](const QString &time, const QString &text) {
        return time.size() + text.size() >= 0;
    };
    operatorMessages.hooks.serverTabShown = [] { return false; };
    operatorMessages.hooks.makeTimeText = [](int64_t time, QString &text) {
        return MakeTimeText(time, text, nullptr, true) != 0;
    };
    Startup startup(state, log, model, loadState);
    startup.setDriveTimer(false);
    NetworkReplies network(dispatcher, model, startup);
    network.install();
    FileReplies files(dispatcher, nullptr, workFolder());
    files.maxFileSize = [] { return int64_t(1024 * 1024); };
    files.install();
    QStringList userList;
    UserReplies users(dispatcher, model, userList, nullptr);
    users.install();
    NameReplies names(dispatcher, model, nullptr);
    names.install();

    for (int code : kRoutedCodes) {
        if (!dispatcher.route(code).handle) {
            fprintf(stderr, "no handler for code %d\n", code);
            std::abort();
        }
    }

    std::size_t at = 1;
    while (at + 3 <= size) {
        const uint8_t kind = data[at++];
        const uint8_t *params = nullptr;
        if (kind & 1) {
            if (at + 40 > size)
                break;
            params = data + at;
            at += 40;
        }
        if (at + 2 > size)
            break;
        const std::size_t length = std::size_t(data[at]) | (std::size_t(data[at + 1]) << 8);
        at += 2;
        const std::size_t n = std::min(length, size - at);
        const QByteArray message(reinterpret_cast<const char *>(data + at), qsizetype(n));
        at += n;
        if (n == 0)
            continue;

        if (params && n >= 8) {
            // The request this message answers: same code and request number.
            Control request =
                Control::make(int32_t(getU32(data + at - n) & 0xFFFF), getI32(data + at - n + 4), state.SessionID);
            std::memcpy(request.bytes.data() + 12, params, 32);
            std::memcpy(request.bytes.data() + 92, params + 32, 8);
            std::lock_guard<std::mutex> guard(state.csToWrite);
            state.AwaitList.push_back(request);
        }
        {
            std::lock_guard<std::mutex> guard(state.csToRead);
            state.ToReadQueue.push_back(FROM_NET::fromBytes(message));
        }
        for (int tick = 0; tick < 4; ++tick)
            dispatcher.ReadTimerTimer();
    }
    // Whatever the handlers posted or queued is dropped with the objects.
    QCoreApplication::sendPostedEvents();
    return 0;
}
