#pragma once
// Readers of the equipment type description files "T%03d.equipment" and the value cells built from
// what they describe.

#include "model/objtypes.h"

#include <QString>

namespace duve {

class IniFile;

// The main section of a type file.
inline const QString kTypeBaseSection = QStringLiteral("BASE");

// An offset or length of a type file as the frames keep it: clamped to 0 .. INT32_MAX.
int32_t clampOffset(int64_t v);
// A key without its leading '-' and '+' marks.
QString stripSigns(const QString &s);

// "T%03d.equipment" of the type number.
QString typeFileName(int32_t typeNum);

// TPropertyLoadThread::ReadTypeFile: reads the type's file from the model's equipment folder into
// the type. A missing file reads as empty. The loader thread calls it for every type.
void ReadTypeFile(NetworkModel &model, ObjectType &type);
// The same on an already loaded file (tests, fuzzing).
void ReadTypeFile(NetworkModel &model, ObjectType &type, const IniFile &ini);

// TMainFrm::LoadTypeFile: the reduced reading of a group type's file.
void LoadTypeFile(NetworkModel &model, ObjectType &type);
void LoadTypeFile(NetworkModel &model, ObjectType &type, const IniFile &ini);

// TMainFrm::AddTmiParameter: lists a charted parameter of the type and of its group type two
// levels down the type tree. False when the parameter is null.
bool AddTmiParameter(NetworkModel &model, const ParameterPtr &param, ObjectType &type);

// TMainFrm::CreateParamValues: rebuilds the object's value cells from the type's parameters.
void CreateParamValues(NetworkModel &model, EquipObject &object, const ObjectType &type);

// Reads the "Client_View" text lines into string parameters; with lookup, a line already in the
// type is updated in place instead of added again.
void readClientLines(ObjectType &type, const IniFile &ini, bool lookup);

// The chart title of a charted parameter: the frame's "Title_<j>" without leading signs, or, when the
// frame gives none, the parameter's own name, so that its series has points and a legend label.
QString chartTitleOf(const QString &frameTitle, const TParameter &param);

// Adds the items of a parameter in a frame: the parameter itself and, for a bit-pack base, the bit
// parameters after it in the list that share its key as prefix.
void addFrameItems(KadrTMI &frame, const ParameterList &list, const ParameterPtr &p, int32_t offset);

} // namespace duve
