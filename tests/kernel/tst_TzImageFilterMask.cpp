/*
 * Runs frames through the mask filter and checks single pixels and the state of the cached mask.
 * Mask and view objects are written straight into the kernel's object store, with the parameters
 * their descriptors define; processImage() then works from the store's switches and objects and
 * paints the frame in place. initTestCase() registers the types and descriptors before a test adds
 * objects. The store is a singleton shared by all tests, so cleanup() clears the objects and puts
 * the switches back. Log lines caught by a callback tell whether a mask was applied.
 */
#include <QPolygon>
#include <QTest>

#include <algorithm>
#include <memory>

#include "NvAppError.h"
#include "NvAppSettings.h"
#include "NvCvManipulator.h"
#include "NvImage.h"
#include "NvKernelObjectData.h"
#include "NvKernelObjectDataDescr.h"
#include "NvTZKernelData.h"
#include "TzImageFilterMask.h"

namespace {
const int MASK_TYPE = 1201;
const int VIEW_TYPE = 1202;
// Three different channel values, so a pixel with swapped channels does not count as masked.
const QColor MASK_COLOUR(200, 100, 50);

// Filled through logLine(), which is installed as a plain function pointer and so cannot reach a
// member of the test class.
QStringList theLog;
void logLine(const QString& line)
{
    theLog.append(line);
}

// A grey three-channel frame.
std::unique_ptr<NvImage> greyFrame(int width = 40, int height = 30)
{
    auto image = std::make_unique<NvImage>(width, height, 3, nullptr);
    image->fillColor(9, 9, 9, false);
    return image;
}

// Finds the pixel through step, the byte length of a row, which may include padding; with three
// channels x = 15 lies 45 bytes into its row. It reads three bytes, so the one-channel test looks
// at its bytes directly.
bool isMasked(NvImage* image, int x, int y)
{
    const unsigned char* pixel = image->data + y * image->step + x * image->channels;
    return pixel[0] == MASK_COLOUR.red() && pixel[1] == MASK_COLOUR.green() && pixel[2] == MASK_COLOUR.blue();
}
} // namespace

// The mask and view types registered as their tools would, and helpers to store their objects.
class TestTzImageFilterMask : public QObject
{
    Q_OBJECT

private:
    // Tools and descriptors are registered by address for the whole run, so they are members and
    // not locals of initTestCase().
    NvCvManipulator maskTool;
    NvCvManipulator viewTool;
    NvKernelObjectDataDescr maskDescr{MASK_TYPE, 3};
    NvKernelObjectDataDescr viewDescr{VIEW_TYPE, 3};
    TzImageFilterMask filter{-1};

    // Writes into the store without a command or a signal, so a mask already cached is not told
    // about the change; cachedMaskReuse() depends on that. The store holds the pointer until
    // cleanup() clears it or a test takes it out.
    NvKernelObjectData* addMask(int index, const QRect& outline, QPoint pos = QPoint(0, 0))
    {
        NvParamKeyframeVector values = maskDescr.createKeyframeVector();
        // A polygon made from a QRect has its far corners at x + width and y + height, so
        // QRect(10, 5, 10, 10) runs from (10, 5) to (20, 15).
        maskDescr.setValue(values, QStringLiteral("pts"), QVariant::fromValue(QPolygon(outline)));
        maskDescr.setValue(values, QStringLiteral("pos"), pos);
        maskDescr.setValue(values, QStringLiteral("col"), MASK_COLOUR);
        auto* data = new NvKernelObjectData(values, maskDescr.getKeyframeTypes(), 0);
        NvTZKernelData::getInstance()->objects[MASK_TYPE].insert(index, data);
        return data;
    }

    NvImage* run(NvImage* image, qint64 frame = 0) { return filter.processImage(image, frame); }

private Q_SLOTS:
    void initTestCase()
    {
        NvAppError::theLogCB = &logLine;
        NvTZKernelData* store = NvTZKernelData::getInstance();
        // The names given here are the keys under which addMask() and the view set up in
        // masksCoverTheirArea() store their values, so both places have to agree.
        QVERIFY(maskDescr.addParamDescr(0, QStringLiteral("pts"), QMetaType::QPolygon, ParamDescr::KF_INTERPOLATED));
        QVERIFY(maskDescr.addParamDescr(1, QStringLiteral("pos"), QMetaType::QPoint, ParamDescr::KF_INTERPOLATED));
        QVERIFY(maskDescr.addParamDescr(2, QStringLiteral("col"), QMetaType::QColor, ParamDescr::KF_CONSTANT));
        QVERIFY(viewDescr.addParamDescr(0, QStringLiteral("pos"), QMetaType::QPoint, ParamDescr::KF_INTERPOLATED));
        QVERIFY(viewDescr.addParamDescr(1, QStringLiteral("width"), QMetaType::Int, ParamDescr::KF_INTERPOLATED));
        QVERIFY(viewDescr.addParamDescr(2, QStringLiteral("height"), QMetaType::Int, ParamDescr::KF_INTERPOLATED));
        QVERIFY(store->registerObjectType(&maskTool, MASK_TYPE));
        QVERIFY(store->registerObjectType(&viewTool, VIEW_TYPE));
        QVERIFY(store->registerDataDescriptor(&maskDescr, MASK_TYPE));
        QVERIFY(store->registerDataDescriptor(&viewDescr, VIEW_TYPE));
    }

