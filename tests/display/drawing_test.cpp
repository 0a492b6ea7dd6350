#include "drawing.h"

#include "segment_probe.h"

#include <QPainter>
#include <gtest/gtest.h>

using namespace kv512;

namespace {

const TMeasurement StartReading{0.0f, 100, 1, 7};
const TMeasurement TwelveAndAHalfMHz{12.5f, 1000, 1, 6};

QImage Drawn(const std::vector<TMeasurement>& readings)
{
    QImage image(445, 111, QImage::Format_RGB32);
    image.fill(Qt::black);
    QPainter painter(&image);
    for (const TMeasurement& reading : readings)
        DrawReading(painter, reading);
    return image;
}

struct DrawCase {
    TMeasurement reading;
    std::string cells;
};

class DrawReadingTest : public ::testing::TestWithParam<DrawCase> {};

TEST_P(DrawReadingTest, LightsExactlyTheComposedSegments)
{
    ExpectDisplayShows(Drawn({GetParam().reading}), GetParam().cells);
}

INSTANTIATE_TEST_SUITE_P(Readings, DrawReadingTest,
                         ::testing::Values(DrawCase{StartReading, "0.000000"},
                                           DrawCase{TwelveAndAHalfMHz, " 12.5000"},
                                           DrawCase{{105.0f, 100, 4, 5}, "  105.00"},
                                           DrawCase{{1234.5f, 5000, 1, 7}, "1234.500"},
                                           DrawCase{{-1.0f, 100, 1, 5}, "       "}));

TEST(DrawReadingLabels, FractionBarAndLabelsAreBrightRed)
{
    const QImage image = Drawn({StartReading});
    EXPECT_EQ(image.pixelColor(403, 57), QColor(255, 0, 0)) << "middle of the fraction bar";
    EXPECT_TRUE(AnyPixel(image, QRect(399, 7, 46, 20), QColor(255, 0, 0))) << "unit";
    EXPECT_TRUE(AnyPixel(image, QRect(389, 35, 12, 20), QColor(255, 0, 0))) << "numerator";
    EXPECT_TRUE(AnyPixel(image, QRect(406, 58, 12, 20), QColor(255, 0, 0))) << "denominator";
    EXPECT_TRUE(AnyPixel(image, QRect(30, 80, 100, 20), QColor(255, 0, 0))) << "gate";
    // Nothing is drawn below the labels' line or left of the gate label.
    EXPECT_FALSE(AnyPixel(image, QRect(0, 80, 28, 31), QColor(255, 0, 0)));
}

// Each label's blanks and black background cover the longer label drawn
// there before; nothing else needs erasing between measurements.
TEST(DrawReadingLabels, NewReadingOverOldEqualsFreshDrawing)
{
    const TMeasurement wide{12.5f, 10000, 256, 7};
    EXPECT_EQ(DifferingArea(Drawn({wide, StartReading}), Drawn({StartReading})), QRect());
    EXPECT_EQ(DifferingArea(Drawn({StartReading, TwelveAndAHalfMHz}), Drawn({TwelveAndAHalfMHz})), QRect());
}

TEST(DrawReadingLabels, RepaintingTheSameReadingChangesNothing)
{
    EXPECT_EQ(DifferingArea(Drawn({TwelveAndAHalfMHz, TwelveAndAHalfMHz}), Drawn({TwelveAndAHalfMHz})), QRect());
}

TEST(DrawReadingLabels, DifferentLabelsDrawDifferently)
{
    // The unit, the denominator and the gate each change the picture.
    const QImage base = Drawn({TwelveAndAHalfMHz});
    EXPECT_NE(Drawn({{0.0125f, 1000, 1, 6}}).copy(399, 7, 46, 24), base.copy(399, 7, 46, 24));
    EXPECT_NE(Drawn({{12.5f, 1000, 2, 6}}).copy(406, 55, 39, 24), base.copy(406, 55, 39, 24));
    EXPECT_NE(Drawn({{12.5f, 2000, 1, 6}}).copy(30, 80, 140, 24), base.copy(30, 80, 140, 24));
}

}  // namespace
