#pragma once
// The time interval dialog: a begin and an end time of day (hh:mm, UTC) and, when several days are
// loaded, the day of each. It hands the window back only when the end lies after the begin.

#include "telemetry/diagtools.h"

#include <QDate>
#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;

namespace duve {

// Day up-down beside a date field: a position within a range, stepped by its two arrows.
class DayUpDown : public QWidget
{
    Q_OBJECT
public:
    explicit DayUpDown(QWidget *parent = nullptr);
    int Position = 0;
    int Min = 0;
    int Max = 0;
    QToolButton *upBtn = nullptr;
    QToolButton *downBtn = nullptr;
signals:
    void stepped(bool up);
};

class TManualTimeFrm : public QDialog
{
    Q_OBJECT
public:
    // first: the first loaded day; begin and end: the window in seconds from its 00:00 UTC.
    TManualTimeFrm(QWidget *owner, const QDate &first, int dayCount, int32_t *begin, int32_t *end);

    // Shows the dialog modally; true with the chosen window in begin and end.
    static bool choose(QWidget *owner, const QDate &first, int dayCount, int32_t &begin, int32_t &end);

    void FormShow();
    void BeginMskEdtChange();
    void EndMskEdtChange();
    void BegDateUpDnClick(bool up);
    void EndDateUpDnClick(bool up);
    void ApplyBtnClick();

    QLineEdit *BegDateEdt = nullptr;
    QLineEdit *EndDateEdt = nullptr;
    DayUpDown *BegDateUpDn = nullptr;
    DayUpDown *EndDateUpDn = nullptr;
    QLineEdit *BeginMskEdt = nullptr;
    QLineEdit *EndMskEdt = nullptr;
    QPushButton *ApplyBtn = nullptr;
    QPushButton *QuitBtn = nullptr;

private:
    void checkField(QLineEdit *field);
    void showDates();

    QDate m_first;
    int m_days = 1;
    int32_t m_begin = 0;
    int32_t m_end = kDaySeconds;
    int32_t *m_beginPtr = nullptr;
    int32_t *m_endPtr = nullptr;
};

} // namespace duve
