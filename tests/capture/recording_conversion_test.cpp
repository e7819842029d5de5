/*
 * Drives the recording backend's conversion, once with the system ffmpeg and otherwise with small
 * shell scripts installed in its place. A script and its digest file lie in a temporary folder;
 * the backend checks the paths and the digest, runs the script and reports a failure as an
 * exception, whose message the tests compare. Files on disk tell the rest: a mark shows that a
 * script ran, and the output and input show what was removed or kept. Each test builds its own
 * folder, so they can run in any order.
 */
#include "capture/windows_recording_backend.h"

#include "capture_fixtures.h"
#include "support/async_test.h"

#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using vexa::RecordingProcessError;
using vexa::RecordingTimeoutError;
using vexa::WindowsRecordingBackend;
using vexa::test::await;
using vexa::test::failureOf;
using vexa::test::installConverter;
using vexa::test::writeFile;

namespace {

// Leaves a mark when it runs, so a refused converter is known not to have run.
QByteArray markingScript(const QString &mark)
{
    // Exit status 1 makes an accepted converter fail too, so the message as well as the mark tells
    // acceptance from refusal. The path stands in single quotes and must not contain one.
    return "#!/bin/sh\ntouch '" + mark.toUtf8() + "'\nexit 1\n";
}

// The output path is the last argument.
const QByteArray kLastArgument = "for out in \"$@\"; do :; done\n";

} // namespace

class RecordingConversionTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void convertsARecordingToMp4()
    {
        QTemporaryDir folder;
        // The system's converter, with a digest file of our own beside the
        // recording instead of beside the program.
        const QString program = u"/usr/bin/ffmpeg"_s;
        const QString digest = folder.filePath(u"ffmpeg.sha256"_s);
        writeFile(digest, vexa::test::sha256Hex(program).toLatin1() + "  ffmpeg\n");
        const QString input = vexa::test::makeTransportStream(folder.filePath(u"kayıt.ts"_s), 2);
        const QString output = folder.filePath(u"out/kayıt.mp4"_s);
        // An older output must be replaced; if it were kept, the probe below would find no streams
        // in it.
        writeFile(output, "old");
        await(WindowsRecordingBackend(program, WindowsRecordingBackend::kDefaultLimit, digest)
                  .remux(input, output),
            60s);
        const QString streams = vexa::test::probe(output);
        QVERIFY2(streams.contains(u"codec_name=aac"_s), qPrintable(streams));
        // ffmpeg does not choose MPEG-2 video for MP4 by itself, so finding it means the stream
        // was copied, not encoded again.
        QVERIFY(streams.contains(u"codec_name=mpeg2video"_s));
        QVERIFY(qAbs(vexa::test::probedDuration(output) - 2.0) < 0.3);
        QVERIFY(QFileInfo(input).size() > 0);
    }

    // The digest column holds markers: "-" removes the digest file, "UPPER" writes the right
    // digest in capitals, an empty value keeps the installed file, and anything else becomes the
    // file's content.
    void checksTheConverterBeforeRunningIt_data()
    {
        QTest::addColumn<QByteArray>("digest");
        QTest::addColumn<bool>("changeProgram");
        QTest::addColumn<QString>("message");
        QTest::newRow("no digest file")
            << QByteArray("-") << false << u"FFmpeg bütünlük dosyası bulunamadı."_s;
        QTest::newRow("63 digits")
            << QByteArray(63, 'a') << false << u"FFmpeg SHA-256 kaydı geçersiz."_s;
        QTest::newRow("not hexadecimal")
            << QByteArray(63, 'a') + 'g' << false << u"FFmpeg SHA-256 kaydı geçersiz."_s;
        QTest::newRow("empty") << QByteArray("  \n") << false
                               << u"FFmpeg SHA-256 kaydı geçersiz."_s;
        QTest::newRow("program changed by one byte")
            << QByteArray() << true << u"FFmpeg bütünlük doğrulaması başarısız."_s;
        // The digest is accepted here, so the expected failure comes from the script's own exit
        // status 1.
        QTest::newRow("upper case with file name passes")
            << QByteArray("UPPER") << false << u"FFmpeg MP4 oluşturamadı."_s;
    }

    void checksTheConverterBeforeRunningIt()
    {
        QFETCH(QByteArray, digest);
        QFETCH(bool, changeProgram);
        QFETCH(QString, message);
        QTemporaryDir folder;
        const QString mark = folder.filePath(u"ran"_s);
        const QString program = installConverter(folder.path(), markingScript(mark));
        const QString digestFile = program + u".sha256"_s;
        if (digest == "-")
            QFile::remove(digestFile);
        else if (digest == "UPPER")
            writeFile(digestFile,
                vexa::test::sha256Hex(program).toUpper().toLatin1() + "  ffmpeg.exe\r\n");
        else if (!digest.isEmpty())
            writeFile(digestFile, digest);
        // The extra newline changes the digest but not what the script does, so only the check can
        // stop it. The digest file still belongs to the old bytes.
        if (changeProgram)
            writeFile(program, markingScript(mark) + "\n");
        const QString input = folder.filePath(u"in.ts"_s);
        writeFile(input, "recording");
        QCOMPARE(
            failureOf(WindowsRecordingBackend(program).remux(input, folder.filePath(u"o.mp4"_s))),
            message);
        // Only the accepted digest may leave a mark; in the other rows the script must not have
        // started.
        QCOMPARE(QFile::exists(mark), digest == "UPPER");
    }

    // In the input column "-" means that no file is written, while an empty value writes an empty
    // file.
    void refusesBadPathsBeforeStarting_data()
    {
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<QString>("output");
        QTest::addColumn<QString>("message");
        QTest::newRow("empty input")
            << QByteArray() << u"o.mp4"_s << u"Yerel kayıt dosyası boş veya bulunamadı."_s;
        QTest::newRow("missing input")
            << QByteArray("-") << u"o.mp4"_s << u"Yerel kayıt dosyası boş veya bulunamadı."_s;
        QTest::newRow("same path in other case")
            << QByteArray("x") << u"IN.TS"_s << u"Giriş ve çıkış kayıt yolları aynı olamaz."_s;
        QTest::newRow("no converter")
            << QByteArray("x") << u"o.mp4"_s << u"Windows FFmpeg bileşeni kurulumda bulunamadı."_s;
    }

    void refusesBadPathsBeforeStarting()
    {
        QFETCH(QByteArray, input);
        QFETCH(QString, output);
        QFETCH(QString, message);
        QTemporaryDir folder;
        const QString mark = folder.filePath(u"ran"_s);
        QString program = installConverter(folder.path(), markingScript(mark));
        // The row without a converter is known by its message; its program path is moved to a file
        // that does not exist.
        if (message.startsWith(u"Windows"_s))
            program = folder.filePath(u"missing/ffmpeg"_s);
        const QString in = folder.filePath(u"in.ts"_s);
        if (input != "-")
            writeFile(in, input);
        QCOMPARE(failureOf(WindowsRecordingBackend(program).remux(in, folder.filePath(output))),
            message);
        QVERIFY(!QFile::exists(mark));
    }

    void failedConverterLeavesNoOutput_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("message");
        // Exit status 0 is not enough; an output without bytes counts as a failure too.
        QTest::newRow("empty output, exit 0")
            << QByteArray(kLastArgument + ": > \"$out\"\nexit 0\n")
            << u"FFmpeg MP4 oluşturamadı."_s;
        // Error text from the program replaces the general message, with the blanks around it
        // removed.
        QTest::newRow("empty output with error text")
            << QByteArray(kLastArgument + ": > \"$out\"\necho '  bozuk akış  ' >&2\nexit 0\n")
            << u"bozuk akış"_s;
        QTest::newRow("output, exit 1")
            << QByteArray(kLastArgument + "echo data > \"$out\"\nexit 1\n")
            << u"FFmpeg MP4 oluşturamadı."_s;
    }

    void failedConverterLeavesNoOutput()
    {
        QFETCH(QByteArray, body);
        QFETCH(QString, message);
        QTemporaryDir folder;
        const QString program = installConverter(folder.path(), "#!/bin/sh\n" + body);
        const QString input = folder.filePath(u"in.ts"_s);
        const QString output = folder.filePath(u"o.mp4"_s);
        writeFile(input, "recording");
        try {
            await(WindowsRecordingBackend(program).remux(input, output));
            QFAIL("the conversion succeeded");
        } catch (const RecordingProcessError &error) {
            QCOMPARE(error.message(), message);
            QCOMPARE(error.program(), program);
        }
        QVERIFY(!QFile::exists(output));
        // The recording must survive a failed conversion, since it is then the only copy.
        QVERIFY(QFile::exists(input));
    }

    void longErrorTextIsCutAtAChunk()
    {
        QTemporaryDir folder;
        // Ten pieces of 2,000 characters, each read on its own.
        const QByteArray script = "#!/bin/sh\nfor n in 0 1 2 3 4 5 6 7 8 9; do\n"
                                  "  head -c 1999 /dev/zero | tr '\\0' \"$n\" >&2; echo >&2\n"
                                  "  sleep 0.05\ndone\nexit 1\n";
        const QString program = installConverter(folder.path(), script);
        const QString input = folder.filePath(u"in.ts"_s);
        writeFile(input, "recording");
        const QString message
            = failureOf(WindowsRecordingBackend(program).remux(input, folder.filePath(u"o.mp4"_s)));
        // Each piece is 1,999 digits and a newline, 20,000 characters in all. Collecting ends with
        // the piece that reaches the limit, so the text may run past it, but the last piece, the
        // nines, must not be in it.
        QVERIFY2(message.size() >= WindowsRecordingBackend::kErrorTextLimit,
            qPrintable(QString::number(message.size())));
        QVERIFY(message.startsWith(u"000"_s));
        QVERIFY(!message.contains(u'9'));
    }

    void slowConverterIsStopped()
    {
        QTemporaryDir folder;
        // exec turns the shell into the sleeping process itself, so stopping the program leaves no
        // child behind.
        const QString program = installConverter(folder.path(),
            "#!/bin/sh\n" + kLastArgument + "echo partial > \"$out\"\nexec sleep 30\n");
        const QString input = folder.filePath(u"in.ts"_s);
        const QString output = folder.filePath(u"o.mp4"_s);
        writeFile(input, "recording");
        try {
            // Three times matter: the backend's 500 ms, the test's 10 s and the script's 30 s.
            // Ending with the backend's own error shows that its limit stopped the script.
            await(WindowsRecordingBackend(program, 500ms).remux(input, output), 10s);
            QFAIL("the conversion succeeded");
        } catch (const RecordingTimeoutError &error) {
            QCOMPARE(error.message(), u"MP4 dönüştürme zaman aşımına uğradı."_s);
            QCOMPARE(error.limit(), 500ms);
        }
        QVERIFY(!QFile::exists(output));
    }
};

QTEST_GUILESS_MAIN(RecordingConversionTest)
#include "recording_conversion_test.moc"
