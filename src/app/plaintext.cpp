/*
 * Keeps text shown as plain text across the whole application. An application-wide event filter
 * switches each label to plain text when it is polished, and replaces any tooltip that Qt would
 * read as rich text with an HTML-escaped copy. The constructor also sweeps the labels that already
 * exist. makePlain covers one widget tree on demand.
 */
#include "app/plaintext.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QHelpEvent>
#include <QLabel>
#include <QTextDocument>
#include <QToolTip>

namespace duve {

namespace {

void plainLabel(QLabel *label)
{
    if (label->textFormat() != Qt::PlainText)
        label->setTextFormat(Qt::PlainText);
}

// Shows the tip escaped when Qt would take it for rich text; false when it is plain already.
bool showEscaped(const QString &tip, const QPoint &at, QWidget *owner)
{
    if (tip.isEmpty() || !Qt::mightBeRichText(tip))
        return false;
    // The escaped text inside a paragraph with preserved white space shows the same characters,
    // spaces and line breaks as the plain tip would.
    QToolTip::showText(at, QStringLiteral("<p style='white-space:pre'>") + tip.toHtmlEscaped() + QStringLiteral("</p>"),
                       owner);
    return true;
}

} // namespace

PlainTextGuard::PlainTextGuard(QObject *parent) : QObject(parent)
{
    if (qApp) {
        qApp->installEventFilter(this);
        // Labels polished before the filter was installed never send it a Polish event, so they
        // are switched here.
        makeAllPlain();
    }
}

void PlainTextGuard::makeAllPlain()
{
    for (QWidget *w : QApplication::allWidgets())
        if (auto *label = qobject_cast<QLabel *>(w))
            plainLabel(label);
}

PlainTextGuard::~PlainTextGuard()
{
    if (qApp)
        qApp->removeEventFilter(this);
}

void PlainTextGuard::makePlain(QWidget *root)
{
    if (!root)
        return;
    if (auto *label = qobject_cast<QLabel *>(root))
        plainLabel(label);
    for (QLabel *label : root->findChildren<QLabel *>())
        plainLabel(label);
}

bool PlainTextGuard::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::Polish:
        if (auto *label = qobject_cast<QLabel *>(watched))
            plainLabel(label);
        break;
    case QEvent::ToolTip: {
        auto *w = qobject_cast<QWidget *>(watched);
        if (!w)
            break;
        const auto *help = static_cast<QHelpEvent *>(event);
        // An item view's tips come from its model, asked for at the viewport.
        if (auto *view = qobject_cast<QAbstractItemView *>(w->parentWidget()); view && view->viewport() == w) {
            const QModelIndex index = view->indexAt(help->pos());
            if (index.isValid() && showEscaped(index.data(Qt::ToolTipRole).toString(), help->globalPos(), w))
                return true;
            break;
        }
        if (showEscaped(w->toolTip(), help->globalPos(), w))
            return true;
        break;
    }
    default:
        break;
    }
    // Plain tips and every other event go on to Qt's normal handling.
    return QObject::eventFilter(watched, event);
}

} // namespace duve
