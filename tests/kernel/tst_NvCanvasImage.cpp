/*
 * Checks what a NvCanvasImage draws and how large it says it is, by grabbing the viewport and
 * comparing pixels with values worked out from the image. init() gives the kernel singleton a 600
 * x 400 image whose colours encode their own coordinates, then builds a scene, a 200 x 150 view
 * and one item for the test; cleanup() takes the view down before the scene. Tests set the zoom
 * with zoomTo(), scroll the view and call render(), which makes the viewport paint at once.
 * rescaleCount() tells whether the item scaled its pixels again or reused them.
 */
#include <QPainter>
#include <QScrollBar>
#include <QTest>
#include <memory>
#include <opencv2/core.hpp>

#include "NvCanvasImage.h"
#include "NvCvEditor.h"
#include "NvImage.h"
#include "NvTZKernelData.h"

namespace {
// An image whose pixel (x, y) is (blue x % 256, green y % 256, red 200).
NvImage* coordinateImage(int width, int height)
{
    auto* image = new NvImage(width, height, 3, nullptr);
    // The cv::Mat refers to the image's own pixels, not to a copy, so the writes below land in the
    // image that is returned.
    cv::Mat pixels = image->cvMat();
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x)
            pixels.at<cv::Vec3b>(y, x) = cv::Vec3b(uchar(x % 256), uchar(y % 256), 200);
    }
    return image;
}
} // namespace

class TestNvCanvasImage : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void ownImageIsACopy();
    void sharedImageShowsItsPixelsAsHandedIn();
    void drawsImagePixelsUnderTheZoom_data();
    void drawsImagePixelsUnderTheZoom();
    void scaledPartIsReused();
    void processedImageKind();

private:
    QImage render();
    void zoomTo(double scale);

    MyQCanvas* scene = nullptr;
    NvCvEditor* view = nullptr;
    NvCanvasImage* item = nullptr;
};

void TestNvCanvasImage::init()
{
    NvTZKernelData::getInstance()->setImage(coordinateImage(600, 400));
    scene = new MyQCanvas();
    scene->setSceneRect(0, 0, 600, 400);
    view = new NvCvEditor(scene);
    view->setFrameStyle(QFrame::NoFrame);
    view->resize(200, 150);
    item = new NvCanvasImage(NvCanvasImage::CURRENT_IMAGE, scene, view, nullptr);
    item->show();
    view->show();
    QVERIFY(QTest::qWaitForWindowExposed(view));
}

void TestNvCanvasImage::cleanup()
{
    delete view;
    delete scene;
}

QImage TestNvCanvasImage::render()
{
    return view->viewport()->grab().toImage();
}

void TestNvCanvasImage::zoomTo(double scale)
{
    view->setWorldMatrix(QTransform::fromScale(scale, scale));
}

void TestNvCanvasImage::ownImageIsACopy()
{
    auto* image = coordinateImage(50, 40);
    NvCanvasImage own(NvCanvasImage::OWN_IMAGE, scene, view, image);
    // Gone before the item is asked for its size, so the answer has to come from the item's own
    // copy.
    delete image;
    QCOMPARE(own.boundingRect(), QRectF(0, 0, 50, 40));
    QCOMPARE(own.type(), int(QGraphicsItem::UserType) + 1024);

    // A later image brings its own region.
    NvImage second(50, 40, 3, nullptr);
    // Only the region's size shows in the bounding rectangle: (5, 5, 20, 10) becomes (0, 0, 20,
    // 10).
    second.setInnerRoi(5, 5, 20, 10);
    own.setImage(NvCanvasImage::OWN_IMAGE, &second);
    QCOMPARE(own.boundingRect(), QRectF(0, 0, 20, 10));

    own.setImage(NvCanvasImage::OWN_IMAGE, nullptr);
    QVERIFY(own.boundingRect().isEmpty());
    QVERIFY(!own.collidesWithItem(item, Qt::IntersectsItemShape));
    QVERIFY(item->collidesWithItem(item, Qt::IntersectsItemShape));
}

void TestNvCanvasImage::sharedImageShowsItsPixelsAsHandedIn()
{
    // The fixture's item would otherwise draw at the same place as the one under test.
    item->hide();
    auto shared = std::make_shared<NvImage>(50, 40, 3, nullptr);
    shared->fillColor(10, 20, 30, false);
    shared->setInnerRoi(5, 5, 20, 10);
    NvCanvasImage own(NvCanvasImage::OWN_IMAGE, scene, view, nullptr);
    own.shareImage(shared);
    own.show();
    QCOMPARE(QColor(render().pixel(3, 3)), QColor(30, 20, 10));

    // New pixels handed in again replace what was scaled from the old ones.
    shared->cvMat().setTo(cv::Scalar(70, 80, 90));
    own.shareImage(shared);
    QCOMPARE(QColor(render().pixel(3, 3)), QColor(90, 80, 70));

    // A new region counts only once handed in: the scene must hear of a new size before it happens.
    shared->setInnerRoi(0, 0, 50, 40);
    QCOMPARE(own.boundingRect(), QRectF(0, 0, 20, 10));
    own.shareImage(shared);
    QCOMPARE(own.boundingRect(), QRectF(0, 0, 50, 40));

    // The item keeps the image alive after its owner lets go.
    shared.reset();
    QCOMPARE(QColor(render().pixel(45, 35)), QColor(90, 80, 70));
}

