// Type description files arrive from the server: read arbitrary bytes through the readers and
// build value cells from whatever they describe.

#include "model/inifile.h"
#include "model/typecontrols.h"
#include "model/typefile.h"

#include <QByteArray>
#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const duve::IniFile ini =
        duve::IniFile::fromBytes(QByteArray(reinterpret_cast<const char *>(data), qsizetype(size)));

    duve::NetworkModel model;
    duve::ObjectType root;
    root.TypeNum = duve::TYPE_NETWORK;
    const duve::ObjectTypePtr top = model.addType(root);
    top->Parents->push_back(duve::ParentType{0, -1, model.typeTree.add(-1, QString(), top->TypeNum)});

    duve::ObjectType group;
    group.TypeNum = 60001;
    const duve::ObjectTypePtr g = model.addType(group);
    g->Parents->push_back(duve::ParentType{0, duve::TYPE_NETWORK, model.typeTree.add(0, QString(), g->TypeNum)});

    duve::ObjectType equipment;
    equipment.TypeNum = 5;
    const duve::ObjectTypePtr t = model.addType(equipment);
    t->Parents->push_back(duve::ParentType{0, 60001, model.typeTree.add(1, QString(), t->TypeNum)});
    duve::EquipObject object;
    object.Station = 1;
    object.Number = 1;
    const duve::EquipObjectPtr o = model.addObject(*t, std::move(object));

    // Twice: a re-read must cope with what the first reading left.
    duve::ReadTypeFile(model, *t, ini);
    duve::ReadTypeFile(model, *t, ini);
    duve::CreateParamValues(model, *o, *t);
    duve::LoadTypeFile(model, *g, ini);
    duve::LoadTypeFile(model, *g, ini);
    duve::readTypeControls(ini);
    return 0;
}
