// The camera control panel: devices, settings, zoom, battery, hot-plug and exclusive access.
// Capturing, recording and live preview are in TzGuiDeviceControlerCapture.cpp.

#include "TzGuiDeviceControler.h"

#include <QApplication>
#include <QGraphicsPixmapItem>
#include <QGraphicsScene>
#include <QGraphicsSimpleTextItem>
#include <QGraphicsView>
#include <QMessageBox>
#include <QTimer>

#include "NvAppSettings.h"
#include "NvCvEditor.h"
#include "NvDeviceDirector.h"
#include "NvDeviceEvents.h"
#include "NvImage.h"
#include "NvPhotoDevice.h"
#include "NvTZSignalCenter.h"
#include "NvVideoPreview.h"

namespace {

const int kBatteryInterval = 20000;
// In milliseconds, like the battery interval. The slider must rest this long before its value is
// sent to the camera.
const int kZoomDelay = 300;
// A level of 25 still counts as low and shows red; 26 shows green.
const int kLowBattery = 25;
// An invalid size, meaning that no change of resolution is waiting to be announced.
const QSize kNoResolution(-1, -1);

// Possibility bits of a camera.
const int kLivePreview = 0x1;
const int kVideoOut = 0x2;
const int kLCD = 0x4;
const int kBattery = 0x8;
const int kOpticalZoom = 0x20;

void setCheckedQuietly(QAbstractButton* button, bool checked)
{
    // The earlier state is put back rather than false, so a caller that has already blocked the
    // button keeps it blocked.
    const bool blocked = button->blockSignals(true);
    button->setChecked(checked);
    button->blockSignals(blocked);
}

// The buttons of the preview group may all be off, which an auto-exclusive button refuses.
void uncheck(QAbstractButton* button)
{
    // Exclusivity is lifted just for the one call. toggled() still goes out, so a caller that
    // wants silence must block the signals itself.
    button->setAutoExclusive(false);
    button->setChecked(false);
    button->setAutoExclusive(true);
}

} // namespace

