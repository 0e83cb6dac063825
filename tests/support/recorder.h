#pragma once
// Shared by the test programs: a stand-in window that records the messages posted to it, and a
// builder of little-endian reply payloads.

#include "platform/winmsg.h"
#include "transport/records.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <initializer_list>
#include <tuple>

namespace duve::test {

using Msg = std::tuple<int, qintptr, qintptr>;

class MessageRecorder : public QObject
{
public:
    QList<Msg> received;

protected:
    bool event(QEvent *e) override
    {
        if (auto *m = dynamic_cast<WindowMessageEvent *>(e)) {
            received.append({m->message(), m->wParam(), m->lParam()});
            return true;
        }
        return QObject::event(e);
    }
};

// The values as consecutive signed 32-bit little-endian words.
inline QByteArray i32s(std::initializer_list<int32_t> values)
{
    QByteArray out;
    for (int32_t v : values) {
        uint8_t b[4];
        putI32(b, v);
        out.append(reinterpret_cast<const char *>(b), 4);
    }
    return out;
}

} // namespace duve::test
