// Names that change after a view was filled, through the real main window against the simulator:
// the administrator opens the users page, the link window with a type chosen, a per-type and the
// general archive window, the trouble-ticket list, a device's chart window and the satellite links
// with their strips while the server's name answers are held back; once the names come, every view
// shows them. An operator's rename in the network tree reaches the same views.

#include "alarms/tickets.h"
#include "alarms/ui/alarm.h"
#include "archive/ui/arhiv.h"
#include "main/getname.h"
#include "main/links.h"
#include "model/nettree.h"
#include "platform/clock.h"
#include "platform/msgbox.h"
#include "settings/ui/config.h"
#include "sim/sim_poll.h"
#include "support/chartstation.h"
#include "telemetry/ui/diag_tools.h"
#include "transport/state.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <chrono>
#include <functional>
#include <mutex>

using namespace duve;

namespace {

class RenamedViewsE2E : public test::ChartAlarmsWorkstationE2E
{
protected:
    void SetUp() override
    {
        test::ChartAlarmsWorkstationE2E::SetUp();
        userName = QStringLiteral("admin");
        password = QStringLiteral("demo-admin");
        beforeLogin = [](TMainFrm &frm) { frm.shell.settings.IniData.TTicketLevel = 3; };
        // The server's name answers wait while the test holds them.
        const sim::Simulator::Handler names = sim.handler(GET_NAME);
        ASSERT_TRUE(names);
        sim.setHandler(GET_NAME, [this, names](const sim::ReceivedRequest &r) {
            std::lock_guard<std::mutex> guard(m_namesLock);
            if (!m_holdNames)
                return names(r);
            m_heldNames += names(r);
            return QList<QByteArray>{};
        });
    }

    // The demo's links, the one to Khabarovsk without a note: its header is called by its stations.
    void installServer() override
    {
        test::ChartAlarmsWorkstationE2E::installServer();
        sim::PollData data;
        ASSERT_TRUE(sim::loadPollData(QStringLiteral(DUVE_SOURCE_DIR "/demo"), data));
        for (ChannelWireEntry &e : data.links)
            if (e.slaveStation == 3)
                e.note.clear();
        sim::installPollHandlers(sim, std::move(data));
    }

    void holdNames(bool hold)
    {
        std::lock_guard<std::mutex> guard(m_namesLock);
        m_holdNames = hold;
    }
    // The held answers go out as a server that has caught up sends them; later ones go at once.
    void releaseNames()
    {
        QList<QByteArray> held;
        {
            std::lock_guard<std::mutex> guard(m_namesLock);
            m_holdNames = false;
            held.swap(m_heldNames);
        }
        ASSERT_FALSE(held.isEmpty());
        ASSERT_TRUE(sim.sendAll(held));
    }
    // Every name request was answered and handled, and the requester has ended.
    bool namesIn(TMainFrm &frm, TransportState &state)
    {
        if (frm.GetNameThread)
            return false;
        std::lock_guard<std::mutex> lock(state.csToWrite);
        for (const Control &c : state.AwaitList)
            if (c.code() == GET_NAME)
                return false;
        return state.ToWriteQueue.empty();
    }

