// The palette page: the background and text colours of the seven object states and the main font.

#include "settings/palette.h"
#include "settings/ui/config.h"

#include "main/my_data.h"
#include "platform/msgbox.h"
#include "transport/log.h"
#include "transport/state.h"

#include <QApplication>
#include <QEvent>
#include <QGridLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QToolTip>
#include <QVBoxLayout>

namespace duve {

namespace {

QColor paletteColour(uint32_t ref)
{
    return QColor::fromRgb(rgbFromColorRef(ref));
}

// A size of zero or less keeps the font's default point size.
QFont pageQFont(const MainFontSpec &f)
{
    QFont font(f.name);
    if (f.size > 0)
        font.setPointSize(f.size);
    font.setBold(f.bold);
    return font;
}

MainFontSpec pageFontSpec(const QFont &f)
{
    MainFontSpec s;
    s.name = f.family();
    // Qt gives -1 here for a font sized in pixels, and that value is stored as it is.
    s.size = f.pointSize();
    s.bold = f.bold();
    s.charSet = 204; // the page's own character set; the platform's fonts carry none
    return s;
}

// Builds the colour sheet's rows and edits a PaletteCopy of seven background and text colours plus
// the main font. Changes are compared with the settings to set the frame's change flag, and only
// apply writes them back.
class ColorSheetPage : public QObject, public ConfigPage
{
public:
    explicit ColorSheetPage(TConfigFrm &frm) : QObject(&frm), m_frm(frm)
    {
        QWidget *sheet = frm.operatorSheet(PAGE_COLOR);
        // The sheet's own layout, whose caption label the frame hides once the page joins.
        auto *l = static_cast<QVBoxLayout *>(sheet->layout());
        auto *title = new QLabel(QStringLiteral("Настройка цветового представления статуса объектов"), sheet);
        title->setObjectName(QStringLiteral("Label40"));
        title->setAlignment(Qt::AlignCenter);
        title->setAutoFillBackground(true);
        QPalette tp = title->palette();
        tp.setColor(QPalette::Window, QColor(0xFF, 0xFF, 0xE1));
        tp.setColor(QPalette::WindowText, QColor(0, 0, 128));
        title->setPalette(tp);
        QFont tf(QStringLiteral("Arial"));
        tf.setPixelSize(12);
        tf.setBold(true);
        title->setFont(tf);
        l->addWidget(title);

        // Row 0 holds the heading; each later row has the background panel in column 0, the text
        // panel in column 1 and the caption in column 2.
        auto *grid = new QGridLayout;
        grid->setVerticalSpacing(1);
        auto *head = new QLabel(QStringLiteral("Статус объекта"), sheet);
        head->setObjectName(QStringLiteral("Label41"));
        head->setAlignment(Qt::AlignCenter);
        grid->addWidget(head, 0, 2);
        const auto &rows = paletteRows();
        for (std::size_t r = 0; r < rows.size(); ++r) {
            Row &row = m_rows[r];
            // entry indexes m_copy.back and m_copy.text and also picks the caption's double-click
            // action.
            row.entry = rows[r].entry;
            row.back =
                panel(sheet, rows[r].back, QStringLiteral("Фон"), QStringLiteral("Нажмите для смены цвета фона"));
            row.font =
                panel(sheet, rows[r].font, QStringLiteral("Текст"), QStringLiteral("Нажмите для смены цвета текста"));
            row.text = new QLabel(QString::fromUtf8(rows[r].caption), sheet);
            row.text->setObjectName(QLatin1String(rows[r].text));
            row.text->setFixedSize(220, 17);
            row.text->setAutoFillBackground(true);
            // The caption is filtered only for double clicks; it has no click of its own.
            row.text->installEventFilter(this);
            row.back->setFixedSize(65, 27);
            row.font->setFixedSize(62, 27);
            grid->addWidget(row.back, int(r) + 1, 0);
            grid->addWidget(row.font, int(r) + 1, 1);
            grid->addWidget(row.text, int(r) + 1, 2);
        }
        l->addLayout(grid);
        ClrDefaultBtn = new QPushButton(QStringLiteral("Предустановленные значения"), sheet);
        ClrDefaultBtn->setObjectName(QStringLiteral("ClrDefaultBtn"));
        ClrDefaultBtn->setAutoDefault(false);
        QFont bf = ClrDefaultBtn->font();
        bf.setBold(true);
        ClrDefaultBtn->setFont(bf);
        // Stays disabled until FillPalettePage finds the settings differ from the preset colours.
        ClrDefaultBtn->setEnabled(false);
        l->addWidget(ClrDefaultBtn);
        l->addStretch(1);
        QObject::connect(ClrDefaultBtn, &QPushButton::clicked, this, [this] { ClrDefaultBtnClick(); });

        // The page starts with the main font's face, size and boldness.
        m_copy.font = pageFontFromSettings(frm.host.settings->MainWin);
        // The whole sheet shows the page's font, so a font chosen later is previewed at once.
        sheet->setFont(pageQFont(m_copy.font));
        FillPalettePage();
    }

