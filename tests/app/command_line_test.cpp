#include "command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace kv512;

namespace {

struct TRun {
    std::optional<int> ExitCode;
    std::vector<std::string> LeftForQt;
    std::string LogPath;
    TMqttSettings Mqtt;
    std::string Out, Err;
};

TRun Answer(std::vector<std::string> args)
{
    args.insert(args.begin(), "kv512-monitor");
    std::vector<char*> argv;
    for (std::string& arg : args)
        argv.push_back(arg.data());
    argv.push_back(nullptr);
    int argc = static_cast<int>(args.size());
    TMonitorOptions options;
    TRun run;
    run.ExitCode = AnswerCommandLine(argc, argv.data(), run.Out, run.Err, options);
    for (int i = 1; i < argc; ++i)
        run.LeftForQt.push_back(argv[i]);
    EXPECT_EQ(argv[argc], nullptr);
    run.LogPath = options.LogPath;
    run.Mqtt = options.Mqtt;
    return run;
}

using Args = std::vector<std::string>;

TEST(MonitorCommandLine, LogTakesAFileAndLeavesTheRestToQt)
{
    const TRun none = Answer({});
    EXPECT_FALSE(none.ExitCode);
    EXPECT_EQ(none.LogPath, "");

    const TRun log = Answer({"-platform", "offscreen", "--log", "/tmp/readings.csv", "-style", "fusion"});
    EXPECT_FALSE(log.ExitCode);
    EXPECT_EQ(log.LogPath, "/tmp/readings.csv");
    EXPECT_EQ(log.LeftForQt, (Args{"-platform", "offscreen", "-style", "fusion"}));

    const TRun after = Answer({"--", "--log", "x"});  // not ours after "--"
    EXPECT_FALSE(after.ExitCode);
    EXPECT_EQ(after.LogPath, "");
    EXPECT_EQ(after.LeftForQt, (Args{"--", "--log", "x"}));
}

TEST(MonitorCommandLine, LogWithoutAFileIsAUsageError)
{
    for (const Args& args : {Args{"--log"}, Args{"--log", ""}}) {
        const TRun run = Answer(args);
        EXPECT_EQ(run.ExitCode, 2);
        EXPECT_NE(run.Err.find("kv512-monitor: --log needs a file name"), std::string::npos) << run.Err;
    }
    const TRun twice = Answer({"--log", "a.csv", "--log", "b.csv"});
    EXPECT_EQ(twice.ExitCode, 2);
    EXPECT_NE(twice.Err.find("kv512-monitor: --log is given once: readings go to one file"), std::string::npos)
        << twice.Err;
    const TRun help = Answer({"--help"});
    EXPECT_EQ(help.ExitCode, 0);
    EXPECT_NE(help.Out.find("--log FILE"), std::string::npos);
}

TEST(MonitorCommandLine, MqttOptionsAreKv512ReadsAndLeaveTheRestToQt)
{
    const TRun run = Answer({"-platform", "offscreen", "--mqtt", "mqtts://broker.lan/lab/m1", "--mqtt-user", "kv512",
                             "--mqtt-cafile", "/etc/lab-ca.pem", "--mqtt-queue", "500", "--ha-discovery"});
    EXPECT_FALSE(run.ExitCode) << run.Err;
    EXPECT_EQ(run.LeftForQt, (Args{"-platform", "offscreen"}));
    EXPECT_EQ(run.Mqtt.Url, "mqtts://broker.lan/lab/m1");
    EXPECT_EQ(run.Mqtt.User, "kv512");
    EXPECT_EQ(run.Mqtt.CaFile, "/etc/lab-ca.pem");
    EXPECT_EQ(run.Mqtt.QueueCapacity, 500u);
    EXPECT_TRUE(run.Mqtt.HaDiscovery);
    EXPECT_FALSE(Answer({}).Mqtt.Wanted());

    // Usage errors, each with its reason and never the password it was given.
    const std::pair<Args, const char*> bad[] = {
        {{"--mqtt-user", "kv512"}, "need --mqtt URL"},
        {{"--mqtt", "mqtt://kv512:hunter2@broker.lan/lab"}, "--mqtt-user"},
        {{"--mqtt", "http://broker.lan/lab"}, "mqtt://"},
        {{"--mqtt", "mqtt://broker.lan/lab", "--mqtt-cafile", "ca.pem"}, "mqtts://"},
        {{"--mqtt", "mqtt://broker.lan/lab", "--mqtt-queue", "none"}, "--mqtt-queue"},
    };
    for (const auto& [args, why] : bad) {
        const TRun refused = Answer(args);
        EXPECT_EQ(refused.ExitCode, 2) << args[0];
        EXPECT_NE(refused.Err.find(std::string("kv512-monitor: ")), std::string::npos) << refused.Err;
        EXPECT_NE(refused.Err.find(why), std::string::npos) << refused.Err;
        EXPECT_EQ(refused.Err.find("hunter2"), std::string::npos) << refused.Err;
    }
    EXPECT_NE(Answer({"--help"}).Out.find("--mqtt-password-file FILE"), std::string::npos);
}

}  // namespace
