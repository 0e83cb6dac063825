// The parameter window through the real main window against the simulator: choosing a device in
// the network tree shows its window, which asks for the device's state and shows the answer; a
// value typed into a cell stays the operator's while the device's telemetry keeps coming.

#include "control/paramview.h"
#include "control/ui/param_frm.h"
#include "sim/sim_tmi.h"
#include "support/controlstation.h"
#include "support/workstation.h"
#include "transport/messages.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QProgressBar>
#include <QRegularExpression>
#include <QTableView>

using namespace duve;

namespace {

class ParamWindowE2E : public test::WorkstationE2E
{
protected:
    void installServer() override
    {
        telemetry.load(network.typesWithObjects());
        telemetry.install();
    }

    sim::TelemetryScript telemetry{sim};
};

using ParamEditE2E = test::ControlE2E;

TEST_F(ParamWindowE2E, ChoosingADeviceShowsItsLiveValuesAndAsksForItsState)
{
    TransportState state;
    TMainFrm frm(state, hooks());
    ASSERT_TRUE(state.flLoaded.load());
    const ObjectTypePtr modems = frm.model.FindType(1);
    ASSERT_TRUE(modems);
    const EquipObjectPtr modem = modems->findObject(1, 1);
    ASSERT_TRUE(modem);
    const EquipObjectPtr station = modem->sttnPT.lock();
    ASSERT_TRUE(station);
    // The station's name comes from the server after the load, in its own request.
    ASSERT_TRUE(pump([&] { return station->Name != msgText(MsgId::sUnknown); }));

    const std::size_t before = sim.requests().size();
    NetworkTreeModel &tree = frm.TreeFrm->treeModel();
    frm.TreeFrm->NetworkTree->setCurrentIndex(tree.indexOf(tree.nodeOf(modem.get())));

    TParamtr_Frm *w = frm.Paramtr_Frm;
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(w->shownObject(), modem);
    EXPECT_EQ(modem->clientFrm, w);

    // The state request as the server received it: every byte of the 108.
    const auto isOurs = [&](const sim::ReceivedRequest &r) {
        const auto *p = reinterpret_cast<const uint8_t *>(r.record.constData());
        return r.code == 100 && r.record.size() >= 24 && getI32(p + 12) == 1 && getI32(p + 16) == 1 &&
               getI32(p + 20) == 1;
    };
    const std::optional<sim::ReceivedRequest> request = sim.waitForRequest(isOurs, 5000, before);
    ASSERT_TRUE(request);
    QByteArray expected(108, '\0');
    const auto put = [&expected](int offset, int32_t v) {
        putI32(reinterpret_cast<uint8_t *>(expected.data()) + offset, v);
    };
    put(0, 100);
    put(4, request->id);
    put(8, state.SessionID.load());
    put(12, 1);
    put(16, 1);
    put(20, 1);
    put(24, 0);
    EXPECT_EQ(request->record.toHex(), expected.toHex());

    // The answer fills the rows: the window's texts follow the device's description.
    auto *grid = w->findChild<QTableView *>(QStringLiteral("Param_Grid"));
    ASSERT_NE(grid, nullptr);
    QAbstractItemModel *rows = grid->model();
    const auto row = [&](const QString &name) {
        for (int r = 0; r < rows->rowCount(); ++r)
            if (rows->index(r, 0).data().toString() == name)
                return r;
        return -1;
    };
    const int ebno = row(QStringLiteral("Отношение Eb/No"));
    const int mode = row(QStringLiteral("Режим работы"));
    ASSERT_GE(ebno, 0);
    ASSERT_GE(mode, 0);
    ASSERT_TRUE(pump([&] { return !rows->index(ebno, 1).data().toString().isEmpty(); }));
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^-?\\d+[.,]\\d дБ$"))
                    .match(rows->index(ebno, 1).data().toString())
                    .hasMatch())
        << rows->index(ebno, 1).data().toString().toStdString();
    const QString modeText = rows->index(mode, 1).data().toString();
    EXPECT_TRUE(modeText == QStringLiteral("Выключен") || modeText == QStringLiteral("Включен"))
        << modeText.toStdString();

    auto *time = w->findChild<QLabel *>(QStringLiteral("TmiTime_Lbl"));
    ASSERT_NE(time, nullptr);
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^ Время: \\d\\d:\\d\\d:\\d\\d \\d\\d\\.\\d\\d\\.\\d{4} "))
                    .match(time->text())
                    .hasMatch())
        << time->text().toStdString();
    EXPECT_EQ(w->findChild<QProgressBar *>(QStringLiteral("ProgressBar"))->value(), 0);
    EXPECT_EQ(w->windowTitle(),
              QStringLiteral("ЗС ") + station->Name + QStringLiteral(" :: ") + modem->Name + QStringLiteral(" #1"));
    auto *title = w->findChild<QLabel *>(QStringLiteral("Title_Lbl"));
    EXPECT_EQ(title->text(), modem->Name + QStringLiteral(" #1 [1 : ") + modems->Name + QStringLiteral("]"));
}