// Builds the panel from the form, joins the shared device director and starts with no camera
// selected. Later, refreshing, plugging, unplugging, exclusive access and closing all end a
// camera's session by calling slotDeviceSelected() with "No device".
TzGuiDeviceControler::TzGuiDeviceControler(QWidget* parent, const char* name, Qt::WindowFlags flags)
    : QWidget(parent, flags), theProgressBar(nullptr), theMainStatusBar(nullptr), theCvEditor(nullptr),
      thePhotoEditor(nullptr), theDirector(nullptr), theZoomTimer(nullptr), theBatteryTimer(nullptr),
      thePreviewCanvas(nullptr), thePreviewSprite(nullptr), thePreviewView(nullptr), theZoomShadow(nullptr),
      theZoomText(nullptr), thePendingZoom(10), theVideoPreview(nullptr), theLiveOn(false), theCameraHolder(this),
      theOldRes(kNoResolution), theNewRes(kNoResolution), theHandlingFrame(false), theFrameWaiting(false),
      theCaptureRunning(false)
{
    setObjectName(QString::fromLatin1(name));
    setupUi(this);

    thePreviewCanvas = new QGraphicsScene(0, 0, 320, 240, this);
    thePreviewView = new QGraphicsView(thePreviewCanvas, theWsPageStill);
    thePreviewView->setObjectName(QStringLiteral("thePreviewView"));
    thePreviewView->setFixedSize(320, 240);
    thePreviewView->setFrameShape(QFrame::NoFrame);
    thePreviewView->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    thePreviewView->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    thePreviewView->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // The form's placeholder makes room for the preview view, which goes into the layout at index
    // 1.
    delete theDummy;
    theDummy = nullptr;
    thePreviewLayout->insertWidget(1, thePreviewView);

    // The director is shared through a static pointer: the first user creates it and later ones
    // take the same object. This panel's destructor does not delete it.
    if (!NvDeviceDirector::theInstance)
        NvDeviceDirector::theInstance = new NvDeviceDirector(nullptr, nullptr);
    theDirector = NvDeviceDirector::theInstance;
    connectDirector(true);
    NvTZSignalCenter* center = NvTZSignalCenter::getInstance();
    connect(center, &NvTZSignalCenter::signalAppAboutToClose, this, &TzGuiDeviceControler::slotAppAboutToClose);

    fillDeviceList();
    theCbCapCompr->addItem(tr("No Compression"));

    connect(center, &NvTZSignalCenter::signalExclusiveCameraAccess, this,
            &TzGuiDeviceControler::slotExclusiveCameraAccessFromKernel);
    connect(center, &NvTZSignalCenter::signalNewMediaReady, this, &TzGuiDeviceControler::slotNewMediaReadyInKernel);
    connect(center, &NvTZSignalCenter::signalProcessedFrameReady, this,
            &TzGuiDeviceControler::slotProcessedFrameReadyInKernel);
    // textActivated is emitted when the user picks an entry, not when code calls
    // setCurrentIndex(). So showText() can put the camera's real value into a combo without
    // starting another selection.
    connect(theCbDevices, &QComboBox::textActivated, this, &TzGuiDeviceControler::slotDeviceSelected);
    connect(thePbRefresh, &QPushButton::clicked, this, &TzGuiDeviceControler::slotRefreshDevices);
    connect(theCbResolution, &QComboBox::textActivated, this, &TzGuiDeviceControler::slotResolutionSelected);
    connect(theCbVideoRes, &QComboBox::textActivated, this, &TzGuiDeviceControler::slotResolutionSelected);
    connect(theCbFlashMode, &QComboBox::textActivated, this, &TzGuiDeviceControler::slotFlashModeSelected);
    connect(theCbFocusMode, &QComboBox::textActivated, this, &TzGuiDeviceControler::slotFocusModeSelected);
    connect(theCbISO, &QComboBox::textActivated, this, &TzGuiDeviceControler::slotISOSelected);
    connect(theCbQuality, &QComboBox::textActivated, this, &TzGuiDeviceControler::slotQualitySelected);
    // Unlike textActivated, valueChanged also fires for changes made in code. slotDeviceSelected()
    // therefore blocks the slider's signals while it sets it up.
    connect(theSlZoom, &QSlider::valueChanged, this, &TzGuiDeviceControler::slotZoomChanged);
    connect(theSlZoom, &QSlider::sliderPressed, this, &TzGuiDeviceControler::slotZoomSliderPressed);
    connect(theSlZoom, &QSlider::sliderReleased, this, &TzGuiDeviceControler::slotZoomSliderReleased);
    connect(theRbLive, &QRadioButton::toggled, this, &TzGuiDeviceControler::slotLiveVideoToggled);
    connect(theRbLCD, &QRadioButton::toggled, this, &TzGuiDeviceControler::slotLCDToggled);
    connect(theRbVideo, &QRadioButton::toggled, this, &TzGuiDeviceControler::slotVideoOutToggled);
    connect(thePbFilterProp, &QPushButton::clicked, this, &TzGuiDeviceControler::slotFilterPropClicked);
    connect(thePbCrossbProp, &QPushButton::clicked, this, &TzGuiDeviceControler::slotCrossbPropClicked);
    connect(thePbOutputProp, &QPushButton::clicked, this, &TzGuiDeviceControler::slotCapturePropClicked);
    // The play button and the live radio button drive the same slot, so a change to either in code
    // can start or stop the stream unless its signals are blocked.
    connect(theTbPlay, &QToolButton::toggled, this, &TzGuiDeviceControler::slotLiveVideoToggled);
    connect(theTbPause, &QToolButton::toggled, this, &TzGuiDeviceControler::slotPauseToggled);
    connect(theTbCaptureVideo, &QToolButton::clicked, this, &TzGuiDeviceControler::slotTakePicture);
    connect(theChBAviCapture, &QCheckBox::toggled, this, &TzGuiDeviceControler::slotAviCaptureToggled);
    connect(thePbCapFile, &QPushButton::clicked, this, &TzGuiDeviceControler::slotAviFileSelect);
    theZoomTimer = new QTimer(this);
    // Single shot, and restarted by each slider move, so a drag ends in one zoom request.
    theZoomTimer->setSingleShot(true);
    theZoomTimer->setInterval(kZoomDelay);
    theBatteryTimer = new QTimer(this);
    theBatteryTimer->setInterval(kBatteryInterval);
    connect(theZoomTimer, &QTimer::timeout, this, &TzGuiDeviceControler::slotZoomTimerElapsed);
    connect(theBatteryTimer, &QTimer::timeout, this, &TzGuiDeviceControler::slotBatteryTimerElapsed);
    connect(theTbCapture, &QToolButton::clicked, this, &TzGuiDeviceControler::slotTakePicture);

    const QSize iconSize(70, 30);
    theCaptureIcon.addFile(QStringLiteral(":/Capture_o.svg"), QSize(), QIcon::Normal);
    theCaptureIcon.addFile(QStringLiteral(":/Capture_d.svg"), QSize(), QIcon::Disabled);
    theTbCapture->setIcon(theCaptureIcon);
    theRecordIcon = recordIcon(QStringLiteral(":/Record.svg"));
    theTbCaptureVideo->setIcon(theRecordIcon);
    QIcon play;
    play.addFile(QStringLiteral(":/PlayL.svg"), QSize(), QIcon::Normal);
    play.addFile(QStringLiteral(":/PlayL_d.svg"), QSize(), QIcon::Disabled);
    theTbPlay->setIcon(play);
    QIcon pause;
    pause.addFile(QStringLiteral(":/PauseL.svg"), QSize(), QIcon::Normal);
    pause.addFile(QStringLiteral(":/PauseL_d.svg"), QSize(), QIcon::Disabled);
    theTbPause->setIcon(pause);
    for (QToolButton* button : {theTbCapture, theTbCaptureVideo, theTbPlay, theTbPause})
        button->setIconSize(iconSize);
    // The form asks for at least 70 x 40, but the icon with its text under it needs more; held at
    // 40 in a short dock, the button would show half of its text.
    theTbCapture->setMinimumSize(theTbCapture->minimumSize().expandedTo(theTbCapture->minimumSizeHint()));

    // Also for the inactive group: the floating camera dock is a window of its own, which is
    // inactive whenever the main window has the focus.
    theLowBatteryPalette = palette();
    theBatteryPalette = palette();
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
        theLowBatteryPalette.setBrush(group, QPalette::Highlight, QColor(QStringLiteral("red")));
        theBatteryPalette.setBrush(group, QPalette::Highlight, QColor(QStringLiteral("green")));
    }

    // The same state that resetControlsWithoutDevice() restores for the battery bar and the
    // capture button.
    thePrBBattery->setValue(0);
    thePrBBattery->setEnabled(false);
    theTbCapture->setEnabled(false);

    // Must come before fillVideoDevices(), which reads it and, when it is null, ends with an empty
    // list and the video button disabled.
    theVideoPreview = theDirector->theVideoPreview;
    fillVideoDevices();
    theLeCapFile->setText(NvAppSettings::theLastAviFile);
}

