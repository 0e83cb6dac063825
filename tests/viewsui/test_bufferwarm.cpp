// A window whose buffer is made present before its first paint shows what the same window without
// it shows: Qt still sizes the buffer to the window and paints all of it on the first expose.

#include "views/ui/bufferwarm.h"

#include <QApplication>
#include <QBackingStore>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QGridLayout>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QWidget>
#include <QWindow>
#include <gtest/gtest.h>
#include <memory>

using namespace duve;

namespace {

// A window of coloured panels, texts and buttons, none of them black: a part left unpainted shows.
std::unique_ptr<QWidget> panelWindow(const QSize &size)
{
    auto w = std::make_unique<QWidget>();
    QPalette p = w->palette();
    p.setColor(QPalette::Window, QColor(200, 210, 120));
    w->setPalette(p);
    w->setAutoFillBackground(true);
    auto *grid = new QGridLayout(w.get());
    for (int i = 0; i < 6; ++i) {
        auto *panel = new QLabel(QStringLiteral("Панель %1").arg(i), w.get());
        QPalette pp = panel->palette();
        pp.setColor(QPalette::Window, QColor(40 * i + 20, 120, 220 - 30 * i));
        panel->setPalette(pp);
        panel->setAutoFillBackground(true);
        grid->addWidget(panel, i / 3, i % 3);
    }
    grid->addWidget(new QPushButton(QStringLiteral("Кнопка"), w.get()), 2, 1);
    w->resize(size);
    return w;
}

// What the window's buffer holds once its first expose has been painted.
QImage firstPaint(QWidget &w)
{
    w.show();
    const QDeadlineTimer deadline(20000);
    while (!deadline.hasExpired() &&
           !(w.windowHandle() && w.windowHandle()->isExposed() && w.backingStore() &&
             w.backingStore()->size() == w.size()))
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    QCoreApplication::processEvents();
    const auto *image = w.backingStore() ? dynamic_cast<const QImage *>(w.backingStore()->paintDevice()) : nullptr;
    return image ? image->copy() : QImage();
}

} // namespace

TEST(BufferWarm, AWarmedWindowsFirstPaintIsTheWholeWindowAsWithout)
{
    for (const QSize size : {QSize(640, 480), QSize(1200, 700), QSize(333, 120)}) {
        SCOPED_TRACE(QStringLiteral("%1x%2").arg(size.width()).arg(size.height()).toStdString());
        const auto plain = panelWindow(size);
        const QImage want = firstPaint(*plain);
        ASSERT_EQ(want.size(), plain->size());

        const auto warmed = panelWindow(size);
        warmWindowBufferOnFirstExpose(warmed.get());
        const QImage got = firstPaint(*warmed);
        ASSERT_EQ(got.size(), warmed->size());
        EXPECT_TRUE(got == want);
        // And what the window draws of itself anew.
        EXPECT_TRUE(got.convertToFormat(QImage::Format_RGB32) ==
                    warmed->grab().toImage().convertToFormat(QImage::Format_RGB32));
    }
}

TEST(BufferWarm, WarmingAnyBufferLeavesItsContents)
{
    for (const qsizetype bytes : {qsizetype(1), qsizetype(4095), qsizetype(4096), qsizetype(3 * 4096 + 17),
                                  qsizetype(6 * 1024 * 1024 + 3)}) {
        QByteArray data(bytes, Qt::Uninitialized);
        for (qsizetype i = 0; i < bytes; ++i)
            data[i] = char(i * 7 + 3);
        const QByteArray before = data;
        warmBuffer(data.constData() + (bytes > 1 ? 1 : 0), bytes - (bytes > 1 ? 1 : 0));
        EXPECT_EQ(data, before) << bytes;
    }
    warmBuffer(nullptr, 100);
    warmBuffer(reinterpret_cast<const void *>(quintptr(4096)), 0);
}

// A buffer written before the window shows, a part a step, and the window then shown: its first
// paint still paints the whole window (the written parts are zeros, black, where it would not).
TEST(BufferWarm, AWindowWrittenBeforeItShowsFirstPaintsAsWithout)
{
    for (const int parts : {1, 4, 7}) {
        SCOPED_TRACE(parts);
        const QSize size(900, 600);
        const auto plain = panelWindow(size);
        const QImage want = firstPaint(*plain);

        const auto warmed = panelWindow(size);
        warmWindowBufferOnFirstExpose(warmed.get());
        WindowBufferPrewarm prewarm(warmed.get(), parts);
        int steps = 1;
        while (!prewarm.step())
            ++steps;
        EXPECT_EQ(steps, parts);
        EXPECT_FALSE(warmed->isVisible());
        const QImage got = firstPaint(*warmed);
        ASSERT_EQ(got.size(), warmed->size());
        EXPECT_TRUE(got == want);

        // A window already shown is left alone.
        WindowBufferPrewarm again(warmed.get(), parts);
        EXPECT_TRUE(again.step());
        EXPECT_EQ(warmed->backingStore()->size(), warmed->size());
    }
}
