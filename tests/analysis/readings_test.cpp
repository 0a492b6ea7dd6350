// Reading recorded runs back: the three kinds of input told apart by their
// content, malformed lines reported with file and line, several files.
#include "readings.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fcntl.h>
#include <unistd.h>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace kv512 {
namespace {

struct TParsed {
    TReadings Readings;
    TInputNotes Notes;
    TInputKind Kind = TInputKind::Unknown;
};

TParsed Parse(const std::string& text, const std::string& name = "run")
{
    TParsed p;
    TReadingParser parser(name, p.Readings, p.Notes);
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line))
        parser.Line(line);
    p.Kind = parser.Kind();
    return p;
}

int64_t Us(const char* text)
{
    int64_t us = 0;
    EXPECT_TRUE(ParseUtcTime(text, us)) << text;
    return us;
}

TEST(ParseUtcTime, ReadsTheLogsTimesToTheMicrosecond)
{
    EXPECT_EQ(Us("1970-01-01T00:00:00Z"), 0);
    EXPECT_EQ(Us("1970-01-01T00:00:01.5Z"), 1500000);
    EXPECT_EQ(Us("2000-03-01T00:00:00.000001Z"), 951868800000001);
    EXPECT_EQ(Us("2026-12-15T08:41:02.123456Z") - Us("2026-12-15T08:41:01.123457Z"), 999999);
    EXPECT_EQ(FormatUtcTime(Us("2024-02-29T23:59:59.999999Z")), "2024-02-29T23:59:59.999999Z");
    EXPECT_EQ(FormatUtcTime(Us("2026-12-15T08:41:02.1Z")), "2026-12-15T08:41:02.100000Z");
    int64_t us = 0;
    for (const char* bad : {"2026-12-15T08:41:02.123456", "2026-12-15 08:41:02Z", "2026-13-01T00:00:00Z",
                            "2025-02-29T00:00:00Z", "2026-12-15T24:00:00Z", "2026-12-15T08:41:02.Z",
                            "2026-12-15T08:41:02.1234567Z", "2026-12-15T08:41:02Z ", "", "12.5"})
        EXPECT_FALSE(ParseUtcTime(bad, us)) << bad;
}

TEST(ReadingParser, OurCsvLogWithItsHeader)
{
    const TParsed p = Parse(
        "time_utc,frequency_mhz,gate_ms,digits,prescaler,display,unit\n"
        "2026-12-15T08:41:02.123456Z,12.5,1000,6,1,\" 12.5000\",MHz\r\n"
        "2026-12-15T08:41:03.123456Z,12.500001,1000,6,1,\" 12.5000\",MHz\n"
        "time_utc,frequency_mhz,gate_ms,digits,prescaler,display,unit\n"
        "2026-12-15T08:41:04.123456Z,0.001,100,5,1,\"  1.000\",kHz\n");
    EXPECT_EQ(p.Kind, TInputKind::Csv);
    EXPECT_EQ(p.Readings.FrequencyMhz, (std::vector<double>{12.5, 12.500001, 0.001}));
    ASSERT_EQ(p.Readings.TimeUs.size(), 3u);
    EXPECT_EQ(p.Readings.TimeUs[0], Us("2026-12-15T08:41:02.123456Z"));
    EXPECT_EQ(p.Readings.TimeUs[2] - p.Readings.TimeUs[1], 1000000);
    EXPECT_EQ(p.Readings.GateMs, (std::vector<uint32_t>{1000, 1000, 100}));
    EXPECT_EQ(p.Notes.MalformedLines, 0u);
}

TEST(ReadingParser, CsvWithoutItsHeaderIsStillCsv)
{
    const TParsed p = Parse("2026-12-15T08:41:02.123456Z,12.5,1000,6,1,\" 12.5000\",MHz\n");
    EXPECT_EQ(p.Kind, TInputKind::Csv);
    EXPECT_EQ(p.Readings.Count(), 1u);
    EXPECT_TRUE(p.Readings.Timed());
}