TzGuiDeviceControler::~TzGuiDeviceControler()
{
    // The driver must stop posting frames to a panel that is going away, and gets its buffer back
    // first.
    theWaitingFrame.reset();
    if (theDevice) {
        disconnect(theDevice, nullptr, this, nullptr);
        // The stream is stopped before the camera is deactivated, and only if it is running.
        if (theLiveOn)
            theDevice->setLiveVideo(false, this, theCvEditor);
        theDevice->activateDevice(false);
    }
}

void TzGuiDeviceControler::setPhotoEditor(NvPhotoEditor* editor)
{
    thePhotoEditor = editor;
}

// May be called again with the same editor, as slotExclusiveCameraAccessFromKernel() does to
// restore the link. The unique connection keeps the slot from running twice per resize. A null
// editor just clears the pointer.
void TzGuiDeviceControler::setCvEditor(NvCvEditor* editor)
{
    theCvEditor = editor;
    if (editor)
        connect(editor, &NvCvEditor::signalCanvasWindowResized, this, &TzGuiDeviceControler::slotCanvasWindowResized,
                Qt::UniqueConnection);
}

// Turns the hot-plug signals on or off as a pair. Connecting is unique, so switching on twice does
// not show each message twice. They are off while someone else holds the camera.
void TzGuiDeviceControler::connectDirector(bool on)
{
    if (on) {
        connect(theDirector, &NvDeviceDirector::signalNewPhotoDeviceConnected, this,
                &TzGuiDeviceControler::slotNewDeviceConnected, Qt::UniqueConnection);
        connect(theDirector, &NvDeviceDirector::signalPhotoDeviceDisconnected, this,
                &TzGuiDeviceControler::slotDeviceDisconnected, Qt::UniqueConnection);
    } else {
        disconnect(theDirector, &NvDeviceDirector::signalNewPhotoDeviceConnected, this,
                   &TzGuiDeviceControler::slotNewDeviceConnected);
        disconnect(theDirector, &NvDeviceDirector::signalPhotoDeviceDisconnected, this,
                   &TzGuiDeviceControler::slotDeviceDisconnected);
    }
}

void TzGuiDeviceControler::fillDeviceList()
{
    theCbDevices->clear();
    // "No device" must stay the first entry: resetControlsWithoutDevice() selects it by index 0.
    // The same translated text is what slotDeviceSelected() compares with.
    theCbDevices->addItem(tr("No device"));
    theCbDevices->addItems(theDirector->getPhotoDeviceNameList());
}

void TzGuiDeviceControler::fillVideoDevices()
{
    theVideoDevices = theVideoPreview ? theVideoPreview->enumerateVideoDevices() : QMap<QString, int>();
    if (theVideoDevices.isEmpty())
        theRbVideo->setEnabled(false);
}

