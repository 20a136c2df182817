/*
 * Tests a real camera panel against simulated cameras and compares what the panel shows, what it
 * sends to the driver and what it puts into the shared document. Apart from the frame rate and
 * file name tests, a test first calls makePanel, which installs the cameras, builds a director and
 * a panel, and loads a 64 x 48 start image. It then chooses a camera, works the widgets or sends
 * events, and reads the driver's call log, the recorded message boxes, the signals and the
 * document's image. The photo editor and NvTZKernelData are shared by all tests, so a test that
 * changes a setting there has to put it back. Camera frames, captures and filter results arrive
 * through the event loop, which is why such results are waited for and not read at once.
 */
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QGraphicsPixmapItem>
#include <QGraphicsScene>
#include <QGraphicsSimpleTextItem>
#include <QGraphicsView>
#include <QMainWindow>
#include <QProgressBar>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <cstring>
#include <memory>

#include "DeviceTestKit.h"
#include "ModalAnswerer.h"
#include "NvAppSettings.h"
#include "NvCanvasImage.h"
#include "NvCvEditor.h"
#include "NvDeviceDirector.h"
#include "NvDeviceEvents.h"
#include "NvFrameRate.h"
#include "NvImage.h"
#include "NvImageFilterPipe.h"
#include "NvPhotoEditor.h"
#include "NvTZKernelData.h"
#include "NvTZSignalCenter.h"
#include "TzGuiDeviceControler.h"

using namespace DeviceTestKit;

namespace {

// The cameras' own names, and the names the device list shows.
const QString kStillName = QStringLiteral("Still Camera");
const QString kVideoName = QStringLiteral("Video Camera");
// A list entry is the camera's own name followed by the driver's name in brackets, so these two
// depend on makePanel calling its driver "SimCam".
const QString kStill = QStringLiteral("Still Camera (SimCam)");
const QString kVideo = QStringLiteral("Video Camera (SimCam)");
// Expected boxes are written as title, bar and text, the form in which ModalAnswerer records them.
// The placeholder takes the camera's own name, not the longer list entry.
const QString kConnectionLost = QStringLiteral("Connection lost|Device '%1' was disconnected.\nAs it can affects "
                                               "other devices, no device will be active.\nYou should select an "
                                               "active device again.");

// Builds the setup that most checks rely on by name and value; a changed entry here shifts
// expected texts and log lines in many tests. The id is what appears as the first argument in the
// driver's log.
SimCameraSetup stillCamera(int id = 1, const QString& name = kStillName)
{
    SimCameraSetup camera;
    camera.name = name;
    camera.id = id;
    camera.possibilities = 0x1 | 0x4 | 0x8 | 0x20;
    // Each name is paired with the value sent to the driver. The panel lists names in text order,
    // so "1280 x 960" comes before "640 x 480" although its value is the larger one.
    camera.resolutionTypes = {{QStringLiteral("640 x 480"), 0}, {QStringLiteral("1280 x 960"), 1}};
    camera.flashModes = {{QStringLiteral("Auto"), 0}, {QStringLiteral("Off"), 1}, {QStringLiteral("On"), 2}};
    camera.focusModes = {{QStringLiteral("Auto"), 0}, {QStringLiteral("Macro"), 1}};
    camera.isoValues = {{QStringLiteral("100"), 100}, {QStringLiteral("200"), 200}};
    camera.qualityModes = {{QStringLiteral("Fine"), 0}, {QStringLiteral("Normal"), 1}};
    // Setting quality 1 ("Normal") makes the camera switch to resolution 0 ("640 x 480") by
    // itself, so tests can see whether the panel reads the other settings back after a change.
    camera.qualityForcesResolution = {{1, 0}};
    return camera;
}

// Takes over the still camera's tables and differs in name, id, kind and possibilities. The
// default id of 2 lets it stand beside the default still camera in one driver.
SimCameraSetup videoCamera(int id = 2)
{
    SimCameraSetup camera = stillCamera(id, kVideoName);
    camera.video = true;
    camera.possibilities = 0x1 | 0x2;
    return camera;
}

QStringList itemTexts(const QComboBox* combo)
{
    QStringList texts;
    for (int i = 0; i < combo->count(); ++i)
        texts << combo->itemText(i);
    return texts;
}

// As a person's choice in the combo's list does.
void choose(QComboBox* combo, const QString& text)
{
    const int index = combo->findText(text);
    // A failed check returns from this helper and not from the calling test, which goes on with
    // the old choice; the test is still reported as failed.
    QVERIFY2(index >= 0, qPrintable(text));
    // setCurrentIndex does not emit textActivated, which Qt keeps for choices by the user, so the
    // signal is sent by hand. The index is set first so that a slot reading the combo already
    // finds the new text.
    combo->setCurrentIndex(index);
    Q_EMIT combo->textActivated(text);
}

// Collects the texts laid over the preview. The zoom text is expected twice, as two items carry
// the same words, and an empty list means that the overlay is gone.
QStringList sceneTexts(const TzGuiDeviceControler* panel)
{
    QStringList texts;
    // The view is found by its object name and used unchecked, so renaming the widget or leaving
    // it without a scene would crash these helpers rather than fail a check.
    const auto* view = panel->findChild<QGraphicsView*>(QStringLiteral("thePreviewView"));
    for (QGraphicsItem* item : view->scene()->items())
        if (auto* text = dynamic_cast<QGraphicsSimpleTextItem*>(item))
            texts << text->text();
    return texts;
}

// Returns the first pixmap item of the preview scene, or null if there is none. Tests use the null
// result both to wait for the first frame and to see that the preview was cleared.
QGraphicsPixmapItem* previewSprite(const TzGuiDeviceControler* panel)
{
    const auto* view = panel->findChild<QGraphicsView*>(QStringLiteral("thePreviewView"));
    for (QGraphicsItem* item : view->scene()->items())
        if (auto* sprite = dynamic_cast<QGraphicsPixmapItem*>(item))
            return sprite;
    return nullptr;
}

// A frame of bytes, as a driver posts it.
PreviewReadyEvent* byteFrame(const QByteArray& bytes, int width = 0, int height = 0, float fps = -1.0f)
{
    // The bytes are copied into an array of their own, with no zero added at the end, so the event
    // does not depend on the QByteArray and a reader has to go by the stated length.
    auto* buffer = new unsigned char[bytes.size()];
    std::memcpy(buffer, bytes.constData(), size_t(bytes.size()));
    auto* event = new PreviewReadyEvent(new TransferData(buffer, unsigned(bytes.size())), true);
    event->width = width;
    event->height = height;
    event->fps = fps;
    // The caller owns the event. postEvent takes it over, but sendEvent does not, which is why the
    // callers that send it directly wrap it in a unique_ptr.
    return event;
}

// Gives all three colours the same value. The image is new and belongs to the caller; both users
// hand it to setCapturedPhoto and do not delete it.
NvImage* filledImage(int width, int height, int value)
{
    auto* image = new NvImage(width, height, 3, nullptr, 4);
    image->fillColor(value, value, value, false);
    return image;
}

// The number that the simulated camera writes into the first bytes of each frame.
quint32 frameNumber(const NvImage* image)
{
    // Zero stands for a missing image or one without data, so it compares as older than any
    // numbered frame. The bytes are copied because pixel data need not be aligned for a 32-bit
    // read.
    quint32 number = 0;
    if (image && image->data)
        std::memcpy(&number, image->data, sizeof(number));
    return number;
}

// Takes a few milliseconds over each camera frame the panel gets, as a slower machine or a
// driver whose frames must be copied at once does, so that the camera's next frame is always
// queued by the time the panel is done with the last.
class SlowFrameHandling : public QObject
{
public:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (int(event->type()) == PREVIEW_READY_EVENT)
            QThread::msleep(3);
        // False passes the event on, so the panel still handles the frame, just three milliseconds
        // later.
        return false;
    }
};

// Without an image this gives an invalid size of -1 x -1, so a comparison fails or goes on waiting
// instead of reading through a null pointer.
QSize documentSize()
{
    const NvImage* image = NvTZKernelData::getInstance()->image;
    return image ? QSize(image->width, image->height) : QSize();
}

} // namespace

