/*
 * Checks the cursors, splash pictures and icons that are built into the program as Qt resources:
 * that each listed path loads, has the expected format and size, and, for cursors and icons, shows
 * something. The path lists feed the _data functions, which turn each path into a row, and the
 * test of the same name then runs once per row. The last test takes the whole resource set out of
 * the process and puts it back. It shares that registration with the others, so the images must be
 * registered again when it ends.
 */
#include <QCursor>
#include <QFile>
#include <QGuiApplication>
#include <QIcon>
#include <QImageReader>
#include <QPixmap>
#include <QTest>

// These two are generated by Qt's resource compiler for a set named appImages, and no header
// declares them. They have to be declared at global scope: inside the unnamed namespace below they
// would be different functions and would not link.
int qInitResources_appImages();
int qCleanupResources_appImages();

namespace {
const QStringList cursorPaths{":/PtrCursor.png",  ":/ZoomCursor.png", ":/UnzoomCursor.png", ":/CalCursor.png",
                              ":/MaskCursor.png", ":/ViewCursor.png", ":/EyedropCursor.png"};
const QStringList splashPaths{":/Splash.png", ":/Splash about.png"};
// An entry ending in "_d.svg" is tested twice, by icons() and by disabledIconsAreGrey(), which
// picks its rows from this list by that ending.
const QStringList iconPaths{":/Ptr.svg",
                            ":/Zoom.svg",
                            ":/View.svg",
                            ":/Mask.svg",
                            ":/Mask_d.svg",
                            ":/Mask auto.svg",
                            ":/Cal.svg",
                            ":/Cal_d.svg",
                            ":/New calibration.svg",
                            ":/Delete calibration.svg",
                            ":/Delete calibration_d.svg",
                            ":/Rename calibration.svg",
                            ":/Rename calibration_d.svg",
                            ":/Open.svg",
                            ":/Open_d.svg",
                            ":/Save.svg",
                            ":/Save_d.svg",
                            ":/Print.svg",
                            ":/Print_d.svg",
                            ":/Undo.svg",
                            ":/Undo_d.svg",
                            ":/Redo.svg",
                            ":/Redo_d.svg",
                            ":/History.svg",
                            ":/History_d.svg",
                            ":/ZoomIn.svg",
                            ":/ZoomOut.svg",
                            ":/ZoomFit.svg",
                            ":/Zoom11.svg",
                            ":/ViewReset.svg",
                            ":/Mask_on.svg",
                            ":/Mask_off.svg",
                            ":/MaskInv_on.svg",
                            ":/MaskInv_off.svg",
                            ":/Application_Icon16.svg",
                            ":/Record.svg",
                            ":/Record_a.svg",
                            ":/Record_d.svg",
                            ":/Capture_o.svg",
                            ":/Capture_d.svg",
                            ":/PlayL.svg",
                            ":/PlayL_d.svg",
                            ":/PauseL.svg",
                            ":/PauseL_d.svg",
                            ":/CPlay.svg",
                            ":/CPlay_d.svg",
                            ":/Stop.svg",
                            ":/Stop_d.svg",
                            ":/StepLeft.svg",
                            ":/StepLeft_d.svg",
                            ":/StepRight.svg",
                            ":/StepRight_d.svg",
                            ":/FFLeft.svg",
                            ":/FFLeft_d.svg",
                            ":/FFRight.svg",
                            ":/FFRight_d.svg",
                            ":/Eyedrop.svg"};

// Whether the image has pixels that are not fully transparent.
bool drawsSomething(const QImage& image)
{
    // pixel() yields ARGB whatever the image's format, and an image without an alpha channel reads
    // as alpha 255. One visible pixel is enough. A null image has height 0, so the loops don't run
    // and the result is false.
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(image.pixel(x, y)) > 0)
                return true;
    return false;
}
} // namespace

