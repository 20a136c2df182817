/*
 * Drives the focus-stacking plug-in through its user interface: it is loaded, adds its menu action
 * and dialog to a bare main window, and is then worked with files, sliders and buttons as a user
 * would. The order of the tests matters, since rootOffersOneFeatureWithAMenuAction() sets the menu
 * and dialog that the later ones use. Modal boxes block the click that opens them, so each answer
 * is scheduled by a timer before the click. Whether a run made a new document is read from
 * kernelData.
 */
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenuBar>
#include <QMessageBox>
#include <QPluginLoader>
#include <QProgressBar>
#include <QProgressDialog>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <QUndoStack>

#include <memory>

#include "NvAppSettings.h"
#include "NvCanvasImage.h"
#include "NvCvEditor.h"
#include "NvCvManipulator.h"
#include "NvImage.h"
#include "NvPhotoEditor.h"
#include "NvTZKernelData.h"
#include "SyntheticFocusSeries.h"

using namespace SyntheticFocusSeries;

namespace {

// Long enough for the slow sanitizer builds; a passing run waits far less.
const int WAIT_MS = 60000;

// Answers the next message box titled `title` with `button`, keeping its text; gives up after
// WAIT_MS so that a missing box fails the test instead of blocking it.
void answerBox(const QString& title, QMessageBox::StandardButton button, QString* text, int waited = 0)
{
    // Looks at once and, if the box is not there yet, again every 10 ms. The timers also fire
    // inside the box's own event loop, which is how the answer gets in while the caller's click is
    // still blocked. A box without the wanted button is passed over.
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        auto* box = qobject_cast<QMessageBox*>(widget);
        if (box && box->isVisible() && box->windowTitle() == title && box->button(button)) {
            // The text is read before the click, because the click closes the box.
            if (text)
                *text = box->text();
            box->button(button)->click();
            return;
        }
    }
    // The lambda copies the title but only the pointer to the text, so the caller's string has to
    // live until the box is answered.
    if (waited < WAIT_MS)
        QTimer::singleShot(10, [=] { answerBox(title, button, text, waited + 10); });
}

// Presses the progress dialog's Cancel as soon as it shows.
void cancelProgress(bool* cancelled, int waited = 0)
{
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        auto* progress = qobject_cast<QProgressDialog*>(widget);
        // A QProgressDialog can exist for a while before it shows itself, so finding one is not
        // enough.
        if (progress && progress->isVisible()) {
            progress->cancel();
            *cancelled = true;
            return;
        }
    }
    // Polls every millisecond, ten times as often as answerBox(), because a progress dialog goes
    // away by itself when the run ends. The flag behind the pointer has to outlive the polling.
    if (waited < WAIT_MS)
        QTimer::singleShot(1, [=] { cancelProgress(cancelled, waited + 1); });
}

// Types the names into the open file dialog and accepts it.
void answerFileDialog(const QStringList& names, int waited = 0)
{
    // Null until the file dialog has opened, in which case the function tries again 10 ms later.
    auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
    if (!dialog) {
        if (waited < WAIT_MS)
            QTimer::singleShot(10, [=] { answerFileDialog(names, waited + 10); });
        return;
    }
    // Qt's file dialog takes several files as quoted names separated by spaces, such as "a.png"
    // "b.png".
    QStringList quoted;
    for (const QString& name : names)
        quoted << '"' + name + '"';
    // This object name belongs to the line edit of Qt's own dialog; a native file dialog has no
    // such child.
    dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->setText(quoted.join(' '));
    // accept() is protected in QFileDialog, so it is called by name through the meta-object.
    QMetaObject::invokeMethod(dialog, "accept");
}

// Reads the middle of a 64 x 48 icon, which black bars at the edges do not reach. An icon without
// a picture gives an invalid colour that equals none of the expected ones, so a wait simply goes
// on.
QColor centreOf(const QIcon& icon)
{
    return icon.pixmap(QSize(64, 48)).toImage().pixelColor(32, 24);
}

} // namespace

class tst_TzFocusStack : public QObject
{
    Q_OBJECT

    QTemporaryDir dir;
    QPluginLoader loader{QStringLiteral(FOCUSSTACK_PLUGIN)};
    NvCvManipulatorPluginInterface* root = nullptr;
    QMainWindow* window = nullptr;
    QUndoStack* undoStack = nullptr;
    NvPhotoEditor* document = nullptr;
    NvCvEditor* view = nullptr;
    // Null until the plug-in creates the menu; later tests open the dialog through its first
    // action.
    QMenu* toolsMenu = nullptr;
    // Found by object name among the children of the main window, which owns it. The same dialog
    // serves all later tests, so what one test leaves in it is seen by the next.
    QDialog* dialog = nullptr;
    NvTZKernelData* kernelData = nullptr;

