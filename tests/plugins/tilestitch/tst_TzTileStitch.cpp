/*
 * Drives the mosaic plug-in through its dialog, as a user would, and checks what the dialog shows
 * and what OK hands over. initTestCase loads the plug-in, gives it a bare main window, an undo
 * stack, a document and a view, and finds the dialog it made; the tests then reach the dialog's
 * widgets by object name. Pictures cut from one generated scene go to a temporary folder, so
 * mosaic sizes are known beforehand. The tests share that one dialog: cleanup closes it after
 * each, and a test that changes a setting puts it back at its end.
 */
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QMainWindow>
#include <QMenuBar>
#include <QPainter>
#include <QPluginLoader>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>
#include <QUndoStack>

#include "NvAppSettings.h"
#include "NvCanvasImage.h"
#include "NvCvEditor.h"
#include "NvCvManipulator.h"
#include "NvImage.h"
#include "NvPhotoEditor.h"
#include "NvTZKernelData.h"
#include "SeriesDialogAnswers.h"
#include "SyntheticMosaicTiles.h"

using namespace SyntheticFocusSeries;
using namespace SyntheticMosaicTiles;

namespace {

// Long enough for the slow sanitizer builds; a passing run waits far less.
const int WAIT_MS = 60000;

// The failure text as the dialog draws it.
QImage failurePicture(const QString& text)
{
    // Both corner points belong to the text rectangle, so the text wraps within 300 x 230 pixels.
    // failureTexts compares whole pictures, so the size, colours, rectangle and flags must all
    // agree with the dialog's drawing.
    QPixmap picture(320, 240);
    picture.fill(Qt::black);
    QPainter painter(&picture);
    painter.setPen(QColor("white"));
    painter.drawText(QRect(QPoint(10, 0), QPoint(309, 229)), Qt::AlignLeft | Qt::TextWordWrap, text);
    painter.end();
    return picture.toImage();
}

} // namespace

class tst_TzTileStitch : public QObject
{
    Q_OBJECT

    QTemporaryDir dir;
    QPluginLoader loader{QStringLiteral(TILESTITCH_PLUGIN)};
    NvCvManipulatorPluginInterface* root = nullptr;
    QMainWindow* window = nullptr;
    QUndoStack* undoStack = nullptr;
    NvPhotoEditor* document = nullptr;
    NvCvEditor* view = nullptr;
    QMenu* toolsMenu = nullptr;
    QDialog* dialog = nullptr;
    NvTZKernelData* kernelData = nullptr;
    cv::Mat scene;

    // A missing widget ends the whole run through qFatal, so callers use the result without a null
    // check.
    template <typename T> T* widget(const char* name)
    {
        T* found = dialog->findChild<T*>(QLatin1String(name));
        if (!found)
            qFatal("no widget %s", name);
        return found;
    }
    QTreeWidget* list() { return widget<QTreeWidget>("theLvImages"); }
    QLabel* preview() { return widget<QLabel>("thePlPreview"); }
    QPushButton* okButton() { return widget<QPushButton>("thePbOk"); }
    QPushButton* prepareButton() { return widget<QPushButton>("thePreparePB"); }
    // The fixed format matters for comparisons: QImage counts two images of different formats as
    // unequal.
    QImage shown() { return preview()->pixmap().toImage().convertToFormat(QImage::Format_RGB32); }

    // Returns bare names, not paths: the pictures go to the temporary folder, which initTestCase
    // also makes the last image directory.
    QStringList write(const QString& prefix, const QVector<cv::Mat>& pictures)
    {
        QStringList names;
        for (int i = 0; i < pictures.size(); ++i) {
            names << QString("%1%2.png").arg(prefix).arg(i);
            if (!writePicture(dir.filePath(names.last()), pictures[i]))
                qFatal("cannot write %s", qPrintable(names.last()));
        }
        return names;
    }
    // Neighbours overlap by a seventh of the tile, rounded down: 300 x 225 tiles share 42 columns
    // and 32 rows, so 4 x 3 of them cover 1074 x 611 of the 1200 x 900 scene.
    QStringList writeGrid(const QString& prefix, int columns, int rows, int width, int height)
    {
        QVector<cv::Mat> pictures;
        for (const QRect& tile : gridTiles(columns, rows, width, height, width / 7, height / 7))
            pictures << cut(scene, tile);
        return write(prefix, pictures);
    }

    void addFiles(const QStringList& names)
    {
        // Queued before the click, because the timer fires only once an event loop runs: the names
        // are chosen from inside the loop of the file dialog that the click opens.
        QTimer::singleShot(0, [names] { chooseSeriesFiles(names); });
        QTest::mouseClick(widget<QPushButton>("thePbAdd"), Qt::LeftButton);
    }

