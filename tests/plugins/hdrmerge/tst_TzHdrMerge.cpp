/*
 * Loads the merge plugin through QPluginLoader, lets it add its menu entry and dialog to a plain
 * main window, and operates that dialog as a user would. Widgets are found by object name, files
 * are chosen through addFiles, and results are read from the preview label, the recorded message
 * boxes and NvTZKernelData. The window, dialog and document are created once in initTestCase and
 * shared, so slider values carry over from test to test. Each test opens the dialog again, and
 * cleanup cancels it if it is still visible.
 */
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QLabel>
#include <QMainWindow>
#include <QMenuBar>
#include <QMessageBox>
#include <QPluginLoader>
#include <QProgressBar>
#include <QProgressDialog>
#include <QPushButton>
#include <QSlider>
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
#include "SyntheticHdrSeries.h"

using namespace SyntheticFocusSeries;
using namespace SyntheticHdrSeries;

namespace {
// Long enough for the slow sanitizer builds; a passing run waits far less.
const int WAIT_MS = 60000;
}

class tst_TzHdrMerge : public QObject
{
    Q_OBJECT

    QTemporaryDir dir;
    QPluginLoader loader{QStringLiteral(HDRMERGE_PLUGIN)};
    // These pointers stay null until initTestCase fills them; the helpers below use them without a
    // check.
    NvCvManipulatorPluginInterface* root = nullptr;
    QMainWindow* window = nullptr;
    QUndoStack* undoStack = nullptr;
    NvPhotoEditor* document = nullptr;
    NvCvEditor* view = nullptr;
    QMenu* toolsMenu = nullptr;
    QDialog* dialog = nullptr;
    NvTZKernelData* kernelData = nullptr;

    template <typename T> T* widget(const char* name)
    {
        // The lookup matches both class and object name, so a renamed widget or one of another
        // type ends the run here and callers can use the pointer unchecked.
        T* found = dialog->findChild<T*>(QLatin1String(name));
        if (!found)
            qFatal("no widget %s", name);
        return found;
    }
    QTreeWidget* list() { return widget<QTreeWidget>("theLvImages"); }
    QLabel* preview() { return widget<QLabel>("thePlPreview"); }

    QString write(const QString& name, const cv::Mat& picture)
    {
        const QString path = dir.filePath(name);
        if (!writePicture(path, picture))
            qFatal("cannot write %s", qPrintable(path));
        return path;
    }

    void addFiles(const QStringList& names)
    {
        // The answer has to be queued before the click. The click returns only after its handler
        // has finished, so a file dialog opened there must be answered from inside its own event
        // loop.
        QTimer::singleShot(0, [names] { chooseSeriesFiles(names); });
        QTest::mouseClick(widget<QPushButton>("thePbAdd"), Qt::LeftButton);
    }

    // The preview once a merge has shown there (a file preview would be 320 x 240 too: the
    // merged picture is told apart by the pictures the test sets before).
    QImage shownPreview() { return preview()->pixmap().toImage(); }

    // Writes the bright shot as 1, the dark one as 2 and the middle one as 3, so that the list
    // order differs from the exposure order.
    void writeSeries(const QString& prefix, int width, int height, unsigned seed)
    {
        const cv::Mat scene = radianceScene(width, height, seed);
        write(prefix + "1.png", shot(scene, EXPOSURES[2]));
        write(prefix + "2.png", shot(scene, EXPOSURES[0]));
        write(prefix + "3.png", shot(scene, EXPOSURES[1]));
    }

