// The port connection on pseudo-terminals, with real time and generous margins.
#include "pty_pair.h"
#include "command_writer.h"
#include "serial_port.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <gtest/gtest.h>

#include "event_wait.h"

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <sys/file.h>
#include <sys/wait.h>
#include <thread>

using namespace kv512;

namespace {

using namespace std::chrono_literals;

double ProcessCpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return t.tv_sec * 1000.0 + t.tv_nsec / 1e6;
}

struct TReports {
    int Count = 0;
    std::string Text, Title;
    OpenFailureReport Callback()
    {
        return [this](const std::string& text, const std::string& title) {
            ++Count;
            Text = text;
            Title = title;
        };
    }
};

class PortTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Pty.Ok());
        setenv("KV512_COM3", Pty.DevicePath.c_str(), 1);
        Port.PortName = "COM3";
    }
    void TearDown() override { unsetenv("KV512_COM3"); }

    bool Open(TPortState& port)
    {
        return OpenPort(port, [this](const TMeasurement& m) { Arrived.push_back(m); }, Reports.Callback());
    }

    TPtyPair Pty;
    TPortState Port;
    TReports Reports;
    std::vector<TMeasurement> Arrived;
};

TEST(DevicePath, MenuNamesMapToTheEnvironmentOrTheFirstSerialPorts)
{
    setenv("KV512_COM2", "/dev/ttyUSB0", 1);
    setenv("KV512_COM4", "", 1);
    unsetenv("KV512_COM1");
    EXPECT_EQ(DevicePathFor("COM1"), "/dev/ttyS0");
    EXPECT_EQ(DevicePathFor("COM2"), "/dev/ttyUSB0");
    EXPECT_EQ(DevicePathFor("COM3"), "/dev/ttyS2");
    EXPECT_EQ(DevicePathFor("COM4"), "/dev/ttyS3");  // set but empty
    unsetenv("KV512_COM2");
    unsetenv("KV512_COM4");
}

TEST_F(PortTest, ReadsFramesAndSendsEveryByteValueUnchanged)
{
    SendCommand(Port, PrescalerCommand);  // closed: nothing goes out
    ASSERT_TRUE(Open(Port));
    EXPECT_EQ(Reports.Count, 0);
    EXPECT_GE(Port.PortHandle, 0);
    EXPECT_NE(Port.ReaderThread, nullptr);
    EXPECT_TRUE(Pty.Read(1, 200ms).empty());

    // Bytes a terminal would translate, swallow or act on: CR, XON, XOFF,
    // Ctrl-C, DEL, 0xFF, NUL.
    const TFrame tricky{0x11, 0x13, 0x0D, 0x03, 0x7F, 0xFF, 0x4E};
    ASSERT_TRUE(IsValidFrame(tricky));
    Pty.Write({tricky.begin(), tricky.end()});
    ASSERT_TRUE(ProcessEventsUntil([&] { return !Arrived.empty(); }, 5s));
    EXPECT_EQ(Arrived.front(), DecodeFrame(tricky));

    std::this_thread::sleep_for(200ms);  // a silence between the frames
    Pty.Write({0x41, 0x48, 0x00, 0x00, 0x03, 0x01, 0x73});
    ASSERT_TRUE(ProcessEventsUntil([&] { return Arrived.size() == 2; }, 5s));
    EXPECT_EQ(Arrived.back(), (TMeasurement{12.5f, 1000, 1, 6}));

    const std::vector<uint8_t> commands{'P', 'B', 0x0A, 0x0D, 0x11, 0x13, 0x03, 0x00, 0xFF};
    for (uint8_t c : commands)
        SendCommand(Port, c);
    EXPECT_EQ(Pty.Read(commands.size(), 5s), commands);
}

TEST_F(PortTest, AfterClosingNothingIsSentAndReopeningWorks)
{
    ASSERT_TRUE(Open(Port));
    ClosePort(Port);
    EXPECT_EQ(Port.PortHandle, -1);
    EXPECT_EQ(Port.ReaderThread, nullptr);
    SendCommand(Port, GateCommand);
    EXPECT_TRUE(Pty.Read(1, 300ms).empty());
    ClosePort(Port);  // closing twice does nothing

    ASSERT_TRUE(Open(Port));
    SendCommand(Port, GateCommand);
    EXPECT_EQ(Pty.Read(1, 5s), std::vector<uint8_t>{'B'});
    Pty.Write({0x41, 0x48, 0x00, 0x00, 0x03, 0x01, 0x73});
    EXPECT_TRUE(ProcessEventsUntil([&] { return Arrived.size() == 1; }, 5s));
}