    // initTestCase leaves the dialog open, and Qt Test calls cleanup only after test functions, so
    // the first test triggers the action while the dialog is already visible.
    void openDialog()
    {
        toolsMenu->actions().first()->trigger();
        QVERIFY(dialog->isVisible());
    }

    // The button is disabled while a job runs with unchanged settings, so its coming back marks
    // the end of the job, whether or not a mosaic came out. qWaitFor keeps handling events
    // meanwhile, and gives false after WAIT_MS.
    bool prepareAndWait()
    {
        QTest::mouseClick(prepareButton(), Qt::LeftButton);
        return QTest::qWaitFor([&] { return prepareButton()->isEnabled(); }, WAIT_MS);
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(dir.isValid());
        scene = mosaicScene(1200, 900, 41);
        // Set before the plug-in is loaded, so that it finds the test's own folder from the start.
        NvAppSettings::theAppSettingsPath = dir.path();
        NvAppSettings::theLastImageDirectory = dir.path();
        kernelData = NvTZKernelData::getInstance();
        window = new QMainWindow;
        for (const char* title : {"File", "Edit", "View", "Window", "Help"})
            window->menuBar()->addMenu(QLatin1String(title));
        undoStack = new QUndoStack;
        document = new NvPhotoEditor(nullptr, "document");
        NvPhotoEditor::theInstance = document;
        document->setUndoStack(undoStack);
        view = new NvCvEditor(document->canvas, window);
        // As the main window does.
        document->cvEditor = view;

        QVERIFY2(loader.load(), qPrintable(loader.errorString()));
        root = qobject_cast<NvCvManipulatorPluginInterface*>(loader.instance());
        QVERIFY(root);
        QCOMPARE(root->featureList(), QStringList{"Mosaic"});
        NvCvManipulator* tool = nullptr;
        // No tool comes from here: the plug-in does its work through addFeatures.
        QVERIFY(!root->createManipulator("Mosaic", &tool, window));
        auto* mainWindow = reinterpret_cast<TzGuiMainWindow*>(window);
        // toolsMenu is still null at this point; the plug-in makes the menu and hands it back
        // through the pointer.
        QVERIFY(root->addFeatures("Mosaic", mainWindow, &toolsMenu, undoStack, document, view));
        QCOMPARE(toolsMenu->actions().first()->text(), QStringLiteral("Mosaic..."));
        const QList<QDialog*> dialogs = window->findChildren<QDialog*>(QStringLiteral("Mosaic"));
        QCOMPARE(dialogs.size(), 1);
        dialog = dialogs.first();
        openDialog();
        QCOMPARE(dialog->windowTitle(), QStringLiteral("Mosaic composition"));
        QVERIFY(!okButton()->isEnabled());
        QVERIFY(!prepareButton()->isEnabled());
        QVERIFY(widget<QCheckBox>("theChBPreviewMosaic")->isChecked());
    }

    void cleanup()
    {
        if (dialog && dialog->isVisible())
            QTest::mouseClick(widget<QPushButton>("thePbCancel"), Qt::LeftButton);
        // The first Cancel may only stop a job and empty the dialog, as after a test that failed
        // halfway; the second one then closes it.
        if (dialog && dialog->isVisible())
            QTest::mouseClick(widget<QPushButton>("thePbCancel"), Qt::LeftButton);
    }

    void cleanupTestCase()
    {
        delete undoStack;
        // The dialog is a child of the window and goes with it, before the document the plug-in
        // was given. theInstance is cleared next, so it does not point to a deleted document.
        delete window;
        NvPhotoEditor::theInstance = nullptr;
        delete document;
    }