    void cleanup()
    {
        NvTZKernelData* store = NvTZKernelData::getInstance();
        store->clearObjects(true);
        // The state the tests assume at their start: masks shown, not inverted, not animated. A
        // switch left changed would carry over into the next row.
        store->showMasks = true;
        store->invertMasks = false;
        store->masksAnimated = false;
        NvAppSettings::theDebugMessages = false;
        theLog.clear();
    }

    void rtti() { QCOMPARE(filter.rtti(), 2008); }

    void framesPassUnchanged_data()
    {
        QTest::addColumn<bool>("showMasks");
        QTest::addColumn<bool>("withMask");
        QTest::newRow("masks off") << false << true;
        QTest::newRow("no mask objects") << true << false;
    }

    void framesPassUnchanged()
    {
        QFETCH(bool, showMasks);
        QFETCH(bool, withMask);
        NvTZKernelData* store = NvTZKernelData::getInstance();
        store->showMasks = showMasks;
        // With debug messages on, an applied mask leaves a line in the log, so finding none below
        // means that no mask was applied.
        NvAppSettings::theDebugMessages = true;
        if (withMask)
            addMask(0, QRect(0, 0, 10, 10));
        auto image = greyFrame();
        const NvImage before(*image);
        // The filter hands back the same image object, not a new one.
        QCOMPARE(run(image.get()), image.get());
        // Compares the whole buffers, row padding included, instead of sample pixels.
        QCOMPARE(QByteArray(reinterpret_cast<char*>(image->data), image->height * image->step),
                 QByteArray(reinterpret_cast<char*>(before.data), before.height * before.step));
        // A frame that needs no mask must not leave a cached one behind.
        QVERIFY(!store->cachedMaskValid);
        QVERIFY(theLog.filter(QStringLiteral("Mask applied")).isEmpty());
        QCOMPARE(run(nullptr), nullptr);
    }

    void masksCoverTheirArea_data()
    {
        QTest::addColumn<bool>("invert");
        // A null point, which is (0, 0), means that the test sets up no view.
        QTest::addColumn<QPoint>("viewCentre");
        QTest::addColumn<QPoint>("inside");
        QTest::addColumn<QPoint>("outside");
        // The mask outline runs from (10, 5) to (20, 15), at the position (5, 5): 15..25 x 10..20.
        QTest::newRow("plain") << false << QPoint() << QPoint(15, 10) << QPoint(27, 10);
        // The same outline with the two points exchanged: (27, 10) lies right of the edge at 25
        // and is painted, while (15, 10), the mask's own corner, stays grey.
        QTest::newRow("inverted") << true << QPoint() << QPoint(27, 10) << QPoint(15, 10);
        // A view centred at (16, 12), 10 x 6, has its origin at (11, 9): the mask moves up and left.
        QTest::newRow("shifted by the view") << false << QPoint(16, 12) << QPoint(4, 1) << QPoint(15, 15);
        // A view reaching past the top-left corner is cut at the image's edge, where the frame starts.
        QTest::newRow("view past the corner") << false << QPoint(3, 2) << QPoint(15, 10) << QPoint(27, 10);
    }

    void masksCoverTheirArea()
    {
        QFETCH(bool, invert);
        QFETCH(QPoint, viewCentre);
        QFETCH(QPoint, inside);
        QFETCH(QPoint, outside);
        NvTZKernelData* store = NvTZKernelData::getInstance();
        store->invertMasks = invert;
        // Index 3 holds the only mask, so finding it must not depend on indexes starting at 0. In
        // the shifted row its area 15..25 x 10..20 becomes 4..14 x 1..11 once the origin (11, 9)
        // is subtracted, which puts (4, 1) inside and (15, 15) outside.
        addMask(3, QRect(10, 5, 10, 10), QPoint(5, 5));
        if (!viewCentre.isNull()) {
            NvParamKeyframeVector values = viewDescr.createKeyframeVector();
            viewDescr.setValue(values, QStringLiteral("pos"), viewCentre);
            // With the centre (3, 2) a size of 10 x 6 gives the origin (-2, -1); cut to (0, 0), it
            // leaves the mask unshifted.
            viewDescr.setValue(values, QStringLiteral("width"), 10);
            viewDescr.setValue(values, QStringLiteral("height"), 6);
            store->objects[VIEW_TYPE].insert(0, new NvKernelObjectData(values, viewDescr.getKeyframeTypes(), 0));
            // The store names the current view by type and index, so both have to match the object
            // just inserted.
            store->currentViewType = VIEW_TYPE;
            store->currentViewIndex = 0;
        }
        NvAppSettings::theDebugMessages = true;
        auto image = greyFrame();
        QCOMPARE(run(image.get(), 7), image.get());
        QVERIFY(isMasked(image.get(), inside.x(), inside.y()));
        QVERIFY(!isMasked(image.get(), outside.x(), outside.y()));
        // isMasked() is false for any other colour, so this also checks that the byte kept its
        // original value.
        QCOMPARE(image->data[outside.y() * image->step + outside.x() * 3], 9);
        QVERIFY(theLog.contains(QStringLiteral("Mask applied for frame 7")));
    }

