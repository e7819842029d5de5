/*
 * Holds the binary channel format to exact bytes, and its decoder to one way of failing,
 * FormatError. Values pass through encodeValue and decodeValue, calls and replies through the
 * envelope functions, and the last test sends whole calls through a LocalMessenger. nestedSample()
 * feeds the round trip, truncation and corruption tests alike. The hand-written byte rows rest on
 * the layout that layoutIsTheDocumentedOne pins down: a tag byte, then a size or count where the
 * type needs one, then the content.
 */
#include "local_messenger.h"
#include "method_channel.h"
#include "method_codec.h"
#include "standard_codec.h"

#include <QTest>

#include <limits>
#include <random>

using namespace vexa::channel;

// addColumn and QFETCH carry Value through Qt's meta-type system. The macro belongs at global
// scope, with the type's full name.
Q_DECLARE_METATYPE(vexa::channel::Value)

namespace {

using Bytes = std::vector<std::uint8_t>;

Value nestedSample()
{
    Map inner{ { "state", "partial" }, { "text", "Çağrı İzle" } };
    List events{ Value(inner), Value(Map{ { "state", "error" }, { "code", "language" } }) };
    // The count is -(2^53 + 1), which a double cannot hold: a detour through double would give
    // back -9007199254740992 and fail the comparison. The empty map adds a count of zero below the
    // top level.
    return Value(Map{
        { "events", Value(events) },
        { "count", std::int64_t{ -9007199254740993 } },
        { "ratio", 0.1 },
        { "flags", Value(List{ true, false, nullptr }) },
        { "empty", Value(Map{}) },
    });
}

// Takes int so that rows can mix hex numbers and characters without narrowing errors; each value
// is cut to its low eight bits.
Bytes bytesOf(std::initializer_list<int> values)
{
    Bytes bytes;
    for (int value : values)
        bytes.push_back(static_cast<std::uint8_t>(value));
    return bytes;
}

} // namespace

