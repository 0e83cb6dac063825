// The diagram window with its loader on files it is given: objects and their controls, pictures
// and their placeholder, duplicates, bad files, and the window's save without a station; pictures
// shared by the objects that show them and read again when their file changes; the objects as an
// accessibility client reads them; texts and pictures drawn as the label they replaced drew them.

#include "mimic/frm_load.h"
#include "mimic/ui/frm_builder.h"
#include "mimic/ui/myshape.h"
#include "model/inifile.h"
#include "platform/cp1251.h"
#include "platform/msgbox.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QScreen>
#include <QTemporaryDir>
#include <QAccessible>
#include <gtest/gtest.h>
#include <memory>

namespace duve {
namespace {

class BuilderWindow : public ::testing::Test
{
protected:
    void SetUp() override
    {
        MessageBoxSeam::reset();
        ASSERT_TRUE(dir.isValid());
        QDir().mkpath(dir.filePath(QStringLiteral("Equipment")));
        state.transport = &transport;
        state.model = &model;
        state.workFolder = dir.path();
        state.pollMs = 10;
        state.log = [this](int, const QString &text) { logs << text; };
        ObjectType stations;
        stations.TypeNum = 0;
        const ObjectTypePtr st = model.addType(std::move(stations));
        EquipObject s;
        s.Number = 5;
        s.Name = QStringLiteral("Пятая");
        model.addObject(*st, std::move(s));
        ObjectType modems;
        modems.TypeNum = 1;
        const ObjectTypePtr m = model.addType(std::move(modems));
        EquipObject o;
        o.TypeEQ = 1;
        o.Number = 1;
        o.Station = 5;
        model.addObject(*m, std::move(o));
    }
    void TearDown() override { MessageBoxSeam::reset(); }

    QString write(const QString &name, const QByteArray &bytes)
    {
        const QString path = dir.filePath(QStringLiteral("Equipment/") + name);
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write(bytes);
        return path;
    }
    static bool pump(const std::function<bool()> &pred, int ms = 10000)
    {
        QElapsedTimer t;
        t.start();
        while (!pred()) {
            if (t.elapsed() > ms)
                return false;
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        }
        return true;
    }
    // A live window of station 5 that reads the given file.
    void load(TSttnBuilderFrm &w, const QString &path)
    {
        w.SetLiveMode(true);
        w.sttnPT = model.FindType(0)->Objects->front();
        w.StartLoad(path);
        ASSERT_TRUE(pump([&] { return !w.flFileBusy && !w.FormLoadPT; }));
    }