    // The operator's click on a tool bar command.
    void clickTool(TMainFrm &frm, QAction *action)
    {
        QWidget *button = frm.ToolBar_Main->widgetForAction(action);
        ASSERT_TRUE(button);
        ASSERT_TRUE(pump([&] { return button->isEnabled(); }));
        if (!button->isVisible()) {
            auto *more = frm.ToolBar_Main->findChild<QToolButton *>(QStringLiteral("qt_toolbar_ext_button"));
            ASSERT_TRUE(more && more->isVisible());
            QTest::mouseClick(more, Qt::LeftButton);
            ASSERT_TRUE(pump([&] { return button->isVisible(); }));
        }
        // Left of a menu button's arrow.
        QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(button->height() / 2, button->height() / 2));
    }
    // The operator's click on a node of the network tree (its parents opened first).
    static void clickNode(TMainFrm &frm, int node)
    {
        QTreeView *view = frm.TreeFrm->NetworkTree;
        NetworkTreeModel &tree = frm.TreeFrm->treeModel();
        for (QModelIndex p = tree.indexOf(node).parent(); p.isValid(); p = p.parent())
            view->expand(p);
        // The view lays its rows out again once the events are in.
        QCoreApplication::processEvents();
        view->scrollTo(tree.indexOf(node));
        QCoreApplication::processEvents();
        // A deep node may reach past the panel's right edge: its shown part is clicked.
        const QRect r = view->visualRect(tree.indexOf(node)).intersected(view->viewport()->rect());
        ASSERT_FALSE(r.isEmpty());
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, r.center());
    }
    // The type chosen in a window's type box with the arrow keys.
    static void chooseType(TArhivFrm &w, int32_t typeNum)
    {
        QComboBox *box = w.EquipCmBox;
        ASSERT_GE(box->findData(typeNum), 0);
        const Qt::Key key = box->currentIndex() > box->findData(typeNum) ? Qt::Key_Up : Qt::Key_Down;
        for (int i = 0; i < box->count() && box->currentData().toInt() != typeNum; ++i)
            QTest::keyClick(box, key);
        ASSERT_EQ(box->currentData().toInt(), typeNum);
    }

    // The views under test, opened as the administrator opens them.
    struct Views
    {
        TConfigFrm *config = nullptr;
        TArhivFrm *links = nullptr;
        TArhivFrm *typeWindow = nullptr;
        TArhivFrm *general = nullptr;
        TDiagChart *liveChart = nullptr; // modem 1/1/2's strip in its chart window
    };
    void openViews(TMainFrm &frm, Views &v)
    {
        NetworkTreeModel &tree = frm.TreeFrm->treeModel();
        clickTool(frm, frm.ToolBtn_Config);
        v.config = frm.ConfigFrm;
        ASSERT_TRUE(v.config && v.config->isVisible());
        auto *stations = v.config->findChild<QTreeWidget *>(QStringLiteral("UserList_View"));
        ASSERT_TRUE(stations);
        ASSERT_TRUE(pump([&] { return stations->topLevelItemCount() == 4; }));

        // "Спутниковые тракты...": the links page asks for the link table.
        frm.Menu_Channel->trigger();
        ASSERT_TRUE(pump([&] { return frm.linkReplies->ChannelListPT.size() == 2; }));

        clickTool(frm, frm.ToolBtn_Channels);
        v.links = frm.TreeFrm->ChannelFrm;
        ASSERT_TRUE(v.links);
        ASSERT_TRUE(pump([&] { return v.links->isVisible(); }));
        chooseType(*v.links, 1);
        // The links' strips, without the day's history.
        MessageBoxSeam::setNextAnswer(IDNO);
        QTest::mouseClick(frm.diagTools->CurntDiagTB, Qt::LeftButton);
        ASSERT_EQ(v.links->DiagFrm->chartList.size(), 4u);
        for (const EQ_ARHIV &e : v.links->DiagFrm->chartList)
            ASSERT_TRUE(e.cntrl.Graphics);

        // The modems' chart window of Moscow, from its node under the station's current telemetry
        // branch; modem 1/1/2's strip is the one followed.
        const EquipObjectPtr first = frm.model.FindType(1)->findObject(1, 1);
        const EquipObjectPtr modem = frm.model.FindType(1)->findObject(1, 2);
        ASSERT_TRUE(first && modem);
        const QModelIndex telemetry = currentTelemetryNode(tree, first);
        ASSERT_TRUE(telemetry.isValid());
        MessageBoxSeam::setNextAnswer(IDNO);
        clickNode(frm, tree.idOf(telemetry));
        ASSERT_TRUE(pump([&] { return first->TmiDiagFrm != nullptr; }));
        auto *charts = qobject_cast<TDiagnosticFrm *>(first->TmiDiagFrm.data());
        ASSERT_TRUE(charts);
        ASSERT_TRUE(pump([&] { return charts->chartOf(*modem) != nullptr; }));
        v.liveChart = charts->chartOf(*modem);

        const int modems = nodeWithImage(tree, IMG_ARH_DIAG_TYPE, 1);
        ASSERT_GE(modems, 0);
        clickNode(frm, modems);
        for (const QPointer<TArhivFrm> &a : frm.TreeFrm->TArhivFrm_List)
            if (a && a->type.lock() && a->type.lock()->TypeNum == 1)
                v.typeWindow = a;
        ASSERT_TRUE(v.typeWindow && v.typeWindow->isVisible());

        clickNode(frm, nodeWithImage(tree, IMG_ARH_DIAG));
        v.general = frm.TreeFrm->ArhivFrm;
        ASSERT_TRUE(v.general && v.general->isVisible());
        chooseType(*v.general, 1);

        TAlarmFrm *w = frm.AlarmFrm;
        ASSERT_TRUE(w);
        QTabBar *tabs = w->AlarmMsgTabCntrl->tabBar();
        QTest::mouseClick(tabs, Qt::LeftButton, {},
                          tabs->tabRect(w->AlarmMsgTabCntrl->indexOf(w->TTicket_Sheet)).center());
        ASSERT_EQ(w->AlarmMsgTabCntrl->currentWidget(), w->TTicket_Sheet);
    }

    // A device panel as the operator reads it: "station: device, device" per station node.
    static QStringList panel(const TArhivFrm &w)
    {
        QStringList out;
        for (int i = 0; i < w.EquipTree->topLevelItemCount(); ++i) {
            const QTreeWidgetItem *s = w.EquipTree->topLevelItem(i);
            QStringList devices;
            for (int j = 0; j < s->childCount(); ++j)
                devices << s->child(j)->text(0);
            out << s->text(0) + QStringLiteral(": ") + devices.join(QStringLiteral(", "));
        }
        return out;
    }
    // The same panel with the names its nodes' objects carry now.
    static QStringList panelNow(const TArhivFrm &w)
    {
        QStringList out;
        for (int i = 0; i < w.EquipTree->topLevelItemCount(); ++i) {
            const QTreeWidgetItem *s = w.EquipTree->topLevelItem(i);
            const EquipObjectPtr station = TArhivFrm::objectOfNode(s);
            QStringList devices;
            for (int j = 0; j < s->childCount(); ++j) {
                const EquipObjectPtr o = TArhivFrm::objectOfNode(s->child(j));
                devices << (o ? o->Name + QStringLiteral(" #%1").arg(o->Number, 2, 10, QLatin1Char('0')) : QString());
            }
            out << (station ? station->Name : QString()) + QStringLiteral(": ") + devices.join(QStringLiteral(", "));
        }
        return out;
    }
    static QStringList userRows(const TConfigFrm &c)
    {
        QStringList out;
        const auto *view = c.findChild<QTreeWidget *>(QStringLiteral("UserList_View"));
        for (int i = 0; view && i < view->topLevelItemCount(); ++i)
            out << view->topLevelItem(i)->text(0);
        return out;
    }
    static QStringList userRowsNow(TMainFrm &frm)
    {
        QStringList out;
        for (const EquipObjectPtr &s : *frm.model.FindType(0)->Objects)
            out << s->Name;
        return out;
    }
    // The ticket rows' station and equipment cells, by the alarm's identity.
    static QStringList ticketRows(TMainFrm &frm)
    {
        QStringList out;
        TicketEventModel &m = *frm.Tickets->events();
        for (int r = 0; r < m.rowCount(); ++r) {
            const ALARM_DATA *e = m.eventAt(r);
            out << QStringLiteral("%1/%2/%3: ").arg(e->Alarm.numzs).arg(e->Alarm.typeeq).arg(e->Alarm.numeq) +
                       m.index(r, TC_STATION).data().toString() + QStringLiteral(" | ") +
                       m.index(r, TC_EQUIPMENT).data().toString();
        }
        out.sort();
        return out;
    }
    static QStringList ticketRowsNow(TMainFrm &frm)
    {
        QStringList out;
        TicketEventModel &m = *frm.Tickets->events();
        for (int r = 0; r < m.rowCount(); ++r) {
            const ALARM_DATA *e = m.eventAt(r);
            const EquipObjectPtr station = e->sttnPT.lock();
            const EquipObjectPtr equip = e->equipPT.lock();
            out << QStringLiteral("%1/%2/%3: ").arg(e->Alarm.numzs).arg(e->Alarm.typeeq).arg(e->Alarm.numeq) +
                       (station ? station->Name + QStringLiteral(" #%1").arg(station->Number) : QString()) +
                       QStringLiteral(" | ") +
                       (e->Alarm.typeeq == 0 ? QStringLiteral("---")
                        : equip              ? equip->Name + QStringLiteral(" #%1").arg(equip->Number)
                                             : QString());
        }
        out.sort();
        return out;
    }

    // A strip's title as the operator reads it, past the time of its last point.
    static QString titleOf(const TDiagChart &chart) { return titleProper(chart.titleText()); }
    static QString titleNow(const EquipObject &o)
    {
        const EquipObjectPtr station = o.sttnPT.lock();
        return (station ? station->Name + QStringLiteral(" :: ") : QString()) + o.Name + QStringLiteral(" #") +
               QString::number(o.Number);
    }
    static QStringList linkStrips(const TArhivFrm &w)
    {
        QStringList out;
        for (const EQ_ARHIV &e : w.DiagFrm->chartList)
            out << (e.cntrl.Graphics ? titleOf(*e.cntrl.Graphics) : QString());
        return out;
    }
    static QStringList linkStripsNow(const TArhivFrm &w)
    {
        QStringList out;
        for (const EQ_ARHIV &e : w.DiagFrm->chartList)
            out << (e.object.lock() ? titleNow(*e.object.lock()) : QString());
        return out;
    }
    // Per link: its master station's node, its own node under it, its header's caption.
    static QStringList linkViewsShown(TMainFrm &frm)
    {
        const NetworkTreeModel &tree = frm.TreeFrm->treeModel();
        QStringList out;
        for (const CHANNEL &c : frm.linkReplies->ChannelListPT.items) {
            const auto *header = qobject_cast<QWidget *>(c.HeaderPnl.data());
            const auto *caption = header ? header->findChild<QLabel *>(QStringLiteral("HeaderCaption")) : nullptr;
            out << (tree.node(c.SttnNode) ? tree.node(c.SttnNode)->text : QString()) + QStringLiteral(" / ") +
                       (tree.node(c.LinkNode) ? tree.node(c.LinkNode)->text : QString()) + QStringLiteral(" / ") +
                       (caption ? caption->text() : QString());
        }
        return out;
    }
    static QStringList linkViewsNow(TMainFrm &frm, bool captions = true)
    {
        QStringList out;
        for (const CHANNEL &c : frm.linkReplies->ChannelListPT.items) {
            const EquipObjectPtr master = c.MasterMdm(frm.model);
            const EquipObjectPtr slave = c.SlaveMdm(frm.model);
            const EquipObjectPtr ms = master ? master->sttnPT.lock() : nullptr;
            const EquipObjectPtr ss = slave ? slave->sttnPT.lock() : nullptr;
            if (!ms || !ss)
                return {};
            const QString caption = !c.Note.isEmpty() ? c.Note
                                    : captions        ? ms->Name + QStringLiteral(" - ") + ss->Name
                                                      : QString();
            out << ms->Name + QStringLiteral(" / ") + ss->Name + QStringLiteral(" [") + slave->Name +
                       QStringLiteral("] / ") + caption;
        }
        return out;
    }

    // Each view: what it shows, and what it shows when it carries the names the model has now;
    // before: what it shows as it was filled, when that is not the names.
    struct ViewCase
    {
        const char *view;
        std::function<QStringList()> shown;
        std::function<QStringList()> now;
        std::function<QStringList()> before = nullptr;
    };
    std::vector<ViewCase> viewCases(TMainFrm &frm, const Views &v)
    {
        TMainFrm *f = &frm;
        return {
            {"users page", [c = v.config] { return userRows(*c); }, [f] { return userRowsNow(*f); }},
            {"link window", [w = v.links] { return panel(*w); }, [w = v.links] { return panelNow(*w); }},
            {"per-type archive window", [w = v.typeWindow] { return panel(*w); },
             [w = v.typeWindow] { return panelNow(*w); }},
            {"archive window", [w = v.general] { return panel(*w); }, [w = v.general] { return panelNow(*w); }},
            {"trouble tickets", [f] { return ticketRows(*f); }, [f] { return ticketRowsNow(*f); }},
            {"chart window", [c = v.liveChart] { return QStringList{titleOf(*c)}; },
             [f] { return QStringList{titleNow(*f->model.FindType(1)->findObject(1, 2))}; }},
            {"link window's strips", [w = v.links] { return linkStrips(*w); },
             [w = v.links] { return linkStripsNow(*w); }},
            // A link table's link without a note has an empty header until its stations' names change.
            {"satellite links", [f] { return linkViewsShown(*f); }, [f] { return linkViewsNow(*f); },
             [f] { return linkViewsNow(*f, false); }},
        };
    }

    std::mutex m_namesLock;
    bool m_holdNames = false;
    QList<QByteArray> m_heldNames;
};

