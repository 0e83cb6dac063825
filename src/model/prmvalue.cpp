/*
 * Builds the value cells of an equipment object from its type's parameter and table descriptions,
 * and supplies the pooled storage behind PrmBuffer's own operator new and delete.
 * CreateParamValues fills PrmValues from type.Params and then TblValues from the columns of every
 * table in PrmTables. Each cell gets its two buffers from makeCell, so every buffer comes from the
 * one process-wide pool. A failed allocation is logged and leaves that cell without buffers
 * instead of stopping the loop.
 */
#include "model/prmvalue.h"

#include "model/typefile.h"
#include "transport/log.h"

#include <mutex>
#include <new>
#include <vector>

namespace duve {

namespace {

// Free cells of PrmBuffer size, taken from and given back to a list; the blocks are kept for the
// next cells once handed out (a network's devices come and go together).
class BufferPool
{
public:
    // Pops the head of the free list under the lock, adding a whole block when the list is empty;
    // the constructed PrmBuffer then overwrites the slot's link.
    void *take()
    {
        std::lock_guard<std::mutex> guard(m_lock);
        if (!m_free)
            grow();
        Slot *slot = m_free;
        m_free = slot->next;
        return slot;
    }
    // The cell only goes back on the free list; block memory is never returned to the system.
    void give(void *p) noexcept
    {
        std::lock_guard<std::mutex> guard(m_lock);
        auto *slot = static_cast<Slot *>(p);
        slot->next = m_free;
        m_free = slot;
    }

private:
    // A free cell keeps its link in the same bytes a PrmBuffer would occupy, so the slot has at
    // least PrmBuffer's size and alignment.
    union Slot {
        Slot *next;
        alignas(PrmBuffer) unsigned char bytes[sizeof(PrmBuffer)];
    };
    static constexpr std::size_t kSlotsPerBlock = 1024;

    void grow()
    {
        // Throws std::bad_alloc as a plain new would.
        m_blocks.reserve(m_blocks.size() + 1);
        // Capacity is reserved before the block exists, so push_back below cannot throw and leak
        // it.
        auto *block = new Slot[kSlotsPerBlock];
        // Linked from the end, so take hands out block[0] first and then cells in address order.
        for (std::size_t i = kSlotsPerBlock; i-- > 0;) {
            block[i].next = m_free;
            m_free = &block[i];
        }
        m_blocks.push_back(block);
    }

    std::mutex m_lock;
    Slot *m_free = nullptr;
    std::vector<Slot *> m_blocks;
};

BufferPool &bufferPool()
{
    // Never destroyed: a cell may be released by another static's destructor.
    static BufferPool *pool = new BufferPool;
    return *pool;
}

const char *letterText(char letter)
{
    switch (letter) {
    case 'C':
        return "CHAR:%1]";
    case 'D':
        return "DOUBLE:%1]";
    case 'F':
        return "FLOAT:%1]";
    case 'I':
        return "INT:%1]";
    case 'J':
        return "SHORT:%1]";
    case 'K':
        return "LONG:%1]";
    case 'S':
        return "STRING:%1]";
    default:
        return nullptr;
    }
}

// An unknown type letter gives a cell with null buffers; if only the second allocation fails,
// current stays set and edited stays null.
PrmValue makeCell(NetworkModel &model, const ObjectType &type, const ParameterPtr &p)
{
    PrmValue cell;
    cell.param = p;
    cell.groupOpen = uint8_t(p->groupFlag);
    // The text both checks the letter and ends the log message, for example "INT:Voltage]".
    const char *text = letterText(p->valueType);
    if (!text)
        return cell;
    try {
        cell.current = std::make_unique<PrmBuffer>(p->valueType);
        cell.edited = std::make_unique<PrmBuffer>(p->valueType);
    } catch (const std::bad_alloc &) {
        model.log(LOG_ERROR, QStringLiteral("ТИП[%1] ошибка выделения памяти [").arg(type.TypeNum) +
                                 QString::fromLatin1(text).arg(p->displayName));
    }
    return cell;
}

} // namespace

void *PrmBuffer::operator new(std::size_t size)
{
    // Only exact-size requests, PrmBuffer itself, use the pool; anything larger goes to the global
    // operator new.
    if (size != sizeof(PrmBuffer))
        return ::operator new(size);
    return bufferPool().take();
}

void PrmBuffer::operator delete(void *p, std::size_t size) noexcept
{
    if (!p)
        return;
    // The sized delete gets the same size as the matching new, so a pooled cell always returns to
    // the pool.
    if (size != sizeof(PrmBuffer)) {
        ::operator delete(p);
        return;
    }
    bufferPool().give(p);
}

void CreateParamValues(NetworkModel &model, EquipObject &object, const ObjectType &type)
{
    // With no Params the existing cells are left untouched; otherwise they are cleared, and their
    // buffers go back to the pool.
    if (!type.Params)
        return;
    if (!object.PrmValues)
        object.PrmValues.emplace();
    object.PrmValues->clear();
    object.PrmValues->reserve(type.Params->size());
    for (const ParameterPtr &p : *type.Params)
        object.PrmValues->push_back(makeCell(model, type, p));

    // Without tables TblValues keeps whatever it held before.
    if (!type.PrmTables || type.PrmTables->empty())
        return;
    if (!object.TblValues)
        object.TblValues.emplace();
    object.TblValues->clear();
    // Summing the columns first lets the list grow by a single allocation.
    std::size_t columns = 0;
    for (const ParamTablePtr &t : *type.PrmTables)
        columns += t->columns.size();
    object.TblValues->reserve(columns);
    for (const ParamTablePtr &t : *type.PrmTables) {
        for (const ParameterPtr &c : t->columns) {
            PrmValue cell = makeCell(model, type, c);
            cell.table = t;
            // Row 255 means no row yet, and stale stays set until a frame of the table refreshes
            // the cell.
            cell.rowNumber = 255;
            cell.stale = 1;
            object.TblValues->push_back(std::move(cell));
        }
    }
}

} // namespace duve
