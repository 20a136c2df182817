// The wall around FreeImage's decoders: decoders that crash, pass a limit or a deadline, or try
// to open a file give "File read error" and a log line, and the next open works; files that crash
// FreeImage come back as errors; the pixels are those of the decoding in this process; nothing is
// left behind.
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <FreeImage.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include <unistd.h>

#include "FileContents.h"
#include "NvDecoderProcess.h"
#include "NvFreeImageDecoding.h"
#include "NvImage.h"
#include "NvImageFileIO.h"
#include "PatternedImage.h"
#include "ProcessCounts.h"

namespace {

const char* const HOOK = "CORVANTA_DECODER_TEST_HOOK";

// `image` written by FreeImage in `format`, converted first as `convert` says ("" keeps 24 bits).
QByteArray saved(const NvImage& image, FREE_IMAGE_FORMAT format, const QByteArray& convert = QByteArray())
{
    // bitmapFromImage() takes a pointer to a non-const image, so it works on a copy that lasts
    // until the bitmap is unloaded.
    NvImage copy(image);
    FIBITMAP* bitmap = NvImageFileIO::bitmapFromImage(&copy);
    // Without a conversion both names stand for the same bitmap, which is why the second is
    // unloaded below only when it differs. A conversion that fails leaves null here, and the
    // result is then empty.
    FIBITMAP* written = bitmap;
    if (convert == "grey")
        written = FreeImage_ConvertToGreyscale(bitmap);
    else if (convert == "rgba")
        written = FreeImage_ConvertTo32Bits(bitmap);
    else if (convert == "1-bit")
        written = FreeImage_Threshold(bitmap, 100);
    else if (convert == "4-bit")
        written = FreeImage_ConvertTo4Bits(bitmap);
    else if (convert == "palette")
        written = FreeImage_ColorQuantize(bitmap, FIQ_WUQUANT);
    else if (convert == "555")
        written = FreeImage_ConvertTo16Bits555(bitmap);
    else if (convert == "565")
        written = FreeImage_ConvertTo16Bits565(bitmap);
    else if (convert == "float")
        written = FreeImage_ConvertToRGBF(bitmap);
    else if (convert == "half")
        written = FreeImage_ConvertToRGBAF(bitmap);
    FIMEMORY* stream = FreeImage_OpenMemory();
    QByteArray bytes;
    BYTE* data = nullptr;
    DWORD length = 0;
    // FreeImage lends a pointer into the stream's own memory, so the bytes are copied into the
    // array before the stream is closed. The flag makes OpenEXR store full floats in place of its
    // usual half floats.
    if (written && FreeImage_SaveToMemory(format, written, stream, format == FIF_EXR ? EXR_FLOAT : 0) &&
        FreeImage_AcquireMemory(stream, &data, &length))
        bytes = QByteArray(reinterpret_cast<const char*>(data), int(length));
    FreeImage_CloseMemory(stream);
    if (written != bitmap)
        FreeImage_Unload(written);
    FreeImage_Unload(bitmap);
    return bytes;
}

// The columns of a test file that FreeImage writes: its format, the conversion before it is
// written (as saved() takes it) and its size.
void savedFileColumns()
{
    // savedFileOfRow() fetches these columns by name and type, so a change here has to be made
    // there as well.
    QTest::addColumn<int>("format");
    QTest::addColumn<QByteArray>("convert");
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
}

// The file of the present row, written as savedFileColumns() describe; empty when not written.
QByteArray savedFileOfRow()
{
    QFETCH(int, format);
    QFETCH(QByteArray, convert);
    QFETCH(int, width);
    QFETCH(int, height);
    return saved(patterned(width, height), FREE_IMAGE_FORMAT(format), convert);
}

// The log callback is a plain function without a context argument, so the lines have to be
// collected in a global.
QStringList logLines;
void collectLog(const QString& line)
{
    logLines.append(line);
}

// Starts with an empty log and collects lines just for the length of this one read. The caller
// owns the image, which is null on failure. Log and callback are global, so threads that read at
// the same time must call readBuffer() directly.
NvImage* readLogged(const QByteArray& bytes, NvAppError& error)
{
    logLines.clear();
    NvAppError::theLogCB = collectLog;
    NvImage* image = NvImageFileIO::readBuffer(bytes.constData(), bytes.size(), error);
    NvAppError::theLogCB = nullptr;
    return image;
}

// A Sun raster on which FreeImage 3.18 crashes (its reader takes the colour map of a 24-bit
// image for pixels), which the checks refuse before it reaches FreeImage.
QByteArray sunRasterOf24BitsWithAColourMap()
{
    QByteArray bytes;
    // Eight header words, written with the highest byte first: the first one becomes the bytes 59
    // a6 6a 95. They announce 2 by 2 pixels of 24 bits, 12 bytes of pixels and a colour map of 3
    // bytes.
    for (quint32 word : {0x59a66a95u, 2u, 2u, 24u, 12u, 1u, 1u, 3u}) {
        for (int shift = 24; shift >= 0; shift -= 8)
            bytes.append(char(word >> shift));
    }
    // The 3 bytes of colour map and the 12 bytes of pixels, two rows of 6, match the announced
    // lengths, so the file isn't simply cut short.
    return bytes + QByteArray(3 + 12, '\x40');
}

// Builds a request for calling the decoder directly, past the checks that NvImageFileIO makes
// first. The size must be that of the bytes handed over with it, and the limit is the one that
// normal reading uses.
NvDecoderProtocol::Request requestFor(int format, const QByteArray& bytes)
{
    NvDecoderProtocol::Request request;
    request.format = format;
    request.inputBytes = bytes.size();
    request.maxImageBytes = NvImageFileIO::MAX_IMAGE_BYTES;
    return request;
}

} // namespace

