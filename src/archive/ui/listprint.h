#pragma once
// The list report: a list view printed as a table under its title, page after page, and its
// preview window. The alarm window prints its command and archive lists through it.

#include <QPointer>
#include <QWidget>
#include <memory>

class QLabel;
class QPrinter;
class QPrintPreviewWidget;
class QTreeView;

namespace duve {

class TChannelPrint : public QWidget
{
public:
    explicit TChannelPrint(QWidget *parent = nullptr);

    // The report's title; the caller sets its text after binding the view.
    QLabel *TitleLbl = nullptr;

    // Binds the report to a view: its columns' captions and widths and its rows are read when the
    // report is printed.
    void SetListView(QTreeView *view);
    QTreeView *listView() const { return m_view; }

    // Prints the bound view; returns the number of pages (0 when nothing is bound or the printer
    // cannot be painted on).
    int print(QPrinter *printer) const;

private:
    QPointer<QTreeView> m_view;
};

class TPreviewForm : public QWidget
{
public:
    explicit TPreviewForm(QWidget *parent = nullptr);
    ~TPreviewForm() override;

    // Shows the report's pages in the window (the window itself is shown by the caller).
    void startPreview(TChannelPrint *report);
    QPrintPreviewWidget *preview() const { return m_preview; }

private:
    QPrintPreviewWidget *m_preview = nullptr;
    std::unique_ptr<QPrinter> m_printer;
    QPointer<TChannelPrint> m_report;
};

} // namespace duve
