#pragma once
// Room made ready on the calling thread's heap before it makes many small blocks at once (a
// diagram's thousands of objects). Memory the process has never used is mapped by the system a
// page at a time on first write; on some machines (virtual ones above all) each such page costs
// as much as making several objects. Here the room is taken from the heap in blocks, its pages
// are mapped in one request per block, and the blocks are given back, all but the topmost, which
// holds the freed room below it so that the heap does not hand it back to the system before the
// objects take it. The objects then land on mapped pages. Nothing else changes: the blocks are
// freed, and the held one is freed with this object (on any thread). Free memory the heap holds
// already counts towards the room.

#include <cstddef>

namespace duve {

// Makes the memory pages wholly inside [data, data + bytes) present in one request, so that the
// first writes into fresh memory are not interrupted once per page (each such page costs far more
// than having them all made at once). Only a hint: the contents are not touched, failures ignored.
void warmBuffer(const void *data, std::ptrdiff_t bytes);

class HeapRoom
{
public:
    HeapRoom() = default;
    explicit HeapRoom(std::size_t bytes);
    ~HeapRoom();
    HeapRoom(HeapRoom &&other) noexcept;
    HeapRoom &operator=(HeapRoom &&other) noexcept;
    HeapRoom(const HeapRoom &) = delete;
    HeapRoom &operator=(const HeapRoom &) = delete;

    // Lets go of the held block (the rest of the room stays with the heap as free memory).
    void release();

private:
    void *m_held = nullptr;
};

} // namespace duve
