/*
 * Guards the transport's shared texts and the client thread's wake. The three strings sit under
 * one mutex and are returned as copies, and the single wake registration sits under another mutex
 * together with its owner.
 */
#include "transport/state.h"

namespace duve {

QString TransportState::connectErrorText() const
{
    std::lock_guard<std::mutex> guard(m_textLock);
    return m_connectErrorText;
}

void TransportState::setConnectErrorText(const QString &text)
{
    std::lock_guard<std::mutex> guard(m_textLock);
    m_connectErrorText = text;
}

QString TransportState::userName() const
{
    std::lock_guard<std::mutex> guard(m_textLock);
    return m_userName;
}

QString TransportState::password() const
{
    std::lock_guard<std::mutex> guard(m_textLock);
    return m_password;
}

void TransportState::setLogin(const QString &user, const QString &password)
{
    std::lock_guard<std::mutex> guard(m_textLock);
    m_userName = user;
    m_password = password;
}

void TransportState::requestQueued()
{
    std::lock_guard<std::mutex> guard(m_wakeLock);
    // The wake runs under m_wakeLock, so once clearWriterWake returns that owner's wake is no
    // longer running; with none registered nothing happens.
    if (m_writerWake)
        m_writerWake();
}

void TransportState::setWriterWake(const void *owner, std::function<void()> wake)
{
    std::lock_guard<std::mutex> guard(m_wakeLock);
    // Replaces any earlier registration, whatever its owner.
    m_writerWake = std::move(wake);
    m_writerWakeOwner = owner;
}

void TransportState::clearWriterWake(const void *owner)
{
    std::lock_guard<std::mutex> guard(m_wakeLock);
    // A thread clearing after its successor registered leaves the successor's wake in place.
    if (m_writerWakeOwner != owner)
        return;
    m_writerWake = nullptr;
    m_writerWakeOwner = nullptr;
}

} // namespace duve
