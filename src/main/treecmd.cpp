/*
 * Carries out the network tree window's commands: renaming objects, filling the popup menu's
 * state, moving and sorting sibling nodes, dial-up channel and phone requests, server restart and
 * configuration transfers to and from a station. Every part of TreeCmdHost (state, tree, model,
 * store, log, channels, hooks) may be absent, and each command checks the parts it uses before
 * touching them. Requests are built by the free functions below from the TransportState and queued
 * through send, which stamps them with the session. preparePopup records the station under the
 * menu in RedundChnTag, and the later channel and phone clicks act on that station, so the popup
 * has to be prepared first. sortByName is shared by the sort clicks and NetworkTreeCompare.
 */
#include "main/treecmd.h"

#include "platform/cp1251.h"
#include "platform/msgbox.h"
#include "transport/log.h"
#include "transport/messages.h"

#include <algorithm>
#include <iterator>

namespace duve {

namespace {

// Name and number joined for questions and log lines, e.g. name "North" with Number 3 gives "North
// #3".
QString numbered(const EquipObject &o)
{
    return o.Name + QStringLiteral(" #") + QString::number(o.Number);
}

// Node texts in the order of their cp1251 codes.
bool textLess(const NetNode &a, const NetNode &b)
{
    // Compares the cp1251 bytes lexicographically, so the order follows that code page rather than
    // QString's UTF-16 order.
    return toCp1251(a.text) < toCp1251(b.text);
}

} // namespace

// A link node shows either the station-link image or one of the seven consecutive images IMG_LINK
// to IMG_LINK + 6.
bool isLinkImage(int32_t image)
{
    return image == IMG_LINK_STATION || (image >= IMG_LINK && image <= IMG_LINK + 6);
}

// Offset 12 carries the station: a station (TypeEQ 0) gives its own Number, anything else its
// Station. E.g. equipment of type 4, number 2 at station 9 writes 9, 4, 2 at offsets 12, 16, 20,
// then the name in its fixed field.
Control makePutName(TransportState &state, const EquipObject &object)
{
    Control c = newRequest(state, PUT_NAME);
    c.setI32At(12, object.TypeEQ == 0 ? object.Number : object.Station);
    c.setI32At(16, object.TypeEQ);
    c.setI32At(20, object.Number);
    c.setText(kPutNameOffset, kPutNameField, object.Name);
    return c;
}

Control makeStationRequest(TransportState &state, int32_t code, int32_t station)
{
    Control c = newRequest(state, code);
    c.setI32At(12, station);
    return c;
}

QString boundPhone(const QString &phone)
{
    // The limit is counted in cp1251 bytes, the encoding the field is sent in, not in QString
    // characters.
    const QByteArray bytes = toCp1251(phone);
    if (bytes.size() < kPhoneField)
        return phone;
    // Too long: only the first kPhoneField - 1 bytes are kept, leaving the field's last byte
    // unused. E.g. a 16-byte field and a 20-byte number keep 15 bytes.
    return fromCp1251(bytes.left(kPhoneField - 1));
}

Control makePutPhone(TransportState &state, int32_t station, const QString &phone)
{
    Control c = makeStationRequest(state, PUT_PHONE, station);
    c.setText(kPhoneOffset, kPhoneField, boundPhone(phone));
    return c;
}

TreeCommands::TreeCommands(TreeCmdHost h) : host(std::move(h))
{}

bool TreeCommands::isAdministrator() const
{
    // Administrator means UserRole 1. Without a state this is false, so a true result also
    // guarantees host.state is set, which the admin-only commands rely on when they dereference
    // it.
    return host.state && host.state->UserRole.load() == 1;
}

bool TreeCommands::closing() const
{
    // Closing when either the transport's flag or the store's closing hook says so. A missing hook
    // counts as not closing.
    return (host.state && host.state->flClosing.load()) || (host.store.closing && host.store.closing());
}

void TreeCommands::logLine(int category, const QString &text) const
{
    // Nothing is logged once closing has begun.
    if (host.log && !closing())
        host.log->line(category, text);
}

void TreeCommands::logFile(int category, const QString &text) const
{
    if (host.log && !closing())
        host.log->fileOnly(category, text);
}

bool TreeCommands::ask(const QString &question, int defaultButton) const
{
    // Top-most Yes/No question. defaultButton picks the button Enter chooses, and only Yes returns
    // true.
    MsgRequest box;
    box.text = question;
    box.caption = msgText(MsgId::sAtten);
    box.buttons = MB_YESNO;
    box.icon = MsgIcon::Question;
    box.topMost = true;
    box.defaultButton = defaultButton;
    return MessageBoxSeam::show(box) == IDYES;
}

bool TreeCommands::send(Control &request, bool needsSession)
{
    // Fails without a state or when QueueRequest refuses the request. needsSession is passed
    // through to it.
    if (!host.state)
        return false;
    if (!QueueRequest(*host.state, request, host.queue, needsSession))
        return false;
    // The session is written into the caller's copy after queueing, so the copy later used for ids
    // and waiting windows carries the current SessionID.
    request.setSessionId(host.state->SessionID);
    return true;
}

EquipObjectPtr TreeCommands::findStation(int32_t number) const
{
    if (!host.model)
        return nullptr;
    // Stations are the objects of type 0. The list is searched linearly and the first object with
    // the number wins.
    const ObjectTypePtr stations = host.model->FindType(0);
    if (!stations || !stations->Objects)
        return nullptr;
    for (const EquipObjectPtr &o : *stations->Objects)
        if (o && o->Number == number)
            return o;
    return nullptr;
}

EquipObjectPtr TreeCommands::lookUpStation(const char *notFound)
{
    // A tag below 1 is never looked up and goes straight to the not-found report.
    const EquipObjectPtr s = RedundChnTag >= 1 ? findStation(RedundChnTag) : nullptr;
    if (s)
        return s;
    // notFound is appended to "Station #N", so it is expected to begin with a space.
    const QString text = QStringLiteral("Station #") + QString::number(RedundChnTag) + QLatin1String(notFound);
    logLine(LOG_ERROR, text);
    MsgRequest box;
    box.text = text;
    box.caption = msgText(MsgId::sAtten);
    box.icon = MsgIcon::Warning;
    box.topMost = true;
    MessageBoxSeam::show(box);
    return nullptr;
}

// ---- renaming ----

bool TreeCommands::NetworkTreeEditing(int node) const
{
    // Only object nodes can be renamed. Link and diagnostics-type nodes cannot, nor objects whose
    // type number is TYPE_NETWORK or above.
    if (closing() || !host.tree)
        return false;
    const NetNode *n = host.tree->node(node);
    if (!n || isLinkImage(n->image) || n->image == IMG_CUR_DIAG_TYPE || n->image == IMG_ARH_DIAG_TYPE ||
        n->kind != NodeKind::Object)
        return false;
    const EquipObjectPtr o = n->object.lock();
    const ObjectTypePtr t = o ? o->myType.lock() : nullptr;
    return t && t->TypeNum < TYPE_NETWORK;
}

QString TreeCommands::NetworkTreeEdited(int node, const QString &text, bool fromOperator)
{
    // The return value is what the tree should show. When closing or without a tree, the typed
    // text is kept as it is.
    if (closing() || !host.tree)
        return text;
    const NetNode *n = host.tree->node(node);
    if (!n) {
        logLine(LOG_ERROR, QStringLiteral("TreeFrm::NetworkTreeEdited Node->Owner!=NetworkTree->Items"));
        return text;
    }
    // Non-object nodes keep their current text and ignore the edit.
    if (n->kind != NodeKind::Object)
        return n->text;
    const EquipObjectPtr o = n->object.lock();
    if (!o) {
        logLine(LOG_ERROR, QStringLiteral("TreeFrm::NetworkTreeEdited BAD WRITE TREENODE PTR"));
        return n->text;
    }
    const QString oldName = o->Name;
    const QString oldText = n->text;
    const RenameResult r = applyObjectName(host.store, host.tree, *o, text, fromOperator);
    // applyObjectName decides whether the name is taken. Refused names stay only in the tree.
    if (!r.applied)
        return text; // kept locally: the operator has no rights at this station

    // Only an operator's edit is sent to the server. A rename from elsewhere just updates the node
    // and notifies objectRenamed.
    if (fromOperator) {
        // The node shows the name the server will keep, not what was typed past its limit.
        const QString shown = nodeText(host.store, *o);
        host.tree->setText(node, shown);
        // Without a state an empty Control is made, and send then fails, which restores the old
        // name below.
        Control request = host.state ? makePutName(*host.state, *o) : Control();
        if (!send(request)) {
            // Not sent: the old name comes back, so nothing looks saved that was not.
            o->Name = oldName;
            host.tree->setText(node, oldText);
            logLine(LOG_ERROR, QStringLiteral("TreeFrm::NetworkTreeEdited: ") + msgText(MsgId::sSaveName) +
                                   QStringLiteral(" '") + text + QStringLiteral("' not sent, no connection"));
            return oldText;
        }
        if (host.showMsgName)
            host.showMsgName(QStringLiteral(" ") + msgText(MsgId::sSaveName));
        logLine(LOG_COMMAND, msgText(MsgId::sSaveName) + QStringLiteral(" '%1' EqType:%2 Eq#:%3 Sttn:%4 ID:%5.")
                                                             .arg(o->Name)
                                                             .arg(o->TypeEQ)
                                                             .arg(o->Number)
                                                             .arg(o->Station)
                                                             .arg(request.id()));
        // The name is stored locally only after the request was queued.
        storeObjectName(host.store, *o);
    }
    if (host.objectRenamed)
        host.objectRenamed(*o);
    // The node's current text is preferred, since applyObjectName or setText may have changed it.
    // displayText is the fallback when the node is gone.
    return host.tree->node(node) ? host.tree->node(node)->text : r.displayText;
}

void TreeCommands::NameSetMenuClick(int node)
{
    if (!host.tree || !host.inputQuery)
        return;
    // Works on the node's object. A cancelled query or an unchanged name does nothing; any other
    // name goes through NetworkTreeEdited as an operator's edit.
    const EquipObjectPtr o = host.tree->objectOf(node);
    if (!o)
        return;
    const std::optional<QString> text =
        host.inputQuery(QStringLiteral("Введите новое наименование"), QStringLiteral("Наименование объекта"), o->Name);
    if (text && *text != o->Name)
        NetworkTreeEdited(node, *text, true);
}

// ---- popup menu ----

PopupState TreeCommands::preparePopup(int node)
{
    // Every early return hands back the default-constructed state, whose flags say how the menu is
    // left.
    PopupState p;
    if (closing() || !host.tree)
        return p;
    const NetNode *n = host.tree->node(node);
    if (!n || n->kind == NodeKind::None)
        return p;
    if (n->image == IMG_CUR_DIAG_TYPE || n->image == IMG_ARH_DIAG_TYPE)
        return p;
    // row is -1 when the node is not found among its parent's children, which disables both moves.
    const int row = host.tree->indexInParent(node);
    const bool hasPrev = row > 0;
    const bool hasNext = row >= 0 && row + 1 < int(host.tree->childrenOf(n->parent).size());
    // Link nodes offer only moving up and down.
    if (isLinkImage(n->image)) {
        p.upEnabled = hasPrev;
        p.downEnabled = hasNext;
        p.moveTag = node;
        p.open = true;
        return p;
    }
    const EquipObjectPtr o = n->kind == NodeKind::Object ? n->object.lock() : nullptr;
    if (!o)
        return p;
    const bool admin = isAdministrator();
    // Visibility of the base items comes from the hook for every user. Only an administrator gets
    // the station tag and the captions naming the station.
    const auto syncItems = [&](int32_t station, const EquipObjectPtr &stationObject) {
        p.baseVisible = host.baseUploadVisible ? host.baseUploadVisible() : false;
        p.baseEnabled = admin;
        if (!admin)
            return;
        p.syncTag = station;
        const QString name = stationObject ? stationObject->Name : QString();
        p.loadFromCaption = msgText(MsgId::sLoadFromZs) + name;
        p.loadToCaption = msgText(MsgId::sLoadToZs) + name;
    };
    // Equipment types from 1 below TYPE_NETWORK get properties, moving, renaming, sorting (not on
    // diagnostics nodes) and sync items for their own station object.
    if (o->TypeEQ >= 1 && o->TypeEQ < TYPE_NETWORK) {
        p.propertyTag = node;
        p.propertyEnabled = true;
        p.upEnabled = p.toolUpEnabled = hasPrev;
        p.downEnabled = p.toolDnEnabled = hasNext;
        p.moveTag = node;
        p.nameVisible = true;
        p.nameTag = node;
        p.nameCurrent = o->Name;
        if (n->image != IMG_ARH_DIAG_TYPE && n->image != IMG_CUR_DIAG && n->image != IMG_CUR_DIAG_TYPE) {
            p.sortVisible = true;
            p.sortTag = node;
        }
        syncItems(o->Station, o->sttnPT.lock());
        p.open = true;
        return p;
    }
    if (o->TypeEQ == 0) {
        p.nameVisible = true;
        p.nameTag = node;
        p.nameCurrent = o->Name;
        p.redundVisible = host.settings && host.settings->ShowRedunCh;
        p.redundTag = o->Number;
        // Side effect that the channel, phone and script commands read later.
        RedundChnTag = o->Number;
        p.phoneCaption = QStringLiteral("Phone: ") + o->Phone;
        p.redundUpdateEnabled = true;
        // Opening, closing and renumbering the channel are an administrator's.
        p.redundSetEnabled = admin;
        // Position acts as the channel-open mark: below 1 offers creating, 1 or more offers
        // closing. The create and close clicks set it to 1 and 0.
        p.redundCreateEnabled = admin && o->Position < 1;
        p.redundCloseEnabled = admin && o->Position >= 1;
        if (admin)
            p.scriptsTag = o->Number;
        syncItems(o->Number, o);
        p.open = true;
    }
    return p;
}

bool TreeCommands::NetworkTreeExpanding(int node)
{
    // Returns whether the node may expand. While closing everything may, and an unknown node may
    // not.
    if (closing())
        return true;
    const NetNode *n = host.tree ? host.tree->node(node) : nullptr;
    if (!n)
        return false;
    if (n->image == IMG_LINKS || isLinkImage(n->image))
        return true;
    const EquipObjectPtr o = n->kind == NodeKind::Object ? n->object.lock() : nullptr;
    const ObjectTypePtr t = o ? o->myType.lock() : nullptr;
    // Only a station (type 0) with Access 0 is blocked. Everything else expands.
    if (!o || !t || t->TypeNum != 0 || o->Access != 0)
        return true;
    MsgRequest box;
    box.text = msgText(MsgId::sUsers) + QStringLiteral("'") + (host.userName ? host.userName() : QString()) +
               QStringLiteral("' ") + msgText(MsgId::sPrmDenied2) + o->Name + QStringLiteral(".\r") +
               msgText(MsgId::sUsrPermissns);
    box.caption = msgText(MsgId::sAtten);
    box.buttons = MB_YESNO;
    box.icon = MsgIcon::Question;
    box.topMost = true;
    // No is the default, so Enter never sends a rights request. The node stays closed whatever is
    // answered.
    box.defaultButton = IDNO;
    if (MessageBoxSeam::show(box) == IDYES && host.requestRights)
        host.requestRights();
    return false;
}

// ---- moving and sorting ----

CHANNEL *TreeCommands::linkOfNode(int node) const
{
    // Matches by the channel's LinkNode or by the node's link pointer equal to the channel's
    // address first. Only then does a channel's SttnNode count, so a link match wins over a
    // station match.
    if (!host.channels)
        return nullptr;
    const NetNode *n = host.tree ? host.tree->node(node) : nullptr;
    for (CHANNEL &ch : host.channels->items)
        if (ch.LinkNode == node || (n && n->link == quintptr(&ch)))
            return &ch;
    for (CHANNEL &ch : host.channels->items)
        if (ch.SttnNode == node)
            return &ch;
    return nullptr;
}

void TreeCommands::moveLink(int node, bool up)
{
    if (!host.channels || host.channels->empty())
        return;
    const CHANNEL *link = linkOfNode(node);
    if (!link)
        return;
    std::list<CHANNEL> &items = host.channels->items;
    const int32_t number = link->Number;
    // first is the first channel with the link's Number. Channels sharing a number form the run
    // that the moves work on.
    auto first = std::find_if(items.begin(), items.end(), [number](const CHANNEL &c) { return c.Number == number; });
    if (up) {
        if (first == items.begin())
            return;
        // Moves that one channel before its predecessor, e.g. numbers [3, 5, 5] become [5, 3, 5].
        items.splice(std::prev(first), items, first);
    } else {
        // after is the first channel past the run of equal numbers. Nothing moves when the run
        // ends the list.
        auto after = std::find_if(first, items.end(), [number](const CHANNEL &c) { return c.Number != number; });
        if (after == items.end())
            return;
        // The following channel is spliced in front of the run's last element, e.g. [5, 5, 7]
        // becomes [5, 7, 5].
        items.splice(std::prev(after), items, after);
    }
    if (host.channelsReordered)
        host.channelsReordered();
}

bool TreeCommands::ToUpMenuClick(int node)
{
    // Swaps the node with its previous sibling in the tree. For a link node the channel list
    // follows after the tree is reordered. Returns false for an unknown node or one already first.
    const NetNode *n = host.tree ? host.tree->node(node) : nullptr;
    if (!n)
        return false;
    std::vector<int> order = host.tree->childrenOf(n->parent);
    const int row = host.tree->indexInParent(node);
    if (row <= 0)
        return false;
    std::swap(order[size_t(row)], order[size_t(row - 1)]);
    const bool link = isLinkImage(n->image);
    host.tree->reorderChildren(n->parent, order);
    if (link)
        moveLink(node, true);
    return true;
}

bool TreeCommands::ToDownMenuClick(int node)
{
    // Same as ToUpMenuClick towards the next sibling. Returns false for an unknown node or one
    // already last.
    const NetNode *n = host.tree ? host.tree->node(node) : nullptr;
    if (!n)
        return false;
    std::vector<int> order = host.tree->childrenOf(n->parent);
    const int row = host.tree->indexInParent(node);
    if (row < 0 || row + 1 >= int(order.size()))
        return false;
    std::swap(order[size_t(row)], order[size_t(row + 1)]);
    const bool link = isLinkImage(n->image);
    host.tree->reorderChildren(n->parent, order);
    if (link)
        moveLink(node, false);
    return true;
}

bool TreeCommands::NetworkTreeCompare(int a, int b) const
{
    // Strict less-than used by sortSiblings. Rules are tried in order: diagnostics types and links
    // under a link station compare by text, the current diagnostics node goes last, then by name
    // or by Position.
    const NetNode *na = host.tree ? host.tree->node(a) : nullptr;
    const NetNode *nb = host.tree ? host.tree->node(b) : nullptr;
    if (!na || !nb)
        return false;
    const auto diagType = [](const NetNode *n) {
        return n->image == IMG_CUR_DIAG_TYPE || n->image == IMG_ARH_DIAG_TYPE;
    };
    if (diagType(na) || diagType(nb))
        return textLess(*na, *nb);
    const auto linkUnderStation = [this](const NetNode *n) {
        const NetNode *p = host.tree->node(n->parent);
        return n->image >= IMG_LINK && n->image <= IMG_LINK + 6 && p && p->image == IMG_LINK_STATION;
    };
    if (linkUnderStation(na) || linkUnderStation(nb))
        return textLess(*na, *nb);
    // The current diagnostics node sorts after its sibling equipment in both orders.
    const bool diagA = na->image == IMG_CUR_DIAG;
    const bool diagB = nb->image == IMG_CUR_DIAG;
    // True only when b alone is the diagnostics node, so two such nodes compare equal.
    if (diagA || diagB)
        return !diagA && diagB;
    if (sortByName)
        return textLess(*na, *nb);
    const EquipObjectPtr oa = na->kind == NodeKind::Object ? na->object.lock() : nullptr;
    const EquipObjectPtr ob = nb->kind == NodeKind::Object ? nb->object.lock() : nullptr;
    if (!oa || !ob)
        return false;
    // Position order, e.g. objects at positions 2 and 5 put the first before the second. Nodes
    // without a live object compare equal.
    return oa->Position < ob->Position;
}

void TreeCommands::sortSiblings(int sortTag)
{
    const NetNode *n = host.tree ? host.tree->node(sortTag) : nullptr;
    // Only nodes at level 2 or deeper with a parent are sorted. All the node's siblings are
    // reordered together.
    if (!n || host.tree->level(sortTag) < 2 || n->parent < 0)
        return;
    if (n->image == IMG_ARH_DIAG_TYPE || n->image == IMG_CUR_DIAG || n->image == IMG_CUR_DIAG_TYPE)
        return;
    std::vector<int> order = host.tree->childrenOf(n->parent);
    // stable_sort keeps nodes that compare equal (e.g. ones without objects) in their present
    // order.
    std::stable_sort(order.begin(), order.end(), [this](int a, int b) { return NetworkTreeCompare(a, b); });
    host.tree->reorderChildren(n->parent, order);
}

void TreeCommands::SortNameClick(int sortTag)
{
    // The tree's flag is set too, so sorts the tree runs itself use the same mode.
    sortByName = true;
    if (host.tree)
        host.tree->sortByName = true;
    sortSiblings(sortTag);
}

void TreeCommands::SortIndexClick(int sortTag)
{
    sortByName = false;
    if (host.tree)
        host.tree->sortByName = false;
    sortSiblings(sortTag);
}

// ---- dial-up channel, phone, server ----

void TreeCommands::RedundCreateMenuClick()
{
    try {
        // The admin check also ensures host.state is set for the dereference below. Any
        // std::exception is only logged.
        if (!isAdministrator()) {
            logLine(LOG_ERROR, QStringLiteral("TTreeFrm::RedundCreateMenuClick refused: not an administrator"));
            return;
        }
        logFile(LOG_STACK, QStringLiteral("TTreeFrm::RedundCreateMenuClick IN TO... DialUp Channel to Station: ") +
                               QString::number(RedundChnTag));
        const EquipObjectPtr s = lookUpStation(" not found for DialUp Channel creating");
        if (!s || !ask(msgText(MsgId::sChnRedundCrt) + numbered(*s) + QStringLiteral("?")))
            return;
        Control request = makeStationRequest(*host.state, REDUND_CREATE, RedundChnTag);
        if (!send(request))
            return;
        // Marks the channel open so the next popup offers closing instead of creating.
        s->Position = 1;
        logLine(LOG_COMMAND, QStringLiteral("Request of DialUp Channel Creating to Station #") +
                                 QString::number(RedundChnTag) + QStringLiteral(" is sent"));
    } catch (const std::exception &) {
        logLine(LOG_ERROR, QStringLiteral("TTreeFrm::RedundCreateMenuClick Error..."));
    }
}

void TreeCommands::RedundCloseMenuClick()
{
    try {
        if (!isAdministrator()) {
            logLine(LOG_ERROR, QStringLiteral("TTreeFrm::RedundCloseMenuClick refused: not an administrator"));
            return;
        }
        logFile(LOG_STACK, QStringLiteral("TTreeFrm::RedundCloseMenuClick IN TO... Close DialUp Channel to Station: ") +
                               QString::number(RedundChnTag));
        const EquipObjectPtr s = lookUpStation(" not found to close DialUp Channel");
        if (!s || !ask(msgText(MsgId::sChnRedundCls) + numbered(*s) + QStringLiteral("?")))
            return;
        Control request = makeStationRequest(*host.state, REDUND_CLOSE, RedundChnTag);
        if (!send(request))
            return;
        // Marks the channel closed so the next popup offers creating again.
        s->Position = 0;
        logLine(LOG_COMMAND, QStringLiteral("Request of DialUp Channel Closing to Station #") +
                                 QString::number(RedundChnTag) + QStringLiteral(" is sent"));
    } catch (const std::exception &) {
        logLine(LOG_ERROR, QStringLiteral("TTreeFrm::RedundCloseMenuClick Error..."));
    }
}

bool TreeCommands::GetStationPhoneNumber(int32_t station)
{
    if (!host.state)
        return false;
    // Sends GET_PHONE for the given station. Returns false without a state or when the request is
    // not queued.
    Control request = makeStationRequest(*host.state, GET_PHONE, station);
    if (!send(request))
        return false;
    logLine(LOG_COMMAND, QStringLiteral("Request GET Phone Number of Station #") + QString::number(RedundChnTag) +
                             QStringLiteral(" is sent"));
    return true;
}

void TreeCommands::RedundUpdateMenuClick()
{
    try {
        logFile(LOG_STACK, QStringLiteral("TTreeFrm::RedundUpdateMenuClick IN TO... Get Phone Number of Station: ") +
                               QString::number(RedundChnTag));
        // A station that cannot be found is reported by lookUpStation and no request goes out.
        if (lookUpStation(" not found to get Phone Number"))
            GetStationPhoneNumber(RedundChnTag);
    } catch (const std::exception &) {
        logLine(LOG_ERROR, QStringLiteral("TTreeFrm::RedundUpdateMenuClick Error..."));
    }
}

void TreeCommands::RedundChnMenuClick()
{
    // Unlike the update item, this does no lookup and shows no message. It only needs a tag of 1
    // or more.
    if (RedundChnTag >= 1)
        GetStationPhoneNumber(RedundChnTag);
}

void TreeCommands::RedundSetMenuClick()
{
    try {
        if (!isAdministrator()) {
            logLine(LOG_ERROR, QStringLiteral("TTreeFrm::RedundSetMenuClick refused: not an administrator"));
            return;
        }
        logFile(LOG_STACK, QStringLiteral("TTreeFrm::RedundSetMenuClick IN TO... Set Phone Number of Station: ") +
                               QString::number(RedundChnTag));
        const EquipObjectPtr s = lookUpStation(" not found to SET Phone Number");
        if (!s)
            return;
        // Without an input hook the current phone is used, which normally leaves nothing to save.
        const std::optional<QString> entered =
            host.inputQuery
                ? host.inputQuery(QStringLiteral("Введите новое значение"), QStringLiteral("Номер телефона"), s->Phone)
                : std::nullopt;
        // The question shows the number exactly as it will be sent.
        const QString phone = boundPhone(entered.value_or(s->Phone));
        // An unchanged number (or a cancelled query) ends here without a question.
        if (phone == s->Phone)
            return;
        if (!ask(QStringLiteral("Вы хотите сохранить для ЗС ") + s->Name + QStringLiteral(" новый номер телефона ") +
                 phone + QStringLiteral(" ?")))
            return;
        Control request = makePutPhone(*host.state, RedundChnTag, phone);
        if (!send(request))
            return;
        s->Position = 0;
        logLine(LOG_COMMAND, QStringLiteral("Request SET Phone Number of Station #") + QString::number(RedundChnTag) +
                                 QStringLiteral(" is sent"));
    } catch (const std::exception &) {
        logLine(LOG_ERROR, QStringLiteral("TTreeFrm::RedundSetMenuClick Error..."));
    }
}

void TreeCommands::ServerRestartMenuClick()
{
    try {
        if (!isAdministrator()) {
            logLine(LOG_ERROR, QStringLiteral("TTreeFrm::ServerRestartMenuClick refused: not an administrator"));
            return;
        }
        logFile(LOG_STACK, QStringLiteral("TTreeFrm::ServerRestartMenuClick IN TO..."));
        // Needs an administrator and a Yes. The request is queued without further checks on the
        // server's state.
        if (!ask(QStringLiteral("Вы хотите перезагрузить сервер сети?\r\rВам необходимо будет перезагрузить и "
                                "Клиент TELVARIS.")))
            return;
        Control request = newRequest(*host.state, SERVER_RESTART);
        if (!send(request))
            return;
        logLine(LOG_COMMAND, QStringLiteral("Request SERVER RESTART is sent"));
    } catch (const std::exception &) {
        logLine(LOG_ERROR, QStringLiteral("TTreeFrm::ServerRestartMenuClick Error..."));
    }
}

// ---- configuration transfers ----

bool TreeCommands::transfer(EquipObject *station, int32_t code, const QString &question, const QString &waitText,
                            const char *name)
{
    // Needs a station, a state and an administrator. Only PUT_EQU_FILES_TO_ZS is queued as needing
    // a session. Returns true once the request is queued and the waiting window, if any, is shown.
    if (!station || !host.state)
        return false;
    try {
        // The menu offers these to administrators only; a call from elsewhere is held to the same.
        if (!isAdministrator())
            return false;
        // Enter at the question sends nothing.
        if (!ask(question + numbered(*station) + QStringLiteral(" ?"), IDNO))
            return false;
        Control request = makeStationRequest(*host.state, code, station->Number);
        if (!send(request, code == PUT_EQU_FILES_TO_ZS))
            return false;
        if (host.showWaiting)
            host.showWaiting(request, msgText(MsgId::sPrmCntrl) + waitText + station->Name);
        logLine(LOG_COMMAND, msgText(MsgId::sPrmCntrl) + waitText + numbered(*station));
        return true;
    } catch (const std::exception &e) {
        logLine(LOG_ERROR, QStringLiteral("Error creating ") + QLatin1String(name) + QStringLiteral(": ") +
                               QString::fromLocal8Bit(e.what()));
        return false;
    }
}

bool TreeCommands::GetBaseFromZs(EquipObject *station)
{
    return transfer(station, GET_BASE_FROM_ZS, msgText(MsgId::sBsLoadFromZs), msgText(MsgId::sBaseFromZs),
                    "GET_BASE_FROM_ZS");
}

bool TreeCommands::PutBaseToZs(EquipObject *station)
{
    return transfer(station, PUT_BASE_TO_ZS, QStringLiteral("Вы хотите синхронизовать с сервером контроллер ЗС "),
                    msgText(MsgId::sBaseToZs), "PUT_BASE_TO_ZS");
}

bool TreeCommands::PutEquFilesToZs(EquipObject *station)
{
    return transfer(station, PUT_EQU_FILES_TO_ZS, msgText(MsgId::sEqUploadToZs), msgText(MsgId::sEquipToZs),
                    "PUT_EQU_FILES_TO_ZS");
}

bool TreeCommands::GetEquFilesFromZs(EquipObject *)
{
    // Always refuses. The menu item routed here sends nothing.
    return false; // the server has no request for it
}

void TreeCommands::BaseDownloadClick(SyncItem item, int32_t station)
{
    // station is the popup's syncTag. An unknown number does nothing, and the transfer's result is
    // not used.
    const EquipObjectPtr s = findStation(station);
    if (!s)
        return;
    switch (item) {
    case SyncItem::BaseDownload:
        GetBaseFromZs(s.get());
        break;
    case SyncItem::BaseUpload:
        PutBaseToZs(s.get());
        break;
    case SyncItem::EqFilesDownload:
        GetEquFilesFromZs(s.get());
        break;
    case SyncItem::EqFilesUpload:
        PutEquFilesToZs(s.get());
        break;
    }
}

EquipObjectPtr TreeCommands::toolButtonStation(int selectedNode) const
{
    if (!host.tree)
        return nullptr;
    // Climbs from the selected node to its level-1 ancestor, e.g. equipment at level 3 goes
    // through level 2 to level 1. The result is that ancestor only when it is a station object
    // (TypeEQ 0).
    int id = selectedNode;
    const NetNode *n = host.tree->node(id);
    if (!n)
        return nullptr;
    while (host.tree->level(id) >= 2 && n->parent >= 0) {
        id = n->parent;
        n = host.tree->node(id);
        if (!n)
            return nullptr;
    }
    if (host.tree->level(id) != 1 || n->kind != NodeKind::Object)
        return nullptr;
    const EquipObjectPtr o = n->object.lock();
    return o && o->TypeEQ == 0 ? o : nullptr;
}

} // namespace duve
