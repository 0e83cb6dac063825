#include "views/ui/bufferwarm.h"

#include <QBackingStore>
#include <QEvent>
#include <QImage>
#include <QPointer>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <cstring>

namespace duve {

namespace {

class FirstExposeWarmer : public QObject
{
public:
    explicit FirstExposeWarmer(QWidget *w) : QObject(w), m_widget(w) { w->installEventFilter(this); }

    bool eventFilter(QObject *watched, QEvent *e) override
    {
        if (watched == m_widget && e->type() == QEvent::Show && !m_window) {
            m_window = m_widget->windowHandle();
            if (m_window)
                m_window->installEventFilter(this);
        } else if (watched == m_window && e->type() == QEvent::Expose && m_window->isExposed()) {
            warm();
            m_window->removeEventFilter(this);
            m_widget->removeEventFilter(this);
            deleteLater();
        }
        return false;
    }

private:
    void warm()
    {
        QBackingStore *store = m_widget ? m_widget->backingStore() : nullptr;
        const QSize size = m_widget ? m_widget->size() : QSize();
        if (!store || size.width() < 1 || size.height() < 2 || store->size() == size)
            return;
        // The buffer is made at the window's size and its pages made present; then it is given a
        // size one row short, which fits in the same memory, so that the paint that follows sizes it
        // to the window itself and paints the whole window as it does on a first expose.
        store->resize(size);
        if (const auto *image = dynamic_cast<const QImage *>(store->paintDevice()))
            warmBuffer(image->constBits(), image->sizeInBytes());
        store->resize(QSize(size.width(), size.height() - 1));
    }

    QPointer<QWidget> m_widget;
    QPointer<QWindow> m_window;
};

} // namespace

WindowBufferPrewarm::WindowBufferPrewarm(QWidget *topLevel, int parts)
    : m_widget(topLevel), m_parts(std::max(1, parts))
{}

bool WindowBufferPrewarm::step()
{
    QWidget *w = m_widget.data();
    if (!w || m_next >= m_parts || !w->isWindow() || w->isVisible() || w->width() < 1 || w->height() < 2) {
        m_next = m_parts;
        return true;
    }
    if (m_next == 0)
        (void)w->winId(); // the window and its buffer exist from here, not yet shown
    QBackingStore *store = w->backingStore();
    if (!store) {
        m_next = m_parts;
        return true;
    }
    const QSize size = w->size();
    if (store->size() != size)
        store->resize(size);
    auto *image = dynamic_cast<QImage *>(store->paintDevice());
    if (!image || image->isNull() || image->size() != size) {
        // A buffer of other pixels (a scaled screen): left to Qt's first paint as it was.
        store->resize(QSize(size.width(), size.height() - 1));
        m_next = m_parts;
        return true;
    }
    const int from = size.height() * m_next / m_parts;
    const int to = size.height() * (m_next + 1) / m_parts;
    const qsizetype line = image->bytesPerLine();
    // Written through the buffer's own memory: a QImage painter would copy an image it shares.
    uchar *bits = const_cast<uchar *>(image->constBits());
    warmBuffer(bits + line * from, line * (to - from));
    std::memset(bits + line * from, 0, std::size_t(line) * std::size_t(to - from));
    if (++m_next < m_parts)
        return false;
    // One row short, which fits in the same memory: the first paint sizes it to the window itself
    // and paints the whole window, as a first paint does.
    store->resize(QSize(size.width(), size.height() - 1));
    return true;
}

void warmWindowBufferOnFirstExpose(QWidget *topLevel)
{
    if (topLevel)
        new FirstExposeWarmer(topLevel);
}

} // namespace duve