TEST(ReadingParser, JsonLinesOfTheReader)
{
    const TParsed p = Parse(
        "{\"time_utc\":\"2026-12-15T08:41:02.123456Z\",\"frequency_mhz\":12.5,\"gate_ms\":1000,\"digits\":6,"
        "\"prescaler\":1,\"display\":\" 12.5000\",\"unit\":\"MHz\"}\n"
        "{\"time_utc\":\"2026-12-15T08:41:03.5Z\",\"frequency_mhz\":1.25e1,\"display\":\"a \\\"q\\\" \\u0041\"}\n");
    EXPECT_EQ(p.Kind, TInputKind::JsonLines);
    EXPECT_EQ(p.Readings.FrequencyMhz, (std::vector<double>{12.5, 12.5}));
    EXPECT_EQ(p.Readings.TimeUs[1] - p.Readings.TimeUs[0], 1376544);
    EXPECT_EQ(p.Readings.GateMs, (std::vector<uint32_t>{1000, 0}));  // the second line gives none
    EXPECT_EQ(p.Notes.MalformedLines, 0u) << (p.Notes.LineMessages.empty() ? "" : p.Notes.LineMessages[0]);
}

TEST(ReadingParser, PlainColumnWithComments)
{
    const TParsed p = Parse("# from another counter\n\n12.5\n  +12.5000001 \n1.25e1\n# end\n");
    EXPECT_EQ(p.Kind, TInputKind::Column);
    EXPECT_EQ(p.Readings.FrequencyMhz, (std::vector<double>{12.5, 12.5000001, 12.5}));
    EXPECT_FALSE(p.Readings.Timed());
}

struct TBadLine {
    const char* Text;     // a whole file: a good first line, then the bad one
    const char* Message;  // what the report of line 2 says
};

class BadLine : public ::testing::TestWithParam<TBadLine> {};

TEST_P(BadLine, IsReportedWithFileAndLineAndSkipped)
{
    const TParsed p = Parse(GetParam().Text, "log.csv");
    EXPECT_EQ(p.Readings.Count(), 1u);
    EXPECT_EQ(p.Notes.MalformedLines, 1u);
    ASSERT_EQ(p.Notes.LineMessages.size(), 1u);
    EXPECT_EQ(p.Notes.LineMessages[0], std::string("log.csv:2: ") + GetParam().Message + "; line skipped");
}

constexpr const char* CsvGood = "2026-12-15T08:41:02Z,12.5,1000,6,1,\" 12.5000\",MHz\n";
constexpr const char* JsonGood = "{\"time_utc\":\"2026-12-15T08:41:02Z\",\"frequency_mhz\":12.5}\n";

INSTANTIATE_TEST_SUITE_P(
    Cases, BadLine,
    ::testing::Values(
        TBadLine{"2026-12-15T08:41:02Z,12.5,1000,6,1,\" 12.5000\",MHz\n2026-12-15T08:41:03Z,12.5,1000\n",
                 "expected 7 CSV fields, found 3"},
        TBadLine{"2026-12-15T08:41:02Z,12.5,1000,6,1,\" 12.5000\",MHz\n2026-12-15T08:41:03Z,12.5,1,6,1,\" 12.5,MHz\n",
                 "bad CSV quoting"},
        TBadLine{"2026-12-15T08:41:02Z,12.5,1000,6,1,\" 12.5000\",MHz\nyesterday,12.5,1000,6,1,\" 12.5000\",MHz\n",
                 "time_utc \"yesterday\" is not an ISO 8601 UTC time"},
        TBadLine{
            "2026-12-15T08:41:02Z,12.5,1000,6,1,\" 12.5000\",MHz\n2026-12-15T08:41:03Z,12.5x,1000,6,1,\" 1\",MHz\n",
            "frequency_mhz \"12.5x\" is not a number"},
        TBadLine{"{\"time_utc\":\"2026-12-15T08:41:02Z\",\"frequency_mhz\":12.5}\n{\"frequency_mhz\":12.5}\n",
                 "no \"time_utc\" (readings without times: give a plain column with --tau0)"},
        TBadLine{
            "{\"time_utc\":\"2026-12-15T08:41:02Z\",\"frequency_mhz\":12.5}\n{\"time_utc\":\"2026-12-15T08:41:03Z\"\n",
            "no ',' or '}' after a value"},
        TBadLine{"{\"time_utc\":\"2026-12-15T08:41:02Z\",\"frequency_mhz\":12.5}\n"
                 "{\"time_utc\":\"2026-12-15T08:41:03Z\",\"frequency_mhz\":\"12.5\"}\n",
                 "bad value for \"frequency_mhz\""},
        TBadLine{"12.5\n12,5\n", "not a number"}));

