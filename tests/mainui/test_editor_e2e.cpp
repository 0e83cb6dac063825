// The diagram editor through the real main window against the simulator, as an administrator:
// objects created from the context menu, moved, saved and uploaded, the upload served back to the
// station's live window, and the question before unsaved changes are lost.

#include "mimic/ui/frm_builder.h"
#include "platform/cp1251.h"
#include "support/workstation.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QToolButton>

using namespace duve;

namespace {

class EditorE2E : public test::WorkstationE2E
{
protected:
    void SetUp() override
    {
        userName = QStringLiteral("admin");
        password = QStringLiteral("demo-admin");
        WorkstationE2E::SetUp();
    }
    void TearDown() override
    {
        for (QWidget *w : QApplication::topLevelWidgets())
            EXPECT_EQ(dynamic_cast<TSttnBuilderFrm *>(w), nullptr);
        WorkstationE2E::TearDown();
    }
    static bool loaded(const TSttnBuilderFrm *w) { return w && !w->flFileBusy && !w->FormLoadPT; }
    TSttnBuilderFrm *openEditor(TMainFrm &frm, int32_t station)
    {
        frm.mimic->pollMs = 20;
        frm.ClockImgDblClick();
        if (!frm.ToolBtn_Builder->isVisible())
            return nullptr;
        frm.ToolBtn_Builder->trigger();
        TSttnBuilderFrm *editor = frm.builderWindow();
        if (!editor)
            return nullptr;
        for (QAction *item : editor->SttnPopupMenu->actions())
            if (item->data().toInt() == station)
                item->trigger();
        return editor;
    }
    // A "Создать" item at a right-click point of the empty panel.
    static void createAt(TSttnBuilderFrm *editor, const QString &item, const QPoint &at)
    {
        editor->ClientPnlMouseDown(editor->ClientPnl, Qt::RightButton, Qt::NoModifier, at);
        editor->PopupMenu->hide();
        editor->findChild<QAction *>(item)->trigger();
    }
};

TEST_F(EditorE2E, CreatedObjectsAreSavedUploadedAndAskedForBeforeLoss)
{
    TransportState state;
    TMainFrm frm(state, hooks());
    ASSERT_TRUE(state.flLoaded.load());
    frm.show();
    TSttnBuilderFrm *editor = openEditor(frm, 3);
    ASSERT_NE(editor, nullptr);
    ASSERT_TRUE(pump([&] { return loaded(editor) && !editor->ControlListPT.empty(); }, 20000));
    const std::size_t before = editor->ControlListPT.size();
    EXPECT_FALSE(editor->flChanged);

    createAt(editor, QStringLiteral("MN_CreateCircle"), QPoint(400, 300));
    ASSERT_EQ(editor->ControlListPT.size(), before + 1);
    const EQUIP_CONTROL &circle = editor->ControlListPT.back();
    EXPECT_EQ(circle.Type, KindCircle);
    EXPECT_EQ(int(circle.ZOrder), int(before));
    // Moved with the keys, it is saved where it is.
    editor->FormKeyDown(Qt::Key_Right, Qt::NoModifier);
    EXPECT_TRUE(editor->flChanged);

    editor->TBtn_SaveToFile->click();
    ASSERT_TRUE(pump([&] { return !editor->flFileBusy && !editor->FormSavePT; }, 20000));
    const QString uploaded = fromCp1251(network.uploadedFile(QStringLiteral("sttn_003.ini")));
    ASSERT_FALSE(uploaded.isEmpty());
    EXPECT_TRUE(uploaded.contains(QStringLiteral("Count=%1").arg(before + 1)));
    EXPECT_TRUE(uploaded.contains(
        QStringLiteral("[CONTROL_%1]\nType=8\nX=410\nY=300\nW=70\nH=70\n").arg(before + 1, 3, 10, QLatin1Char('0'))))
        << qPrintable(uploaded.right(400));

    // Unsaved changes: choosing another station asks first. Yes saves the station shown and stays
    // on it; No loses them and shows the other station.
    createAt(editor, QStringLiteral("MN_CreateLabel"), QPoint(10, 10));
    EXPECT_TRUE(editor->flChanged);
    const auto choose = [&](int32_t station) {
        for (QAction *item : editor->SttnPopupMenu->actions())
            if (item->data().toInt() == station)
                item->trigger();
    };
    MessageBoxSeam::reset();
    MessageBoxSeam::setNextAnswer(IDYES);
    choose(1);
    ASSERT_EQ(MessageBoxSeam::shown().size(), 1);
    EXPECT_EQ(editor->sttnPT.lock()->Number, 3);
    ASSERT_TRUE(pump([&] { return !editor->flFileBusy && !editor->FormSavePT; }, 20000));
    EXPECT_TRUE(fromCp1251(network.uploadedFile(QStringLiteral("sttn_003.ini")))
                    .contains(QStringLiteral("Count=%1").arg(before + 2)));
    createAt(editor, QStringLiteral("MN_CreateLabel"), QPoint(10, 40));
    MessageBoxSeam::reset();
    MessageBoxSeam::setNextAnswer(IDNO);
    choose(1);
    ASSERT_EQ(MessageBoxSeam::shown().size(), 1);
    EXPECT_EQ(editor->sttnPT.lock()->Number, 1);
    EXPECT_EQ(MessageBoxSeam::shown()[0].text,
              QStringLiteral("Вы изменили отображение по выбранной ЗС.\rСохранить изменения?"));
    EXPECT_FALSE(editor->flChanged);
    ASSERT_TRUE(pump([&] { return loaded(editor); }, 20000));
}

} // namespace