    void openDialog()
    {
        toolsMenu->actions().first()->trigger();
        QVERIFY(dialog->isVisible());
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(dir.isValid());
        // Both paths are set before the plugin builds its dialog. The tests write their pictures
        // into this directory and pass bare file names to addFiles.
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

        QVERIFY2(loader.load(), qPrintable(loader.errorString()));
        root = qobject_cast<NvCvManipulatorPluginInterface*>(loader.instance());
        QVERIFY(root);
        QCOMPARE(root->featureList(), QStringList{"HDRIPreparation"});
        NvCvManipulator* tool = nullptr;
        // The feature is listed, yet no manipulator is made for it: the plugin works through the
        // menu entry and dialog that addFeatures creates.
        QVERIFY(!root->createManipulator("HDRIPreparation", &tool, window));
        auto* mainWindow = reinterpret_cast<TzGuiMainWindow*>(window);
        // An unknown feature name must be refused. toolsMenu is still null here and is read after
        // the successful call below, which has to set it.
        QVERIFY(!root->addFeatures("Mosaic", mainWindow, &toolsMenu, undoStack, document, view));
        QVERIFY(root->addFeatures("HDRIPreparation", mainWindow, &toolsMenu, undoStack, document, view));
        QCOMPARE(toolsMenu->actions().first()->text(), QStringLiteral("HDRI Preparation..."));
        // Exactly one dialog must exist below the window. Its object name is written with a
        // capital P, unlike the window title checked later.
        const QList<QDialog*> dialogs = window->findChildren<QDialog*>(QStringLiteral("HDRI Preparation"));
        QCOMPARE(dialogs.size(), 1);
        dialog = dialogs.first();
        openDialog();
        QCOMPARE(dialog->windowTitle(), QStringLiteral("HDRI preparation"));
        QVERIFY(widget<QCheckBox>("theChBPreviewHDRI")->isChecked());
        QCOMPARE(widget<QLabel>("theLbGamma")->text(), QStringLiteral("2.2"));
    }

    void cleanup()
    {
        // Runs after each test function and data row. Tests that end with OK have closed the
        // dialog already; the others, and those that failed halfway, leave it to this click.
        if (dialog && dialog->isVisible())
            QTest::mouseClick(widget<QPushButton>("thePbCancel"), Qt::LeftButton);
    }

    void cleanupTestCase()
    {
        // The editor view belongs to the window and was built on the document's canvas, so the
        // window is deleted before the document. The static instance pointer is reset first so
        // that it does not refer to a deleted document.
        delete undoStack;
        delete window;
        NvPhotoEditor::theInstance = nullptr;
        delete document;
    }

    // Slider positions show as one-decimal values; on an empty list they start nothing.
    void slidersShowTenths_data()
    {
        QTest::addColumn<QString>("slider");
        QTest::addColumn<QString>("label");
        QTest::addColumn<int>("value");
        QTest::addColumn<QString>("shown");
        QTest::newRow("least gamma") << "theSlGamma" << "theLbGamma" << 1 << "0.1";
        QTest::newRow("most gamma") << "theSlGamma" << "theLbGamma" << 40 << "4.0";
        QTest::newRow("least exposure") << "theSlExposure" << "theLbExposure" << -80 << "-8.0";
        QTest::newRow("some exposure") << "theSlExposure" << "theLbExposure" << 13 << "1.3";
        QTest::newRow("least saturation") << "theSlSaturation" << "theLbSaturation" << -20 << "-2.0";
        QTest::newRow("most saturation") << "theSlSaturation" << "theLbSaturation" << 20 << "2.0";
    }
    void slidersShowTenths()
    {
        QFETCH(QString, slider);
        QFETCH(QString, label);
        QFETCH(int, value);
        QFETCH(QString, shown);
        openDialog();
        auto* control = widget<QSlider>(qPrintable(slider));
        const int before = control->value();
        // setValue limits the number to the slider's range, so the rows with end values also prove
        // that the range reaches that far: a maximum below 40 would not show "4.0".
        control->setValue(value);
        QCOMPARE(widget<QLabel>(qPrintable(label))->text(), shown);
        // The dialog is shared, so the old position is put back; later merges would otherwise
        // start from a changed value.
        control->setValue(before);
    }

