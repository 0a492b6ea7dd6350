// kv512-monitor --log: readings shown are logged with their time; a log that
// cannot be opened, a full disk and its recovery are each shown in one box.
#include "application.h"
#include "main_form.h"
#include "record_format.h"

#include "csv_parse.h"
#include "full_disk.h"

#include <QApplication>
#include <QMessageBox>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

using namespace kv512;

namespace {

// Every modal box shown while it lives: its icon and text; each is closed.
class TBoxWatch {
public:
    TBoxWatch()
    {
        Poll.setInterval(10);
        QObject::connect(&Poll, &QTimer::timeout, [this] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                Boxes.push_back({box->icon(), box->text()});
                box->close();
            }
        });
        Poll.start();
    }
    struct TBox {
        QMessageBox::Icon Icon;
        QString Text;
    };
    std::vector<TBox> Boxes;

private:
    QTimer Poll;
};

std::string ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

TTimedMeasurement Reading(int i)
{
    return {{1.0f + static_cast<float>(i) / 8, 1000, 1, 6},
            TArrivalTime(std::chrono::microseconds(1797324062123456LL + i * 250000LL))};
}

class ReadingLogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        char name[] = "/tmp/kv512-monitor-log-XXXXXX";
        ASSERT_TRUE(mkdtemp(name));
        Dir = name;
    }
    void TearDown() override { std::filesystem::remove_all(Dir); }

    std::string Dir;
    TBoxWatch Watch;
};

TEST_F(ReadingLogTest, ReadingsShownAreLoggedWithTheTimeTheyArrived)
{
    const std::string path = Dir + "/readings.csv";
    {
        TMainForm form;
        form.StartLog(path);
        ASSERT_TRUE(form.KeepsLog());
        for (int i = 0; i < 3; ++i) {
            form.LogAndShowMeasurement(Reading(i));
            EXPECT_EQ(form.Measurement(), static_cast<const TMeasurement&>(Reading(i)));
        }
    }
    const auto rows = csv::Parse(ReadAll(path));
    ASSERT_TRUE(rows);
    ASSERT_EQ(rows->size(), 4u);
    EXPECT_EQ((*rows)[1], (csv::Row{"2026-12-15T08:41:02.123456Z", "1", "1000", "6", "1", " 1.00000", "MHz"}));
    EXPECT_EQ((*rows)[3], (csv::Row{"2026-12-15T08:41:02.623456Z", "1.25", "1000", "6", "1", " 1.25000", "MHz"}));
    EXPECT_TRUE(Watch.Boxes.empty());
}

TEST_F(ReadingLogTest, ALogThatCannotBeOpenedIsShownAndTheWindowGoesOnWithoutIt)
{
    TMainForm form;
    form.StartLog(Dir);  // a folder
    ASSERT_EQ(Watch.Boxes.size(), 1u);
    EXPECT_EQ(Watch.Boxes[0].Icon, QMessageBox::Critical);
    EXPECT_EQ(Watch.Boxes[0].Text,
              QString::fromStdString("Nie można otworzyć pliku zapisu odczytów " + Dir
                                     + ": to nie jest zwykły plik. Program działa bez zapisu odczytów."));
    EXPECT_FALSE(form.KeepsLog());
    form.LogAndShowMeasurement(Reading(1));
    EXPECT_EQ(form.Measurement(), static_cast<const TMeasurement&>(Reading(1)));
}

TEST_F(ReadingLogTest, AFullDiskIsShownOnceTheDisplayGoesOnAndTheRecoveryTellsTheCount)
{
    TFullDisk disk(Dir + "/disk");
    if (!disk.Mounted())
        GTEST_SKIP() << disk.Why();
    const std::string path = Dir + "/disk/readings.csv";
    TMainForm form;
    form.StartLog(path);
    ASSERT_TRUE(form.KeepsLog());

    constexpr int WhileFull = 150;
    for (int i = 0; i < WhileFull; ++i) {
        form.LogAndShowMeasurement(Reading(i));
        QCoreApplication::processEvents();
    }
    EXPECT_EQ(form.Measurement(), static_cast<const TMeasurement&>(Reading(WhileFull - 1)));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !Watch.Boxes.empty(); }, 5000));
    QTest::qWait(300);
    ASSERT_EQ(Watch.Boxes.size(), 1u) << "one box for the failure, not one per reading";
    EXPECT_EQ(Watch.Boxes[0].Icon, QMessageBox::Critical);
    EXPECT_EQ(Watch.Boxes[0].Text,
              QString::fromStdString("Nie można zapisać odczytu do pliku " + path
                                     + ": brak miejsca na dysku. Odczyty są nadal wyświetlane; niezapisane są "
                                       "liczone, a każdy nowy odczyt próbuje zapisu ponownie."));

    const auto written = csv::Parse(ReadAll(path));
    ASSERT_TRUE(written) << "whole lines only";
    const int lost = WhileFull - static_cast<int>(written->size() - 1);
    EXPECT_GT(lost, 0);

    ASSERT_TRUE(disk.Free());
    form.LogAndShowMeasurement(Reading(WhileFull));
    ASSERT_TRUE(QTest::qWaitFor([&] { return Watch.Boxes.size() == 2; }, 5000));
    EXPECT_EQ(Watch.Boxes[1].Icon, QMessageBox::Information);
    EXPECT_EQ(Watch.Boxes[1].Text, QString::fromStdString("Zapis odczytów do pliku " + path + " znów działa; "
                                                          "nie zapisano " + std::to_string(lost) + " odczytów."));
    EXPECT_EQ(ReadAll(path).substr(ReadAll(path).rfind('\n', ReadAll(path).size() - 2) + 1),
              FormatCsvRecord(RecordOf(Reading(WhileFull))) + "\n");
}

} // namespace