    // Finds a child of the dialog by type and object name. A missing one ends the whole run, as
    // the callers use the pointer without a check.
    template <typename T> T* widget(const char* name)
    {
        T* found = dialog->findChild<T*>(QLatin1String(name));
        if (!found)
            qFatal("no widget %s", name);
        return found;
    }
    QTreeWidget* list() { return widget<QTreeWidget>("theLvImages"); }
    QProgressBar* progressBar() { return widget<QProgressBar>("thePbarPreview"); }

    QString write(const QString& name, const cv::Mat& picture)
    {
        const QString path = dir.filePath(name);
        if (!writePicture(path, picture))
            qFatal("cannot write %s", qPrintable(path));
        return path;
    }
    // cv::Mat takes the number of rows first, hence height before width.
    cv::Mat flat(int width, int height, const cv::Scalar& colour) { return cv::Mat(height, width, CV_8UC3, colour); }

    void addFiles(const QStringList& names)
    {
        // The timer has to be set before the click: the click opens a modal dialog and does not
        // return until it is accepted, so the answer can only come from inside that dialog's event
        // loop.
        QTimer::singleShot(0, [names] { answerFileDialog(names); });
        QTest::mouseClick(widget<QPushButton>("thePbAdd"), Qt::LeftButton);
    }

    // Waits until the preview job over the whole list has posted its last frame.
    bool previewJobDone()
    {
        // The maximum is compared as well as the value, so that an earlier job over a shorter list
        // does not pass: 2 of 2 is not done for a list of 4. The count is read once, so the list
        // must not change during the wait.
        const int count = list()->topLevelItemCount();
        const bool done = QTest::qWaitFor(
            [&] { return progressBar()->maximum() == count && progressBar()->value() == count; }, WAIT_MS);
        // The worker posts its last frame just before it leaves the job.
        QTest::qWait(200);
        return done;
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
        NvAppSettings::theAppSettingsPath = dir.path();
        // addFiles() types bare file names, so the file dialog has to open in the temporary
        // directory.
        NvAppSettings::theLastImageDirectory = dir.path();
        kernelData = NvTZKernelData::getInstance();
        window = new QMainWindow;
        // Window stands at index 3, the place where the plug-in is expected to insert its own
        // menu.
        for (const char* title : {"File", "Edit", "View", "Window", "Help"})
            window->menuBar()->addMenu(QLatin1String(title));
        undoStack = new QUndoStack;
        document = new NvPhotoEditor(nullptr, "document");
        // The shared instance is set by hand, and cleanupTestCase() resets it before the document
        // is deleted.
        NvPhotoEditor::theInstance = document;
        document->setUndoStack(undoStack);
        view = new NvCvEditor(document->canvas, window);
        // As the main window does.
        document->cvEditor = view;

        QVERIFY2(loader.load(), qPrintable(loader.errorString()));
        root = qobject_cast<NvCvManipulatorPluginInterface*>(loader.instance());
        QVERIFY(root);
        QCOMPARE(loader.instance(), loader.instance());
    }

    // A test that failed half-way leaves the dialog as a user would find it after Cancel.
    void cleanup()
    {
        // Cancel also empties the list, so the next test starts without files.
        if (dialog && dialog->isVisible())
            QTest::mouseClick(widget<QPushButton>("thePbCancel"), Qt::LeftButton);
    }

    void cleanupTestCase()
    {
        delete undoStack;
        // Takes its children, the view and the dialog, with it. The document goes last because the
        // view was built on its canvas.
        delete window;
        NvPhotoEditor::theInstance = nullptr;
        delete document;
    }

