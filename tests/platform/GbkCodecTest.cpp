/*
 * Checks the conversion between Unicode text and GBK bytes, first against known bytes and a round
 * trip, then with characters GBK lacks and with broken input. The last two tests cover the byte
 * count and the cut to a byte limit. Both count in encoded bytes, so a character GBK lacks weighs
 * one byte, that of the question mark replacing it.
 */
#include "platform/GbkCodec.h"

#include <gtest/gtest.h>

#include <ostream>

#include "support/TestHelpers.h"

using namespace lc;

TEST(GbkCodec, KnownBytes)
{
    const struct {
        const char* utf8;
        QByteArray gbk;
    } cases[] = {
        {"中", QByteArray::fromHex("d6d0")},
        {"文", QByteArray::fromHex("cec4")},
        {"蓝川", QByteArray::fromHex("c0b6b4a8")},
        {"，。", QByteArray::fromHex("a3aca1a3")},
        {"abc123", QByteArray("abc123")},
        {"", QByteArray()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.utf8);
        EXPECT_EQ(toGbk(QString::fromUtf8(c.utf8)).toHex(), c.gbk.toHex());
        EXPECT_EQ(fromGbk(c.gbk), QString::fromUtf8(c.utf8));
    }
}

TEST(GbkCodec, RoundTripOfMixedText)
{
    const QString text = QString::fromUtf8("蓝川abc123，。");
    const QByteArray bytes = toGbk(text);
    // Two characters of 2 bytes, six of 1 and two full-width punctuation marks of 2 make 4 + 6 + 4
    // = 14.
    EXPECT_EQ(bytes.size(), 14);
    EXPECT_EQ(fromGbk(bytes), text);
    EXPECT_TRUE(isGbkEncodable(text));
}

TEST(GbkCodec, CharactersOutsideGbkBecomeQuestionMarks)
{
    const QString korean = QString::fromUtf8("a한b");
    const QString emoji = QString::fromUtf8("x\U0001F600y");  // a surrogate pair: one '?'
    EXPECT_EQ(toGbk(korean), QByteArray("a?b"));
    EXPECT_EQ(toGbk(emoji), QByteArray("x?y"));
    EXPECT_FALSE(isGbkEncodable(korean));
    EXPECT_FALSE(isGbkEncodable(emoji));
    // A real question mark is encodable, so finding one in the encoded bytes does not prove that a
    // character was lost.
    EXPECT_TRUE(isGbkEncodable(QStringLiteral("?")));
}

TEST(GbkCodec, BrokenBytesDecodeToReplacementCharacters)
{
    // A lead byte cut off at the end must not vanish.
    EXPECT_EQ(fromGbk(QByteArray::fromHex("d6d0d6")), QString::fromUtf8("中\uFFFD"));
    // A lead byte followed by a byte that cannot trail keeps that byte.
    EXPECT_EQ(fromGbk(QByteArray::fromHex("d620")), QString::fromUtf8("\uFFFD "));
}

TEST(GbkCodec, LengthCountsBytes)
{
    const struct {
        const char* utf8;
        int bytes;
    } cases[] = {
        {"", 0}, {"abc", 3}, {"中文", 4}, {"蓝川abc123，。", 14}, {"한", 1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(gbkLength(QString::fromUtf8(c.utf8)), c.bytes) << c.utf8;
}

// A character that would cross the limit is dropped whole: 中文abc cut to 3 bytes keeps 中 and leaves
// one byte unused.
TEST(GbkCodec, LeftByBytesNeverCutsACharacter)
{
    const struct {
        const char* text;
        int maxBytes;
        const char* expected;
    } cases[] = {
        {"中文abc", 3, "中"},
        {"中文abc", 4, "中文"},
        {"中文abc", 5, "中文a"},
        {"a中b", 2, "a"},
        {"a中b", 3, "a中"},
        {"中文", 1, ""},
        {"中文", 0, ""},
        {"中文", -1, ""},
        {"abc", 100, "abc"},
        {"a\U0001F600b", 2, "a\U0001F600"},  // the pair is one '?' byte and stays whole
        {"a\U0001F600b", 1, "a"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.text << " / " << c.maxBytes);
        const QString left = leftByGbkBytes(QString::fromUtf8(c.text), c.maxBytes);
        EXPECT_EQ(left, QString::fromUtf8(c.expected));
        // The limit is raised to 0 for the case of -1, since a length cannot be negative.
        EXPECT_LE(gbkLength(left), std::max(c.maxBytes, 0));
    }
}
