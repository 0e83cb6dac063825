#include "tree_fixture.h"

#include <QApplication>
#include <QDir>
#include <QHeaderView>
#include <QImage>
#include <QScrollBar>
#include <QTest>
#include <gtest/gtest.h>

using namespace duve;
using duve::test::TreeFixture;

namespace {

// The tree's rows as the screen shows them; saved when DUVE_SCREENSHOT_DIR names a folder.
QImage render(TreeFixture &f, const char *name)
{
    f.frm.resize(360, 700);
    f.frm.show();
    QApplication::processEvents();
    const QImage img = f.frm.NetworkTree->viewport()->grab().toImage();
    if (const QString dir = qEnvironmentVariable("DUVE_SCREENSHOT_DIR"); !dir.isEmpty())
        f.frm.grab().save(QDir(dir).filePath(QString::fromLatin1(name) + QStringLiteral(".png")));
    return img;
}

QRgb rgbOf(uint32_t colorRef)
{
    return qcolor(colorRef).rgb();
}

void expandAll(TreeFixture &f)
{
    f.frm.NetworkTree->expandAll();
}

// A point on the row's stripe, right of its text.
QPoint stripePoint(TreeFixture &f, int id)
{
    const QRect r = f.frm.NetworkTree->visualRect(f.tree().indexOf(id));
    return QPoint(f.frm.NetworkTree->viewport()->width() - 4, r.center().y());
}

} // namespace

TEST(TreeDraw, StripesRestartUnderStationsAndSwapWhenAnOddBranchCollapses)
{
    TreeFixture f;
    expandAll(f);
    const int st200 = f.station(200);
    const int modem = f.child(st200, QStringLiteral("Модем"));
    const int amp = f.child(st200, QStringLiteral("Усилитель"));
    const int diag = f.child(st200, QStringLiteral("Текущая диагностика"));
    const int firstOf3 = f.tree().childrenOf(f.station(3)).front();
    ASSERT_EQ(f.tree().childrenOf(amp).size(), 1u);

    QImage img = render(f, "tree_expanded");
    const TreeColors &c = f.frm.colors;
    EXPECT_EQ(c.RowShadeColor, colorRef(223, 223, 223)); // ShadeColor of a white window colour
    // Station 200: modem, amplifier, its converter, diagnostics (and its two types).
    EXPECT_EQ(img.pixel(stripePoint(f, modem)), rgbOf(c.RowColor));
    EXPECT_EQ(img.pixel(stripePoint(f, amp)), rgbOf(c.RowShadeColor));
    EXPECT_EQ(img.pixel(stripePoint(f, diag)), rgbOf(c.RowShadeColor));
    EXPECT_EQ(img.pixel(stripePoint(f, firstOf3)), rgbOf(c.RowColor));

    f.frm.NetworkTree->collapse(f.tree().indexOf(amp));
    img = render(f, "tree_collapsed_amp");
    EXPECT_EQ(img.pixel(stripePoint(f, amp)), rgbOf(c.RowShadeColor));
    EXPECT_EQ(img.pixel(stripePoint(f, diag)), rgbOf(c.RowColor));
    // The next station starts afresh.
    EXPECT_EQ(img.pixel(stripePoint(f, firstOf3)), rgbOf(c.RowColor));
}

TEST(TreeDraw, CollapsedStationShowsItsWorstAlarmUnderTheButton)
{
    TreeFixture f;
    expandAll(f);
    const int st3 = f.station(3);
    f.net.station(3)->AlarmLevel = 3;
    f.frm.NetworkTree->collapse(f.tree().indexOf(st3));
    QImage img = render(f, "tree_alarm");
    const QRect b = f.frm.NetworkTree->buttonRect(f.tree().indexOf(st3));
    const int barH = b.height() / 4;
    const QPoint inBar(b.left() + 4, b.top() + b.height() - 1);
    const QPoint topOfBar(b.left() + 4, b.top() + b.height() - barH);
    const QPoint aboveBar(b.left() + 4, b.top() + b.height() - barH - 1);
    EXPECT_EQ(img.pixel(inBar), qRgb(255, 0, 255)); // fuchsia, the major alarm's colour
    EXPECT_EQ(img.pixel(topOfBar), qRgb(255, 0, 255));
    EXPECT_NE(img.pixel(aboveBar), qRgb(255, 0, 255));

    // A status colour set to white marks with its text colour instead.
    f.settings.StatusColors[3] = 0xFFFFFF;
    f.settings.StatusTextColors[3] = colorRef(0, 128, 0);
    img = render(f, "tree_alarm_white");
    EXPECT_EQ(img.pixel(inBar), qRgb(0, 128, 0));

    // No alarm, no bar.
    f.net.station(3)->AlarmLevel = 0;
    img = render(f, "tree_no_alarm");
    EXPECT_NE(img.pixel(inBar), qRgb(0, 128, 0));
}