// The names come after every view was filled: each view shows the server's names, as the network
// tree does.
TEST_F(RenamedViewsE2E, NamesThatComeAfterTheViewsWereFilledReachEveryView)
{
    holdNames(true);
    TransportState state;
    TMainFrm frm(state, hooks());
    ASSERT_TRUE(state.flLoaded.load());
    frm.show();
    if (frm.GetNameThread)
        frm.GetNameThread->setStep(std::chrono::milliseconds(5));
    const EquipObjectPtr moscow = frm.model.FindType(0)->findObject(0, 1);
    ASSERT_TRUE(moscow);
    ASSERT_TRUE(pump([&] { return moscow->Access != 0 && frm.Tickets->events()->rowCount() == 1; }));
    // An alarm of the first seconds after the login becomes a ticket before the names come.
    AlarmWireEntry critical;
    critical.numzs = 3;
    critical.typeeq = 1;
    critical.numeq = 1;
    critical.type = 4;
    critical.seta = 4;
    critical.b_utime = int32_t(Clock::current()->unixTime()) - 60;
    critical.alarmdesc = QStringLiteral("Синтезатор не захвачен");
    ASSERT_TRUE(alarms.raise(critical));
    ASSERT_TRUE(pump([&] { return frm.Tickets->events()->rowCount() == 2; }));

    Views v;
    openViews(frm, v);
    if (HasFatalFailure())
        return;
    const std::vector<ViewCase> cases = viewCases(frm, v);
    ASSERT_NE(moscow->Name, QStringLiteral("Москва-Центральная"));
    for (const ViewCase &c : cases) {
        SCOPED_TRACE(c.view);
        EXPECT_FALSE(c.shown().isEmpty());
        EXPECT_EQ(c.shown(), c.before ? c.before() : c.now()) << c.shown().join(u'|').toStdString();
    }

    releaseNames();
    ASSERT_TRUE(pump([&] { return namesIn(frm, state); }));
    ASSERT_TRUE(pump([&] { return !frm.Session->dispatcher.hasLaterWork(); }));
    QCoreApplication::processEvents();
    ASSERT_EQ(moscow->Name, QStringLiteral("Москва-Центральная"));
    for (const ViewCase &c : cases) {
        SCOPED_TRACE(c.view);
        EXPECT_EQ(c.shown(), c.now()) << c.shown().join(u'|').toStdString();
        EXPECT_TRUE(c.shown().join(u'|').contains(QStringLiteral("Москва-Центральная")))
            << c.shown().join(u'|').toStdString();
    }
    EXPECT_EQ(ticketRows(frm), (QStringList{QStringLiteral("1/1/2: Москва-Центральная #1 | Модем резервный #2"),
                                            QStringLiteral("3/1/1: Хабаровск #3 | Модем #1")}));
    state.flClosing = true;
}