// Qt Test runs the private slots in the order of their declaration and calls a slot ending in
// _data for the rows of its namesake. There is no common init slot because the tests need
// different cameras, so each calls makePanel itself.
class TestTzGuiDeviceControler : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanup();
    void selectingACameraFillsTheControls();
    void activationFailureAndFailingDriver();
    void settingsShowWhatTheCameraTook_data();
    void settingsShowWhatTheCameraTook();
    void valuesWithoutANameShowADash();
    void zoomReachesTheCameraAfterThePause();
    void batteryColours_data();
    void batteryColours();
    void missingPossibilitiesDisableTheirControls();
    void hotPlug();
    void refreshListsTheCamerasAgain();
    void propertyDialogsTheDriverLacks_data();
    void propertyDialogsTheDriverLacks();
    void unplugDuringLiveVideoAndBoxes();
    void exclusiveAccess();
    void capture_data();
    void capture();
    void unsavedImageQuestion();
    void picturesOpenFitted();
    void unplugDuringCapture();
    void stillLivePreview();
    void undecodableStillPreviewIsLoggedSafely_data();
    void undecodableStillPreviewIsLoggedSafely();
    void videoFramesReachTheDocument_data();
    void videoFramesReachTheDocument();
    void videoFrameKeepsTheRegion();
    void liveVideoShowsTheNewestFrame();
    void liveVideoLeavesTheEventLoopFree();
    void rawFramesAreSizeChecked();
    void stoppingLiveVideoRestoresTheImage();
    void frameRate_data();
    void frameRate();
    void recordingLoadsTheFileAndNumbersOn();
    void failedRecordingRestoresTheImage();
    void aviCaptureFileChecks_data();
    void aviCaptureFileChecks();
    void nextCaptureFileName_data();
    void nextCaptureFileName();

private:
    // A new director over `cameras` (one driver "SimCam"), and a panel on it.
    void makePanel(const QList<SimCameraSetup>& cameras);
    // The default size differs from the frame sizes used for live video, so 64 x 48 in a check
    // means that the start image is still there or has come back.
    void startDocument(int width = 64, int height = 48);
    // Looked up on each call and not kept, since makePanel installs new driver setups for each
    // test. An empty driver list gives null.
    SimCameraDriverControl* driver() const { return plugin->drivers().value(0); }

    SimCameraControl* plugin = nullptr;
    NvCvEditor* cvEditor = nullptr;
    // The panel holds plain pointers to both bars. They stay alive until the next makePanel
    // replaces them, by which time cleanup has deleted the panel that used them.
    std::unique_ptr<QStatusBar> statusBar;
    std::unique_ptr<QProgressBar> progressBar;
    // A plain pointer, because cleanup has to delete the panel before the director and at a fixed
    // moment.
    TzGuiDeviceControler* panel = nullptr;
};

// Runs once, before the first test. The photo editor has to exist first because the second editor
// is built on its canvas, and is then entered in the photo editor in turn.
void TestTzGuiDeviceControler::initTestCase()
{
    plugin = cameraPlugin();
    QVERIFY(plugin);
    NvPhotoEditor::theInstance = new NvPhotoEditor(nullptr, nullptr);
    cvEditor = new NvCvEditor(NvPhotoEditor::theInstance->canvas, nullptr, QStringLiteral("Photo editor"));
    NvPhotoEditor::theInstance->cvEditor = cvEditor;
}

// Sets up a fresh director and panel for one test. Afterwards the device list is filled, no camera
// is active and the document holds a saved start image.
void TestTzGuiDeviceControler::makePanel(const QList<SimCameraSetup>& cameras)
{
    // The setups go in before the director and the panel are built, so that the cameras are listed
    // without a refresh.
    plugin->setDriverSetups({DeviceTestKit::driver(QStringLiteral("SimCam"), cameras)});
    NvDeviceDirector::theInstance = new NvDeviceDirector(nullptr, nullptr, driversFolder());
    statusBar = std::make_unique<QStatusBar>();
    progressBar = std::make_unique<QProgressBar>();
    panel = new TzGuiDeviceControler(nullptr, "theControler");
    panel->setPhotoEditor(NvPhotoEditor::theInstance);
    panel->setCvEditor(cvEditor);
    panel->theMainStatusBar = statusBar.get();
    panel->theProgressBar = progressBar.get();
    panel->show();
    startDocument();
}

void TestTzGuiDeviceControler::startDocument(int width, int height)
{
    NvPhotoEditor::theInstance->setCapturedPhoto(filledImage(width, height, 9), 1.0, QStringLiteral("Start"));
    // Capturing over an unsaved image brings up a question, so the start image counts as saved.
    // The test of that question clears the flag itself.
    NvTZKernelData::getInstance()->saved = true;
}

// Runs after each test and each data row, also when a check failed halfway. The panel goes before
// the director whose cameras it uses.
void TestTzGuiDeviceControler::cleanup()
{
    delete panel;
    panel = nullptr;
    delete NvDeviceDirector::theInstance;
    // A capture sets a wait cursor for the whole application. One left behind here would mean that
    // a capture was begun and not properly ended, and it would disturb the tests that follow.
    QCOMPARE(QApplication::overrideCursor(), nullptr);
}

// Follows the panel through a first choice, a change to another camera and back to "No device",
// and checks both the controls and the order of the driver calls.
void TestTzGuiDeviceControler::selectingACameraFillsTheControls()
{
    makePanel({stillCamera(), videoCamera()});
    QCOMPARE(itemTexts(panel->theCbDevices), (QStringList{"No device", kStill, kVideo}));
    QVERIFY(!panel->theTbCapture->isEnabled());

    choose(panel->theCbDevices, kStill);
    // A log entry is the call with its arguments, the camera's id first; pointers are written as
    // "ptr" because their values differ from run to run.
    QVERIFY(driver()->callLog().contains("activateDevice(1,true)"));
    QVERIFY(panel->theTbCapture->isEnabled());
    QCOMPARE(panel->theWsDeviceType->currentWidget(), panel->theWsPageStill);
    // Names in key order; the current value's name chosen.
    QCOMPARE(itemTexts(panel->theCbResolution), (QStringList{"1280 x 960", "640 x 480"}));
    // The still page and the video page have a resolution list each, and both have to be filled
    // whichever page is in front.
    QCOMPARE(itemTexts(panel->theCbVideoRes), itemTexts(panel->theCbResolution));
    QCOMPARE(panel->theCbResolution->currentText(), QString("1280 x 960"));
    QCOMPARE(panel->theCbFlashMode->currentText(), QString("Auto"));
    QCOMPARE(panel->theCbISO->currentText(), QString("100"));
    // The slider counts in tenths, as the zoom test shows: a position of 25 reads "x2.5". The
    // range from 10 to 30 is therefore a zoom from 1 to 3.
    QCOMPARE(panel->theSlZoom->minimum(), 10);
    QCOMPARE(panel->theSlZoom->maximum(), 30);
    QCOMPARE(panel->theSlZoom->tickInterval(), 2);
    // The camera's zoom of 0 lies under the slider's minimum.
    QCOMPARE(panel->theSlZoom->value(), 10);
    QVERIFY(panel->thePrBBattery->isEnabled());
    QCOMPARE(panel->thePrBBattery->value(), 100);
    QVERIFY(driver()->callLog().contains("setLiveVideo(1,true,ptr,ptr)"));
    QCOMPARE(driver()->callLog().last(), QString("dummyShot(1)"));

    // A change of camera deactivates the previous one; the video page belongs to video devices.
    driver()->clearCallLog();
    choose(panel->theCbDevices, kVideo);
    const QStringList calls = driver()->callLog();
    QVERIFY(calls.indexOf("activateDevice(1,false)") >= 0);
    // Live video has to end while the camera is still active, so its stop must stand before the
    // deactivation in the log. indexOf gives -1 for a missing entry, hence the separate check that
    // the deactivation took place.
    QVERIFY(calls.indexOf("setLiveVideo(1,false,ptr,ptr)") < calls.indexOf("activateDevice(1,false)"));
    QCOMPARE(panel->theWsDeviceType->currentWidget(), panel->theWsPageVideo);
    QVERIFY(!panel->thePrBBattery->isEnabled());

    choose(panel->theCbDevices, "No device");
    QVERIFY(driver()->callLog().contains("activateDevice(2,false)"));
    QCOMPARE(panel->theCbDevices->currentIndex(), 0);
    // Going back to "No device" has to empty the lists, or the names of the last camera would
    // still be on offer with no camera to take them.
    QCOMPARE(panel->theCbResolution->count(), 0);
    QVERIFY(!panel->theTbCapture->isEnabled());
    QVERIFY(!panel->theChBAviCapture->isEnabled());
}

// A camera that cannot be activated has to leave the panel as if no device had been chosen, with
// one message and no half-filled controls.
void TestTzGuiDeviceControler::activationFailureAndFailingDriver()
{
    SimCameraSetup failing = stillCamera();
    failing.failing = true;
    makePanel({failing});
    // The answerer has to exist before the choice, because the box is modal and opens inside
    // choose, which would otherwise wait for a person.
    ModalAnswerer answerer;
    choose(panel->theCbDevices, kStill);
    QCOMPARE(answerer.seen, QStringList{"Device activation failed|Cannot activate device. Check if it was properly "
                                        "installed."});
    // choose had already moved the list to the camera, so index 0 shows that the panel itself put
    // it back to "No device".
    QCOMPARE(panel->theCbDevices->currentIndex(), 0);
    QVERIFY(!panel->theTbCapture->isEnabled());
    QCOMPARE(panel->theCbFlashMode->count(), 0);
}

