/*
 * Checks a binary message codec from both sides: values must survive encoding and decoding, and
 * bytes that are not exactly one value must give a failure with a reason. One list of samples
 * feeds the round trips, the truncations, the trailing-byte check and the seeds for random
 * mutation. The parameterized tests run once for each integer form, while the fixed cases pin down
 * exact bytes.
 */
#include "platform/StandardMessageCodec.h"
#include "tests/support/BridgePrinters.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <random>

namespace {

using IntegerForm = StandardMessageCodec::IntegerForm;

// Takes ints so that bytes above 127, such as 0xff, can be written without a cast at each use.
QByteArray bytes(std::initializer_list<int> values) {
    QByteArray out;
    for (int value : values)
        out.append(static_cast<char>(value));
    return out;
}

// Wraps the number 1 in depth lists: nested(0) is 1 and nested(2) is [[1]]. It serves to build
// values exactly at the depth limit and one level past it.
MessageValue nested(int depth) {
    MessageValue value = 1;
    for (int i = 0; i < depth; ++i)
        value = MessageValue::list({value});
    return value;
}

// One or more values of every kind, at the edges of their encodings.
std::vector<MessageValue> samples() {
    // With 300 elements the list's size no longer fits the one-byte form, which ends at 253;
    // numbers and strings alternate so that elements differ in length.
    MessageValue::List longList;
    for (int i = 0; i < 300; ++i)
        longList.emplace_back(i % 3 == 0 ? MessageValue(i) : MessageValue(QString::number(i)));
    // Sizes change form between 253 and 254 and between 65535 and 65536, hence the four long
    // strings. The integers sit on both sides of the 32-bit limits, where the encoding has to grow
    // to 64 bits.
    return {
        nullptr,
        true,
        false,
        0,
        -1,
        std::numeric_limits<std::int32_t>::min(),
        std::numeric_limits<std::int32_t>::max(),
        std::int64_t(std::numeric_limits<std::int32_t>::max()) + 1,
        std::int64_t(std::numeric_limits<std::int32_t>::min()) - 1,
        std::numeric_limits<std::int64_t>::min(),
        std::numeric_limits<std::int64_t>::max(),
        0.0,
        -0.0,
        1.5,
        std::numeric_limits<double>::quiet_NaN(),
        -std::numeric_limits<double>::infinity(),
        std::numeric_limits<double>::denorm_min(),
        "",
        "ascii",
        QString::fromUtf8("Grüße, 世界 😴"),
        QString::fromUtf8("\xEF\xBB\xBFleading byte-order mark"),
        QString(253, u'a'),
        QString(254, u'b'),
        QString(65535, u'c'),
        QString(65536, u'd'),
        MessageValue::List{},
        MessageValue::list({nullptr}),
        MessageValue::list({"SCRIPT_ERROR", "Not allowed", nullptr}),
        longList,
        MessageValue::Map{},
        MessageValue::Map{{"port", 8081}, {1, MessageValue::list({true})}, {nullptr, 2.5}, {"port", "again"}},
        MessageValue::custom(129, 2),
        MessageValue::custom(129, MessageValue::list({"a", MessageValue::custom(129, 0)})),
        nested(StandardMessageCodec::maxDepth),
    };
}

// Every sample is decoded by a codec that accepts custom type 129.
class StandardMessageCodecForms : public testing::TestWithParam<IntegerForm> {
protected:
    StandardMessageCodec codec{GetParam(), {129}};
};

} // namespace

TEST_P(StandardMessageCodecForms, EveryKindRoundTripsExactly) {
    for (const MessageValue& value : samples()) {
        const Result<MessageValue> decoded = codec.decode(codec.encode(value));
        ASSERT_TRUE(decoded.ok()) << decoded.reason().toStdString() << " for "
                                  << value.toString().left(80).toStdString();
        // The samples include NaN, so this equality has to count a NaN equal to itself, unlike the
        // comparison of plain doubles.
        EXPECT_EQ(*decoded, value);
    }
}

TEST_P(StandardMessageCodecForms, EveryTruncationIsAnError) {
    for (const MessageValue& value : samples()) {
        const QByteArray encoded = codec.encode(value);
        // Runs from no bytes at all up to one byte short. The inner parts of a cut list may be
        // complete, yet the whole must still fail.
        for (qsizetype length = 0; length < encoded.size(); ++length) {
            const Result<MessageValue> decoded = codec.decode(encoded.left(length));
            EXPECT_FALSE(decoded.ok()) << length << " of " << encoded.size() << " bytes of "
                                       << value.toString().left(80).toStdString();
            EXPECT_FALSE(decoded.reason().isEmpty());
        }
    }
}

// Decoding must use up the whole input; a complete value with a byte left over is refused, not
// silently shortened.
TEST_P(StandardMessageCodecForms, TrailingBytesAreAnError) {
    for (const MessageValue& value : samples())
        EXPECT_FALSE(codec.decode(codec.encode(value) + '\0').ok());
}

INSTANTIATE_TEST_SUITE_P(IntegerForms, StandardMessageCodecForms,
                         testing::Values(IntegerForm::smallest, IntegerForm::always64), [](const auto& info) {
                             return info.param == IntegerForm::smallest ? "smallest" : "always64";
                         });

