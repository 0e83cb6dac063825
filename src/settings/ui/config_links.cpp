/*
 * Runs the administrator's page of satellite links: it lists the existing links, shows the station
 * and modem at each end of the chosen one, and creates or deletes links through server requests.
 * The page switches between a view mode (link selector, read-only end fields) and a create mode
 * (name field, station and modem combos), and both modes refill or clear the widgets they show.
 * Create and delete build the request in the frame's PendingRequest, confirm it with the user,
 * queue it and start the wait indicator. The answer handlers stop the wait only for the request
 * still pending, update the link list and return to view mode. Combo entries carry a station, type
 * and number key that chosenObject turns back into a model object.
 */
#include "settings/ui/config_links.h"

#include "platform/cp1251.h"
#include "platform/msgbox.h"
#include "transport/log.h"
#include "transport/messages.h"
#include "transport/queue.h"
#include "transport/state.h"

#include <QBoxLayout>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QValidator>
#include <algorithm>
#include <utility>
#include <vector>

namespace duve {

namespace {

// Refuses what the name field cannot carry: more than 60 characters, or one cp1251 lacks.
class LinkNameValidator : public QValidator
{
public:
    using QValidator::QValidator;
    // The whole text is checked on every edit, so a keystroke that would break the rule is
    // rejected rather than flagged.
    State validate(QString &input, int &) const override { return linkNameFits(input) ? Acceptable : Invalid; }
};

void linksPageBox(const QString &text, MsgIcon icon, int buttons = MB_OK)
{
    MsgRequest box;
    box.text = text;
    box.caption = msgText(MsgId::sAtten);
    box.icon = icon;
    box.buttons = buttons;
    box.topMost = true;
    MessageBoxSeam::show(box);
}

// The key holds station, type and number in that order; chosenObject reads the three values back
// in the same order.
QVariant linksKeyData(const EquipObject &o)
{
    return QVariantList{o.Station, o.TypeEQ, o.Number};
}

// Adds an entry where a sorted combo keeps it.
void linksSortedAdd(QComboBox *box, const QString &text, const QVariant &data)
{
    // The scan passes every entry that sorts equal or lower, so equal texts keep their insertion
    // order. With "A" and "C" present, adding "B" inserts at 1.
    int at = 0;
    while (at < box->count() && QString::localeAwareCompare(box->itemText(at), text) <= 0)
        ++at;
    box->insertItem(at, text, data);
}

// Entries put into a combo where linksSortedAdd, called for each in turn, puts them: into an empty
// combo that is the entries in a stable sort of the same comparison, without walking the list for
// each (a network's stations, several hundred, a walk each, held the window for tens of ms).
void linksSortedAddAll(QComboBox *box, std::vector<std::pair<QString, QVariant>> entries)
{
    // A combo that already has entries falls back to one-by-one insertion, so the new entries
    // interleave with the old ones correctly.
    if (box->count() != 0) {
        for (const auto &[text, data] : entries)
            linksSortedAdd(box, text, data);
        return;
    }
    // A stable sort keeps equal texts in input order, which matches linksSortedAdd's rule of
    // inserting after equal entries.
    std::stable_sort(entries.begin(), entries.end(), [](const auto &a, const auto &b) {
        return QString::localeAwareCompare(a.first, b.first) < 0;
    });
    QStringList texts;
    texts.reserve(qsizetype(entries.size()));
    for (const auto &e : entries)
        texts << e.first;
    // insertItems takes texts only, so each entry's data is set afterwards by the same index it
    // was sorted to.
    box->insertItems(0, texts);
    for (int i = 0; i < int(entries.size()); ++i)
        box->setItemData(i, entries[std::size_t(i)].second);
}

} // namespace

TLinksPage *addLinksPage(TConfigFrm &frm, LinksPageHost host)
{
    // The frame's page table owns the page; the returned pointer is valid only while the frame
    // keeps it.
    auto page = std::make_unique<TLinksPage>(frm, std::move(host));
    TLinksPage *raw = page.get();
    frm.setAdminPage(PAGE_CHANNELS, std::move(page));
    return raw;
}

TLinksPage::TLinksPage(TConfigFrm &frm, LinksPageHost h) : host(std::move(h)), m_frm(frm)
{
    QWidget *sheet = frm.adminSheet(PAGE_CHANNELS);
    // The sheet's existing column layout is reused when there is one; otherwise a new one is
    // created on the sheet.
    auto *col = qobject_cast<QVBoxLayout *>(sheet->layout());
    if (!col)
        col = new QVBoxLayout(sheet);
    const auto named = [](QWidget *w, const char *name) {
        w->setObjectName(QLatin1String(name));
        return w;
    };
    Label30 = new QLabel(QStringLiteral("Создание новых и удаление существующих спутниковых трактов"), sheet);
    named(Label30, "Label30");
    Label30->setAlignment(Qt::AlignCenter);
    QFont f = Label30->font();
    f.setBold(true);
    f.setPixelSize(12);
    Label30->setFont(f);
    Label30->setStyleSheet(QStringLiteral("color: navy"));
    col->addWidget(Label30);

    auto *row = new QHBoxLayout;
    row->addWidget(named(new QLabel(QStringLiteral("Спутниковый тракт"), sheet), "Label35"));
    ChannNumbrBox = new QComboBox(sheet);
    named(ChannNumbrBox, "ChannNumbrBox");
    ChannNumMskEdit = new QLineEdit(sheet);
    named(ChannNumMskEdit, "ChannNumMskEdit");
    ChannNumMskEdit->setMaxLength(kLinkNameMax);
    ChannNumMskEdit->setValidator(new LinkNameValidator(ChannNumMskEdit));
    // The name field stays hidden until create mode shows it in the selector's place.
    ChannNumMskEdit->hide();
    row->addWidget(ChannNumbrBox, 1);
    row->addWidget(ChannNumMskEdit, 1);
    col->addLayout(row);

    // Builds one end's group: read-only edits used in view mode, and hidden, disabled combos used
    // in create mode. The reference parameters bind the new widgets to the page's members.
    const auto end = [&](const char *name, const char *caption, QLineEdit *&sttn, QLineEdit *&mdm, QComboBox *&sttnBox,
                         QComboBox *&mdmBox, const char *names[4]) {
        auto *g = new QGroupBox(QString::fromUtf8(caption), sheet);
        g->setObjectName(QLatin1String(name));
        auto *grid = new QGridLayout(g);
        grid->addWidget(new QLabel(QStringLiteral("ЗС"), g), 0, 0);
        grid->addWidget(new QLabel(QStringLiteral("Модем"), g), 1, 0);
        sttn = new QLineEdit(g);
        mdm = new QLineEdit(g);
        sttnBox = new QComboBox(g);
        mdmBox = new QComboBox(g);
        named(sttn, names[0]);
        named(mdm, names[1]);
        named(sttnBox, names[2]);
        named(mdmBox, names[3]);
        sttn->setReadOnly(true);
        mdm->setReadOnly(true);
        for (QComboBox *b : {sttnBox, mdmBox}) {
            b->hide();
            b->setEnabled(false);
        }
        grid->addWidget(sttn, 0, 1);
        grid->addWidget(sttnBox, 0, 2);
        grid->addWidget(mdm, 1, 1);
        grid->addWidget(mdmBox, 1, 2);
        col->addWidget(g);
    };
    const char *first[4] = {"MasterSttnEdt", "MasterMdmEdt", "FirstSttnCbBox", "FirstMdmCbBox"};
    const char *second[4] = {"SlaveSttnEdt", "SlaveMdmEdt", "SecndSttnCbBox", "SecndMdmCbBox"};
    end("GroupBox9", "Начало тракта", MasterSttnEdt, MasterMdmEdt, FirstSttnCbBox, FirstMdmCbBox, first);
    end("GroupBox10", "Окончание тракта", SlaveSttnEdt, SlaveMdmEdt, SecndSttnCbBox, SecndMdmCbBox, second);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    ChannCreateBtn = new QPushButton(QStringLiteral("Создать"), sheet);
    named(ChannCreateBtn, "ChannCreateBtn");
    ChannDelBtn = new QPushButton(QStringLiteral("Удалить"), sheet);
    named(ChannDelBtn, "ChannDelBtn");
    // Delete stays disabled until a link is chosen in the selector.
    ChannDelBtn->setEnabled(false);
    buttons->addWidget(ChannCreateBtn);
    buttons->addWidget(ChannDelBtn);
    col->addLayout(buttons);
    col->addStretch(1);

    // activated fires only on user choices, so the programmatic clear and setCurrentIndex calls
    // elsewhere do not rerun these handlers. Using the sheet as context ties the connections to
    // the sheet's lifetime.
    QObject::connect(ChannNumbrBox, &QComboBox::activated, sheet, [this] { ChannNumbrBoxChange(); });
    for (QComboBox *b : {FirstSttnCbBox, SecndSttnCbBox})
        QObject::connect(b, &QComboBox::activated, sheet, [this, b] { FirstSttnCbBoxChange(b); });
    for (QComboBox *b : {FirstMdmCbBox, SecndMdmCbBox})
        QObject::connect(b, &QComboBox::activated, sheet, [this, b] { FirstMdmCbBoxChange(b); });
    QObject::connect(ChannCreateBtn, &QPushButton::clicked, sheet, [this] { ChannCreateBtnClick(); });
    QObject::connect(ChannDelBtn, &QPushButton::clicked, sheet, [this] { ChannDelBtnClick(); });
}

bool TLinksPage::admin() const
{
    // Only role 1 counts as administrator; with no transport, nobody is.
    return m_frm.host.transport && m_frm.host.transport->UserRole.load() == 1;
}

LinkAnswerContext TLinksPage::context()
{
    // When the host has no link list, an empty static list is handed over instead. The frame's
    // model, log and transport must be set, because they are dereferenced here.
    static ChannelList none;
    LinkAnswerContext c{
        *m_frm.host.model, host.links ? *host.links : none, *m_frm.host.log, *m_frm.host.transport, {}, {}, {}};
    c.UpdateChannelsView = host.UpdateChannelsView;
    c.DeleteChannelView = host.DeleteChannelView;
    c.backToTwoPerRow = host.backToTwoPerRow;
    return c;
}

EquipObjectPtr TLinksPage::chosenObject(const QComboBox *box) const
{
    // Null comes back for a missing box, no selection, no model, or data that is not a three-item
    // list.
    if (!box || box->currentIndex() < 0 || !m_frm.host.model)
        return nullptr;
    const QVariantList key = box->currentData().toList();
    if (key.size() != 3)
        return nullptr;
    return findModem(*m_frm.host.model, ModemKey{key[0].toInt(), key[1].toInt(), key[2].toInt()});
}

// The type name is added only when the modem's name does not already contain it. A modem "M1" of
// type "XM" numbered 7 gives "M1 [XM #7]", while a modem named "XM-1" gives "XM-1 [#7]".
QString TLinksPage::modemLabel(const EquipObject &modem, const ObjectType *type)
{
    QString text = modem.Name + QStringLiteral(" [");
    if (type && !text.contains(type->Name))
        text += type->Name + QLatin1Char(' ');
    return text + QStringLiteral("#") + QString::number(modem.Number) + QLatin1Char(']');
}

// ---- the page's states ---------------------------------------------------------------------------

void TLinksPage::enter()
{
    // Entering is an administrator's; the frame checked it, and so does the page.
    if (!admin())
        return;
    // View mode is set before the table request, so the old entries are refilled and shown while
    // the new table is awaited.
    SetLinkPageViewMode();
    RequestLinkTable();
}

void TLinksPage::cancel()
{
    // Cancelling returns to view mode and drops every create-mode choice.
    SetLinkPageViewMode();
}

void TLinksPage::apply(RegistryIniFile *)
{
    ApplyChannelsPage();
}

void TLinksPage::requestTimedOut(int32_t code)
{
    // A timeout is passed on as an answer with timedOut set and no request, which the handlers
    // treat as meaning the pending request.
    if (code == ADD_LINE)
        OnLinkCreateAnswer(0, 1, nullptr);
    else if (code == DEL_LINE)
        OnLinkDeleteAnswer(0, 1, nullptr);
}

// View mode clears the ends, hides the create combos and disables Apply and Cancel. It then
// rebuilds the selector from the current link list.
void TLinksPage::SetLinkPageViewMode()
{
    ChannNumbrBox->setCurrentIndex(-1);
    ChannNumbrBox->show();
    ChannNumbrBox->setEnabled(true);
    for (QLineEdit *e : {MasterSttnEdt, MasterMdmEdt, SlaveSttnEdt, SlaveMdmEdt}) {
        e->show();
        e->clear();
    }
    ChannNumMskEdit->clear();
    ChannNumMskEdit->hide();
    for (QComboBox *b : {FirstSttnCbBox, SecndSttnCbBox, FirstMdmCbBox, SecndMdmCbBox}) {
        b->hide();
        b->setCurrentIndex(-1);
    }
    ChannCreateBtn->setEnabled(true);
    ChannDelBtn->setEnabled(false);
    m_frm.ApplyBtn->setEnabled(false);
    m_frm.CancelBtn->setEnabled(false);
    FillLinkCombos();
}

// Create mode empties the modem combos, because their content depends on a station choice that has
// not been made yet. The station combos are refilled by the caller.
void TLinksPage::SetLinkPageCreateMode()
{
    ChannNumbrBox->setCurrentIndex(-1);
    ChannNumbrBox->hide();
    ChannNumbrBox->setEnabled(false);
    for (QLineEdit *e : {MasterSttnEdt, MasterMdmEdt, SlaveSttnEdt, SlaveMdmEdt}) {
        e->hide();
        e->clear();
    }
    ChannNumMskEdit->clear();
    ChannNumMskEdit->show();
    ChannNumMskEdit->setEnabled(true);
    for (QComboBox *b : {FirstSttnCbBox, SecndSttnCbBox, FirstMdmCbBox, SecndMdmCbBox}) {
        b->show();
        b->setCurrentIndex(-1);
        b->setEnabled(true);
    }
    FirstMdmCbBox->clear();
    SecndMdmCbBox->clear();
    ChannCreateBtn->setEnabled(false);
    ChannDelBtn->setEnabled(false);
    m_frm.ApplyBtn->setEnabled(true);
    m_frm.CancelBtn->setEnabled(true);
}

void TLinksPage::fillStations(bool withPrefix)
{
    // Type 0 of the model holds the stations. Null station objects are skipped.
    const ObjectTypePtr stations = m_frm.host.model ? m_frm.host.model->FindType(0) : nullptr;
    if (!stations || !stations->hasObjects())
        return;
    std::vector<std::pair<QString, QVariant>> entries;
    entries.reserve(stations->Objects->size());
    for (const EquipObjectPtr &s : *stations->Objects) {
        if (!s)
            continue;
        const QString text = withPrefix ? msgText(MsgId::sStation) + QLatin1Char(' ') + s->Name : s->Name;
        entries.emplace_back(text, linksKeyData(*s));
    }
    // The first combo gets a copy of the entries and the second takes them over.
    linksSortedAddAll(FirstSttnCbBox, entries);
    linksSortedAddAll(SecndSttnCbBox, std::move(entries));
    // A filled combo shows its first entry; no station is chosen until the administrator does.
    FirstSttnCbBox->setCurrentIndex(-1);
    SecndSttnCbBox->setCurrentIndex(-1);
}

// Each link shows its note. Without a note it shows the two ends' station names, or a fixed text
// when either end cannot be resolved. The item's data is the link id. An exception leaves the
// combos as far as they were filled.
void TLinksPage::FillLinkCombos()
{
    if (!host.links)
        return;
    try {
        for (QComboBox *b : {ChannNumbrBox, FirstSttnCbBox, SecndSttnCbBox, FirstMdmCbBox, SecndMdmCbBox})
            b->clear();
        const NetworkModel &model = *m_frm.host.model;
        for (const CHANNEL &link : host.links->items) {
            QString text = link.Note;
            if (text.isEmpty()) {
                const EquipObjectPtr m = link.MasterMdm(model);
                const EquipObjectPtr s = link.SlaveMdm(model);
                const EquipObjectPtr ms = m ? m->sttnPT.lock() : nullptr;
                const EquipObjectPtr ss = s ? s->sttnPT.lock() : nullptr;
                text = ms && ss ? ms->Name + QStringLiteral(" - ") + ss->Name : QStringLiteral("Имя не определено");
            }
            linksSortedAdd(ChannNumbrBox, text, link.Id);
        }
        // The station combos are filled without the prefix here; ChannCreateBtnClick refills them
        // with it.
        fillStations(false);
        ChannNumbrBox->setCurrentIndex(-1);
    } catch (...) {
    }
}

void TLinksPage::RequestLinkTable()
{
    // With no awaitLink function, a default-constructed AwaitLink is passed.
    duve::RequestLinkTable(*m_frm.host.transport, *m_frm.host.log, m_frm.PendingRequest,
                           m_frm.host.awaitLink ? m_frm.host.awaitLink() : AwaitLink{});
}

// ---- the selector and the ends ---------------------------------------------------------------------

void TLinksPage::ChannNumbrBoxChange()
{
    // A cleared selection only disables Delete and leaves the end fields as they are.
    if (ChannNumbrBox->currentIndex() < 0) {
        ChannDelBtn->setEnabled(false);
        return;
    }
    for (QLineEdit *e : {MasterSttnEdt, MasterMdmEdt, SlaveSttnEdt, SlaveMdmEdt})
        e->clear();
    ChannDelBtn->setEnabled(true);
    const CHANNEL *link = host.links ? host.links->byId(ChannNumbrBox->currentData().toInt()) : nullptr;
    if (!link)
        return;
    const NetworkModel &model = *m_frm.host.model;
    const auto show = [](const EquipObjectPtr &modem, QLineEdit *sttn, QLineEdit *mdm) {
        // A modem with a type outside 1 to 59999 leaves both of its fields empty.
        if (!modem || modem->TypeEQ < 1 || modem->TypeEQ > 59999)
            return;
        const EquipObjectPtr st = modem->sttnPT.lock();
        sttn->setText(msgText(MsgId::sStation) + QLatin1Char(' ') + (st ? st->Name : QString()));
        mdm->setText(modemLabel(*modem, modem->myType.lock().get()));
    };
    show(link->MasterMdm(model), MasterSttnEdt, MasterMdmEdt);
    show(link->SlaveMdm(model), SlaveSttnEdt, SlaveMdmEdt);
}

void TLinksPage::ChannCreateBtnClick()
{
    if (!admin())
        return;
    // The frame's ChangeFlags is set to 1 before the switch. The combos are then emptied and
    // refilled with station entries that carry the station prefix.
    m_frm.ChangeFlags = 1;
    SetLinkPageCreateMode();
    for (QComboBox *b : {FirstSttnCbBox, SecndSttnCbBox, FirstMdmCbBox, SecndMdmCbBox})
        b->clear();
    fillStations(true);
}

void TLinksPage::FirstSttnCbBoxChange(QComboBox *sender)
{
    // Any box other than the two station combos is ignored.
    if (sender != FirstSttnCbBox && sender != SecndSttnCbBox)
        return;
    try {
        QComboBox *modems = sender == FirstSttnCbBox ? FirstMdmCbBox : SecndMdmCbBox;
        modems->clear();
        const EquipObjectPtr station = chosenObject(sender);
        if (!station)
            return;
        const EquipObjectPtr first = chosenObject(FirstSttnCbBox);
        const EquipObjectPtr second = chosenObject(SecndSttnCbBox);
        // Every station choice rewrites the name field as "first - second" from the current
        // choices, overwriting whatever name was typed.
        ChannNumMskEdit->setText((first ? first->Name : QString()) + QStringLiteral(" - ") +
                                 (second ? second->Name : QString()));
        for (const ObjectTypePtr &t : m_frm.host.model->ObjectTypeList) {
            // Only types with bit 1 of TypeFlags set contribute modems: objects whose Station
            // equals the chosen station's Number. These are added unsorted, in type-list order.
            if (!t || !(t->TypeFlags & 1) || !t->hasObjects())
                continue;
            for (const EquipObjectPtr &o : *t->Objects)
                if (o && o->Station == station->Number)
                    modems->addItem(modemLabel(*o, t.get()), linksKeyData(*o));
        }
        modems->setCurrentIndex(-1);
    } catch (const std::exception &e) {
        if (!m_frm.host.transport->flClosing)
            m_frm.host.log->line(LOG_ERROR, QStringLiteral("TConfigFrm::FirstSttnCbBoxChange Error: ") +
                                                QString::fromUtf8(e.what()));
    }
}

void TLinksPage::FirstMdmCbBoxChange(QComboBox *sender)
{
    try {
        const EquipObjectPtr modem = chosenObject(sender);
        if (!host.links || !modem)
            return;
        const ModemKey key{modem->Station, modem->TypeEQ, modem->Number};
        // A modem already used by a link is refused with a message naming that link. Its selection
        // is cleared so it cannot stay chosen.
        const CHANNEL *user = host.links->findUsing(key);
        if (!user)
            return;
        const EquipObjectPtr st = modem->sttnPT.lock();
        linksPageBox(msgText(MsgId::sEquip) + QStringLiteral(" '") + modem->Name + QStringLiteral("' ") +
                         msgText(MsgId::sCfgCnlFrmZS) + (st ? st->Name : QString()) + QStringLiteral("\r") +
                         msgText(MsgId::sCfgCnlUsed) + user->Note,
                     MsgIcon::Information);
        sender->setCurrentIndex(-1);
    } catch (...) {
    }
}

// ---- the requests ----------------------------------------------------------------------------------

void TLinksPage::ApplyChannelsPage()
{
    if (!admin())
        return;
    TransportState &state = *m_frm.host.transport;
    Control &r = m_frm.PendingRequest;
    // PendingRequest is overwritten here, before any check, so a refused attempt still replaces
    // the previously pending request. The checks then run in order: first station, first modem,
    // second station, second modem, and identical ends.
    r = Control::make(ADD_LINE, 0, state.SessionID);
    const QString name = ChannNumMskEdit->text().left(kLinkNameMax);
    r.setText(kLinkNameOffset, kLinkNameField, name);
    const auto refuse = [](const QString &text) { linksPageBox(text, MsgIcon::Warning); };
    if (FirstSttnCbBox->currentIndex() < 0)
        return refuse(msgText(MsgId::sCfgCnlSetZsM));
    const EquipObjectPtr master = chosenObject(FirstMdmCbBox);
    if (!master)
        return refuse(msgText(MsgId::sCfgCnlSetMdM));
    if (SecndSttnCbBox->currentIndex() < 0)
        return refuse(msgText(MsgId::sCfgCnlSetZsS));
    const EquipObjectPtr slave = chosenObject(SecndMdmCbBox);
    if (!slave)
        return refuse(msgText(MsgId::sCfgCnlSetMdS));
    const ModemKey mk{master->Station, master->TypeEQ, master->Number};
    const ModemKey sk{slave->Station, slave->TypeEQ, slave->Number};
    putLinkEnds(r, mk, sk);
    // The ends are written into the request before this check; identical station, type and number
    // on both sides is refused.
    if (mk == sk)
        return refuse(msgText(MsgId::sCfgCnlErCfg1) + QStringLiteral("\r") + msgText(MsgId::sCfgCnlErCfg2));

    // The format comes from the message table and receives the six key values as ints.
    const QString total = QString::asprintf(msgText(MsgId::sCfgCnlTotal).toUtf8().constData(), mk.station, mk.type,
                                            mk.number, sk.station, sk.type, sk.number);
    const QString description = msgText(MsgId::sCfgCnlCreate) + QStringLiteral("\r'") + name + QStringLiteral("'\r") +
                                FirstSttnCbBox->currentText() + QLatin1Char(' ') + msgText(MsgId::sCfgCnlModem) +
                                QLatin1Char(' ') + FirstMdmCbBox->currentText() + QStringLiteral("\r") +
                                SecndSttnCbBox->currentText() + QLatin1Char(' ') + msgText(MsgId::sCfgCnlModem) +
                                QLatin1Char(' ') + SecndMdmCbBox->currentText() + QStringLiteral("\r\r") + total;
    MsgRequest q;
    q.text = msgText(MsgId::sCfgCnl_Run) + QStringLiteral("\r") + description;
    q.caption = msgText(MsgId::sAtten);
    q.buttons = MB_YESNO;
    q.icon = MsgIcon::Question;
    q.topMost = true;
    if (MessageBoxSeam::show(q) != IDYES)
        return;
    try {
        // The request takes the id of a newly registered ADD_LINE request. If queueing does not
        // report Queued, nothing is locked and no wait starts.
        r.setId(newRequest(state, ADD_LINE).id());
        if (m_frm.queueAndAwait(msgText(MsgId::sCfgCnlCreate)) != AwaitResult::Queued)
            return;
        // The inputs stay disabled until the answer, which re-enables them on failure.
        for (QWidget *w : std::initializer_list<QWidget *>{ChannNumMskEdit, FirstSttnCbBox, FirstMdmCbBox,
                                                           SecndSttnCbBox, SecndMdmCbBox})
            w->setEnabled(false);
        m_frm.startWaitIndicator(ADD_LINE);
        if (!state.flClosing)
            m_frm.host.log->line(LOG_COMMAND, description);
    } catch (const std::exception &e) {
        if (!state.flClosing)
            m_frm.host.log->line(LOG_ERROR, description + QStringLiteral(" error: ") + QString::fromUtf8(e.what()));
    }
}

void TLinksPage::ChannDelBtnClick()
{
    if (!admin())
        return;
    TransportState &state = *m_frm.host.transport;
    Control &r = m_frm.PendingRequest;
    // The pending request is reset, and only the text and ends are filled before confirmation.
    r = Control();
    const CHANNEL *link = ChannNumbrBox->currentIndex() >= 0 && host.links
                              ? host.links->byId(ChannNumbrBox->currentData().toInt())
                              : nullptr;
    if (!link) {
        linksPageBox(msgText(MsgId::sCfgCnlDelt), MsgIcon::Information);
        return;
    }
    // The name fills the field no further than its 72 bytes.
    r.setText(kLinkNameOffset, kLinkNameField, link->Note);
    const NetworkModel &model = *m_frm.host.model;
    const EquipObjectPtr master = link->MasterMdm(model);
    const EquipObjectPtr slave = link->SlaveMdm(model);
    putLinkEnds(r, master ? ModemKey{master->Station, master->TypeEQ, master->Number} : ModemKey{},
                slave ? ModemKey{slave->Station, slave->TypeEQ, slave->Number} : ModemKey{});
    // The six 32-bit values at offsets 12, 16, 20, 24, 28 and 32 are read back. A zero in any of
    // them ends the delete without a message.
    for (int offset = 12; offset <= 32; offset += 4)
        if (r.i32At(offset) == 0)
            return;
    QString text = msgText(MsgId::sCfgCnl_Run) + QStringLiteral("\r") + msgText(MsgId::sCfgCnlDelete) +
                   QStringLiteral("\r") + link->Note;
    for (const EquipObjectPtr &m : {master, slave}) {
        text += QStringLiteral("\r") + msgText(MsgId::sStation) + QStringLiteral(" #") + QString::number(m->Station);
        if (const EquipObjectPtr st = m->sttnPT.lock())
            text += QStringLiteral(" '") + st->Name + QStringLiteral("'\t");
        text += msgText(MsgId::sCfgCnlModem) + QLatin1Char(' ') + msgText(MsgId::sCfgCnlEqType) + QStringLiteral("[") +
                QString::number(m->TypeEQ);
        if (const ObjectTypePtr t = m->myType.lock())
            text += QLatin1Char(':') + t->Name;
        text += QStringLiteral("] #") + QString::number(m->Number) + QStringLiteral(" '") + m->Name + QLatin1Char('\'');
    }
    MsgRequest q;
    q.text = text;
    q.caption = msgText(MsgId::sAtten);
    q.buttons = MB_YESNO;
    q.icon = MsgIcon::Question;
    q.topMost = true;
    if (MessageBoxSeam::show(q) != IDYES)
        return;
    // Code, id and session come from the newly registered DEL_LINE request, while the text and
    // ends set above are kept.
    const Control made = newRequest(state, DEL_LINE);
    r.setCode(DEL_LINE);
    r.setId(made.id());
    r.setSessionId(made.sessionId());
    // The delete description goes into the message list before the request is queued.
    m_frm.host.log->PutMsgInList(text);
    try {
        if (m_frm.queueAndAwait(msgText(MsgId::sCfgCnlDelete)) != AwaitResult::Queued)
            return;
    } catch (...) {
        return;
    }
    // The selector is locked until the delete answer, which resets it whatever the result.
    ChannNumbrBox->setEnabled(false);
    m_frm.startWaitIndicator(DEL_LINE);
}

// ---- the answers -----------------------------------------------------------------------------------

void TLinksPage::forget(const Control *request)
{
    Control &pending = m_frm.PendingRequest;
    // A null request, as on a timeout, or one matching the pending code and id clears the pending
    // request. An answer to another request leaves it in place.
    if (!request || (request->code() == pending.code() && request->id() == pending.id()))
        pending = Control();
}

void TLinksPage::OnLinkCreateAnswer(int32_t result, int32_t timedOut, const Control *request)
{
    try {
        // A copy is taken because forget may reset PendingRequest while this answer is still being
        // handled.
        const Control own = request ? *request : m_frm.PendingRequest;
        const Control &pending = m_frm.PendingRequest;
        // A late answer to an earlier request leaves the wait of the request now pending running.
        if (!request || (request->code() == pending.code() && request->id() == pending.id()))
            m_frm.stopWaitIndicator();
        QString text;
        // After a timeout the pending request is kept and the create inputs stay disabled.
        if (timedOut) {
            text = msgText(MsgId::sCfgCnlTimeout);
        } else if (result != 0) {
            for (QWidget *w : std::initializer_list<QWidget *>{FirstSttnCbBox, FirstMdmCbBox, SecndSttnCbBox,
                                                               SecndMdmCbBox, ChannNumMskEdit})
                w->setEnabled(true);
            text = msgText(MsgId::sCfgCnlError);
            forget(request);
        } else {
            if (own.code() == ADD_LINE) {
                LinkAnswerContext c = context();
                // addCreatedLink decides whether the charts offer is made; the offer also needs
                // the host to provide offerLinkCharts.
                if (addCreatedLink(c, own) && host.offerLinkCharts)
                    host.offerLinkCharts();
            }
            text = msgText(MsgId::sCfgCnlSucces);
            SetLinkPageViewMode();
            forget(request);
        }
        linksPageBox(text, MsgIcon::Information);
    } catch (...) {
    }
}

void TLinksPage::OnLinkDeleteAnswer(int32_t result, int32_t timedOut, const Control *request)
{
    try {
        const Control own = request ? *request : m_frm.PendingRequest;
        const Control &pending = m_frm.PendingRequest;
        if (!request || (request->code() == pending.code() && request->id() == pending.id()))
            m_frm.stopWaitIndicator();
        QString text;
        if (timedOut) {
            text = msgText(MsgId::sCfgCnlTimeout);
        } else if (result != 0) {
            text = msgText(MsgId::sCfgCnlErrorr);
            forget(request);
        } else {
            // The list is updated only when the copied request is a DEL_LINE and the host has a
            // link list.
            if (own.code() == DEL_LINE && host.links) {
                LinkAnswerContext c = context();
                removeDeletedLink(c, own);
            }
            text = msgText(MsgId::sCfgCnlSuccess);
            SetLinkPageViewMode();
            forget(request);
        }
        linksPageBox(text, MsgIcon::Information);
    } catch (...) {
    }
    // Whatever the outcome, and even after an exception, the selector, Delete, Apply and Cancel
    // are reset and the combos are refilled from the link list.
    ChannNumbrBox->setCurrentIndex(-1);
    ChannDelBtn->setEnabled(false);
    m_frm.ApplyBtn->setEnabled(false);
    m_frm.CancelBtn->setEnabled(false);
    try {
        FillLinkCombos();
    } catch (...) {
    }
}

} // namespace duve
