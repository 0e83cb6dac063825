// The control sections a type's parameters name: which parameters each command sets.

#include "model/inifile.h"
#include "model/typecontrols.h"

#include <gtest/gtest.h>

using namespace duve;

namespace {

// Every case appends its own [C_12] body to this text: four BASE parameters, Param_2 a table
// reference written with the & prefix, and a control section only for parameter 1, numbered 12.
const QString kBase = QStringLiteral("[BASE]\n"
                                     "Struct=0.0.4.0.0.0\n"
                                     "Param_1=Mode\n"
                                     "Param_2=&Table\n"
                                     "Param_3=Flags\n"
                                     "Param_4=Level\n"
                                     "Control_1=12\n");

TEST(TypeControls, MembersAreTheBaseParametersTheSectionNames)
{
    struct Case
    {
        const char *name;
        QString section;
        QStringList members;
    };
    // In the second case Param_2=3.5 names bit 5 of parameter 3, Flags, and so yields the bit
    // parameter Flags_5, while Param_3=2 yields the table key Table with its & dropped.
    const QList<Case> cases = {
        {"single value", QStringLiteral("Name=Mode\n"), {}},
        {"members by number, a bit as its bit parameter, the table key without its prefix",
         QStringLiteral("Param_1=4\nParam_2=3.5\nParam_3=2\n"),
         {QStringLiteral("Level"), QStringLiteral("Flags_5"), QStringLiteral("Table")}},
        {"the numbered lines end at the first gap", QStringLiteral("Param_1=1\nParam_3=4\n"), {QStringLiteral("Mode")}},
        {"a Struct bounds them and gaps are skipped",
         QStringLiteral("Struct=0.0.3\nParam_1=1\nParam_3=4\nParam_4=3\n"),
         {QStringLiteral("Mode"), QStringLiteral("Level")}},
        {"unreadable references and numbers outside BASE name nothing",
         QStringLiteral("Param_1=x\nParam_2=9\nParam_3=1.b\nParam_4=4\n"),
         {QStringLiteral("Level")}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case parses a fresh file, so no section body carries over into the next case.
        const IniFile ini = IniFile::fromBytes((kBase + QStringLiteral("[C_12]\n") + c.section).toUtf8());
        const TypeControls controls = readTypeControls(ini);
        const ParamControl *mode = controls.find(QStringLiteral("Mode"));
        ASSERT_NE(mode, nullptr);
        EXPECT_EQ(mode->section, 12);
        EXPECT_EQ(mode->members, c.members);
        // Level is a BASE parameter but has no Control_4 line, so it gets no control of its own
        // even when C_12 lists it as a member.
        EXPECT_EQ(controls.find(QStringLiteral("Level")), nullptr) << "no Control_4";
    }
}

TEST(TypeControls, ParametersWithoutASectionHaveNoControl)
{
    // The section's Name is given as raw bytes that are not UTF-8, so the last check tests how the
    // reader decodes such text.
    const IniFile ini = IniFile::fromBytes((kBase + QStringLiteral("Control_3=30\nControl_9=12\n[C_12]\n")).toUtf8() +
                                           QByteArray("Name=\xD0\xE5\xE6\xE8\xEC\n"));
    const TypeControls controls = readTypeControls(ini);
    EXPECT_EQ(controls.find(QStringLiteral("Flags")), nullptr) << "Control_3 names no section";
    // Control_3 points at a section that is not in the file, and Control_9 is above the four BASE
    // parameters, so only Mode is left with an entry.
    EXPECT_EQ(controls.byKey.size(), 1) << "Control_9 is beyond the Struct";
    EXPECT_EQ(controls.find(QStringLiteral("Mode"))->name, QStringLiteral("Режим"));
}

TEST(TypeControls, ReadFromTheTypesDescriptionFile)
{
    const auto controls = loadTypeControls(QStringLiteral(DUVE_TEST_DATA "/model"), 5);
    const ParamControl *mode = controls->find(QStringLiteral("Mode"));
    ASSERT_NE(mode, nullptr);
    EXPECT_EQ(mode->name, QStringLiteral("Сменить режим"));
    EXPECT_EQ(mode->members, (QStringList{QStringLiteral("Mode"), QStringLiteral("Status_1")}));
    EXPECT_EQ(controls->find(QStringLiteral("Level")), nullptr) << "C_99 does not exist";
    // An unknown type number still yields an object, only an empty one, so callers can dereference
    // the result without a null check.
    EXPECT_TRUE(loadTypeControls(QStringLiteral(DUVE_TEST_DATA "/model"), 404)->byKey.isEmpty());
}

} // namespace
