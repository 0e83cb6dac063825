#pragma once
// Recording of a device's state to a text file: cp1251 text, every line ending in CR LF.

#include "model/objtypes.h"

#include <QDate>
#include <QFile>
#include <QString>
#include <memory>

namespace duve {

class StateRecording
{
public:
    // Creates or replaces the file. False, with the reason, when it cannot be created.
    bool open(const QString &path, QString *error = nullptr);
    void close();
    bool isOpen() const { return m_file != nullptr; }
    // The file is open and no write has failed.
    bool good() const { return m_file && m_good; }
    // Appends the text as cp1251 and flushes it; false (and no longer good) when it failed.
    bool write(const QString &text);
    QString fileName() const { return m_file ? m_file->fileName() : QString(); }
    QString errorString() const { return m_error; }

private:
    std::unique_ptr<QFile> m_file;
    bool m_good = false;
    QString m_error;
};

// "m%02d_d%02d_S%02d_T%03d_N%02d.txt" of the start date and the object.
QString recordingFileName(const QDate &startDate, const EquipObject &object);

// The opening of a refresh block: a line of asterisks, then the caption.
QString recordBlockHeader(const QString &caption);

// The end of a row's line after its name and tab. value null: the row has no value; edited: the
// operator is editing the row and the refresh left it.
QString recordRowText(const PrmValue *slot, const PrmBuffer *value, const QString &shown, bool edited, QChar separator);

} // namespace duve