// Qt Test runs the private slots in the order of their declaration and feeds each test from the
// slot of the same name ending in _data, if there is one.
class ChannelCodecTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void valuesSurviveARoundTrip_data()
    {
        QTest::addColumn<Value>("value");
        QTest::newRow("null") << Value();
        QTest::newRow("true") << Value(true);
        QTest::newRow("false") << Value(false);
        QTest::newRow("zero") << Value(0);
        QTest::newRow("int64 min") << Value(std::numeric_limits<std::int64_t>::min());
        QTest::newRow("int64 max") << Value(std::numeric_limits<std::int64_t>::max());
        QTest::newRow("negative double") << Value(-1.5e300);
        QTest::newRow("infinity") << Value(std::numeric_limits<double>::infinity());
        QTest::newRow("empty string") << Value("");
        QTest::newRow("turkish and astral text") << Value("ığüşöç İI 😀");
        // 70000 needs three size bytes, as two carry 14 bits and reach only 16383. The list of 200
        // is past the 127 that fits in one.
        QTest::newRow("long string") << Value(std::string(70000, 'x'));
        QTest::newRow("list of 200") << Value(List(200, Value(7)));
        QTest::newRow("nested map") << nestedSample();
    }

    void valuesSurviveARoundTrip()
    {
        QFETCH(Value, value);
        const Bytes bytes = encodeValue(value);
        QVERIFY(decodeValue(bytes) == value);
    }

    // Value(2) and Value(2.0) must come back under their own types, so the encoding may not
    // shorten a whole double to an integer.
    void integersAndDoublesStayDistinct()
    {
        const Value integer = decodeValue(encodeValue(Value(2)));
        const Value real = decodeValue(encodeValue(Value(2.0)));
        QVERIFY(integer.is<std::int64_t>());
        QVERIFY(real.is<double>());
        QVERIFY(!(integer == real));
    }

    void layoutIsTheDocumentedOne()
    {
        QCOMPARE(
            encodeValue(Value(Map{ { "a", true } })), bytesOf({ 0x07, 0x01, 0x01, 'a', 0x02 }));
        // Eight bytes of two's complement, lowest byte first, follow the tag even for a small
        // number. The double 1.0, 0x3FF0000000000000, is laid out in the same order.
        QCOMPARE(encodeValue(Value(std::int64_t{ -2 })),
            bytesOf({ 0x03, 0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF }));
        QCOMPARE(encodeValue(Value(1.0)), bytesOf({ 0x04, 0, 0, 0, 0, 0, 0, 0xF0, 0x3F }));
        // 300 needs two size bytes: 0xAC 0x02.
        const Bytes longText = encodeValue(Value(std::string(300, 'y')));
        // One tag byte, two size bytes and 300 characters. The low seven bits of 300 are 0x2C,
        // sent as 0xAC with the top bit set for "more follows"; 300 >> 7 leaves 0x02.
        QCOMPARE(longText.size(), std::size_t{ 303 });
        QCOMPARE(longText[1], std::uint8_t{ 0xAC });
        QCOMPARE(longText[2], std::uint8_t{ 0x02 });
    }

    void everyTruncationIsRejected()
    {
        const Bytes whole = encodeValue(nestedSample());
        // Starts at the empty input and stops one byte short of the whole, so each cut falls
        // inside a tag, size, number or text, or between two entries.
        for (std::size_t size = 0; size < whole.size(); ++size) {
            // A copy of exactly that size, so an over-read is caught by the sanitizer.
            const Bytes prefix(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(size));
            QVERIFY_THROWS_EXCEPTION(FormatError, decodeValue(prefix));
        }
    }

    void malformedBytesAreRejected_data()
    {
        QTest::addColumn<Bytes>("bytes");
        QTest::newRow("unknown tag") << bytesOf({ 0x09 });
        QTest::newRow("trailing byte") << bytesOf({ 0x00, 0x00 });
        // Five bytes of seven bits already cover a 32-bit size. This row asks for a sixth,
        // although the value it spells is zero.
        QTest::newRow("size longer than five bytes")
            << bytesOf({ 0x05, 0x80, 0x80, 0x80, 0x80, 0x80, 0x00 });
        // Five bytes, but the last one brings the size to 2^35 - 1, more than 32 bits hold.
        QTest::newRow("size above four gigabytes")
            << bytesOf({ 0x05, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F });
        QTest::newRow("string longer than the buffer") << bytesOf({ 0x05, 0x05, 'a', 'b' });
        // A count of 4294967295 with one byte behind it: the decoder has to refuse it without
        // first making room for that many items.
        QTest::newRow("list count far beyond the buffer")
            << bytesOf({ 0x06, 0xFF, 0xFF, 0xFF, 0xFF, 0x0F, 0x00 });
        QTest::newRow("map count far beyond the buffer")
            << bytesOf({ 0x07, 0xFF, 0xFF, 0xFF, 0xFF, 0x0F });
        // 0xC3 opens a two-byte character, but 0x28 is no continuation byte. The next two rows are
        // well formed in their bit pattern only: U+D800, and '/' spread over two bytes.
        QTest::newRow("invalid utf-8") << bytesOf({ 0x05, 0x02, 0xC3, 0x28 });
        QTest::newRow("encoded surrogate") << bytesOf({ 0x05, 0x03, 0xED, 0xA0, 0x80 });
        QTest::newRow("overlong slash") << bytesOf({ 0x05, 0x02, 0xC0, 0xAF });
        QTest::newRow("duplicate map key")
            << bytesOf({ 0x07, 0x02, 0x01, 'k', 0x00, 0x01, 'k', 0x02 });
        QTest::newRow("map key without value") << bytesOf({ 0x07, 0x01, 0x01, 'k' });
        // Each pair 0x06 0x01 opens a list of one item, so this makes kMaxNesting + 2 lists around
        // the single null pushed at the end. Only the depth is wrong with it.
        Bytes deep(2 * (kMaxNesting + 2), 0x06);
        for (std::size_t i = 0; i < deep.size(); i += 2)
            deep[i + 1] = 0x01;
        deep.push_back(0x00);
        QTest::newRow("nesting deeper than the limit") << deep;
    }

    void malformedBytesAreRejected()
    {
        QFETCH(Bytes, bytes);
        QVERIFY_THROWS_EXCEPTION(FormatError, decodeValue(bytes));
    }

    void largeMapsKeepTheirOrderAndRefuseARepeatedKey()
    {
        constexpr std::uint32_t count = 80'000;
        // Writes the map entry by entry through Writer, so that a repeated key reaches the decoder
        // as bytes. The loop stops at i = 79,998 and the last key fills the count of 80,000.
        auto encodeKeys = [](const std::string &last) {
            Writer writer;
            writer.writeByte(0x07);
            writer.writeSize(count);
            for (std::uint32_t i = 0; i + 1 < count; ++i) {
                writer.writeString("kanal-" + std::to_string(i));
                writer.writeValue(Value(std::int64_t{ i }));
            }
            writer.writeString(last);
            writer.writeValue(Value());
            return writer.take();
        };
        const Value decoded = decodeValue(encodeKeys("son"));
        const Map *map = decoded.get<Map>();
        QVERIFY(map);
        QCOMPARE(map->size(), std::size_t{ count });
        // Entries keep the order of the bytes, so position 12,345 holds the key made from that
        // number, while find() reaches the same entry by name.
        QCOMPARE(map->entries()[12'345].first, std::string("kanal-12345"));
        QVERIFY(*map->find("kanal-12345") == Value(std::int64_t{ 12'345 }));
        QCOMPARE(map->entries().back().first, std::string("son"));
        QVERIFY(decodeValue(encodeValue(decoded)) == decoded);

        // The repeated key comes last, 79,999 entries after its first use, so comparing neighbours
        // would not find it.
        QVERIFY_THROWS_EXCEPTION(FormatError, decodeValue(encodeKeys("kanal-0")));
    }

    void corruptedBytesNeverCrash()
    {
        const Bytes whole = encodeMethodCall({ "poll", nestedSample() });
        // The fixed seed repeats the same damage on each run, so a failing round can be
        // reproduced.
        std::mt19937 random(20261217);
        for (int round = 0; round < 3000; ++round) {
            Bytes damaged = whole;
            const int flips = 1 + round % 4;
            for (int i = 0; i < flips; ++i)
                damaged[random() % damaged.size()] = static_cast<std::uint8_t>(random());
            // The new length runs from zero to the full size, so some rounds keep all their bytes.
            // FormatError and a successful decode are both fine here; another exception escapes
            // the catch and fails the test.
            damaged.resize(random() % (damaged.size() + 1));
            try {
                decodeMethodCall(damaged);
            } catch (const FormatError &) {
            }
        }
    }

    void stringsThatAreNotUtf8AreNotEncoded()
    {
        // The byte 0xFF occurs nowhere in UTF-8, so the encoder must refuse text that its own
        // decoder would reject.
        QVERIFY_THROWS_EXCEPTION(FormatError, encodeValue(Value(std::string("\xFF"))));
    }

    void methodEnvelopesSurviveARoundTrip()
    {
        const MethodCall call{ "setFullscreen", Value(true) };
        QVERIFY(decodeMethodCall(encodeMethodCall(call)) == call);

        const MethodReply replies[] = {
            MethodReply::success(),
            MethodReply::success(
                Value(List{ Value(Map{ { "state", "listening" }, { "text", "" } }) })),
            MethodReply::error("invalid_argument", "Expected a boolean"),
            MethodReply::error(
                "platform", "failed", Value(Map{ { "hresult", std::int64_t{ -2147024891 } } })),
            MethodReply::notImplemented(),
        };
        for (const MethodReply &reply : replies)
            QVERIFY(decodeMethodReply(encodeMethodReply(reply)) == reply);
    }

    void malformedEnvelopesAreRejected_data()
    {
        QTest::addColumn<Bytes>("bytes");
        QTest::addColumn<bool>("isCall");
        // A call is two values in a row, the name and the arguments; here the bytes end after the
        // name.
        QTest::newRow("call without arguments") << encodeValue(Value("poll")) << true;
        QTest::newRow("call name not a string") << bytesOf({ 0x02, 0x00 }) << true;
        QTest::newRow("empty reply") << Bytes{} << false;
        QTest::newRow("unknown envelope") << bytesOf({ 0x03 }) << false;
        // 0x01 opens an error reply and "x" is read as its code, then the bytes end where the
        // message should start.
        QTest::newRow("error without message") << bytesOf({ 0x01, 0x05, 0x01, 'x' }) << false;
        // The same bytes as the malformed call name above, but in a reply 0x02 is the whole
        // envelope, so the second byte is one too many.
        QTest::newRow("not implemented with a payload") << bytesOf({ 0x02, 0x00 }) << false;
    }

    void malformedEnvelopesAreRejected()
    {
        QFETCH(Bytes, bytes);
        QFETCH(bool, isCall);
        if (isCall)
            QVERIFY_THROWS_EXCEPTION(FormatError, decodeMethodCall(bytes));
        else
            QVERIFY_THROWS_EXCEPTION(FormatError, decodeMethodReply(bytes));
    }

    void messengerAnswersEveryCall()
    {
        // Declared before the channel, which works on it by reference and must be gone first.
        LocalMessenger messenger;
        QCOMPARE(messenger.call("vexa.player/window", { "x", Value() }).kind(),
            MethodReply::Kind::NotImplemented);

        {
            MethodChannel channel(messenger, "vexa.player/window");
            channel.setMethodHandler([](const MethodCall &call) -> MethodReply {
                if (call.method == "throw")
                    throw std::runtime_error("boom");
                return MethodReply::success(call.arguments);
            });
            QVERIFY(messenger.call("vexa.player/window", { "echo", Value(5) })
                == MethodReply::success(Value(5)));

            // An exception in the handler must not reach the caller; it comes back as an error
            // reply.
            const MethodReply thrown = messenger.call("vexa.player/window", { "throw", Value() });
            QCOMPARE(thrown.errorCode(), std::string("handler_failed"));

            // send() takes raw bytes, where call() would have encoded a proper envelope. The
            // handler cannot run on this, so the reply has to come from the channel.
            const MethodReply garbage
                = decodeMethodReply(messenger.send("vexa.player/window", bytesOf({ 0x42 })));
            QCOMPARE(garbage.errorCode(), std::string("malformed_call"));
        }
        // The channel took its handler with it.
        QVERIFY(!messenger.hasHandler("vexa.player/window"));
    }
};

// The codec needs no window system, so a QCoreApplication is enough.
QTEST_GUILESS_MAIN(ChannelCodecTest)
#include "channel_codec_test.moc"