// Each row names the combo, the text chosen, the driver call expected and the texts that three
// settings show afterwards. Listing all three also catches a change in a setting that should have
// stayed as it was.
void TestTzGuiDeviceControler::settingsShowWhatTheCameraTook_data()
{
    QTest::addColumn<QString>("combo");
    QTest::addColumn<QString>("chosen");
    QTest::addColumn<QString>("sent");
    QTest::addColumn<QString>("flashShown");
    QTest::addColumn<QString>("qualityShown");
    QTest::addColumn<QString>("resolutionShown");
    QTest::newRow("flash taken") << "theCbFlashMode"
                                 << "On"
                                 << "setFlashMode(1,2)"
                                 << "On"
                                 << "Fine"
                                 << "1280 x 960";
    // "Normal" is sent as quality 1, the camera then goes to resolution 0 by itself, and both
    // resolution lists have to follow to "640 x 480" although nobody touched them.
    QTest::newRow("quality forces a resolution") << "theCbQuality"
                                                 << "Normal"
                                                 << "setQualityMode(1,1)"
                                                 << "Auto"
                                                 << "Normal"
                                                 << "640 x 480";
    QTest::newRow("resolution") << "theCbResolution"
                                << "640 x 480"
                                << "setResolution(1,0)"
                                << "Auto"
                                << "Fine"
                                << "640 x 480";
    // The dash stands for no value, so nothing can be set. The panel reads the camera's mode
    // instead and returns the list from "-" to "Auto".
    QTest::newRow("a name the camera refuses") << "theCbFlashMode"
                                               << "-"
                                               << "getFlashMode(1)"
                                               << "Auto"
                                               << "Fine"
                                               << "1280 x 960";
}

void TestTzGuiDeviceControler::settingsShowWhatTheCameraTook()
{
    QFETCH(QString, combo);
    QFETCH(QString, chosen);
    QFETCH(QString, sent);
    QFETCH(QString, flashShown);
    QFETCH(QString, qualityShown);
    QFETCH(QString, resolutionShown);
    makePanel({stillCamera()});
    choose(panel->theCbDevices, kStill);
    // A text that no entry has, as a combo may show after a read-back.
    panel->theCbFlashMode->addItem("-");
    // Activation makes calls of its own, so the log is emptied to leave just those caused by the
    // choice below.
    driver()->clearCallLog();

    choose(panel->findChild<QComboBox*>(combo), chosen);
    QVERIFY2(driver()->callLog().contains(sent), qPrintable(driver()->callLog().join(' ')));
    // One choice may cause one setting call and no more. A second one would mean that updating the
    // lists after the read-back was taken for another choice by the user.
    QCOMPARE(driver()->callLog().filter(QRegularExpression("^set")).size(), chosen == "-" ? 0 : 1);
    QCOMPARE(panel->theCbFlashMode->currentText(), flashShown);
    QCOMPARE(panel->theCbQuality->currentText(), qualityShown);
    QCOMPARE(panel->theCbResolution->currentText(), resolutionShown);
    QCOMPARE(panel->theCbVideoRes->currentText(), resolutionShown);
    // Nothing was appended or renamed.
    QCOMPARE(itemTexts(panel->theCbResolution), (QStringList{"1280 x 960", "640 x 480"}));
}

// Covers two ways for a camera to report a value without a name: a table that is empty from the
// start, and a value outside a table that has entries.
void TestTzGuiDeviceControler::valuesWithoutANameShowADash()
{
    SimCameraSetup camera = stillCamera();
    camera.flashModes.clear();
    // Quality 1 now leads to resolution 7, while the table names only 0 and 1.
    camera.qualityForcesResolution = {{1, 7}};
    makePanel({camera});
    choose(panel->theCbDevices, kStill);
    QCOMPARE(itemTexts(panel->theCbFlashMode), QStringList{"-"});
    QCOMPARE(panel->theCbFlashMode->currentText(), QString("-"));

    // A quality that switches the camera to a resolution its table does not name.
    choose(panel->theCbQuality, "Normal");
    for (QComboBox* combo : {panel->theCbResolution, panel->theCbVideoRes}) {
        // The dash is added behind the known names, which stay available, so the user can still go
        // back to a resolution the camera names.
        QCOMPARE(itemTexts(combo), (QStringList{"1280 x 960", "640 x 480", "-"}));
        QCOMPARE(combo->currentText(), QString("-"));
    }
}

// Slider movements are gathered: a camera gets the position at which the slider comes to rest, not
// each one it passes.
void TestTzGuiDeviceControler::zoomReachesTheCameraAfterThePause()
{
    makePanel({stillCamera()});
    choose(panel->theCbDevices, kStill);
    driver()->clearCallLog();
    panel->theSlZoom->setSliderDown(true);
    // Pressing the slider brings up the text. It shows the camera's zoom of 0, while the slider
    // itself stands at its minimum of 10, which would read "x1".
    QCOMPARE(sceneTexts(panel), (QStringList{"Zoom: x0", "Zoom: x0"}));
    // Both values are set without returning to the event loop, so the pause cannot run out between
    // them and 15 must not be sent.
    panel->theSlZoom->setValue(15);
    panel->theSlZoom->setValue(25);
    QTRY_VERIFY_WITH_TIMEOUT(driver()->callLog().contains("setZoom(1,25)"), 30000);
    QVERIFY(!driver()->callLog().contains("setZoom(1,15)"));
    QCOMPARE(sceneTexts(panel), (QStringList{"Zoom: x2.5", "Zoom: x2.5"}));
    // Letting go of the slider takes the text away again.
    panel->theSlZoom->setSliderDown(false);
    QVERIFY(sceneTexts(panel).isEmpty());
}

// The rows lie on both sides of the limit: 26 is still green and 25 already red. A negative level
// means that there is no reading, so the bar is disabled and its colour does not matter.
void TestTzGuiDeviceControler::batteryColours_data()
{
    QTest::addColumn<int>("level");
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<QString>("colour");
    QTest::newRow("26 is green") << 26 << true << "green";
    QTest::newRow("25 is red") << 25 << true << "red";
    QTest::newRow("0 is red") << 0 << true << "red";
    QTest::newRow("negative disables") << -1 << false << "";
}

void TestTzGuiDeviceControler::batteryColours()
{
    QFETCH(int, level);
    QFETCH(bool, enabled);
    QFETCH(QString, colour);
    makePanel({stillCamera()});
    choose(panel->theCbDevices, kStill);
    driver()->setBatteryStatus(1, level);
    // The timer's slot is called directly, so the test need not wait for the timer to run out.
    panel->slotBatteryTimerElapsed();
    QCOMPARE(panel->thePrBBattery->isEnabled(), enabled);
    if (!enabled)
        return;
    QCOMPARE(panel->thePrBBattery->value(), level);
    // Both colour groups are checked because the bar has to keep its colour when the window is not
    // the active one.
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive})
        QCOMPARE(panel->thePrBBattery->palette().color(group, QPalette::Highlight), QColor(colour));
}

void TestTzGuiDeviceControler::missingPossibilitiesDisableTheirControls()
{
    SimCameraSetup camera = stillCamera();
    // With this value alone, live video, zoom and battery have to be unavailable, while the LCD
    // remains and takes over the preview.
    camera.possibilities = 0x4;
    makePanel({camera});
    // Live preview is the choice before any camera is selected. Without this the check below could
    // pass although the panel had changed nothing.
    QVERIFY(panel->theRbLive->isChecked());
    choose(panel->theCbDevices, kStill);
    QVERIFY(!panel->theRbLive->isChecked());
    QVERIFY(!panel->theRbLive->isEnabled());
    QVERIFY(panel->theRbLCD->isChecked());
    QVERIFY(!panel->theSlZoom->isEnabled());
    QVERIFY(!panel->thePrBBattery->isEnabled());
    const QStringList calls = driver()->callLog();
    // The restriction has to reach the driver too: the LCD is switched on, live video is not
    // started, and the battery of a camera without one is not asked for.
    QVERIFY(calls.contains("switchLCD(1,true)"));
    QVERIFY(!calls.contains("setLiveVideo(1,true,ptr,ptr)"));
    QVERIFY(!calls.contains("getBatteryStatus(1)"));
}

