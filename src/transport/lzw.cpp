#include "transport/lzw.h"

#include "transport/records.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>

namespace duve {

lzw::~lzw() = default;

namespace {
// Every byte value, followed by the slack that a short copy reads past the one it takes.
constexpr std::array<uint8_t, 256 + 16> kLzwAlphabetBytes = [] {
    std::array<uint8_t, 256 + 16> a{};
    for (int c = 0; c < 256; ++c)
        a[size_t(c)] = uint8_t(c);
    return a;
}();
} // namespace

const uint8_t *const unpack_buffer_buffer::kAlphabet = kLzwAlphabetBytes.data();

void lzw::reset()
{
    std::fill(std::begin(table), std::end(table), entry{});
    for (int c = 0; c < 256; ++c)
        m_oneByte[c] = add(kNone, c);
    freeCodes = kFreeAfterReset;
    outputHalf = kNoHalf;
    inputHalf = kNoHalf;
    inputByte = kNoByte;
    stackDepth = 0;
}

// The slot that add(p, c) would take. The caller makes sure a free slot exists.
int lzw::findFreeSlot(int p, int c) const
{
    const int h = hash(p, c);
    if (!table[h].used)
        return h;
    int last = h;
    while (table[last].next != 0)
        last = table[last].next;
    int s = (last + 101) & 0xFFF;
    while (table[s].used)
        s = (s + 1) & 0xFFF;
    return s;
}

int lzw::add(int p, int c)
{
    const int h = hash(p, c);
    const int s = findFreeSlot(p, c);
    if (s != h) {
        int last = h;
        while (table[last].next != 0)
            last = table[last].next;
        // Slot 0 linked here leaves next at 0: the chain still ends at last, as it must on
        // both sides.
        table[last].next = s;
    }
    entry &e = table[s];
    e.used = 1;
    e.next = 0;
    e.predecessor = p;
    e.byte = uint8_t(c);
    stringLength[s] = p == kNone ? 1 : uint16_t(stringLength[p] + 1);
    return s;
}

std::vector<uint8_t> pack_buffer_buffer::pack(const uint8_t *data, uint32_t len)
{
    QByteArray packed;
    packInto(data, len, packed);
    return std::vector<uint8_t>(packed.begin(), packed.end());
}

void pack_buffer_buffer::packInto(const uint8_t *data, uint32_t len, QByteArray &packed)
{
    reset();
    if (!m_codeOf) {
        m_codeOf = std::make_unique<uint16_t[]>(size_t(kTableSize) * 256);
        std::fill_n(m_codeOf.get(), size_t(kTableSize) * 256, uint16_t(kNone));
    } else {
        for (uint32_t key : m_codeOfUsed)
            m_codeOf[key] = uint16_t(kNone);
    }
    m_codeOfUsed.clear();

    // The loop below keeps its state in locals and writes through a pointer: stores through a
    // byte pointer may alias any member, which would send every member back to memory per byte.
    constexpr uint32_t kBlock = 16384;
    size_t capacity = size_t(len / 2) + 64;
    std::unique_ptr<uint8_t[]> buffer(new uint8_t[capacity]); // not filled: every byte up to o is written
    uint8_t *o = buffer.get();
    for (int i = 0; i < 4; ++i)
        *o++ = uint8_t((len >> (8 * i)) & 0xFF);
    *o = 0;

    // Codes go out in pairs, three bytes for two, high bits first. A code is laid over the three
    // bytes from o as a 24-bit window: after an even number of codes it starts at o's high bits,
    // after an odd one at its low half, whose high half the code before filled. The window's
    // last bits are zero, which readies the byte the next code starts in; then o moves on by one
    // byte or by two. No branch on the half: which half comes next follows no pattern.
    uint32_t shift = 0; // 0 or 4: bits of o already taken
    const auto writeCode = [&](int code) __attribute__((always_inline))
    {
        const uint32_t w = uint32_t(code) << (12 - shift);
        o[0] = uint8_t(o[0] | (w >> 16));
        o[1] = uint8_t(w >> 8);
        o[2] = uint8_t(w);
        o += (12 + shift) >> 3;
        shift ^= 4;
    };

    // The data, then kPadding zero bytes, in two runs of the same loop.
    static constexpr uint8_t kZeros[kPadding] = {};
    struct Run
    {
        const uint8_t *bytes;
        uint32_t count;
        uint64_t at; // where the run starts in data + padding
    };
    const Run runs[2] = {{len > 0 ? data + 1 : nullptr, len > 0 ? len - 1 : 0, 1},
                         {len > 0 ? kZeros : kZeros + 1, len > 0 ? uint32_t(kPadding) : uint32_t(kPadding - 1),
                          uint64_t(len) + (len > 0 ? 0 : 1)}};
    uint16_t *const codeOf = m_codeOf.get();
    int prefix = oneByteCode(len > 0 ? data[0] : 0);
    uint64_t prefixStart = 0; // where the string of prefix starts in data + padding
    for (const Run &run : runs) {
        // Kept in locals: the stores through o could otherwise change them for all the compiler
        // knows, and they would be read again for every byte.
        const uint8_t *const bytes = run.bytes;
        const uint32_t count = run.count;
        const uint64_t runAt = run.at;
        for (uint64_t blockStart = 0; blockStart < count; blockStart += kBlock) {
            // Room for a block of input is made before it: a byte gives at most one code.
            const size_t used = size_t(o - buffer.get());
            const size_t wanted = used + size_t(kBlock) * 3 / 2 + 8;
            if (wanted > capacity) {
                const size_t larger = std::max(wanted, capacity * 2);
                std::unique_ptr<uint8_t[]> moved(new uint8_t[larger]);
                std::memcpy(moved.get(), buffer.get(), used + 1);
                buffer = std::move(moved);
                capacity = larger;
                o = buffer.get() + used;
            }
            const uint32_t blockEnd = uint32_t(std::min<uint64_t>(count, blockStart + kBlock));
            for (uint32_t k = uint32_t(blockStart); k < blockEnd; ++k) {
                const uint32_t c = bytes[k];
                // The format looks a string up by walking the chain from its hash slot. Links are only
                // ever appended at a chain's end, so an added string stays reachable that way, unless
                // it went to slot 0 away from its hash slot (a next of 0 ends a chain); reset gives
                // slot 0 to a one-byte string, so that cannot happen, but the rule is kept where the
                // map is filled.
                const uint32_t key = (uint32_t(prefix) << 8) | c;
                const int code = codeOf[key];
                if (code != kNone) {
                    prefix = code;
                    continue;
                }
                writeCode(prefix);
                if (freeCodes > 0) {
                    const int s = add(prefix, int(c));
                    --freeCodes;
                    if (s != 0 || hash(prefix, int(c)) == 0) {
                        // Listed first: a map entry that the next packing does not clear would
                        // change its bytes.
                        m_codeOfUsed.push_back(key);
                        codeOf[key] = uint16_t(s);
                    }
                }
                prefix = oneByteCode(uint8_t(c));
                prefixStart = runAt + k;
            }
        }
    }
    writeCode(prefix);

    // An odd last code is normally left as its high byte only: it covers nothing but padding,
    // or data zeros that the zero-filled output restores anyway. When it covers a non-zero data
    // byte the unpacker would lose that byte, so the waiting half goes out as one more byte,
    // which completes the code for any unpacker of this format.
    if (shift != 0 && prefixStart < len &&
        std::any_of(data + prefixStart, data + len, [](uint8_t b) { return b != 0; }))
        ++o; // o's high half is the waiting half

    packed = QByteArray(reinterpret_cast<const char *>(buffer.get()), qsizetype(o - buffer.get()));
}

int unpack_buffer_buffer::putString(int code)
{
    // A string that fits the output is written from its last byte back to its first, in place.
    const int length = stringLength[code];
    if (length <= kTableSize && m_outPos + uint64_t(length) <= m_outSize) {
        char *at = m_out + m_outPos + length - 1;
        int s = code;
        while (table[s].predecessor != kNone) {
            *at-- = char(table[s].byte);
            s = table[s].predecessor;
        }
        *at = char(table[s].byte);
        m_outPos += uint64_t(length);
        return table[s].byte;
    }
    stackDepth = 0;
    int s = code;
    while (table[s].predecessor != kNone) {
        if (stackDepth >= kTableSize - 1)
            return -1;
        decodeStack[stackDepth++] = table[s].byte;
        s = table[s].predecessor;
    }
    const int first = table[s].byte;
    put_byte(first);
    while (stackDepth > 0)
        put_byte(decodeStack[--stackDepth]);
    return first;
}

int unpack_buffer_buffer::zeroStringLength(int code) const
{
    int length = 0;
    for (int s = code; length <= kTableSize; s = table[s].predecessor) {
        if (!table[s].used || table[s].byte != 0)
            return -1;
        ++length;
        if (table[s].predecessor == kNone)
            return length;
    }
    return -1;
}

bool unpack_buffer_buffer::unfinishedCodeCovers(uint64_t missing, int pending, int pendingPrefix) const
{
    if (m_unfinishedHigh < 0)
        return false;
    const uint64_t wanted = missing + kPadding;
    for (int code = m_unfinishedHigh << 4; code <= ((m_unfinishedHigh << 4) | 0xF); ++code) {
        int length = -1;
        if (code == pending) {
            // The packer's newest string: its prefix's string and the prefix's first byte again.
            const int prefix = zeroStringLength(pendingPrefix);
            length = prefix < 0 ? -1 : prefix + 1;
        } else if (table[code].used) {
            length = zeroStringLength(code);
        }
        if (length > 0 && uint64_t(length) == wanted)
            return true;
    }
    return false;
}

bool unpack_buffer_buffer::unpack(const uint8_t *packed, uint32_t count, QByteArray &out, QString *error)
{
    out.clear();
    auto fail = [&](const QString &why) {
        if (error)
            *error = why;
        out.clear();
        m_out = nullptr;
        m_outSize = m_outPos = 0;
        return false;
    };
    if (count == 0)
        return true;
    if (count < 4)
        return fail(QStringLiteral("packed stream of %1 bytes has no length").arg(count));

    reset();
    m_unfinishedHigh = -1;
    const uint32_t n = getU32(packed);
    if (n == 0)
        return true;
    if (n > kMaxLength)
        return fail(QStringLiteral("unpacked length %1 is over the limit of %2 bytes").arg(n).arg(kMaxLength));
    if (uint64_t(n) > uint64_t(kMaxRatio) * count)
        return fail(QStringLiteral("unpacked length %1 is impossible for %2 packed bytes").arg(n).arg(count));

    out = QByteArray(qsizetype(n), '\0');
    m_out = out.data();
    m_outSize = n;
    m_outPos = 0;
    m_in = packed;
    m_count = count;
    m_pos = 4;

    int old = readCode();
    if (old < 0)
        return fail(QStringLiteral("packed stream holds no code"));
    if (!table[old].used || table[old].predecessor != kNone)
        return fail(QStringLiteral("corrupt first code %1").arg(old));
    int final = table[old].byte;
    put_byte(final);

    // A code's string is copied, not followed back through the table: a one-byte string from the
    // alphabet, a longer one from the output, where its prefix was written followed by the first
    // byte of the string written next. The table is still built in full: its slot numbers are the
    // codes, and the checks below and at the end follow it.
    uint8_t *const bytes = reinterpret_cast<uint8_t *>(m_out);
    for (int c = 0; c < 256; ++c)
        m_stringFrom[oneByteCode(uint8_t(c))] = kAlphabet + c;
    // Codes past the data only decode the padding: stop once the output is complete.
    while (m_outPos < m_outSize) {
        const int code = readCode();
        if (code < 0)
            break;
        const uint64_t at = m_outPos;
        const int oldLength = stringLength[old];
        if (table[code].used) {
            const int length = stringLength[code];
            if (at + length <= m_outSize) {
                copyString(bytes + at, m_stringFrom[code], length, at);
                m_outPos = at + uint64_t(length);
                final = bytes[at];
            } else {
                final = putString(code);
            }
        } else {
            // The only unused code a packer writes is the one it added just before writing it.
            if (freeCodes == 0 || code != findFreeSlot(old, final))
                return fail(QStringLiteral("corrupt code %1 at byte %2").arg(code).arg(m_pos));
            // Its string is the previous one, just written, and that string's first byte again.
            const int previousFinal = final;
            if (at + uint64_t(oldLength) + 1 <= m_outSize) {
                std::memmove(bytes + at, bytes + at - oldLength, size_t(oldLength));
                bytes[at + oldLength] = uint8_t(previousFinal);
                m_outPos = at + uint64_t(oldLength) + 1;
            } else {
                final = putString(old);
                if (final >= 0)
                    put_byte(previousFinal);
            }
        }
        if (final < 0)
            return fail(QStringLiteral("Stack overflow, aborting"));
        if (freeCodes > 0) {
            const int s = add(old, final);
            m_stringFrom[s] = bytes + (at - uint64_t(oldLength));
            --freeCodes;
        }
        old = code;
    }
    // The short copies may have written up to 15 bytes past the last string; the output past
    // a short stream's end must stay zero.
    if (m_outPos < m_outSize)
        std::memset(bytes + m_outPos, 0, size_t(std::min<uint64_t>(m_outSize - m_outPos, kCopySlack)));

    // Only an odd last code, written as its high byte, goes undecoded in a whole stream. It stands
    // for the rest of the data followed by the padding, so a shortfall is accepted only when some
    // code with that high byte has exactly that string, all zeros. Anything else was cut off.
    if (m_outPos < m_outSize) {
        const uint64_t missing = m_outSize - m_outPos;
        const int pending = freeCodes > 0 ? findFreeSlot(old, final) : -1;
        if (!unfinishedCodeCovers(missing, pending, old))
            return fail(QStringLiteral("packed stream ends %1 bytes short of %2").arg(missing).arg(n));
    }

    m_in = nullptr;
    m_out = nullptr;
    m_count = m_pos = 0;
    m_outSize = m_outPos = 0;
    return true;
}

bool lzwPack(const QByteArray &data, QByteArray &packed)
{
    packed.clear();
    if (quint64(data.size()) > 0xFFFFFFFFull)
        return false;
    // One packer per thread, kept: its code map (2 MB) is cleared entry by entry instead of being
    // made again for every file.
    thread_local std::unique_ptr<pack_buffer_buffer> coder;
    if (!coder)
        coder = std::make_unique<pack_buffer_buffer>();
    coder->packInto(reinterpret_cast<const uint8_t *>(data.constData()), uint32_t(data.size()), packed);
    return true;
}

bool lzwUnpack(const QByteArray &packed, QByteArray &out, QString *error)
{
    out.clear();
    if (quint64(packed.size()) > 0xFFFFFFFFull) {
        if (error)
            *error = QStringLiteral("packed stream too large");
        return false;
    }
    thread_local std::unique_ptr<unpack_buffer_buffer> coder;
    if (!coder)
        coder = std::make_unique<unpack_buffer_buffer>();
    return coder->unpack(reinterpret_cast<const uint8_t *>(packed.constData()), uint32_t(packed.size()), out, error);
}

} // namespace duve