    // The colours are read again from the settings; m_copy.font is passed along as it stands.
    void cancel() override { FillPalettePage(); }

    // The ini file argument is not used: colours and font are saved under the main window's
    // registry root, then alarms and views are refreshed if the hooks are set.
    void apply(RegistryIniFile *) override
    {
        PaletteSaveEnv env;
        const ConfigHost &h = m_frm.host;
        env.registryPath = h.settings->MainWin.RegistryRoot;
        env.log = h.log;
        // Read once, when apply starts.
        env.closing = h.transport->flClosing.load();
        env.applyMainFont = h.applyMainFont;
        env.recolorAlarmImages = h.recolorAlarmImages;
        env.updateSeverityIcon = h.updateSeverityIcon;
        env.recolorMarkers = h.recolorMarkers;
        SaveColoursAndFonts(m_copy, *h.settings, env);
        if (h.refreshAlarms)
            h.refreshAlarms();
        if (h.repaintViews)
            h.repaintViews();
    }

    void FillPalettePage()
    {
        try {
            // On any exception the page keeps its earlier colours and button state.
            const PaletteCopy filled = fillPalette(*m_frm.host.settings, m_copy.font);
            m_copy.back = filled.back;
            m_copy.text = filled.text;
            showRows();
            ClrDefaultBtn->setEnabled(presetDiffers(*m_frm.host.settings));
        } catch (...) {
        }
    }

    QPushButton *ClrDefaultBtn = nullptr;

protected:
    // On a panel, press sinks it and release raises it, opening the colour chooser only if
    // released inside; a move shows the tooltip at once. Returning false lets the label still get
    // each event. On a caption, a double click is consumed for every row, though only entries 0, 1
    // and 2 act.
    bool eventFilter(QObject *watched, QEvent *e) override
    {
        for (Row &row : m_rows) {
            const bool panelHit = watched == row.back || watched == row.font;
            if (panelHit) {
                auto *p = static_cast<QLabel *>(watched);
                if (e->type() == QEvent::MouseButtonPress) {
                    p->setFrameShadow(QFrame::Sunken);
                } else if (e->type() == QEvent::MouseButtonRelease) {
                    p->setFrameShadow(QFrame::Raised);
                    if (p->rect().contains(static_cast<QMouseEvent *>(e)->position().toPoint()))
                        ClrNormaBackClick(p);
                } else if (e->type() == QEvent::MouseMove) {
                    QToolTip::showText(static_cast<QMouseEvent *>(e)->globalPosition().toPoint(), p->toolTip(), p);
                }
                return false;
            }
            if (watched == row.text && e->type() == QEvent::MouseButtonDblClick) {
                if (row.entry == 0)
                    ClrNormaTextDblClick();
                else if (row.entry == 1)
                    ClrWarningTextDblClick();
                else if (row.entry == 2)
                    ClrMinorTextDblClick();
                return true;
            }
        }
        return QObject::eventFilter(watched, e);
    }

public:
    // value refers straight into m_copy, so the chosen colour lands there; a cancelled chooser
    // changes nothing. ChangeFlags is 1 only while the copy differs from the settings, so picking
    // the saved colour again clears it.
    void ClrNormaBackClick(QLabel *sender)
    {
        try {
            for (Row &row : m_rows) {
                const bool back = sender == row.back;
                if (!back && sender != row.font)
                    continue;
                uint32_t &value = back ? m_copy.back[std::size_t(row.entry)] : m_copy.text[std::size_t(row.entry)];
                const std::optional<QColor> chosen =
                    m_frm.chooseColor ? m_frm.chooseColor(paletteColour(value)) : std::nullopt;
                if (!chosen)
                    return;
                value = colorRefFromRgb(chosen->rgb());
                showRows();
                m_frm.ChangeFlags = PaletteChanged(m_copy, *m_frm.host.settings) ? 1 : 0;
                m_frm.changesFollow();
                return;
            }
        } catch (...) {
        }
    }