    // Three files merge into the preview; a slider change merges again with the new value; the
    // preview toggle shows the file or the merge; OK makes the document from the full-size merge.
    void mergesPreviewAndDocument()
    {
        openDialog();
        writeSeries("ev", 480, 360, 21);
        // An emptied label serves as the marker: a pixmap found there later must have been set
        // after this line.
        preview()->setPixmap(QPixmap());
        addFiles({"ev1.png", "ev2.png", "ev3.png"});
        QCOMPARE(list()->topLevelItemCount(), 3);
        QVERIFY(QTest::qWaitFor([&] { return !preview()->pixmap().isNull(); }, WAIT_MS));
        const QImage merged = shownPreview();
        // 480 x 360 scaled by 2/3 fills 320 x 240 exactly.
        QCOMPARE(merged.size(), QSize(320, 240));

        preview()->setPixmap(QPixmap());
        widget<QSlider>("theSlSaturation")->setValue(20);
        QVERIFY(QTest::qWaitFor([&] { return !preview()->pixmap().isNull(); }, WAIT_MS));
        const QImage saturated = shownPreview();
        QVERIFY(saturated != merged);
        widget<QSlider>("theSlSaturation")->setValue(0);
        // The label is not emptied before this change, so the saturated picture may still be
        // there. The wait therefore asks for the first merge itself and not just for some pixmap.
        QVERIFY(QTest::qWaitFor([&] { return !preview()->pixmap().isNull() && shownPreview() == merged; }, WAIT_MS));

        const QString path = qEnvironmentVariable("HDRMERGE_SCREENSHOT");
        // Saves a picture of the dialog if the environment variable names a path; an ordinary run
        // skips this.
        if (!path.isEmpty())
            QVERIFY(dialog->grab().save(path));

        // The first file is the brightest shot, which looks different from the merge although its
        // preview has the same size.
        list()->setCurrentItem(list()->topLevelItem(0));
        widget<QCheckBox>("theChBPreviewHDRI")->setChecked(false);
        QVERIFY(QTest::qWaitFor([&] { return shownPreview() != merged && shownPreview().size() == QSize(320, 240); },
                                WAIT_MS));
        widget<QCheckBox>("theChBPreviewHDRI")->setChecked(true);
        // Compared without waiting: switching back must show the merge that is already there and
        // not depend on a new job.
        QCOMPARE(shownPreview(), merged);

        kernelData->saved = true;
        QTest::mouseClick(widget<QPushButton>("thePbOk"), Qt::LeftButton);
        QVERIFY(!dialog->isVisible());
        QCOMPARE(list()->topLevelItemCount(), 0);
        QCOMPARE(kernelData->mediaInfo.name, QStringLiteral("HDRI composition"));
        QCOMPARE(kernelData->zoom, 1.0);
        // The document has the size of the files, which tells the full-size merge from the 320 x
        // 240 preview.
        QCOMPARE(QSize(kernelData->image->width, kernelData->image->height), QSize(480, 360));
    }

    // Four files: the warning each time a job would start, and no merge, also at OK.
    void fourFilesWarn()
    {
        openDialog();
        writeSeries("four", 160, 120, 22);
        write("four4.png", shot(radianceScene(160, 120, 22), 2.0f));
        // Created before the files are added, so that it is in place to answer the first warning,
        // which would otherwise wait for a user.
        MessageBoxLog answerer(QMessageBox::Ok);
        preview()->setPixmap(QPixmap());
        addFiles({"four1.png", "four2.png", "four3.png", "four4.png"});
        QVERIFY(QTest::qWaitFor([&] { return !answerer.seen.isEmpty(); }, WAIT_MS));
        QCOMPARE(answerer.seen.first(), QStringLiteral("Warning|Only 3 images should be on the list.\n"
                                                       "-2 EV \\0 EV \\+2 EV are expected.\n"
                                                       "Order on the list is meaningless."));
        widget<QSlider>("theSlGamma")->setValue(23);
        // The second warning is expected as soon as setValue returns, so it is raised within the
        // slider change and not by a later event.
        QCOMPARE(answerer.seen.size(), 2);
        // Puts gamma back to 2.2 for the tests that follow.
        widget<QSlider>("theSlGamma")->setValue(22);
        // No signal tells that a merge did not happen, so the test gives one a fixed time to
        // appear and then checks that the label is still empty.
        QTest::qWait(300);
        QVERIFY(preview()->pixmap().isNull());
    }