    // Files make "Prepare mosaic" ready; a job makes OK ready; crop and resize show on the preview
    // and in the size label; OK hands the cropped and scaled mosaic to the document.
    void prepareCropResizeAndOk()
    {
        openDialog();
        // The halves share columns 450 to 549, so the mosaic is 1000 x 800.
        const QStringList names =
            write("half", {cut(scene, QRect(0, 0, 550, 800)), cut(scene, QRect(450, 0, 550, 800))});
        addFiles(names);
        QVERIFY(prepareButton()->isEnabled());
        QVERIFY(!okButton()->isEnabled());
        QVERIFY(prepareAndWait());
        QVERIFY(okButton()->isEnabled());
        // Two is the number of tiles to insert; the search before it has just one pair to compare.
        QCOMPARE(widget<QProgressBar>("thePbarPreview")->maximum(), 2);
        const QImage mosaicPreview = shown();
        QCOMPARE(mosaicPreview.size(), QSize(320, 240));

        widget<QGroupBox>("theResizeGB")->setChecked(true);
        widget<QSpinBox>("theResizeSB")->setValue(50);
        QCOMPARE(widget<QLabel>("theResizeLB")->text(), QStringLiteral("500 x 400"));

        widget<QGroupBox>("theCropGB")->setChecked(true);
        for (const char* corner : {"theULXSB", "theULYSB", "theBRXSB", "theBRYSB"})
            widget<QSpinBox>(corner)->setValue(10);
        // Ten percent off each side of 1000 x 800 leaves 800 x 640, and half of that is 400 x 320.
        QCOMPARE(widget<QLabel>("theResizeLB")->text(), QStringLiteral("400 x 320"));
        const QImage cropped = shown();
        const QRgb white = qRgb(255, 255, 255);
        // Ten percent of the 320 x 240 preview puts the frame's first corner at (32, 24), and its
        // last pixel is (286, 214). The fifth point lies on the top edge.
        for (const QPoint& corner :
             {QPoint(32, 24), QPoint(286, 24), QPoint(32, 214), QPoint(286, 214), QPoint(150, 24)})
            QCOMPARE(cropped.pixel(corner), white);
        // The pixels just outside two opposite corners and one inside the frame are unchanged:
        // only the outline is drawn, with no shading on either side.
        QCOMPARE(cropped.pixel(31, 23), mosaicPreview.pixel(31, 23));
        QCOMPARE(cropped.pixel(287, 215), mosaicPreview.pixel(287, 215));
        QCOMPARE(cropped.pixel(150, 100), mosaicPreview.pixel(150, 100));

        const QString path = qEnvironmentVariable("TILESTITCH_SCREENSHOT");
        if (!path.isEmpty())
            QVERIFY(dialog->grab().save(path));

        // The mosaic opens fitted to the window, as a newly loaded image does.
        view->setWorldMatrix(QTransform::fromScale(4.0, 4.0));
        kernelData->saved = true;
        QTest::mouseClick(okButton(), Qt::LeftButton);
        QVERIFY(!dialog->isVisible());
        // The scale was 4.0 before OK, so another value shows that the view was set anew. Fitting
        // once more must then change nothing, which shows that OK had already fitted it.
        const QTransform opened = view->worldMatrix();
        QVERIFY(opened.m11() != 4.0);
        view->fitToMainWindow();
        QCOMPARE(view->worldMatrix(), opened);
        QCOMPARE(list()->topLevelItemCount(), 0);
        QCOMPARE(kernelData->mediaInfo.name, QStringLiteral("Mosaic composition"));
        QCOMPARE(kernelData->zoom, 1.0);
        QCOMPARE(QSize(kernelData->image->width, kernelData->image->height), QSize(400, 320));
        // The group boxes keep their state in the shared dialog, and a crop or scale left on would
        // carry over into the next tests.
        widget<QGroupBox>("theCropGB")->setChecked(false);
        widget<QGroupBox>("theResizeGB")->setChecked(false);
    }

