/*
 * Builds operator messages, code 19 with request id 0: the time as 4 bytes, the text in CP1251 and
 * a closing zero. They are sent either on demand or from a thread that takes the three fixed texts
 * in turn once per period. m_lock guards m_stop and m_next, and stop wakes the waiting thread
 * through m_wake and joins it.
 */
#include "sim/sim_opermsg.h"

#include "platform/clock.h"
#include "platform/cp1251.h"
#include "transport/records.h"

#include <chrono>

namespace duve::sim {

QByteArray operatorMessage(int32_t time, const QString &text, int32_t result)
{
    QByteArray data(4, '\0');
    putI32(reinterpret_cast<uint8_t *>(data.data()), time);
    data += toCp1251(text);
    data += '\0';
    return Simulator::message(19, 0, result, data);
}

OperatorMessageScript::OperatorMessageScript(Simulator &sim)
    : m_sim(sim), m_texts{
                      QStringLiteral("Плановые работы на сервере сегодня в 23:00 UTC, связь прервётся на 10 минут."),
                      QStringLiteral("ЗС 3: выезд бригады на замену конвертера."),
                      QStringLiteral("Проверьте журнал команд за прошедшие сутки.")}
{}

OperatorMessageScript::~OperatorMessageScript()
{
    stop();
}

bool OperatorMessageScript::send(const QString &text)
{
    return m_sim.send(operatorMessage(int32_t(Clock::current()->unixTime()), text));
}

void OperatorMessageScript::start(int periodSeconds)
{
    // Any running thread is stopped first, so at most one exists; a period of 0 or less leaves
    // none.
    stop();
    if (periodSeconds <= 0)
        return;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_stop = false;
    }
    m_thread = std::thread([this, periodSeconds] {
        std::unique_lock<std::mutex> lock(m_lock);
        // wait_for returns false on timeout, which sends the next text, and true once m_stop is
        // set. The lock is released during send, so stop can set m_stop meanwhile.
        while (!m_wake.wait_for(lock, std::chrono::seconds(periodSeconds), [this] { return m_stop; })) {
            const QString text = m_texts[m_next];
            m_next = (m_next + 1) % int(m_texts.size());
            lock.unlock();
            send(text);
            lock.lock();
        }
    });
}

void OperatorMessageScript::stop()
{
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_stop = true;
    }
    m_wake.notify_all();
    if (m_thread.joinable())
        m_thread.join();
}

} // namespace duve::sim