    QTemporaryDir dir;
    TransportState transport;
    NetworkModel model;
    MimicState state;
    QStringList logs;
};

TEST_F(BuilderWindow, BuildsControlsOfEveryKindWithPicturesAndPlaceholders)
{
    QFile png(QStringLiteral(DUVE_SOURCE_DIR "/demo/Equipment/img_001.png"));
    ASSERT_TRUE(png.open(QIODevice::ReadOnly));
    write(QStringLiteral("img_001.png"), png.readAll());
    write(QStringLiteral("secret.png"), QByteArray("not a picture"));
    const QString path =
        write(QStringLiteral("d.ini"),
              toCp1251(QStringLiteral(
                  "[BASE]\r\nCount=9\r\nWidth=300\r\nHeight=100\r\n"
                  "[CONTROL_001]\r\nType=8\r\nX=10\r\nY=10\r\nW=50\r\nH=30\r\nEqType_1=1\r\nEqNum_1=1\r\n"
                  "[CONTROL_002]\r\nType=8\r\nX=10\r\nY=10\r\nW=50\r\nH=30\r\nEqType_1=1\r\nEqNum_1=1\r\n"
                  "[CONTROL_003]\r\nType=23\r\nX=100\r\nY=10\r\nW=10\r\nH=10\r\nExtImg=Equipment\\img_001.png\r\n"
                  "[CONTROL_004]\r\nType=23\r\nX=200\r\nY=10\r\nW=60\r\nH=60\r\nAutoSize=1\r\nExtImg=.."
                  "\\Equipment\\img_001.png\r\n"
                  "[CONTROL_005]\r\nType=20\r\nX=0\r\nY=200\r\nW=30\r\nH=30\r\nTypeImg=7\r\n"
                  "[CONTROL_006]\r\nType=21\r\nX=400\r\nY=300\r\nTypeImg=2\r\n"
                  "[CONTROL_007]\r\nType=10\r\n"
                  "[CONTROL_008]\r\nType=6\r\nX=5\r\nY=5\r\nW=20\r\nH=20\r\nEqType_1=1\r\nEqNum_1=1\r\n3D_ON=0\r\n"
                  "[CONTROL_009]\r\nType=77\r\n")));
    TSttnBuilderFrm w(&state);
    load(w, path);
    // The duplicate is dropped with its log line; kinds 10 and 77 stay records without controls.
    EXPECT_EQ(w.ControlListPT.size(), 8u);
    EXPECT_TRUE(logs.contains(QStringLiteral("TfrmPT::LoadFromFile double[1] of objetc[0]")));
    auto at = [&](int i) { return std::next(w.ControlListPT.begin(), i); };
    EXPECT_EQ(at(2)->Type, 23);
    auto *picture = qobject_cast<TDiagramLabel *>(at(1)->ObjControl.data());
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(picture->size(), QSize(48, 64));
    // Outside the folder: never read, the placeholder in the file's bounds.
    auto *outside = qobject_cast<TDiagramLabel *>(at(2)->ObjControl.data());
    ASSERT_NE(outside, nullptr);
    EXPECT_EQ(outside->geometry(), QRect(200, 10, 60, 60));
    EXPECT_EQ(outside->pixmap().cacheKey(), w.Img_Unknown.cacheKey());
    // No such device picture: the placeholder too.
    EXPECT_EQ(qobject_cast<TDiagramLabel *>(at(3)->ObjControl.data())->pixmap().cacheKey(), w.Img_Unknown.cacheKey());
    EXPECT_FALSE(at(5)->ObjControl);
    // Bound without a parameter: the square shows its bevel.
    auto *square = dynamic_cast<TMyShape *>(at(6)->ObjControl.data());
    ASSERT_NE(square, nullptr);
    EXPECT_TRUE(square->fl3d());
    EXPECT_FALSE(at(7)->ObjControl);
    // The extent grows with the controls: the switch picture ends beyond the file's width.
    EXPECT_GT(w.horizontalRange(), 400);
    EXPECT_GT(w.verticalRange(), 300);
    EXPECT_EQ(w.BoundRight, std::max(400 + 32, 200 + 60));
}

// The objects showing one picture share it; a picture fetched again with other content shows
// that content on the next load.
TEST_F(BuilderWindow, ObjectsSharePicturesAndAChangedPictureIsReadAgain)
{
    const auto picture = [&](const QSize &size) {
        QImage image(size, QImage::Format_ARGB32);
        image.fill(Qt::darkCyan);
        image.save(dir.filePath(QStringLiteral("Equipment/img_002.png")));
    };
    const QString path = write(
        QStringLiteral("p.ini"),
        toCp1251(QStringLiteral("[BASE]\r\nCount=3\r\nWidth=300\r\nHeight=100\r\n"
                                "[CONTROL_001]\r\nType=23\r\nX=0\r\nY=0\r\nExtImg=Equipment\\img_002.png\r\n"
                                "[CONTROL_002]\r\nType=23\r\nX=100\r\nY=0\r\nExtImg=Equipment\\img_002.png\r\n"
                                "[CONTROL_003]\r\nType=21\r\nX=200\r\nY=0\r\nTypeImg=2\r\n")));
    picture(QSize(20, 10));
    TSttnBuilderFrm w(&state);
    load(w, path);
    auto label = [&](int i) { return qobject_cast<TDiagramLabel *>(std::next(w.ControlListPT.begin(), i)->ObjControl.data()); };
    ASSERT_TRUE(label(0) && label(1) && label(2));
    EXPECT_EQ(label(0)->size(), QSize(20, 10));
    EXPECT_EQ(label(0)->pixmap().cacheKey(), label(1)->pixmap().cacheKey());
    EXPECT_NE(label(2)->pixmap().cacheKey(), label(0)->pixmap().cacheKey());

    picture(QSize(30, 40));
    load(w, path);
    ASSERT_TRUE(label(0) && label(1));
    EXPECT_EQ(label(0)->size(), QSize(30, 40));
    EXPECT_EQ(label(1)->size(), QSize(30, 40));
}

// Texts and pictures paint their own background where the file fills them, and the diagram's
// colour shows through the others, also after an edit turns the fill off.
TEST_F(BuilderWindow, FilledObjectsPaintTheirBackgroundAndTransparentOnesShowTheDiagram)
{
    QImage small(10, 10, QImage::Format_ARGB32);
    small.fill(Qt::transparent);
    small.save(dir.filePath(QStringLiteral("Equipment/img_003.png")));
    // Colours are written blue-green-red: 255 is red, 65280 green, 16711680 blue.
    const QString path = write(
        QStringLiteral("f.ini"),
        toCp1251(QStringLiteral(
            "[BASE]\r\nCount=5\r\nColor=16711680\r\nWidth=400\r\nHeight=100\r\n"
            "[CONTROL_001]\r\nType=2\r\nX=0\r\nY=0\r\nW=60\r\nH=30\r\nTxName=\r\nAutosize=0\r\nBkClr=255\r\n"
            "[CONTROL_002]\r\nType=1\r\nX=70\r\nY=0\r\nW=60\r\nH=30\r\nTxName=\r\nAutosize=0\r\nBkClr=255\r\n"
            "[CONTROL_003]\r\nType=1\r\nX=140\r\nY=0\r\nW=60\r\nH=30\r\nTxName=\r\nAutosize=0\r\n"
            "BkClr=65280\r\nTransparent=0\r\n"
            "[CONTROL_004]\r\nType=23\r\nX=210\r\nY=0\r\nW=60\r\nH=30\r\nAutoSize=0\r\nTransparent=0\r\n"
            "ExtImg=Equipment\\img_003.png\r\n"
            "[CONTROL_005]\r\nType=23\r\nX=280\r\nY=0\r\nW=60\r\nH=30\r\nAutoSize=0\r\n"
            "ExtImg=Equipment\\img_003.png\r\n")));
    TSttnBuilderFrm w(&state);
    load(w, path);
    ASSERT_EQ(w.ControlListPT.size(), 5u);
    const auto middleOf = [&](int i) {
        auto *c = qobject_cast<QWidget *>(std::next(w.ControlListPT.begin(), i)->ObjControl.data());
        const QImage shot = w.ClientPnl->grab().toImage();
        return shot.pixelColor(c->geometry().center());
    };
    const QColor panel = w.ClientPnl->palette().color(QPalette::Window);
    EXPECT_EQ(panel, QColor(Qt::blue));
    EXPECT_EQ(middleOf(0), QColor(Qt::red));   // a framed text is always filled
    EXPECT_EQ(middleOf(1), panel);             // a text transparent by default
    EXPECT_EQ(middleOf(2), QColor(Qt::green)); // a text the file fills
    // Pictures fill behind their transparent pixels with the diagram's own colour.
    EXPECT_EQ(middleOf(3), panel);
    EXPECT_EQ(middleOf(4), panel);
    // The editor turns the green text transparent: the diagram shows through it.
    EQUIP_CONTROL &green = *std::next(w.ControlListPT.begin(), 2);
    green.props.Transparent = true;
    w.applyLook(green);
    EXPECT_EQ(middleOf(2), panel);
}

// The label the diagram's texts and pictures used to be, set up as they were: the reference the
// objects that draw themselves are held to.
class OldDiagramLabel : public QLabel
{
public:
    using QLabel::QLabel;
    bool filled = false;

protected:
    void paintEvent(QPaintEvent *e) override
    {
        if (filled) {
            QPainter p(this);
            p.fillRect(rect(), palette().brush(backgroundRole()));
        }
        QLabel::paintEvent(e);
    }
};

OldDiagramLabel *oldLabelOf(TSttnBuilderFrm &w, const EQUIP_CONTROL &o, const QPixmap &shown)
{
    const ControlProps &p = o.props;
    auto *label = new OldDiagramLabel(w.ClientPnl);
    label->setTextFormat(Qt::PlainText);
    if (isTextKind(o.Type)) {
        label->setText(p.TxName);
        QFont font = label->font();
        if (!p.FnName.isEmpty())
            font.setFamily(p.FnName);
        if (p.FnSize > 0)
            font.setPointSize(p.FnSize);
        font.setBold(p.TxStyle & 1);
        font.setItalic(p.TxStyle & 2);
        font.setUnderline(p.TxStyle & 4);
        label->setFont(font);
        QPalette pal = label->palette();
        pal.setColor(QPalette::WindowText, w.colour(p.TxClr));
        pal.setColor(QPalette::Window, w.colour(p.BkClr));
        label->setPalette(pal);
        const Qt::Alignment h = p.Alignment == 1 ? Qt::AlignRight : (p.Alignment == 2 ? Qt::AlignHCenter : Qt::AlignLeft);
        const int32_t layout = o.Type == KindLabel ? p.Layout : 0;
        const Qt::Alignment v = layout == 1 ? Qt::AlignVCenter : (layout == 2 ? Qt::AlignBottom : Qt::AlignTop);
        if (o.Type == KindLabel) {
            label->filled = !p.Transparent;
            label->setWordWrap(p.WordWrap);
        } else {
            label->filled = true;
            label->setFrameShape(QFrame::Box);
        }
        label->setAlignment(h | v);
        label->setGeometry(p.X, p.Y, p.W, p.H);
        if (p.Autosize)
            label->adjustSize();
    } else {
        label->setPixmap(shown);
        if (shown.cacheKey() == w.Img_Unknown.cacheKey()) {
            // The placeholder, centred, never stretched.
            label->setAlignment(Qt::AlignCenter);
        } else {
            label->setScaledContents(p.Stretch);
            label->filled = !p.Transparent;
        }
        label->setGeometry(p.X, p.Y, p.W, p.H);
    }
    return label;
}

// Every text and picture draws what the label it replaced drew, pixel for pixel, and takes the
// size that label took where it is sized to its contents: texts of each alignment, with and
// without word wrap, framed, filled and transparent, in other fonts, styles and colours, right to
// left, empty; pictures of the program and from files, stretched, sized to themselves, filled
// behind transparent pixels, the placeholder; then again with a new value's text, as the live
// view writes it.
TEST_F(BuilderWindow, TextsAndPicturesDrawWhatALabelDrew)
{
    QImage opaque(24, 18, QImage::Format_ARGB32);
    for (int y = 0; y < opaque.height(); ++y)
        for (int x = 0; x < opaque.width(); ++x)
            opaque.setPixelColor(x, y, QColor(x * 10, y * 12, (x * y) % 256));
    opaque.save(dir.filePath(QStringLiteral("Equipment/img_001.png")));
    QImage holes(16, 16, QImage::Format_ARGB32);
    holes.fill(Qt::transparent);
    for (int i = 0; i < 16; ++i)
        holes.setPixelColor(i, i, QColor(200, 30, 30, 255 - i * 12));
    holes.save(dir.filePath(QStringLiteral("Equipment/img_002.png")));

    static const QString texts[] = {
        QStringLiteral("Объект 7"),
        QStringLiteral("Уровень сигнала на входе приёмника, дБ"),
        QString(),
        QStringLiteral("שלום עולם"),
        QStringLiteral("A&B <b>x</b>"),
    };
    static const QString fonts[] = {QString(), QStringLiteral("DejaVu Serif"), QStringLiteral("DejaVu Sans Mono")};
    QString text;
    int n = 0;
    const auto add = [&](int kind, const QString &rest) {
        ++n;
        text += QStringLiteral("[CONTROL_%1]\r\nType=%2\r\nX=%3\r\nY=%4\r\n")
                    .arg(n, 3, 10, QLatin1Char('0'))
                    .arg(kind)
                    .arg((n % 10) * 110)
                    .arg((n / 10) * 70) +
                rest;
    };
    for (int kind : {KindLabel, KindStaticText})
        for (int align = 0; align < 3; ++align)
            for (int layout = 0; layout < 3; ++layout)
                for (int wrap = 0; wrap < 2; ++wrap)
                    for (int look = 0; look < 2; ++look) {
                        const int i = align * 12 + layout * 4 + wrap * 2 + look;
                        add(kind, QStringLiteral("W=%1\r\nH=%2\r\nTxName=%3\r\nAlignment=%4\r\nLayout=%5\r\n"
                                                 "WordWrap=%6\r\nTransparent=%7\r\nAutosize=%8\r\nFnName=%9\r\n")
                                      .arg(60 + i % 5 * 9)
                                      .arg(30 + i % 4 * 8)
                                      .arg(texts[i % 5])
                                      .arg(align)
                                      .arg(layout)
                                      .arg(wrap)
                                      .arg(look)
                                      .arg(i % 3 == 0 ? 1 : 0)
                                      .arg(fonts[i % 3]) +
                                  QStringLiteral("FnSize=%1\r\nTxStyle=%2\r\nTxClr=%3\r\nBkClr=%4\r\n")
                                      .arg(i % 4 == 0 ? 0 : 6 + i % 7)
                                      .arg(i % 8)
                                      .arg(i * 2654435 % 16777216)
                                      .arg(i * 40503 % 16777216));
                    }
    const std::pair<int, QString> pictures[] = {
        {KindEquipImage, QStringLiteral("TypeImg=1\r\n")},
        {KindEquipImage, QStringLiteral("TypeImg=3\r\n")},
        {KindEquipImage, QStringLiteral("TypeImg=9\r\n")},
        {KindSwitchImage, QStringLiteral("TypeImg=0\r\n")},
        {KindSwitchImage, QStringLiteral("TypeImg=5\r\n")},
        {KindAntennaImage, QString()},
        {KindFileImage, QStringLiteral("ExtImg=Equipment\\img_001.png\r\n")},
        {KindFileImage, QStringLiteral("ExtImg=Equipment\\img_002.png\r\n")},
        {KindFileImage, QStringLiteral("ExtImg=Equipment\\none.png\r\n")},
    };
    for (const auto &[kind, picture] : pictures)
        for (int look = 0; look < 4; ++look)
            add(kind, QStringLiteral("W=%1\r\nH=%2\r\nStretch=%3\r\nTransparent=%4\r\nAutoSize=%5\r\n")
                          .arg(70 - look * 9)
                          .arg(50 - look * 7)
                          .arg(look & 1)
                          .arg(look >> 1)
                          .arg(look == 2 ? 1 : 0) +
                      picture);
    const QString path = write(
        QStringLiteral("t.ini"),
        toCp1251(QStringLiteral("[BASE]\r\nCount=%1\r\nColor=8421504\r\nWidth=1200\r\nHeight=900\r\n").arg(n) + text));
    TSttnBuilderFrm w(&state);
    load(w, path);
    ASSERT_EQ(int(w.ControlListPT.size()), n);

    const auto same = [](QWidget *object, QWidget *label) {
        return object->grab().toImage().convertToFormat(QImage::Format_ARGB32) ==
               label->grab().toImage().convertToFormat(QImage::Format_ARGB32);
    };
    int textCount = 0, pictureCount = 0;
    for (const EQUIP_CONTROL &o : w.ControlListPT) {
        auto *object = qobject_cast<TDiagramLabel *>(o.ObjControl.data());
        ASSERT_NE(object, nullptr) << o.ZOrder;
        (isTextKind(o.Type) ? textCount : pictureCount)++;
        std::unique_ptr<OldDiagramLabel> label(oldLabelOf(w, o, object->pixmap()));
        EXPECT_EQ(object->geometry(), label->geometry()) << o.ZOrder;
        EXPECT_TRUE(same(object, label.get())) << o.ZOrder;
        if (!isTextKind(o.Type))
            continue;
        // A new value's text, the object sized to it again where it sizes itself.
        const QString value = object->text() + QStringLiteral(" 12,5 дБм");
        object->setText(value);
        label->setText(value);
        if (o.props.Autosize) {
            object->adjustSize();
            label->adjustSize();
        }
        EXPECT_EQ(object->geometry(), label->geometry()) << o.ZOrder;
        EXPECT_TRUE(same(object, label.get())) << o.ZOrder;
    }
    EXPECT_EQ(textCount, 72);
    EXPECT_EQ(pictureCount, 36);
}

// What the shown window holds once a load has ended is the diagram drawn afresh, every object of
// every kind on it, over more batches than one, also where a second load replaced the first: the
// panel is painted once at the end of a load instead of after each batch, and nothing is left out
// or left over.
TEST_F(BuilderWindow, TheShownWindowAfterALoadIsTheDiagramDrawnAfresh)
{
    QImage picture(24, 24, QImage::Format_ARGB32);
    picture.fill(Qt::darkCyan);
    picture.save(dir.filePath(QStringLiteral("Equipment/img_001.png")));
    const auto diagram = [&](int count, int shift) {
        static const int kinds[] = {1, 2, 4, 5, 6, 7, 8, 9, 11, 12, 3, 20, 21, 22, 23, 23};
        QString text = QStringLiteral("[BASE]\r\nCount=%1\r\nColor=8421504\r\nWidth=600\r\nHeight=400\r\n").arg(count);
        for (int i = 1; i <= count; ++i) {
            const int kind = kinds[(i + shift) % 16];
            text += QStringLiteral("[CONTROL_%1]\r\nType=%2\r\nX=%3\r\nY=%4\r\nW=34\r\nH=22\r\nBkClr=%5\r\n")
                        .arg(i, 3, 10, QLatin1Char('0'))
                        .arg(kind)
                        .arg((i % 15) * 38 + shift)
                        .arg((i / 15) * 26 + shift)
                        .arg(i * 2654435 % 16777216);
            if (kind == 1 || kind == 2)
                text += QStringLiteral("TxName=%1\r\nAutosize=0\r\nTransparent=%2\r\n").arg(i).arg(i % 2);
            if (kind == 20 || kind == 21)
                text += QStringLiteral("TypeImg=%1\r\n").arg(kind == 20 ? 1 + i % 3 : i % 6);
            if (kind == 23)
                text += i % 3 ? QStringLiteral("ExtImg=Equipment\\img_001.png\r\n") : QStringLiteral("ExtImg=Equipment\\none.png\r\n");
        }
        return write(QStringLiteral("p.ini"), toCp1251(text));
    };
    TSttnBuilderFrm w(&state);
    w.resize(700, 500);
    w.show();
    // The screen against a new drawing, once the window has painted what it had pending.
    const auto sameAsFresh = [&] {
        const QImage screen = w.screen()->grabWindow(w.winId()).toImage().convertToFormat(QImage::Format_RGB32);
        const QRect shown = w.ClientPnl->visibleRegion().boundingRect();
        const QImage fresh = w.ClientPnl->grab().toImage().convertToFormat(QImage::Format_RGB32);
        if (shown.isEmpty() || screen.isNull())
            return false;
        return screen.copy(shown.translated(w.ClientPnl->mapTo(&w, QPoint()))) == fresh.copy(shown);
    };
    load(w, diagram(130, 0));
    ASSERT_EQ(w.ControlListPT.size(), 130u);
    EXPECT_TRUE(pump(sameAsFresh, 3000));
    load(w, diagram(70, 7));
    ASSERT_EQ(w.ControlListPT.size(), 70u);
    EXPECT_TRUE(pump(sameAsFresh, 3000));
}

// The loader with a window that only counts what it is told to do.
class CountingWindow : public QObject, public DiagramTarget
{
public:
    QObject *windowObject() override { return this; }
    void setFileBusy(bool) override {}
    bool isSharedEditor() const override { return false; }
    QString chosenUser() const override { return QString(); }
    ControlList &objects() override { return list; }
    void DeleteControls() override { list.clear(); }
    void applyBaseColour(uint32_t) override {}
    bool createControl(EQUIP_CONTROL &) override
    {
        if (++made == stopAt && loader)
            loader->stop();
        return false;
    }
    void ApplyDiagramSize(int32_t, int32_t) override { sized = true; }
    void readControl(EQUIP_CONTROL &) override {}
    DiagramBase diagramBase() override { return DiagramBase(); }
    void showProgress(const QString &, int) override { progress = 0; }
    void stepProgress(int steps) override { progress += steps; }
    void hideProgress() override { progressAtEnd = progress; }
    void diagramLoaded(int32_t, bool) override {}