// Goes through the loss of an idle camera, a new connection and the loss of the active camera.
// After each one the list is rebuilt and no device is active, so the still camera is chosen anew.
void TestTzGuiDeviceControler::hotPlug()
{
    makePanel({stillCamera(), videoCamera()});
    ModalAnswerer answerer;
    choose(panel->theCbDevices, kStill);

    // Unplugging the other camera of the same driver deletes the active facade too.
    driver()->unplugCamera(2);
    QCOMPARE(answerer.seen, QStringList{kConnectionLost.arg(kVideoName)});
    QCOMPARE(itemTexts(panel->theCbDevices), (QStringList{"No device", kStill}));
    QCOMPARE(panel->theCbDevices->currentIndex(), 0);
    QVERIFY(!panel->theTbCapture->isEnabled());

    choose(panel->theCbDevices, kStill);
    // The answerer goes on collecting, so the boxes of the last step are removed before the next
    // one is judged.
    answerer.seen.clear();
    // The camera returns under id 3 with its old name. List entries are made of names and not ids,
    // so the list reads as it did before.
    driver()->plugCamera(videoCamera(3));
    QCOMPARE(answerer.seen, QStringList{"New connection|New device was connected. As it can affects other devices, "
                                        "\nno device will be active. You should select an active device again."});
    QCOMPARE(itemTexts(panel->theCbDevices), (QStringList{"No device", kStill, kVideo}));
    QCOMPARE(panel->theCbDevices->currentIndex(), 0);

    choose(panel->theCbDevices, kStill);
    answerer.seen.clear();
    driver()->unplugCamera(1);
    QCOMPARE(answerer.seen, QStringList{kConnectionLost.arg(kStillName)});
    QCOMPARE(itemTexts(panel->theCbDevices), (QStringList{"No device", kVideo}));
}

// Refreshing replaces the camera facades, so the active camera has to be let go before the driver
// lists its cameras again.
void TestTzGuiDeviceControler::refreshListsTheCamerasAgain()
{
    makePanel({stillCamera(), videoCamera()});
    choose(panel->theCbDevices, kStill);
    driver()->clearCallLog();
    QTest::mouseClick(panel->thePbRefresh, Qt::LeftButton);
    const QStringList calls = driver()->callLog();
    QVERIFY(calls.indexOf("activateDevice(1,false)") >= 0);
    QVERIFY(calls.indexOf("activateDevice(1,false)") < calls.indexOf("enumerateDevices()"));
    QCOMPARE(itemTexts(panel->theCbDevices), (QStringList{"No device", kStill, kVideo}));
    QCOMPARE(panel->theCbDevices->currentIndex(), 0);
    // The list holds the new facades.
    choose(panel->theCbDevices, kVideo);
    QVERIFY(driver()->callLog().contains("activateDevice(2,true)"));
}

// Each row pairs a button with the driver call it leads to and the box shown when the driver
// offers no such dialog. The window handle appears as "ptr".
void TestTzGuiDeviceControler::propertyDialogsTheDriverLacks_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("call");
    QTest::addColumn<QString>("box");
    QTest::newRow("input") << "thePbCrossbProp"
                           << "execCrossbarPropertyDialog(2,ptr)"
                           << "Input settings failed|The device does not provide input settings.";
    QTest::newRow("filter") << "thePbFilterProp"
                            << "execFilterPropertyDialog(2,ptr)"
                            << "Filter settings failed|The device does not provide filter settings.";
    QTest::newRow("output") << "thePbOutputProp"
                            << "execCapturePropertyDialog(2,ptr)"
                            << "Output settings failed|The device does not provide output settings.";
}

void TestTzGuiDeviceControler::propertyDialogsTheDriverLacks()
{
    QFETCH(QString, button);
    QFETCH(QString, call);
    QFETCH(QString, box);
    makePanel({videoCamera()});
    choose(panel->theCbDevices, kVideo);
    // Kept for comparison after the box: a dialog that could not be opened must not disturb the
    // resolution shown.
    const QString resolution = panel->theCbVideoRes->currentText();
    ModalAnswerer answerer;
    panel->findChild<QPushButton*>(button)->click();
    QVERIFY(driver()->callLog().contains(call));
    QCOMPARE(answerer.seen, QStringList{box});
    QCOMPARE(panel->theCbVideoRes->currentText(), resolution);
}

void TestTzGuiDeviceControler::unplugDuringLiveVideoAndBoxes()
{
    makePanel({stillCamera(), videoCamera()});
    // The last argument is a rate in frames per second. Zero sets no rate: the camera posts its
    // next frame as soon as the last one is handled.
    driver()->setLiveFrames(SimFrameKind::Raw, QSize(32, 24), 0);
    ModalAnswerer answerer;
    choose(panel->theCbDevices, kVideo);
    QTest::mouseClick(panel->theTbPlay, Qt::LeftButton);
    // Waiting for the document to take the camera's size proves that live video is running before
    // the camera is pulled.
    QTRY_COMPARE_WITH_TIMEOUT(documentSize(), QSize(32, 24), 30000);

    // Frames that arrive while the box is up find no camera.
    QCoreApplication::postEvent(panel, byteFrame(QByteArray(32 * 24 * 3, 'x'), 32, 24));
    driver()->unplugCamera(2);
    QCOMPARE(answerer.seen, QStringList{kConnectionLost.arg(kVideoName)});
    // Losing the camera ends live video as the stop button would: the start image returns, the
    // buttons are released and the frame rate disappears.
    QCOMPARE(documentSize(), QSize(64, 48));
    QVERIFY(!panel->theTbPlay->isChecked());
    QVERIFY(!panel->theTbPause->isEnabled());
    QCOMPARE(statusBar->currentMessage(), QString());
}

// One user at a time can hold the cameras. While someone else does, the panel is disabled and
// gives up its own camera.
void TestTzGuiDeviceControler::exclusiveAccess()
{
    makePanel({stillCamera()});
    choose(panel->theCbDevices, kStill);
    NvTZSignalCenter* center = NvTZSignalCenter::getInstance();
    // The addresses of these two variables serve as the identities of two other users; their
    // values are not used.
    int first = 0, second = 0;

    // A request made in the panel's own name must not lock the panel out.
    Q_EMIT center->signalExclusiveCameraAccess(panel, true);
    QVERIFY(panel->isEnabled());
    Q_EMIT center->signalExclusiveCameraAccess(&first, true);
    QVERIFY(!panel->isEnabled());
    QCOMPARE(panel->theCbDevices->currentIndex(), 0);
    QVERIFY(driver()->callLog().contains("activateDevice(1,false)"));
    // The first user still holds the cameras, so neither the second one's request nor its release
    // may give them back to the panel.
    Q_EMIT center->signalExclusiveCameraAccess(&second, true);
    Q_EMIT center->signalExclusiveCameraAccess(&second, false);
    QVERIFY(!panel->isEnabled());
    // Hot-plug belongs to the holder meanwhile.
    ModalAnswerer answerer;
    driver()->plugCamera(videoCamera());
    QVERIFY(answerer.seen.isEmpty());
    Q_EMIT center->signalExclusiveCameraAccess(&first, false);
    QVERIFY(panel->isEnabled());
    // After the release the panel hears of connections again, also for the camera that was plugged
    // in while it was locked.
    driver()->unplugCamera(2);
    QCOMPARE(answerer.seen, QStringList{kConnectionLost.arg(kVideoName)});
}

// A row without a box text is a capture that succeeds. The two failures have different messages,
// as bytes that cannot be decoded are not the same case as no picture at all.
void TestTzGuiDeviceControler::capture_data()
{
    QTest::addColumn<int>("picture");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("box");
    QTest::newRow("jpeg") << int(SimPicture::Jpeg) << QByteArray() << "";
    QTest::newRow("image object") << int(SimPicture::NvImageObject) << QByteArray() << "";
    QTest::newRow("garbage") << int(SimPicture::Bytes) << QByteArray("\xff\xd8garbage", 9)
                             << "Decode failed|Image format unsupported. Cannot decode image.";
    QTest::newRow("nothing") << int(SimPicture::Null) << QByteArray()
                             << "Take picture failed|Take picture failed. Cannot read image.";
}