// Ends the session with the current camera, then starts one with the named camera, or none for "No
// device". The order is: disconnect and deactivate the old one, empty the combos and tables,
// activate the new one, read its abilities and settings, connect its signals, and last apply the
// chosen preview mode.
void TzGuiDeviceControler::slotDeviceSelected(const QString& aDevice)
{
    if (theDevice) {
        // Drops every connection from the old camera to this panel first, so none of its signals
        // arrive during the switch. It also keeps the connections made below from doubling when
        // the same camera is selected again.
        disconnect(theDevice, nullptr, this, nullptr);
        if (theDevice->isVideoDevice() || theRbLive->isChecked())
            slotLiveVideoToggled(false);
        // Asked again because the pointer is guarded and the camera may have gone while the stream
        // was being stopped.
        if (theDevice)
            theDevice->activateDevice(false);
    }

    // A name the director cannot resolve to a device ends like "No device" when it yields null.
    theDevice = aDevice == tr("No device") ? nullptr : theDirector->getPhotoDevice(aDevice);
    for (QComboBox* combo : {theCbResolution, theCbVideoRes, theCbFlashMode, theCbFocusMode, theCbISO, theCbQuality})
        combo->clear();
    for (QMap<QString, int>* names : {&theResolutions, &theFlashModes, &theFocusModes, &theISOValues, &theQualityModes})
        names->clear();
    deletePreviewSprite();

    if (!theDevice) {
        resetControlsWithoutDevice();
        return;
    }

    theChBAviCapture->setEnabled(true);
    theTbPlay->setChecked(false);
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // Unchecking the play button above may have run slotLiveVideoToggled(), so the pointer is
    // checked once more before use.
    if (!theDevice || !theDevice->activateDevice(true)) {
        // The wait cursor goes before the message box opens, otherwise it would cover the box too.
        // Each override needs exactly one restore.
        QApplication::restoreOverrideCursor();
        warn(tr("Device activation failed"), tr("Cannot activate device. Check if it was properly installed."));
        // Calls this method again to undo the half-made selection. The inner call deactivates the
        // camera, and with no device it returns early, so it goes no deeper.
        slotDeviceSelected(tr("No device"));
        return;
    }
    theTbCapture->setEnabled(true);
    const bool video = theDevice->isVideoDevice();
    theWsDeviceType->setCurrentWidget(video ? theWsPageVideo : theWsPageStill);
    applyPossibilities(theDevice->getDevicePossibilities());

    theResolutions = theDevice->getResolutionTypes();
    theFlashModes = theDevice->getFlashModes();
    theFocusModes = theDevice->getFocusModes();
    theISOValues = theDevice->getISOValues();
    theQualityModes = theDevice->getQualityModes();
    // The resolution is shown in two combos, one on the still page and one on the video page, so
    // both are filled from one table.
    fillSetting(theCbResolution, theCbVideoRes, theResolutions, theDevice->getResolution());
    fillSetting(theCbFlashMode, nullptr, theFlashModes, theDevice->getFlashMode());
    fillSetting(theCbFocusMode, nullptr, theFocusModes, theDevice->getFocusMode());
    fillSetting(theCbISO, nullptr, theISOValues, theDevice->getISO());
    fillSetting(theCbQuality, nullptr, theQualityModes, theDevice->getQualityMode());

    // Setting up the slider is no zoom request: nothing may reach the camera from it.
    const int range = theDevice->getZoomRange();
    const int zoom = theDevice->getZoom();
    const bool blocked = theSlZoom->blockSignals(true);
    // Zoom is counted in tenths, so 10 means x1. With a range of 40 the slider runs from 10 to 40,
    // with a tick every (40 - 10) / 10 = 3.
    theSlZoom->setMinimum(10);
    theSlZoom->setMaximum(range);
    theSlZoom->setTickInterval((range - 10) / 10);
    // A negative zoom is replaced by 1, which the slider then lifts to its minimum of 10.
    theSlZoom->setValue(zoom < 0 ? 1 : zoom);
    theSlZoom->blockSignals(blocked);

    // Connected only after activation worked, so the failure path above leaves nothing connected.
    connect(theDevice, &NvPhotoDevice::signalPhotoDeviceTransferProgress, this,
            &TzGuiDeviceControler::slotTransferProgress);
    connect(theDevice, &NvPhotoDevice::signalPhotoDeviceTransferComplete, this,
            &TzGuiDeviceControler::slotTransferComplete);
    connect(theDevice, &NvPhotoDevice::signalShutterReleaseReady, this, &TzGuiDeviceControler::slotShutterReleaseReady);
    updateGeometry();

    // The radio buttons kept their state from before, so no toggled() signal will come for the new
    // camera. The matching slot is called by hand. A video device does not start its live stream
    // here, even if the live button is checked.
    if (!theRbLive->isChecked() || video) {
        if (theRbLCD->isChecked())
            slotLCDToggled(true);
        else if (theRbVideo->isChecked())
            slotVideoOutToggled(true);
    } else {
        slotLiveVideoToggled(true);
    }
    if (theDevice)
        theDevice->dummyShot();
    QApplication::restoreOverrideCursor();
}

