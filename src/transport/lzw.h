#pragma once
// Fixed-width 12-bit LZW of transferred files. The packed stream is the unpacked length N
// (4 bytes, little-endian) followed by 12-bit codes, two codes in three bytes; a code is the
// number of the table slot that holds its string. The codes cover the data and 32 zero bytes
// of padding. Packer and unpacker must build exactly the same table as the server does, so the
// table rules here are part of the format and must not be "improved".

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

namespace duve {

// The coder: the string table, its hash chains and the 12-bit code reader and writer. Large
// (about 68 KB): create it on the heap.
class lzw
{
public:
    static constexpr int kTableSize = 4096;
    static constexpr int kFreeAfterReset = kTableSize - 256;
    static constexpr int kNone = 0xFFFF;                   // predecessor of one-byte strings, "absent" for look-ups
    static constexpr int kNoHalf = 0xF000;                 // no half byte waiting
    static constexpr int kNoByte = -16;                    // no byte read ahead
    static constexpr int kPadding = 32;                    // zero bytes the packer appends to the data
    static constexpr int kMaxString = 1 + kFreeAfterReset; // longest string the table can hold

    struct entry
    {
        uint8_t used = 0;
        int32_t next = 0;
        int32_t predecessor = 0;
        uint8_t byte = 0;
    };

    lzw() = default;
    lzw(const lzw &) = delete;
    lzw &operator=(const lzw &) = delete;
    virtual ~lzw();

    // Next input byte 0..255, or -1 at the end of the input.
    virtual int get_byte() = 0;
    // Takes one output byte.
    virtual void put_byte(int b) = 0;

    // The code of a one-byte string after a reset.
    int oneByteCode(uint8_t c) const { return m_oneByte[c]; }

protected:
    void reset();
    static int hash(int p, int c)
    {
        const uint32_t x = (uint32_t(p) + uint32_t(c)) | 0x800u;
        return int(((x * x) >> 6) & 0xFFF);
    }
    int findFreeSlot(int p, int c) const;
    int add(int p, int c);

    entry table[kTableSize];
    // The length of every slot's string, kept beside the table so that a string can be written
    // straight to its place in the output instead of through the decode stack.
    uint16_t stringLength[kTableSize] = {};
    uint8_t decodeStack[kTableSize];
    int32_t freeCodes = 0;
    int32_t inputHalf = kNoHalf;
    int32_t outputHalf = kNoHalf;
    int32_t inputByte = kNoByte;
    int32_t stackDepth = 0;

private:
    int32_t m_oneByte[256] = {};
};

// Memory to memory packer.
class pack_buffer_buffer final : public lzw
{
public:
    // Packs len bytes of data; the result is the whole packed stream.
    std::vector<uint8_t> pack(const uint8_t *data, uint32_t len);
    // The same into packed.
    void packInto(const uint8_t *data, uint32_t len, QByteArray &packed);

    int get_byte() override
    {
        if (m_pos < m_len)
            return m_in[m_pos++];
        if (m_padLeft > 0) {
            --m_padLeft;
            return 0;
        }
        return -1;
    }
    void put_byte(int b) override { m_out.push_back(uint8_t(b)); }

private:
    const uint8_t *m_in = nullptr;
    uint32_t m_len = 0;
    uint32_t m_pos = 0;
    int m_padLeft = kPadding;
    std::vector<uint8_t> m_out;
    // The code of every string (predecessor, byte) that a chain look-up reaches, indexed by
    // predecessor × 256 + byte: one read per input byte instead of a walk along the chain.
    std::unique_ptr<uint16_t[]> m_codeOf;
    std::vector<uint32_t> m_codeOfUsed;
};

// Memory to memory unpacker. Input comes from the server, so every code is checked against the
// table before it is followed.
class unpack_buffer_buffer final : public lzw
{
public:
    static constexpr uint32_t kMaxLength = 64u * 1024 * 1024; // largest N accepted
    static constexpr uint32_t kMaxRatio = 2731;               // N per packed byte: 4096 bytes for 1.5 bytes of code

    // Unpacks a packed stream into out (N bytes). An empty stream or N = 0 gives an empty result.
    // Returns false with a reason in error for a refused or corrupt stream; out is then empty.
    bool unpack(const uint8_t *packed, uint32_t count, QByteArray &out, QString *error = nullptr);

    int get_byte() override { return m_pos < m_count ? m_in[m_pos++] : -1; }
    void put_byte(int b) override
    {
        if (m_outPos < m_outSize)
            m_out[m_outPos] = char(b);
        ++m_outPos;
    }

private:
    int readCode()
    {
        if (inputHalf == kNoHalf) {
            const int b0 = get_byte();
            if (b0 < 0)
                return -1;
            const int b1 = get_byte();
            if (b1 < 0) {
                m_unfinishedHigh = b0;
                return -1;
            }
            inputHalf = b1 & 0xF;
            return (b0 << 4) | (b1 >> 4);
        }
        const int b = get_byte();
        if (b < 0)
            return -1;
        const int code = (inputHalf << 8) | b;
        inputHalf = kNoHalf;
        return code;
    }
    // Outputs the string of code and returns its first byte, or -1 when the stack would overflow.
    int putString(int code);
    // Whether the unfinished last code (bits 11 to 4 known) can stand for the missing bytes of the
    // data followed by the padding, all of them zeros; pending is the slot the packer had filled
    // before writing its last code (-1: none).
    bool unfinishedCodeCovers(uint64_t missing, int pending, int pendingPrefix) const;
    // Length of the string of code when every byte of it is zero, else -1.
    int zeroStringLength(int code) const;

    static constexpr uint64_t kCopySlack = 16;
    // Copies a string of length bytes from the alphabet or from earlier in the output to to (at
    // bytes into it); a source in the output ends at or before to. Short strings go as 16 bytes
    // read before any is written, which may spill past the string into output not yet written.
    void copyString(uint8_t *to, const uint8_t *from, int length, uint64_t at)
    {
        if (length <= int(kCopySlack) && at + kCopySlack <= m_outSize) {
            uint64_t a, b;
            std::memcpy(&a, from, 8);
            std::memcpy(&b, from + 8, 8);
            std::memcpy(to, &a, 8);
            std::memcpy(to + 8, &b, 8);
        } else {
            std::memcpy(to, from, size_t(length));
        }
    }

    static const uint8_t *const kAlphabet;
    // Where the string of every slot in use can be found: one-byte strings in the alphabet,
    // longer ones earlier in the output.
    const uint8_t *m_stringFrom[kTableSize] = {};
    const uint8_t *m_in = nullptr;
    uint32_t m_count = 0;
    uint32_t m_pos = 0;
    char *m_out = nullptr;
    uint64_t m_outSize = 0;
    uint64_t m_outPos = 0;
    int m_unfinishedHigh = -1; // the lone last byte of a stream with an odd number of codes
};

// Convenience wrappers for callers holding QByteArrays. lzwPack fails only for data whose length
// does not fit the 32-bit length field.
bool lzwPack(const QByteArray &data, QByteArray &packed);
bool lzwUnpack(const QByteArray &packed, QByteArray &out, QString *error = nullptr);

} // namespace duve
