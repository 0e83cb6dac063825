#pragma once
// The process-start seam. Programs are started from an argument list, never through a shell, and
// web addresses go to the desktop's handler; tests install a recorder instead of starting anything.

#include <QString>
#include <QStringList>
#include <QUrl>
#include <functional>

namespace duve {

struct LaunchRequest
{
    QString program;       // a full path, or empty when url is set
    QStringList arguments; // each one argument of the program, as it stands
    QUrl url;              // set: opened by the desktop's handler
};

class LaunchSeam
{
public:
    using Starter = std::function<bool(const LaunchRequest &)>;
    using Finder = std::function<QString(const QString &program)>;

    // Starts the program detached (or opens the url); false when it could not be started.
    static bool start(const LaunchRequest &request);
    // The full path of an executable found on PATH, empty when there is none.
    static QString findProgram(const QString &name);

    static void setStarter(Starter starter);
    static void setFinder(Finder finder);
    static void reset();
};

} // namespace duve
