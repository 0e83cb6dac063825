// The device's connection tool with a recording launcher: the address from the value's bytes, the
// command built from the type's text, a web page in a browser window or by the desktop, programs
// started from an argument list, and nothing started without an address or against the operator.

#include "control/connecttool.h"
#include "platform/launch.h"
#include "platform/msgbox.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace duve;

namespace {

// Replaces the process starter and the PATH lookup with recorders, so no program runs. started
// collects each start request, startResult is what every start reports, and programs maps names to
// found paths.
class ConnectToolTest : public ::testing::Test
{
protected:
    ConnectToolTest()
    {
        MessageBoxSeam::reset();
        // Both lambdas capture this, which is why the destructor resets the seams before the
        // fixture goes away.
        LaunchSeam::setStarter([this](const LaunchRequest &r) {
            started.push_back(r);
            return startResult;
        });
        // QHash::value returns an empty string for a name not listed, which the tool sees as a
        // program not found.
        LaunchSeam::setFinder([this](const QString &name) { return programs.value(name); });
        rebuild();
    }
    ~ConnectToolTest() override
    {
        LaunchSeam::reset();
        MessageBoxSeam::reset();
    }
    // An amplifier whose type opens "http://<address>/" and whose address reads 10.0.0.7.
    void rebuild()
    {
        // New type, parameter and value objects each time. That way one case's spoil cannot reach
        // the next case.
        type = std::make_shared<ObjectType>();
        type->TypeNum = 2;
        // Names the address parameter by its key. If it names a key no parameter has, the result
        // is NoAddress.
        type->ConnectExe = QStringLiteral("IpAddr");
        type->Connect = QStringLiteral("http://$/");
        type->Params = ParameterList{};
        address = std::make_shared<TParameter>();
        address->key = QStringLiteral("IpAddr");
        // A 4-byte integer ('I') shown in view format 2 is what makes an address. Other values
        // give NotInteger or NoAddress in the cases below.
        address->valueType = 'I';
        address->viewFormat = 2;
        type->Params->push_back(address);
        device.myType = type;
        device.PrmValues = PrmValueList{};
        PrmValue v;
        v.param = address;
        v.current = std::make_unique<PrmBuffer>('I');
        v.edited = std::make_unique<PrmBuffer>('I');
        device.PrmValues->push_back(std::move(v));
        setAddress(10, 0, 0, 7);
    }
    // The value as it arrived: these bytes in memory order.
    void setAddress(uint8_t a, uint8_t b, uint8_t c, uint8_t d)
    {
        PrmValue &v = device.PrmValues->front();
        // a goes in the lowest byte, so (10, 0, 0, 7) gives 0x0700000A, the first entry of the
        // address table.
        v.current->i = int32_t(uint32_t(a) | uint32_t(b) << 8 | uint32_t(c) << 16 | uint32_t(d) << 24);
        // received 0 means no value yet, and the tool then reports NoAddress.
        v.received = 1;
    }
    QStringList boxTexts() const
    {
        QStringList out;
        for (const MsgRequest &b : MessageBoxSeam::shown())
            out << b.text;
        return out;
    }