TEST_F(PortTest, ASecondOpenerIsRefusedWithTheMessage)
{
    ASSERT_TRUE(Open(Port));
    TPortState second;
    second.PortName = "COM3";
    EXPECT_FALSE(Open(second));
    EXPECT_EQ(Reports.Count, 1);
    EXPECT_EQ(Reports.Text, "Nie można otworzyć wybranego portu komunikacyjnego");
    EXPECT_EQ(Reports.Title, "Błąd portu szeregowego");
    EXPECT_EQ(second.PortHandle, -1);
    EXPECT_EQ(second.ReaderThread, nullptr);
    SendCommand(second, PrescalerCommand);
    EXPECT_TRUE(Pty.Read(1, 200ms).empty());

    ClosePort(Port);
    EXPECT_TRUE(Open(second));  // free again once the first one closed
    ClosePort(second);

    // Another program that locks the device keeps this one out too.
    const int other = open(Pty.DevicePath.c_str(), O_RDWR | O_NOCTTY);
    ASSERT_GE(other, 0);
    ASSERT_EQ(flock(other, LOCK_EX | LOCK_NB), 0);
    EXPECT_FALSE(Open(Port));
    EXPECT_EQ(Reports.Count, 2);
    close(other);
}

TEST(PortRefusal, PathsThatAreNotSerialDevicesAreRefusedWithTheMessage)
{
    const std::string file = testing::TempDir() + "kv512_not_a_port";
    std::ofstream(file) << "not a serial device";
    const std::string missing = testing::TempDir() + "kv512_no_such_device";
    std::remove(missing.c_str());
    for (const std::string& path : {missing, file, testing::TempDir(), std::string("/dev/null")}) {
        SCOPED_TRACE(path);
        setenv("KV512_COM1", path.c_str(), 1);
        TPortState port;
        TReports reports;
        EXPECT_FALSE(OpenPort(port, [](const TMeasurement&) {}, reports.Callback()));
        EXPECT_EQ(reports.Count, 1);
        EXPECT_EQ(reports.Text, OpenFailedText);
        EXPECT_EQ(reports.Title, OpenFailedTitle);
        EXPECT_EQ(port.PortHandle, -1);
        EXPECT_EQ(port.ReaderThread, nullptr);
    }
    struct stat st{};
    EXPECT_NE(stat(missing.c_str(), &st), 0) << "a missing device must never be created";
    std::remove(file.c_str());
    unsetenv("KV512_COM1");
}

TEST_F(PortTest, ClosingAnIdlePortEndsWithinOnePass)
{
    ASSERT_TRUE(Open(Port));
    ProcessEventsFor(300ms);
    const auto start = std::chrono::steady_clock::now();
    ClosePort(Port);
    // One pass is a 10 ms pause and a 40 ms read; the margin is for a busy machine.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 1s);
}

TEST_F(PortTest, TheOtherEndVanishingCostsNoBusyLoopAndClosesCleanly)
{
    ASSERT_TRUE(Open(Port));
    Pty.CloseAll();
    SendCommand(Port, PrescalerCommand);  // the device has failed: dropped, not retried forever
    const double cpuBefore = ProcessCpuMs();
    ProcessEventsFor(1000ms);
    const double cpuMs = ProcessCpuMs() - cpuBefore;
    // A busy loop would take about a full second of processor time here.
    EXPECT_LT(cpuMs, 300) << "processor time while the other end is gone";
    const auto start = std::chrono::steady_clock::now();
    ClosePort(Port);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 1s);
    EXPECT_EQ(Port.PortHandle, -1);
}

