#pragma once
// The simulator's answers to the network tree's commands: object renames (38), the server restart
// (41), the dial-up channel (50, 51), phone changes (52) and the station configuration transfers
// (31, 32, 34). Each is answered with its head alone; the result is 0 unless a test sets another.

#include "sim/simulator.h"

#include <map>
#include <memory>
#include <mutex>

namespace duve::sim {

struct TreeServer
{
    // The result each code is answered with.
    void setResult(int32_t code, int32_t result);
    int32_t result(int32_t code) const;
    // Phones set by PUT_PHONE, by station.
    std::map<int32_t, QString> phones() const;
    void setPhone(int32_t station, const QString &phone);

private:
    mutable std::mutex m_lock;
    std::map<int32_t, int32_t> m_results;
    std::map<int32_t, QString> m_phones;
};

std::shared_ptr<TreeServer> installTreeHandlers(Simulator &sim);

} // namespace duve::sim
