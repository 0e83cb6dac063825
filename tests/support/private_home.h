#pragma once

// A test program's own home: HOME and the XDG configuration, data, cache and runtime folders in a
// fresh temporary folder, set before anything reads a setting and removed when the program ends,
// so that no test reads or writes the user's files, however the program was started.

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>

#include <sys/stat.h>
#include <unistd.h>

namespace duve::test {

class PrivateHome
{
public:
    PrivateHome(int argc, char **argv)
    {
        // A death test's child is this program run again from the test: it keeps its parent's
        // home, which the parent removes (the child may end without running any destructor).
        for (int i = 1; i < argc; ++i)
            if (std::strncmp(argv[i], "--gtest_internal_run_death_test", 31) == 0)
                return;
        const char *tmp = std::getenv("TMPDIR");
        std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/duve-home.XXXXXX";
        if (!mkdtemp(pattern.data())) {
            pattern = "/tmp/duve-home.XXXXXX";
            if (!mkdtemp(pattern.data()))
                std::abort(); // no temporary folder: running on would touch the user's home
        }
        m_root = pattern;
        // A test that ends the program with exit() skips main's destructors: the folder goes then too.
        removeAtExit() = m_root;
        std::atexit([] {
            std::error_code ignored;
            if (!removeAtExit().empty())
                std::filesystem::remove_all(removeAtExit(), ignored);
        });
        // The user's own ODBC data sources stay readable under the new HOME; an ini named by the
        // caller (the test script's private server) is left as it is.
        const char *home = std::getenv("HOME");
        const char *odbcIni = std::getenv("ODBCINI");
        if ((!odbcIni || !*odbcIni) && home && *home) {
            const std::string userIni = std::string(home) + "/.odbc.ini";
            if (access(userIni.c_str(), R_OK) == 0)
                setenv("ODBCINI", userIni.c_str(), 1);
        }
        place("HOME", "home", 0700);
        place("XDG_CONFIG_HOME", "config", 0700);
        place("XDG_DATA_HOME", "data", 0700);
        place("XDG_CACHE_HOME", "cache", 0700);
        place("XDG_STATE_HOME", "state", 0700);
        place("XDG_RUNTIME_DIR", "run", 0700);
    }
    ~PrivateHome()
    {
        if (m_root.empty())
            return;
        std::error_code ignored;
        std::filesystem::remove_all(m_root, ignored);
        removeAtExit().clear();
    }
    PrivateHome(const PrivateHome &) = delete;
    PrivateHome &operator=(const PrivateHome &) = delete;

    const std::string &root() const { return m_root; }

private:
    static std::string &removeAtExit()
    {
        static std::string root;
        return root;
    }
    void place(const char *variable, const char *name, mode_t mode)
    {
        const std::string dir = m_root + "/" + name;
        mkdir(dir.c_str(), mode);
        chmod(dir.c_str(), mode); // whatever the umask left
        setenv(variable, dir.c_str(), 1);
    }

    std::string m_root;
};

} // namespace duve::test