void TestNvCanvasImage::drawsImagePixelsUnderTheZoom_data()
{
    // A previous zoom above 0 is shown first, so that its scaled part is at hand.
    QTest::addColumn<double>("previous");
    QTest::addColumn<double>("scale");
    QTest::addColumn<QPoint>("scroll");
    QTest::newRow("zoom 1") << 0.0 << 1.0 << QPoint(0, 0);
    QTest::newRow("zoom 1 scrolled") << 0.0 << 1.0 << QPoint(123, 77);
    QTest::newRow("zoom 4 scrolled") << 0.0 << 4.0 << QPoint(401, 303);
    QTest::newRow("zoom 3.3 scrolled") << 0.0 << 3.3 << QPoint(250, 111);
    QTest::newRow("zoom 0.5") << 0.0 << 0.5 << QPoint(20, 10);
    // The last two rows catch a scaled part kept from a nearby zoom: at device x 170 the pixel is
    // 170.5 / 0.355 = 480, but 170.5 / 0.35 = 487, further off than the tolerance of 2.
    QTest::newRow("zoom 0.355 after 0.35") << 0.35 << 0.355 << QPoint(0, 0);
    QTest::newRow("zoom 0.505 after 0.5") << 0.5 << 0.505 << QPoint(0, 0);
}

void TestNvCanvasImage::drawsImagePixelsUnderTheZoom()
{
    QFETCH(double, previous);
    QFETCH(double, scale);
    QFETCH(QPoint, scroll);
    if (previous > 0.0) {
        zoomTo(previous);
        view->setContentsPos(scroll.x(), scroll.y());
        render();
    }
    zoomTo(scale);
    view->setContentsPos(scroll.x(), scroll.y());
    const QImage shown = render();
    // Sample away from pixel borders, where bilinear scaling may blend neighbours.
    for (const QPoint& device : {QPoint(10, 10), QPoint(95, 62), QPoint(170, 120)}) {
        // Undoes scroll and zoom for the middle of the device pixel. At zoom 4 with scroll (401,
        // 303), device (10, 10) gives (411.5, 313.5) / 4 = (102.9, 78.4), so blue 102 and green 78
        // are expected.
        const QPointF canvas = view->worldMatrix().inverted().map(QPointF(device + scroll) + QPointF(0.5, 0.5));
        const QColor colour = shown.pixelColor(device);
        QCOMPARE(colour.red(), 200);
        QVERIFY2(qAbs(colour.blue() - int(canvas.x()) % 256) <= 2, qPrintable(QString::number(colour.blue())));
        QVERIFY2(qAbs(colour.green() - int(canvas.y()) % 256) <= 2, qPrintable(QString::number(colour.green())));
    }
}

void TestNvCanvasImage::scaledPartIsReused()
{
    zoomTo(1.0);
    render();
    const int first = item->rescaleCount();
    QCOMPARE(first, 1);
    render();
    item->update();
    render();
    QCOMPARE(item->rescaleCount(), first);
    // At zoom 1 the viewport shows only a part of the image, so even one pixel of scrolling needs
    // a new part.
    view->scrollBy(1, 0);
    render();
    QCOMPARE(item->rescaleCount(), first + 1);
    zoomTo(1.5);
    render();
    QCOMPARE(item->rescaleCount(), first + 2);

    // With the whole image in view, scrolling reuses it; even a nearby zoom scales anew.
    zoomTo(0.25);
    render();
    const int whole = item->rescaleCount();
    view->scrollBy(3, 3);
    render();
    QCOMPARE(item->rescaleCount(), whole);
    zoomTo(0.255);
    render();
    QCOMPARE(item->rescaleCount(), whole + 1);
    // Handing in the image drops the scaled part, though the kernel still holds the same one.
    item->setImage(NvCanvasImage::CURRENT_IMAGE, nullptr);
    render();
    QCOMPARE(item->rescaleCount(), whole + 2);
}

void TestNvCanvasImage::processedImageKind()
{
    auto* processed = new NvImage(30, 20, 1, nullptr);
    processed->fillColor(77, 77, 77, false);
    NvTZKernelData::getInstance()->setImageSegmented(processed);
    item->setImage(NvCanvasImage::PROCESSED_IMAGE, nullptr);
    QCOMPARE(item->boundingRect(), QRectF(0, 0, 30, 20));
    zoomTo(2.0);
    const QImage shown = render();
    // At zoom 2 this is canvas pixel (25, 15), inside the 30 x 20 image; the single channel shows
    // as grey.
    QCOMPARE(QColor(shown.pixel(50, 30)), QColor(77, 77, 77));
}

QTEST_MAIN(TestNvCanvasImage)
#include "tst_NvCanvasImage.moc"
