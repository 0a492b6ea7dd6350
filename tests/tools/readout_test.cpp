#include "hex_source.h"
#include "readout.h"

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

using namespace kv512;

namespace {

TEST(ParseHexFrame, AcceptsPairsWithOrWithoutBlanks)
{
    for (const char* line : {"41 48 00 00 03 01 73", "41480000030173", "  41 48\t00 00 03 01 73\r",
                             "41 48 00 00 03 01 73 ", "41 48 00 00 03 01 73"}) {
        const auto frame = ParseHexFrame(line);
        ASSERT_TRUE(frame) << line;
        EXPECT_EQ(*frame, ExampleFrame) << line;
    }
    EXPECT_EQ(ParseHexFrame("ff FF aB 00 00 00 00").value()[2], 0xAB);
}

TEST(ParseHexFrame, RefusesAnythingButSevenBytes)
{
    for (const char* line : {"", "41 48 00 00 03 01", "41 48 00 00 03 01 73 00", "4 148 00 00 03 01 73",
                             "41 48 00 00 03 01 7", "41 48 00 00 03 01 7g", "0x41 48 00 00 03 01",
                             "41,48,00,00,03,01,73", "41 48 00 00 03 01 73 #"}) {
        EXPECT_FALSE(ParseHexFrame(line)) << '"' << line << '"';
    }
}

TEST(ReadHexFrames, PrintsAcceptedFramesAndReportsTheRestWithLineNumbers)
{
    std::istringstream in("41 48 00 00 03 01 73\n"
                          "not a frame\n"
                          "\n"
                          "41 48 00 00 03 01 74\n"
                          "00 00 00 00 00 00 00\n");
    std::ostringstream out, err;
    const HexSourceStats stats = ReadHexFrames(in, out, err, false);
    EXPECT_EQ(out.str(), " 12.5000 MHz  1/1  B: 1.0 sek\n"
                         "  0.0000 Hz  1/0  B: 0.1 sek\n");
    EXPECT_NE(err.str().find("line 2: not seven hexadecimal bytes"), std::string::npos) << err.str();
    EXPECT_NE(err.str().find("line 4: frame rejected"), std::string::npos) << err.str();
    EXPECT_EQ(stats.Accepted, 2u);
    EXPECT_EQ(stats.Rejected, 1u);
    EXPECT_EQ(stats.Malformed, 1u);
}

struct JsonCase {
    TMeasurement m;
    const char* json;
};

class Json : public ::testing::TestWithParam<JsonCase> {};

TEST_P(Json, OneObjectPerReading)
{
    EXPECT_EQ(FormatReadingJson(GetParam().m), GetParam().json);
}

INSTANTIATE_TEST_SUITE_P(Readings, Json, ::testing::Values(
    JsonCase{{12.5f, 1000, 1, 6},
             R"({"frequency_mhz":12.5,"gate_ms":1000,"digits":6,"prescaler":1,"display":" 12.5000","unit":"MHz"})"},
    JsonCase{{0.0013f, 5000, 256, 7},
             R"({"frequency_mhz":0.0013,"gate_ms":5000,"digits":7,"prescaler":256,"display":"1.299999","unit":"kHz"})"},
    JsonCase{{0.00005f, 100, 0, 5},
             R"({"frequency_mhz":5e-05,"gate_ms":100,"digits":5,"prescaler":0,"display":"  49.999","unit":"Hz"})"},
    JsonCase{{NAN, 100, 1, 5},
             R"({"frequency_mhz":null,"gate_ms":100,"digits":5,"prescaler":1,"display":"       ","unit":"MHz"})"}));

} // namespace
