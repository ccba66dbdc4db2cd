/*
 * Checks that colours turn into text and back, by name for green and red and as a dollar sign with
 * eight hex digits for others, and that captions come out in Chinese.
 */
#include "platform/ColorText.h"

#include <gtest/gtest.h>

using namespace lc;

TEST(ColorTextTest, NamesAndHexText)
{
    EXPECT_EQ(colorFromText(QStringLiteral("clGreen")), QColor(0, 0x80, 0));
    EXPECT_EQ(colorFromText(QStringLiteral("clred")), QColor(0xFF, 0, 0));
    EXPECT_EQ(colorFromText(QStringLiteral("$000000FF")), QColor(0xFF, 0, 0)); // blue-green-red order
    EXPECT_FALSE(colorFromText(QStringLiteral("purple-ish")).isValid());
    EXPECT_EQ(colorText(QColor(0, 0x80, 0)), QStringLiteral("clGreen"));
    // The red byte goes last: 0x12, 0x34, 0x56 becomes 00 56 34 12.
    EXPECT_EQ(colorText(QColor(0x12, 0x34, 0x56)), QStringLiteral("$00563412"));
    EXPECT_EQ(colorFromText(colorText(QColor(0x12, 0x34, 0x56))), QColor(0x12, 0x34, 0x56));
    EXPECT_EQ(colorCaption(QColor(0, 0x80, 0)), QStringLiteral("绿色"));
    EXPECT_EQ(colorCaption(QColor(0x12, 0x34, 0x56)), QStringLiteral("自定义颜色"));
}