void TestTzGuiDeviceControler::capture()
{
    QFETCH(int, picture);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, box);
    // The other camera's facade hears the transfer too, and must leave it alone.
    makePanel({stillCamera(), videoCamera()});
    choose(panel->theCbDevices, kStill);
    driver()->setPicture(SimPicture(picture), QImage(), bytes);
    // Zoom is moved away from its start value so that the number stored with the picture can be
    // recognised. The wait makes sure that the camera has it before the capture.
    panel->theSlZoom->setValue(25);
    QTRY_VERIFY_WITH_TIMEOUT(driver()->callLog().contains("setZoom(1,25)"), 30000);
    // The new picture has the size of the start image, so the size cannot tell them apart; the
    // image's address does.
    const NvImage* before = NvTZKernelData::getInstance()->image;
    // Progress and messages are recorded as they change, since both are cleared by the time the
    // capture has ended.
    QList<int> progress;
    connect(progressBar.get(), &QProgressBar::valueChanged, this, [&](int value) { progress << value; });
    QStringList status;
    connect(statusBar.get(), &QStatusBar::messageChanged, this, [&](const QString& text) { status << text; });
    ModalAnswerer answerer;
    driver()->clearCallLog();

    QTest::mouseClick(panel->theTbCapture, Qt::LeftButton);
    // The click returns with the wait cursor set and the picture still to come; the cursor's
    // removal is then taken as the end of the capture.
    QVERIFY(QApplication::overrideCursor());
    QTRY_COMPARE_WITH_TIMEOUT(QApplication::overrideCursor(), nullptr, 30000);
    const QStringList calls = driver()->callLog();
    // Live video has to stop before the picture is taken and start again afterwards. The last
    // start in the log is the one that counts for the second check.
    QVERIFY(calls.indexOf("setLiveVideo(1,false,ptr,ptr)") < calls.indexOf("takePicture(1,false)"));
    QVERIFY(calls.lastIndexOf("setLiveVideo(1,true,ptr,ptr)") > calls.indexOf("takePicture(1,false)"));
    QCOMPARE(status.mid(0, 2), (QStringList{"Shutter release...", "Image transfer..."}));
    QCOMPARE(status.last(), QString());
    // One below the minimum is how QProgressBar marks its reset state. Resetting sends no
    // valueChanged, so the recorded steps end at 100.
    QCOMPARE(progressBar->value(), progressBar->minimum() - 1);
    if (box.isEmpty()) {
        QCOMPARE(answerer.seen, QStringList());
        QCOMPARE(progress, (QList<int>{30, 50, 70, 90, 100}));
        QVERIFY(status.contains("Image decode..."));
        QCOMPARE(documentSize(), QSize(64, 48));
        QVERIFY(NvTZKernelData::getInstance()->image != before);
        QCOMPARE(NvTZKernelData::getInstance()->mediaInfo.name, QString("Captured from Still Camera"));
        // The slider position of 25 is stored as the factor 2.5, and the new image counts as
        // unsaved.
        QCOMPARE(NvTZKernelData::getInstance()->zoom, 2.5);
        QVERIFY(!NvTZKernelData::getInstance()->saved);
    } else {
        QCOMPARE(answerer.seen, QStringList{box});
        // After either failure the same image object is still in the document, and it still counts
        // as saved.
        QCOMPARE(NvTZKernelData::getInstance()->image, before);
        QVERIFY(NvTZKernelData::getInstance()->saved);
    }
}

void TestTzGuiDeviceControler::unsavedImageQuestion()
{
    makePanel({stillCamera()});
    choose(panel->theCbDevices, kStill);
    NvTZKernelData::getInstance()->saved = false;
    ModalAnswerer answerer;
    answerer.answerBox(QMessageBox::No);
    driver()->clearCallLog();
    QTest::mouseClick(panel->theTbCapture, Qt::LeftButton);
    QCOMPARE(answerer.seen, QStringList{"Warning|Current image hasn't been saved. Capture new anyway?"});
    // Answering No has to come before any effect on the camera: no picture is taken and live video
    // is not interrupted.
    QVERIFY(driver()->callLog().filter(QRegularExpression("^(takePicture|setLiveVideo)")).isEmpty());
    QCOMPARE(QApplication::overrideCursor(), nullptr);
    QCOMPARE(statusBar->currentMessage(), QString());

    // The image is still unsaved, so the second click asks again and needs an answer of its own.
    answerer.answerBox(QMessageBox::Yes);
    QTest::mouseClick(panel->theTbCapture, Qt::LeftButton);
    QVERIFY(driver()->callLog().contains("takePicture(1,false)"));
    // The picture arrives later, so the test waits for it instead of ending in the middle of the
    // capture.
    QTRY_COMPARE_WITH_TIMEOUT(NvTZKernelData::getInstance()->mediaInfo.name, QString("Captured from Still Camera"),
                              30000);
}

// Each picture has given the canvas its size by the time the document announces it and fits the
// view to the canvas, with the filter preview on too, whatever the size of the picture before: the
// picture's frame comes back from the pipe only later.
void TestTzGuiDeviceControler::picturesOpenFitted()
{
    NvTZKernelData* kernel = NvTZKernelData::getInstance();
    kernel->previewStyle = PREVIEW_ON;
    // The preview style is shared by all tests. The guard puts it back even when a failed check
    // leaves the function early.
    const auto previewOff = qScopeGuard([kernel] { kernel->previewStyle = PREVIEW_OFF; });
    makePanel({stillCamera()});
    choose(panel->theCbDevices, kStill);
    // The start image runs through the pipe as well and has to be out of it, or its late result
    // could be taken for that of the first picture.
    QTRY_COMPARE_WITH_TIMEOUT(kernel->filterPipe->framesInProgress(), 0, 30000);
    QList<QSizeF> announced;
    const auto watch = connect(NvTZSignalCenter::getInstance(), &NvTZSignalCenter::signalMediaLoaded, this,
                               [&announced] { announced << NvPhotoEditor::theInstance->canvas->sceneRect().size(); });
    // The signal centre outlives this function and the list does not, so the connection has to end
    // first. The guard is declared after the list and therefore runs before the list is destroyed.
    const auto unwatch = qScopeGuard([watch] { disconnect(watch); });
    // A small picture, a large one and the small one again, so that the canvas has to grow as well
    // as shrink.
    for (const QSize size : {QSize(37, 29), QSize(1203, 901), QSize(37, 29)}) {
        QImage picture(size, QImage::Format_RGB888);
        picture.fill(QColor(90, 140, 60));
        driver()->setPicture(SimPicture::NvImageObject, picture);
        // The capture before left an unsaved image, which would bring up the question and hold up
        // this one.
        kernel->saved = true;
        announced.clear();
        QTest::mouseClick(panel->theTbCapture, Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(documentSize(), size, 30000);
        // A single entry of the new size shows two things: the picture was announced once, and the
        // canvas already had its size then.
        QCOMPARE(announced, QList<QSizeF>{QSizeF(size)});
        QTRY_VERIFY_WITH_TIMEOUT(
            kernel->filterPipe->framesInProgress() == 0 && kernel->imageSegmented->width == size.width(), 30000);
        // Checked again once the filtered frame is back, since its arrival must not change the
        // canvas.
        QCOMPARE(NvPhotoEditor::theInstance->canvas->sceneRect(), QRectF(QPointF(0, 0), QSizeF(size)));
    }
}

void TestTzGuiDeviceControler::unplugDuringCapture()
{
    makePanel({stillCamera(), videoCamera()});
    choose(panel->theCbDevices, kStill);
    const NvImage* before = NvTZKernelData::getInstance()->image;
    ModalAnswerer answerer;
    QTest::mouseClick(panel->theTbCapture, Qt::LeftButton);
    // The picture is still on its way when the camera goes.
    driver()->unplugCamera(1);
    // Gives a picture already under way time to arrive. It must neither open a second box nor
    // replace the image.
    QTest::qWait(50);
    QCOMPARE(answerer.seen, QStringList{kConnectionLost.arg(kStillName)});
    QCOMPARE(QApplication::overrideCursor(), nullptr);
    QCOMPARE(statusBar->currentMessage(), QString());
    QCOMPARE(NvTZKernelData::getInstance()->image, before);
}

void TestTzGuiDeviceControler::stillLivePreview()
{
    makePanel({stillCamera()});
    // Set before the camera is chosen, because choosing a still camera starts its live preview
    // straight away.
    driver()->setLiveFrames(SimFrameKind::Encoded, QSize(640, 480), 25);
    choose(panel->theCbDevices, kStill);
    QTRY_VERIFY_WITH_TIMEOUT(previewSprite(panel), 30000);
    // A frame of 640 x 480 is shown at half its size. The low z value keeps it behind the zoom
    // texts in the same scene.
    QCOMPARE(previewSprite(panel)->pixmap().size(), QSize(320, 240));
    QCOMPARE(previewSprite(panel)->zValue(), -100.0);
    // The document is not touched by a still camera's preview.
    QCOMPARE(documentSize(), QSize(64, 48));
    // With this variable set to a file name, the panel is also saved as a picture; without it the
    // step is left out.
    const QString shot = qEnvironmentVariable("CORVANTA_PANEL_SCREENSHOT");
    if (!shot.isEmpty())
        QVERIFY(panel->grab().save(shot));

    // Switching the preview to the LCD ends live video and clears the preview.
    panel->theRbLCD->setChecked(true);
    QVERIFY(driver()->callLog().contains("setLiveVideo(1,false,ptr,ptr)"));
    QVERIFY(!previewSprite(panel));
    const int posted = driver()->postedFrames();
    // At 25 frames per second a frame is due every 40 ms, so a camera still running would post
    // about two in this time.
    QTest::qWait(100);
    QCOMPARE(driver()->postedFrames(), posted);
}

void TestTzGuiDeviceControler::undecodableStillPreviewIsLoggedSafely_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("logged");
    // The log line takes the first 20 bytes at most, which here ends just behind the comma.
    QTest::newRow("long text") << QByteArray("NOT AN IMAGE AT ALL, NOT EVEN CLOSE") << "NOT AN IMAGE AT ALL,";
    QTest::newRow("short, no zero") << QByteArray("abc") << "abc";
    // The length is given because a plain string constructor would stop at the zero. All seven
    // bytes reach the panel, and it is the log text that has to end after "ab".
    QTest::newRow("stops at zero") << QByteArray("ab\0cdef", 7) << "ab";
    // Line breaks, other control bytes and the backslash are written as hexadecimal escapes, so
    // one bad frame stays on one log line. Escaping the backslash too keeps a real one apart from
    // an escape.
    QTest::newRow("control bytes") << QByteArray("a\nb\x01\\") << "a\\x0ab\\x01\\x5c";
}

