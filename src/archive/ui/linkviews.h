#pragma once
// The satellite links as the operator sees them: under the network tree's links node a node per
// master station with a node per link, in the satellite-link window a group panel with a coloured
// header per link and the chart entries of its two modems. The start-up builds them for the links
// known then; after each link table answer every link gets what it still lacks and the links are
// ordered like the tree; a link the answer removed has all of it freed.

#include "archive/ui/arhiv.h"
#include "main/links.h"
#include "model/nettree.h"

#include <QPointer>
#include <QString>
#include <functional>

namespace duve {

struct MainSettings;

struct LinkViews
{
    NetworkModel &model;
    ChannelList &links;
    NetworkTreeModel *tree = nullptr; // null while the tree window does not exist
    QPointer<TArhivFrm> frm;          // the satellite-link window, null while it does not exist
    const MainSettings *settings = nullptr;
    // The message list (not the file).
    std::function<void(const QString &)> logList;
    // The main window's "Каналы" command and its one-chart-a-row command: a removal of built
    // strips from two charts a row shows the links first.
    std::function<void()> ToolBtn_ChannelsClick;
    std::function<void()> Single_MenuItmClick;
};

// The links node: a child of the tree's first root, at level 1 with image 77, searched from the
// last child; -1 when there is none.
int findLinksNode(const NetworkTreeModel &tree);
// The link's alarm level: the larger of its modems' (a missing modem counts 0), within 0 to 4.
int linkLevel(const NetworkModel &model, const CHANNEL &link);
// The link's name where no note is given: the stations' names, else "Имя не определено".
QString linkName(const NetworkModel &model, const CHANNEL &link);
// The header hint: the two stations' names, else the caption; the caption follows on its own
// line when it differs.
QString linkHint(const NetworkModel &model, const CHANNEL &link, const QString &caption);

// The start-up's links (the window's caption, the node images at 79, the names for the header);
// startup false: a link table answer's (the notes for the header, the link node at 79 + level).
void UpdateChannelsView(LinkViews &v, bool startup = false);
// Frees the link's chart entries with their strips, its tree nodes and its panels; true when it
// laid the charts out one a row first.
bool DeleteChannelView(LinkViews &v, CHANNEL &link);
// A station or a modem took a new name: the link nodes named after it and the headers of the
// links without a note that show its station's name take it.
void renameInLinkViews(LinkViews &v, const EquipObject &renamed);
// The header of a link in the colours of an alarm level.
void paintLinkHeader(const CHANNEL &link, int level, const MainSettings *settings);

} // namespace duve