class TestKernelResources : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void cursors_data()
    {
        QTest::addColumn<QString>("path");
        for (const QString& path : cursorPaths)
            QTest::newRow(qPrintable(path)) << path;
    }

    void cursors()
    {
        QFETCH(QString, path);
        QImageReader reader(path);
        // The format is empty when the reader can't read the path, so a missing or damaged file
        // already fails here.
        QCOMPARE(reader.format(), QByteArray("png"));
        const QPixmap pixmap(path);
        QCOMPARE(pixmap.size(), QSize(32, 32));
        QVERIFY(pixmap.hasAlphaChannel());
        QVERIFY(drawsSomething(pixmap.toImage()));
        // The hot spot lies inside the 32 x 32 picture, differs in x and y and is not the centre
        // (16, 16) that QCursor takes by default, so swapped or ignored coordinates would show.
        const QCursor cursor(pixmap, 7, 24);
        QVERIFY(!cursor.pixmap().isNull());
        QCOMPARE(cursor.hotSpot(), QPoint(7, 24));
    }

    void splashes_data()
    {
        QTest::addColumn<QString>("path");
        for (const QString& path : splashPaths)
            QTest::newRow(qPrintable(path)) << path;
    }

    void splashes()
    {
        QFETCH(QString, path);
        QCOMPARE(QImageReader(path).format(), QByteArray("png"));
        const QPixmap pixmap(path);
        // Only a lower bound, so the artwork may change its size. A pixmap that failed to load is
        // 0 x 0 and fails here as well.
        QVERIFY(pixmap.width() >= 300 && pixmap.height() >= 200);
    }

    void icons_data()
    {
        QTest::addColumn<QString>("path");
        for (const QString& path : iconPaths)
            QTest::newRow(qPrintable(path)) << path;
    }

    void icons()
    {
        QFETCH(QString, path);
        QCOMPARE(QImageReader(path).format(), QByteArray("svg"));
        const QPixmap pixmap(path);
        QVERIFY(!pixmap.isNull());
        QVERIFY(drawsSomething(pixmap.toImage()));
        const QIcon icon(path);
        // QIcon doesn't enlarge a bitmap beyond its own size, so getting exactly 64 x 64 shows
        // that the icon is drawn at the size asked for.
        const QPixmap large = icon.pixmap(QSize(64, 64));
        QCOMPARE(large.size(), QSize(64, 64));
        QVERIFY(drawsSomething(large.toImage()));
    }

    // A disabled-state icon shows no colour, so that it reads as switched off next to its pair.
    void disabledIconsAreGrey_data()
    {
        QTest::addColumn<QString>("path");
        for (const QString& path : iconPaths)
            if (path.endsWith(QLatin1String("_d.svg")))
                QTest::newRow(qPrintable(path)) << path;
    }

    void disabledIconsAreGrey()
    {
        QFETCH(QString, path);
        const QImage image = QIcon(path).pixmap(QSize(32, 32)).toImage();
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (qAlpha(image.pixel(x, y)) == 255)
                    QVERIFY2(QColor(image.pixel(x, y)).hsvSaturation() < 16, qPrintable(path));
    }

    // Some users name an icon without its ending; the image reader finds the SVG.
    void pathsWithoutEnding_data()
    {
        QTest::addColumn<QString>("path");
        for (const char* path : {":/Record_d", ":/PauseL_d", ":/Print_d", ":/Redo_d"})
            QTest::newRow(path) << QString::fromLatin1(path);
    }

    void pathsWithoutEnding()
    {
        QFETCH(QString, path);
        QVERIFY(!QPixmap(path).isNull());
        // A QIcon made from a path may be non-null even if the file can't be read, so the test
        // asks it for a pixmap instead.
        QVERIFY(!QIcon(path).pixmap(QSize(24, 24)).isNull());
    }

    // Stays the last slot, because Qt Test runs slots in the order of declaration and the images
    // are gone between the cleanup and the new init. One PNG and one SVG are looked up to cover
    // both kinds of file.
    void registration()
    {
        QVERIFY(QFile::exists(":/PtrCursor.png"));
        QCOMPARE(qCleanupResources_appImages(), 1);
        QVERIFY(!QFile::exists(":/PtrCursor.png"));
        QVERIFY(!QFile::exists(":/CPlay.svg"));
        QCOMPARE(qInitResources_appImages(), 1);
        QVERIFY(QFile::exists(":/PtrCursor.png"));
        QVERIFY(QFile::exists(":/CPlay.svg"));
    }
};

// QPixmap and QCursor need a GUI application object, which this macro creates before the tests
// run.
QTEST_MAIN(TestKernelResources)
#include "tst_KernelResources.moc"
