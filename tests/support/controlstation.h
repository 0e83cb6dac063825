#pragma once
// The control tests' station: the demo network with its telemetry through the real main window,
// the modem 1/1/1 opened in the shared parameter window, and the hands of an operator who types,
// picks and answers the confirmations there; what the simulator recorded, by code.

#include "control/controlreq.h"
#include "control/ui/confirm_dlg.h"
#include "control/ui/param_frm.h"
#include "sim/sim_tmi.h"
#include "support/workstation.h"

#include <QApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <cstring>

namespace duve::test {

class ControlE2E : public WorkstationE2E
{
protected:
    void installServer() override
    {
        telemetry.load(network.typesWithObjects());
        telemetry.install();
        session.onGrantedControl = [this](int32_t station, int32_t type, int32_t number, int32_t controlId,
                                          const QByteArray &value) {
            telemetry.applyControl(station, type, number, controlId, value);
        };
    }

    // Opens the modem 1/1/1 in the shared parameter window and waits for its values.
    TParamtr_Frm *openModem(TMainFrm &frm)
    {
        modem = frm.model.FindType(1)->findObject(1, 1);
        NetworkTreeModel &tree = frm.TreeFrm->treeModel();
        frm.TreeFrm->NetworkTree->setCurrentIndex(tree.indexOf(tree.nodeOf(modem.get())));
        TParamtr_Frm *w = frm.Paramtr_Frm;
        grid = w->findChild<QTableView *>(QStringLiteral("Param_Grid"));
        txLevel = rowOf(QStringLiteral("Уровень передачи"));
        mode = rowOf(QStringLiteral("Режим работы"));
        EXPECT_TRUE(pump([&] { return !grid->model()->index(txLevel, 1).data().toString().isEmpty(); }));
        return w;
    }
    int rowOf(const QString &name) const
    {
        for (int r = 0; r < grid->model()->rowCount(); ++r)
            if (grid->model()->index(r, 0).data().toString() == name)
                return r;
        return -1;
    }
    // Types a value into the row's cell as the operator does: a click on the cell (which brings the
    // window to the front), F2 (a click on the current cell opens its editor by itself after the
    // double-click time), the old text selected and replaced, Enter, every key to the focus.
    void type(int row, const QString &text)
    {
        ASSERT_TRUE(activate(grid->window()));
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {},
                          grid->visualRect(grid->model()->index(row, 1)).center());
        ASSERT_EQ(QApplication::focusWidget(), grid);
        QLineEdit *editor = nullptr;
        pump(
            [&] {
                editor = grid->findChild<QLineEdit *>(QStringLiteral("Param_GridEditor"));
                if (!editor && QApplication::focusWidget() == grid)
                    press(Qt::Key_F2);
                return editor != nullptr;
            },
            5000);
        ASSERT_NE(editor, nullptr);
        ASSERT_EQ(QApplication::focusWidget(), editor);
        press(Qt::Key_A, Qt::ControlModifier);
        pressKeys(text);
        press(Qt::Key_Return);
    }
    // Opens the row's pick list with its drop-down button and clicks the name.
    void pick(TParamtr_Frm *w, int row, const QString &name)
    {
        grid->setCurrentIndex(grid->model()->index(row, 1));
        const QRect button = grid->visualRect(grid->model()->index(row, 2));
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, button.center());
        ASSERT_TRUE(w->EditList->isVisible());
        // The window with its pick list open, for looking at (DUVE_SHOT_DIR, under a real display).
        if (const QString shots = qEnvironmentVariable("DUVE_SHOT_DIR"); !shots.isEmpty())
            w->grab().save(shots + QStringLiteral("/param_picklist.png"));
        const QList<QListWidgetItem *> items = w->EditList->findItems(name, Qt::MatchExactly);
        ASSERT_EQ(items.size(), 1);
        const QRect at = w->EditList->visualItemRect(items[0]);
        QTest::mouseClick(w->EditList->viewport(), Qt::LeftButton, {}, at.center());
    }
    // Answers every confirmation dialog the window opens with the button given, noting its text.
    void answerConfirmations(TParamtr_Frm *w, bool yes)
    {
        auto *timer = new QTimer(w);
        QObject::connect(timer, &QTimer::timeout, w, [this, w, yes] {
            if (w->ConfirmDlg && w->ConfirmDlg->isVisible()) {
                confirmations << w->ConfirmDlg->Message_Lbl->text();
                (yes ? w->ConfirmDlg->Yes_Btn : w->ConfirmDlg->No_Btn)->click();
            }
        });
        timer->start(10);
    }
    std::vector<sim::ReceivedRequest> requestsOf(int32_t code, std::size_t from) const
    {
        std::vector<sim::ReceivedRequest> out;
        const auto all = sim.requests();
        for (std::size_t i = from; i < all.size(); ++i)
            if (all[i].code == code)
                out.push_back(all[i]);
        return out;
    }

    // A key as the keyboard delivers it: to the widget that has the focus.
    static void press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QWidget *focus = QApplication::focusWidget();
        ASSERT_NE(focus, nullptr);
        QTest::keyClick(focus, key, modifiers);
    }
    static void pressKeys(const QString &text)
    {
        QWidget *focus = QApplication::focusWidget();
        ASSERT_NE(focus, nullptr);
        QTest::keyClicks(focus, text);
    }

    static bool boxShown(const QString &part)
    {
        for (const MsgRequest &b : MessageBoxSeam::shown())
            if (b.text.contains(part))
                return true;
        return false;
    }
    // Edit mode, one typed value, the block granted.
    void editAndBlock(TransportState &state, TParamtr_Frm *w, const QString &value)
    {
        w->Edit_Btn->click();
        ASSERT_TRUE(w->isEditing());
        type(txLevel, value);
        // The editor hands its text over on the next turn of the event loop.
        ASSERT_TRUE(pump([&] { return w->CommandList.size() == 1; }));
        ASSERT_TRUE(
            pump([&] { return modem->Block.SessionID == state.SessionID.load() && !w->BlockLbl->isVisible(); }));
    }
    float sentLevel(const sim::ReceivedRequest &r) const
    {
        float v = 0;
        std::memcpy(&v, r.record.constData() + 28, 4);
        return v;
    }

    sim::TelemetryScript telemetry{sim};
    EquipObjectPtr modem;
    QTableView *grid = nullptr;
    int txLevel = -1, mode = -1;
    QStringList confirmations;
};

} // namespace duve::test