// Fits the controls to the camera's ability bits. For example, 0x28 is battery (0x8) plus optical
// zoom (0x20): live is unchecked, LCD takes its place, then LCD is missing too and is unchecked,
// so no preview button stays on. The battery timer runs and the slider is enabled.
void TzGuiDeviceControler::applyPossibilities(int possibilities)
{
    if (!(possibilities & kLivePreview)) {
        // Signals are blocked for both buttons, since moving the check mark from live to LCD here
        // must not start or stop anything on the camera.
        const bool liveBlocked = theRbLive->blockSignals(true);
        const bool lcdBlocked = theRbLCD->blockSignals(true);
        uncheck(theRbLive);
        // An active video output keeps its place. Only when it is off does LCD become the choice.
        if (!theRbVideo->isChecked())
            theRbLCD->setChecked(true);
        theRbLive->setEnabled(false);
        theRbLive->blockSignals(liveBlocked);
        theRbLCD->blockSignals(lcdBlocked);
    }
    // Video output needs both a camera that offers it and a video device on the computer to show
    // it.
    if (!(possibilities & kVideoOut) || theVideoDevices.isEmpty()) {
        if (theRbVideo->isChecked()) {
            uncheck(theRbVideo);
            theRbLCD->setChecked(true);
        }
        theRbVideo->setEnabled(false);
    }
    if (!(possibilities & kLCD)) {
        if (theRbLCD->isChecked())
            uncheck(theRbLCD);
        theRbLCD->setEnabled(false);
    }
    if (possibilities & kBattery) {
        theBatteryTimer->start(kBatteryInterval);
        thePrBBattery->setEnabled(true);
        // Reads the level at once; the timer's first tick comes only after 20 seconds.
        slotBatteryTimerElapsed();
    } else {
        theBatteryTimer->stop();
        thePrBBattery->setEnabled(false);
    }
    theSlZoom->setEnabled(possibilities & kOpticalZoom);
}

// Puts the panel into its state without a camera. applyPossibilities() only disables the preview
// buttons, so this is where they are enabled again for the next camera.
void TzGuiDeviceControler::resetControlsWithoutDevice()
{
    const bool blocked = theCbDevices->blockSignals(true);
    theCbDevices->setCurrentIndex(0);
    theCbDevices->blockSignals(blocked);
    theBatteryTimer->stop();
    thePrBBattery->setValue(0);
    thePrBBattery->setEnabled(false);
    theSlZoom->setEnabled(true);
    theRbLive->setEnabled(true);
    theRbLCD->setEnabled(true);
    theTbCapture->setEnabled(false);
    theRbVideo->setEnabled(!theVideoDevices.isEmpty());
    // Done quietly, because toggled() from the play button would call slotLiveVideoToggled() for a
    // camera that is no longer there.
    setCheckedQuietly(theTbPlay, false);
    setCheckedQuietly(theTbPause, false);
    theTbPause->setEnabled(false);
    theTbCaptureVideo->setEnabled(false);
    theChBAviCapture->setChecked(false);
    theChBAviCapture->setEnabled(false);
    theGbCapSettings->setEnabled(true);
    thePbOutputProp->setEnabled(true);
    thePbFilterProp->setEnabled(true);
}

// Fills one or two combos with the names of a setting and shows the current value. The names
// appear in key order, as the map sorts them. With "Auto" = 0 and "On" = 1, a current value of 1
// shows "On", while 7 shows "-". If several names share the value, the last one is shown.
void TzGuiDeviceControler::fillSetting(QComboBox* combo, QComboBox* secondCombo, const QMap<QString, int>& names,
                                       int current)
{
    QString chosen;
    for (auto name = names.cbegin(); name != names.cend(); ++name) {
        combo->addItem(name.key());
        if (secondCombo)
            secondCombo->addItem(name.key());
        if (name.value() == current)
            chosen = name.key();
    }
    // A value the table does not name shows as "-", as an unknown one does.
    if (current == -1 || chosen.isNull())
        chosen = QStringLiteral("-");
    showText(combo, chosen);
    if (secondCombo)
        showText(secondCombo, chosen);
}

