// The settings dialog's links page through the real main window against the simulator: the
// administrator lists the server's links, deletes one and creates another, and the tree, the
// link window and the page follow; an operator reaches none of it.

#include "archive/ui/arhiv.h"
#include "archive/ui/linkviews.h"
#include "main/links.h"
#include "model/ui/tree.h"
#include "platform/cp1251.h"
#include "platform/msgbox.h"
#include "settings/ui/config.h"
#include "settings/ui/config_links.h"
#include "sim/sim_poll.h"
#include "support/chartstation.h"
#include "telemetry/ui/diag_frm.h"
#include "transport/records.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <gtest/gtest.h>

using namespace duve;

namespace {

// Screenshots for a look by eye, when a folder is named.
void shootLinksPage(QWidget *w, const char *name)
{
    // The folder comes from the DUVE_SCREENSHOTS environment variable. When it is unset or empty,
    // or the widget is null, nothing is grabbed, so ordinary runs write no files.
    const QString folder = qEnvironmentVariable("DUVE_SCREENSHOTS");
    if (!folder.isEmpty() && w)
        w->grab().save(folder + QLatin1Char('/') + QLatin1String(name) + QStringLiteral(".png"));
}

// The fixture logs in as the administrator and adds the simulator's poll handlers on top of the
// chart workstation's server. The link table they serve is kept in table, where the tests read it,
// replace it or hold back its answers.
class LinksPageE2E : public test::ChartWorkstationE2E
{
protected:
    void SetUp() override
    {
        // These credentials replace the base fixture's before its SetUp runs. The operator test
        // sets its own again before it builds its window.
        userName = QStringLiteral("admin");
        password = QStringLiteral("demo-admin");
        ChartWorkstationE2E::SetUp();
    }
    void installServer() override
    {
        // The base server goes in first. The demo's poll data is then loaded from the source tree
        // and its handlers installed, and the returned shared state is what table points at.
        ChartWorkstationE2E::installServer();
        sim::PollData data;
        sim::loadPollData(QStringLiteral(DUVE_SOURCE_DIR "/demo"), data);
        table = sim::installPollHandlers(sim, std::move(data));
    }

    // The administrator's "Спутниковые тракты..." once the stations have their names.
    TLinksPage *openPage(TMainFrm &frm, std::size_t links)
    {
        // Station objects are looked up under type 0 with station 0 and the station's number. A
        // missing type or object counts as not yet named.
        const ObjectTypePtr stations = frm.model.FindType(0);
        const auto named = [&](int32_t n) {
            const EquipObjectPtr s = stations ? stations->findObject(0, n) : nullptr;
            return s && !s->Name.startsWith(QStringLiteral("Неопределено"));
        };
        // The page's station combos and link names show station names. So it is opened only once
        // stations 1, 3, 7 and 200 have lost their placeholder name; a time-out here returns null.
        if (!pump([&] { return named(1) && named(3) && named(7) && named(200); }))
            return nullptr;
        // The menu entry sends the table request. The wait ends when the reply has filled the list
        // with exactly the expected number of links. The cast gives null if the admin page is not
        // a links page.
        frm.Menu_SetDiagClick(frm.Menu_Channel);
        if (!pump([&] { return frm.linkReplies->ChannelListPT.size() == links; }))
            return nullptr;
        return dynamic_cast<TLinksPage *>(frm.ConfigFrm->adminPage(PAGE_CHANNELS));
    }
    // A linear search by exact text returns -1 when absent. Passed on to choose, -1 clears the
    // box's selection.
    static int indexOf(QComboBox *box, const QString &text)
    {
        for (int i = 0; i < box->count(); ++i)
            if (box->itemText(i) == text)
                return i;
        return -1;
    }
    // Setting the index programmatically does not emit activated, which the page's handlers listen
    // to. Emitting it by hand runs them as a click by the operator would.
    static void choose(QComboBox *box, int index)
    {
        box->setCurrentIndex(index);
        emit box->activated(index);
    }
    // This dereferences the type and object without checks, so it is only called for stations
    // openPage has already waited for.
    static QString stationName(TMainFrm &frm, int32_t n) { return frm.model.FindType(0)->findObject(0, n)->Name; }
    int count(int32_t code) const { return int(codes().count(code)); }
    // The record of the last request received with this code, or an empty array when there was
    // none.
    QByteArray record(int32_t code) const
    {
        QByteArray last;
        for (const sim::ReceivedRequest &r : sim.requests())
            if (r.code == code)
                last = r.record;
        return last;
    }
    // Reads the 32-bit integer at a byte offset of a record. The link requests carry the six end
    // numbers at offsets 12, 16, 20, 24, 28 and 32.
    static int32_t at(const QByteArray &b, int offset)
    {
        return getI32(reinterpret_cast<const uint8_t *>(b.constData()) + offset);
    }
    // The texts of the boxes shown since the last MessageBoxSeam::reset, in the order they opened.
    QStringList boxTexts() const
    {
        QStringList out;
        for (const MsgRequest &r : MessageBoxSeam::shown())
            out << r.text;
        return out;
    }

