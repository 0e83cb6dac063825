// A station diagram of 300 objects and 20 pictures fetched from the server, one file at a time,
// against the same file given by name: the loader wakes on each answer instead of waiting for its
// next look, so fetching costs little more than reading.

#include "mimic/ui/frm_builder.h"
#include "platform/cp1251.h"
#include "transport/state.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QTimer>
#include <benchmark/benchmark.h>

using namespace duve;

namespace {

struct Bench
{
    QTemporaryDir dir;
    QTemporaryDir server; // what the server keeps
    TransportState transport;
    NetworkModel model;
    MimicState state;
    TSttnBuilderFrm *window = nullptr;
    QTimer answers;

    Bench()
    {
        QDir().mkpath(dir.filePath(QStringLiteral("Equipment")));
        state.transport = &transport;
        state.model = &model;
        state.workFolder = dir.path();
        state.connected = [] { return true; };
        ObjectType st;
        st.TypeNum = 0;
        EquipObject s;
        s.Number = 1;
        model.addObject(*model.addType(std::move(st)), std::move(s));

        QString text = QStringLiteral("[BASE]\r\nCount=300\r\nWidth=2000\r\nHeight=1500\r\n");
        for (int i = 1; i <= 300; ++i) {
            const int kind = i <= 20 ? 23 : (i % 3 == 0 ? 2 : (i % 3 == 1 ? 4 : 8));
            text += QStringLiteral("[CONTROL_%1]\r\nType=%2\r\nX=%3\r\nY=%4\r\nW=60\r\nH=30\r\n")
                        .arg(i, 3, 10, QLatin1Char('0'))
                        .arg(kind)
                        .arg((i % 25) * 75)
                        .arg((i / 25) * 100);
            if (kind == 23)
                text += QStringLiteral("ExtImg=Equipment\\img_%1.png\r\n").arg(i, 3, 10, QLatin1Char('0'));
            if (kind == 2)
                text += QStringLiteral("TxName=Объект %1\r\nAutosize=0\r\n").arg(i);
        }
        QFile f(QDir(server.path()).filePath(QStringLiteral("sttn_001.ini")));
        f.open(QIODevice::WriteOnly);
        f.write(toCp1251(text));
        f.close();
        QImage picture(48, 48, QImage::Format_ARGB32);
        picture.fill(Qt::darkCyan);
        for (int i = 1; i <= 20; ++i)
            picture.save(QDir(server.path()).filePath(QStringLiteral("img_%1.png").arg(i, 3, 10, QLatin1Char('0'))));

        window = new TSttnBuilderFrm(&state);
        window->sttnPT = model.FindType(0)->Objects->front();
        // The server: each queued file request is answered with its file, as the dispatcher would.
        answers.setInterval(1);
        QObject::connect(&answers, &QTimer::timeout, [this] {
            Control request;
            {
                std::lock_guard<std::mutex> guard(transport.csToWrite);
                if (transport.ToWriteQueue.empty())
                    return;
                request = transport.ToWriteQueue.front();
                transport.ToWriteQueue.pop_front();
                transport.AwaitList.clear();
            }
            const QString name = request.text(Control::kParams, 80);
            QFile::remove(dir.filePath(QStringLiteral("Equipment/") + name));
            QFile::copy(QDir(server.path()).filePath(name), dir.filePath(QStringLiteral("Equipment/") + name));
            window->loaderAnswer(true, 0);
        });
        answers.start();
    }
    ~Bench() { delete window; }

    void load(const QString &file)
    {
        window->StartLoad(file);
        while (window->flFileBusy || window->FormLoadPT)
            QApplication::processEvents(QEventLoop::AllEvents, 1);
        if (window->ControlListPT.size() != 300)
            std::abort();
    }
};

Bench &bench()
{
    static Bench *b = new Bench;
    return *b;
}

void BM_DiagramFetched(benchmark::State &s)
{
    for (auto _ : s)
        bench().load(QString());
}
BENCHMARK(BM_DiagramFetched)->Unit(benchmark::kMillisecond);

void BM_DiagramGivenByName(benchmark::State &s)
{
    bench().load(QString());
    const QString file = bench().dir.filePath(QStringLiteral("Equipment/sttn_001.ini"));
    for (auto _ : s)
        bench().load(file);
}
BENCHMARK(BM_DiagramGivenByName)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
