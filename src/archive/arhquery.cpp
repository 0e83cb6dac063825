/*
 * Starts and stops the archive readers for the alarm window. A new command read detaches the
 * running command reader and keeps it in m_stopped until its thread ends, so the GUI thread never
 * waits on it. A new event read destroys the old event reader first. Each new reader gets its
 * window and filter, its thread is started idle by Resume, the view's list is emptied, and
 * startLoad sets the run flag last.
 */
#include "archive/arhquery.h"

namespace duve {

ArchiveQueries::~ArchiveQueries()
{
    destroyAll();
}

TArchivCommandRead *ArchiveQueries::startCommands(ArchiveListView &view, int32_t begin, int32_t end,
                                                  std::vector<ALARM_FILTR> stations)
{
    // The previous reader ends by itself; it is kept until it has.
    if (m_command) {
        m_command->detach();
        m_stopped.push_back(std::move(m_command));
    }
    // Ended readers are only destroyed here, when the next command read starts.
    std::erase_if(m_stopped, [](const std::unique_ptr<TArchivCommandRead> &r) { return r->ended(); });
    m_command = std::make_unique<TArchivCommandRead>(m_env, view);
    TArchivCommandRead &r = *m_command;
    r.flLoad = 0;
    r.BeginTime = begin;
    r.EndTime = end;
    r.BeginTm = archiveTm(begin);
    r.EndTm = archiveTm(end);
    r.FiltrList = std::move(stations);
    r.Resume();
    view.beginCommandLoad(commandLoadingText());
    r.startLoad();
    return &r;
}

TArchivEventRead *ArchiveQueries::startEvents(ArchiveListView &view, int32_t begin, int32_t end,
                                              std::vector<ALARM_FILTR> selection)
{
    view.beginEventLoad(eventLoadingText());
    // The previous reader is stopped and destroyed first: its steps never reach the new list.
    m_event.reset();
    m_event = std::make_unique<TArchivEventRead>(m_env, view);
    TArchivEventRead &r = *m_event;
    r.flLoad = 0;
    r.BeginTime = begin;
    r.EndTime = end;
    r.BeginTm = archiveTm(begin);
    r.EndTm = archiveTm(end);
    r.FiltrList = std::move(selection);
    r.Resume();
    r.startLoad();
    return &r;
}

void ArchiveQueries::stopAll()
{
    if (m_command)
        m_command->stop();
    if (m_event)
        m_event->stop();
}

void ArchiveQueries::destroyAll()
{
    // Both readers are told to stop first, so neither thread goes on reading while the other's
    // destructor joins it.
    stopAll();
    m_command.reset();
    m_event.reset();
    m_stopped.clear();
}

} // namespace duve
