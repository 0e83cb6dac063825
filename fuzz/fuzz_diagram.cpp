// Station diagram files arrive from the server (and from files the operator picks): read arbitrary
// bytes as a diagram, bind its objects to a small model, list its pictures, write it again and
// read the written text back.

#include "mimic/diagram.h"
#include "model/inifile.h"

#include <QByteArray>
#include <QObject>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

using namespace duve;

namespace {

NetworkModel &model()
{
    static NetworkModel *m = [] {
        auto *model = new NetworkModel;
        ObjectType t;
        t.TypeNum = 1;
        auto mode = std::make_shared<TParameter>();
        mode->key = QStringLiteral("Mode");
        mode->namedValues =
            QList<TParameterValue>{{QString(), QStringLiteral("off"), 1, 0}, {QString(), QStringLiteral("on"), 1, 1}};
        t.Params = ParameterList{mode};
        const ObjectTypePtr type = model->addType(std::move(t));
        EquipObject o;
        o.TypeEQ = 1;
        o.Number = 1;
        o.Station = 1;
        model->addObject(*type, std::move(o));
        return model;
    }();
    return *m;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const IniFile ini = IniFile::fromBytes(QByteArray(reinterpret_cast<const char *>(data), qsizetype(size)));
    const DiagramBase base = readDiagramBase(ini);
    int32_t maxImg = 0;
    const QStringList pictures = neededPictures(ini, &maxImg);
    for (const QString &name : pictures)
        if (name.isEmpty() || name.contains(QLatin1Char('/')) || name.contains(QLatin1Char('\\')) ||
            name.contains(QLatin1String("..")))
            std::abort();

    QObject control;
    ControlList objects;
    int32_t zOrder = 0;
    for (int32_t n : objectSections(ini, base.Count)) {
        DiagramSection d = readDiagramSection(ini, objectSectionName(n), zOrder++);
        resolveBindings(d, model(), 1);
        if (hasControlKind(d.item.Type))
            d.item.ObjControl = &control;
        objects.push_back(std::move(d.item));
    }

    // What was read writes and reads back with the same objects.
    const QByteArray written = writeDiagram(base, objects);
    const IniFile again = IniFile::fromBytes(written);
    int withControl = 0;
    for (const EQUIP_CONTROL &o : objects)
        withControl += o.ObjControl ? 1 : 0;
    const QList<int32_t> back = objectSections(again, readDiagramBase(again).Count);
    if (back.size() != withControl)
        std::abort();
    return 0;
}