    // Why no mosaic came out, in the preview label: also for tiles that link but form no grid
    // (three in an L), which once cleared the preview without a word.
    void failureTexts_data()
    {
        QTest::addColumn<QVector<QRect>>("tiles");
        QTest::addColumn<bool>("preordered");
        QTest::addColumn<int>("overlap");
        QTest::addColumn<QString>("text");
        // These texts must match the dialog's to the character, spaces, spelling and line breaks
        // included, since the drawn pictures are compared.
        const QString head = "\n   Mosaic creation failed\n\n";
        const QVector<QRect> apart{QRect(0, 0, 200, 150), QRect(600, 600, 200, 150)};
        // Only the second reason quotes the overlap setting; the 10% in the first is fixed text.
        auto noLinks = [&](int overlap) {
            return head +
                   "   Possible reasons are:\n   1. Images do not overlap.\n"
                   "      Make sure there is an overlap between\n"
                   "      adjacent images. Optimal overlap should be\n"
                   "      about 10% of image's width or height\n" +
                   QString("   2. Some images have the overlap smaller than %1 %\n").arg(overlap) +
                   "      Change the overlap parameter to the correct value\n"
                   "   3. Number of images is incorrect.\n"
                   "      Make sure the list contains all needed tiles.\n";
        };
        // The test sets neither rows nor columns, so the dialog's own values apply, and they do
        // not fit two images.
        QTest::newRow("grid without rows")
            << apart << true << 10
            << head + "   Possible reason is:\n   1. The product of rows and colums\n"
                      "      doesn't match the number of images.\n      Check the number of rows and columns.\n";
        QTest::newRow("no overlap") << apart << false << 15 << noLinks(15);
        // The second tile starts at x = 172 and shares 28 columns with the first, the third starts
        // at y = 129 and shares 21 rows: 14 % each, above the setting of 10. The cell at (172,
        // 129) stays empty, and the text is the one for missing overlap.
        QTest::newRow("L of three") << QVector<QRect>{QRect(0, 0, 200, 150), QRect(172, 0, 200, 150),
                                                      QRect(0, 129, 200, 150)}
                                    << false << 10 << noLinks(10);
    }
    void failureTexts()
    {
        QFETCH(QVector<QRect>, tiles);
        QFETCH(bool, preordered);
        QFETCH(int, overlap);
        QFETCH(QString, text);
        openDialog();
        QVector<cv::Mat> pictures;
        for (const QRect& tile : tiles)
            pictures << cut(scene, tile);
        // Overlap and tile count in the prefix give each data row its own files, such as
        // failure10_3_0.png for the L.
        addFiles(write(QString("failure%1_%2_").arg(overlap).arg(tiles.size()), pictures));
        widget<QGroupBox>("theOrderGB")->setChecked(preordered);
        widget<QSpinBox>("theOverlapSB")->setValue(overlap);
        QVERIFY(prepareAndWait());
        QVERIFY(!okButton()->isEnabled());
        // Polled instead of compared once, so it does not matter whether the button or the label
        // changes first.
        QVERIFY(QTest::qWaitFor([&] { return shown() == failurePicture(text).convertToFormat(QImage::Format_RGB32); },
                                WAIT_MS));
        widget<QGroupBox>("theOrderGB")->setChecked(false);
        widget<QSpinBox>("theOverlapSB")->setValue(10);
    }

    // A setting changed during a job makes "Prepare mosaic" ready again; pressing it stops the
    // running job instead of waiting for it, and the new job makes the mosaic.
    void prepareAgainDuringJob()
    {
        openDialog();
        // Twelve tiles make 66 pairs to compare, which keeps the job running long enough to be
        // interrupted.
        addFiles(writeGrid("again", 4, 3, 300, 225));
        QTest::mouseClick(prepareButton(), Qt::LeftButton);
        // Progress above zero shows that the job has really begun before the setting changes.
        QVERIFY(QTest::qWaitFor([&] { return widget<QProgressBar>("thePbarPreview")->value() > 0; }, WAIT_MS));
        QVERIFY(!prepareButton()->isEnabled());
        widget<QSpinBox>("theOverlapSB")->setValue(11);
        QVERIFY(prepareButton()->isEnabled());
        QVERIFY(prepareAndWait());
        QVERIFY(okButton()->isEnabled());
        widget<QSpinBox>("theOverlapSB")->setValue(10);
    }

    // Cancel during a job stops it and empties the dialog, which stays open; a second Cancel
    // closes it. Removing the last file drops a finished mosaic.
    void cancelDuringJobAndRemoveLast()
    {
        openDialog();
        addFiles(writeGrid("slow", 4, 3, 300, 225));
        QTest::mouseClick(prepareButton(), Qt::LeftButton);
        QVERIFY(QTest::qWaitFor([&] { return widget<QProgressBar>("thePbarPreview")->value() > 0; }, WAIT_MS));
        QTest::mouseClick(widget<QPushButton>("thePbCancel"), Qt::LeftButton);
        QVERIFY(dialog->isVisible());
        QCOMPARE(list()->topLevelItemCount(), 0);
        // Gives frames still on their way from the stopped job time to arrive; none of them may
        // fill the emptied preview again.
        QTest::qWait(200);
        QVERIFY(preview()->pixmap().isNull());
        QVERIFY(!okButton()->isEnabled());
        QTest::mouseClick(widget<QPushButton>("thePbCancel"), Qt::LeftButton);
        QVERIFY(!dialog->isVisible());

        openDialog();
        addFiles(writeGrid("pair", 2, 1, 200, 150));
        QVERIFY(prepareAndWait());
        QVERIFY(okButton()->isEnabled());
        list()->selectAll();
        QTest::mouseClick(widget<QPushButton>("thePbRemove"), Qt::LeftButton);
        QVERIFY(!okButton()->isEnabled());
        QVERIFY(!prepareButton()->isEnabled());
        QVERIFY(preview()->pixmap().isNull());
    }
};

// QTEST_MAIN sets up the QApplication that widgets and pixmaps need. The moc include after it is
// required because a class with Q_OBJECT is defined in this source file.
QTEST_MAIN(tst_TzTileStitch)
#include "tst_TzTileStitch.moc"