TEST(ReadingParser, NonFiniteFrequenciesAreSkippedWithANote)
{
    const TParsed csv = Parse(std::string(CsvGood) + "2026-12-15T08:41:03Z,,1000,6,1,\"  -----\",MHz\n");
    const TParsed json =
        Parse(std::string(JsonGood) + "{\"time_utc\":\"2026-12-15T08:41:03Z\",\"frequency_mhz\":null}\n");
    const TParsed column = Parse("12.5\nnan\ninf\n");
    for (const TParsed* p : {&csv, &json, &column}) {
        EXPECT_EQ(p->Readings.Count(), 1u);
        EXPECT_EQ(p->Notes.MalformedLines, 0u);
        EXPECT_GE(p->Notes.NonFiniteReadings, 1u);
        ASSERT_FALSE(p->Notes.LineMessages.empty());
        EXPECT_EQ(p->Notes.LineMessages[0], "run:2: no finite frequency; reading skipped");
    }
}

TEST(ReadingParser, KeepsOnlyTheFirstMessagesButCountsAll)
{
    std::string text = "12.5\n";
    for (int i = 0; i < 100; ++i)
        text += "bad\n";
    const TParsed p = Parse(text);
    EXPECT_EQ(p.Notes.MalformedLines, 100u);
    EXPECT_EQ(p.Notes.LineMessages.size(), TInputNotes::MaxLineMessages);
}