    // Files of different sizes: no preview, and OK says that nothing could be made.
    void differentSizesMakeNoDocument()
    {
        openDialog();
        const cv::Mat scene = radianceScene(160, 120, 23);
        write("size1.png", shot(scene, EXPOSURES[0]));
        write("size2.png", shot(scene, EXPOSURES[1]));
        // 200 pixels wide beside two files of 160, while the heights agree: one differing
        // dimension is enough to prevent the merge.
        write("size3.png", shot(radianceScene(200, 120, 23), EXPOSURES[2]));
        preview()->setPixmap(QPixmap());
        addFiles({"size1.png", "size2.png", "size3.png"});
        QTest::qWait(500);
        QVERIFY(preview()->pixmap().isNull());

        kernelData->saved = true;
        // A marker name. If OK made a document, the name would become "HDRI composition", so
        // finding "before" again shows that the old document was left alone.
        kernelData->mediaInfo.name = QStringLiteral("before");
        MessageBoxLog answerer(QMessageBox::Ok);
        QTest::mouseClick(widget<QPushButton>("thePbOk"), Qt::LeftButton);
        QCOMPARE(answerer.seen, QStringList{"Warning|No result image could be made."});
        QCOMPARE(kernelData->mediaInfo.name, QStringLiteral("before"));
        QVERIFY(!dialog->isVisible());
    }

    // The full-size run shows a busy indicator titled "HDRI creation".
    void fullSizeRunIsBusy()
    {
        openDialog();
        writeSeries("busy", 1600, 1200, 24);
        addFiles({"busy1.png", "busy2.png", "busy3.png"});
        kernelData->saved = true;
        QString title, label;
        // The starting values of maximum and textShown are the opposite of what is expected, so
        // the checks fail if no progress dialog was seen.
        int maximum = -1;
        bool textShown = true;
        // Looks for a visible progress dialog among the top-level windows and, if there is none,
        // calls itself again through a 1 ms timer. It copies the texts and values at the first
        // find, because the dialog may be gone when the checks run. The limit counts calls, not
        // measured time.
        std::function<void(int)> look = [&](int waited) {
            for (QWidget* top : QApplication::topLevelWidgets()) {
                auto* progress = qobject_cast<QProgressDialog*>(top);
                if (progress && progress->isVisible()) {
                    title = progress->windowTitle();
                    label = progress->labelText();
                    maximum = progress->maximum();
                    textShown = progress->findChild<QProgressBar*>()->isTextVisible();
                    return;
                }
            }
            if (waited < WAIT_MS)
                QTimer::singleShot(1, [&, waited] { look(waited + 1); });
        };
        // The polling must start before the click, which returns only when the full-size run is
        // over. The timers fire while the OK handler processes events.
        look(0);
        QTest::mouseClick(widget<QPushButton>("thePbOk"), Qt::LeftButton);
        QCOMPARE(title, QStringLiteral("HDRI creation"));
        QCOMPARE(label, QStringLiteral("Full size HDRI creation.\nPlease wait..."));
        // A maximum of 0 together with a minimum of 0 makes a Qt progress bar show a moving busy
        // indicator in place of a percentage.
        QCOMPARE(maximum, 0);
        QVERIFY(!textShown);
        QCOMPARE(kernelData->mediaInfo.name, QStringLiteral("HDRI composition"));
        QCOMPARE(QSize(kernelData->image->width, kernelData->image->height), QSize(1600, 1200));
    }
};

QTEST_MAIN(tst_TzHdrMerge)
#include "tst_TzHdrMerge.moc"