// The operator renames a station and a device in the network tree: the same views follow.
TEST_F(RenamedViewsE2E, AnOperatorsRenameInTheTreeReachesEveryView)
{
    TransportState state;
    TMainFrm frm(state, hooks());
    ASSERT_TRUE(state.flLoaded.load());
    frm.show();
    if (frm.GetNameThread)
        frm.GetNameThread->setStep(std::chrono::milliseconds(5));
    const EquipObjectPtr moscow = frm.model.FindType(0)->findObject(0, 1);
    const EquipObjectPtr modem = frm.model.FindType(1)->findObject(1, 2);
    ASSERT_TRUE(moscow && modem);
    ASSERT_TRUE(pump([&] { return moscow->Access != 0 && frm.Tickets->events()->rowCount() == 1; }));
    ASSERT_TRUE(pump([&] { return namesIn(frm, state); }));
    ASSERT_EQ(moscow->Name, QStringLiteral("Москва-Центральная"));

    Views v;
    openViews(frm, v);
    if (HasFatalFailure())
        return;

    NetworkTreeModel &tree = frm.TreeFrm->treeModel();
    QTreeView *view = frm.TreeFrm->NetworkTree;
    struct Rename
    {
        EquipObjectPtr object;
        QString typed;
    };
    for (const Rename &r :
         {Rename{moscow, QStringLiteral("Москва-Северная")}, Rename{modem, QStringLiteral("Модем запасной")}}) {
        SCOPED_TRACE(r.typed.toStdString());
        const int node = tree.nodeOf(r.object.get());
        ASSERT_GE(node, 0);
        clickNode(frm, node);
        ASSERT_EQ(tree.idOf(view->currentIndex()), node);
        QTest::keyClick(view, Qt::Key_F2);
        // The editor opened on the node (an earlier one may not be deleted yet).
        QLineEdit *editor = nullptr;
        for (QLineEdit *e : view->viewport()->findChildren<QLineEdit *>())
            if (e->isVisible() && e->text() == tree.node(node)->text)
                editor = e;
        ASSERT_TRUE(editor);
        editor->selectAll();
        // Typed a character at a time (Cyrillic has no key code of its own).
        for (const QChar ch : r.typed)
            QTest::sendKeyEvent(QTest::Click, editor, Qt::Key_unknown, QString(ch), Qt::NoModifier);
        QTest::keyClick(editor, Qt::Key_Return);
        // The view hands the text over once the editor has closed.
        ASSERT_TRUE(pump([&] { return r.object->Name == r.typed; }));
    }
    QCoreApplication::processEvents();
    for (const ViewCase &c : viewCases(frm, v)) {
        SCOPED_TRACE(c.view);
        EXPECT_EQ(c.shown(), c.now()) << c.shown().join(u'|').toStdString();
        EXPECT_TRUE(c.shown().join(u'|').contains(QStringLiteral("Москва-Северная")))
            << c.shown().join(u'|').toStdString();
    }
    EXPECT_TRUE(panel(*v.links).join(u'|').contains(QStringLiteral("Модем запасной #02")));
    EXPECT_TRUE(ticketRows(frm).contains(QStringLiteral("1/1/2: Москва-Северная #1 | Модем запасной #2")))
        << ticketRows(frm).join(u'|').toStdString();
    state.flClosing = true;
}

} // namespace