void TestTzGuiDeviceControler::undecodableStillPreviewIsLoggedSafely()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, logged);
    makePanel({stillCamera()});
    // One frame per second leaves a long gap after the first, in which the bad frame is sent.
    driver()->setLiveFrames(SimFrameKind::Encoded, QSize(64, 48), 1);
    choose(panel->theCbDevices, kStill);
    QTRY_VERIFY_WITH_TIMEOUT(previewSprite(panel), 30000);
    LogCapture log;
    // Sent at once, so that no frame of the camera comes between.
    QCoreApplication::sendEvent(panel, std::unique_ptr<PreviewReadyEvent>(byteFrame(bytes)).get());
    QCOMPARE(log.entries(), QStringList{"Preview buffer error. Starting with: " + logged});
    // The item stays in the scene but loses its picture, so no old frame is left that could pass
    // for a current one.
    QVERIFY(previewSprite(panel)->pixmap().isNull());
}

void TestTzGuiDeviceControler::videoFramesReachTheDocument_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<double>("fps");
    QTest::addColumn<QString>("shown");
    // A rate given by the driver is shown with two decimals, a measured one as a whole number. An
    // empty expectation marks the measured case, whose value depends on the machine.
    QTest::newRow("raw, driver's rate") << int(SimFrameKind::Raw) << 12.5 << "FPS: 12.50";
    QTest::newRow("image object") << int(SimFrameKind::NvImageFrame) << 12.5 << "FPS: 12.50";
    QTest::newRow("QImage, measured") << int(SimFrameKind::QImageFrame) << 0.0 << "";
}

void TestTzGuiDeviceControler::videoFramesReachTheDocument()
{
    QFETCH(int, kind);
    QFETCH(double, fps);
    QFETCH(QString, shown);
    makePanel({stillCamera(), videoCamera()});
    driver()->setLiveFrames(SimFrameKind(kind), QSize(80, 60), fps);
    choose(panel->theCbDevices, kVideo);
    // Both spies are in place before the start, so that the very first frame is counted.
    QSignalSpy playout(NvTZSignalCenter::getInstance(), &NvTZSignalCenter::signalFrameReadyPlayout);
    QSignalSpy resized(NvTZSignalCenter::getInstance(), &NvTZSignalCenter::signalCurrentResChangedByCamera);
    QTest::mouseClick(panel->theTbPlay, Qt::LeftButton);
    QVERIFY(panel->theTbPause->isEnabled());
    // Whether to record into a file has to be settled before live video starts; the box is locked
    // while it runs.
    QVERIFY(!panel->theChBAviCapture->isEnabled());
    QTRY_VERIFY_WITH_TIMEOUT(playout.count() >= 3, 30000);
    QCOMPARE(documentSize(), QSize(80, 60));
    // The first frame in the camera's size announces the change from the document's size.
    QCOMPARE(resized.count(), 1);
    QCOMPARE(resized.at(0).at(0).toSize(), QSize(64, 48));
    QCOMPARE(resized.at(0).at(1).toSize(), QSize(80, 60));
    if (shown.isEmpty())
        QVERIFY2(QRegularExpression("^FPS: \\d+$").match(statusBar->currentMessage()).hasMatch(),
                 qPrintable(statusBar->currentMessage()));
    else
        QCOMPARE(statusBar->currentMessage(), shown);

    // Pausing holds the camera and makes the last frame a still one.
    QSignalSpy stopped(NvTZSignalCenter::getInstance(), &NvTZSignalCenter::signalFrameReadyStop);
    QTest::mouseClick(panel->theTbPause, Qt::LeftButton);
    QVERIFY(driver()->callLog().contains("holdLiveVideo(2,true)"));
    QCOMPARE(stopped.count(), 1);
    QVERIFY(!panel->thePbOutputProp->isEnabled());
    QTest::mouseClick(panel->theTbPause, Qt::LeftButton);
    QVERIFY(panel->thePbOutputProp->isEnabled());
}

void TestTzGuiDeviceControler::videoFrameKeepsTheRegion()
{
    makePanel({stillCamera(), videoCamera()});
    startDocument(80, 60);
    // The document already has the camera's size, so the region still fits and has to be carried
    // from image to image.
    NvTZKernelData::getInstance()->image->roi = {10, 5, 20, 30};
    driver()->setLiveFrames(SimFrameKind::NvImageFrame, QSize(80, 60), 0);
    choose(panel->theCbDevices, kVideo);
    QSignalSpy playout(NvTZSignalCenter::getInstance(), &NvTZSignalCenter::signalFrameReadyPlayout);
    QTest::mouseClick(panel->theTbPlay, Qt::LeftButton);
    // Two frames, because a region copied once from the start image could still be lost with the
    // next one.
    QTRY_VERIFY_WITH_TIMEOUT(playout.count() >= 2, 30000);
    const NvImage::Roi roi = NvTZKernelData::getInstance()->image->roi;
    QCOMPARE(QRect(roi.x, roi.y, roi.width, roi.height), QRect(10, 5, 20, 30));
}

