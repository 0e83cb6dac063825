/*
 * Builds a NetworkModel with a placed type tree and a fixed set of objects. For as long as a
 * DemoNet lives it points SettingsStore at a temporary folder, so profile files written by the
 * tests stay there. placed adds a type, its node in typeTree and a parent link. charted gives a
 * type one parameter, and add makes equipment with Access 11 named after its type. The constructor
 * places every type before adding any object.
 */
#pragma once
// A small network for the name, rights and view tests: the network root, the demo's four stations
// and their equipment (types 1 and 2 with charts, type 3 without; one type-3 object hangs under an
// amplifier).

#include "model/objtypes.h"
#include "model/params.h"
#include "platform/settings.h"

#include <QTemporaryDir>

namespace duve::test {

struct DemoNet
{
    NetworkModel model;
    ObjectTypePtr net, stations, modem, amp, conv;
    std::vector<ParameterPtr> params;
    QTemporaryDir settingsDir;
    // The profile under which SettingsStore keeps this network's settings file.
    QString profileKey = QStringLiteral("SOFTWARE\\KESTREL\\Демо");

    ObjectTypePtr placed(int32_t number, int parentNode, int32_t parentType, const QString &name, int32_t image)
    {
        ObjectType t;
        t.TypeNum = number;
        t.Name = name;
        // Object keys read and written in the tests begin with this tag, as in SUB1_001_002_Name.
        t.SubType = QString::asprintf("SUB%d", number);
        t.ImageIndex = image;
        ObjectTypePtr type = model.addType(t);
        const int node = model.typeTree.add(parentNode, name, number);
        type->Parents->push_back(ParentType{0, parentType, node});
        return type;
    }
    void charted(const ObjectTypePtr &t)
    {
        params.push_back(std::make_shared<TParameter>());
        t->TmiPrm.emplace();
        t->TmiPrm->push_back(params.back());
    }
    EquipObjectPtr add(const ObjectTypePtr &t, int32_t station, int32_t number, int32_t parentType = 0,
                       int32_t parentNumber = 0)
    {
        EquipObject o;
        o.Number = number;
        o.Network = 1;
        o.Station = station;
        o.ParentTypeEQ = parentType;
        o.ParentNumber = parentNumber;
        o.Access = 11;
        o.Name = t->Name;
        return model.addObject(*t, std::move(o));
    }
    // Linear search by station number; null when DemoNet has no such station.
    EquipObjectPtr station(int32_t n) const
    {
        for (const EquipObjectPtr &o : *stations->Objects)
            if (o->Number == n)
                return o;
        return nullptr;
    }

    DemoNet()
    {
        // Must come first, so every settings file opened below and in the tests lands in
        // settingsDir.
        SettingsStore::setRootFolder(settingsDir.path());
        net = placed(TYPE_NETWORK, -1, -1, QStringLiteral("Сеть"), 0);
        stations = placed(0, 0, TYPE_NETWORK, QStringLiteral("ЗС"), 10);
        // The station type's own tree node, under which all three equipment types are placed.
        const int stNode = (*stations->Parents)[0].node;
        modem = placed(1, stNode, 0, QStringLiteral("Модем"), 20);
        amp = placed(2, stNode, 0, QStringLiteral("Усилитель"), 30);
        conv = placed(3, stNode, 0, QStringLiteral("Конвертор"), 40);
        charted(modem);
        charted(amp);
        EquipObject root;
        root.Number = 1;
        root.Name = QStringLiteral("Сеть");
        model.addObject(*net, std::move(root));
        // The stations in this order; the requester test expects station 200 to be visited right
        // after station 1.
        for (int32_t st : {1, 200, 3, 7}) {
            EquipObject s;
            s.Number = st;
            s.Network = 1;
            s.Access = 16;
            s.Name = QStringLiteral("ЗС %1").arg(st);
            model.addObject(*stations, std::move(s));
        }
        add(modem, 1, 1);
        add(modem, 1, 2);
        add(amp, 1, 1);
        add(conv, 1, 1);
        add(modem, 200, 1);
        add(amp, 200, 1);
        // This converter hangs under amplifier 1 of station 200 (parent type 2, number 1).
        add(conv, 200, 1, 2, 1);
        add(modem, 3, 1);
        add(amp, 3, 1);
        add(modem, 7, 1);
        add(conv, 7, 1);
        add(conv, 7, 2);
    }
    // Clears the root folder, so settings are no longer redirected once the network is gone.
    ~DemoNet() { SettingsStore::setRootFolder(QString()); }
};

} // namespace duve::test
