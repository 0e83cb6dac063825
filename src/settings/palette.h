#pragma once
// The palette page's data: the seven status rows with their background and text colours, the main
// font being edited, the preset palette, and the save into the status tables and section "MainWin".

#include "main/settings.h"

#include <QString>
#include <array>
#include <cstdint>
#include <functional>

namespace duve {

class Log;

// The rows top to bottom; "Заблокирован" (entry 6) stands above "Неустановлен/Неопределен" (5).
struct PaletteRow
{
    const char *caption;
    int entry;
    const char *back; // background panel
    const char *font; // text panel
    const char *text; // static text
};
const std::array<PaletteRow, 7> &paletteRows();

// The values of "Предустановленные значения", by entry (platform colours 0x00BBGGRR).
constexpr std::array<uint32_t, 7> kPresetStatusColors = {0xC6C600, 0xFF8000, 0x00F4F4, 0xFF80FF,
                                                         0x8080FF, 0x808080, 0x800080};
constexpr std::array<uint32_t, 7> kPresetStatusTextColors = {0xFFFFFF, 0xFFFFFF, 0, 0, 0, 0xFFFFFF, 0xFFFFFF};

struct MainFontSpec
{
    QString name;
    int32_t size = 0;
    bool bold = false;
    int32_t charSet = 204;
    bool operator==(const MainFontSpec &) const = default;
};

// The main font settings as the page starts with it: face, size and boldness; the page's own
// character set (204).
MainFontSpec pageFontFromSettings(const TMainWin &mw);
// The chosen font differs from the settings in face, size or boldness (the character set is not looked at).
bool fontChoiceDiffers(const MainFontSpec &chosen, const TMainWin &mw);

struct PaletteCopy
{
    std::array<uint32_t, 7> back{}; // by entry
    std::array<uint32_t, 7> text{};
    MainFontSpec font;
};

// The rows from the status tables.
PaletteCopy fillPalette(const MainSettings &s, const MainFontSpec &font);
// Any row shows colours other than the tables'.
bool PaletteChanged(const PaletteCopy &page, const MainSettings &s);
// "Предустановленные значения" is enabled unless every colour is the preset one.
bool presetDiffers(const MainSettings &s);

struct PaletteSaveEnv
{
    QString registryPath;
    Log *log = nullptr;
    bool closing = false;
    // The open windows take the main font again.
    std::function<void()> applyMainFont;
    // The alarm icons of a class recoloured (the data module).
    std::function<void(int entry, uint32_t oldColor, uint32_t newColor)> recolorAlarmImages;
    // The severity pictures of the alarm window and the main window for classes 1 to 4.
    std::function<void(int severity)> updateSeverityIcon;
    // The map's station markers.
    std::function<void()> recolorMarkers;
};

// TConfigFrm::SaveColoursAndFonts.
void SaveColoursAndFonts(const PaletteCopy &page, MainSettings &s, const PaletteSaveEnv &env);

// The report of ClrWarningTextDblClick: the locale and the menu and tooltip fonts.
struct ReportFont
{
    QString name;
    int size = 0;
    int charSet = 0;
};
QString charSetDescription(int charSet);
QString localeReport(const ReportFont &menu, const ReportFont &hint);

} // namespace duve
