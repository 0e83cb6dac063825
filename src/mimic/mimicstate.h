#pragma once
// What the diagram windows and their threads share with the rest of the program: the transport,
// the model, the working folder, the log, the diagram settings and the one editor window. The main
// window creates it once and fills it; tests make their own.

#include "main/settings.h"
#include "model/objtypes.h"
#include "transport/state.h"

#include <QPointer>
#include <QString>
#include <atomic>
#include <functional>

namespace duve {

struct MimicState
{
    TransportState *transport = nullptr;
    NetworkModel *model = nullptr;
    const MainSettings *settings = nullptr; // OwnerDraw, OwnerDrColor; may be null
    QString workFolder;
    // Log line: category bit, text.
    std::function<void(int, const QString &)> log;
    // The client socket is open (requests are queued only then).
    std::function<bool()> connected;
    // The operator's login name.
    std::function<QString()> userName;
    // The server's user list (answer 14), for the editor's user menu.
    std::function<QStringList()> userList;
    // Asks the server for the user list (request 14); the editor of an administrator calls it.
    std::function<void()> requestUserList;
    // The main window's builder button, hidden when the editor goes.
    std::function<void()> hideBuilderButton;

    // The highest picture number of the diagrams; the loader restarts and raises it (window thread).
    int32_t MaxImg = 0;
    // Set by the rights page when the user has rights of his own: the loader then reads the
    // operator's own diagram.
    std::atomic<int32_t> flUserDiagram{0};
    // The shared editor window ("Конструктор"), null while there is none.
    QPointer<QObject> SttnBuilderFrm;
    // Wait between two looks at a file answer; answers wake the threads at once.
    int pollMs = 1000;

    QString equipmentFolder() const;
    void logLine(int category, const QString &text) const;
};

} // namespace duve
