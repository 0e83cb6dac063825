/*
 * Builds and runs the time interval dialog. The constructor copies the caller's begin and end,
 * lays out a begin row and an end row, each with a date field, a day up-down and an hh:mm field,
 * then wires the handlers and calls FormShow, which takes the ranges, positions and texts from
 * manualTimeView. Every edit of a time field passes through checkField. Each day arrow moves its
 * position only within the loaded days and the other row's day. ApplyBtnClick writes the window
 * out only when manualTimeChoice finds it valid, and choose runs the dialog on copies of the
 * caller's values.
 */
#include "telemetry/ui/manualtm.h"

#include "platform/msgbox.h"
#include "transport/messages.h"

#include <QApplication>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace duve {

// Position, Min and Max are plain fields that the widget itself neither changes nor checks; it
// only emits stepped, with true for the up arrow.
DayUpDown::DayUpDown(QWidget *parent) : QWidget(parent)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    upBtn = new QToolButton(this);
    upBtn->setObjectName(QStringLiteral("UpBtn"));
    upBtn->setArrowType(Qt::UpArrow);
    upBtn->setFixedSize(16, 11);
    downBtn = new QToolButton(this);
    downBtn->setObjectName(QStringLiteral("DownBtn"));
    downBtn->setArrowType(Qt::DownArrow);
    downBtn->setFixedSize(16, 11);
    layout->addWidget(upBtn);
    layout->addWidget(downBtn);
    connect(upBtn, &QToolButton::clicked, this, [this] { emit stepped(true); });
    connect(downBtn, &QToolButton::clicked, this, [this] { emit stepped(false); });
}

TManualTimeFrm::TManualTimeFrm(QWidget *owner, const QDate &first, int dayCount, int32_t *begin, int32_t *end)
    : QDialog(owner), m_first(first), m_days(dayCount), m_beginPtr(begin), m_endPtr(end)
{
    setObjectName(QStringLiteral("ManualTimeFrm"));
    setWindowTitle(QStringLiteral("Выбор интервала времени"));
    setWindowFlags(Qt::Dialog | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint | Qt::WindowStaysOnTopHint);
    // A null begin or end leaves the member default, 0 or kDaySeconds; FormShow then shows 00:00
    // or 24:00 for that side, and Apply does nothing.
    if (begin)
        m_begin = *begin;
    if (end)
        m_end = *end;

    auto *layout = new QVBoxLayout(this);
    auto *group = new QGroupBox(QStringLiteral("Интервал времени"), this);
    group->setObjectName(QStringLiteral("TimeGroupBox"));
    auto *grid = new QGridLayout(group);
    const auto dateEdit = [group](const char *name) {
        auto *e = new QLineEdit(group);
        e->setObjectName(QLatin1String(name));
        e->setReadOnly(true);
        e->setMaxLength(10);
        return e;
    };
    const auto timeEdit = [group](const char *name) {
        auto *e = new QLineEdit(group);
        e->setObjectName(QLatin1String(name));
        e->setInputMask(QStringLiteral("99:99"));
        return e;
    };
    BegDateEdt = dateEdit("BegDateEdt");
    EndDateEdt = dateEdit("EndDateEdt");
    BegDateUpDn = new DayUpDown(group);
    BegDateUpDn->setObjectName(QStringLiteral("BegDateUpDn"));
    EndDateUpDn = new DayUpDown(group);
    EndDateUpDn->setObjectName(QStringLiteral("EndDateUpDn"));
    // They stay disabled until FormShow sets them from manualTimeView's daysEnabled.
    BegDateUpDn->setEnabled(false);
    EndDateUpDn->setEnabled(false);
    BeginMskEdt = timeEdit("BeginMskEdt");
    EndMskEdt = timeEdit("EndMskEdt");
    auto *label1 = new QLabel(QStringLiteral("Начало"), group);
    label1->setObjectName(QStringLiteral("Label1"));
    auto *label2 = new QLabel(QStringLiteral("Окончание"), group);
    label2->setObjectName(QStringLiteral("Label2"));
    grid->addWidget(label1, 0, 0);
    grid->addWidget(BegDateEdt, 0, 1);
    grid->addWidget(BegDateUpDn, 0, 2);
    grid->addWidget(BeginMskEdt, 0, 3);
    grid->addWidget(label2, 1, 0);
    grid->addWidget(EndDateEdt, 1, 1);
    grid->addWidget(EndDateUpDn, 1, 2);
    grid->addWidget(EndMskEdt, 1, 3);
    auto *label3 = new QLabel(QStringLiteral("Время: UTC"), group);
    label3->setObjectName(QStringLiteral("Label3"));
    QFont bold = label3->font();
    bold.setBold(true);
    label3->setFont(bold);
    label3->setAlignment(Qt::AlignCenter);
    grid->addWidget(label3, 2, 0, 1, 4);
    layout->addWidget(group);

    auto *buttons = new QHBoxLayout;
    ApplyBtn = new QPushButton(QStringLiteral("Применить"), this);
    ApplyBtn->setObjectName(QStringLiteral("ApplyBtn"));
    ApplyBtn->setDefault(true);
    QuitBtn = new QPushButton(QStringLiteral("Выйти"), this);
    QuitBtn->setObjectName(QStringLiteral("QuitBtn"));
    buttons->addStretch(1);
    buttons->addWidget(ApplyBtn);
    buttons->addWidget(QuitBtn);
    layout->addLayout(buttons);

    connect(ApplyBtn, &QPushButton::clicked, this, [this] { ApplyBtnClick(); });
    connect(QuitBtn, &QPushButton::clicked, this, &QDialog::reject);
    connect(BeginMskEdt, &QLineEdit::textChanged, this, [this] { BeginMskEdtChange(); });
    connect(EndMskEdt, &QLineEdit::textChanged, this, [this] { EndMskEdtChange(); });
    connect(BegDateUpDn, &DayUpDown::stepped, this, [this](bool up) { BegDateUpDnClick(up); });
    connect(EndDateUpDn, &DayUpDown::stepped, this, [this](bool up) { EndDateUpDnClick(up); });
    // It runs after the connections, so the texts FormShow sets also pass through checkField.
    FormShow();
}

