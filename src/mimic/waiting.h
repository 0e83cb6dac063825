#pragma once
// The editor's selection walk: selects every object, the objects inside the dragged rectangle, or
// empties the selection, on a worker thread with a progress window. Every change of the selection
// runs on the window's thread through synchronised calls; the thread only walks the indexes.

#include "mimic/diagworker.h"

#include <QRect>

namespace duve {

enum SelectionWalkMode : int { WalkSelectAll = 1, WalkSelectInside = 2, WalkDeselect = 3 };

// The editor's side of a walk; every call runs on the window's thread.
class SelectionWalkTarget
{
public:
    virtual ~SelectionWalkTarget() = default;
    // The objects (modes 1 and 2) or the selected entries (mode 3) to walk.
    virtual int walkCount(int mode) = 0;
    // One object or entry: select it (modes 1, 2; rect for mode 2), or free its handles (mode 3).
    virtual void walkStep(int mode, int index, const QRect &rect) = 0;
    // After the walk: mode 3 empties the selection; the palette hears that the selection changed.
    virtual void walkEnd(int mode) = 0;
    virtual void walkProgress(const QString &caption, int maximum) = 0;
    virtual void walkPosition(int position) = 0;
    // The last step: the progress window goes, the window may start the next walk.
    virtual void walkDone(qintptr token) = 0;
};

class WaitingThread : public DiagramWorker
{
public:
    WaitingThread(MimicState &state, QObject *window, SelectionWalkTarget &target, int mode,
                  const QRect &rect = QRect());
    ~WaitingThread() override;

    int mode() const { return m_mode; }
    QRect rect() const { return m_rect; }

protected:
    void Execute() override;

private:
    SelectionWalkTarget &m_target;
    int m_mode = 0;
    QRect m_rect;
};

} // namespace duve
