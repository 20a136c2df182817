/*
 * Checks the records that carry camera data and the events that wrap them. Table-driven tests turn
 * QImages of several pixel formats, and raw rows of three-byte pixels, into an NvImage and compare
 * sizes, channels and bytes. The remaining tests cover ownership: a record frees what it holds
 * unless a matching take call removes it first, and an event frees its record when its second
 * constructor argument is true. Many objects are created inline, so a change in ownership shows up
 * as a leak or a double delete.
 */
#include <QImage>
#include <QTest>

#include <cstring>
#include <vector>

#include "DeviceTestKit.h"
#include "NvDeviceEvents.h"
#include "NvImage.h"

using namespace DeviceTestKit;

class tst_NvDeviceEvents : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void copyQImage_data()
    {
        QTest::addColumn<QImage>("source");
        QTest::addColumn<int>("channels");
        // The first bytes of pixel (1, 0) in the result.
        QTest::addColumn<QByteArray>("pixel");

        QImage mono(3, 2, QImage::Format_Mono);
        mono.setColorTable({qRgb(0, 0, 0), qRgb(255, 255, 255)});
        mono.fill(0);
        mono.setPixel(1, 0, 1);
        QTest::newRow("1-bit") << mono << 1 << QByteArray("\xff", 1);

        QImage greyIndexed(3, 2, QImage::Format_Indexed8);
        // The table runs from light to dark, so index 1 means level 10. A copy that passed the raw
        // index on would give 1 instead of the expected 0x0a.
        greyIndexed.setColorTable({qRgb(200, 200, 200), qRgb(10, 10, 10)});
        greyIndexed.fill(0);
        greyIndexed.setPixel(1, 0, 1);
        QTest::newRow("indexed grey table") << greyIndexed << 1 << QByteArray("\x0a", 1);

        // One entry with unequal red, green and blue is enough to need four channels. Entry 1 is
        // (10, 20, 30), which is expected as blue 0x1e, green 0x14, red 0x0a and alpha 0xff.
        QImage colourIndexed = greyIndexed;
        colourIndexed.setColorTable({qRgb(200, 200, 200), qRgb(10, 20, 30)});
        QTest::newRow("indexed colour table") << colourIndexed << 4 << QByteArray("\x1e\x14\x0a\xff", 4);

        QImage rgb(3, 2, QImage::Format_RGB888);
        rgb.fill(Qt::black);
        rgb.setPixel(1, 0, qRgb(10, 20, 30));
        QTest::newRow("24-bit") << rgb << 4 << QByteArray("\x1e\x14\x0a\xff", 4);

        QImage premultiplied(3, 2, QImage::Format_ARGB32_Premultiplied);
        premultiplied.fill(Qt::transparent);
        // With alpha 51 this format stores red as 255 * 51 / 255 = 51. The expected bytes hold red
        // 0xff beside alpha 0x33, so the copy has to undo the multiplication.
        premultiplied.setPixelColor(1, 0, QColor(255, 0, 0, 51));
        QTest::newRow("premultiplied alpha") << premultiplied << 4 << QByteArray("\x00\x00\xff\x33", 4);

        QImage deep(3, 2, QImage::Format_RGBA64);
        deep.fill(Qt::black);
        deep.setPixelColor(1, 0, QColor(10, 20, 30));
        QTest::newRow("16 bits per channel") << deep << 4 << QByteArray("\x1e\x14\x0a\xff", 4);

        QImage grey16(3, 2, QImage::Format_Grayscale16);
        grey16.fill(0);
        // 0x8080 is 128 * 257, the 16-bit form of level 128, hence the single expected byte 0x80.
        // The pixel is written through the row pointer to set all 16 bits directly.
        reinterpret_cast<quint16*>(grey16.scanLine(0))[1] = 0x8080;
        QTest::newRow("16-bit grey") << grey16 << 1 << QByteArray("\x80", 1);

        QImage grey8(3, 2, QImage::Format_Grayscale8);
        grey8.fill(0);
        grey8.scanLine(0)[1] = 77;
        QTest::newRow("8-bit grey") << grey8 << 1 << QByteArray("\x4d", 1);
    }

    void copyQImage()
    {
        QFETCH(QImage, source);
        QFETCH(int, channels);
        QFETCH(QByteArray, pixel);
        NvImage image;
        QVERIFY(TransferData::copyQImage(source, image));
        QCOMPARE(image.channels, channels);
        QCOMPARE(image.width, source.width());
        QCOMPARE(image.height, source.height());
        // Adding `channels` to the start of the buffer skips pixel (0, 0) and lands on pixel (1,
        // 0) of the top row.
        QCOMPARE(QByteArray(reinterpret_cast<const char*>(image.data) + channels, channels), pixel);
    }

    void copyQImageReusesTheTargetAndRefusesANullImage()
    {
        QImage first(5, 3, QImage::Format_RGB32);
        first.fill(qRgb(1, 2, 3));
        NvImage image;
        QVERIFY(TransferData::copyQImage(first, image));
        // The address is kept to show that a second picture of the same size is written into the
        // same buffer, and that a refused null image leaves that buffer in place.
        const unsigned char* buffer = image.data;
        first.fill(qRgb(9, 8, 7));
        QVERIFY(TransferData::copyQImage(first, image));
        QCOMPARE(image.data, buffer);
        // Row 2 and pixel 4 are the last of the 5 x 3 picture, at four bytes a pixel. Its first
        // byte is blue, which the second fill set to 7, so the whole picture was rewritten.
        QCOMPARE(int(image.data[image.step * 2 + 4 * 4]), 7);
        QVERIFY(!TransferData::copyQImage(QImage(), image));
        QCOMPARE(image.data, buffer);
    }

    void copyRawFrame_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        QTest::addColumn<int>("bytes");
        QTest::addColumn<bool>("accepted");

        // Width 5: rows of 15 bytes padded to 16.
        QTest::newRow("exact") << 5 << 4 << 64 << true;
        QTest::newRow("longer buffer") << 5 << 4 << 80 << true;
        QTest::newRow("one byte short") << 5 << 4 << 63 << false;
        QTest::newRow("unpadded rows") << 5 << 4 << 60 << false;
        QTest::newRow("negative width") << -5 << 4 << 64 << false;
        QTest::newRow("zero height") << 5 << 0 << 64 << false;
        QTest::newRow("absurd geometry") << 100000 << 100000 << 64 << false;
        // A row takes 65536 * 3 = 196608 bytes, and 65536 such rows make 3 * 2^32 bytes. In 32
        // bits that product wraps to 0, and 64 bytes would then seem enough.
        QTest::newRow("product beyond 32 bits") << 65536 << 65536 << 64 << false;
    }

    void copyRawFrame()
    {
        QFETCH(int, width);
        QFETCH(int, height);
        QFETCH(int, bytes);
        QFETCH(bool, accepted);
        // The record made from this buffer frees it at the end of the test, so there is no delete
        // here. The comparison below still reads it while the record lives.
        auto* buffer = new unsigned char[bytes];
        for (int i = 0; i < bytes; ++i)
            buffer[i] = uchar(i);
        TransferData frame(buffer, unsigned(bytes));
        NvImage image;
        LogCapture log;
        QCOMPARE(frame.copyRawFrame(width, height, image), accepted);
        QCOMPARE(log.entries().size(), accepted ? 0 : 1);
        if (accepted) {
            QCOMPARE(image.channels, 3);
            QCOMPARE(image.step, 16);
            // Compares all four rows of 16 bytes, padding included. For the 80-byte buffer the 16
            // surplus bytes play no part.
            QCOMPARE(std::memcmp(image.data, buffer, 64), 0);
        }
    }

    void copyRawFrameRefusesRecordsWithoutBytes()
    {
        LogCapture log;
        NvImage image;
        TransferData empty(nullptr, 64);
        QVERIFY(!empty.copyRawFrame(5, 4, image));
        // For objects the second argument is a kind, not a byte count. Reading this QImage as raw
        // rows has to be refused, just like the null pointer above that claims 64 bytes.
        TransferData picture(new QImage(5, 4, QImage::Format_RGB32), TransferData::Q_IMAGE);
        QVERIFY(!picture.copyRawFrame(5, 4, image));
        QCOMPARE(log.entries().size(), 2);
        QVERIFY(!image.data);
    }

    // Each record frees its object by its kind; the sanitizers report a wrong delete or a leak.
    void recordsFreeByKind()
    {
        delete new TransferData(new NvImage(4, 4, 3, nullptr), TransferData::NV_IMAGE);
        delete new TransferData(new QImage(4, 4, QImage::Format_RGB32), TransferData::Q_IMAGE);
        delete new TransferData(new unsigned char[100], 100);
        delete new TransferData();

        TransferData image(new NvImage(4, 4, 3, nullptr), TransferData::NV_IMAGE);
        // Asking for the wrong kind gives null and leaves the record as it was, so the matching
        // call that follows still gets the object. That call empties the record and makes the
        // caller responsible for the delete.
        QVERIFY(!image.takeQImage());
        NvImage* taken = image.takeNvImage();
        QVERIFY(taken && taken->width == 4);
        QVERIFY(!image.data);
        delete taken;

        TransferData picture(new QImage(2, 2, QImage::Format_RGB32), TransferData::Q_IMAGE);
        QVERIFY(!picture.takeNvImage());
        delete picture.takeQImage();
        QVERIFY(!picture.data);
    }

    void eventsOwnTheirRecordWhenTold()
    {
        PreviewReadyEvent preview(new TransferData(new QImage(2, 2, QImage::Format_RGB32), TransferData::Q_IMAGE),
                                  true);
        QCOMPARE(int(preview.type()), 1103);
        QCOMPARE(preview.width, 0);
        QCOMPARE(preview.height, 0);
        QCOMPARE(preview.fps, -1.0f);

        // This record lives on the stack, so neither event may delete it. Its data must still be
        // there after both are gone.
        TransferData kept(new unsigned char[8], 8);
        delete new PreviewReadyEvent(&kept, false);
        delete new TransferCompleteEvent(&kept, false);
        QVERIFY(kept.data);
        TransferCompleteEvent complete(new TransferData(new unsigned char[8], 8), true);
        QCOMPARE(int(complete.type()), 1101);
    }
};

QTEST_MAIN(tst_NvDeviceEvents)
#include "tst_NvDeviceEvents.moc"