    void rootOffersOneFeatureWithAMenuAction()
    {
        QCOMPARE(root->featureList(), QStringList{"ExtendedFocus"});
        NvCvManipulator* tool = nullptr;
        // The feature is offered as a menu action only: asking for a manipulator is refused and
        // leaves the pointer null.
        QVERIFY(!root->createManipulator("ExtendedFocus", &tool, window));
        QVERIFY(!tool);

        // The window is a plain QMainWindow passed under another pointer type, so this works only
        // as long as the plug-in uses it as a QMainWindow.
        auto* mainWindow = reinterpret_cast<TzGuiMainWindow*>(window);
        // An unknown feature name and a missing place for the menu are both refused, and neither
        // call may create a menu. Only the third call, with both in order, does.
        QVERIFY(!root->addFeatures("Mosaic", mainWindow, &toolsMenu, undoStack, document, view));
        QVERIFY(!root->addFeatures("ExtendedFocus", mainWindow, nullptr, undoStack, document, view));
        QVERIFY(!toolsMenu);
        QVERIFY(root->addFeatures("ExtendedFocus", mainWindow, &toolsMenu, undoStack, document, view));
        QVERIFY(toolsMenu);
        QCOMPARE(window->menuBar()->actions().at(3)->menu(), toolsMenu);
        QCOMPARE(toolsMenu->title(), QStringLiteral("Tools"));
        QCOMPARE(toolsMenu->actions().size(), 1);
        QCOMPARE(toolsMenu->actions().first()->text(), QStringLiteral("Extended Focus..."));

        const QList<QDialog*> dialogs = window->findChildren<QDialog*>(QStringLiteral("Extended Focus"));
        QCOMPARE(dialogs.size(), 1);
        dialog = dialogs.first();
        QVERIFY(!dialog->isModal());
        QVERIFY(!dialog->isVisible());
        openDialog();
        QCOMPARE(dialog->windowTitle(), QStringLiteral("Extended focus composition"));
        QCOMPARE(widget<QCheckBox>("theChBPreviewEDF")->isChecked(), false);

        // A plug-in that finds the menu adds its action there.
        QMainWindow other;
        // The menu bar must still hold one menu afterwards: the plug-in uses the one it is given
        // and does not add a second.
        QMenu* existing = other.menuBar()->addMenu(QStringLiteral("Tools"));
        QVERIFY(root->addFeatures("ExtendedFocus", reinterpret_cast<TzGuiMainWindow*>(&other), &existing, undoStack,
                                  document, view));
        QCOMPARE(other.menuBar()->actions().size(), 1);
        QCOMPARE(existing->actions().size(), 1);
    }

    // Thumbnails reach their own items by id: after adding to a non-empty list (which re-sorts
    // it) and after removing an item whose thumbnail was still on its way.
    void thumbnailsFindTheirItems()
    {
        // OpenCV keeps colours as blue, green, red, so (0, 0, 255) is the red that Qt reads as
        // QColor(255, 0, 0).
        const QString red = write("a_red.png", flat(640, 360, cv::Scalar(0, 0, 255)));
        const QString green = write("c_green.png", flat(640, 360, cv::Scalar(0, 255, 0)));
        const QString blue = write("b_blue.png", flat(640, 360, cv::Scalar(255, 0, 0)));
        const QString grey = write("d_grey.png", flat(640, 360, cv::Scalar(90, 90, 90)));
        addFiles({"a_red.png", "c_green.png"});
        QCOMPARE(list()->topLevelItemCount(), 2);
        QVERIFY(QTest::qWaitFor(
            [&] {
                return centreOf(list()->topLevelItem(0)->icon(0)) == QColor(255, 0, 0) &&
                       centreOf(list()->topLevelItem(1)->icon(0)) == QColor(0, 255, 0);
            },
            WAIT_MS));
        // A 640 x 360 picture scaled to a width of 64 is 36 high. Centred in 48 rows it leaves 6
        // black rows above and below, so the picture covers rows 6 to 41 while rows 3 and 44 are
        // black.
        const QImage thumbnail = list()->topLevelItem(0)->icon(0).pixmap(QSize(64, 48)).toImage();
        QCOMPARE(thumbnail.pixelColor(32, 3), QColor(Qt::black));
        QCOMPARE(thumbnail.pixelColor(32, 6), QColor(255, 0, 0));
        QCOMPARE(thumbnail.pixelColor(32, 41), QColor(255, 0, 0));
        QCOMPARE(thumbnail.pixelColor(32, 44), QColor(Qt::black));

        // These names sort in between and after the first two, so c_green moves from row 1 to row
        // 2 while thumbnails are still to come. A thumbnail placed by its old row would land on
        // the wrong item.
        addFiles({"b_blue.png", "d_grey.png"});
        list()->clearSelection();
        // Row 3 is d_grey, the last name in ascending order.
        list()->topLevelItem(3)->setSelected(true);
        QTest::mouseClick(widget<QPushButton>("thePbRemove"), Qt::LeftButton);
        const QStringList names{"a_red.png", "b_blue.png", "c_green.png"};
        const QList<QColor> colours{QColor(255, 0, 0), QColor(0, 0, 255), QColor(0, 255, 0)};
        QCOMPARE(list()->topLevelItemCount(), 3);
        for (int row = 0; row < 3; ++row) {
            QCOMPARE(list()->topLevelItem(row)->text(0), names[row]);
            QVERIFY(
                QTest::qWaitFor([&] { return centreOf(list()->topLevelItem(row)->icon(0)) == colours[row]; }, WAIT_MS));
        }
        QVERIFY(previewJobDone());

        // Reversed order sorts by descending name.
        widget<QRadioButton>("theRBReverse")->click();
        QCOMPARE(list()->topLevelItem(0)->text(0), QStringLiteral("c_green.png"));
        QVERIFY(previewJobDone());

        QTest::mouseClick(widget<QPushButton>("thePbCancel"), Qt::LeftButton);
        QVERIFY(!dialog->isVisible());
        QCOMPARE(list()->topLevelItemCount(), 0);
        QCOMPARE(progressBar()->value(), 0);
        widget<QRadioButton>("theRBReverse")->setChecked(false);
        // The dialog is shared, so the ascending order is restored for the later tests, which
        // reach items by row.
        list()->sortByColumn(0, Qt::AscendingOrder);
        Q_UNUSED(red);
        Q_UNUSED(green);
        Q_UNUSED(blue);
        Q_UNUSED(grey);
    }

