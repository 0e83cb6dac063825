#pragma once
// Value cells: one per described parameter of an object, holding the value last received and the
// value the operator is editing.

#include "model/params.h"

#include <QString>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace duve {

struct ParamTable;

// One value of a parameter's type letter (C D F I J K S).
class PrmBuffer
{
public:
    explicit PrmBuffer(char letter) : m_letter(letter) {}
    char letter() const { return m_letter; }

    // A large network holds hundreds of thousands of these: they are carved from blocks of their
    // own, without the allocator's header on each and with one allocation per thousand.
    static void *operator new(std::size_t size);
    static void operator delete(void *p, std::size_t size) noexcept;

    // Widest first: every device holds two of these per parameter, and the order keeps each at
    // 48 bytes instead of 64.
    double d = 0;
    QString s;
    float f = 0;
    int32_t i = 0;
    int32_t k = 0;
    int16_t j = 0;
    int8_t c = 0;

private:
    char m_letter;
};

struct PrmValue
{
    std::unique_ptr<PrmBuffer> edited;  // null for an unknown letter
    std::unique_ptr<PrmBuffer> current; // null for an unknown letter
    uint8_t listEditor = 0;
    uint8_t stale = 0;     // a table row not yet refreshed by the latest frame of its table
    uint8_t rowNumber = 0; // 255: none
    uint8_t commandPending = 0;
    uint8_t received = 0; // set once a value has arrived
    uint8_t groupOpen = 0;
    uint8_t changed = 0; // the operator's edit waits to be sent: telemetry leaves the edited value
    uint8_t spare2 = 0;
    ParameterRef param;
    std::weak_ptr<ParamTable> table; // empty for BASE parameters
};

using PrmValueList = std::vector<PrmValue>;

} // namespace duve
