#pragma once
// The start and stop of the archive readers as the settings dialog's archive query pages do it:
// the previous reader stopped, a new one made suspended, its window, times and selection set, the
// alarm window's list emptied, then the reader's run flag set last.

#include "archive/arhcommnd.h"
#include "archive/eventload.h"

#include <memory>

namespace duve {

class ArchiveQueries
{
public:
    explicit ArchiveQueries(ArchiveReadEnv env) : m_env(std::move(env)) {}
    ~ArchiveQueries();

    // Starts reading the command journal of [begin, end] (Unix seconds, UTC) for the stations.
    TArchivCommandRead *startCommands(ArchiveListView &view, int32_t begin, int32_t end,
                                      std::vector<ALARM_FILTR> stations);
    // Starts reading the events of [begin, end] for the selection.
    TArchivEventRead *startEvents(ArchiveListView &view, int32_t begin, int32_t end,
                                  std::vector<ALARM_FILTR> selection);
    // Both readers told to stop (the dialog's end).
    void stopAll();
    // Both readers stopped and their threads ended (the program's end); no step of theirs runs
    // after this.
    void destroyAll();

    TArchivCommandRead *CommandRead() const { return m_command.get(); }
    TArchivEventRead *EventRead() const { return m_event.get(); }
    ArchiveReadEnv &env() { return m_env; }

private:
    ArchiveReadEnv m_env;
    std::unique_ptr<TArchivCommandRead> m_command;
    std::unique_ptr<TArchivEventRead> m_event;
    // Stopped command readers that may still run; destroyed once they have ended.
    std::vector<std::unique_ptr<TArchivCommandRead>> m_stopped;
};

} // namespace duve