    // Only a released "Details" handle starts a job; its window leaves the right band of the
    // first image alone. The result preview then shows the stacked image.
    void detailsActOnRelease()
    {
        openDialog();
        write("p1_flat.png", flat(320, 240, cv::Scalar::all(100)));
        write("p2_sharp.png", texturedScene(320, 240, 3));
        addFiles({"p1_flat.png", "p2_sharp.png"});
        QVERIFY(previewJobDone());

        auto* details = widget<QSlider>("theSlDetails");
        QCOMPARE(details->value(), 3);
        // Clears the mark of the finished job. From here on, a bar that leaves 0 shows that a new
        // job has started.
        progressBar()->setValue(0);
        details->setFocus();
        // Each key press moves the value by one, from 3 to 5, without a handle being released.
        QTest::keyClick(details, Qt::Key_Right);
        QTest::keyClick(details, Qt::Key_Right);
        QCOMPARE(details->value(), 5);
        // Leaves time for a job started by mistake to move the progress bar.
        QTest::qWait(300);
        QCOMPARE(progressBar()->value(), 0);

        // Pressing and letting go of the handle in code sends the slider's released signal, as the
        // end of a drag does. The value stays 5.
        details->setSliderDown(true);
        details->setSliderDown(false);
        QVERIFY(previewJobDone());

        widget<QCheckBox>("theChBPreviewEDF")->setChecked(true);
        const QImage shown = widget<QLabel>("thePlPreview")->pixmap().toImage();
        QCOMPARE(shown.size(), QSize(320, 240));
        // Window 11: corners from column 309 on are not measured; with window 7 they would be.
        int keptLeft = 0, keptRight = 0;
        // A slider value v goes with a window of 2 * v + 1, so 3 means 7 and 5 means 11. Column
        // 305 is measured with either window, but column 310 only with the smaller one. Grey in
        // all 240 rows there shows that the job used the new value.
        for (int y = 0; y < 240; ++y) {
            keptLeft += shown.pixelColor(305, y) == QColor(100, 100, 100);
            keptRight += shown.pixelColor(310, y) == QColor(100, 100, 100);
        }
        QVERIFY2(keptLeft < 120, qPrintable(QString::number(keptLeft)));
        QCOMPARE(keptRight, 240);

        // Saves a picture of the dialog if this environment variable names a file; otherwise the
        // step is left out.
        const QString path = qEnvironmentVariable("FOCUSSTACK_SCREENSHOT");
        if (!path.isEmpty())
            QVERIFY(dialog->grab().save(path));

        // Selecting a file does not replace the result preview.
        list()->setCurrentItem(list()->topLevelItem(0));
        QTest::qWait(200);
        QCOMPARE(widget<QLabel>("thePlPreview")->pixmap().toImage(), shown);
        widget<QCheckBox>("theChBPreviewEDF")->setChecked(false);
        // Puts the slider back to its starting value for the tests that follow.
        details->setValue(3);
        QTest::mouseClick(widget<QPushButton>("thePbCancel"), Qt::LeftButton);
    }

