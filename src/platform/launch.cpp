/*
 * Routes process starts and executable look-ups through hooks a test can replace. start() and
 * findProgram() copy the installed Starter or Finder under one shared mutex, then call the copy
 * with the lock released. Without a hook they fall back to the desktop URL handler, a detached
 * QProcess, or QStandardPaths' PATH search.
 */
#include "platform/launch.h"

#include <QDesktopServices>
#include <QProcess>
#include <QStandardPaths>
#include <mutex>

namespace duve {

namespace {
std::mutex g_launchLock;
LaunchSeam::Starter g_starter;
LaunchSeam::Finder g_finder;
} // namespace

bool LaunchSeam::start(const LaunchRequest &request)
{
    Starter starter;
    {
        std::lock_guard<std::mutex> guard(g_launchLock);
        starter = g_starter;
    }
    if (starter)
        return starter(request);
    // A valid url takes precedence, so a request carrying both a url and a program only opens the
    // url.
    if (request.url.isValid())
        return QDesktopServices::openUrl(request.url);
    if (request.program.isEmpty())
        return false;
    return QProcess::startDetached(request.program, request.arguments);
}

QString LaunchSeam::findProgram(const QString &name)
{
    Finder finder;
    {
        std::lock_guard<std::mutex> guard(g_launchLock);
        finder = g_finder;
    }
    return finder ? finder(name) : QStandardPaths::findExecutable(name);
}

void LaunchSeam::setStarter(Starter starter)
{
    std::lock_guard<std::mutex> guard(g_launchLock);
    g_starter = std::move(starter);
}

void LaunchSeam::setFinder(Finder finder)
{
    std::lock_guard<std::mutex> guard(g_launchLock);
    g_finder = std::move(finder);
}

void LaunchSeam::reset()
{
    std::lock_guard<std::mutex> guard(g_launchLock);
    g_starter = nullptr;
    g_finder = nullptr;
}

} // namespace duve
