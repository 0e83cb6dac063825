#include "platform/heaproom.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <vector>

#if defined(__GLIBC__)
#include <malloc.h>
#endif
#if defined(__linux__)
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace duve {

namespace {

// Below the smallest size the C library serves from a mapping of its own: every block comes
// from the heap the thread's small blocks come from.
constexpr std::size_t kBlock = 60 * 1024;
constexpr std::size_t kMostBytes = std::size_t(64) << 20;

} // namespace

void warmBuffer(const void *data, std::ptrdiff_t bytes)
{
#if defined(__linux__) && defined(MADV_POPULATE_WRITE)
    if (!data || bytes <= 0)
        return;
    static const long pageSize = sysconf(_SC_PAGESIZE);
    if (pageSize <= 0)
        return;
    const auto page = std::uintptr_t(pageSize);
    // Whole pages inside the buffer only: its first and last partial pages fault as before.
    const std::uintptr_t begin = (reinterpret_cast<std::uintptr_t>(data) + page - 1) & ~(page - 1);
    const std::uintptr_t end = (reinterpret_cast<std::uintptr_t>(data) + std::uintptr_t(bytes)) & ~(page - 1);
    if (end > begin)
        (void)madvise(reinterpret_cast<void *>(begin), end - begin, MADV_POPULATE_WRITE);
#else
    (void)data;
    (void)bytes;
#endif
}

HeapRoom::HeapRoom(std::size_t bytes)
{
    bytes = std::min(bytes, kMostBytes);
#if defined(__GLIBC__)
    // Only what the heap lacks: free memory it holds already (used before, its pages mapped)
    // serves first.
    const std::size_t spare = mallinfo2().fordblks;
    if (spare >= bytes)
        return;
    bytes -= spare;
#endif
    const std::size_t count = bytes / kBlock;
    if (count < 2)
        return;
    std::vector<void *> blocks;
    blocks.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        void *b = std::malloc(kBlock);
        if (!b)
            break;
        warmBuffer(b, std::ptrdiff_t(kBlock));
        blocks.push_back(b);
    }
    if (blocks.empty())
        return;
    // The block highest on the heap stays taken: the freed ones below it are then free memory
    // inside the heap, not its free top, which the library would return to the system at once.
    const auto top = std::max_element(blocks.begin(), blocks.end(), std::less<void *>());
    m_held = *top;
    blocks.erase(top);
    for (void *b : blocks)
        std::free(b);
}

HeapRoom::~HeapRoom()
{
    release();
}

HeapRoom::HeapRoom(HeapRoom &&other) noexcept : m_held(other.m_held)
{
    other.m_held = nullptr;
}

HeapRoom &HeapRoom::operator=(HeapRoom &&other) noexcept
{
    if (this != &other) {
        release();
        m_held = other.m_held;
        other.m_held = nullptr;
    }
    return *this;
}

void HeapRoom::release()
{
    std::free(m_held);
    m_held = nullptr;
}

} // namespace duve
