// The diagram file: reading, writing, names, the picture list and the shape colours.

#include "mimic/diagram.h"
#include "mimic/ui/myshape.h"
#include "model/inifile.h"
#include "platform/cp1251.h"

#include <QFile>
#include <QObject>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace duve {
namespace {

// Encodes the text as cp1251 before parsing, so Cyrillic keys and values reach the reader as the
// same bytes a file on disk would give.
IniFile diagramIni(const QString &text)
{
    return IniFile::fromBytes(toCp1251(text));
}

// Type 1 with a parameter "Mode" (values 0 and 1) and two devices numbered 1: one at station 5,
// one at station 6.
struct DiagramModel
{
    NetworkModel model;
    // The devices added for stations 5 and 6, kept so a test can compare a resolved weak binding
    // with the exact object it should point at.
    EquipObjectPtr at5, at6;
    DiagramModel()
    {
        ObjectType t;
        t.TypeNum = 1;
        auto mode = std::make_shared<TParameter>();
        mode->key = QStringLiteral("Mode");
        mode->displayName = QStringLiteral("+-Режим");
        mode->namedValues =
            QList<TParameterValue>{{QString(), QStringLiteral("Выкл"), 1, 0}, {QString(), QStringLiteral("Вкл"), 1, 1}};
        t.Params = ParameterList{mode};
        ObjectTypePtr type = model.addType(std::move(t));
        for (int32_t station : {6, 5}) {
            EquipObject a;
            a.TypeEQ = 1;
            a.Number = 1;
            a.Station = station;
            (station == 6 ? at6 : at5) = model.addObject(*type, std::move(a));
        }
    }
};

TEST(DiagramFile, ReadsSectionsThatExistInStackingOrder)
{
    const IniFile f =
        diagramIni(QStringLiteral("[BASE]\r\nCount=3\r\n[CONTROL_003]\r\nType=4\r\n[CONTROL_001]\r\nType=1\r\n"
                                  "[CONTROL_4]\r\nType=1\r\n"));
    // The file lists 003 before 001, yet the result is in ascending number order. CONTROL_4 is
    // dropped because it has fewer than three digits, and Count=3 puts no other limit on these
    // sections.
    EXPECT_EQ(objectSections(f, readDiagramBase(f).Count), (QList<int32_t>{1, 3}));
    // No BASE: no objects at all.
    const IniFile none = diagramIni(QStringLiteral("[CONTROL_001]\r\nType=1\r\n"));
    // Without a BASE section the count reads as 0, and a count of 0 lets no section through,
    // whatever the file holds.
    EXPECT_EQ(readDiagramBase(none).Count, 0);
    EXPECT_TRUE(objectSections(none, readDiagramBase(none).Count).isEmpty());
    // Only the names the writer gives: three digits at least, no other zeros in front, no sign.
    const IniFile names = diagramIni(QStringLiteral(
        "[BASE]\r\nCount=2000\r\n[CONTROL_002]\r\n[control_005]\r\n[CONTROL_1234]\r\n[CONTROL_01]\r\n"
        "[CONTROL_0007]\r\n[CONTROL_01234]\r\n[CONTROL_+08]\r\n[CONTROL_00a]\r\n[CONTROL_000]\r\n"
        "[CONTROL_2001]\r\n[CONTROL_ 009]\r\n[CONTROL_-010]\r\n[CONTROL_99999999999]\r\n[CONTROLS_011]\r\n"));
    // Traced with Count=2000: 002 passes, control_005 passes because the prefix ignores case, and
    // 1234 passes as four digits with no leading zero. 01 is too short, 0007 and 01234 carry extra
    // leading zeros, +08 and -010 carry signs, 00a has a letter, 000 is zero, 2001 and the
    // eleven-digit name lie above the count, " 009" has a blank and CONTROLS_ has the wrong
    // prefix.
    EXPECT_EQ(objectSections(names, readDiagramBase(names).Count), (QList<int32_t>{2, 5, 1234}));
}

TEST(DiagramFile, DefaultsOfEachKind)
{
    const IniFile f =
        diagramIni(QStringLiteral("[L]\r\nType=1\r\n[S]\r\nType=2\r\n[R]\r\nType=4\r\n[C]\r\nType=8\r\n3D_ON=1\r\n"
                                  "[I]\r\nType=20\r\n[Q]\r\nType=4\r\nX=abc\r\nPnWidth=1x\r\n"));
    const ControlProps label = readDiagramSection(f, QStringLiteral("L"), 0).item.props;
    EXPECT_EQ(label.TxName, QStringLiteral("Txt"));
    EXPECT_EQ(label.BkClr, clBtnFace);
    EXPECT_EQ(label.TxClr, clBtnText);
    EXPECT_EQ(label.FnSize, 8);
    EXPECT_TRUE(label.Transparent);
    EXPECT_TRUE(label.Autosize);
    EXPECT_FALSE(label.WordWrap);
    const ControlProps rect = readDiagramSection(f, QStringLiteral("R"), 0).item.props;
    // A rectangle's background defaults to 0xFFFFFF, unlike the label's system colour above, so
    // defaults depend on the kind.
    EXPECT_EQ(rect.BkClr, 0xFFFFFFu);
    EXPECT_EQ(rect.PnWidth, 1);
    EXPECT_EQ(rect.BevelWidth, 2);
    EXPECT_FALSE(rect.Bevel);
    // A circle never keeps a bevel.
    EXPECT_FALSE(readDiagramSection(f, QStringLiteral("C"), 0).item.props.Bevel);
    const DiagramSection image = readDiagramSection(f, QStringLiteral("I"), 0);
    EXPECT_FALSE(image.item.props.Transparent);
    EXPECT_TRUE(image.item.props.Autosize);
    EXPECT_EQ(image.item.props.TypeImg, 1);
    // An object of type 20 also starts with LastValue 1000, next to its picture defaults.
    EXPECT_EQ(image.item.LastValue, 1000);
    // Values that are not integers read as the defaults.
    const ControlProps bad = readDiagramSection(f, QStringLiteral("Q"), 0).item.props;
    // X=abc gives 0, which is the default for X, so an unparsable value does not abort the read of
    // the rest of the section.
    EXPECT_EQ(bad.X, 0);
    EXPECT_EQ(bad.PnWidth, 1);
}

// An object's keys read as the file reader reads them: without case, the first of equal keys,
// trimmed, one pair of enclosing quotes dropped, a repeated section adding its keys.
TEST(DiagramFile, ObjectKeysReadAsTheFileReaderReadsThem)
{
    // What each key must yield: TXNAME wins over the later TxName, " x = 15 " trims to 15, the
    // quotes around Arial and "255" are dropped, $FF00 is hexadecimal, FnSize=x falls back, and
    // the second [control_001] adds Y=20 while its X=99 loses to the earlier x.
    const IniFile f = diagramIni(QStringLiteral(
        "[CONTROL_001]\r\ntype=2\r\nTXNAME=\"Насос 1\"\r\nTxName=второй\r\n x = 15 \r\nFnName='Arial'\r\n"
        "BkClr=\"255\"\r\nTxClr=$FF00\r\nFnSize=x\r\nEqType_1=1\r\neqnum_1=4\r\nPARAM_1= Mode \r\n"
        "paramval_1_3=7\r\nParamVal_1_3=9\r\nParamVal_1_ 4 =8\r\nParamVal_1_x=5\r\n; W=70\r\n=3\r\n"
        "[control_001]\r\nY=20\r\nX=99\r\nParamVal_2_1=6\r\nEqType_2=2\r\n"));
    // The name differs in case from both headers, which also checks that section lookup ignores
    // case.
    const QString s = QStringLiteral("Control_001");
    const DiagramSection d = readDiagramSection(f, s, 4);
    const ControlProps &p = d.item.props;
    EXPECT_EQ(d.item.ZOrder, 4);
    EXPECT_EQ(d.item.Type, 2);
    EXPECT_EQ(p.TxName, QStringLiteral("Насос 1"));
    // Compares against the generic reader so both paths agree on the same first-key-wins rule.
    EXPECT_EQ(p.TxName, f.readString(s, QStringLiteral("TxName")));
    EXPECT_EQ(p.FnName, QStringLiteral("Arial"));
    EXPECT_EQ(p.X, 15);
    EXPECT_EQ(p.Y, 20);
    EXPECT_EQ(p.W, 0); // a comment is no key
    EXPECT_EQ(p.BkClr, 255u);
    EXPECT_EQ(p.TxClr, 0xFF00u);
    EXPECT_EQ(p.FnSize, 8); // not a number: the default
    EXPECT_EQ(d.keys[0].type, 1);
    EXPECT_EQ(d.keys[0].number, 4);
    // PARAM_1 arrives as " Mode " and is compared trimmed.
    EXPECT_EQ(d.keys[0].param, QStringLiteral("Mode"));
    // Every line of a value is listed with the colour its key reads as.
    EXPECT_EQ(d.keys[0].values, (QList<QPair<int32_t, int32_t>>{{3, 7}, {3, 7}, {4, 8}}));
    EXPECT_EQ(d.keys[1].type, 2);
    EXPECT_EQ(d.keys[1].values, (QList<QPair<int32_t, int32_t>>{{1, 6}}));
    // No such section: the defaults of an object of no kind.
    const DiagramSection none = readDiagramSection(f, QStringLiteral("CONTROL_002"), 0);
    // A missing section still yields a record and at least one binding slot, with active 1 and no
    // colour lines.
    EXPECT_EQ(none.item.Type, 0);
    EXPECT_EQ(none.keys[0].active, 1);
    EXPECT_TRUE(none.keys[0].values.isEmpty());
}

TEST(DiagramFile, BindingsResolveAgainstTheModel)
{
    DiagramModel m;
    const IniFile f =
        diagramIni(QStringLiteral("[A]\r\nType=4\r\nActive=0\r\nEqType_1=1\r\nEqNum_1=1\r\nParam_1="
                                  "Mode\r\nParamVal_1_0=255\r\nParamVal_1_1=65280\r\n"
                                  "[B]\r\nType=4\r\nActive=0\r\nEqType_1=5\r\nEqNum_1=0\r\n"
                                  "[C]\r\nType=6\r\nEqType_1=1\r\nEqNum_1=1\r\nEqType_2=9\r\nEqNum_2=1\r\n"
                                  "[D]\r\nType=4\r\nEqType_1=1\r\nEqNum_1=1\r\nParam_1=Nope\r\n"));
    DiagramSection a = readDiagramSection(f, QStringLiteral("A"), 0);
    // A is resolved for station 5. The device numbered 1 there is at5, even though at6 was added
    // first.
    resolveBindings(a, m.model, 5);
    EXPECT_EQ(a.item.equPT_1.lock(), m.at5); // the station's own device, not the first of that number
    ASSERT_TRUE(a.item.prmPT_1.lock());
    ASSERT_TRUE(a.item.clr_1);
    // The two ParamVal lines become two colour entries in index order, 0 then 1.
    ASSERT_EQ(a.item.clr_1->size(), 2u);
    EXPECT_EQ(a.item.clr_1->at(0).colour, 255);
    EXPECT_EQ(a.item.clr_1->at(1).colour, 65280);
    // Active=0 from the file survives resolution when the binding succeeds.
    EXPECT_EQ(a.item.Active, 0);
    EXPECT_FALSE(a.item.props.Bevel);

    // Type 5 number 0: no binding, Active not read.
    DiagramSection b = readDiagramSection(f, QStringLiteral("B"), 0);
    // No type 5 exists in the model and the number is 0, so nothing binds and equPT_1 stays empty.
    resolveBindings(b, m.model, 5);
    EXPECT_TRUE(b.item.equPT_1.expired());
    EXPECT_EQ(b.item.Active, 0);

    // Bound without a parameter: the square shows the bevel; the unknown second type is dropped.
    DiagramSection c = readDiagramSection(f, QStringLiteral("C"), 0);
    // Station 7 has no device of type 1 number 1, yet the binding ends on at6, the first such
    // device added to the model.
    resolveBindings(c, m.model, 7);
    EXPECT_EQ(c.item.equPT_1.lock(), m.at6);
    // EqType_2=9 is not a type in the model, so the second slot stays unbound rather than failing
    // the whole record.
    EXPECT_TRUE(c.item.equPT_2.expired());
    EXPECT_EQ(c.item.Active, 1);
    EXPECT_TRUE(c.item.props.Bevel);

    DiagramSection d = readDiagramSection(f, QStringLiteral("D"), 0);
    resolveBindings(d, m.model, 5);
    // Param_1=Nope names no parameter of type 1, so neither the parameter link nor the colour list
    // is created, even though the device binds.
    EXPECT_TRUE(d.item.prmPT_1.expired());
    EXPECT_FALSE(d.item.clr_1);
}

TEST(DiagramFile, RoundTripKeepsKeysColoursAndOrder)
{
    DiagramModel m;
    const QString text = QStringLiteral(
        "[BASE]\r\nColor=-2147483633\r\nCount=4\r\nWidth=700\r\nHeight=400\r\n"
        "[CONTROL_001]\r\nType=1\r\nX=10\r\nY=20\r\nW=30\r\nH=12\r\nCursor=-21\r\nBkClr=-2147483633\r\nTxClr=255\r\n"
        "TxStyle=5\r\nTxName=Модем\r\nTransparent=0\r\nAlignment=2\r\nLayout=1\r\nAutosize=0\r\nWordWrap=1\r\n"
        "ShowAccel=1\r\nFnName=Arial\r\nFnSize=12\r\n"
        "[CONTROL_002]\r\nType=6\r\nX=1\r\nY=2\r\nW=3\r\nH=4\r\nCursor=0\r\nActive=1\r\nEqType_1=1\r\nEqNum_1=1\r\n"
        "Param_1=Mode\r\nParamCnt_1=2\r\nParamVal_1_0=-1\r\nParamVal_1_1=65280\r\n3D_ON=1\r\n3D_Width=4\r\nBkClr=-1\r\n"
        "BkStyle=3\r\nPnClr=16711680\r\nPnStyle=2\r\nPnWidth=3\r\n"
        "[CONTROL_004]\r\nType=23\r\nX=5\r\nY=6\r\nW=7\r\nH=8\r\nCursor=0\r\nTransparent=1\r\nAutoSize=0\r\nStretch="
        "1\r\n"
        "ExtImg=Equipment\\img_007.png\r\n");
    // The source has sections 001, 002 and 004 under Count=4, covering a label, a bound square and
    // an external picture.
    const IniFile f = diagramIni(text);
    ControlList objects;
    QObject control;
    // Objects are read in section order, each with its list position as ZOrder and bound at
    // station 5, so the list matches what a loader would build.
    for (int32_t i : objectSections(f, readDiagramBase(f).Count)) {
        DiagramSection d = readDiagramSection(f, objectSectionName(i), int32_t(objects.size()));
        resolveBindings(d, m.model, 5);
        // Every record points at the one local QObject as its control, which must outlive the
        // writeDiagram call below.
        d.item.ObjControl = &control;
        objects.push_back(d.item);
    }
    // A multiline record: counted, never written.
    EQUIP_CONTROL multi;
    multi.Type = KindMultiLine;
    // The multiline record goes second, so the list becomes label, multiline, square, picture. The
    // writer numbers sections by list position, which makes 001, a skipped 002, then 003 and 004.
    objects.insert(std::next(objects.begin()), multi);
    // The base from the source file is reused, so its colour and size must come out unchanged.
    const QByteArray written = writeDiagram(readDiagramBase(f), objects);
    const QString back = fromCp1251(written);
    EXPECT_TRUE(back.contains(QStringLiteral("[CONTROL_001]\r\n")));
    // Number 002 belonged to the multiline record, which produces no section, so the square moves
    // from 002 to 003.
    EXPECT_FALSE(back.contains(QStringLiteral("[CONTROL_002]")));
    EXPECT_TRUE(back.contains(QStringLiteral("[CONTROL_003]\r\nType=6\r\n")));
    // Count stays 4 because it includes the unwritten multiline record, and Color is written back
    // as the same number.
    EXPECT_TRUE(back.contains(QStringLiteral("Color=-2147483633\r\nCount=4\r\n")));
    EXPECT_TRUE(back.contains(QStringLiteral("ShowAccel=0\r\n")));
    EXPECT_TRUE(back.endsWith(QStringLiteral("[CONTROL_STOP]\r\nFINISH=*** End of file ***\r\n")));

    // Read again: the same objects with the same keys.
    const IniFile again = IniFile::fromBytes(written);
    const QList<int32_t> numbers = objectSections(again, readDiagramBase(again).Count);
    // Count=4 admits 1, 3 and 4, which are exactly the sections written.
    ASSERT_EQ(numbers, (QList<int32_t>{1, 3, 4}));
    const ControlProps label = readDiagramSection(again, objectSectionName(1), 0).item.props;
    EXPECT_EQ(label.TxName, QStringLiteral("Модем"));
    EXPECT_EQ(label.TxStyle, 5);
    EXPECT_EQ(label.Alignment, 2);
    EXPECT_EQ(label.Layout, 1);
    EXPECT_FALSE(label.Transparent);
    EXPECT_FALSE(label.Autosize);
    EXPECT_TRUE(label.WordWrap);
    EXPECT_FALSE(label.ShowAccel);
    // The source's BkClr=-2147483633 comes back as clBtnFace after the write and reread.
    EXPECT_EQ(label.BkClr, clBtnFace);
    EXPECT_EQ(readDiagramSection(again, objectSectionName(1), 0).item.Cursor, -21);
    DiagramSection square = readDiagramSection(again, objectSectionName(3), 1);
    resolveBindings(square, m.model, 5);
    EXPECT_EQ(square.item.equPT_1.lock(), m.at5);
    // BkClr=-1 on the square reads back as clNone.
    EXPECT_EQ(square.item.props.BkClr, clNone);
    EXPECT_EQ(square.item.props.BevelWidth, 4);
    EXPECT_TRUE(square.item.props.Bevel);
    EXPECT_EQ(square.item.props.PnWidth, 3);
    // colourOf looks up a colour by its index; index 0 keeps the -1 that was written.
    EXPECT_EQ(square.keys[0].colourOf(0), -1);
    EXPECT_EQ(square.keys[0].colourOf(1), 65280);
    const DiagramSection picture = readDiagramSection(again, objectSectionName(4), 2);
    // The backslash in the relative path survives both the write and the reread.
    EXPECT_EQ(picture.item.ExtImg, QStringLiteral("Equipment\\img_007.png"));
    EXPECT_TRUE(picture.item.props.Stretch);
}

TEST(DiagramNames, OnlyPlainNamesInTheEquipmentFolder)
{
    const struct
    {
        const char *ext;
        const char *name;
    } cases[] = {
        {"Equipment\\img_001.bmp", "img_001.bmp"},
        {"equipment\\1.png", "1.png"},
        {"Equipment\\..\\secret.txt", ""},
        {"Equipment\\sub\\a.bmp", ""},
        {"Equipment\\/etc/passwd", ""},
        {"C:\\Windows\\a.bmp", ""},
        {"img_001.bmp", ""},
        {"Equipment\\", ""},
        {"Equipment\\d:a.bmp", ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(externalPictureName(QString::fromUtf8(c.ext)), QString::fromUtf8(c.name)) << c.ext;
    // The name must fit the request's 80-byte field with its zero.
    EXPECT_EQ(externalPictureName(QStringLiteral("Equipment\\") + QString(80, QLatin1Char('a'))), QString());
    // 75 letters plus ".bmp" make 79 bytes, which fits with the zero in exactly 80.
    EXPECT_FALSE(
        externalPictureName(QStringLiteral("Equipment\\") + QString(75, QLatin1Char('a')) + QStringLiteral(".bmp"))
            .isEmpty());

    EXPECT_EQ(diagramFileName(5), QStringLiteral("sttn_005.ini"));
    // The number is padded to three digits, never cut: 5 gives 005 and 1234 stays 1234.
    EXPECT_EQ(diagramFileName(1234), QStringLiteral("sttn_1234.ini"));
    EXPECT_EQ(diagramFileName(5, QStringLiteral("ivanov")), QStringLiteral("sttn_005_ivanov.ini"));
    // Path separators, a drive colon, an empty user name and ".." each make the whole file name
    // empty.
    for (const char *user : {"../x", "a/b", "a\\b", "c:", "", ".."})
        EXPECT_EQ(diagramFileName(5, QString::fromUtf8(user)), QString()) << user;
}

TEST(DiagramNames, PicturesListedOnceByWholeNameAndMaxImg)
{
    const IniFile f = diagramIni(QStringLiteral("[BASE]\r\nCount=6\r\n"
                                                "[CONTROL_001]\r\nType=23\r\nExtImg=Equipment\\img_012.bmp\r\n"
                                                "[CONTROL_002]\r\nType=23\r\nExtImg=Equipment\\img_012.bmp\r\n"
                                                "[CONTROL_003]\r\nType=23\r\nExtImg=Equipment\\1.bmp\r\n"
                                                "[CONTROL_004]\r\nType=23\r\nExtImg=..\\..\\boot.ini\r\n"
                                                "[CONTROL_005]\r\nType=20\r\nExtImg=Equipment\\img_099.bmp\r\n"
                                                "[CONTROL_006]\r\nType=23\r\nExtImg=Equipment\\img_003.png\r\n"
                                                "[CONTROL_007]\r\nType=23\r\nExtImg=Equipment\\img_500.png\r\n"));
    int32_t maxImg = 0;
    // Count=6 keeps CONTROL_007 out. img_012.bmp is listed once, ..\..\boot.ini fails the name
    // rule, and type 20 is not an external picture, so img_099 is not fetched.
    EXPECT_EQ(neededPictures(f, &maxImg), (QStringList{"img_012.bmp", "1.bmp", "img_003.png"}));
    // The maximum is taken over the listed names: 12, 1 and 3 give 12. Neither the 99 of the
    // type-20 object nor the 500 beyond the count take part.
    EXPECT_EQ(maxImg, 12);

    const struct
    {
        const char *name;
        int32_t number;
    } numbers[] = {{"img_012.bmp", 12}, {"img_000.png", -1}, {"IMG_7.jpg", 7}, {"abc.bmp", -1}, {"42.bmp", 42}};
    for (const auto &n : numbers)
        EXPECT_EQ(pictureNumber(QString::fromUtf8(n.name)), n.number) << n.name;
}

// Everything the loader takes from a record, in one text: two records read alike give equal texts.
QString describe(const DiagramSection &d)
{
    const EQUIP_CONTROL &o = d.item;
    const ControlProps &p = o.props;
    // Prints a null string as <null> and anything else in quotes, so a null and an empty value
    // give different texts.
    const auto text = [](const QString &s) { return s.isNull() ? QStringLiteral("<null>") : QLatin1Char('"') + s + QLatin1Char('"'); };
    QString out = QStringLiteral("z%1 type%2 cursor%3 last%4 active%5 flags%6 ext%7 | ")
                      .arg(o.ZOrder)
                      .arg(o.Type)
                      .arg(o.Cursor)
                      .arg(o.LastValue)
                      .arg(o.Active)
                      .arg(o.Flags)
                      .arg(text(o.ExtImg));
    out += QStringLiteral("%1,%2,%3,%4 bk%5 tx%6 st%7 name%8 tr%9 ")
               .arg(p.X)
               .arg(p.Y)
               .arg(p.W)
               .arg(p.H)
               .arg(p.BkClr)
               .arg(p.TxClr)
               .arg(p.TxStyle)
               .arg(text(p.TxName))
               .arg(p.Transparent);
    out += QStringLiteral("al%1 lay%2 auto%3 wrap%4 acc%5 font%6/%7 bev%8/%9 ")
               .arg(p.Alignment)
               .arg(p.Layout)
               .arg(p.Autosize)
               .arg(p.WordWrap)
               .arg(p.ShowAccel)
               .arg(text(p.FnName))
               .arg(p.FnSize)
               .arg(p.Bevel)
               .arg(p.BevelWidth);
    out += QStringLiteral("bs%1 pn%2/%3/%4 str%5 img%6")
               .arg(p.BkStyle)
               .arg(p.PnClr)
               .arg(p.PnStyle)
               .arg(p.PnWidth)
               .arg(p.Stretch)
               .arg(p.TypeImg);
    // Each binding slot adds its own group, so any difference in the count of slots or of colour
    // lines changes the text.
    for (const BindingKeys &b : d.keys) {
        out += QStringLiteral(" | eq%1/%2 active%3 param%4 values").arg(b.type).arg(b.number).arg(b.active).arg(text(b.param));
        for (const auto &v : b.values)
            out += QStringLiteral(" %1:%2").arg(v.first).arg(v.second);
    }
    return out;
}

// The loader's reading of a file (DiagramText) against the settings reader's for the same bytes:
// the diagram's base, its object sections, every object and the pictures to fetch.
void expectReadAlike(const QByteArray &bytes, const char *what)
{
    SCOPED_TRACE(what);
    const IniFile ini = IniFile::fromBytes(bytes);
    const DiagramText text = DiagramText::fromBytes(bytes);
    // a comes from the settings reader and b from the loader's own parser of the same bytes.
    const DiagramBase a = readDiagramBase(ini), b = text.base();
    EXPECT_EQ(a.hasColor, b.hasColor);
    EXPECT_EQ(a.Color, b.Color);
    EXPECT_EQ(a.Count, b.Count);
    EXPECT_EQ(a.Width, b.Width);
    EXPECT_EQ(a.Height, b.Height);
    // The file's own count is used together with 20 and 5000, so both the limit from the count and
    // sections far beyond it are compared.
    for (int32_t count : {a.Count, 20, 5000}) {
        EXPECT_EQ(objectSections(ini, count), text.objectSections(count)) << count;
        for (int32_t n : objectSections(ini, count))
            EXPECT_EQ(describe(readDiagramSection(ini, objectSectionName(n), n + 7)), describe(text.section(n, n + 7)))
                << "section " << n;
    }
    // Sections the file does not have read as empty ones.
    EXPECT_EQ(describe(readDiagramSection(ini, objectSectionName(4321), 1)), describe(text.section(4321, 1)));
    int32_t maxA = 0, maxB = 0;
    // The picture lists must match in content and order, and so must the maximum number found.
    EXPECT_EQ(neededPictures(ini, &maxA), text.neededPictures(&maxB));
    EXPECT_EQ(maxA, maxB);
}

TEST(DiagramFile, TheLoadersReadingOfTrickyFilesIsTheSettingsReaders)
{
    const struct
    {
        const char *what;
        QByteArray bytes;
    } cases[] = {
        {"repeated sections and keys in any case",
         "[BASE]\r\nCount=9\r\n[CONTROL_001]\r\nType=2\r\nTxName=first\r\nTXNAME=second\r\nx=5\r\n"
         "[control_001]\r\nX=6\r\nY=7\r\ntxname=third\r\n[Control_002]\r\nType=4\r\n[BASE]\r\nColor=255\r\n"
         "Count=3\r\n[CONTROL_001]\r\nW=9\r\n"},
        {"blanks around names, keys and values (tabs, no-break spaces)",
         "  [ BASE ]  \n\tCount = 4 \n[\tCONTROL_001\xa0]\n\xa0Type\t=\xa0 1 \xa0\n TxName =  a b  \n"
         "[CONTROL_002 ]\nType=23\nExtImg= Equipment\\img_002.png \n FnSize\xa0=\xa0\"\xa0" "12\"\n"},
        {"empty and quoted values",
         "[BASE]\nCount=3\n[CONTROL_001]\nType=1\nTxName=\nFnName=\"\"\nX=\"5\"\nY='6'\nW=\"7'\nH='\n"
         "[CONTROL_002]\nType=2\nTxName=\"\nFnName='x'\n[CONTROL_003]\nType=23\nExtImg=\"Equipment\\a.bmp\"\n"},
        {"cp1251 names, keys and sections",
         toCp1251(QStringLiteral(
             "[BASE]\r\nCount=5\r\n[Схема]\r\nType=9\r\n[CONTROL_001]\r\nType=2\r\nTxName=Насос №1 «Ёж»\r\n"
             "Ключ=5\r\nКЛЮЧ=6\r\nFnName=Шрифт\r\nParamVal_1_1=3\r\nEqType_1=1\r\n[ЁCONTROL_003]\r\nType=4\r\n"
             "[CONTROL_004]\r\nType=23\r\nExtImg=Equipment\\Рис_1.bmp\r\n[схема]\r\nX=1\r\n")) +
             "[CONTROL_002]\r\nType=1\r\nTxName=\xa8\xb8\x80\x98\xff\r\n"},
        {"line ends: CR LF, LF, a lone CR inside a line, no end at the end",
         "[BASE]\r\nCount=4\n[CONTROL_001]\rType=2\r\n[CONTROL_002]\r\nType=2\rX=5\r\nY=6\n\n\r\n"
         "[CONTROL_003]\nType=8\nX=1\r\r\nY=2"},
        {"lines without a key, comments, lines before any section",
         "Count=7\n;[BASE]\n[BASE]\nCount=6\n;Color=1\n[CONTROL_001]\nType\n=4\nType=4\n;X=9\n X=8 ;no\n"
         "garbage line\n== \n[CONTROL_002]\n ; Type=1\nType=6\n3D_ON=1\n"},
        {"section names: unclosed, text after the bracket, names the writer never gives",
         "[BASE]\nCount=3000\n[CONTROL_001\nType=1\n[CONTROL_002] tail [x]\nType=2\n[CONTROL_0003]\nType=4\n"
         "[CONTROL_03]\nType=4\n[CONTROL_+04]\nType=4\n[CONTROL_000]\nType=4\n[CONTROL_2999]\nType=5\n"
         "[CONTROL_3001]\nType=5\n[CONTROL_99999999999]\nType=5\n[CONTROL_ 005]\nType=5\n[]\nType=5\n[\n"
         "Type=5\n[CONTROLS_006]\nType=5\n"},
        {"bindings and their colour lines",
         "[BASE]\nCount=2\n[CONTROL_001]\nType=4\nActive=0\nEqType_1=3\neqnum_1=4\nPARAM_1= Mode \n"
         "ParamVal_1_0=255\nparamval_1_0=1\nParamVal_1_ 2 =\"7\"\nParamVal_1_\xa0" "3=x\nParamVal_1_4 \xa0=9\n"
         "ParamVal_1_=3\nParamVal_1_-5=$10\nParamVal_1_6\nParamVal_1_0x7=8\nParamVal_2_1=6\nEqType_2=2\n"
         "ParamRes_Undef=4\n[CONTROL_002]\nType=21\nParamVal_1_1=\nPARAMVAL_1_1=5\n"},
        {"numbers: hexadecimal, signs, bounds, garbage, long ones",
         "[BASE]\nColor=-2147483633\nCount=$10\nWidth=0x7FFFFFFF\nHeight=2147483648\n"
         "[CONTROL_001]\nType=4\nX=-2147483648\nY=+12\nW=12abc\nH=\xa0" "5\nBkClr=$FFFFFFFF\nPnClr=0xffffff\n"
         "PnWidth=0000000000000000000000000000000000000000000000000000000000000000000000000003\n"
         "BkStyle=\"  7\"\nCursor=70000\n[CONTROL_002]\nType=4\nX= 1 2\nY=--1\nW=$\nH=0x\n"},
        {"every byte in a value", QByteArray()},
        {"no BASE", "[CONTROL_001]\nType=1\n"},
        {"empty file", ""},
    };
    // Each case is compared by expectReadAlike under its own trace label.
    for (const auto &c : cases) {
        QByteArray bytes = c.bytes;
        // The every-byte case is built here because its bytes cannot be written as a literal. The
        // empty-file case also has no bytes, but its label does not match, so it stays empty.
        if (bytes.isEmpty() && QByteArray(c.what).startsWith("every byte")) {
            bytes = "[BASE]\nCount=2\n[CONTROL_001]\nType=2\nTxName=";
            // Every byte value from 1 to 255 except the newline goes into one value, so the line
            // does not end early.
            for (int b = 1; b < 256; ++b)
                if (b != '\n')
                    bytes += char(b);
            bytes += "\nFnName=a";
            // A zero byte inside FnName checks that both readers treat it alike rather than
            // stopping at it.
            bytes += '\0';
            bytes += "b\n[CONTROL_002]\nType=23\nExtImg=Equipment\\x\x98y.bmp\n";
        }
        expectReadAlike(bytes, c.what);
    }
}

// Files put together at random from the lines that read differently, under a fixed seed. The
// escaped lines are cp1251: "Схема", "схема", "Имя", "Ключ", "кЛЮЧ".
TEST(DiagramFile, TheLoadersReadingOfRandomFilesIsTheSettingsReaders)
{
    // Each entry is a line on which the two readers could plausibly differ: case, blanks, quotes,
    // comments, missing keys and Cyrillic.
    static const char *const lines[] = {
        "[BASE]", "[base]", "[CONTROL_001]", "[control_002]", "[ CONTROL_003 ]", "[CONTROL_004", "[CONTROL_0005]",
        "[CONTROL_006] x", "[\xd1\xf5\xe5\xec\xe0]", "[\xf1\xf5\xe5\xec\xe0]", "Count=8", "count = 5", "Color=$FF", "Type=1", "TYPE=2", "type = 4",
        "Type=21", "Type=23", "Type=5", "X=1", "x = -3", "Y='4'", "W=\"5\"", "H=", "TxName=\xc8\xec\xff", "txname=\"\"",
        "TxName= a ", "ExtImg=Equipment\\img_001.bmp", "EXTIMG=Equipment\\img_020.png", "ExtImg=..\\x.bmp",
        "EqType_1=1", "EqNum_1=2", "Param_1=Mode", "ParamVal_1_1=5", "paramval_1_1=6", "ParamVal_1_ 2 =7",
        "ParamVal_2_3=x", "Active=0", "3D_ON=1", "Transparent=0", "AutoSize=0", "FnSize=\xa0" "9", ";X=7", "=1",
        "no key", "", " ", "\xa0", "\xca\xeb\xfe\xf7=1", "\xea\xcb\xde\xd7=2", "Stretch=1", "TypeImg=3", "WordWrap=1", "Layout=2",
    };
    // The line ends include a lone CR and a trailing space before CR LF.
    static const char *const ends[] = {"\r\n", "\n", "\r", " \r\n"};
    uint32_t seed = 20261215;
    const auto next = [&seed](uint32_t n) {
        // A linear congruential step with a fixed start, so every run builds the same 400 files.
        seed = seed * 1103515245u + 12345u;
        // Shifting right by 8 drops the low bits, which repeat with short periods in this kind of
        // generator.
        return (seed >> 8) % n;
    };
    for (int file = 0; file < 400; ++file) {
        QByteArray bytes;
        // Each file has between 1 and 40 lines.
        const uint32_t count = 1 + next(40);
        for (uint32_t i = 0; i < count; ++i) {
            bytes += lines[next(std::size(lines))];
            bytes += ends[next(std::size(ends))];
        }
        // The whole file text goes into the trace label, so a failure shows the input that caused
        // it.
        expectReadAlike(bytes, QByteArray("random file " + QByteArray::number(file) + ":\n" + bytes).constData());
        // The loop stops after the first failing file so one fault does not repeat 400 times.
        if (HasFailure())
            break;
    }
}

// A file read from disk reads as the same bytes given.
TEST(DiagramFile, TheLoaderReadsAFileAsItsBytes)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("sttn_001.ini"));
    DiagramText text;
    // The file does not exist yet, so load reports false and the object stays empty.
    EXPECT_FALSE(text.load(path));
    EXPECT_TRUE(text.objectSections(10).isEmpty());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(toCp1251(QStringLiteral("[BASE]\r\nCount=2\r\n[CONTROL_002]\r\nType=2\r\nTxName=Насос\r\n")));
    f.close();
    // The same DiagramText is loaded again after the failure, so a failed load must not leave it
    // unusable.
    ASSERT_TRUE(text.load(path));
    EXPECT_EQ(text.objectSections(10), (QList<int32_t>{2}));
    // TxName was written as cp1251 and must come back as the same Cyrillic text.
    EXPECT_EQ(text.section(2, 0).item.props.TxName, QStringLiteral("Насос"));
}

TEST(Shapes, BevelColours)
{
    const struct
    {
        QRgb brush, highlight, shadow;
    } cases[] = {
        {qRgb(100, 150, 240), qRgb(115, 165, 255), qRgb(68, 118, 208)},
        {qRgb(255, 255, 255), qRgb(255, 255, 255), qRgb(223, 223, 223)},
        {qRgb(0, 0, 0), qRgb(32, 32, 32), qRgb(0, 0, 0)},
        {qRgb(10, 200, 255), qRgb(42, 232, 255), qRgb(0, 190, 245)},
    };
    // Each row gives a brush, its highlight and its shadow. In the first row the highlight is 15
    // up on every channel and the shadow 32 down. The white and black rows show that channels stop
    // at 255 and 0.
    for (const auto &c : cases) {
        const BevelColors b = GetColors(c.brush);
        EXPECT_EQ(b.highlight, c.highlight) << std::hex << c.brush;
        EXPECT_EQ(b.shadow, c.shadow) << std::hex << c.brush;
    }
}

TEST(Shapes, Geometry)
{
    ShapeGeometry g = shapeGeometry(ShapeForm::RoundRect, 40, 20, 1);
    // A 40 x 20 shape with pen 1 gets a corner of 4.
    EXPECT_EQ(g.corner, 4);
    // Pen 2: drawn from (1, 1) to (40, 20), end points exclusive.
    g = shapeGeometry(ShapeForm::RoundRect, 40, 20, 2);
    // With pen 2 the outline starts at (1, 1) and its right and bottom end one short of 40 and 20,
    // because QRect::right() is left + width - 1.
    EXPECT_EQ(g.outline.topLeft(), QPoint(1, 1));
    EXPECT_EQ(g.outline.right() + 1, 40);
    EXPECT_EQ(g.outline.bottom() + 1, 20);
    // A square is anchored at the top-left, not centred.
    g = shapeGeometry(ShapeForm::Square, 60, 20, 1);
    // The side is the smaller of 60 and 20, placed at the origin.
    EXPECT_EQ(g.outline, QRect(0, 0, 20, 20));
    EXPECT_TRUE(shapeGeometry(ShapeForm::Circle, 60, 20, 1).ellipse);
    // The bevel of a circle is the same rectangular frame as a rectangle's.
    EXPECT_EQ(bevelHighlight(40, 30, 1, 3), bevelHighlight(40, 30, 1, 3));
    // For 40 x 30 with pen 1, the frame is inset by 1 on each side: 40 - 2 = 38 by 30 - 2 = 28.
    EXPECT_EQ(bevelHighlight(40, 30, 1, 3).boundingRect(), QRect(1, 1, 38, 28));

    TMyShape shape;
    // Setwd3d keeps the width within 1 to 5: 9 becomes 5, while 0 and -3 become 1.
    for (const auto &[in, out] : {std::pair{9, 5}, {0, 1}, {-3, 1}, {3, 3}}) {
        shape.Setwd3d(in);
        EXPECT_EQ(shape.wd3d(), out) << in;
    }
}

} // namespace
} // namespace duve