    std::shared_ptr<sim::LinkTableState> table;
};

TEST_F(LinksPageE2E, TheAdministratorDeletesALinkAndCreatesAnother)
{
    TransportState state;
    TMainFrm frm(state, hooks());
    ASSERT_TRUE(state.flLoaded.load());
    frm.show();
    TLinksPage *page = openPage(frm, 2);
    ASSERT_TRUE(page);
    // The link table was asked for once. Its record is 108 bytes, and everything after the first
    // 12 bytes is zero.
    EXPECT_EQ(count(GET_LINES_TABLE), 1);
    const QByteArray get = record(GET_LINES_TABLE);
    ASSERT_EQ(get.size(), 108);
    EXPECT_EQ(get.mid(12), QByteArray(96, '\0'));
    ASSERT_EQ(page->ChannNumbrBox->count(), 2);
    const int khabarovsk = indexOf(page->ChannNumbrBox, QStringLiteral("Москва - Хабаровск"));
    ASSERT_GE(khabarovsk, 0);
    // Choosing the link by its name fills the master and slave fields with its stations 1 and 3,
    // each prefixed "ЗС ".
    choose(page->ChannNumbrBox, khabarovsk);
    EXPECT_EQ(page->MasterSttnEdt->text(), QStringLiteral("ЗС ") + stationName(frm, 1));
    EXPECT_EQ(page->SlaveSttnEdt->text(), QStringLiteral("ЗС ") + stationName(frm, 3));
    EXPECT_FALSE(page->MasterMdmEdt->text().isEmpty());
    EXPECT_TRUE(page->ChannDelBtn->isEnabled());
    shootLinksPage(frm.ConfigFrm, "links_view");

    // Deleting: the question, 29, the answer removes the link's node, group and entries.
    NetworkTreeModel &tree = frm.TreeFrm->treeModel();
    ChannelList &links = frm.linkReplies->ChannelListPT;
    // The key is master {station, type, number} then slave, here 1,1,2 to 3,1,1. The node ids and
    // the group panel are taken now because the CHANNEL is gone once the answer removes it. The
    // QPointer turns null when the panel is destroyed.
    CHANNEL *doomed = links.find(ChannelKey{{1, 1, 2}, {3, 1, 1}});
    ASSERT_TRUE(doomed);
    const int doomedNode = doomed->LinkNode;
    const int stationNode = doomed->SttnNode;
    QPointer<QObject> group = doomed->GroupPnl;
    // Clearing the shown boxes makes front() the delete question and back() the answer's box.
    MessageBoxSeam::reset();
    page->ChannDelBtn->click();
    ASSERT_TRUE(pump([&] { return links.size() == 1; }));
    EXPECT_EQ(count(DEL_LINE), 1);
    const QByteArray del = record(DEL_LINE);
    ASSERT_EQ(del.size(), 108);
    // The six end numbers come in the order of the key, master then slave. The name starts at byte
    // 36 and is decoded up to its first zero byte.
    EXPECT_EQ((std::vector<int32_t>{at(del, 12), at(del, 16), at(del, 20), at(del, 24), at(del, 28), at(del, 32)}),
              (std::vector<int32_t>{1, 1, 2, 3, 1, 1}));
    EXPECT_EQ(fromCp1251(del.mid(36, 72).left(del.mid(36).indexOf('\0'))), QStringLiteral("Москва - Хабаровск"));
    EXPECT_TRUE(
        boxTexts().front().startsWith(QStringLiteral("Вы хотите выпонить:\rЗапрос удаления спутникового тракта\r")));
    EXPECT_EQ(boxTexts().back(), QStringLiteral("Запрос выполнен успешно"));
    EXPECT_FALSE(tree.isAlive(doomedNode));
    EXPECT_TRUE(tree.isAlive(stationNode));
    EXPECT_TRUE(group.isNull());
    // The link window keeps two charts per link, so with one link left two remain; after the
    // create below there are four.
    EXPECT_EQ(frm.TreeFrm->ChannelFrm->DiagFrm->chartList.size(), 2u);
    EXPECT_EQ(page->ChannNumbrBox->count(), 1);
    EXPECT_EQ(table->links().size(), 1u);

    // A used modem is refused as soon as it is chosen.
    page->ChannCreateBtn->click();
    choose(page->FirstSttnCbBox, indexOf(page->FirstSttnCbBox, QStringLiteral("ЗС ") + stationName(frm, 1)));
    ASSERT_GT(page->FirstMdmCbBox->count(), 0);
    MessageBoxSeam::reset();
    // Modems are matched by the third element, the number, of each item's data list. Station 1's
    // modem 1 still belongs to the remaining link, so choosing it opens one box and leaves no
    // modem selected.
    for (int i = 0; i < page->FirstMdmCbBox->count(); ++i)
        if (page->FirstMdmCbBox->itemData(i).toList().value(2).toInt() == 1)
            choose(page->FirstMdmCbBox, i);
    ASSERT_EQ(boxTexts().size(), 1);
    EXPECT_TRUE(boxTexts().front().contains(QStringLiteral("уже используется в спутниковом тракте ")));
    EXPECT_EQ(page->FirstMdmCbBox->currentIndex(), -1);

    // Creating from the free modems: station 7's to station 3's.
    choose(page->FirstSttnCbBox, indexOf(page->FirstSttnCbBox, QStringLiteral("ЗС ") + stationName(frm, 7)));
    choose(page->SecndSttnCbBox, indexOf(page->SecndSttnCbBox, QStringLiteral("ЗС ") + stationName(frm, 3)));
    EXPECT_EQ(page->ChannNumMskEdit->text(), stationName(frm, 7) + QStringLiteral(" - ") + stationName(frm, 3));
    ASSERT_GT(page->FirstMdmCbBox->count(), 0);
    ASSERT_GT(page->SecndMdmCbBox->count(), 0);
    choose(page->FirstMdmCbBox, 0);
    choose(page->SecndMdmCbBox, 0);
    // A name of sixty characters fills 36 to 95; a sixty-first is refused by the field.
    page->ChannNumMskEdit->setText(QString(60, QChar(u'Ж')));
    page->ChannNumMskEdit->insert(QStringLiteral("Ж"));
    EXPECT_EQ(page->ChannNumMskEdit->text().size(), 60);
    shootLinksPage(frm.ConfigFrm, "links_create");
    MessageBoxSeam::reset();
    frm.ConfigFrm->ApplyBtnClick();
    ASSERT_TRUE(pump([&] { return links.size() == 2; }));
    EXPECT_EQ(count(ADD_LINE), 1);
    const QByteArray add = record(ADD_LINE);
    ASSERT_EQ(add.size(), 108);
    EXPECT_EQ((std::vector<int32_t>{at(add, 12), at(add, 16), at(add, 20), at(add, 24), at(add, 28), at(add, 32)}),
              (std::vector<int32_t>{7, 1, 1, 3, 1, 1}));
    // Each of the sixty name characters is one byte in the record. Bytes 96 to 107 stay zero.
    EXPECT_EQ(add.mid(36, 60), QByteArray(60, char(0xC6)));
    EXPECT_EQ(add.mid(96), QByteArray(12, '\0'));
    EXPECT_EQ(boxTexts().back(), QStringLiteral("Новый спутниковый тракт добавлен успешно."));
    // The list's order is not fixed, so the new link is picked by its master station.
    const CHANNEL &made = links.items.front().MasterSttn == 7 ? links.items.front() : links.items.back();
    EXPECT_EQ(made.MasterSttn, 7);
    ASSERT_TRUE(tree.isAlive(made.LinkNode));
    EXPECT_EQ(tree.node(made.LinkNode)->image, IMG_LINK + linkLevel(frm.model, made));
    EXPECT_EQ(tree.node(made.SttnNode)->text, stationName(frm, 7));
    EXPECT_TRUE(made.GroupPnl);
    EXPECT_EQ(frm.TreeFrm->ChannelFrm->DiagFrm->chartList.size(), 4u);
    // This opens the link window, so that the screenshot shows the new group in it.
    frm.ToolBtn_ChannelsClick();
    QCoreApplication::processEvents();
    shootLinksPage(&frm, "links_window");
    EXPECT_EQ(page->ChannNumbrBox->count(), 2);
    EXPECT_EQ(table->links().size(), 2u);
}

TEST_F(LinksPageE2E, AnErrorEnablesTheFieldsAndATimeOutKeepsThemDisabled)
{
    TransportState state;
    TMainFrm frm(state, hooks());
    ASSERT_TRUE(state.flLoaded.load());
    frm.show();
    // The server lists only the first link: station 1's second modem and station 3's are free.
    std::vector<ChannelWireEntry> first = table->links();
    first.resize(1);
    table->setLinks(first);
    TLinksPage *page = openPage(frm, 1);
    ASSERT_TRUE(page);
    // Each create starts over from the create button with station 7 then station 3, takes the
    // first modem of each, and presses Apply.
    const auto create = [&] {
        page->ChannCreateBtn->click();
        choose(page->FirstSttnCbBox, indexOf(page->FirstSttnCbBox, QStringLiteral("ЗС ") + stationName(frm, 7)));
        choose(page->SecndSttnCbBox, indexOf(page->SecndSttnCbBox, QStringLiteral("ЗС ") + stationName(frm, 3)));
        choose(page->FirstMdmCbBox, 0);
        choose(page->SecndMdmCbBox, 0);
        frm.ConfigFrm->ApplyBtnClick();
    };
    // The server refuses: station 7's modem went into a link meanwhile. The inputs come back.
    auto taken = first;
    ChannelWireEntry e;
    e.masterStation = 7, e.masterType = 1, e.masterNumber = 1, e.slaveStation = 1, e.slaveType = 1, e.slaveNumber = 2;
    taken.push_back(e);
    table->setLinks(taken);
    MessageBoxSeam::reset();
    create();
    ASSERT_TRUE(
        pump([&] { return boxTexts().contains(QStringLiteral("Ошибка добавления нового спутникового тракта")); }));
    EXPECT_TRUE(page->FirstMdmCbBox->isEnabled());
    EXPECT_TRUE(page->ChannNumMskEdit->isEnabled());
    EXPECT_EQ(frm.ConfigFrm->PendingRequest.code(), 0);

    // A withheld answer: 300 ticks give the time-out box, the fields stay disabled.
    table->setLinks(first);
    // The second add request is sent but never answered. Waiting for ADD_LINE to reach 2 ensures
    // that this create, not the refused one, went out.
    table->withholdAnswers(true);
    MessageBoxSeam::reset();
    create();
    ASSERT_TRUE(pump([&] { return count(ADD_LINE) == 2; }));
    EXPECT_FALSE(page->FirstMdmCbBox->isEnabled());
    // The wait timer's handler is called directly instead of letting the timer run. After 300
    // calls it shows the time-out box but keeps the request pending and the fields disabled, so a
    // late answer can still be matched to it.
    for (int i = 0; i < 300; ++i)
        frm.ConfigFrm->WaitTmrTimer();
    EXPECT_EQ(boxTexts().back(), QStringLiteral("Таймаут выполнения запроса "));
    EXPECT_FALSE(page->FirstMdmCbBox->isEnabled());
    EXPECT_EQ(frm.ConfigFrm->PendingRequest.code(), ADD_LINE);
}

TEST_F(LinksPageE2E, ApplyChecksTheChoicesBeforeItAsks)
{
    TransportState state;
    TMainFrm frm(state, hooks());
    ASSERT_TRUE(state.flLoaded.load());
    frm.show();
    TLinksPage *page = openPage(frm, 2);
    ASSERT_TRUE(page);
    const QString s1 = QStringLiteral("ЗС ") + stationName(frm, 1);
    const QString s7 = QStringLiteral("ЗС ") + stationName(frm, 7);
    // The modem entry of a number, chosen without the used-modem check (Apply does not repeat it).
    const auto modem = [](QComboBox *box, int32_t number) {
        for (int i = 0; i < box->count(); ++i)
            if (box->itemData(i).toList().value(2).toInt() == number)
                return i;
        return -1;
    };
    // Each case adds one more choice than the case before it. Apply must show exactly one box
    // starting with the listed text and must send no ADD_LINE.
    struct Case
    {
        const char *name;
        QString first, second;
        int32_t firstModem, secondModem; // 0: none chosen
        QString box;                     // the first box's text, or the start of the question
    };
    const Case cases[] = {
        {"nothing chosen", {}, {}, 0, 0, QStringLiteral("Неопределена исходящая ЗС спутникового тракта")},
        {"no master modem", s7, {}, 0, 0, QStringLiteral("Неопределен исходящий модем спутникового тракта")},
        {"no slave station", s7, {}, 1, 0, QStringLiteral("Неопределена входящая ЗС спутникового тракта")},
        {"no slave modem", s7, s1, 1, 0, QStringLiteral("Неопределен входящий модем спутникового тракта")},
        {"one modem twice", s7, s7, 1, 1,
         QStringLiteral("Неверная конфигурация спутникового тракта.\rВ тракте должны использоваться разные модемы.")},
        {"one station, two modems", s1, s1, 1, 2, QStringLiteral("Вы хотите выпонить:\rЗапрос создания")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Cancelling first means no choice from the previous case is left over.
        page->cancel();
        page->ChannCreateBtn->click();
        if (!c.first.isEmpty())
            choose(page->FirstSttnCbBox, indexOf(page->FirstSttnCbBox, c.first));
        if (!c.second.isEmpty())
            choose(page->SecndSttnCbBox, indexOf(page->SecndSttnCbBox, c.second));
        if (c.firstModem)
            page->FirstMdmCbBox->setCurrentIndex(modem(page->FirstMdmCbBox, c.firstModem));
        if (c.secondModem)
            page->SecndMdmCbBox->setCurrentIndex(modem(page->SecndMdmCbBox, c.secondModem));
        MessageBoxSeam::reset();
        // The last case reaches the confirmation question. Answering no keeps the request from
        // being sent.
        MessageBoxSeam::setNextAnswer(IDNO);
        frm.ConfigFrm->ApplyBtnClick();
        QCoreApplication::processEvents();
        ASSERT_EQ(boxTexts().size(), 1);
        EXPECT_TRUE(boxTexts().front().startsWith(c.box)) << boxTexts().front().toStdString();
        EXPECT_EQ(count(ADD_LINE), 0);
        // Nothing went out, so the inputs were never disabled.
        EXPECT_TRUE(page->FirstSttnCbBox->isEnabled());
    }
    // The question in full: the name quoted, one line an end, the six numbers after an empty line.
    const QString m1 = page->FirstMdmCbBox->currentText();
    const QString m2 = page->SecndMdmCbBox->currentText();
    EXPECT_EQ(boxTexts().front(), QStringLiteral("Вы хотите выпонить:\rЗапрос создания спутникового тракта\r'") +
                                      stationName(frm, 1) + QStringLiteral(" - ") + stationName(frm, 1) +
                                      QStringLiteral("'\r") + s1 + QStringLiteral(" модем ") + m1 +
                                      QStringLiteral("\r") + s1 + QStringLiteral(" модем ") + m2 +
                                      QStringLiteral("\r\r(ЗС=1 Тип=1 Номер=1 ЗС=1 Тип=1 Номер=2)"));
}

TEST_F(LinksPageE2E, AnAnswerActsOnItsOwnRequest)
{
    TransportState state;
    TMainFrm frm(state, hooks());
    ASSERT_TRUE(state.flLoaded.load());
    frm.show();
    TLinksPage *page = openPage(frm, 2);
    ASSERT_TRUE(page);
    ChannelList &links = frm.linkReplies->ChannelListPT;
    TConfigFrm &dlg = *frm.ConfigFrm;
    // A create of station 7's modem to station 3's, whose answer does not come in time.
    Control create = Control::make(ADD_LINE, 9001, state.SessionID);
    putLinkEnds(create, {7, 1, 1}, {3, 1, 1});
    create.setText(kLinkNameOffset, kLinkNameField, QStringLiteral("Поздний"));
    dlg.PendingRequest = create;
    dlg.startWaitIndicator(ADD_LINE);
    MessageBoxSeam::reset();
    for (int i = 0; i < 300; ++i)
        dlg.WaitTmrTimer();
    EXPECT_EQ(boxTexts(), QStringList{QStringLiteral("Таймаут выполнения запроса ")});
    EXPECT_EQ(dlg.PendingRequest.id(), 9001);

    // Then a delete of "Москва - Хабаровск", unanswered for now.
    table->withholdAnswers(true);
    choose(page->ChannNumbrBox, indexOf(page->ChannNumbrBox, QStringLiteral("Москва - Хабаровск")));
    page->ChannDelBtn->click();
    ASSERT_TRUE(pump([&] { return count(DEL_LINE) == 1; }));
    ASSERT_EQ(dlg.PendingRequest.code(), DEL_LINE);
    const Control del = dlg.PendingRequest;

    // The create's late answer: its slave modem is still in a link, so nothing is added, and the
    // delete's wait and request stay as they were.
    MessageBoxSeam::reset();
    // The create's answer is fed straight to the hook. A success box is shown, yet no link is
    // added while station 3's modem 1 is still in the other link. The delete's pending id and
    // running timer stay untouched.
    frm.linkReplies->hooks.OnLinkCreateAnswer(0, 0, &create);
    EXPECT_EQ(boxTexts(), QStringList{QStringLiteral("Новый спутниковый тракт добавлен успешно.")});
    EXPECT_EQ(links.size(), 2u);
    EXPECT_EQ(dlg.PendingRequest.code(), DEL_LINE);
    EXPECT_EQ(dlg.PendingRequest.id(), del.id());
    EXPECT_TRUE(dlg.WaitTmr.isActive());

    // The delete's answer still removes its link.
    frm.linkReplies->hooks.OnLinkDeleteAnswer(0, 0, &del);
    EXPECT_EQ(links.size(), 1u);
    EXPECT_FALSE(links.find(ChannelKey{{1, 1, 2}, {3, 1, 1}}));
    EXPECT_EQ(dlg.PendingRequest.code(), 0);
    EXPECT_FALSE(dlg.WaitTmr.isActive());

    // A second late success of the create, now that station 3's modem is free, adds the link.
    frm.linkReplies->hooks.OnLinkCreateAnswer(0, 0, &create);
    ASSERT_EQ(links.size(), 2u);
    const CHANNEL *made = links.find(ChannelKey{{7, 1, 1}, {3, 1, 1}});
    ASSERT_TRUE(made);
    EXPECT_EQ(made->Note, QStringLiteral("Поздний"));
    EXPECT_EQ(page->ChannNumbrBox->count(), 2);
}

TEST_F(LinksPageE2E, AnOperatorSendsNoLinkRequests)
{
    // The operator's credentials are set after the fixture's SetUp but before the window is built.
    userName = QStringLiteral("operator");
    password = QStringLiteral("demo-oper");
    TransportState state;
    TMainFrm frm(state, hooks());
    ASSERT_TRUE(state.flLoaded.load());
    frm.show();
    frm.Menu_SetDiagClick(frm.Menu_Channel);
    auto *page = dynamic_cast<TLinksPage *>(frm.ConfigFrm->adminPage(PAGE_CHANNELS));
    ASSERT_TRUE(page);
    // The page's handlers are called directly, bypassing any disabled buttons. None of them sends
    // a table, add or delete request for an operator.
    page->enter();
    page->ChannCreateBtnClick();
    page->ApplyChannelsPage();
    page->ChannDelBtnClick();
    QCoreApplication::processEvents();
    EXPECT_EQ(count(GET_LINES_TABLE), 0);
    EXPECT_EQ(count(ADD_LINE), 0);
    EXPECT_EQ(count(DEL_LINE), 0);
    // A 28 forced from an operator's session gets -104.
    Control forced = newRequest(state, ADD_LINE);
    {
        // A request is forced past the page: it goes into the awaited list and the write queue
        // under the write lock, and requestQueued is called. The test then only checks that it
        // reached the server and that a box was shown.
        std::lock_guard<std::mutex> g(state.csToWrite);
        state.AwaitList.push_back(forced);
        state.ToWriteQueue.push_back(forced);
    }
    state.requestQueued();
    MessageBoxSeam::reset();
    ASSERT_TRUE(pump([&] { return count(ADD_LINE) == 1; }));
    ASSERT_TRUE(pump([&] { return !MessageBoxSeam::shown().isEmpty(); }));
}

// The station lists hold every station in the order an entry-by-entry sorted insert gives them:
// names compared as the operator's locale compares them, equal names in the network's order.
TEST_F(LinksPageE2E, TheStationListsKeepTheOrderOfASortedInsertOfEachStation)
{
    TransportState state;
    TMainFrm frm(state, hooks());
    ASSERT_TRUE(state.flLoaded.load());
    frm.show();
    TLinksPage *page = openPage(frm, 2);
    ASSERT_TRUE(page);
    const ObjectTypePtr stations = frm.model.FindType(0);
    ASSERT_TRUE(stations && stations->Objects && stations->Objects->size() >= 4);
    // Names that sort alike or close: the same name twice, case, Latin beside Cyrillic, Ё, digits, empty.
    const QStringList names{QStringLiteral("Альфа"), QStringLiteral("альфа"), QStringLiteral("Alpha"),
                            QStringLiteral("Альфа"), QStringLiteral("Ёж"),    QStringLiteral("Еж"),
                            QStringLiteral("ЗС 10"), QStringLiteral("ЗС 9"),  QString()};
    // Names are given by index, cycling through the nine names, so stations beyond the ninth
    // repeat them.
    for (std::size_t i = 0; i < stations->Objects->size(); ++i)
        (*stations->Objects)[i]->Name = names[qsizetype(i) % names.size()];

    // Each station put in turn after every entry that sorts before it or alike.
    const auto expected = [&](bool prefixed) {
        QList<QPair<QString, QVariant>> out;
        for (const EquipObjectPtr &s : *stations->Objects) {
            if (!s)
                continue;
            const QString text = prefixed ? QStringLiteral("ЗС ") + s->Name : s->Name;
            int at = 0;
            // A new entry goes after every entry that compares less or equal. With "Альфа" already
            // listed, a second "Альфа" compares 0 and lands after it, so equal names keep the
            // network's order.
            while (at < out.size() && QString::localeAwareCompare(out[at].first, text) <= 0)
                ++at;
            // The item data is the list {Station, TypeEQ, Number}, the same form the modem checks
            // read the number from.
            out.insert(at, {text, QVariantList{s->Station, s->TypeEQ, s->Number}});
        }
        return out;
    };
    const auto shown = [](QComboBox *box) {
        QList<QPair<QString, QVariant>> out;
        for (int i = 0; i < box->count(); ++i)
            out.append({box->itemText(i), box->itemData(i)});
        return out;
    };
    for (const bool creating : {false, true}) {
        SCOPED_TRACE(creating ? "creating a link" : "listing the links");
        // Creating fills the combos with "ЗС "-prefixed names. Listing fills them through
        // FillLinkCombos with bare names. Both must leave nothing selected.
        if (creating)
            page->ChannCreateBtn->click();
        else
            page->FillLinkCombos();
        const auto want = expected(creating);
        // Null objects are skipped when building the expected list, so this count also requires
        // that the network has none.
        ASSERT_EQ(want.size(), qsizetype(stations->Objects->size()));
        EXPECT_EQ(shown(page->FirstSttnCbBox), want);
        EXPECT_EQ(shown(page->SecndSttnCbBox), want);
        EXPECT_EQ(page->FirstSttnCbBox->currentIndex(), -1);
        EXPECT_EQ(page->SecndSttnCbBox->currentIndex(), -1);
    }
}

} // namespace