// A camera faster than the display: each processed frame shown must be no older than the newest
// frame the document held when the previous one was shown. A queue of frames in the pipe would
// show frames from before that.
void TestTzGuiDeviceControler::liveVideoShowsTheNewestFrame()
{
    NvTZKernelData* kernel = NvTZKernelData::getInstance();
    kernel->previewStyle = PREVIEW_ON;
    const auto previewOff = qScopeGuard([kernel] { kernel->previewStyle = PREVIEW_OFF; });
    makePanel({stillCamera(), videoCamera()});
    driver()->setLiveFrames(SimFrameKind::Raw, QSize(32, 24), 0);
    choose(panel->theCbDevices, kVideo);
    // The start image's result is out of the way.
    QTRY_COMPARE_WITH_TIMEOUT(kernel->filterPipe->framesInProgress(), 0, 30000);
    // "shown < newest before" for every frame shown too old.
    QStringList stale;
    int shown = 0;
    quint32 newestWhenShown = 0;
    const auto handler =
        connect(NvTZSignalCenter::getInstance(), &NvTZSignalCenter::signalProcessedFrameReady, this, [&](Int64) {
            // Reads the number from the filtered image, so the comparison relies on the filter
            // leaving those first bytes as they are.
            const quint32 number = frameNumber(kernel->imageSegmented);
            // If frame 7 was the newest when frame 5 was shown, the next one shown has to be 7 or
            // later; a waiting frame 6 would be noted as "6 < 7". The first frame has nothing to
            // be compared with.
            if (shown++ > 0 && number < newestWhenShown)
                stale << QString("%1 < %2").arg(number).arg(newestWhenShown);
            newestWhenShown = frameNumber(kernel->image);
        });
    QTest::mouseClick(panel->theTbPlay, Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(shown >= 15, 30000);
    QTest::mouseClick(panel->theTbPlay, Qt::LeftButton);
    disconnect(handler);
    QVERIFY2(stale.isEmpty(), qPrintable(stale.join(", ")));
    // The camera was faster than the display, and no frame was left in the pipe.
    QVERIFY(driver()->postedFrames() > 2 * shown);
    QTRY_COMPARE_WITH_TIMEOUT(kernel->filterPipe->framesInProgress(), 0, 30000);
}

// A camera that posts its next frame as soon as the last one is handled keeps the event queue
// full, with the help of a few milliseconds per frame. Showing a processed frame may process
// events, and so show the next frame, but that one must not process events again: each nested
// round would take in the frames posted meanwhile, the stack would grow, and the event loop would
// get back to user input only after seconds, so the live view could not even be stopped.
void TestTzGuiDeviceControler::liveVideoLeavesTheEventLoopFree()
{
    NvTZKernelData* kernel = NvTZKernelData::getInstance();
    kernel->previewStyle = PREVIEW_ON;
    const auto previewOff = qScopeGuard([kernel] { kernel->previewStyle = PREVIEW_OFF; });
    makePanel({stillCamera(), videoCamera()});
    driver()->setLiveFrames(SimFrameKind::Raw, QSize(640, 480), 0);
    choose(panel->theCbDevices, kVideo);
    // A filter that is destroyed is dropped by Qt, so the panel may outlive this local object.
    SlowFrameHandling slow;
    panel->installEventFilter(&slow);
    int shown = 0;
    // Frames whose showing has begun and not ended: the document shows a frame after the pipe's
    // signal announced it and before the pipe's signal reaches the next receiver.
    int showing = 0;
    int deepest = 0;
    QElapsedTimer live;
    // Should the loop not come back, live video ends from inside, so that the test fails instead
    // of hanging.
    const auto begun =
        connect(NvTZSignalCenter::getInstance(), &NvTZSignalCenter::signalProcessedFrameReady, this, [&](Int64) {
            ++shown;
            // Rises above 1 only if another frame is announced before the showing of the last one
            // has ended, that is, from inside it.
            deepest = qMax(deepest, ++showing);
            if (live.elapsed() > 60000)
                panel->theTbPlay->setChecked(false);
        });
    // Receivers are called in the order in which they were connected. The document was connected
    // earlier, so this one runs once the document has finished with the frame.
    const auto ended = connect(kernel->filterPipe, &NvImageFilterPipe::signalImageProcessed, this,
                               [&](NvImage*, Int64) { --showing; });
    const auto disconnectHandlers = qScopeGuard([begun, ended] {
        disconnect(begun);
        disconnect(ended);
    });
    // Started before the click, since the handler above reads the timer as soon as the first frame
    // is shown.
    live.start();
    QTest::mouseClick(panel->theTbPlay, Qt::LeftButton);
    // Frames shown, and milliseconds, in one pass of the event loop at most. The pipe lets a
    // frame out every 20 ms at most, and one pass processes events for about that long. Three
    // seconds and ten frames at least: a loaded machine shows fewer frames a second.
    int most = 0;
    qint64 longest = 0;
    // Runs for three seconds at least and goes on for up to a minute until ten frames have been
    // shown.
    while (live.elapsed() < 3000 || (shown < 10 && live.elapsed() < 60000)) {
        const int shownBefore = shown;
        const qint64 before = live.elapsed();
        // Sleeps until there is something to do and then handles it in one pass; the counters
        // around it measure how much that pass took on.
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        most = qMax(most, shown - shownBefore);
        longest = qMax(longest, live.elapsed() - before);
    }
    panel->theTbPlay->setChecked(false);
    // Two is the permitted depth: a frame being shown and one more shown from inside it.
    QVERIFY2(deepest <= 2, qPrintable(QString("%1 frames shown one inside the other").arg(deepest)));
    QVERIFY2(most <= 3, qPrintable(QString("%1 frames shown in one pass of %2 ms").arg(most).arg(longest)));
    QVERIFY(shown >= 10);
}

void TestTzGuiDeviceControler::rawFramesAreSizeChecked()
{
    makePanel({stillCamera(), videoCamera()});
    // One camera frame, the next only after the test: no camera frame takes the place of the bad
    // one while it waits for a busy pipe.
    driver()->setLiveFrames(SimFrameKind::Raw, QSize(16, 12), 0.01);
    choose(panel->theCbDevices, kVideo);
    QTest::mouseClick(panel->theTbPlay, Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(documentSize(), QSize(16, 12), 30000);
    // Created after the good frame was seen, so that an entry could come only from a later one.
    QSignalSpy playout(NvTZSignalCenter::getInstance(), &NvTZSignalCenter::signalFrameReadyPlayout);
    LogCapture log;
    // A frame that claims more rows than its bytes hold. It is checked when the pipe takes it,
    // which a busy pipe does only after its frame is done.
    QCoreApplication::sendEvent(panel,
                                std::unique_ptr<PreviewReadyEvent>(byteFrame(QByteArray(100, 'x'), 64, 48)).get());
    // A frame of 64 x 48 with three bytes per pixel needs 9216 bytes, and this one has 100. It is
    // refused with one log line and neither changes the document nor is announced.
    QTRY_COMPARE_WITH_TIMEOUT(log.count("Raw preview frame refused"), 1, 30000);
    QCOMPARE(documentSize(), QSize(16, 12));
    QVERIFY(playout.isEmpty());
}

void TestTzGuiDeviceControler::stoppingLiveVideoRestoresTheImage()
{
    makePanel({stillCamera(), videoCamera()});
    driver()->setLiveFrames(SimFrameKind::Raw, QSize(640, 480), 0);
    const NvImage* before = NvTZKernelData::getInstance()->image;
    choose(panel->theCbDevices, kVideo);
    QSignalSpy resized(NvTZSignalCenter::getInstance(), &NvTZSignalCenter::signalCurrentResChangedByCamera);
    QTest::mouseClick(panel->theTbPlay, Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(resized.count(), 1, 30000);
    QCOMPARE(resized.at(0).at(0).toSize(), QSize(64, 48));
    QCOMPARE(resized.at(0).at(1).toSize(), QSize(640, 480));
    QCOMPARE(documentSize(), QSize(640, 480));
    // Puts a text in place by hand, so that there is something to clear even if no rate has been
    // shown yet.
    statusBar->showMessage("FPS: 25");

    QTest::mouseClick(panel->theTbPlay, Qt::LeftButton);
    // Checked straight after the click: the image is restored, and the change of size announced,
    // before the click returns.
    QCOMPARE(resized.count(), 2);
    QCOMPARE(resized.at(1).at(0).toSize(), QSize(640, 480));
    QCOMPARE(resized.at(1).at(1).toSize(), QSize(64, 48));
    QCOMPARE(documentSize(), QSize(64, 48));
    // The start image comes back as a new object of the old size, so a pointer kept from before
    // live video must not be used afterwards.
    QVERIFY(NvTZKernelData::getInstance()->image != before);
    QCOMPARE(statusBar->currentMessage(), QString());
    QVERIFY(panel->theChBAviCapture->isEnabled());
    // Late frames are dropped.
    QCoreApplication::sendEvent(
        panel, std::unique_ptr<PreviewReadyEvent>(byteFrame(QByteArray(640 * 480 * 3, 'x'), 640, 480)).get());
    QCOMPARE(documentSize(), QSize(64, 48));
}

void TestTzGuiDeviceControler::frameRate_data()
{
    QTest::addColumn<QList<int>>("intervals");
    QTest::addColumn<int>("fps");
    QTest::newRow("40 ms") << QList<int>{40, 40, 40} << 25;
    // An average of 0 ms counts as 1 ms, which gives 1000 and avoids a division by zero.
    QTest::newRow("0 ms") << QList<int>{0, 0} << 1000;
    // 30 and 31 average to 30 in whole numbers, and 1000 / 30 gives 33.
    QTest::newRow("integer average") << QList<int>{30, 31} << 33;
    // Eleven intervals, of which the first has to be forgotten: ten times 20 ms gives 50. With the
    // 1000 included the average would be 109 ms and the rate 9.
    QTest::newRow("the last ten count") << QList<int>{1000, 20, 20, 20, 20, 20, 20, 20, 20, 20, 20} << 50;
}

void TestTzGuiDeviceControler::frameRate()
{
    QFETCH(QList<int>, intervals);
    QFETCH(int, fps);
    NvFrameRate rate;
    rate.start();
    int last = 0;
    for (int interval : intervals)
        last = rate.addInterval(interval);
    QCOMPARE(last, fps);
}

void TestTzGuiDeviceControler::recordingLoadsTheFileAndNumbersOn()
{
    QTemporaryDir folder;
    makePanel({stillCamera(), videoCamera()});
    // The window is not handed to the panel, which has to find it by itself to put the file's name
    // into the title.
    QMainWindow mainWindow;
    mainWindow.setWindowTitle("Vantorel");
    panel->theLeCapFile->setText(folder.filePath("clip7.avi"));
    driver()->setLiveFrames(SimFrameKind::Raw, QSize(32, 24), 0);
    choose(panel->theCbDevices, kVideo);
    QStringList requests;
    // Takes the place of a module that can open the recording: it notes the path, puts an 8 x 8
    // image into the document and reports the request as handled.
    const auto handler = connect(NvTZSignalCenter::getInstance(), &NvTZSignalCenter::signalMediaLoadRequest, this,
                                 [&](const QString& path, bool, bool& handled, NvAppError&) {
                                     requests << path;
                                     NvPhotoEditor::theInstance->setCapturedPhoto(filledImage(8, 8, 1), 1.0, path);
                                     handled = true;
                                 });
    // The box arms the recording and locks its settings; the recording itself begins with the
    // capture button once live video runs.
    panel->theChBAviCapture->click();
    QVERIFY(panel->theChBAviCapture->isChecked());
    QVERIFY(!panel->theGbCapSettings->isEnabled());
    QTest::mouseClick(panel->theTbPlay, Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(documentSize(), QSize(32, 24), 30000);
    // The same button starts and ends the recording. The second click stops live video as well and
    // asks for the finished file to be loaded.
    QTest::mouseClick(panel->theTbCaptureVideo, Qt::LeftButton);
    QVERIFY(driver()->callLog().contains("startVideoRecording(2)"));
    QTest::mouseClick(panel->theTbCaptureVideo, Qt::LeftButton);
    // The handler writes into a local list, and the signal centre lives on after this test.
    disconnect(handler);

    QCOMPARE(requests, QStringList{QFileInfo(folder.filePath("clip7.avi")).absoluteFilePath()});
    QVERIFY(!panel->theTbPlay->isChecked());
    QCOMPARE(mainWindow.windowTitle(), QString("Vantorel [clip7.avi]"));
    QCOMPARE(documentSize(), QSize(8, 8));
    // The next name is offered at once, clip8 after clip7, and is also stored in the settings, so
    // that the next recording does not hit the file just made.
    QCOMPARE(panel->theLeCapFile->text(), QFileInfo(folder.filePath("clip8.avi")).absoluteFilePath());
    QCOMPARE(NvAppSettings::theLastAviFile, panel->theLeCapFile->text());
    QVERIFY(!panel->theChBAviCapture->isChecked());
    QVERIFY(panel->theGbCapSettings->isEnabled());
}

void TestTzGuiDeviceControler::failedRecordingRestoresTheImage()
{
    QTemporaryDir folder;
    makePanel({stillCamera(), videoCamera()});
    QMainWindow mainWindow;
    // The title already names a file, so the test can tell whether the old name comes back after
    // the failure.
    mainWindow.setWindowTitle("Vantorel [start.png]");
    panel->theLeCapFile->setText(folder.filePath("clip.avi"));
    driver()->setLiveFrames(SimFrameKind::Raw, QSize(32, 24), 0);
    choose(panel->theCbDevices, kVideo);
    ModalAnswerer answerer;
    panel->theChBAviCapture->click();
    QTest::mouseClick(panel->theTbPlay, Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(documentSize(), QSize(32, 24), 30000);
    QTest::mouseClick(panel->theTbCaptureVideo, Qt::LeftButton);
    // No module loads the recording.
    QTest::mouseClick(panel->theTbCaptureVideo, Qt::LeftButton);
    QCOMPARE(answerer.seen.size(), 1);
    // Just the title of the box is compared, as its text is not what this test is about.
    QVERIFY(answerer.seen.first().startsWith("Recording failed|"));
    QCOMPARE(documentSize(), QSize(64, 48));
    QCOMPARE(mainWindow.windowTitle(), QString("Vantorel [start.png]"));
    // The number moves on only after a recording that could be loaded, so the name stays as it was
    // typed.
    QCOMPARE(panel->theLeCapFile->text(), folder.filePath("clip.avi"));
}

// NoButton in the answer column means that the row sets no answer for the box. The last column
// says whether the capture box stays checked, that is, whether recording is armed.
void TestTzGuiDeviceControler::aviCaptureFileChecks_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<bool>("exists");
    QTest::addColumn<bool>("isCurrentMedium");
    QTest::addColumn<int>("answer");
    QTest::addColumn<QString>("box");
    QTest::addColumn<bool>("checked");
    QTest::newRow("empty") << "" << false << false << int(QMessageBox::NoButton)
                           << "Invalid file|Invalid AVI file name." << false;
    QTest::newRow("new file") << "new.avi" << false << false << int(QMessageBox::NoButton) << "" << true;
    QTest::newRow("exists, No") << "old.avi" << true << false << int(QMessageBox::No)
                                << "File exists|The capture file already exists. Overwrite?" << false;
    QTest::newRow("exists, Yes") << "old.avi" << true << false << int(QMessageBox::Yes)
                                 << "File exists|The capture file already exists. Overwrite?" << true;
    // A file that is open is refused outright. Asking whether to overwrite it would offer
    // something that cannot be done.
    QTest::newRow("open medium") << "open.avi" << true << true << int(QMessageBox::NoButton)
                                 << "File exists|The destination capture file exists and is currently open.\nCannot "
                                    "record to an open file. Select another capture file."
                                 << false;
}

void TestTzGuiDeviceControler::aviCaptureFileChecks()
{
    QFETCH(QString, file);
    QFETCH(bool, exists);
    QFETCH(bool, isCurrentMedium);
    QFETCH(int, answer);
    QFETCH(QString, box);
    QFETCH(bool, checked);
    QTemporaryDir folder;
    makePanel({videoCamera()});
    // An empty name is passed on as it is, since joining it to the folder would give the folder's
    // own path.
    const QString path = file.isEmpty() ? QString() : folder.filePath(file);
    if (exists) {
        QFile touched(path);
        QVERIFY(touched.open(QIODevice::WriteOnly));
    }
    // Set after makePanel, which loads a new start image and could replace the medium's data.
    if (isCurrentMedium)
        NvTZKernelData::getInstance()->mediaInfo.filePath = path;
    panel->theLeCapFile->setText(path);
    choose(panel->theCbDevices, kVideo);
    ModalAnswerer answerer;
    if (answer != QMessageBox::NoButton)
        answerer.answerBox(QMessageBox::StandardButton(answer));
    panel->theChBAviCapture->click();
    QCOMPARE(answerer.seen, box.isEmpty() ? QStringList() : QStringList{box});
    QCOMPARE(panel->theChBAviCapture->isChecked(), checked);
    // The capture settings are locked exactly when recording is armed; after a refusal they stay
    // open for another name.
    QCOMPARE(panel->theGbCapSettings->isEnabled(), !checked);
    // The medium's data is shared, and a path left here could make a later test's file look open.
    NvTZKernelData::getInstance()->mediaInfo.filePath.clear();
}

// The number directly before the suffix is raised by one; a name without a usable number gets a 1
// appended. The suffix becomes ".avi" in each case.
void TestTzGuiDeviceControler::nextCaptureFileName_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("next");
    QTest::newRow("number") << "clip7.avi"
                            << "clip8.avi";
    QTest::newRow("no number") << "clip.avi"
                               << "clip1.avi";
    // The number is read as a value and written anew, so 009 becomes 10 and the zeros are lost.
    QTest::newRow("leading zeros") << "take009.avi"
                                   << "take10.avi";
    QTest::newRow("carry") << "capture99.avi"
                           << "capture100.avi";
    QTest::newRow("other suffix") << "clip3.mkv"
                                  << "clip4.avi";
    QTest::newRow("only digits") << "123.avi"
                                 << "124.avi";
    // This digit belongs to another script and does not count as a number, so the name is treated
    // as having none.
    QTest::newRow("other number characters")
        << QString::fromUtf8("clip\u0663.avi") << QString::fromUtf8("clip\u06631.avi");
    // The largest unsigned 64-bit number can still be reached by counting.
    QTest::newRow("64 bits") << "clip18446744073709551614.avi"
                             << "clip18446744073709551615.avi";
    // One more would not fit into 64 bits and would start again at 0, so the digits are kept as
    // plain text and a 1 is appended.
    QTest::newRow("beyond 64 bits") << "clip18446744073709551615.avi"
                                    << "clip184467440737095516151.avi";
}

void TestTzGuiDeviceControler::nextCaptureFileName()
{
    QFETCH(QString, file);
    QFETCH(QString, next);
    const QString folder = QDir::tempPath();
    // Called without a panel and on files that do not exist: the method works on the text of the
    // path, and the folder has to come back unchanged.
    QCOMPARE(TzGuiDeviceControler::nextCaptureFileName(folder + "/" + file), folder + "/" + next);
}

// Supplies main and the application object. The include below it is needed because the test class,
// with its Q_OBJECT, is defined in this source and not in a header.
QTEST_MAIN(TestTzGuiDeviceControler)
#include "tst_TzGuiDeviceControler.moc"