    ControlList list;
    TFormLoad *loader = nullptr;
    int made = 0, stopAt = -1, progress = 0, progressAtEnd = -1;
    bool sized = false;
};

// The window makes the objects batch by batch, with the next batch already queued: every object
// is made and counted on the progress once, and a load stopped while the window makes a batch
// ends with that batch (those queued behind it make nothing).
TEST_F(BuilderWindow, BatchesQueuedForTheWindowAreMadeOnceAndNoneAfterAStop)
{
    QString text = QStringLiteral("[BASE]\r\nCount=400\r\n");
    for (int i = 1; i <= 400; ++i)
        text += QStringLiteral("[CONTROL_%1]\r\nType=4\r\nX=%2\r\n").arg(i, 3, 10, QLatin1Char('0')).arg(i);
    const QString path = write(QStringLiteral("q.ini"), toCp1251(text));
    for (const int stopAt : {-1, 2 * TFormLoad::kBatch - 40, 1}) {
        SCOPED_TRACE(stopAt);
        CountingWindow w;
        w.stopAt = stopAt;
        TFormLoad loader(state, w, 5, path);
        w.loader = &loader;
        loader.Resume();
        ASSERT_TRUE(pump([&] { return loader.finished(); }));
        const int batches = stopAt < 0 ? 400 : ((stopAt - 1) / TFormLoad::kBatch + 1) * TFormLoad::kBatch;
        EXPECT_EQ(w.made, batches);
        ASSERT_EQ(int(w.list.size()), batches);
        int z = 0;
        for (const EQUIP_CONTROL &o : w.list)
            EXPECT_EQ(o.ZOrder, z++);
        EXPECT_EQ(w.list.back().props.X, batches);
        // A whole load shows every object on the progress before it is hidden; a stopped one
        // never takes the diagram's size.
        if (stopAt < 0)
            EXPECT_EQ(w.progressAtEnd, 400);
        else
            EXPECT_LE(w.progressAtEnd, batches);
        EXPECT_EQ(w.sized, stopAt < 0);
    }
}

// A screen reader reads each object once, by its text or its hint, and the list follows a new
// load.
TEST_F(BuilderWindow, AnAccessibilityClientReadsTheObjectsOfTheLoadShown)
{
    const auto diagram = [&](int count) {
        QString text = QStringLiteral("[BASE]\r\nCount=%1\r\nWidth=300\r\nHeight=100\r\n").arg(count);
        for (int i = 1; i <= count; ++i)
            text += QStringLiteral("[CONTROL_%1]\r\nType=%2\r\nX=%3\r\nY=0\r\nW=20\r\nH=20\r\nTxName=Текст %1\r\n")
                        .arg(i, 3, 10, QLatin1Char('0'))
                        .arg(i % 2 ? 1 : 4)
                        .arg(i * 30);
        return write(QStringLiteral("a.ini"), toCp1251(text));
    };
    TSttnBuilderFrm w(&state);
    w.resize(600, 400);
    w.show();
    const auto read = [&] {
        QStringList names;
        QAccessibleInterface *panel = QAccessible::queryAccessibleInterface(w.ClientPnl);
        for (int i = 0; panel && i < panel->childCount(); ++i) {
            QAccessibleInterface *child = panel->child(i);
            if (child && !child->state().invisible)
                names << child->text(QAccessible::Name);
            EXPECT_EQ(panel->indexOfChild(child), i);
        }
        return names;
    };
    load(w, diagram(4));
    qobject_cast<QWidget *>(std::next(w.ControlListPT.begin(), 1)->ObjControl.data())->setToolTip(QStringLiteral("Уровень"));
    EXPECT_EQ(read(), (QStringList{QStringLiteral("Текст 001"), QStringLiteral("Уровень"),
                                   QStringLiteral("Текст 003"), QString()}));
    load(w, diagram(1));
    EXPECT_EQ(read(), QStringList{QStringLiteral("Текст 001")});
}

TEST_F(BuilderWindow, BadFilesBuildWhatTheyCanAndEndTheLoad)
{
    const QList<QByteArray> files = {
        QByteArray(),
        QByteArray("\x00\xff\xfe[[[]]]=\n=\n[BASE\nCount=", 25),
        QByteArray("[BASE]\nCount=2147483647\n[CONTROL_2147483647]\nType=1\n"),
        QByteArray("[BASE]\nCount=-5\n[CONTROL_001]\nType=1\n"),
        QByteArray("[BASE]\nCount=2\n[CONTROL_001]\nType=4\nX=-2147483648\nW=2147483647\nPnWidth=-7\n"
                   "[CONTROL_002]\nType=1\nFnSize=-100000\nTxName=") +
            QByteArray(100000, 'x') + "\n",
    };
    TSttnBuilderFrm w(&state);
    int i = 0;
    for (const QByteArray &bytes : files) {
        SCOPED_TRACE(i);
        load(w, write(QStringLiteral("bad%1.ini").arg(i++), bytes));
        EXPECT_FALSE(w.flFileBusy);
    }
    EXPECT_EQ(w.ControlListPT.size(), 2u);
    // A file that is not there: the box names it, nothing is built.
    MessageBoxSeam::reset();
    load(w, dir.filePath(QStringLiteral("Equipment/none.ini")));
    ASSERT_EQ(MessageBoxSeam::shown().size(), 1);
    EXPECT_TRUE(MessageBoxSeam::shown().front().text.startsWith(
        QStringLiteral("Для запрашиваемой ЗС не найден файл конфигурации:\r")));
    EXPECT_EQ(w.ControlListPT.size(), 2u);
}

TEST_F(BuilderWindow, SaveWithoutStationWritesTheNamedFileOnly)
{
    const QString path =
        write(QStringLiteral("d.ini"), QByteArray("[BASE]\r\nCount=1\r\nWidth=50\r\nHeight=40\r\n"
                                                  "[CONTROL_001]\r\nType=4\r\nX=1\r\nY=2\r\nW=3\r\nH=4\r\n"));
    TSttnBuilderFrm w(&state);
    load(w, path);
    ASSERT_EQ(w.ControlListPT.size(), 1u);
    w.sttnPT.reset();
    MessageBoxSeam::setNextAnswer(IDNO);
    w.TBtn_SaveToFileClick();
    EXPECT_FALSE(w.flFileBusy);
    ASSERT_EQ(MessageBoxSeam::shown().size(), 1);
    EXPECT_EQ(MessageBoxSeam::shown().front().text,
              QStringLiteral("ЗС неопределена\rДа\t- конфигурация будет сохранена в файл sttn_XXX.ini\r"
                             "Нет\t- отмена сохранения конфигурации\r"));
    MessageBoxSeam::setNextAnswer(IDYES);
    w.TBtn_SaveToFileClick();
    ASSERT_TRUE(pump([&] { return !w.flFileBusy && !w.FormSavePT; }));
    QFile saved(dir.filePath(QStringLiteral("Equipment/sttn_XXX.ini")));
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    EXPECT_TRUE(saved.readAll().contains("[CONTROL_001]\r\nType=4\r\nX=1\r\nY=2\r\nW=3\r\nH=4\r\n"));
    EXPECT_EQ(transport.ToWriteBulkQueue.size(), 0u);
    EXPECT_TRUE(transport.AwaitList.empty());
}

// Every demo diagram builds all its objects, pictures included. With DUVE_SCREENSHOTS set to a
// folder, each window's picture is saved there for a look.
TEST_F(BuilderWindow, DemoDiagramsBuildEveryObject)
{
    const QDir demo(QStringLiteral(DUVE_SOURCE_DIR "/demo/Equipment"));
    for (const QString &name : demo.entryList({QStringLiteral("img_*.png")}))
        QFile::copy(demo.filePath(name), dir.filePath(QStringLiteral("Equipment/") + name));
    const QString shots = qEnvironmentVariable("DUVE_SCREENSHOTS");
    const QStringList diagrams = demo.entryList({QStringLiteral("sttn_*.ini")});
    ASSERT_EQ(diagrams.size(), 4);
    for (const QString &name : diagrams) {
        SCOPED_TRACE(name.toStdString());
        TSttnBuilderFrm w(&state);
        w.resize(800, 520);
        w.show();
        load(w, demo.filePath(name));
        const IniFile ini = [&] {
            IniFile f;
            f.load(demo.filePath(name));
            return f;
        }();
        EXPECT_EQ(int(w.ControlListPT.size()), int(objectSections(ini, readDiagramBase(ini).Count).size()));
        for (const EQUIP_CONTROL &o : w.ControlListPT) {
            EXPECT_EQ(bool(o.ObjControl), hasControlKind(o.Type));
            if (auto *image = qobject_cast<TDiagramLabel *>(o.ObjControl.data()); image && isImageKind(o.Type))
                EXPECT_NE(image->pixmap().cacheKey(), w.Img_Unknown.cacheKey()) << o.ZOrder;
        }
        if (!shots.isEmpty())
            w.grab().save(QDir(shots).filePath(name + QStringLiteral(".png")));
    }
}

} // namespace
} // namespace duve