TEST(StandardMessageCodec, IntegerFormDecidesTheWidthOnTheWire) {
    const StandardMessageCodec smallest;
    const StandardMessageCodec always64(IntegerForm::always64);
    // Code 3 carries four bytes and code 4 carries eight, both with the low byte first.
    EXPECT_EQ(smallest.encode(5), bytes({3, 5, 0, 0, 0}));
    EXPECT_EQ(always64.encode(5), bytes({4, 5, 0, 0, 0, 0, 0, 0, 0}));
    // 2^32 does not fit in 32 bits, so the smallest form widens as well; the 1 lands in the fifth
    // byte after the code.
    EXPECT_EQ(smallest.encode(std::int64_t(1) << 32), bytes({4, 0, 0, 0, 0, 1, 0, 0, 0}));
    // Either form reads both widths.
    EXPECT_EQ(always64.decode(bytes({3, 0xff, 0xff, 0xff, 0xff})), MessageValue(-1));
    EXPECT_EQ(smallest.decode(bytes({4, 0xfe, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff})), MessageValue(-2));
}

TEST(StandardMessageCodec, MalformedInputIsAnError) {
    const StandardMessageCodec codec;
    // A size up to 253 is one byte; 254 puts it in the next two bytes and 255 in the next four. So
    // 254, 0x00, 0x01 announces 256 bytes of which one follows, and a map of 3 entries needs at
    // least 6 bytes but gets 2. In the UTF-8 row, 0xc3 calls for a continuation byte, which 0x28
    // is not.
    const struct {
        const char* what;
        QByteArray input;
    } cases[] = {
        {"empty input", {}},
        {"unknown standard code", bytes({5})},
        {"unknown code 8", bytes({8, 0})},
        {"code 127", bytes({127})},
        {"custom code not accepted", bytes({129, 0})},
        {"invalid UTF-8", bytes({7, 2, 0xc3, 0x28})},
        {"lone continuation byte", bytes({7, 1, 0x80})},
        {"list announcing 4 billion elements", bytes({12, 255, 0xff, 0xff, 0xff, 0xff, 0})},
        {"map announcing more entries than bytes", bytes({13, 3, 0, 0})},
        {"map missing a value", bytes({13, 1, 0})},
        {"string longer than the input", bytes({7, 254, 0x00, 0x01, 'a'})},
        {"nesting one level too deep",
         StandardMessageCodec().encode(nested(StandardMessageCodec::maxDepth + 1))},
    };
    for (const auto& c : cases) {
        const Result<MessageValue> decoded = codec.decode(c.input);
        EXPECT_FALSE(decoded.ok()) << c.what;
        EXPECT_FALSE(decoded.reason().isEmpty()) << c.what;
    }
}

TEST(StandardMessageCodec, DeeplyNestedInputDoesNotExhaustTheStack) {
    QByteArray chain;
    // Each pair opens a list of one element, so a million bytes nest 500,000 levels deep. Every
    // size is honest here; only the depth limit can stop the decoder before it recurses through
    // them all.
    for (int i = 0; i < 500'000; ++i)
        chain.append(bytes({12, 1}));
    EXPECT_FALSE(StandardMessageCodec().decode(chain + bytes({0})).ok());
}

TEST(StandardMessageCodec, RandomAndMutatedInputDecodesOrFailsCleanly) {
    const StandardMessageCodec codec(IntegerForm::smallest, {129});
    // The seed is fixed, so a failing round comes up again on the next run.
    std::mt19937 random(20240611);
    std::vector<QByteArray> seeds;
    // Encodings of 4096 bytes or more, such as the strings of 65535 and 65536 letters, are left
    // out of the seeds.
    for (const MessageValue& value : samples())
        if (const QByteArray encoded = codec.encode(value); encoded.size() < 4096)
            seeds.push_back(encoded);

    int decoded = 0;
    for (int round = 0; round < 50'000; ++round) {
        QByteArray input;
        if (round % 2 == 0) {
            input.resize(std::uniform_int_distribution<int>(0, 48)(random));
            // Purely random bytes would mostly fail at the first code. Values from 0 to 15 hit the
            // low type codes and small sizes, and about one byte in sixteen becomes the accepted
            // custom code 129.
            for (char& byte : input)
                byte = static_cast<char>(random() % 16 == 0 ? 129 : random() % 16);
        } else {
            input = seeds[random() % seeds.size()];
            // Overwrites one to three bytes of a valid encoding, which gets deeper into the
            // decoder than made-up input does.
            for (int flips = 1 + random() % 3; flips > 0 && !input.isEmpty(); --flips)
                input[random() % input.size()] = static_cast<char>(random());
        }
        if (const Result<MessageValue> value = codec.decode(input)) {
            ++decoded;
            // Compares values, not bytes: a 5 that came in eight bytes goes out again in four, yet
            // is the same value.
            EXPECT_EQ(codec.decode(codec.encode(*value)), *value);
        }
    }
    // Guards the loop itself: if no input decoded, the round trip above would never have been
    // tried.
    EXPECT_GT(decoded, 0);
}
