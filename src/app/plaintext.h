#pragma once
// Texts that come from the server, the database, type and diagram files or the operator are shown
// as they stand. Qt reads any text that looks like a tag as rich text, which loads pictures from
// any path (a named pipe blocks the window for good): every label is switched to plain text before
// it is first shown, and a tooltip that would be read as rich text is shown escaped.

#include <QObject>

class QWidget;

namespace duve {

class PlainTextGuard : public QObject
{
public:
    // Watches the whole application from now on and switches the labels that exist already.
    explicit PlainTextGuard(QObject *parent = nullptr);
    ~PlainTextGuard() override;

    // Every label of the widget and its children to plain text; every label of the program.
    static void makePlain(QWidget *root);
    static void makeAllPlain();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
};

} // namespace duve