    // Puts the preset colours into the copy only; nothing is saved until apply.
    void ClrDefaultBtnClick()
    {
        try {
            m_copy.back = kPresetStatusColors;
            m_copy.text = kPresetStatusTextColors;
            showRows();
            m_frm.ChangeFlags = PaletteChanged(m_copy, *m_frm.host.settings) ? 1 : 0;
            m_frm.changesFollow();
        } catch (...) {
        }
    }

    // A choice equal to the saved font returns without marking a change; otherwise the flag is set
    // and Apply and Cancel are enabled directly, not through changesFollow.
    void ClrNormaTextDblClick()
    {
        try {
            QWidget *sheet = m_frm.operatorSheet(PAGE_COLOR);
            const std::optional<QFont> chosen = m_frm.chooseFont ? m_frm.chooseFont(sheet->font()) : std::nullopt;
            if (!chosen)
                return;
            const MainFontSpec spec = pageFontSpec(*chosen);
            if (!fontChoiceDiffers(spec, m_frm.host.settings->MainWin))
                return;
            m_copy.font = spec;
            sheet->setFont(*chosen);
            m_frm.ChangeFlags = 1;
            m_frm.ApplyBtn->setEnabled(true);
            m_frm.CancelBtn->setEnabled(true);
        } catch (...) {
        }
    }

    // Shows a report of the menu and tooltip fonts and changes nothing.
    void ClrWarningTextDblClick()
    {
        try {
            // Qt picks a font by its name and size; it has no character sets.
            const QFont menu = QApplication::font("QMenu");
            const QFont hint = QToolTip::font();
            const QString text =
                localeReport({menu.family(), menu.pointSize(), 1}, {hint.family(), hint.pointSize(), 1});
            MessageBoxSeam::show(text, QStringLiteral("Внимание"), MB_OK, MsgIcon::Information);
        } catch (...) {
        }
    }

    // The chosen font applies at once to menus and tooltips for the whole application, outside
    // apply and cancel; a choice equal in every compared attribute does nothing.
    void ClrMinorTextDblClick()
    {
        try {
            const QFont menu = QApplication::font("QMenu");
            const std::optional<QFont> chosen = m_frm.chooseFont ? m_frm.chooseFont(menu) : std::nullopt;
            if (!chosen)
                return;
            if (chosen->family() == menu.family() && chosen->pointSize() == menu.pointSize() &&
                chosen->bold() == menu.bold() && chosen->italic() == menu.italic() &&
                chosen->underline() == menu.underline() && chosen->strikeOut() == menu.strikeOut())
                return;
            QApplication::setFont(*chosen, "QMenu");
            QToolTip::setFont(*chosen);
        } catch (...) {
        }
    }

private:
    struct Row
    {
        int entry = 0;
        QLabel *back = nullptr;
        QLabel *font = nullptr;
        QLabel *text = nullptr;
    };

    // Each panel is a raised, framed label that fills its background and tracks the mouse, so the
    // event filter sees moves without a pressed button.
    QLabel *panel(QWidget *sheet, const char *name, const QString &caption, const QString &hint)
    {
        auto *p = new QLabel(caption, sheet);
        p->setObjectName(QLatin1String(name));
        p->setToolTip(hint);
        p->setAlignment(Qt::AlignCenter);
        p->setFrameShape(QFrame::Panel);
        p->setFrameShadow(QFrame::Raised);
        p->setLineWidth(2);
        p->setCursor(Qt::PointingHandCursor);
        p->setAutoFillBackground(true);
        p->setMouseTracking(true);
        p->installEventFilter(this);
        return p;
    }

    // All three labels of a row take the row's background and text colour, so the caption previews
    // the pair.
    void showRows()
    {
        for (Row &row : m_rows) {
            const QColor back = paletteColour(m_copy.back[std::size_t(row.entry)]);
            const QColor text = paletteColour(m_copy.text[std::size_t(row.entry)]);
            for (QLabel *w : {row.back, row.font, row.text}) {
                QPalette p = w->palette();
                p.setColor(QPalette::Window, back);
                p.setColor(QPalette::WindowText, text);
                w->setPalette(p);
            }
        }
    }

    TConfigFrm &m_frm;
    PaletteCopy m_copy;
    std::array<Row, 7> m_rows;
};

} // namespace

void addPalettePage(TConfigFrm &frm)
{
    // The constructor gives the page frm as its QObject parent; that parent is dropped below so
    // Qt's child deletion and the page table do not both delete it.
    auto page = std::make_unique<ColorSheetPage>(frm);
    // The page is owned by the frame's page table; the QObject side only filters its panels' events.
    page->setParent(nullptr);
    frm.setOperatorPage(PAGE_COLOR, std::move(page));
}

} // namespace duve