class ReadInputsTest : public ::testing::Test {
protected:
    std::string Write(const std::string& name, const std::string& text)
    {
        const std::string path = (Dir / name).string();
        std::ofstream(path) << text;
        return path;
    }
    void SetUp() override
    {
        Dir = std::filesystem::temp_directory_path()
            / ("kv512-readings-" + std::to_string(::getpid()) + "-"
               + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(Dir);
    }
    void TearDown() override { std::filesystem::remove_all(Dir); }
    std::filesystem::path Dir;
};

TEST_F(ReadInputsTest, SeveralFilesComeTogetherInTimeOrder)
{
    // The later log given first, one of them without a final line end.
    const std::string later = Write("later.csv",
                                    "time_utc,frequency_mhz,gate_ms,digits,prescaler,display,unit\n"
                                    "2026-12-15T09:00:00Z,3,1000,6,1,\" 3.0000\",MHz\n"
                                    "2026-12-15T09:00:01Z,4,1000,6,1,\" 4.0000\",MHz");
    const std::string earlier = Write("earlier.jsonl",
                                      "{\"time_utc\":\"2026-12-15T08:00:00Z\",\"frequency_mhz\":1}\n"
                                      "{\"time_utc\":\"2026-12-15T08:00:01Z\",\"frequency_mhz\":2}\n");
    TReadings r;
    TInputNotes notes;
    std::string error;
    ASSERT_TRUE(ReadInputs({later, earlier}, r, notes, error)) << error;
    EXPECT_EQ(r.FrequencyMhz, (std::vector<double>{1, 2, 3, 4}));
    EXPECT_TRUE(std::is_sorted(r.TimeUs.begin(), r.TimeUs.end()));
    EXPECT_EQ(r.GateMs, (std::vector<uint32_t>{0, 0, 1000, 1000}));  // each gate stays with its reading
    ASSERT_EQ(notes.Notes.size(), 1u);
    EXPECT_NE(notes.Notes[0].find("sorted by their times"), std::string::npos);
}

// A long file's second half is parsed on a thread of its own as a plain
// column; whatever the file holds, the result, the messages and their line
// numbers are those of reading it through.
TEST_F(ReadInputsTest, ReadInHalvesGivesWhatReadingThroughGives)
{
    std::string column, csv;
    for (int i = 0; i < 400; ++i)
        column += std::to_string(10 + i * 1e-6) + "\n";
    csv = "time_utc,frequency_mhz,gate_ms,digits,prescaler,display,unit\n";
    for (int i = 0; i < 300; ++i)
        csv += "2026-12-15T09:00:" + std::string(i % 60 < 10 ? "0" : "") + std::to_string(i % 60) + "Z,"
             + std::to_string(i + 1) + ",1000,6,1,\" 1.0000\",MHz\n";
    const std::pair<const char*, std::string> files[] = {
        {"clean column", column},
        {"column, no last line end, CR LF", column + "\r\n11.5\r\n12.5"},
        {"column, a bad line late", column + "eleven\n11\n"},
        {"column, non-finite late", column + "nan\n11\n"},
        {"comments, then a column from the middle", std::string(3000, '#') + "\n" + column},
        {"CSV log", csv},
        {"one line", "10.5\n"},
        {"empty", ""},
    };
    for (const auto& [what, text] : files) {
        const std::string path = Write("halves", text);
        TReadings through, halves;
        TInputNotes throughNotes, halvesNotes;
        TInputKind throughKind, halvesKind;
        std::string error;
        {
            std::FILE* in = std::fopen(path.c_str(), "rb");
            ASSERT_NE(in, nullptr);
            TReadingParser parser("run", through, throughNotes);
            ASSERT_TRUE(ReadStream(in, parser, error)) << error;
            throughKind = parser.Kind();
            std::fclose(in);
        }
        {
            const int fd = ::open(path.c_str(), O_RDONLY);
            ASSERT_GE(fd, 0);
            TReadingParser parser("run", halves, halvesNotes);
            ASSERT_TRUE(ReadFileInHalves(fd, text.size(), parser, error)) << error;
            halvesKind = parser.Kind();
            ::close(fd);
        }
        EXPECT_EQ(halvesKind, throughKind) << what;
        EXPECT_EQ(halves.FrequencyMhz, through.FrequencyMhz) << what;
        EXPECT_EQ(halves.TimeUs, through.TimeUs) << what;
        EXPECT_EQ(halves.GateMs, through.GateMs) << what;
        EXPECT_EQ(halvesNotes.LineMessages, throughNotes.LineMessages) << what;
        EXPECT_EQ(halvesNotes.MalformedLines, throughNotes.MalformedLines) << what;
        EXPECT_EQ(halvesNotes.NonFiniteReadings, throughNotes.NonFiniteReadings) << what;
    }
}

TEST_F(ReadInputsTest, RefusesMissingFilesAndTimedFilesMixedWithAColumn)
{
    const std::string column = Write("column.txt", "12.5\n12.6\n");
    const std::string log = Write("log.jsonl", JsonGood);
    TReadings r;
    TInputNotes notes;
    std::string error;
    EXPECT_FALSE(ReadInputs({log, column}, r, notes, error));
    EXPECT_NE(error.find("column.txt is a plain column without times but"), std::string::npos) << error;
    EXPECT_FALSE(ReadInputs({(Dir / "missing.csv").string()}, r, notes, error));
    EXPECT_NE(error.find("cannot open"), std::string::npos) << error;
    EXPECT_NE(error.find("No such file or directory"), std::string::npos) << error;
}

// A field of megabytes is shown by its first 80 characters and its length.
TEST(ReadingParser, LongBadFieldsAreCutInMessages)
{
    const std::string huge(10 * 1024 * 1024, '9');
    const TParsed csv = Parse(std::string(CsvGood) + "2026-12-15T08:41:03Z," + huge + "x,1000,6,1,\" 1\",MHz\n");
    const TParsed time = Parse(std::string(CsvGood) + huge + "T,12.5,1000,6,1,\" 1\",MHz\n");
    for (const TParsed* p : {&csv, &time}) {
        ASSERT_EQ(p->Notes.LineMessages.size(), 1u);
        const std::string& message = p->Notes.LineMessages[0];
        EXPECT_LT(message.size(), 200u);
        EXPECT_NE(
            message.find("\"" + std::string(80, '9') + "...\" (" + std::to_string(huge.size() + 1) + " characters)"),
            std::string::npos)
            << message.substr(0, 300);
    }
    EXPECT_EQ(Quoted(std::string(80, 'a')), "\"" + std::string(80, 'a') + "\"");
}

// A counter measures no negative frequency: such a reading is skipped and
// said; a plain column (fractional frequency, phase) may hold negative values.
TEST(ReadingParser, NegativeFrequenciesAreRefusedInLogs)
{
    const TParsed csv = Parse(std::string(CsvGood) + "2026-12-15T08:41:03Z,-12.5,1000,6,1,\" 1\",MHz\n");
    const TParsed json =
        Parse(std::string(JsonGood) + "{\"time_utc\":\"2026-12-15T08:41:03Z\",\"frequency_mhz\":-1e-3}\n");
    for (const TParsed* p : {&csv, &json}) {
        EXPECT_EQ(p->Readings.Count(), 1u);
        EXPECT_EQ(p->Notes.NegativeReadings, 1u);
        ASSERT_EQ(p->Notes.LineMessages.size(), 1u);
        EXPECT_EQ(p->Notes.LineMessages[0], "run:2: negative frequency; reading skipped");
    }
    EXPECT_EQ(Parse("1e-9\n-2e-9\n").Readings.Count(), 2u);
}

// The same log given twice, or logs that overlap: each reading counts once,
// and the overlap is said.
TEST_F(ReadInputsTest, DuplicatedReadingsCountOnceAndOverlapsAreSaid)
{
    const std::string header = "time_utc,frequency_mhz,gate_ms,digits,prescaler,display,unit\n";
    std::string first = header, second = header;
    for (int i = 0; i < 6; ++i)
        first += "2026-12-15T08:00:0" + std::to_string(i) + "Z," + std::to_string(10 + i) + ",1000,6,1,\" 1\",MHz\n";
    for (int i = 3; i < 9; ++i)  // 3..5 again, then three more
        second += "2026-12-15T08:00:0" + std::to_string(i) + "Z," + std::to_string(10 + i) + ",1000,6,1,\" 1\",MHz\n";
    const std::string a = Write("a.csv", first), b = Write("b.csv", second);
    {
        TReadings r;
        TInputNotes notes;
        std::string error;
        ASSERT_TRUE(ReadInputs({a, a}, r, notes, error)) << error;
        EXPECT_EQ(r.Count(), 6u);
        EXPECT_EQ(notes.DuplicateReadings, 6u);
    }
    TReadings r;
    TInputNotes notes;
    std::string error;
    ASSERT_TRUE(ReadInputs({a, b}, r, notes, error)) << error;
    EXPECT_EQ(r.FrequencyMhz, (std::vector<double>{10, 11, 12, 13, 14, 15, 16, 17, 18}));
    EXPECT_EQ(notes.DuplicateReadings, 3u);
    std::string said;
    for (const std::string& note : notes.Notes)
        said += note + "\n";
    EXPECT_NE(said.find(a + " and " + b + " overlap in time, from 2026-12-15T08:00:03"), std::string::npos) << said;
    EXPECT_NE(said.find("3 readings were there twice (the same time and value): counted once"), std::string::npos)
        << said;
}

}  // namespace
}  // namespace kv512
