/*
 * Keeps, under one mutex, the result each tree command is answered with and the phones stored by
 * code 52, and installs one handler per code that answers with a header-only message carrying that
 * result. Every handler captures the same TreeServer, which is also returned so a test can change
 * results or read phones while the simulator runs.
 */
#include "sim/sim_tree.h"

namespace duve::sim {

void TreeServer::setResult(int32_t code, int32_t result)
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_results[code] = result;
}

int32_t TreeServer::result(int32_t code) const
{
    std::lock_guard<std::mutex> guard(m_lock);
    const auto it = m_results.find(code);
    // A code no test has set is answered with 0.
    return it == m_results.end() ? 0 : it->second;
}

std::map<int32_t, QString> TreeServer::phones() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_phones;
}

void TreeServer::setPhone(int32_t station, const QString &phone)
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_phones[station] = phone;
}

std::shared_ptr<TreeServer> installTreeHandlers(Simulator &sim)
{
    auto server = std::make_shared<TreeServer>();
    for (int32_t code : {31, 32, 34, 38, 41, 50, 51, 52})
        sim.setHandler(code, [server, code](const ReceivedRequest &r) {
            const int32_t result = server->result(code);
            // The number the server keeps; the phone answer (53) is served from the project's phones.
            if (code == 52 && result == 0 && r.record.size() >= 16)
                server->setPhone(getI32(reinterpret_cast<const uint8_t *>(r.record.constData()) + 12), r.text(16, 92));
            return QList<QByteArray>{Simulator::message(uint16_t(code), r.id, result)};
        });
    return server;
}

} // namespace duve::sim
