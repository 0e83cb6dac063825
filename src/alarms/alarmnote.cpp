/*
 * Builds the note text shown in place of an alarm's raw description. MakeAlarmNote picks one of
 * three forms: the names of the linked parameter's values when it has named values, four labelled
 * values with units when the event has no note template, or the template with its %s markers
 * filled from the description. The first two forms end with the raw description in brackets.
 * alarmDescriptionText falls back to the raw description when no note is wanted or none can be
 * made.
 */
#include "alarms/alarmnote.h"

#include "transport/messages.h"

#include <QLocale>
#include <cmath>

namespace duve {

namespace {

// 12.000 becomes 12.0; 12.50 stays.
QString trimZeros(QString token)
{
    // One character is chopped at a time while the token has a separator and ends in two zeros:
    // 12.000 gives 12.00, then 12.0, which stops; 1000 has no separator and stays.
    while (token.size() >= 3 && (token.contains(u'.') || token.contains(u',')) && token.endsWith(QStringLiteral("00")))
        token.chop(1);
    return token;
}

bool enumeratedNote(const QString &d, const TParameter &p, QString &text)
{
    // Everything after the first blank must parse as one integer, so a third token makes the note
    // fail.
    const qsizetype blank = d.indexOf(u' ');
    if (blank < 0)
        return false;
    bool okNew = false;
    bool okPrev = false;
    const int newValue = d.left(blank).toInt(&okNew);
    const int prevValue = d.mid(blank + 1).toInt(&okPrev);
    if (!okNew || !okPrev)
        return false;
    QString newText = msgText(MsgId::sAlertNoteNew);
    QString prevText = msgText(MsgId::sAlertNoteLst);
    bool newFound = false;
    bool prevFound = false;
    // Example: d "3 1" with named values 1 Off and 3 On gives the new caption plus On, the
    // previous caption plus Off, then " [3 1]". An unmatched value shows as undef.[n].
    for (const TParameterValue &v : *p.namedValues) {
        if (v.value == newValue) {
            newText += v.name;
            newFound = true;
        }
        if (v.value == prevValue) {
            prevText += v.name;
            prevFound = true;
        }
        if (newFound && prevFound)
            break;
    }
    if (!newFound)
        newText += QStringLiteral("undef.[%1]").arg(newValue);
    if (!prevFound)
        prevText += QStringLiteral("undef.[%1]").arg(prevValue);
    text = newText + prevText + QStringLiteral(" [") + d + u']';
    return true;
}

bool fourNumbersNote(const QString &d, const TParameter *p, QString &text,
                     const std::function<void(const QString &)> &log)
{
    if (d.count(u' ') != 3)
        return false;
    const QStringList tokens = d.split(u' ');
    // Example: decimals 2 turns 1250 into 12.50; types D and F, or no parameter, leave tokens
    // unscaled.
    const bool scale = p && p->decimals > 0 && p->valueType != 'D' && p->valueType != 'F';
    static const char *const labels[4] = {nullptr, " Было: ", " Min: ", " Max: "};
    QString note;
    for (int i = 0; i < 4; ++i) {
        QString token = trimZeros(tokens[i]);
        if (scale) {
            bool ok = false;
            const double value = QLocale::c().toDouble(token, &ok);
            if (ok) {
                const float scaled = float(value) / std::pow(10.0f, float(p->decimals));
                token = QString::number(double(scaled), 'f', p->decimals);
            } else if (log) {
                log((i < 3 ? QStringLiteral("TMainFrm::MakeAlarmNote - Error INT(precision) > FLOAT: ")
                           : QStringLiteral("TMainFrm::MakeAlarmNote - Error INT(precision) to FLOAT: ")) +
                    QStringLiteral("'%1' is not a number").arg(token));
            }
        }
        note += (i == 0 ? msgText(MsgId::sAlertNoteNew) : QString::fromUtf8(labels[i])) + token;
        if (p)
            note += u' ' + p->unit;
    }
    text = note + QStringLiteral(" [") + d + u']';
    return true;
}

QString templateNote(const QString &t, const QString &d)
{
    QString note;
    qsizetype from = 0;
    qsizetype rest = 0; // the part of d not used yet
    for (;;) {
        // Each %s takes the next blank-separated token of d with its trailing blank, or nothing
        // once d runs out; the unused rest of d follows the template's tail. Example: t "T=%s C",
        // d "25 hot" gives "T=25  Chot".
        const qsizetype at = t.indexOf(QStringLiteral("%s"), from);
        if (at < 0)
            break;
        note += t.mid(from, at - from);
        // The next blank-separated token, with its trailing blank; the last has none.
        if (rest < d.size()) {
            const qsizetype blank = d.indexOf(u' ', rest);
            const qsizetype end = blank < 0 ? d.size() : blank + 1;
            note += d.mid(rest, end - rest);
            rest = end;
        }
        from = at + 2;
    }
    note += t.mid(from);
    note += d.mid(rest);
    return note;
}

} // namespace

bool MakeAlarmNote(const ALARM_DATA *alarm, QString &text, const std::function<void(const QString &)> &log)
{
    if (!alarm)
        return false;
    text.clear();
    const TypeAlarm *event = alarm->eventPT();
    const QString &d = alarm->Alarm.alarmdesc;
    const ParameterPtr p = event ? event->param.lock() : nullptr;
    // Named values win over the other two forms; an empty named-value list falls through to them.
    if (p && p->namedValues && !p->namedValues->isEmpty())
        return enumeratedNote(d, *p, text);
    if (!event)
        return false;
    if (event->note.isEmpty()) {
        // Without a template the description must hold exactly four values, else no note is made.
        if (!fourNumbersNote(d, p.get(), text, log)) {
            text.clear();
            return false;
        }
        return true;
    }
    text = templateNote(event->note, d);
    return true;
}

bool wantsAlarmNote(const ALARM_DATA &alarm)
{
    const TypeAlarm *event = alarm.eventPT();
    return event && (event->noteFlag != 0 || !event->note.isEmpty());
}

QString alarmDescriptionText(const ALARM_DATA &alarm, const std::function<void(const QString &)> &log)
{
    QString note;
    if (wantsAlarmNote(alarm) && MakeAlarmNote(&alarm, note, log))
        return note;
    return alarm.Alarm.alarmdesc;
}

} // namespace duve
