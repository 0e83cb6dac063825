/*
 * Records what a QPrinter prints instead of sending it to a device: each Printer from printer() is
 * wired to the recorder's one print engine and one paint engine, and both write into the
 * recorder's public fields. Beginning a paint raises the job count and opens the first page, each
 * newPage opens another, and each text item drawn is appended to the newest page. Page size,
 * resolution and active state are reported from the recorder's own values, so all printers of one
 * recorder share pages, document name and job count.
 */
#pragma once
// A printer that records what is printed: the texts of each page and the pages' count, on an A4
// page at a chosen resolution. The recorder owns the engines and must outlive its printers.

#include <QPaintEngine>
#include <QPrintEngine>
#include <QPrinter>
#include <QStringList>
#include <climits>
#include <memory>
#include <vector>

namespace duve::test {

class PrintRecorder
{
public:
    // dpi is declared before the two engines, so it is set before they are built; the engines keep
    // only a reference to the recorder.
    explicit PrintRecorder(int resolution = 300) : dpi(resolution), m_print(*this), m_paint(*this) {}

    // The Printer is handed out as a plain QPrinter while its engines stay owned by the recorder.
    std::unique_ptr<QPrinter> printer()
    {
        auto p = std::make_unique<Printer>(*this);
        return p;
    }

    int dpi;
    // A4 width in device pixels, truncated: at 300 dpi, 210 / 25.4 * 300 = 2480.3 gives 2480 (the
    // height gives 3507).
    int width() const { return int(210 / 25.4 * dpi); }
    int height() const { return int(297 / 25.4 * dpi); }
    // Each job adds its own first page, so the pages of several jobs follow one another in this
    // one list.
    std::vector<QStringList> pages; // texts drawn, per page
    QString docName;
    int jobs = 0;

private:
    class PrintEngine : public QPrintEngine
    {
    public:
        explicit PrintEngine(PrintRecorder &r) : m_r(r) {}
        // Only the document name is kept; any other property set on the engine is dropped.
        void setProperty(PrintEnginePropertyKey key, const QVariant &value) override
        {
            if (key == PPK_DocumentName)
                m_r.docName = value.toString();
        }
        QVariant property(PrintEnginePropertyKey key) const override
        {
            // QPrinter's resolution query lands here and gets the recorder's dpi.
            if (key == PPK_Resolution)
                return m_r.dpi;
            if (key == PPK_DocumentName)
                return m_r.docName;
            return {};
        }
        // Opens the pages after the first; the first is opened by the paint engine's begin.
        bool newPage() override
        {
            m_r.pages.emplace_back();
            return true;
        }
        bool abort() override { return true; }
        int metric(QPaintDevice::PaintDeviceMetric m) const override
        {
            switch (m) {
            case QPaintDevice::PdmWidth:
                return m_r.width();
            case QPaintDevice::PdmHeight:
                return m_r.height();
            case QPaintDevice::PdmWidthMM:
                return 210;
            case QPaintDevice::PdmHeightMM:
                return 297;
            case QPaintDevice::PdmDpiX:
            case QPaintDevice::PdmDpiY:
            case QPaintDevice::PdmPhysicalDpiX:
            case QPaintDevice::PdmPhysicalDpiY:
                return m_r.dpi;
            case QPaintDevice::PdmNumColors:
                return INT_MAX;
            case QPaintDevice::PdmDepth:
                return 32;
            case QPaintDevice::PdmDevicePixelRatio:
                return 1;
            // With a pixel ratio of 1 the scaled ratio is the scale factor itself.
            case QPaintDevice::PdmDevicePixelRatioScaled:
                return int(QPaintDevice::devicePixelRatioFScale());
            default:
                return 0;
            }
        }
        // Active only between the paint engine's begin and end.
        QPrinter::PrinterState printerState() const override { return active ? QPrinter::Active : QPrinter::Idle; }
        bool active = false;

    private:
        PrintRecorder &m_r;
    };

    class PaintEngine : public QPaintEngine
    {
    public:
        explicit PaintEngine(PrintRecorder &r) : QPaintEngine(AllFeatures), m_r(r) {}
        bool begin(QPaintDevice *) override
        {
            // The job's first page is opened here, so drawTextItem always has a page to append to.
            ++m_r.jobs;
            m_r.pages.emplace_back();
            m_r.m_print.active = true;
            return true;
        }
        bool end() override
        {
            m_r.m_print.active = false;
            return true;
        }
        void updateState(const QPaintEngineState &) override {}
        void drawPixmap(const QRectF &, const QPixmap &, const QRectF &) override {}
        void drawImage(const QRectF &, const QImage &, const QRectF &, Qt::ImageConversionFlags) override {}
        void drawPath(const QPainterPath &) override {}
        void drawPolygon(const QPointF *, int, PolygonDrawMode) override {}
        void drawPolygon(const QPoint *, int, PolygonDrawMode) override {}
        // Only text is recorded; pixmaps, images, paths and polygons are accepted and dropped.
        void drawTextItem(const QPointF &, const QTextItem &item) override { m_r.pages.back() << item.text(); }
        Type type() const override { return QPaintEngine::User; }

    private:
        PrintRecorder &m_r;
    };

    class Printer : public QPrinter
    {
    public:
        // The engines are set once the QPrinter base is built and replace the base's own; they
        // must outlive this printer.
        explicit Printer(PrintRecorder &r) : QPrinter(QPrinter::HighResolution) { setEngines(&r.m_print, &r.m_paint); }
    };

    PrintEngine m_print;
    PaintEngine m_paint;
};

} // namespace duve::test
