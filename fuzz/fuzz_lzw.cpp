// Unpacks arbitrary bytes as a packed stream from the server, and checks that packing the same
// bytes as a file unpacks to them again.
#include "transport/lzw.h"
#include "transport/records.h"

#include <cstdio>
#include <cstdlib>
#include <memory>

using namespace duve;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // Built once and kept across runs, so any state the unpacker and packer carry between calls is
    // exercised too.
    static const auto unpacker = std::make_unique<unpack_buffer_buffer>();
    static const auto packer = std::make_unique<pack_buffer_buffer>();
    // Both calls take a uint32_t length, so larger inputs are skipped.
    if (size > 0xFFFFFFFFu)
        return 0;

    QByteArray out;
    QString error;
    if (unpacker->unpack(data, uint32_t(size), out, &error)) {
        // A successful unpack must yield exactly the length in the stream's first four bytes; a
        // stream shorter than four bytes must unpack to nothing.
        const qsizetype expected = size >= 4 ? qsizetype(getU32(data)) : 0;
        if (out.size() != expected) {
            fprintf(stderr, "unpacked %lld bytes, stream says %lld\n", (long long)out.size(), (long long)expected);
            abort();
        }
    } else if (!out.isEmpty() || error.isEmpty()) {
        fprintf(stderr, "failed unpack left output or gave no reason\n");
        abort();
    }

    // Any input must round-trip: the packer's own stream must be accepted and unpack to the input
    // byte for byte.
    const std::vector<uint8_t> packed = packer->pack(data, uint32_t(size));
    QByteArray back;
    if (!unpacker->unpack(packed.data(), uint32_t(packed.size()), back, &error)) {
        fprintf(stderr, "own stream refused: %s\n", qPrintable(error));
        abort();
    }
    if (back != QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size))) {
        fprintf(stderr, "round trip differs\n");
        abort();
    }
    return 0;
}