    std::vector<LaunchRequest> started;
    bool startResult = true;
    QHash<QString, QString> programs; // found on PATH
    ObjectTypePtr type;
    ParameterPtr address;
    EquipObject device;
};

TEST_F(ConnectToolTest, AddressTextIsTheValuesBytesFirstByteFirst)
{
    struct Case
    {
        uint32_t memoryOrder; // bytes 0..3 as the frame carried them
        const char *text;
    };
    // The lowest byte comes first: 0x010210C0 gives C0 = 192, then 0x10 = 16, 2 and 1.
    const Case cases[] = {
        {0x0700000Au, "10.0.0.7"},
        {0xFFFFFFFFu, "255.255.255.255"},
        {0x00000000u, "0.0.0.0"},
        {0x010210C0u, "192.16.2.1"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(connectAddressText(int32_t(c.memoryOrder)), QString::fromLatin1(c.text));
}

TEST_F(ConnectToolTest, OnlyTheFirstDollarBecomesTheAddress)
{
    EXPECT_EQ(fillConnectAddress(QStringLiteral("http://$/"), QStringLiteral("10.0.0.7")),
              QStringLiteral("http://10.0.0.7/"));
    // The second $ stays literal, and a command with no $ is returned unchanged.
    EXPECT_EQ(fillConnectAddress(QStringLiteral("tool -a $ -b $"), QStringLiteral("10.0.0.7")),
              QStringLiteral("tool -a 10.0.0.7 -b $"));
    EXPECT_EQ(fillConnectAddress(QStringLiteral("tool --all"), QStringLiteral("10.0.0.7")),
              QStringLiteral("tool --all"));
}

TEST_F(ConnectToolTest, AWebPageOpensInABrowsersOwnWindowFoundOnPath)
{
    programs[QStringLiteral("chromium")] = QStringLiteral("/usr/bin/chromium");
    EXPECT_EQ(OpenConnectTool(&device), ConnectOutcome::Started);
    ASSERT_EQ(started.size(), 1u);
    EXPECT_EQ(started[0].program, QStringLiteral("/usr/bin/chromium"));
    // The filled address is passed as the browser's app window in one argument, and no message box
    // is shown.
    EXPECT_EQ(started[0].arguments,
              (QStringList{QStringLiteral("--new-window"), QStringLiteral("--window-size=800,600"),
                           QStringLiteral("--app=http://10.0.0.7/")}));
    EXPECT_TRUE(MessageBoxSeam::shown().isEmpty());
}

TEST_F(ConnectToolTest, WithoutABrowserTheOperatorChoosesTheDesktopsHandlerOrNothing)
{
    // With no browser on PATH a question box appears. Answering No starts nothing.
    MessageBoxSeam::setNextAnswer(IDNO);
    EXPECT_EQ(OpenConnectTool(&device), ConnectOutcome::Declined);
    EXPECT_TRUE(started.empty());
    ASSERT_EQ(MessageBoxSeam::shown().size(), 1);
    EXPECT_TRUE(MessageBoxSeam::shown()[0].text.startsWith(
        QStringLiteral("Программный модуль подключения к устройству не обнаружен.\r")));
    EXPECT_EQ(MessageBoxSeam::shown()[0].defaultButton, IDYES);

    MessageBoxSeam::setNextAnswer(IDYES);
    // Yes sends the filled address as a url with an empty program, so the desktop's handler opens
    // it.
    EXPECT_EQ(OpenConnectTool(&device), ConnectOutcome::Started);
    ASSERT_EQ(started.size(), 1u);
    EXPECT_TRUE(started[0].program.isEmpty());
    EXPECT_EQ(started[0].url, QUrl(QStringLiteral("http://10.0.0.7/")));
}

TEST_F(ConnectToolTest, NothingStartsWithoutAUsableAddress)
{
    struct Case
    {
        const char *what;
        std::function<void()> spoil;
        ConnectOutcome outcome;
        bool told; // "Объект не определен."
    };
    // Only the three Undefined cases tell the operator "Объект не определен.". A missing value,
    // view or key stays silent.
    const Case cases[] = {
        {"no value yet", [&] { device.PrmValues->front().received = 0; }, ConnectOutcome::NoAddress, false},
        {"not an address view", [&] { address->viewFormat = 1; }, ConnectOutcome::NoAddress, false},
        {"not a 4-byte integer", [&] { address->valueType = 'J'; }, ConnectOutcome::NotInteger, false},
        {"key names no parameter", [&] { type->ConnectExe = QStringLiteral("Other"); }, ConnectOutcome::NoAddress,
         false},
        {"no address key", [&] { type->ConnectExe.clear(); }, ConnectOutcome::Undefined, true},
        {"no value list", [&] { device.PrmValues.reset(); }, ConnectOutcome::Undefined, true},
        {"no type", [&] { device.myType.reset(); }, ConnectOutcome::Undefined, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Each spoil is applied to a freshly rebuilt device with no boxes recorded.
        rebuild();
        MessageBoxSeam::reset();
        c.spoil();
        EXPECT_EQ(OpenConnectTool(&device), c.outcome);
        EXPECT_TRUE(started.empty());
        EXPECT_EQ(boxTexts(), c.told ? QStringList{QStringLiteral("Объект не определен.")} : QStringList{});
    }
    EXPECT_EQ(OpenConnectTool(nullptr), ConnectOutcome::Undefined);
}

TEST_F(ConnectToolTest, HostileCommandsReachNoShell)
{
    programs[QStringLiteral("devtool")] = QStringLiteral("/opt/dev/devtool");
    programs[QStringLiteral("chromium")] = QStringLiteral("/usr/bin/chromium");
    struct Case
    {
        const char *command;
        const char *program;
        QStringList arguments;
    };
    // The command is split into arguments by spaces, with double quotes grouping words. Shell
    // signs stay literal text, and a $ after the first is not filled.
    const Case cases[] = {
        {"devtool -a $; rm -rf ~",
         "/opt/dev/devtool",
         {QStringLiteral("-a"), QStringLiteral("10.0.0.7;"), QStringLiteral("rm"), QStringLiteral("-rf"),
          QStringLiteral("~")}},
        {"devtool $`reboot` $(id) | sh",
         "/opt/dev/devtool",
         {QStringLiteral("10.0.0.7`reboot`"), QStringLiteral("$(id)"), QStringLiteral("|"), QStringLiteral("sh")}},
        {"devtool \"-a $ && halt\"", "/opt/dev/devtool", {QStringLiteral("-a 10.0.0.7 && halt")}},
        // A web address stays one argument of the browser, however it goes on.
        {"http://$/x; rm -rf ~ && `halt`",
         "/usr/bin/chromium",
         {QStringLiteral("--new-window"), QStringLiteral("--window-size=800,600"),
          QStringLiteral("--app=http://10.0.0.7/x;%20rm%20-rf%20~%20&&%20%60halt%60")}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.command);
        started.clear();
        type->Connect = QString::fromUtf8(c.command);
        EXPECT_EQ(OpenConnectTool(&device), ConnectOutcome::Started);
        ASSERT_EQ(started.size(), 1u);
        EXPECT_EQ(started[0].program, QString::fromLatin1(c.program));
        EXPECT_EQ(started[0].arguments, c.arguments);
    }
}

TEST_F(ConnectToolTest, AProgramThatCannotStartIsNamed)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QFile plain(dir.filePath(QStringLiteral("notes.txt")));
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    plain.close();
    struct Case
    {
        QString command;
        const char *text;
    };
    // Cases: an unknown name gives FILE NOT FOUND, and a missing directory gives PATH NOT FOUND. A
    // missing file in an existing directory gives FILE NOT FOUND, and an existing text file gives
    // BAD FORMAT.
    const Case cases[] = {
        {QStringLiteral("nosuchtool -a $"), "ERROR: FILE NOT FOUND"},
        {dir.filePath(QStringLiteral("missing/tool $")), "ERROR: PATH NOT FOUND"},
        {dir.filePath(QStringLiteral("tool $")), "ERROR: FILE NOT FOUND"},
        {dir.filePath(QStringLiteral("notes.txt $")), "ERROR: BAD FORMAT"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.command.toStdString());
        MessageBoxSeam::reset();
        type->Connect = c.command;
        EXPECT_EQ(OpenConnectTool(&device), ConnectOutcome::Failed);
        EXPECT_TRUE(started.empty());
        EXPECT_EQ(boxTexts(), QStringList{QString::fromLatin1(c.text)});
    }
    // A start the system refuses is reported too.
    programs[QStringLiteral("devtool")] = QStringLiteral("/opt/dev/devtool");
    // This time the recorder is reached but reports failure, and that failure is named BAD FORMAT.
    startResult = false;
    MessageBoxSeam::reset();
    type->Connect = QStringLiteral("devtool $");
    EXPECT_EQ(OpenConnectTool(&device), ConnectOutcome::Failed);
    EXPECT_EQ(boxTexts(), QStringList{QStringLiteral("ERROR: BAD FORMAT")});
}

} // namespace