TEST(TreeDraw, EquipmentOutOfWorkingModeIsFramedInSilver)
{
    TreeFixture f;
    expandAll(f);
    const EquipObjectPtr modem = f.net.modem->findObject(1, 1);
    const int node = f.nodeOf(modem);
    modem->Mode = 2;
    f.tree().setImage(node, f.net.modem->ImageIndex + 1); // the alarm handlers' variant image
    QImage img = render(f, "tree_mode");
    const QRect x = f.frm.NetworkTree->textRect(f.tree().indexOf(node));
    const int iconLeft = x.left() - x.height() - 3;
    const QPoint frame(iconLeft + 1, x.center().y());
    EXPECT_EQ(img.pixel(frame), qRgb(0xC0, 0xC0, 0xC0));

    // In working mode, or with the plain image, no frame.
    modem->Mode = 1;
    img = render(f, "tree_mode_ok");
    EXPECT_NE(img.pixel(frame), qRgb(0xC0, 0xC0, 0xC0));
    // An alarm level above 4 frames in the critical colour.
    modem->AlarmLevel = 7;
    img = render(f, "tree_level7");
    EXPECT_EQ(img.pixel(frame), qRgb(255, 0, 0));
}

TEST(TreeDraw, StripesAreComputedOncePerPaint)
{
    TreeFixture f;
    expandAll(f);
    render(f, "tree_once");
    const int before = f.frm.NetworkTree->stripeComputations;
    f.frm.NetworkTree->viewport()->repaint();
    EXPECT_EQ(f.frm.NetworkTree->stripeComputations, before + 1);
}

TEST(TreeDraw, WithoutOwnerDrawTheViewDrawsItself)
{
    TreeFixture f;
    f.settings.OwnerDraw = false;
    f.frm.FormCreate();
    expandAll(f);
    const QImage img = render(f, "tree_plain");
    const QRect r = f.frm.NetworkTree->visualRect(f.tree().indexOf(f.root));
    // No root band: the row's far end is the plain view colour.
    EXPECT_NE(img.pixel(f.frm.NetworkTree->viewport()->width() - 4, r.center().y()), rgbOf(0xB1B1B1));
}

// A node name longer than the window is not cut: the column grows past the window and the view
// scrolls to it. With names that fit, the column fills the window as before.
TEST(TreeDraw, ALongRootNameScrollsInsteadOfBeingCut)
{
    for (bool ownerDraw : {true, false}) {
        TreeFixture f;
        f.settings.OwnerDraw = ownerDraw;
        f.frm.FormCreate();
        NetTreeView *view = f.frm.NetworkTree;
        render(f, "tree_short_names");
        EXPECT_EQ(view->header()->sectionSize(0), view->viewport()->width());
        EXPECT_EQ(view->horizontalScrollBar()->maximum(), 0);

        f.tree().setText(f.root, QStringLiteral("Сеть спутниковой связи ").repeated(4).trimmed());
        expandAll(f);
        render(f, "tree_long_root");
        const QModelIndex root = f.tree().indexOf(f.root);
        EXPECT_GT(view->header()->sectionSize(0), view->viewport()->width()) << ownerDraw;
        EXPECT_GE(view->visualRect(root).right(), view->textRect(root).right()) << ownerDraw;
        EXPECT_GT(view->horizontalScrollBar()->maximum(), 0) << ownerDraw;
        // Scrolled to its end, the name's last letters are in the window.
        view->horizontalScrollBar()->setValue(view->horizontalScrollBar()->maximum());
        EXPECT_LE(view->textRect(root).right(), view->viewport()->width()) << ownerDraw;
    }
}

TEST(TreeDraw, ANameThatGrowsLaterWidensTheColumn)
{
    // The names the server sends after the tree is built only change the rows' texts: no row is
    // added or opened, and the column must still follow them.
    TreeFixture f;
    f.frm.FormCreate();
    NetTreeView *view = f.frm.NetworkTree;
    render(f, "tree_before_rename");
    ASSERT_EQ(view->horizontalScrollBar()->maximum(), 0);

    f.tree().setText(f.root, QStringLiteral("Сеть спутниковой связи ").repeated(4).trimmed());
    render(f, "tree_renamed_root");
    const QModelIndex root = f.tree().indexOf(f.root);
    EXPECT_GT(view->horizontalScrollBar()->maximum(), 0);
    view->horizontalScrollBar()->setValue(view->horizontalScrollBar()->maximum());
    EXPECT_LE(view->textRect(root).right(), view->viewport()->width());

    // Short again: the scroll goes away.
    f.tree().setText(f.root, QStringLiteral("Сеть"));
    render(f, "tree_short_again");
    EXPECT_EQ(view->horizontalScrollBar()->maximum(), 0);
    EXPECT_EQ(view->header()->sectionSize(0), view->viewport()->width());
}

TEST(TreeDraw, AClickOnTheExpandButtonOpensAndClosesTheNode)
{
    TreeFixture f;
    render(f, "tree_click");
    NetTreeView *view = f.frm.NetworkTree;
    ASSERT_TRUE(view->isOwnerDrawn());
    const QModelIndex root = f.tree().indexOf(f.root);
    ASSERT_FALSE(view->isExpanded(root));
    const QRect b = view->buttonRect(root);
    ASSERT_TRUE(view->viewport()->rect().contains(b));
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, b.center());
    EXPECT_TRUE(view->isExpanded(root));

    // A station's button, one level down, too.
    const QModelIndex station = f.tree().indexOf(f.station(3));
    const QRect s = view->buttonRect(station);
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, s.center());
    EXPECT_TRUE(view->isExpanded(station));
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, s.center());
    EXPECT_FALSE(view->isExpanded(station));
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, b.center());
    EXPECT_FALSE(view->isExpanded(root));
}