// Looks a value up backwards in a table that maps names to values. Names may share a value: with
// "A" and "B" both 3, the result for 3 is "A" when last is false and "B" when it is true. A value
// without a name gives "-".
QString TzGuiDeviceControler::nameOfValue(const QMap<QString, int>& names, int value, bool last)
{
    QString found;
    for (auto name = names.cbegin(); name != names.cend(); ++name) {
        if (name.value() != value)
            continue;
        found = name.key();
        if (!last)
            break;
    }
    return found.isNull() ? QStringLiteral("-") : found;
}

void TzGuiDeviceControler::showText(QComboBox* combo, const QString& text)
{
    int index = combo->findText(text, Qt::MatchExactly | Qt::MatchCaseSensitive);
    // A text that is not listed, such as "-", is added at the end. The next call finds it there,
    // so it is not added twice.
    if (index < 0) {
        combo->addItem(text);
        index = combo->count() - 1;
    }
    combo->setCurrentIndex(index);
}

// Common path for the simple settings: send the chosen value, read back what the camera holds, and
// correct the combo if they differ. If the user picks "400" but the camera stays at 200, the combo
// returns to the name for 200.
void TzGuiDeviceControler::selectSetting(const Setting& setting, const QString& name)
{
    if (!theDevice)
        return;
    const auto entry = setting.names->constFind(name);
    // A name outside the table, such as "-", sends nothing to the camera. The read-back below
    // still restores the real value.
    if (entry != setting.names->constEnd())
        (theDevice->*setting.set)(entry.value());
    // The camera has the last word, so the combo follows its getter and not the user's choice.
    const QString taken = nameOfValue(*setting.names, (theDevice->*setting.get)(), false);
    if (taken != name)
        showText(setting.combo, taken);
}

void TzGuiDeviceControler::slotFlashModeSelected(const QString& aMode)
{
    selectSetting({theCbFlashMode, &theFlashModes, &NvPhotoDevice::setFlashMode, &NvPhotoDevice::getFlashMode}, aMode);
}

void TzGuiDeviceControler::slotFocusModeSelected(const QString& aMode)
{
    selectSetting({theCbFocusMode, &theFocusModes, &NvPhotoDevice::setFocusMode, &NvPhotoDevice::getFocusMode}, aMode);
}

void TzGuiDeviceControler::slotISOSelected(const QString& aISO)
{
    selectSetting({theCbISO, &theISOValues, &NvPhotoDevice::setISO, &NvPhotoDevice::getISO}, aISO);
}

void TzGuiDeviceControler::slotQualitySelected(const QString& aQuality)
{
    if (!theDevice)
        return;
    selectSetting({theCbQuality, &theQualityModes, &NvPhotoDevice::setQualityMode, &NvPhotoDevice::getQualityMode},
                  aQuality);
    // A change of quality can leave the camera with another resolution, so that is read again.
    // slotResolutionSelected() does the reverse. The two do not call each other in circles,
    // because the rereading methods only update combos.
    rereadResolution();
}

void TzGuiDeviceControler::slotResolutionSelected(const QString& aResolution)
{
    if (!theDevice)
        return;
    const auto entry = theResolutions.constFind(aResolution);
    if (entry != theResolutions.constEnd()) {
        // Only a video device with its play button on needs the restart. Otherwise the resolution
        // is simply set.
        if (theDevice->isVideoDevice() && theTbPlay->isChecked()) {
            // The camera restarts its stream in the new size; the first frame of that size
            // announces the change to the canvas tools.
            const QSize before = theDevice->getImageSize();
            // The stream is stopped around the change. The old size was read before this and the
            // new one is read after the restart, so the pair describes the whole change.
            theDevice->setLiveVideo(false, this, theCvEditor);
            theDevice->setResolution(entry.value());
            theDevice->setLiveVideo(true, this, theCvEditor);
            theOldRes = before;
            theNewRes = theDevice->getImageSize();
        } else {
            theDevice->setResolution(entry.value());
        }
    }
    // Both combos show what the camera took, also the one that was not used.
    const QString taken = nameOfValue(theResolutions, theDevice->getResolution(), false);
    showText(theCbResolution, taken);
    showText(theCbVideoRes, taken);
    rereadQuality();
}

void TzGuiDeviceControler::rereadResolution()
{
    if (!theDevice)
        return;
    const QString taken = nameOfValue(theResolutions, theDevice->getResolution(), false);
    // Leaves the combos alone when the camera kept its resolution.
    if (taken == theCbResolution->currentText())
        return;
    showText(theCbResolution, taken);
    showText(theCbVideoRes, taken);
}

