// The program's layers, read from the #include lines of src/. This table is the layout:
//
//   cores (no widgets), lowest first; a core includes its own folder and the cores below it:
//     platform → transport → model → main → alarms → telemetry → control → archive → mimic → settings → views
//   windows (<folder>/ui), lowest first; a window includes any core, its own folder and the windows below it:
//     transport (login) → views (wait windows, map) → telemetry → archive → control → mimic → alarms
//     → settings → model (the tree window, which opens the others)
//   app: the main window and the program's entry; it includes everything and nothing includes it.
//
// A lower layer that must reach a higher one declares an interface or a hook struct that app sets.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <fstream>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr std::array<std::string_view, 11> kCores = {"platform", "transport", "model",   "main",
                                                     "alarms",   "telemetry", "control", "archive",
                                                     "mimic",    "settings",  "views"};
constexpr std::array<std::string_view, 9> kWindows = {"transport", "views",  "telemetry", "archive", "control",
                                                      "mimic",     "alarms", "settings",  "model"};

enum class Kind { Core, Window, App };

struct Unit
{
    Kind kind;
    std::string folder;
};

std::optional<std::size_t> rank(Kind kind, const std::string &folder)
{
    if (kind == Kind::Core) {
        const auto it = std::find(kCores.begin(), kCores.end(), folder);
        return it == kCores.end() ? std::nullopt : std::optional<std::size_t>(it - kCores.begin());
    }
    const auto it = std::find(kWindows.begin(), kWindows.end(), folder);
    return it == kWindows.end() ? std::nullopt : std::optional<std::size_t>(it - kWindows.begin());
}

// The unit of a path under src/ ("alarms/ui/alarm.h"); none for a path outside the layers.
std::optional<Unit> unitOf(const std::string &path)
{
    const std::size_t slash = path.find('/');
    if (slash == std::string::npos)
        return std::nullopt;
    const std::string folder = path.substr(0, slash);
    if (folder == "app")
        return Unit{Kind::App, folder};
    const bool window = path.compare(slash, 4, "/ui/") == 0;
    return Unit{window ? Kind::Window : Kind::Core, folder};
}

std::string describe(const Unit &u)
{
    return u.kind == Kind::App ? std::string("app") : u.folder + (u.kind == Kind::Window ? " window" : " core");
}

// Why a file of `from` may not include `target`, or nothing when it may.
std::optional<std::string> violation(const std::string &from, const std::string &target)
{
    const std::optional<Unit> a = unitOf(from);
    const std::optional<Unit> b = unitOf(target);
    if (!a || !b)
        return std::nullopt;
    if (a->kind != Kind::App && !rank(a->kind, a->folder))
        return "the folder " + describe(*a) + " has no place in the layer table";
    if (b->kind == Kind::App)
        return a->kind == Kind::App ? std::nullopt : std::optional<std::string>("nothing outside app includes app");
    if (a->kind == Kind::App)
        return std::nullopt;
    if (!rank(b->kind, b->folder))
        return std::nullopt; // not one of our folders (a library's header with a slash)
    if (a->kind == Kind::Core && b->kind == Kind::Window)
        return "a core never includes a window";
    if (a->kind == Kind::Window && b->kind == Kind::Core)
        return std::nullopt;
    if (*rank(b->kind, b->folder) > *rank(a->kind, a->folder))
        return describe(*a) + " lies below " + describe(*b);
    return std::nullopt;
}

struct Finding
{
    std::string file;
    int line;
    std::string target;
    std::string why;
};

std::vector<Finding> check(const std::string &file, std::istream &text)
{
    static const std::regex include(R"(^\s*#\s*include\s*"([^"]+)\")");
    std::vector<Finding> out;
    std::string line;
    int number = 0;
    while (std::getline(text, line)) {
        ++number;
        std::smatch m;
        if (!std::regex_search(line, m, include))
            continue;
        const std::string target = m[1];
        if (const std::optional<std::string> why = violation(file, target))
            out.push_back({file, number, target, *why});
    }
    return out;
}

TEST(Layers, NoIncludeRunsAgainstTheLayers)
{
    namespace fs = std::filesystem;
    const fs::path src = fs::path(DUVE_SOURCE_DIR) / "src";
    ASSERT_TRUE(fs::is_directory(src));
    std::vector<Finding> findings;
    int files = 0;
    for (const fs::directory_entry &e : fs::recursive_directory_iterator(src)) {
        const std::string ext = e.path().extension().string();
        if (!e.is_regular_file() || (ext != ".h" && ext != ".cpp"))
            continue;
        ++files;
        std::ifstream in(e.path());
        const std::string rel = fs::relative(e.path(), src).generic_string();
        const std::vector<Finding> f = check(rel, in);
        findings.insert(findings.end(), f.begin(), f.end());
    }
    EXPECT_GT(files, 100);
    std::string report;
    for (const Finding &f : findings)
        report += "src/" + f.file + ":" + std::to_string(f.line) + ": includes \"" + f.target + "\": " + f.why + "\n";
    EXPECT_TRUE(findings.empty()) << report;
}

TEST(Layers, TheRuleRefusesUpwardIncludes)
{
    struct Case
    {
        const char *file;
        const char *include;
        bool allowed;
    };
    const Case cases[] = {
        {"model/treeselect.cpp", "main/register.h", false},               // core up to a higher core
        {"main/equipcheck.h", "alarms/alarmlist.h", false},               // the same
        {"alarms/alarmlist.cpp", "main/settings.h", true},                // core down
        {"alarms/alarmlist.cpp", "alarms/ui/alarm.h", false},             // core to a window
        {"telemetry/ui/diag_print.cpp", "archive/ui/print_frm.h", false}, // window up
        {"archive/ui/print_frm.h", "telemetry/ui/diag_frm.h", true},      // window down
        {"transport/ui/identify_frm.cpp", "views/ui/wait.h", false},      // the login window is lowest
        {"model/ui/tree.cpp", "alarms/ui/alarm.h", true},                 // the tree window opens the others
        {"telemetry/ui/diag_frm.cpp", "settings/config.h", true},         // a window uses any core
        {"main/dispatch.cpp", "app/main_frm.h", false},                   // nothing outside app includes app
        {"model/ui/tree.cpp", "app/wiring.h", false},
        {"app/main_frm.cpp", "model/ui/tree.h", true},
        {"reports/report.cpp", "main/settings.h", false}, // a folder outside the table
    };
    for (const Case &c : cases) {
        std::istringstream text(std::string("// a file\n#include \"") + c.include + "\"\n");
        const std::vector<Finding> f = check(c.file, text);
        EXPECT_EQ(f.empty(), c.allowed) << c.file << " -> " << c.include;
        if (!f.empty())
            EXPECT_EQ(f.front().line, 2);
    }
}

} // namespace