    // Static masks are built once and reused; an animated mask is built for every frame.
    void cachedMaskReuse_data()
    {
        QTest::addColumn<bool>("animated");
        QTest::newRow("static") << false;
        QTest::newRow("animated") << true;
    }

    void cachedMaskReuse()
    {
        QFETCH(bool, animated);
        NvTZKernelData* store = NvTZKernelData::getInstance();
        store->masksAnimated = animated;
        addMask(0, QRect(0, 0, 5, 5));
        auto first = greyFrame();
        run(first.get());
        // A mask built for an animated run must not be marked as reusable.
        QCOMPARE(store->cachedMaskValid, !animated);

        // The mask moves; only a rebuild shows it at its new place.
        delete store->objects[MASK_TYPE].take(0);
        addMask(0, QRect(20, 20, 5, 5));
        auto second = greyFrame();
        run(second.get());
        // The static run must still paint the old place, which shows that the cached mask was used
        // although its object is gone. The animated run paints 20..25 instead.
        QCOMPARE(isMasked(second.get(), 1, 1), !animated);
        QCOMPARE(isMasked(second.get(), 21, 21), animated);
    }

    // A camera that changes its resolution sends frames of another size: the mask is rebuilt for
    // them instead of being read past its end.
    void frameSizeChangeRebuildsTheMask()
    {
        NvTZKernelData* store = NvTZKernelData::getInstance();
        addMask(0, QRect(2, 2, 4, 4));
        auto large = greyFrame(40, 30);
        run(large.get());
        QVERIFY(store->cachedMaskValid);
        auto small = greyFrame(12, 8);
        run(small.get());
        // The cached mask takes the size of the latest frame, 12 x 8 instead of 40 x 30.
        QCOMPARE(store->cachedMask->width, 12);
        QCOMPARE(store->cachedMask->height, 8);
        QVERIFY(isMasked(small.get(), 3, 3));
        QVERIFY(!isMasked(small.get(), 10, 7));
        // The other direction: now the cached mask, at 12 x 8, is smaller than the 64 x 48 frame.
        auto larger = greyFrame(64, 48);
        run(larger.get());
        QVERIFY(isMasked(larger.get(), 3, 3));
        QVERIFY(!isMasked(larger.get(), 63, 47));
    }

    // The colour given when the mask is invalidated is the colour laid over the frames.
    void invalidatedColourIsUsed()
    {
        NvTZKernelData* store = NvTZKernelData::getInstance();
        addMask(0, QRect(0, 0, 5, 5));
        auto first = greyFrame();
        run(first.get());
        // The stored object still has MASK_COLOUR as its "col" value, so the 1, 2, 3 found in the
        // next frame can come from this call alone.
        store->invalidateCachedMask(QColor(1, 2, 3));
        auto second = greyFrame();
        run(second.get());
        // The first three bytes are pixel (0, 0), inside the mask. The extra parentheses keep the
        // commas within the braces from splitting the macro's arguments.
        QCOMPARE((QList<int>{second->data[0], second->data[1], second->data[2]}), (QList<int>{1, 2, 3}));
    }

    void fourChannelFrameKeepsItsAlpha()
    {
        addMask(0, QRect(0, 0, 5, 5));
        NvImage image(10, 10, 4, nullptr);
        image.fillColor(9, 9, 9, false);
        // Marks the fourth byte of each pixel, at 3, 7, 11 and so on, with a value found neither
        // in the fill nor in the mask colour.
        for (int i = 3; i < image.height * image.step; i += 4)
            image.data[i] = 77;
        run(&image);
        QVERIFY(isMasked(&image, 1, 1));
        // Pixel (1, 1) was just found painted, so its colour bytes changed while its fourth byte
        // must not.
        QCOMPARE(image.data[1 * image.step + 1 * 4 + 3], 77);
        QCOMPARE(image.data[8 * image.step + 8 * 4], 9);
    }

    // Grey cameras: a one-channel frame takes the grey of the mask colour, 0.299 R + 0.587 G + 0.114 B.
    void greyFrameIsMasked()
    {
        addMask(0, QRect(0, 0, 5, 5));
        NvImage image(10, 10, 1, nullptr);
        // Fills height * step bytes, so any row padding is set as well.
        std::fill(image.data, image.data + image.height * image.step, 9);
        run(&image);
        // The colour (200, 100, 50) gives 59.8 + 58.7 + 5.7 = 124.2, stored as 124.
        QCOMPARE(int(image.data[1 * image.step + 1]), 124);
        QCOMPARE(int(image.data[8 * image.step + 8]), 9);
    }
};

QTEST_MAIN(TestTzImageFilterMask)
#include "tst_TzImageFilterMask.moc"
