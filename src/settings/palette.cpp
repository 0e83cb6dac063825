/*
 * Supports the colours-and-font page. paletteRows maps each displayed row to a status entry and
 * its widget names. fillPalette copies the seven background and text colours into a PaletteCopy,
 * and PaletteChanged and presetDiffers compare them with the status tables and the preset.
 * SaveColoursAndFonts writes the copy back into MainSettings and section "MainWin", calling the
 * environment's callbacks so dependent views redraw. pageFontFromSettings and fontChoiceDiffers
 * handle the main font, while charSetDescription and localeReport build a text report of the
 * locale and two screen fonts.
 */
#include "settings/palette.h"

#include "platform/settings.h"
#include "transport/log.h"

#include <QLocale>

namespace duve {

namespace {

const QString kPaletteSection = QStringLiteral("MainWin");

} // namespace

const std::array<PaletteRow, 7> &paletteRows()
{
    // Rows are in display order but indexed by entry. The copy arrays and status tables use entry,
    // so the sixth row reads index 6 and the seventh reads index 5.
    static const std::array<PaletteRow, 7> rows = {{
        {" Норма", 0, "ClrNormaBack", "ClrNormaFont", "ClrNormaText"},
        {" Предупреждение", 1, "ClrWarningBack", "ClrWarningFont", "ClrWarningText"},
        {" Минорный", 2, "ClrMinorBack", "ClrMinorFont", "ClrMinorText"},
        {" Мажорный", 3, "ClrMajorBack", "ClrMajorFont", "ClrMajorText"},
        {" Критический", 4, "ClrCriticalBack", "ClrCriticalFont", "ClrCriticalText"},
        {" Заблокирован", 6, "ClrBlockingBack", "ClrBlockingFont", "ClrBlockingText"},
        {" Неустановлен/Неопределен", 5, "ClrNotinstallBack", "ClrNotinstallFont", "ClrNotinstallText"},
    }};
    return rows;
}

MainFontSpec pageFontFromSettings(const TMainWin &mw)
{
    MainFontSpec f;
    f.name = QStringLiteral("Arial");
    f.size = 8;
    f.bold = true;
    // Falls back to Arial 8 bold unless both a positive size and a non-empty face are stored, so a
    // stored size with an empty face still gives the default. charSet keeps the struct's 204
    // either way.
    if (mw.MainFontSize > 0 && !mw.MainFont.isEmpty()) {
        f.name = mw.MainFont;
        f.size = mw.MainFontSize;
        f.bold = mw.MainFontBold != 0;
    }
    return f;
}

bool fontChoiceDiffers(const MainFontSpec &chosen, const TMainWin &mw)
{
    // MainFontBold counts as bold for any nonzero value, so a stored 2 matches a bold choice.
    return chosen.name != mw.MainFont || chosen.size != mw.MainFontSize || chosen.bold != (mw.MainFontBold != 0);
}

PaletteCopy fillPalette(const MainSettings &s, const MainFontSpec &font)
{
    PaletteCopy p;
    // Entries 0 to 6 in status-table order, which keeps both arrays aligned with
    // PaletteRow::entry.
    for (std::size_t n = 0; n < 7; ++n) {
        p.back[n] = s.StatusColors[n];
        p.text[n] = s.StatusTextColors[n];
    }
    p.font = font;
    return p;
}

bool PaletteChanged(const PaletteCopy &page, const MainSettings &s)
{
    for (std::size_t n = 0; n < 7; ++n)
        if (page.back[n] != s.StatusColors[n] || page.text[n] != s.StatusTextColors[n])
            return true;
    return false;
}

bool presetDiffers(const MainSettings &s)
{
    // Returns at the first mismatch, so a single changed colour is enough to enable the preset
    // button.
    for (std::size_t n = 0; n < 7; ++n)
        if (s.StatusColors[n] != kPresetStatusColors[n] || s.StatusTextColors[n] != kPresetStatusTextColors[n])
            return true;
    return false;
}

void SaveColoursAndFonts(const PaletteCopy &page, MainSettings &s, const PaletteSaveEnv &env)
{
    RegistryIniFile reg(env.registryPath);
    TMainWin &mw = s.MainWin;
    // Unlike fontChoiceDiffers, this compares the character set too. A charset-only change
    // therefore still updates mw and calls applyMainFont, although only face, size and bold go to
    // the profile.
    const bool fontChanged = page.font.name != mw.MainFont || page.font.size != mw.MainFontSize ||
                             page.font.bold != (mw.MainFontBold != 0) || page.font.charSet != mw.MainFontCharSet;
    if (fontChanged) {
        mw.MainFont = page.font.name;
        mw.MainFontSize = page.font.size;
        mw.MainFontBold = page.font.bold ? 1 : 0;
        mw.MainFontCharSet = page.font.charSet;
        // Called after mw holds the new values, so the windows read the new font.
        if (env.applyMainFont)
            env.applyMainFont();
        reg.writeString(kPaletteSection, QStringLiteral("MainFont"), mw.MainFont);
        reg.writeInteger(kPaletteSection, QStringLiteral("MainFontSize"), mw.MainFontSize);
        reg.writeInteger(kPaletteSection, QStringLiteral("MainFontBold"), mw.MainFontBold);
    }
    // Text colours are written on every save as FNT_0 to FNT_6, whether changed or not. Background
    // colours below are written only when changed, as CLR_n, each stored through an int32_t cast.
    for (std::size_t n = 0; n < 7; ++n) {
        s.StatusTextColors[n] = page.text[n];
        reg.writeInteger(kPaletteSection, QStringLiteral("FNT_%1").arg(n), int32_t(page.text[n]));
    }
    for (std::size_t n = 0; n < 7; ++n) {
        if (page.back[n] == s.StatusColors[n])
            continue;
        // The previous colour is kept so recolorAlarmImages receives both the old and the new
        // value.
        const uint32_t old = s.StatusColors[n];
        s.StatusColors[n] = page.back[n];
        reg.writeInteger(kPaletteSection, QStringLiteral("CLR_%1").arg(n), int32_t(page.back[n]));
        if (env.recolorAlarmImages)
            env.recolorAlarmImages(int(n), old, page.back[n]);
        // updateSeverityIcon is called only for entries 1 to 4. Changes to entries 0, 5 and 6
        // reach the alarm-image callback alone.
        if (n >= 1 && n <= 4 && env.updateSeverityIcon)
            env.updateSeverityIcon(int(n));
    }
    // Runs once after the loop, even when no background colour changed.
    if (env.recolorMarkers)
        env.recolorMarkers();
    // A failed flush is logged only when a log is given and the program is not closing. The tables
    // and callbacks have already been updated in memory either way.
    if (!reg.flush() && env.log && !env.closing)
        env.log->line(LOG_ERROR,
                      QStringLiteral("Error TConfigFrm::SaveColoursAndFonts: section MainWin not written to ") +
                          env.registryPath);
}

QString charSetDescription(int charSet)
{
    // Values not listed give " Undefined value.". The text is appended straight after the number,
    // for example 204 gives "204\tCyrillic characters.".
    switch (charSet) {
    case 0:
        return QStringLiteral(" ANSI characters.");
    case 1:
        return QStringLiteral("\tFont is chosen based solely on Name and Size.\r\tIf the described font is not "
                              "available on the system,\r\tWindows will substitute another font.");
    case 2:
        return QStringLiteral("\tStandard symbol set.");
    case 77:
        return QStringLiteral("\tMacintosh characters.");
    case 128:
        return QStringLiteral("\tJapanese shift-JIS characters.");
    case 129:
        return QStringLiteral("\tKorean characters (Wansung).");
    case 130:
        return QStringLiteral("\tKorean characters (Johab).");
    case 134:
        return QStringLiteral("\tSimplified Chinese characters (mainland china).");
    case 136:
        return QStringLiteral("\tTraditional Chinese characters (Taiwanese).");
    case 161:
        return QStringLiteral("\tGreek characters.");
    case 162:
        return QStringLiteral("\tTurkish characters.");
    case 163:
        return QStringLiteral("\tVietnamese characters.");
    case 177:
        return QStringLiteral("\tHebrew characters.");
    case 178:
        return QStringLiteral("\tArabic characters.");
    case 186:
        return QStringLiteral("\tBaltic characters.");
    case 204:
        return QStringLiteral("\tCyrillic characters.");
    case 222:
        return QStringLiteral("\tThai characters.");
    case 238:
        return QStringLiteral("\tIncludes diacritical marks for eastern european countries.");
    case 255:
        return QStringLiteral("\tDepends on the codepage of the operating system.");
    default:
        return QStringLiteral(" Undefined value.");
    }
}

QString localeReport(const ReportFont &menu, const ReportFont &hint)
{
    const QLocale system = QLocale::system();
    const QLocale user;
    const auto id = [](const QLocale &l) {
        // Language in the high 16 bits and territory in the low 16. For example, language 5 and
        // territory 3 give 0x50003, printed "=0x50003 [327683]".
        const int v = int(l.language()) << 16 | int(l.territory());
        return QStringLiteral("=0x%1 [%2]\r").arg(QString::number(v, 16).toUpper()).arg(v);
    };
    const auto lang = [](const QLocale &l) {
        const int v = int(l.language());
        return QStringLiteral("=0x%1 [%2]\r").arg(QString::number(v, 16).toUpper()).arg(v);
    };
    QString t = QStringLiteral("Current Locale Parameters:\r");
    // The program's 8-bit text is cp1251; its console companion is cp866.
    t += QStringLiteral("ANSI code-page %1\r").arg(1251);
    t += QStringLiteral("OEM code-page %1\r").arg(866);
    t += QStringLiteral("System Default Locale ID") + id(system);
    t += QStringLiteral("User Default Locale ID") + id(user);
    t += QStringLiteral("ThreadLocale Locale ID") + id(user);
    t += QStringLiteral("System Default Language ID") + lang(system);
    t += QStringLiteral("User Default Language ID") + lang(user);
    // A C or AnyLanguage system locale is reported as a lookup error with code 0 instead of the
    // language id.
    if (system.language() == QLocale::C || system.language() == QLocale::AnyLanguage)
        t += QStringLiteral("GetLocaleInfo ERROR: %1\r").arg(0);
    else
        t += QStringLiteral("Language id 0x%1\r").arg(QString::number(int(system.language()), 16).toUpper());
    const QString native = system.nativeLanguageName();
    // An empty native name, and below an empty English name, are reported the same way, with code
    // 0.
    t += native.isEmpty() ? QStringLiteral("Localized name of language ERROR: %1\r").arg(0)
                          : QStringLiteral("Localized name of language %1\r").arg(native);
    const QString english = QLocale::languageToString(system.language());
    t += english.isEmpty() ? QStringLiteral("English name of language ERROR: %1\r").arg(0)
                           : QStringLiteral("English name of language %1\r").arg(english);
    t += QStringLiteral("Screen Menu Font: ") + menu.name + QStringLiteral("'  size: ") + QString::number(menu.size) +
         QLatin1Char('\r');
    t += QString::number(menu.charSet) + charSetDescription(menu.charSet) + QLatin1Char('\r');
    t += QStringLiteral("Screen Hint Font: '") + hint.name + QStringLiteral("'  size: ") + QString::number(hint.size) +
         QLatin1Char('\r');
    t += QString::number(hint.charSet) + charSetDescription(hint.charSet) + QLatin1Char('\r');
    return t;
}

} // namespace duve
