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

void mapPages(void *block, std::size_t size)
{
#if defined(__linux__) && defined(MADV_POPULATE_WRITE)
    static const std::uintptr_t page = std::uintptr_t(sysconf(_SC_PAGESIZE) > 0 ? sysconf(_SC_PAGESIZE) : 4096);
    // Only the pages wholly inside the block: the contents stay as they are either way.
    const std::uintptr_t begin = (reinterpret_cast<std::uintptr_t>(block) + page - 1) & ~(page - 1);
    const std::uintptr_t end = (reinterpret_cast<std::uintptr_t>(block) + size) & ~(page - 1);
    if (end > begin)
        (void)madvise(reinterpret_cast<void *>(begin), end - begin, MADV_POPULATE_WRITE);
#else
    (void)block;
    (void)size;
#endif
}

} // namespace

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
        mapPages(b, kBlock);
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
