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
    reset();
    m_out.clear();
    m_out.reserve(size_t(len) / 2 + 64);
    m_in = data;
    m_len = len;
    m_pos = 0;
    m_padLeft = kPadding;
    if (!m_codeOf) {
        m_codeOf = std::make_unique<uint16_t[]>(size_t(kTableSize) * 256);
        std::fill_n(m_codeOf.get(), size_t(kTableSize) * 256, uint16_t(kNone));
    } else {
        for (uint32_t key : m_codeOfUsed)
            m_codeOf[key] = uint16_t(kNone);
    }
    m_codeOfUsed.clear();

    for (int i = 0; i < 4; ++i)
        put_byte(int((len >> (8 * i)) & 0xFF));

    int c = get_byte(); // never the end: the padding follows the data
    int prefix = oneByteCode(uint8_t(c));
    uint64_t prefixStart = 0; // where the string of prefix starts in data + padding
    uint64_t consumed = 1;
    while ((c = get_byte()) >= 0) {
        // The format looks a string up by walking the chain from its hash slot. Links are only
        // ever appended at a chain's end, so an added string stays reachable that way, unless it
        // went to slot 0 away from its hash slot (a next of 0 ends a chain); reset gives slot 0 to
        // a one-byte string, so that cannot happen, but the rule is kept where the map is filled.
        const uint32_t key = (uint32_t(prefix) << 8) | uint32_t(c);
        const int code = m_codeOf[key];
        if (code != kNone) {
            prefix = code;
        } else {
            writeCode(prefix);
            if (freeCodes > 0) {
                const int s = add(prefix, c);
                --freeCodes;
                if (s != 0 || hash(prefix, c) == 0) {
                    // Listed first: a map entry that the next packing does not clear would
                    // change its bytes.
                    m_codeOfUsed.push_back(key);
                    m_codeOf[key] = uint16_t(s);
                }
            }
            prefix = oneByteCode(uint8_t(c));
            prefixStart = consumed;
        }
        ++consumed;
    }
    writeCode(prefix);

    // An odd last code is normally left as its high byte only: it covers nothing but padding,
    // or data zeros that the zero-filled output restores anyway. When it covers a non-zero data
    // byte the unpacker would lose that byte, so the waiting half goes out as one more byte,
    // which completes the code for any unpacker of this format.
    if (outputHalf != kNoHalf && prefixStart < len &&
        std::any_of(data + prefixStart, data + len, [](uint8_t b) { return b != 0; }))
        put_byte(outputHalf << 4);

    m_in = nullptr;
    m_len = m_pos = 0;
    m_padLeft = kPadding;
    return std::move(m_out);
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
    const std::vector<uint8_t> bytes =
        coder->pack(reinterpret_cast<const uint8_t *>(data.constData()), uint32_t(data.size()));
    packed = QByteArray(reinterpret_cast<const char *>(bytes.data()), qsizetype(bytes.size()));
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
