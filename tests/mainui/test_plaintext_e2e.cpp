// A server whose names look like markup, through the real main window against the simulator: the
// names are shown as they stand, never read as rich text (no bold, no picture loaded from a path).

#include "alarms/ui/alarm.h"
#include "app/entry.h"
#include "app/main_frm.h"
#include "app/statusbar.h"
#include "control/ui/param_frm.h"
#include "model/ui/tree.h"
#include "platform/msgbox.h"
#include "sim/sim_names.h"
#include "support/alarmstation.h"
#include "support/workstation.h"

#include <QLabel>
#include <QMessageBox>
#include <QTreeView>

using namespace duve;

namespace {

const QString kRichName = QStringLiteral("<b>x</b><img src=\"/nonexistent/picture.png\">");

class PlainTextE2E : public test::AlarmWorkstationE2E
{
protected:
    void installServer() override
    {
        test::AlarmWorkstationE2E::installServer();
        sim::NameData names;
        sim::loadNameData(sim.projectDir(), names);
        names.names[{1, 1, 1}] = kRichName;
        sim::installNameHandlers(sim, std::move(names));
    }

    static void expectPlainLabels(QWidget *root, const char *where)
    {
        for (QLabel *label : root->findChildren<QLabel *>())
            EXPECT_EQ(label->textFormat(), Qt::PlainText) << where << ": " << qPrintable(label->objectName());
    }
};

TEST_F(PlainTextE2E, MarkupInAServerNameIsShownLiterally)
{
    TransportState state;
    TMainFrm frm(state, hooks());
    ASSERT_TRUE(state.flLoaded.load());
    const ObjectTypePtr modems = frm.model.FindType(1);
    ASSERT_TRUE(modems);
    const EquipObjectPtr modem = modems->findObject(1, 1);
    ASSERT_TRUE(modem);
    ASSERT_TRUE(pump([&] { return modem->Name.contains(kRichName); }, 30000)) << qPrintable(modem->Name);

    // The tree's node carries the name as it stands.
    NetworkTreeModel &tree = frm.TreeFrm->treeModel();
    const QModelIndex node = tree.indexOf(tree.nodeOf(modem.get()));
    ASSERT_TRUE(node.isValid());
    EXPECT_TRUE(node.data().toString().contains(kRichName));

    // The parameter window's title and the status bar show it as plain text.
    frm.TreeFrm->NetworkTree->setCurrentIndex(node);
    TParamtr_Frm *w = frm.Paramtr_Frm;
    ASSERT_NE(w, nullptr);
    ASSERT_TRUE(pump([&] { return w->Title_Lbl->text().contains(kRichName); })) << qPrintable(w->Title_Lbl->text());
    EXPECT_EQ(w->Title_Lbl->textFormat(), Qt::PlainText);
    expectPlainLabels(w, "parameter window");
    expectPlainLabels(&frm, "main window");
    expectPlainLabels(frm.AlarmFrm, "alarm window");

    // An alarm of the device: its row names it literally.
    AlarmWireEntry e;
    e.numzs = 1;
    e.typeeq = 1;
    e.numeq = 1;
    e.type = 4;
    e.seta = 4;
    e.b_utime = 1700000000;
    e.alarmdesc = QStringLiteral("<i>описание</i>");
    ASSERT_TRUE(alarms.raise(e));
    // (The demo's own alarms of the device are renamed too, so the row is told by its description.)
    QAbstractItemModel *rows = frm.AlarmFrm->AlarmListView->model();
    const auto rowOfEvent = [&] {
        for (int r = 0; r < rows->rowCount(); ++r)
            if (rows->index(r, rows->columnCount() - 1).data().toString() == QStringLiteral("<i>описание</i>"))
                return r;
        return -1;
    };
    ASSERT_TRUE(pump([&] { return rowOfEvent() >= 0; }));
    EXPECT_TRUE(rows->index(rowOfEvent(), 2).data().toString().contains(kRichName))
        << qPrintable(rows->index(rowOfEvent(), 2).data().toString());

    // A box that carries the name shows it as plain text too.
    MsgRequest r;
    r.text = kRichName + QStringLiteral("\rТелефон: 1");
    r.caption = QStringLiteral("Внимание");
    const std::unique_ptr<QMessageBox> box = buildMessageBox(r);
    EXPECT_EQ(box->textFormat(), Qt::PlainText);
    EXPECT_EQ(box->text(), kRichName + QStringLiteral("\nТелефон: 1"));
    state.flClosing = true;
}

} // namespace