    // The preview label paints all of its area when a job runs and no picture is shown: what lay
    // beneath (here a stale colour) never shows through.
    void previewAreaPainted()
    {
        openDialog();
        write("z1.png", texturedScene(120, 90, 4));
        write("z2.png", texturedScene(120, 90, 5));
        addFiles({"z1.png", "z2.png"});
        QVERIFY(previewJobDone());
        // The first file's preview has arrived before the selection goes.
        auto* label = widget<QLabel>("thePlPreview");
        list()->setCurrentItem(list()->topLevelItem(0));
        QVERIFY(QTest::qWaitFor(
            [&] {
                const QImage shown = label->pixmap().toImage();
                return !shown.isNull() && shown.pixelColor(shown.width() / 2, shown.height() / 2) != QColor(Qt::black);
            },
            WAIT_MS));
        // With no current item and the result preview off, the label has no picture to show.
        list()->setCurrentItem(nullptr);
        QVERIFY(label->pixmap().isNull());
        // A new preview job with no file selected and the result preview off.
        progressBar()->setValue(0);
        // Releasing the handle starts a job even though the value has not changed.
        auto* details = widget<QSlider>("theSlDetails");
        details->setSliderDown(true);
        details->setSliderDown(false);
        QVERIFY(previewJobDone());
        QVERIFY(label->pixmap().isNull());
        const QColor stale(255, 0, 255);
        QImage screen(label->size(), QImage::Format_RGB32);
        screen.fill(stale);
        // DrawChildren without DrawWindowBackground keeps render() from filling the background
        // itself, so a pixel that the label does not paint keeps the stale colour and is counted
        // below.
        label->render(&screen, QPoint(), QRegion(), QWidget::DrawChildren);
        int stalePixels = 0;
        for (int y = 0; y < screen.height(); ++y)
            for (int x = 0; x < screen.width(); ++x)
                stalePixels += screen.pixelColor(x, y) == stale;
        QCOMPARE(stalePixels, 0);
        QTest::mouseClick(widget<QPushButton>("thePbCancel"), Qt::LeftButton);
    }

    // A result opens as a newly loaded image does: fitted to the window, whatever the zoom of the
    // document before it.
    void resultOpensFitted()
    {
        openDialog();
        write("f1.png", texturedScene(120, 90, 4));
        write("f2.png", texturedScene(120, 90, 5));
        addFiles({"f1.png", "f2.png"});
        // Stands for the zoom of the previous document; if it survived, m11 would still be 4 after
        // the run.
        view->setWorldMatrix(QTransform::fromScale(4.0, 4.0));
        // A saved document spares the question about unsaved changes, which nobody would answer
        // here.
        kernelData->saved = true;
        QTest::mouseClick(widget<QPushButton>("thePbOk"), Qt::LeftButton);
        QVERIFY(!dialog->isVisible());
        QCOMPARE(kernelData->mediaInfo.name, QStringLiteral("EDF composition"));
        const QTransform opened = view->worldMatrix();
        QVERIFY(opened.m11() != 4.0);
        // Fitting once more must change nothing, which shows that the result was already fitted
        // when it opened.
        view->fitToMainWindow();
        QCOMPARE(view->worldMatrix(), opened);
    }

    void okAsksForUnsavedDocument()
    {
        openDialog();
        write("u1.png", texturedScene(120, 90, 4));
        write("u2.png", texturedScene(120, 90, 5));
        addFiles({"u1.png", "u2.png"});
        kernelData->saved = false;
        QString question;
        // Scheduled before the click, which returns only after the box is closed; that is why the
        // question can be compared right after it.
        answerBox("Warning", QMessageBox::No, &question);
        QTest::mouseClick(widget<QPushButton>("thePbOk"), Qt::LeftButton);
        QCOMPARE(question, QStringLiteral("Current image hasn't been saved. Create new anyway?"));
        QVERIFY(dialog->isVisible());
        // Answering No keeps the dialog open with both files, so the second attempt needs no new
        // ones.
        QCOMPARE(list()->topLevelItemCount(), 2);

        answerBox("Warning", QMessageBox::Yes, nullptr);
        QTest::mouseClick(widget<QPushButton>("thePbOk"), Qt::LeftButton);
        QVERIFY(!dialog->isVisible());
        QCOMPARE(list()->topLevelItemCount(), 0);
        QCOMPARE(kernelData->mediaInfo.name, QStringLiteral("EDF composition"));
        QCOMPARE(kernelData->zoom, 1.0);
        QVERIFY(kernelData->image);
        QCOMPARE(QSize(kernelData->image->width, kernelData->image->height), QSize(120, 90));
    }