class TestNvDecoderProcess : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir dir;

    // An empty hook removes the variable, so the decoder behaves normally. The environment is set
    // before the name because a process receives its environment when it starts; a decoder that is
    // already running wouldn't see the change.
    void useDecoder(const char* program, const QByteArray& hook)
    {
        if (hook.isEmpty())
            qunsetenv(HOOK);
        else
            qputenv(HOOK, hook);
        NvDecoderProcess::setProgramName(QLatin1String(program));
    }

private Q_SLOTS:
    void initTestCase() { QVERIFY(dir.isValid()); }

    // Runs after each data row, even when a check has failed and left the test early, so no hook,
    // deadline or decoding function reaches the next one.
    void cleanup()
    {
        useDecoder("CorvantaDecoder", QByteArray());
        NvDecoderProcess::setDeadline(0);
        NvDecoderProcess::decodeInProcess(nullptr);
    }

    void misbehavingDecoderGivesReadError_data()
    {
        QTest::addColumn<QByteArray>("hook");
        QTest::addColumn<QString>("logged");
        // Signal 9 is SIGKILL, which a process can't catch, so the caller has to notice the end
        // from outside.
        QTest::newRow("killed halfway") << QByteArray("killed-halfway") << "The BMP decoder ended on signal 9.";
        QTest::newRow("past its memory limit") << QByteArray("memory") << "The BMP decoder passed its memory limit.";
        // The 1000 ms in this text is the deadline that the test sets below; the two have to be
        // changed together.
        QTest::newRow("past its deadline")
            << QByteArray("hang") << "The BMP decoder missed its deadline of 1000 ms and was stopped.";
        QTest::newRow("opening a file") << QByteArray("open-file")
                                        << "The BMP decoder was stopped by its system-call filter.";
        QTest::newRow("lifting its memory limit")
            << QByteArray("lift-memory-limit") << "The BMP decoder was stopped by its system-call filter.";
    }

    void misbehavingDecoderGivesReadError()
    {
        QFETCH(QByteArray, hook);
        QFETCH(QString, logged);
        const NvImage pixels = patterned(37, 5);
        const QByteArray bytes = saved(pixels, FIF_BMP);
        const QString path = dir.filePath(QStringLiteral("wall.bmp"));
        QVERIFY(writeFile(path, bytes));

        // One second keeps the row with the hanging decoder short. It holds for the other rows
        // too, so their decoders have to fail within it.
        NvDecoderProcess::setDeadline(1000);
        useDecoder("CorvantaDecoderTest", hook);
        NvAppError error;
        // The pointer is wrapped even though null is expected, so an image returned by mistake is
        // freed and the check still fails.
        QVERIFY(!std::unique_ptr<NvImage>(readLogged(bytes, error)));
        QCOMPARE(error.message, QStringLiteral("File read error"));
        QCOMPARE(error.location, QStringLiteral("loadImageBuffer()"));
        // The cause goes to the log, while the caller gets only the general message. Other lines
        // may be logged as well, so the test looks for this one among them.
        QVERIFY2(logLines.contains(logged), qPrintable(logLines.join('\n')));
        QVERIFY(logLines.contains(QStringLiteral("FreeImage_Load() failed.")));
        NvAppError fileError;
        QByteArray packet;
        // Reading from a path is a separate way in, so it is tried with the same hook and must
        // give the same message.
        QVERIFY(!std::unique_ptr<NvImage>(NvImageFileIO::readFile(path, packet, fileError)));
        QCOMPARE(fileError.message, QStringLiteral("File read error"));

        // The next decoder starts well, and so does the open.
        useDecoder("CorvantaDecoderTest", QByteArray());
        NvAppError next;
        const std::unique_ptr<NvImage> fromMemory(readLogged(bytes, next));
        QVERIFY2(fromMemory, qPrintable(logLines.join('\n')));
        QVERIFY(samePixels(*fromMemory, pixels));
        const std::unique_ptr<NvImage> fromFile(NvImageFileIO::readFile(path, packet, next));
        QVERIFY(fromFile && samePixels(*fromFile, pixels));
    }

    // Sizes the program would trust to address the shared pixels are checked there, not taken from
    // the decoder: a pitch whose product with the height wraps, and 8-bit rows shorter than their
    // pixels, which FreeImage's bitmap would read past.
    void announcedSizesThatDoNotAddUpAreRefused_data()
    {
        QTest::addColumn<QByteArray>("hook");
        QTest::newRow("size that wraps") << QByteArray("wrapping-size");
        QTest::newRow("rows shorter than their pixels") << QByteArray("short-rows");
    }

    void announcedSizesThatDoNotAddUpAreRefused()
    {
        QFETCH(QByteArray, hook);
        // At 8 bits a row of 37 pixels needs at least 37 bytes; a smaller announced pitch would
        // let a reader run from one row into the next and past the last.
        const NvImage pixels = patterned(37, 6);
        const QByteArray bytes = saved(pixels, FIF_BMP);
        const QString path = dir.filePath(QStringLiteral("announced.bmp"));
        QVERIFY(writeFile(path, bytes));

        useDecoder("CorvantaDecoderTest", hook);
        NvAppError error;
        QVERIFY(!std::unique_ptr<NvImage>(readLogged(bytes, error)));
        // The decoder did answer here, so the message is about the size and not the general read
        // error.
        QCOMPARE(error.message, QStringLiteral("Image too large"));
        FIBITMAP* bitmap = NvImageFileIO::genericLoader(path, 0);
        // Freed before the check, so that a bitmap returned by mistake isn't leaked when the check
        // leaves the function. Afterwards the pointer is only compared with null.
        NvImageFileIO::freeBitmap(bitmap);
        QVERIFY(!bitmap);

        useDecoder("CorvantaDecoderTest", QByteArray());
        const std::unique_ptr<NvImage> next(readLogged(bytes, error));
        QVERIFY(next && samePixels(*next, pixels));
    }

    // A decoder that stops reading its socket once idle is still ended when the pool lets it go,
    // instead of holding the caller that retires it.
    void idleDecoderThatStopsListeningIsEnded()
    {
        const NvImage pixels = patterned(37, 5);
        const QByteArray bytes = saved(pixels, FIF_BMP);
        useDecoder("CorvantaDecoderTest", "reply-then-hang");
        NvAppError error;
        const std::unique_ptr<NvImage> passedOn(readLogged(bytes, error)); // Qt's reader takes it
        QVERIFY(passedOn && samePixels(*passedOn, pixels));
        // The decoder is kept for the next open and not ended after its reply; this is the idle
        // process that the rest of the test is about.
        QVERIFY(childProcesses() >= 1);

        // If retiring the decoder blocks, the wait below times out and the function returns while
        // the thread is still running. The thread is detached for that reason, and the flag is
        // shared so that it outlives the function.
        auto retired = std::make_shared<std::atomic<bool>>(false);
        std::thread([retired] {
            NvDecoderProcess::setProgramName(QStringLiteral("CorvantaDecoder"));
            *retired = true;
        }).detach();
        QTRY_VERIFY_WITH_TIMEOUT(*retired, 30000);
        // The end of a process may be seen a little after the call returns, so the count is polled
        // and not read once.
        QTRY_COMPARE(childProcesses(), 0);
    }

    void fileThatCrashesFreeImageComesBackAsAnError()
    {
        const QByteArray bytes = sunRasterOf24BitsWithAColourMap();
        // The checks refuse it before any decoder sees it ...
        NvAppError error;
        QVERIFY(!std::unique_ptr<NvImage>(readLogged(bytes, error)));
        // ... and the wall alone, without the checks, turns the crash into an error.
        const auto decoded =
            NvDecoderProcess::decode(requestFor(FIF_RAS, bytes), reinterpret_cast<const uchar*>(bytes.constData()));
        // Signal 11 is SIGSEGV: the decoder's process crashed, and this one got a text that says
        // so.
        QCOMPARE(decoded->failure, QStringLiteral("ended on signal 11"));
        const NvImage pixels = patterned(9, 4);
        NvAppError next;
        // A valid file right after the crash shows that the lost decoder is replaced.
        const std::unique_ptr<NvImage> image(readLogged(saved(pixels, FIF_TARGA), next));
        QVERIFY(image && samePixels(*image, pixels));
    }

    void pixelsAreThoseDecodedInProcess_data()
    {
        savedFileColumns();
        // Odd widths make row length and pitch differ: 37 pixels of 3 bytes are 111 bytes, which
        // BMP pads to 112. A mix-up of the two would shift each further row.
        QTest::newRow("BMP 37 x 23") << int(FIF_BMP) << QByteArray() << 37 << 23;
        QTest::newRow("BMP grey 5 x 3") << int(FIF_BMP) << QByteArray("grey") << 5 << 3;
        QTest::newRow("Targa 37 x 23") << int(FIF_TARGA) << QByteArray() << 37 << 23;
        QTest::newRow("Targa with alpha 6 x 1") << int(FIF_TARGA) << QByteArray("rgba") << 6 << 1;
        QTest::newRow("PPM 1001 x 3") << int(FIF_PPMRAW) << QByteArray() << 1001 << 3;
        QTest::newRow("Radiance 37 x 23") << int(FIF_HDR) << QByteArray("float") << 37 << 23;
        QTest::newRow("OpenEXR 13 x 7") << int(FIF_EXR) << QByteArray("half") << 13 << 7;
    }

    void pixelsAreThoseDecodedInProcess()
    {
        const QByteArray bytes = savedFileOfRow();
        QVERIFY(!bytes.isEmpty());
        NvAppError error;
        const std::unique_ptr<NvImage> throughWall(readLogged(bytes, error));
        // The next readLogged() empties the global log, so these lines are kept in a copy.
        const QStringList wallLog = logLines;
        QVERIFY2(throughWall, qPrintable(error.message));
        // While a function is set here, decoding runs through it in this process; null goes back
        // to the separate one. Both reads thus take the same path except for the decoding itself.
        NvDecoderProcess::decodeInProcess(NvFreeImageDecoding::decode);
        const std::unique_ptr<NvImage> inProcess(readLogged(bytes, error));
        NvDecoderProcess::decodeInProcess(nullptr);
        QVERIFY(inProcess);
        QVERIFY(samePixels(*throughWall, *inProcess));
        // The log must be equal too, so that FreeImage's messages aren't lost or changed on their
        // way between the processes.
        QCOMPARE(wallLog, logLines);
    }

    // Rows of every depth but 24 bits reach the shared rows converted as FreeImage's own 24-bit
    // conversion converts them.
    void pixelsAreFreeImagesTwentyFourBitConversion_data()
    {
        savedFileColumns();
        QTest::newRow("BMP 1-bit 37 x 5") << int(FIF_BMP) << QByteArray("1-bit") << 37 << 5;
        QTest::newRow("BMP 4-bit 13 x 7") << int(FIF_BMP) << QByteArray("4-bit") << 13 << 7;
        QTest::newRow("BMP 8-bit palette 37 x 23") << int(FIF_BMP) << QByteArray("palette") << 37 << 23;
        QTest::newRow("BMP grey 5 x 3") << int(FIF_BMP) << QByteArray("grey") << 5 << 3;
        QTest::newRow("BMP 16-bit 555 11 x 4") << int(FIF_BMP) << QByteArray("555") << 11 << 4;
        QTest::newRow("BMP 16-bit 565 11 x 4") << int(FIF_BMP) << QByteArray("565") << 11 << 4;
        QTest::newRow("BMP 32-bit 37 x 23") << int(FIF_BMP) << QByteArray("rgba") << 37 << 23;
        QTest::newRow("Targa 8-bit palette 6 x 1") << int(FIF_TARGA) << QByteArray("palette") << 6 << 1;
        QTest::newRow("Targa with alpha 1001 x 3") << int(FIF_TARGA) << QByteArray("rgba") << 1001 << 3;
    }

    void pixelsAreFreeImagesTwentyFourBitConversion()
    {
        QFETCH(int, format);
        QFETCH(int, width);
        QFETCH(int, height);
        const QByteArray bytes = savedFileOfRow();
        QVERIFY(!bytes.isEmpty());
        // OpenMemory() wants a non-const pointer but only wraps the bytes, which therefore have to
        // outlive the stream. The loaded bitmap has its own pixels, so the stream can be closed
        // straight after loading.
        FIMEMORY* stream =
            FreeImage_OpenMemory(reinterpret_cast<BYTE*>(const_cast<char*>(bytes.constData())), DWORD(bytes.size()));
        FIBITMAP* loaded = FreeImage_LoadFromMemory(FREE_IMAGE_FORMAT(format), stream, 0);
        FreeImage_CloseMemory(stream);
        QVERIFY(loaded);
        // Makes sure the row tests a conversion at all: a file that loaded with 24 bits would pass
        // without one.
        QVERIFY(FreeImage_GetBPP(loaded) != 24);
        FIBITMAP* converted = FreeImage_ConvertTo24Bits(loaded);
        FreeImage_Unload(loaded);
        QVERIFY(converted);
        NvImage expected(width, height, 3, nullptr);
        // FreeImage keeps the bottom row first. The last argument asks for the top row first, the
        // order in which the result is compared, and the image's own step is used as the pitch.
        FreeImage_ConvertToRawBits(expected.data, converted, expected.step, 24, FI_RGBA_RED_MASK, FI_RGBA_GREEN_MASK,
                                   FI_RGBA_BLUE_MASK, TRUE);
        FreeImage_Unload(converted);
        NvAppError error;
        const std::unique_ptr<NvImage> throughWall(readLogged(bytes, error));
        QVERIFY2(throughWall, qPrintable(error.message));
        QVERIFY(samePixels(*throughWall, expected));
    }

    // The decoder maps a file's own descriptor for the size the caller read; a file cut shorter
    // since then ends the decoder on the first page past its end, which comes back as an error.
    void fileCutShortUnderTheDecoderComesBackAsAnError()
    {
        const NvImage pixels = patterned(301, 97);
        const QByteArray bytes = saved(pixels, FIF_BMP);
        const QString path = dir.filePath(QStringLiteral("cut.bmp"));
        QFile file(path);
        // Without the flush the bytes could still be in QFile's buffer, and a decoder reading
        // through the descriptor would find a shorter file.
        QVERIFY(file.open(QIODevice::ReadWrite) && file.write(bytes) == bytes.size() && file.flush());
        // The first decode uses the whole file, to prove that the descriptor works before the file
        // is cut.
        const auto whole = NvDecoderProcess::decode(requestFor(FIF_BMP, bytes),
                                                    reinterpret_cast<const uchar*>(bytes.constData()), file.handle());
        QVERIFY2(whole->failure.isEmpty(), qPrintable(whole->failure));
        QCOMPARE(whole->reply.outcome, NvDecoderProtocol::DECODED);
        QCOMPARE(whole->reply.width, 301u);

        // The request still announces the full size of about 88 kB, but only the first page of the
        // mapping has file behind it now.
        QVERIFY(file.resize(1000));
        const auto cut = NvDecoderProcess::decode(requestFor(FIF_BMP, bytes),
                                                  reinterpret_cast<const uchar*>(bytes.constData()), file.handle());
        // Signal 7 is SIGBUS on common Linux platforms, raised on touching a mapped page that lies
        // wholly past the end of its file.
        QCOMPARE(cut->failure, QStringLiteral("ended on signal 7"));
        NvAppError next;
        const std::unique_ptr<NvImage> image(readLogged(bytes, next));
        QVERIFY(image && samePixels(*image, pixels));
    }

    // A file large enough to be mapped goes to the decoder as its own descriptor.
    void largeFileComesThroughItsOwnDescriptor()
    {
        const NvImage pixels = patterned(3401, 3400);
        const QByteArray bytes = saved(pixels, FIF_BMP);
        // The size has to stay above 32 MiB for this path. A row of 3401 pixels takes 10204 bytes
        // with padding, and 3400 rows make about 34.7 million bytes, against 33.6 million for the
        // limit.
        QVERIFY(bytes.size() > (32 << 20));
        const QString path = dir.filePath(QStringLiteral("large.bmp"));
        QVERIFY(writeFile(path, bytes));
        NvAppError error;
        QByteArray packet;
        const std::unique_ptr<NvImage> image(NvImageFileIO::readFile(path, packet, error));
        QVERIFY2(image, qPrintable(error.message));
        QVERIFY(samePixels(*image, pixels));
    }

    void noProcessOrDescriptorIsLeftBehind()
    {
        const NvImage pixels = patterned(17, 9);
        const QByteArray bytes = saved(pixels, FIF_BMP);
        const QByteArray crash = sunRasterOf24BitsWithAColourMap();
        NvAppError error;
        // One open comes before counting, so that the decoder kept for reuse and its descriptors
        // are already part of the numbers compared at the end.
        QVERIFY(std::unique_ptr<NvImage>(readLogged(bytes, error)));
        const int descriptors = openDescriptors();
        const int children = childProcesses();
        QVERIFY(children >= 1);
        for (int open = 0; open < 300; ++open) {
            // Each twentieth round crashes a decoder, which makes 15 crashes in 300 rounds. It
            // calls decode() directly, because readLogged() would refuse the file before a decoder
            // saw it. The last round, 299, is a normal open, so a replacement decoder is there
            // again when the counts are taken.
            if (open % 20 == 0) {
                NvDecoderProcess::decode(requestFor(FIF_RAS, crash), reinterpret_cast<const uchar*>(crash.constData()));
                continue;
            }
            const std::unique_ptr<NvImage> image(readLogged(bytes, error));
            QVERIFY(image && samePixels(*image, pixels));
        }
        // Equal and not merely small: a single descriptor lost per open would add up to hundreds
        // here.
        QCOMPARE(openDescriptors(), descriptors);
        QCOMPARE(childProcesses(), children);
    }

    void callersDecodingAtOnceEachGetTheirPixels()
    {
        const int callers = 4;
        // A failed QVERIFY would only return from the lambda, so the threads count their failures
        // and the main thread checks the sum once they have all ended.
        std::atomic<int> wrong{0};
        std::vector<std::thread> threads;
        for (int caller = 0; caller < callers; ++caller) {
            threads.emplace_back([caller, &wrong] {
                // Each caller has its own width, from 11 to 14, so an image delivered to the wrong
                // caller can't pass the comparison.
                const NvImage pixels = patterned(11 + caller, 7);
                const QByteArray bytes = saved(pixels, caller % 2 ? FIF_TARGA : FIF_BMP);
                for (int open = 0; open < 25; ++open) {
                    NvAppError error;
                    // Calls readBuffer() directly, since the log that readLogged() uses is shared
                    // and has no lock.
                    const std::unique_ptr<NvImage> image(
                        NvImageFileIO::readBuffer(bytes.constData(), bytes.size(), error));
                    if (!image || !samePixels(*image, pixels))
                        ++wrong;
                }
            });
        }
        for (std::thread& thread : threads)
            thread.join();
        QCOMPARE(wrong.load(), 0);
        // Decoders are reused between opens: after 100 opens there are at most as many processes
        // as there were callers at one time.
        QVERIFY(childProcesses() <= callers);
    }

    void onlyAProgramBesideTheLibraryRuns_data()
    {
        QTest::addColumn<QString>("program");
        QTest::newRow("absolute path") << "/bin/false";
        // This path ends in the test decoder, the program that acts on the hook, so accepting it
        // would show as a failed read.
        QTest::newRow("relative path") << "../bin/CorvantaDecoderTest";
        QTest::newRow("parent folder") << "..";
    }

    void onlyAProgramBesideTheLibraryRuns()
    {
        QFETCH(QString, program);
        // The hook makes a decoder that obeys it fail. An image with the right pixels therefore
        // shows that the name given below wasn't run.
        qputenv(HOOK, "killed-halfway");
        NvDecoderProcess::setProgramName(program);
        const NvImage pixels = patterned(8, 2);
        NvAppError error;
        const std::unique_ptr<NvImage> image(readLogged(saved(pixels, FIF_BMP), error));
        QVERIFY2(image && samePixels(*image, pixels), qPrintable(logLines.join('\n')));
    }
};

// No widgets are used, so the guiless main is enough and the tests run without a display.
QTEST_GUILESS_MAIN(TestNvDecoderProcess)
#include "tst_NvDecoderProcess.moc"