TEST_F(PortTest, CommandBytesTheDeviceCannotTakeAtOnceAreKeptAndAllArriveInOrder)
{
    ASSERT_TRUE(Open(Port));
    // Far more than the terminal buffers hold while the counter reads nothing.
    std::vector<uint8_t> sent;
    for (int i = 0; i < 200000; ++i)
        sent.push_back(uint8_t(i * 7 + i / 256));
    const auto start = std::chrono::steady_clock::now();
    for (uint8_t b : sent)
        SendCommand(Port, b);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 10s) << "SendCommand must not wait for the device";
    ASSERT_GT(Port.Writer->Kept(), 0u) << "the device took everything at once; nothing was kept";

    std::vector<uint8_t> received;
    ProcessEventsUntil(
        [&] {
            const auto got = Pty.Read(sent.size() - received.size(), 1ms);
            received.insert(received.end(), got.begin(), got.end());
            return received.size() >= sent.size();
        },
        60s);
    EXPECT_TRUE(received == sent) << received.size() << " of " << sent.size() << " bytes arrived";
}

// kv512-sim as the counter: frames arrive, commands change what it reports.
class TSimulator {
public:
    explicit TSimulator(std::vector<std::string> args)
    {
        int out[2], err[2];
        if (pipe(out) != 0 || pipe(err) != 0)
            return;
        Pid = fork();
        if (Pid == 0) {
            dup2(out[1], 1);
            dup2(err[1], 2);
            std::vector<char*> argv{const_cast<char*>(KV512_SIM)};
            for (std::string& a : args)
                argv.push_back(a.data());
            argv.push_back(nullptr);
            execv(KV512_SIM, argv.data());
            _exit(127);
        }
        close(out[1]);
        close(err[1]);
        Out = out[0];
        Err = err[0];
        fcntl(Err, F_SETFL, O_NONBLOCK);
        char c;
        while (read(Out, &c, 1) == 1 && c != '\n')
            DevicePath += c;
    }
    ~TSimulator()
    {
        if (Pid > 0 && ExitStatus < 0)
            Stop();
        close(Out);
        close(Err);
    }
    int Stop()
    {
        kill(Pid, SIGINT);
        int status = 0;
        waitpid(Pid, &status, 0);
        ExitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        return ExitStatus;
    }
    std::string ErrorOutput()
    {
        char buffer[4096];
        ssize_t n;
        while ((n = read(Err, buffer, sizeof buffer)) > 0)
            Stderr.append(buffer, size_t(n));
        return Stderr;
    }

    pid_t Pid = -1;
    int Out = -1, Err = -1, ExitStatus = -1;
    std::string DevicePath, Stderr;
};

TEST(Simulator, FramesArriveAndCommandsReachTheCounter)
{
    TSimulator sim({"--frequency", "12.5", "--gate", "0", "--prescaler", "1"});
    ASSERT_FALSE(sim.DevicePath.empty());
    setenv("KV512_COM2", sim.DevicePath.c_str(), 1);
    TPortState port;
    port.PortName = "COM2";
    std::vector<TMeasurement> arrived;
    TReports reports;
    const auto open = [&] {
        return OpenPort(port, [&](const TMeasurement& m) { arrived.push_back(m); }, reports.Callback());
    };
    ASSERT_TRUE(open());
    ASSERT_TRUE(ProcessEventsUntil([&] { return !arrived.empty(); }, 10s));
    EXPECT_EQ(arrived.back(), (TMeasurement{12.5f, 100, 1, 5}));

    SendCommand(port, PrescalerCommand);
    SendCommand(port, GateCommand);
    EXPECT_TRUE(ProcessEventsUntil(
        [&] { return arrived.back().Prescaler == 2 && arrived.back().GateMs == 200; }, 10s));
    EXPECT_TRUE(ProcessEventsUntil(
        [&] { return sim.ErrorOutput().find("command: P\ncommand: B\n") != std::string::npos; }, 5s))
        << sim.ErrorOutput();

    ClosePort(port);
    arrived.clear();
    ASSERT_TRUE(open());
    EXPECT_TRUE(ProcessEventsUntil([&] { return !arrived.empty(); }, 10s));
    ClosePort(port);
    EXPECT_EQ(reports.Count, 0);
    EXPECT_EQ(sim.Stop(), 0);
    unsetenv("KV512_COM2");
}

} // namespace