    // A file of another size is reported and left out; the rest is stacked.
    void fullRunSkipsOtherSize()
    {
        openDialog();
        const cv::Mat scene = texturedScene(160, 120, 6);
        write("s1.png", focusFrame(scene, 0, 2, 0, 0));
        write("s2.png", texturedScene(200, 120, 7));
        write("s3.png", focusFrame(scene, 1, 2, 0, 0));
        addFiles({"s1.png", "s2.png", "s3.png"});
        kernelData->saved = true;
        // A marker: a run that makes a document replaces this name, and one that does not leaves
        // it alone.
        kernelData->mediaInfo.name = QStringLiteral("before");
        QString warning;
        answerBox("Incorrect image size", QMessageBox::Ok, &warning);
        QTest::mouseClick(widget<QPushButton>("thePbOk"), Qt::LeftButton);
        // The comparison is literal, so a change to the wording of the message has to be made here
        // as well.
        QCOMPARE(warning, QStringLiteral("Image s2.png has size different than first flie on the list\n"
                                         "Image will be skiped..."));
        QCOMPARE(kernelData->mediaInfo.name, QStringLiteral("EDF composition"));
        // The result has the size of the first file; the 200-wide one had no part in it.
        QCOMPARE(QSize(kernelData->image->width, kernelData->image->height), QSize(160, 120));
    }

    void cancelledRunMakesNoDocument()
    {
        openDialog();
        QStringList names;
        // Eight large pictures keep the run going long enough for the progress dialog to show and
        // be cancelled.
        const cv::Mat scene = texturedScene(1200, 900, 8);
        for (int i = 0; i < 8; ++i) {
            names << QString("big%1.png").arg(i);
            write(names.last(), focusFrame(scene, i, 8, i, 0));
        }
        addFiles(names);
        kernelData->saved = true;
        // Kept to compare the pointer itself: after a cancelled run the document must still hold
        // the same image object.
        const NvImage* before = kernelData->image;
        kernelData->mediaInfo.name = QStringLiteral("before");
        bool cancelled = false;
        cancelProgress(&cancelled);
        QTest::mouseClick(widget<QPushButton>("thePbOk"), Qt::LeftButton);
        QVERIFY(cancelled);
        QCOMPARE(kernelData->image, before);
        QCOMPARE(kernelData->mediaInfo.name, QStringLiteral("before"));
        QVERIFY(!dialog->isVisible());
        QCOMPARE(list()->topLevelItemCount(), 0);
        QVERIFY(QApplication::topLevelWidgets().size() > 0);
        // The run must not leave a progress dialog behind, not even a hidden one.
        for (QWidget* widget : QApplication::topLevelWidgets())
            QVERIFY(!qobject_cast<QProgressDialog*>(widget));
    }

    void runWithoutResultSaysSo()
    {
        openDialog();
        // The only file on the list is no image, so the full run ends with nothing stacked. The
        // user is told so, the open document stays as it was and the dialog closes.
        QFile text(dir.filePath("e_text.png"));
        QVERIFY(text.open(QIODevice::WriteOnly));
        text.write("no image");
        text.close();
        addFiles({"e_text.png"});
        kernelData->saved = true;
        kernelData->mediaInfo.name = QStringLiteral("before");
        QString message;
        answerBox("Warning", QMessageBox::Ok, &message);
        QTest::mouseClick(widget<QPushButton>("thePbOk"), Qt::LeftButton);
        QCOMPARE(message, QStringLiteral("No result image could be made."));
        QCOMPARE(kernelData->mediaInfo.name, QStringLiteral("before"));
        QVERIFY(!dialog->isVisible());

        // OK on an empty list starts no job and does not wait for one.
        openDialog();
        answerBox("Warning", QMessageBox::Ok, &message);
        QTest::mouseClick(widget<QPushButton>("thePbOk"), Qt::LeftButton);
        QVERIFY(!dialog->isVisible());
    }
};

// Creates the application object before the tests run, which the widgets need.
QTEST_MAIN(tst_TzFocusStack)
#include "tst_TzFocusStack.moc"