void TManualTimeFrm::FormShow()
{
    const ManualTimeView v = manualTimeView(m_days, m_begin, m_end);
    BegDateUpDn->setEnabled(v.daysEnabled);
    EndDateUpDn->setEnabled(v.daysEnabled);
    // Both positions run from 0, the first loaded day, to maxDay; showDates turns each one into a
    // date counted from m_first.
    BegDateUpDn->Min = EndDateUpDn->Min = 0;
    BegDateUpDn->Max = EndDateUpDn->Max = v.maxDay;
    BegDateUpDn->Position = v.begDay;
    EndDateUpDn->Position = v.endDay;
    showDates();
    BeginMskEdt->setText(m_beginPtr ? v.beginText : QStringLiteral("00:00"));
    EndMskEdt->setText(m_endPtr ? v.endText : QStringLiteral("24:00"));
}

void TManualTimeFrm::showDates()
{
    BegDateEdt->setText(manualDateText(m_first, BegDateUpDn->Position));
    EndDateEdt->setText(manualDateText(m_first, EndDateUpDn->Position));
}

// setText raises textChanged again and so re-enters this check; comparing first keeps an unchanged
// text from being written back. A non-negative selStart selects the range that the check returns.
void TManualTimeFrm::checkField(QLineEdit *field)
{
    const HhMmCheck c = checkHhMm(field->text());
    if (c.beep)
        QApplication::beep();
    if (c.text != field->text())
        field->setText(c.text);
    if (c.selStart >= 0)
        field->setSelection(c.selStart, c.selLength);
}

void TManualTimeFrm::BeginMskEdtChange()
{
    checkField(BeginMskEdt);
}

void TManualTimeFrm::EndMskEdtChange()
{
    checkField(EndMskEdt);
}

// The day positions step the shown dates: the begin never after the end's day, the end never
// before the begin's day, both within the loaded days. A refused step moves nothing, so the
// dates shown are always the days Apply takes.
void TManualTimeFrm::BegDateUpDnClick(bool up)
{
    DayUpDown *d = BegDateUpDn;
    const int to = d->Position + (up ? 1 : -1);
    // With both days at 1, up on the begin is refused even if Max allows 2; with begin 0 and end 2
    // it steps to 1 and then to 2, so both rows can name the same day.
    if (to < d->Min || to > d->Max || (up && d->Position >= EndDateUpDn->Position))
        return;
    d->Position = to;
    showDates();
}

void TManualTimeFrm::EndDateUpDnClick(bool up)
{
    DayUpDown *d = EndDateUpDn;
    const int to = d->Position + (up ? 1 : -1);
    if (to < d->Min || to > d->Max || (!up && d->Position <= BegDateUpDn->Position))
        return;
    d->Position = to;
    showDates();
}

void TManualTimeFrm::ApplyBtnClick()
{
    // Without both output pointers there is nothing to write to, so the click is ignored and the
    // dialog stays open.
    if (!m_beginPtr || !m_endPtr)
        return;
    const std::optional<ManualTimeChoice> c =
        manualTimeChoice(BeginMskEdt->text(), EndMskEdt->text(), m_days, BegDateUpDn->Position, EndDateUpDn->Position);
    if (c && c->valid()) {
        *m_beginPtr = c->begin;
        *m_endPtr = c->end;
        accept();
        return;
    }
    // An unparsed or invalid interval writes nothing and leaves the dialog open, with a top-most
    // warning, and focus returns to the begin time.
    MsgRequest box;
    box.text = msgText(MsgId::sCfgDateInvld1) + QLatin1Char('\r') + msgText(MsgId::sCfgDateInvld2);
    box.caption = msgText(MsgId::sAtten);
    box.icon = MsgIcon::Warning;
    box.topMost = true;
    MessageBoxSeam::show(box);
    BeginMskEdt->setFocus();
}

bool TManualTimeFrm::choose(QWidget *owner, const QDate &first, int dayCount, int32_t &begin, int32_t &end)
{
    // The dialog writes into local copies, so begin and end keep the caller's values unless the
    // dialog is accepted; Выйти or the close box returns false.
    int32_t b = begin;
    int32_t e = end;
    TManualTimeFrm dialog(owner, first, dayCount, &b, &e);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    begin = b;
    end = e;
    return true;
}

} // namespace duve