void TzGuiDeviceControler::rereadQuality()
{
    if (!theDevice)
        return;
    const QString taken = nameOfValue(theQualityModes, theDevice->getQualityMode(), false);
    if (taken != theCbQuality->currentText())
        showText(theCbQuality, taken);
}

// Opens the camera's own settings dialog and then shows the resolution that came out of it in the
// video combo. A false result is reported as a device without such settings.
void TzGuiDeviceControler::slotCapturePropClicked()
{
    if (!theDevice)
        return;
    if (!theDevice->execCapturePropertyDialog(this)) {
        warn(tr("Output settings failed"), tr("The device does not provide output settings."));
        return;
    }
    // The camera may have been unplugged while the dialog was open, so the guarded pointer is
    // checked again.
    if (theDevice)
        showText(theCbVideoRes, nameOfValue(theResolutions, theDevice->getResolution(), true));
}

// Needs an active camera, which its callers check first. The camera counts in tenths: 25 gives
// 2.5, and 20 gives 2 without a trailing zero.
QString TzGuiDeviceControler::zoomText() const
{
    return tr("Zoom: x") + QString::number(theDevice->getZoom() / 10.0, 'g', 6);
}

void TzGuiDeviceControler::slotZoomSliderPressed()
{
    if (!theDevice)
        return;
    // Removes an earlier read-out first. Otherwise its items would stay in the scene with no
    // pointer left to delete them.
    deleteZoomReadout();
    const QString text = zoomText();
    theZoomShadow = thePreviewCanvas->addSimpleText(text);
    theZoomShadow->setPos(5, 220);
    theZoomShadow->setZValue(0);
    // The white text lies one pixel right of and below the dark copy, and above it in z-order, so
    // it stays readable on a bright picture.
    theZoomText = thePreviewCanvas->addSimpleText(text);
    theZoomText->setBrush(QColor(QStringLiteral("white")));
    theZoomText->setPos(6, 221);
    theZoomText->setZValue(1);
    thePreviewCanvas->update();
}

// Only notes the value and restarts the timer. A drag over 12, 15 and 18 with less than 300 ms
// between the steps sends the camera a single request, for 18.
void TzGuiDeviceControler::slotZoomChanged(int aZoom)
{
    if (!theDevice)
        return;
    thePendingZoom = aZoom;
    theZoomTimer->start(kZoomDelay);
}

void TzGuiDeviceControler::slotZoomTimerElapsed()
{
    if (!theDevice)
        return;
    theDevice->setZoom(thePendingZoom);
    // Setting the zoom may end with the camera gone, and zoomText() needs it.
    if (!theDevice)
        return;
    const QString text = zoomText();
    // The read-out exists only while the slider is held. It is missing after a quick release, or
    // when the value was changed without pressing the handle.
    if (theZoomShadow)
        theZoomShadow->setText(text);
    if (theZoomText)
        theZoomText->setText(text);
}

// Leaves the timer running, so the last position still reaches the camera after the slider is let
// go.
void TzGuiDeviceControler::slotZoomSliderReleased()
{
    deleteZoomReadout();
    thePreviewCanvas->update();
}

// Deleting an item also takes it out of the scene. The pointers are cleared because the timer slot
// tests them and this method may run again with nothing shown.
void TzGuiDeviceControler::deleteZoomReadout()
{
    delete theZoomShadow;
    theZoomShadow = nullptr;
    delete theZoomText;
    theZoomText = nullptr;
}

void TzGuiDeviceControler::deletePreviewSprite()
{
    if (!thePreviewSprite)
        return;
    delete thePreviewSprite;
    thePreviewSprite = nullptr;
    thePreviewCanvas->update();
}

void TzGuiDeviceControler::slotBatteryTimerElapsed()
{
    if (!theDevice)
        return;
    const int level = theDevice->getBatteryStatus();
    // A negative level means there is no reading. The bar is greyed, but the timer goes on, so a
    // later good reading enables it again.
    if (level < 0) {
        thePrBBattery->setEnabled(false);
        return;
    }
    thePrBBattery->setEnabled(true);
    thePrBBattery->setPalette(level > kLowBattery ? theBatteryPalette : theLowBatteryPalette);
    // QProgressBar ignores a value above its maximum and keeps the old one. With a maximum of 100,
    // a reading of 110 would leave the bar unchanged, so it is cut to 100.
    thePrBBattery->setValue(qMin(level, thePrBBattery->maximum()));
}

