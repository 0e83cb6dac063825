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

} // namespace duve
