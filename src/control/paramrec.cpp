/*
 * Writes a device-state recording. StateRecording owns one QFile: open replaces any earlier file,
 * and each write converts the text to cp1251, writes it and flushes it. The first failure latches
 * good() false and keeps the error text until the next open. The free functions build the file
 * name, the block header and the tail of each row's line.
 */
#include "control/paramrec.h"

#include "control/paramview.h"
#include "platform/cp1251.h"

namespace duve {

bool StateRecording::open(const QString &path, QString *error)
{
    // Any earlier file is closed first, so a failed open leaves no file open.
    close();
    auto file = std::make_unique<QFile>(path);
    if (!file->open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        if (error)
            *error = file->errorString();
        return false;
    }
    // The file is kept only once it has opened, and the earlier error is dropped.
    m_file = std::move(file);
    m_good = true;
    m_error.clear();
    return true;
}

void StateRecording::close()
{
    if (m_file) {
        m_file->close();
        m_file.reset();
    }
    m_good = false;
}

bool StateRecording::write(const QString &text)
{
    if (!good())
        return false;
    const QByteArray bytes = toCp1251(text);
    // A short write or a failed flush turns good() false. Later writes then return false at once
    // until the file is reopened.
    if (m_file->write(bytes) != bytes.size() || !m_file->flush()) {
        m_good = false;
        m_error = m_file->errorString();
        return false;
    }
    return true;
}

QString recordingFileName(const QDate &startDate, const EquipObject &object)
{
    // Month 3, day 5, station 2, type 7, number 1 give "m03_d05_S02_T007_N01.txt".
    return QString::asprintf("m%02d_d%02d_S%02d_T%03d_N%02d", startDate.month(), startDate.day(), object.Station,
                             object.TypeEQ, object.Number) +
           QStringLiteral(".txt");
}

QString recordBlockHeader(const QString &caption)
{
    return QStringLiteral("\r\n**********************\r\n") + caption + QStringLiteral("\r\n");
}

QString recordRowText(const PrmValue *slot, const PrmBuffer *value, const QString &shown, bool edited, QChar separator)
{
    // Without a slot the change tag is left out.
    const QString change = slot ? QStringLiteral("[change=%1]").arg(slot->changed) : QString();
    // An edited row is written as unknown even when it has a value.
    if (edited)
        return QStringLiteral("[unknown]") + change + QStringLiteral("\r\n");
    if (!slot || !value)
        return QStringLiteral("[value empty]") + change + QStringLiteral("\r\n");
    // For a string value the raw column repeats the shown text; other letters go through
    // prmRawText. A raw "123" shown as "12.3 V" gives "123\t12.3 V [change=…]\r\n".
    const QString raw = value->letter() == 'S' ? shown : prmRawText(*value, separator);
    return raw + QLatin1Char('\t') + shown + QLatin1Char(' ') + change + QStringLiteral("\r\n");
}

} // namespace duve
