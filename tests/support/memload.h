#pragma once
// A chart window in memory for the archive loader's tests: strips with their objects and charts,
// an optional archive window around it, and what the loader did to them.

#include "model/objtypes.h"
#include "telemetry/tmiload.h"

#include <QObject>
#include <QStringList>
#include <algorithm>
#include <functional>
#include <limits>
#include <memory>
#include <vector>

namespace duve::test {

class MemoryLoadChart : public TmiLoadChart
{
public:
    struct Point
    {
        double x = 0;
        double y = 0;
        bool null = false;
    };
    struct Series
    {
        QString title;
        std::vector<Point> points; // kept ordered by X, as the plot keeps them
    };

    // Each title becomes one empty series, in the order given; the chart title starts as given or
    // empty.
    explicit MemoryLoadChart(const QStringList &titles, const QString &chartTitle = {}) : Title(chartTitle)
    {
        for (const QString &t : titles)
            series.push_back(Series{t, {}});
    }

    int tag() const override { return Tag; }
    // Every tag set is appended to tags, including repeats, before onTag runs. onTag therefore
    // already sees the new tag in the history.
    void setTag(int tag) override
    {
        Tag = tag;
        tags.push_back(tag);
        if (onTag)
            onTag(tag);
    }
    uint32_t backColor() const override { return back; }
    void setBackColor(uint32_t colour) override { back = colour; }
    int seriesCount() const override { return int(series.size()); }
    QString seriesTitle(int i) const override { return series[std::size_t(i)].title; }
    int pointCount(int i) const override { return int(series[std::size_t(i)].points.size()); }
    // Reads the last and first stored points, so the series must hold at least one point; the
    // ordering kept by add makes these the largest and smallest X.
    double maxX(int i) const override { return series[std::size_t(i)].points.back().x; }
    double minX(int i) const override { return series[std::size_t(i)].points.front().x; }
    void addXY(int i, double x, double y, uint32_t) override { add(i, x, y, false); }
    void addNullXY(int i, double x, double y) override { add(i, x, y, true); }
    void clearSeries() override
    {
        for (Series &s : series)
            s.points.clear();
    }
    QString titleText() const override { return Title; }
    void setTitleText(const QString &title) override
    {
        Title = title;
        titles << title;
    }
    // The base class adds the page's points; pages then counts one per call, so onPage receives 1
    // for the first page, 2 for the second, and so on.
    void addPoints(int i, const TmiPoints &points) override
    {
        TmiLoadChart::addPoints(i, points);
        ++pages;
        if (onPage)
            onPage(pages);
    }

    // Gives the X values of only the null points when nulls is true, or only the real points when
    // false, in X order.
    std::vector<double> xs(int i, bool nulls) const
    {
        std::vector<double> out;
        for (const Point &p : series[std::size_t(i)].points)
            if (p.null == nulls)
                out.push_back(p.x);
        return out;
    }

    int Tag = ChartReady;
    uint32_t back = clSilver;
    QString Title;
    std::vector<Series> series;
    std::vector<int> tags;
    QStringList titles;
    std::function<void(int)> onTag;
    int pages = 0;
    std::function<void(int)> onPage; // after each page the loader adds

private:
    // upper_bound places a new point after any points with an equal X. For example, with X values
    // 1, 2, 2, 3, adding X 2 inserts it at index 3, so points with equal X keep the order they
    // were added in.
    void add(int i, double x, double y, bool null)
    {
        auto &pts = series[std::size_t(i)].points;
        const auto at = std::upper_bound(pts.begin(), pts.end(), x, [](double v, const Point &p) { return v < p.x; });
        pts.insert(at, Point{x, y, null});
    }
};

class MemoryArchive : public TmiArchiveView
{
public:
    QDate date() const override { return Date; }
    void setDateCaption(const QString &text) override { captions << text; }
    void setLoading(bool loading) override { Loading = loading; }
    QString dayComboText() const override { return DayCombo; }
    QString caption() const override { return QStringLiteral("Архив"); }

    QDate Date;
    QString DayCombo = QStringLiteral("2 дня");
    QStringList captions;
    bool Loading = true;
};

class MemoryLoadWindow : public QObject, public TmiLoadWindow
{
public:
    // Any archive view exists before the link is made; without one, archive() returns null for the
    // whole life of the window.
    MemoryLoadWindow(TmiLoadEnv env, bool inArchive)
    {
        if (inArchive)
            Archive = std::make_unique<MemoryArchive>();
        link = TmiLoadLink::make(*this, this, std::move(env));
    }
    ~MemoryLoadWindow() override { link->close(0, 0); }

    // Pushes onto all three vectors together so that index i names the same strip in each; the
    // chart title is the object's Name, or empty for a null object, and the print mark starts at
    // 1.
    MemoryLoadChart &addStrip(const EquipObjectPtr &object, const QStringList &titles)
    {
        objects.push_back(object);
        charts.push_back(std::make_unique<MemoryLoadChart>(titles, object ? object->Name : QString()));
        printMarks.push_back(1);
        return *charts.back();
    }

    int chartCount() const override { return int(charts.size()); }
    EquipObjectPtr chartObject(int i) const override { return objects[std::size_t(i)]; }
    TmiLoadChart *chart(int i) override { return charts[std::size_t(i)].get(); }
    void clearPrintMark(int i) override { printMarks[std::size_t(i)] = 0; }
    int dayCount() const override { return Days; }
    void setDayCount(int days) override { Days = days; }
    void SeriesAfterAdd(TmiChart *, int series) override { afterAdd.push_back(series); }
    // Empties all three vectors together and counts the call, so chartCount() drops to 0.
    void DeleteGraphics() override
    {
        ++deleted;
        charts.clear();
        objects.clear();
        printMarks.clear();
    }
    QString caption() const override { return QStringLiteral("Графики"); }
    TmiArchiveView *archive() override { return Archive.get(); }
    QString dbUser() const override { return User; }
    QString dbPassword() const override { return Password; }
    QString sessionName() const override { return QStringLiteral("TmiSession1"); }
    // A loaded entry with no chart behind it, because it is out of range or null, still records
    // its index, paired with an empty title.
    void chartLoaded(int entry) override
    {
        loaded.push_back(entry);
        titlesWhenLoaded.push_back(std::size_t(entry) < charts.size() && charts[std::size_t(entry)]
                                       ? charts[std::size_t(entry)]->Title
                                       : QString());
    }
    void loaderEnded() override { ++ends; }

    std::shared_ptr<TmiLoadLink> link;
    std::unique_ptr<MemoryArchive> Archive;
    std::vector<EquipObjectPtr> objects;
    std::vector<std::unique_ptr<MemoryLoadChart>> charts;
    std::vector<int> printMarks;
    std::vector<int> afterAdd;
    int Days = 1;
    int deleted = 0;
    std::vector<int> loaded;      // strips whose legend went back to the window's, in order
    QStringList titlesWhenLoaded; // each loaded strip's title at that moment
    int ends = 0;
    QString User;
    QString Password;
};

} // namespace duve::test
