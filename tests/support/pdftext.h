#pragma once
// A printed PDF read back with the poppler tools: its page count and page size (pdfinfo) and the
// text of each page (pdftotext).

#include <QProcess>
#include <QRegularExpression>
#include <QSizeF>
#include <QStringList>

namespace duve::test {

struct PdfText
{
    int pages = 0;
    QSizeF pageSize; // points
    QStringList pageTexts;
    bool ok = false;

    static PdfText read(const QString &file)
    {
        PdfText r;
        QProcess info;
        info.start(QStringLiteral("pdfinfo"), {file});
        if (!info.waitForFinished(30000) || info.exitCode() != 0)
            return r;
        const QString out = QString::fromUtf8(info.readAllStandardOutput());
        const QRegularExpressionMatch pages = QRegularExpression(QStringLiteral("Pages:\\s+(\\d+)")).match(out);
        const QRegularExpressionMatch size =
            QRegularExpression(QStringLiteral("Page size:\\s+([\\d.]+) x ([\\d.]+)")).match(out);
        r.pages = pages.captured(1).toInt();
        r.pageSize = QSizeF(size.captured(1).toDouble(), size.captured(2).toDouble());
        QProcess text;
        text.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), file, QStringLiteral("-")});
        if (!text.waitForFinished(30000) || text.exitCode() != 0)
            return r;
        r.pageTexts = QString::fromUtf8(text.readAllStandardOutput()).split(QLatin1Char('\f'));
        // pdftotext ends every page with a form feed: the last piece is empty.
        if (!r.pageTexts.isEmpty() && r.pageTexts.back().trimmed().isEmpty())
            r.pageTexts.removeLast();
        r.ok = true;
        return r;
    }

    QString all() const { return pageTexts.join(QLatin1Char('\n')); }
    // The page's text with runs of blanks as one blank, for texts that the layout spreads.
    QString simplified(int page) const { return pageTexts.value(page).simplified(); }
};

} // namespace duve::test
