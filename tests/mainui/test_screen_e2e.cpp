// How the main window's frame looks to the operator, through the real main window against the
// simulator: the tool bar whole in the administrator's extended mode, the diagram editor opening
// over the main window with its own bar whole, the settings dialog large enough for its pages and the alarm list's
// scroll bars without a dark corner.

#include "alarms/ui/alarm.h"
#include "mimic/ui/frm_builder.h"
#include "settings/ui/config.h"
#include "support/alarmstation.h"

#include <QAction>
#include <QApplication>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLabel>
#include <QScreen>
#include <QScrollBar>
#include <QTabWidget>
#include <QTest>
#include <QToolBar>
#include <QToolButton>
#include <QTreeView>
#include <algorithm>

using namespace duve;

namespace {

class ScreenE2E : public test::AlarmWorkstationE2E
{
protected:
    void SetUp() override
    {
        userName = QStringLiteral("admin");
        password = QStringLiteral("demo-admin");
        AlarmWorkstationE2E::SetUp();
    }
    // A picture for looking at, under a real display: DUVE_SHOT_DIR=<folder>.
    static void shot(QWidget &w, const QString &name)
    {
        const QString dir = qEnvironmentVariable("DUVE_SHOT_DIR");
        if (!dir.isEmpty())
            w.grab().save(dir + QLatin1Char('/') + name + QStringLiteral(".png"));
    }
    // The main window as large as the screen lets it be, laid out.
    static void showWhole(TMainFrm &frm)
    {
        frm.showNormal();
        frm.setGeometry(frm.screen()->availableGeometry());
        QApplication::processEvents();
    }
    // The main window shown whole, the extended mode on and the editor opened from the tool bar.
    static TSttnBuilderFrm *openEditor(TMainFrm &frm)
    {
        showWhole(frm);
        frm.ClockImgDblClick();
        frm.ToolBtn_Builder->trigger();
        QApplication::processEvents();
        return frm.builderWindow();
    }
};

// Every button of the main tool bar can be reached at the smallest screen the workstation runs on
// and at larger ones, with the extended mode's buttons too: whole in the bar when the buttons at
// their own font's widths fit it, else behind the bar's overflow arrow, which shows them all. The
// window never grows past the size it is given, so the arrow is on the screen.
TEST_F(ScreenE2E, TheToolBarKeepsEveryButtonReachableAtEverySize)
{
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    struct Case
    {
        const char *what;
        QSize size;
        bool extended;
    };
    const Case cases[] = {
        {"1280x800", QSize(1280, 800), false},         {"screen", screen.size(), false},
        {"1280x800 extended", QSize(1280, 800), true}, {"1600x1000 extended", QSize(1600, 1000), true},
        {"screen extended", screen.size(), true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // A main window of its own for each size, laid out at that size from the start.
        TransportState state;
        TMainFrm frm(state, hooks());
        ASSERT_TRUE(state.flLoaded.load());
        if (c.extended)
            frm.ClockImgDblClick();
        ASSERT_EQ(frm.extendedMode(), c.extended);
        frm.showNormal();
        frm.setGeometry(QRect(screen.topLeft(), c.size));
        QApplication::processEvents();
        EXPECT_EQ(frm.width(), c.size.width());
        EXPECT_LE(frm.minimumSizeHint().width(), c.size.width());
        QToolBar *bar = frm.ToolBar_Main;
        EXPECT_LE(bar->geometry().right(), frm.rect().right());

        QToolButton *more = bar->findChild<QToolButton *>(QStringLiteral("qt_toolbar_ext_button"));
        std::vector<QAction *> shown, behind;
        for (QAction *a : bar->actions()) {
            if (!a->isVisible() || a->isSeparator())
                continue;
            QWidget *w = bar->widgetForAction(a);
            ASSERT_TRUE(w) << qPrintable(a->text());
            if (w->isVisible()) {
                EXPECT_TRUE(bar->rect().contains(w->geometry()))
                    << qPrintable(a->text()) << " at " << w->geometry().x() << " in " << bar->width();
                shown.push_back(a);
            } else {
                behind.push_back(a);
            }
        }
        EXPECT_GE(shown.size() + behind.size(), c.extended ? 20u : 18u);
        // Whole exactly when the buttons at their own font's widths fit the bar.
        const bool fits = bar->sizeHint().width() <= bar->width();
        EXPECT_EQ(behind.empty(), fits) << bar->sizeHint().width() << " in " << bar->width();
        shot(frm, QStringLiteral("toolbar_") + QLatin1String(c.what));
        if (behind.empty()) {
            EXPECT_FALSE(more && more->isVisible());
        } else {
            // The arrow is there, drawn to be seen, and opens the rest of the bar inside the window.
            ASSERT_TRUE(more && more->isVisible());
            EXPECT_FALSE(more->icon().isNull());
            more->click();
            EXPECT_TRUE(pump([&] {
                return std::all_of(behind.begin(), behind.end(),
                                   [&](QAction *a) { return bar->widgetForAction(a)->isVisible(); });
            }));
            shot(frm, QStringLiteral("toolbar_opened_") + QLatin1String(c.what));
            for (QAction *a : behind) {
                QWidget *w = bar->widgetForAction(a);
                EXPECT_TRUE(frm.rect().contains(QRect(w->mapTo(&frm, QPoint(0, 0)), w->size())))
                    << qPrintable(a->text());
            }
        }
        // The diagnostics list is a drop-down button like the station's, its arrow beside it.
        for (QAction *dropDown : {frm.ToolBtn_Station, frm.ToolBtn_Diag}) {
            auto *b = qobject_cast<QToolButton *>(bar->widgetForAction(dropDown));
            ASSERT_TRUE(b);
            EXPECT_EQ(b->popupMode(), QToolButton::MenuButtonPopup) << qPrintable(dropDown->text());
        }
        EXPECT_NE(frm.DiagLbl->text(), QStringLiteral(".."));
        state.flClosing = true;
    }
}

TEST_F(ScreenE2E, TheDiagramEditorOpensOverTheMainWindow)
{
    TransportState state;
    TMainFrm frm(state, hooks());
    ASSERT_TRUE(state.flLoaded.load());
    TSttnBuilderFrm *editor = openEditor(frm);
    ASSERT_TRUE(editor);
    EXPECT_NE(editor->pos(), QPoint(0, 0));
    const QPoint off = editor->frameGeometry().center() - frm.frameGeometry().center();
    EXPECT_LE(off.manhattanLength(), 10) << off.x() << "," << off.y();
    EXPECT_TRUE(frm.screen()->availableGeometry().contains(editor->frameGeometry()));
    editor->close();
}

TEST_F(ScreenE2E, TheDiagramEditorsToolBarShowsEveryButtonWholeAtItsOpeningSize)
{
    TransportState state;
    TMainFrm frm(state, hooks());
    ASSERT_TRUE(state.flLoaded.load());
    TSttnBuilderFrm *editor = openEditor(frm);
    ASSERT_TRUE(editor);
    EXPECT_EQ(editor->size(), QSize(769, 496));
    // Every station chosen in turn: the widest name on the station button still leaves the bar whole.
    const QList<QAction *> stations = editor->SttnPopupMenu->actions();
    ASSERT_FALSE(stations.isEmpty());
    for (QAction *station : stations) {
        station->trigger();
        QApplication::processEvents();
        if (const QString shots = qEnvironmentVariable("DUVE_SHOT_DIR"); !shots.isEmpty())
            editor->grab().save(shots + QStringLiteral("/editor_toolbar_%1.png").arg(station->data().toInt()));
        int shown = 0;
        for (QToolBar *bar : {editor->ControlBar1, editor->PropertyBar}) {
            ASSERT_TRUE(bar->isVisible());
            for (auto *more : bar->findChildren<QToolButton *>(QStringLiteral("qt_toolbar_ext_button")))
                EXPECT_FALSE(more->isVisible()) << qPrintable(bar->objectName()) << " hides buttons";
            for (QAction *a : bar->actions()) {
                if (!a->isVisible() || a->isSeparator())
                    continue;
                QWidget *w = bar->widgetForAction(a);
                ASSERT_TRUE(w);
                EXPECT_TRUE(w->isVisible()) << qPrintable(w->objectName());
                EXPECT_TRUE(bar->rect().contains(w->geometry())) << qPrintable(w->objectName());
                // A drop-down keeps its arrow beside the caption, never under it.
                if (auto *b = qobject_cast<QToolButton *>(w); b && b->menu())
                    EXPECT_EQ(b->popupMode(), QToolButton::MenuButtonPopup) << qPrintable(w->objectName());
                // A button without a picture shows its caption; the property buttons show pictures.
                if (auto *b = qobject_cast<QToolButton *>(w); b && bar == editor->PropertyBar)
                    EXPECT_FALSE(b->icon().isNull()) << qPrintable(w->objectName());
                ++shown;
            }
        }
        EXPECT_EQ(shown, 31) << qPrintable(station->text());
    }
    editor->close();
}

TEST_F(ScreenE2E, TheDiagramEditorsToolButtonsAnswerTheMouse)
{
    TransportState state;
    TMainFrm frm(state, hooks());
    ASSERT_TRUE(state.flLoaded.load());
    TSttnBuilderFrm *editor = openEditor(frm);
    ASSERT_TRUE(editor);
    // Pressed with the mouse, not clicked in code: the editor watches these buttons for their hints.
    QTest::mouseClick(editor->TBtn_Label, Qt::LeftButton);
    EXPECT_EQ(editor->CurTool, KindLabel);
    EXPECT_TRUE(editor->TBtn_Label->isChecked());
    EXPECT_EQ(editor->TBtn_Test->toolTip(), QStringLiteral("Test the station mimic"));
    QTest::mouseClick(editor->TBtn_Test, Qt::LeftButton);
    EXPECT_TRUE(editor->flLiveMode);
    QTest::mouseClick(editor->TBtn_Test, Qt::LeftButton);
    EXPECT_FALSE(editor->flLiveMode);
    editor->close();
}

TEST_F(ScreenE2E, TheSettingsDialogShowsEveryPageWhole)
{
    TransportState state;
    TMainFrm frm(state, hooks());
    ASSERT_TRUE(state.flLoaded.load());
    ASSERT_TRUE(frm.ConfigFrm);
    TConfigFrm &c = *frm.ConfigFrm;
    c.show();
    QApplication::processEvents();
    EXPECT_GT(c.width(), 500);
    EXPECT_GT(c.height(), 394);
    // Every sheet, of either control, has at least the room its controls ask for.
    for (QTabWidget *control : {c.PageControl, c.AdminPageCntrl}) {
        const QSize room = control->currentWidget()->size();
        for (int p = 0; p < control->count(); ++p) {
            const QSize asks = control->widget(p)->sizeHint();
            EXPECT_GE(room.width(), asks.width()) << qPrintable(control->tabText(p));
            EXPECT_GE(room.height(), asks.height()) << qPrintable(control->tabText(p));
        }
    }
    c.close();
}

TEST_F(ScreenE2E, TheAlarmListsScrollBarCornerIsNotTheDarkGround)
{
    TransportState state;
    TMainFrm frm(state, hooks());
    ASSERT_TRUE(state.flLoaded.load());
    ASSERT_TRUE(pump([&] { return frm.AlarmData.size() == 2; }));
    ASSERT_TRUE(frm.shell.settings.OwnerDraw);
    QTreeView *list = frm.AlarmFrm->AlarmListView;
    // Two rows in a low, narrow list: both scroll bars and the corner between them show once the
    // rows are listed and the view has laid them out.
    list->setFixedSize(300, list->header()->height() + 40);
    showWhole(frm);
    ASSERT_TRUE(pump([&] {
        return list->model()->rowCount() == 2 && list->verticalScrollBar()->isVisible() &&
               list->horizontalScrollBar()->isVisible();
    }));
    const QImage shot = list->grab().toImage();
    // The bars lie in containers of their own: the corner is found from the list's edges.
    const int frame = list->frameWidth();
    const QPoint corner(list->width() - frame - list->verticalScrollBar()->width() / 2 - 1,
                        list->height() - frame - list->horizontalScrollBar()->height() / 2 - 1);
    // Light like the bars themselves, not the scheme's dark ground (0x515151).
    EXPECT_GT(shot.pixelColor(corner).lightness(), 200) << qPrintable(shot.pixelColor(corner).name());
}

} // namespace