// The operator opens the level's cell and types while a telemetry frame of the device comes in:
// the rest of the grid moves on, the open editor keeps what was typed. Escape leaves the cell with
// the device's newest value and lists nothing; Return lists the typed value, and it is the value
// the control request carries after the confirmation.
TEST_F(ParamEditE2E, TelemetryArrivingWhileTheOperatorTypesLeavesTheTypedValue)
{
    TransportState state;
    TMainFrm frm(state, hooks());
    ASSERT_TRUE(state.flLoaded.load());
    TParamtr_Frm *w = openModem(frm);
    ASSERT_GE(txLevel, 0);
    // The state asked for on opening has come: the frame below is the only one on its way.
    ASSERT_TRUE(pump([&] { return !w->ProgressTmr.isEnabled(); }));
    w->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(w));
    QTest::mouseClick(w->Edit_Btn, Qt::LeftButton);
    ASSERT_TRUE(w->isEditing());
    QAbstractItemModel *rows = grid->model();
    const QChar separator = w->cycle->separator;

    struct Ending
    {
        const char *name;
        Qt::Key key;
        QString typed;
    };
    const Ending endings[] = {
        {"Escape", Qt::Key_Escape, QStringLiteral("-19")},
        {"Return", Qt::Key_Return, QStringLiteral("-21")},
    };
    for (const Ending &ending : endings) {
        SCOPED_TRACE(ending.name);
        const QRect cell = grid->visualRect(rows->index(txLevel, 1));
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, cell.center());
        QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, cell.center());
        const QPointer<QLineEdit> editor = qobject_cast<QLineEdit *>(QApplication::focusWidget());
        ASSERT_TRUE(editor);
        ASSERT_EQ(editor->objectName(), QStringLiteral("Param_GridEditor"));
        QTest::keyClicks(QApplication::focusWidget(), ending.typed);
        ASSERT_EQ(editor->text(), ending.typed);

        // A frame of the device: every other row shows its new values.
        QStringList others;
        for (int r = 0; r < rows->rowCount(); ++r)
            others << (r == txLevel ? QString() : rows->index(r, 1).data().toString());
        const auto moved = [&] {
            for (int r = 0; r < rows->rowCount(); ++r)
                if (r != txLevel && rows->index(r, 1).data().toString() != others[r])
                    return true;
            return false;
        };
        ASSERT_TRUE(telemetry.sendUnsolicited(1, 1, 1));
        ASSERT_TRUE(pump(moved));
        EXPECT_EQ(QApplication::focusWidget(), editor);
        EXPECT_EQ(editor->text(), ending.typed);

        QTest::keyClick(QApplication::focusWidget(), ending.key);
        ASSERT_TRUE(pump([&] { return !editor || !editor->isVisible(); }));
        if (ending.key == Qt::Key_Escape) {
            EXPECT_TRUE(w->CommandList.empty());
            const PrmValue *slot = w->gridModel.slot(txLevel);
            ASSERT_TRUE(slot && slot->current && !slot->changed);
            EXPECT_EQ(rows->index(txLevel, 1).data().toString(),
                      prmValueText(*slot->param.lock(), *slot->current, separator));
            continue;
        }
        ASSERT_TRUE(pump([&] { return w->CommandList.size() == 1; }));
        EXPECT_EQ(w->CommandList[0].key, QStringLiteral("TxLevel"));
        EXPECT_TRUE(w->CommandList[0].newText.startsWith(ending.typed)) << w->CommandList[0].newText.toStdString();
        EXPECT_TRUE(rows->index(txLevel, 1).data().toString().startsWith(ending.typed));
    }

    // The value goes out as typed once the operator confirms it.
    ASSERT_TRUE(pump([&] { return modem->Block.SessionID == state.SessionID.load(); }));
    const std::size_t before = sim.requests().size();
    answerConfirmations(w, true);
    QTest::mouseClick(w->Save_Btn, Qt::LeftButton);
    ASSERT_TRUE(pump([&] { return !requestsOf(UNBLOCK_EQ, before).empty(); }));
    ASSERT_EQ(confirmations.size(), 1);
    EXPECT_TRUE(confirmations[0].contains(QStringLiteral("-21"))) << confirmations[0].toStdString();
    const auto controls = requestsOf(CONTROL_EQ, before);
    ASSERT_EQ(controls.size(), 1u);
    EXPECT_EQ(sentLevel(controls[0]), -21.0f);
}