void TzGuiDeviceControler::slotLCDToggled(bool aToggled)
{
    if (!theDevice)
        return;
    if (!aToggled)
        deletePreviewSprite();
    // The camera is switched only when its state differs, so the direct call from
    // slotDeviceSelected() costs nothing if the LCD is already on.
    if (theDevice->isLCDOn() != aToggled)
        theDevice->switchLCD(aToggled);
}

// Starts or stops the picture from the first video device, in name order, inside the preview view.
// The camera itself is switched only if one is active, so the computer's side can be stopped
// without it.
void TzGuiDeviceControler::slotVideoOutToggled(bool aToggled)
{
    if (theVideoDevices.isEmpty())
        return;
    if (theVideoPreview)
        theVideoPreview->startVideo(theVideoDevices.first(), aToggled, thePreviewView);
    if (!aToggled)
        deletePreviewSprite();
    if (theDevice)
        theDevice->switchVideo(aToggled);
}

void TzGuiDeviceControler::slotCanvasWindowResized(int aWidth, int aHeight)
{
    // The camera is told the new size only when both an editor and a camera are present.
    if (theCvEditor && theDevice)
        theDevice->canvasWindowResized(aWidth, aHeight);
}

void TzGuiDeviceControler::slotRefreshDevices()
{
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // The camera is released before the director rebuilds its devices, so the panel holds none of
    // them during the refresh.
    slotDeviceSelected(tr("No device"));
    theCbDevices->clear();
    theCbDevices->addItem(tr("No device"));
    theDirector->refreshAllPhotoDevices();
    theCbDevices->addItems(theDirector->getPhotoDeviceNameList());
    theCbDevices->updateGeometry();
    // Video devices may have changed as well. If none is left, the video button is disabled.
    fillVideoDevices();
    QApplication::restoreOverrideCursor();
}

void TzGuiDeviceControler::slotNewDeviceConnected()
{
    // Comes before the message box, because the box runs an event loop in which timers and signals
    // still reach this panel.
    dropLostDevice();
    warn(tr("New connection"), tr("New device was connected. As it can affects other devices, \nno device will be "
                                  "active. You should select an active device again."));
    fillDeviceList();
    // Called after the list is refilled, so that index 0 is "No device" again when the controls
    // are reset.
    slotDeviceSelected(tr("No device"));
}

// The device pointer is left unnamed on purpose: the object may already be deleted, so only the
// name is used.
void TzGuiDeviceControler::slotDeviceDisconnected(NvPhotoDevice*, const QString& aDeviceName)
{
    // The director has deleted the facades of the camera's driver already, the active one among
    // them when it was of that driver: the guarded pointer is null then.
    dropLostDevice();
    warn(tr("Connection lost"), tr("Device '") + aDeviceName +
                                    tr("' was disconnected.\nAs it can affects other devices, no device will be "
                                       "active.\nYou should select an active device again."));
    fillDeviceList();
    slotDeviceSelected(tr("No device"));
}

// Hands the camera to another part of the program and takes it back. theCameraHolder is this panel
// while nobody else has it. If A holds it, a request from B is ignored and so is a release by B;
// only A's release gives the panel its controls back. The requester is only compared, never used
// as an object.
void TzGuiDeviceControler::slotExclusiveCameraAccessFromKernel(void* aRequester, bool anAccess)
{
    if (aRequester == this)
        return;
    if (anAccess) {
        if (theCameraHolder != this)
            return;
        // The camera is let go first, while the panel is still fully connected. Only then are the
        // links cut and the panel disabled.
        slotDeviceSelected(tr("No device"));
        connectDirector(false);
        if (theCvEditor)
            disconnect(theCvEditor, &NvCvEditor::signalCanvasWindowResized, this,
                       &TzGuiDeviceControler::slotCanvasWindowResized);
        setEnabled(false);
        theCameraHolder = aRequester;
    } else {
        if (theCameraHolder != aRequester)
            return;
        connectDirector(true);
        // Passing the same editor again restores the resize connection that was cut when access
        // was given away.
        setCvEditor(theCvEditor);
        setEnabled(true);
        theCameraHolder = this;
    }
}

// Runs while the rest of the program still exists, so the camera is released before the teardown.
// Stopping the timers keeps late zoom or battery calls from coming in afterwards.
void TzGuiDeviceControler::slotAppAboutToClose()
{
    if (theDevice)
        slotDeviceSelected(tr("No device"));
    deletePreviewSprite();
    deleteZoomReadout();
    theZoomTimer->stop();
    theBatteryTimer->stop();
}

void TzGuiDeviceControler::warn(const QString& title, const QString& text)
{
    // Blocks the caller until the user answers, but events go on being handled. Callers therefore
    // settle their state first or check the camera again afterwards.
    QMessageBox::warning(this, title, text);
}