// The operator opens the level's cell and the device's next frame comes before any key changes the
// text: the row behind the editor follows the device, the editor keeps its text, cursor and
// selection, and the next key goes where the operator left the cursor. Escape then shows the
// device's newest value; Return on a text nobody changed lists nothing, as the opened value may
// no longer be the device's.
TEST_F(ParamEditE2E, AFrameLeavesTheOpenEditorAsTheOperatorLeftIt)
{
    TransportState state;
    TMainFrm frm(state, hooks());
    ASSERT_TRUE(state.flLoaded.load());
    TParamtr_Frm *w = openModem(frm);
    ASSERT_GE(txLevel, 0);
    ASSERT_TRUE(pump([&] { return !w->ProgressTmr.isEnabled(); }));
    ASSERT_TRUE(activate(w));
    QTest::mouseClick(w->Edit_Btn, Qt::LeftButton);
    ASSERT_TRUE(w->isEditing());
    QAbstractItemModel *rows = grid->model();

    struct Press
    {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers = Qt::NoModifier;
    };
    struct Case
    {
        const char *name;
        std::vector<Press> before; // between the opening and the frame
        std::vector<Press> after;  // after the frame
        Qt::Key ending;
        QString (*typed)(const QString &opened);
    };
    const Case cases[] = {
        {"End", {{Qt::Key_End}}, {{Qt::Key_1}}, Qt::Key_Escape, [](const QString &t) { return t + QLatin1Char('1'); }},
        {"Shift+Left",
         {{Qt::Key_End}, {Qt::Key_Left, Qt::ShiftModifier}},
         {{Qt::Key_1}},
         Qt::Key_Escape,
         [](const QString &t) { return t.chopped(1) + QLatin1Char('1'); }},
        {"frame before any key",
         {},
         {{Qt::Key_End}, {Qt::Key_1}},
         Qt::Key_Escape,
         [](const QString &t) { return t + QLatin1Char('1'); }},
        {"Return untyped", {{Qt::Key_End}}, {}, Qt::Key_Return, [](const QString &t) { return t; }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QRect cell = grid->visualRect(rows->index(txLevel, 1));
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, cell.center());
        QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, cell.center());
        const QPointer<QLineEdit> editor = qobject_cast<QLineEdit *>(QApplication::focusWidget());
        ASSERT_TRUE(editor);
        ASSERT_EQ(editor->objectName(), QStringLiteral("Param_GridEditor"));
        const QString opened = editor->text();
        ASSERT_FALSE(opened.isEmpty());
        ASSERT_EQ(editor->selectedText(), opened);
        for (const Press &p : c.before)
            QTest::keyClick(QApplication::focusWidget(), p.key, p.modifiers);
        const int cursor = editor->cursorPosition();
        const int selectionStart = editor->selectionStart();
        const QString selected = editor->selectedText();

        // The frame moves the level: the row behind the editor shows it.
        const QString shownBefore = rows->index(txLevel, 1).data().toString();
        ASSERT_TRUE(telemetry.sendUnsolicited(1, 1, 1));
        ASSERT_TRUE(pump([&] { return rows->index(txLevel, 1).data().toString() != shownBefore; }));
        ASSERT_EQ(QApplication::focusWidget(), editor);
        EXPECT_EQ(editor->text(), opened);
        EXPECT_EQ(editor->cursorPosition(), cursor);
        EXPECT_EQ(editor->selectionStart(), selectionStart);
        EXPECT_EQ(editor->selectedText(), selected);

        for (const Press &p : c.after)
            QTest::keyClick(QApplication::focusWidget(), p.key, p.modifiers);
        EXPECT_EQ(editor->text(), c.typed(opened));

        QTest::keyClick(QApplication::focusWidget(), c.ending);
        ASSERT_TRUE(pump([&] { return !editor || !editor->isVisible(); }));
        EXPECT_TRUE(w->CommandList.empty());
        const PrmValue *slot = w->gridModel.slot(txLevel);
        ASSERT_TRUE(slot && slot->current);
        EXPECT_FALSE(slot->changed);
        EXPECT_EQ(rows->index(txLevel, 1).data().toString(),
                  prmValueText(*slot->param.lock(), *slot->current, w->cycle->separator));
    }
    EXPECT_EQ(modem->Block.SessionID, 0);
}

} // namespace
