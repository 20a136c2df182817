/*
 * Clicks the buttons of the colour correction panel, and of the selector panel where eye-droppers
 * compete, then reads the outcome from the stored parameters, the undo stack, the pipe's stop
 * position and the viewport cursor. One canvas, undo stack, tool box and set of tools serve all
 * tests, so the setup and teardown around each test put image, frame, zoom, cursor, filters and
 * stack back. Most change tests drop a filter, note the stack count, click and compare what was
 * added. A pick leaves frames in the pipe's input queue, which a test has to take or drop so that
 * later ones do not meet them.
 */
#include <QCheckBox>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

#include "ColorPanelCanvas.h"
#include "FilterPluginKit.h"
#include "NvFilterCommands.h"
#include "NvKernelObjectData.h"
#include "TzGuiImageFilter.h"

namespace {
const int kCorrection = 2001;
const int kSelector = 2009;

// The gamma that a line position stands for (32767 is gamma 1).
double gammaAt(int position)
{
    // Position 40958 gives 1 + 2 * 8191 / 32767, about 1.49995: a gamma of 1.5 that went through
    // the line comes back slightly smaller. Position 0 gives 0 here, so callers treat the left end
    // separately.
    return position >= 32767 ? 1.0 + 2.0 * (position - 32767) / 32767.0 : position / 32767.0;
}
} // namespace

// The colour correction panel in the filter pipe panel, loaded from the plug-in: what it shows of
// the filter's parameters, what it writes back through the undo stack, the automatic white
// balance and the eye-dropper on a canvas view.
class tst_NvGuiColorAdjust : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    // Qt Test runs init() and cleanup() around each data row, not just around each test function,
    // so rows do not see each other's filters or commands.
    void init();
    void cleanup();
    void resetRestoresNeutralValues();
    void controlChangeIsOneCommand();
    void animatedChangeBecomesKeyframe();
    void gammaShowsAsLinePosition_data();
    void gammaShowsAsLinePosition();
    void whiteBalanceMirrorsTheBrightestPixel_data();
    void whiteBalanceMirrorsTheBrightestPixel();
    void whiteBalanceWithoutImageDoesNothing();
    void eyeDropperStopsPipeAndPicks();
    void pickMapsThroughZoomAndRegion_data();
    void pickMapsThroughZoomAndRegion();
    void eyeDropperWithoutCanvasViewStaysOff();
    void eyeDropperWithoutImagePushesNothing();
    void panelDestroyedWhilePickingRestoresPipeAndCursor();
    void removedFilterEndsItsPick_data();
    void removedFilterEndsItsPick();
    void secondEyeDropperSwitchesTheFirstOff_data();
    void secondEyeDropperSwitchesTheFirstOff();

private:
    QWidget* createFilter(int position, int& index)
    {
        // index is an output: it receives the object index under which stored() and changeStored()
        // reach the new filter's parameters. The result is the panel, which the tests check for
        // null before they use it.
        return FilterPluginKit::dropFilter(tools.value(kCorrection), toolBox, position, index);
    }
    TzGuiImageFilter* host(int index) const { return tools.value(kCorrection)->getFilterGui(index); }
    QVariant stored(int index, const char* name, qint64 frame = 0) const
    {
        // The frame matters once the filter is animated; the other tests read at frame 0, where
        // init() puts the current frame.
        return FilterPluginKit::storedValue(kCorrection, index, name, frame);
    }
    void changeStored(int index, const QVariantMap& values)
    {
        // QVERIFY leaves the enclosing function with a plain return, so this helper has to be
        // void. The change goes through the undo stack, so take a command count after this call,
        // not before it.
        QVERIFY(FilterPluginKit::setParams(kCorrection, index, values, stack));
    }
    // Counts change commands from stack position from onwards; insertions and other commands are
    // not what the tests want to count here.
    int changeCommands(int from) const { return FilterPluginKit::changeCommands(stack, from); }
    // Switches on the named eye-dropper of a colour panel; the selector's source eye-dropper needs
    // the automatic threshold off.
    static void switchOn(QWidget* panel, const QString& eye)
    {
        // On a panel without this check box findChild gives null and the step is skipped, so one
        // helper serves both panel types. Unchecking may itself add commands, which is why the
        // tests note their counts after switchOn().
        if (auto* automatic = panel->findChild<QCheckBox*>("theChbAutoThresh"))
            automatic->setChecked(false);
        QTest::mouseClick(panel->findChild<QToolButton*>(eye), Qt::LeftButton);
    }

    // These three live from initTestCase() to cleanupTestCase() and are shared by all tests;
    // cleanup() empties the stack and takes the filters out of the box.
    QToolBox* toolBox = nullptr;
    QUndoStack* stack = nullptr;
    ColorPanelCanvas* canvas = nullptr;
    // Keyed by object type, kCorrection or kSelector.
    QMap<int, NvFilterManipulator*> tools;
    // The process-wide instance: borrowed, never deleted here.
    NvTZKernelData* kernelData = nullptr;
};

void tst_NvGuiColorAdjust::initTestCase()
{
    kernelData = NvTZKernelData::getInstance();
    // Frames pushed by the eye-dropper stay in the input queue, where the tests read them.
    QVERIFY(ColorPanelCanvas::holdPushedFrames());
    toolBox = new QToolBox;
    stack = new QUndoStack;
    canvas = new ColorPanelCanvas;
    tools = FilterPluginKit::makeTools(COLORTOOLS_PLUGIN, toolBox, stack, this);
    // QMap returns its keys in ascending order, so the list can be compared directly: 2001 comes
    // before 2009.
    QCOMPARE(tools.keys(), QList<int>({kCorrection, kSelector}));
    // Both tools point at the same view, which is what makes their eye-droppers compete for one
    // viewport. std::as_const keeps the loop from detaching the map.
    for (NvFilterManipulator* tool : std::as_const(tools))
        tool->setCvEditor(&canvas->view);
}

void tst_NvGuiColorAdjust::cleanupTestCase()
{
    delete stack;
    delete toolBox;
    delete canvas;
    NvImageFilterPipe* pipe = kernelData->filterPipe;
    // Takes the front filter until position 0 is empty, so no count has to be kept while the pipe
    // shrinks.
    while (NvImageFilter* filter = pipe->getFilter(0))
        pipe->deleteFilter(filter);
    kernelData->clearObjects(true);
    kernelData->setImage(nullptr);
}

void tst_NvGuiColorAdjust::init()
{
    kernelData->currentFrame = 0;
    kernelData->previewStyle = PREVIEW_OFF;
    // A uniform grey image has no hue, so any colour a test finds comes from pixels it set itself.
    ColorPanelCanvas::setCurrentImage(ColorPanelCanvas::documentImage(16, 16, QColor(40, 40, 40)));
    canvas->view.setWorldMatrix(QTransform());
    // A known cursor that differs from the eye-dropper's bitmap: the tests recognise the end of a
    // pick by the cross coming back.
    canvas->view.viewport()->setCursor(Qt::CrossCursor);
}

void tst_NvGuiColorAdjust::cleanup()
{
    FilterPluginKit::removeFilters(tools, toolBox);
    // Cleared after the filters are gone, so that commands left by the removal disappear as well.
    stack->clear();
    // -1 means that the pipe runs through without stopping; a value left by a failed test would
    // carry over into the next one.
    kernelData->filterPipe->stopPosition = -1;
}

void tst_NvGuiColorAdjust::resetRestoresNeutralValues()
{
    int index = -1;
    QWidget* panel = createFilter(0, index);
    QVERIFY(panel);
    // Each value is away from neutral, so every comparison after the reset shows a real change.
    changeStored(index, {{"VGamma", 0.4}, {"SGamma", 2.5}, {"TargR", 30000}, {"TargG", 50000}, {"TargB", 65535}});
    QSignalSpy adjusted(panel, SIGNAL(signalColorAdjust()));
    const int before = stack->count();

    QTest::mouseClick(panel->findChild<QPushButton*>("thePbReset"), Qt::LeftButton);

    // Several widgets change in one reset, yet the panel announces it once and writes one command.
    // A signal per widget would fill the undo stack with half-reset states.
    QCOMPARE(adjusted.count(), 1);
    QCOMPARE(changeCommands(before), 1);
    QCOMPARE(stored(index, "VGamma").toDouble(), 1.0);
    QCOMPARE(stored(index, "SGamma").toDouble(), 1.0);
    // The balance marker in the centre: a white target.
    QCOMPARE(stored(index, "TargR").toInt(), 65535);
    // Targets are 16-bit, so 65535 in all three channels is full white.
    QCOMPARE(stored(index, "TargG").toInt(), 65535);
    QCOMPARE(stored(index, "TargB").toInt(), 65535);
    QCOMPARE(stored(index, "AutoC").toBool(), false);
}

void tst_NvGuiColorAdjust::controlChangeIsOneCommand()
{
    int index = -1;
    QWidget* panel = createFilter(0, index);
    QVERIFY(panel);
    // Stored as off before the click, so that a panel writing its own idea of "Enabled" would be
    // noticed. The count is taken afterwards to leave this command out.
    changeStored(index, {{"Enabled", 0}});
    const int before = stack->count();

    QTest::mouseClick(panel->findChild<QToolButton*>("theTbAutoContrast"), Qt::LeftButton);

    QCOMPARE(stack->count(), before + 1);
    // Commands are numbered from 0, so the old count is the index of the one just added.
    QCOMPARE(stack->command(before)->text(), QStringLiteral("Change object"));
    QCOMPARE(stored(index, "AutoC").toBool(), true);
    // "Enabled" belongs to the host's switch: the panel leaves it alone.
    QCOMPARE(stored(index, "Enabled").toInt(), 0);
    // Undo moves the stack's index but keeps the command for redo; the count stays as it was.
    stack->undo();
    QCOMPARE(stored(index, "AutoC").toBool(), false);
    // Undo shows the old state without writing it back.
    QCOMPARE(panel->findChild<QToolButton*>("theTbAutoContrast")->isChecked(), false);
    QCOMPARE(stack->count(), before + 1);
}

void tst_NvGuiColorAdjust::animatedChangeBecomesKeyframe()
{
    int index = -1;
    QWidget* panel = createFilter(0, index);
    QVERIFY(panel);
    // With animation on, a change is stored at the current frame instead of replacing one fixed
    // value; frame 7 is set before the click because the click is what writes.
    stack->push(new CmdSwitchAnimation(kCorrection, index, true));
    kernelData->currentFrame = 7;

    QTest::mouseClick(panel->findChild<QToolButton*>("theTbAutoSaturation"), Qt::LeftButton);

    const NvKernelObjectData* data = kernelData->getObject(kCorrection, index);
    const QList<NvParamKeyframe>& keyframes = data->getAnimationKeyframes(6);
    // last() needs a non-empty list, so this check has to come first.
    QVERIFY(!keyframes.isEmpty());
    QCOMPARE(keyframes.last().getFrame(), qint64(7));
    QCOMPARE(stored(index, "AutoS", 7).toBool(), true);
    // The click must not spread keyframes over parameters it did not touch: this list still holds
    // a single one.
    QCOMPARE(data->getAnimationKeyframes(0).size(), 1);
}

void tst_NvGuiColorAdjust::gammaShowsAsLinePosition_data()
{
    QTest::addColumn<double>("gamma");
    QTest::addColumn<int>("position");
    // 32767 + 0.5 * 32767 / 2 = 40958.75, cut to 40958. Likewise 0.5 * 32767 = 16383.5 becomes
    // 16383.
    QTest::newRow("1.5 truncated") << 1.5 << 40958;
    QTest::newRow("neutral") << 1.0 << 32767;
    QTest::newRow("half") << 0.5 << 16383;
    // Half the smallest gamma of 0.001, so it is held at the left end; 7.0 below lies past the
    // line's maximum of about 3 and is held at the right end.
    QTest::newRow("below the left end") << 0.0005 << 0;
    QTest::newRow("beyond the right end") << 7.0 << 65535;
}

// The position shows in what the panel writes back at the next change.
void tst_NvGuiColorAdjust::gammaShowsAsLinePosition()
{
    QFETCH(double, gamma);
    QFETCH(int, position);
    int index = -1;
    QWidget* panel = createFilter(0, index);
    QVERIFY(panel);
    changeStored(index, {{"VGamma", gamma}, {"SGamma", gamma}});
    // No undone command lies beyond the index, so the count minus one is the newest command.
    QCOMPARE(stack->count(), stack->index());
    const int shown = stack->count();
    QCOMPARE(changeCommands(shown - 1), 1);

    // Any control would do: a change writes back all the panel's values, and with them the gammas
    // as the lines hold them.
    QTest::mouseClick(panel->findChild<QToolButton*>("theTbAutoContrast"), Qt::LeftButton);

    QCOMPARE(stack->count(), shown + 1);
    // A stored 0.5 was shown at 16383 and returns as 16383 / 32767, about 0.49998. The left end
    // returns the minimum of 0.001, where gammaAt(0) would give 0.
    QCOMPARE(stored(index, "VGamma").toDouble(), position == 0 ? 0.001 : gammaAt(position));
    QCOMPARE(stored(index, "SGamma").toDouble(), position == 0 ? 0.001 : gammaAt(position));
}

void tst_NvGuiColorAdjust::whiteBalanceMirrorsTheBrightestPixel_data()
{
    QTest::addColumn<QColor>("brightest");
    QTest::newRow("warm") << QColor(255, 220, 170);
    // The primaries are the hard cases: their mirror image falls outside the range that LUV can
    // hold, and a value that wrapped round would give a quite different hue.
    QTest::newRow("pure red") << QColor(255, 0, 0);
    QTest::newRow("pure blue") << QColor(0, 0, 255);
    QTest::newRow("white") << QColor(255, 255, 255);
}

// The target lies across white from the brightest pixel; a saturated pixel gives the opposite
// hue at the edge of the LUV range, not a wrapped one.
void tst_NvGuiColorAdjust::whiteBalanceMirrorsTheBrightestPixel()
{
    QFETCH(QColor, brightest);
    // A dark grey background with one bright pixel off the centre, so the balance can only come
    // from finding that pixel.
    NvImage* image = ColorPanelCanvas::documentImage(8, 8, QColor(20, 20, 20));
    ColorPanelCanvas::setPixel(image, 5, 3, brightest);
    ColorPanelCanvas::setCurrentImage(image);
    int index = -1;
    QWidget* panel = createFilter(0, index);
    QVERIFY(panel);
    const int before = stack->count();

    QTest::mouseClick(panel->findChild<QToolButton*>("theTbAutoWB"), Qt::LeftButton);

    QCOMPARE(changeCommands(before), 1);
    // The 16-bit targets are compared by order rather than by exact value, since the way through
    // LUV rounds. The 512 allowed for white is two steps of an 8-bit channel (2 * 256).
    const int red = stored(index, "TargR").toInt();
    const int green = stored(index, "TargG").toInt();
    const int blue = stored(index, "TargB").toInt();
    const QString tag = QTest::currentDataTag();
    if (tag == "warm") {
        QVERIFY(blue > red);
    } else if (tag == "pure red") {
        // The opposite of red is not an even cyan here: green and blue both exceed red, and blue
        // is the largest.
        QVERIFY2(red < green && red < blue, qPrintable(QStringLiteral("%1 %2 %3").arg(red).arg(green).arg(blue)));
    } else if (tag == "pure blue") {
        QVERIFY2(blue < red && blue < green, qPrintable(QStringLiteral("%1 %2 %3").arg(red).arg(green).arg(blue)));
    } else {
        // White stays (nearly) white: only the LUV round trip's rounding is left.
        QVERIFY(qAbs(red - green) <= 512 && qAbs(green - blue) <= 512 && qAbs(red - blue) <= 512);
    }
    // The marker stands on the right half: the right colour is the target's hue.
    auto* right = panel->findChild<QToolButton*>("theCCBRightColor");
    // Read through the property system, so the test needs no type from the plug-in.
    const QColor rightColour = right->property("color").value<QColor>();
    // The shift by 8 brings 16-bit targets down to QColor's 0 to 255. Only hues are compared, as
    // the button shows a pure colour. White is left out: a grey has no hue (hsvHue() is -1), and
    // rounding leftovers would give a random one.
    if (tag != "white")
        QCOMPARE(rightColour.hsvHue(), QColor(red >> 8, green >> 8, blue >> 8).hsvHue());
}

void tst_NvGuiColorAdjust::whiteBalanceWithoutImageDoesNothing()
{
    int index = -1;
    QWidget* panel = createFilter(0, index);
    QVERIFY(panel);
    // Removed after the panel exists, so it is the click itself that meets the missing image.
    kernelData->setImage(nullptr);
    QSignalSpy adjusted(panel, SIGNAL(signalColorAdjust()));
    const int before = stack->count();

    QTest::mouseClick(panel->findChild<QToolButton*>("theTbAutoWB"), Qt::LeftButton);

    // Neither a signal nor a command: an empty change would otherwise cost the user an undo step.
    QCOMPARE(adjusted.count(), 0);
    QCOMPARE(stack->count(), before);
}

void tst_NvGuiColorAdjust::eyeDropperStopsPipeAndPicks()
{
    NvImage* image = ColorPanelCanvas::documentImage(16, 16, QColor(40, 40, 40));
    ColorPanelCanvas::setPixel(image, 2, 2, QColor(0, 200, 0));
    ColorPanelCanvas::setCurrentImage(image);
    kernelData->currentFrame = 3;
    // Another filter in front: the pipe stops at the panel's own position.
    QVERIFY(tools.value(kSelector)->createFilter(0));
    int index = -1;
    QWidget* panel = createFilter(1, index);
    QVERIFY(panel);
    // The correction was dropped at 1, behind the selector, so a stop at 1 cannot be mistaken for
    // a fixed stop at the front.
    QCOMPARE(kernelData->filterPipe->getFilterPosition(kernelData->filterPipe->getFilter(1)), 1);
    auto* eye = panel->findChild<QToolButton*>("theTbSrcEye");
    auto* autoContrast = panel->findChild<QToolButton*>("theTbAutoContrast");
    // Gives the reset something visible to undo: the button is on before the eye-dropper starts.
    // The spy and the count follow this click, so they see the pick alone.
    QTest::mouseClick(autoContrast, Qt::LeftButton);
    QSignalSpy adjusted(panel, SIGNAL(signalColorAdjust()));
    const int before = stack->count();

    QTest::mouseClick(eye, Qt::LeftButton);

    QVERIFY(eye->isChecked());
    QCOMPARE(kernelData->filterPipe->stopPosition.load(), 1);
    QWidget* viewport = canvas->view.viewport();
    QCOMPARE(viewport->cursor().shape(), Qt::BitmapCursor);
    // The hot spot is the pixel of the bitmap that points; if it moved, the sampled point would no
    // longer be the one the user aims at.
    QCOMPARE(viewport->cursor().hotSpot(), QPoint(7, 24));
    // Switching on reset the widgets: the automatic button went off, announced once.
    QVERIFY(!autoContrast->isChecked());
    QCOMPARE(adjusted.count(), 1);
    qint64 frame = -1;
    bool parameterChange = false;
    // The caller owns the frame taken from the queue and deletes it below. The byte compared is at
    // row 2 * step, column 2 * 3 channels, plus 1 for green, where the 200 was set.
    NvImage* pushed = ColorPanelCanvas::takePushedFrame(frame, parameterChange);
    QVERIFY(pushed);
    QCOMPARE(frame, qint64(3));
    QVERIFY(parameterChange);
    // In the pipe's channel order: red first.
    QCOMPARE(int(pushed->data[2 * pushed->step + 2 * 3 + 1]), 200);
    QCOMPARE(pushed->width, 16);
    delete pushed;

    // Held as a pointer and read again after each mouse event, since the button follows the pick
    // live.
    auto* right = panel->findChild<QToolButton*>("theCCBRightColor");
    // Outside the image: black, whose pure colour is white.
    canvas->press(QPoint(60, 60));
    QCOMPARE(right->property("color").value<QColor>(), QColor(255, 255, 255));
    // Mostly green under the 5 x 5 window.
    canvas->move(QPoint(2, 2));
    // Around (2, 2) the window covers 0 to 4 both ways: 24 grey pixels without hue and the green
    // one, so the pure colour is full green.
    QCOMPARE(right->property("color").value<QColor>(), QColor(0, 255, 0));
    // Press and move only preview the colour; the count still stands at the one signal from
    // switching on.
    QCOMPARE(adjusted.count(), 1);

    // The release commits the colour, switches the button off and lets the pipe run through again.
    canvas->release(QPoint(2, 2));

    QVERIFY(!eye->isChecked());
    QCOMPARE(kernelData->filterPipe->stopPosition.load(), -1);
    QCOMPARE(viewport->cursor().shape(), Qt::CrossCursor);
    QCOMPARE(adjusted.count(), 2);
    // One command for the reset at the start, one for the release.
    QCOMPARE(changeCommands(before), 2);
    // Off again: the canvas has its events back.
    canvas->press(QPoint(60, 60));
    // A pick still running would have turned the button white, as the press at the same point did
    // before.
    QCOMPARE(right->property("color").value<QColor>(), QColor(0, 255, 0));
}

void tst_NvGuiColorAdjust::pickMapsThroughZoomAndRegion_data()
{
    QTest::addColumn<double>("zoom");
    QTest::addColumn<QRect>("region");
    QTest::addColumn<int>("style");
    QTest::addColumn<QPoint>("viewportPos");
    // Every row has to end at image point (9, 6).
    QTest::newRow("zoom 1") << 1.0 << QRect() << int(PREVIEW_OFF) << QPoint(9, 6);
    // (37, 25) / 4 = (9.25, 6.25), which falls in pixel (9, 6).
    QTest::newRow("zoom 4") << 4.0 << QRect() << int(PREVIEW_OFF) << QPoint(37, 25);
    // The view shows only the region, so its origin is added: (5, 4) + (4, 2) = (9, 6).
    QTest::newRow("region, current image") << 1.0 << QRect(4, 2, 10, 10) << int(PREVIEW_OFF) << QPoint(5, 4);
    // The same region, but the processed image is sampled without the offset.
    QTest::newRow("processed image") << 1.0 << QRect(4, 2, 10, 10) << int(PREVIEW_ON) << QPoint(9, 6);
}

// A canvas point samples the processed image there and the current image at the point plus the
// region's origin; the red pixel sits at (9, 6) of both images.
void tst_NvGuiColorAdjust::pickMapsThroughZoomAndRegion()
{
    QFETCH(double, zoom);
    QFETCH(QRect, region);
    QFETCH(int, style);
    QFETCH(QPoint, viewportPos);
    NvImage* image = ColorPanelCanvas::documentImage(16, 16, QColor(0, 0, 255));
    // The red block spans x 7 to 11 and y 4 to 8, exactly the 5 x 5 window around (9, 6). A
    // mapping that is one pixel off would take in blue and miss the pure red.
    for (int y = 4; y <= 8; ++y)
        for (int x = 7; x <= 11; ++x)
            ColorPanelCanvas::setPixel(image, x, y, QColor(255, 0, 0));
    // Copied before the region is set, so the processed image carries none.
    NvImage* processed = new NvImage(*image);
    if (!region.isNull())
        image->setQRoi(region);
    ColorPanelCanvas::setCurrentImage(image);
    kernelData->setImageSegmented(processed);
    // Chooses which of the two images the pick samples.
    kernelData->previewStyle = PreviewStyle(style);
    canvas->view.setWorldMatrix(QTransform::fromScale(zoom, zoom));
    int index = -1;
    QWidget* panel = createFilter(0, index);
    QVERIFY(panel);
    QTest::mouseClick(panel->findChild<QToolButton*>("theTbSrcEye"), Qt::LeftButton);
    // Switching on has queued a frame that this test does not read.
    ColorPanelCanvas::dropPushedFrame();

    canvas->press(viewportPos);

    QCOMPARE(panel->findChild<QToolButton*>("theCCBRightColor")->property("color").value<QColor>(), QColor(255, 0, 0));
    canvas->release(viewportPos);
    // init() does not reset the processed image, so it is taken back here.
    kernelData->setImageSegmented(nullptr);
}

void tst_NvGuiColorAdjust::eyeDropperWithoutCanvasViewStaysOff()
{
    NvFilterManipulator* tool = tools.value(kCorrection);
    // The panel has to be created while the tool has no view. The tool gets it back directly
    // afterwards, ahead of the checks that may leave the test, because later tests share the tool.
    tool->setCvEditor(nullptr);
    int index = -1;
    QWidget* panel = createFilter(0, index);
    tool->setCvEditor(&canvas->view);
    QVERIFY(panel);
    auto* eye = panel->findChild<QToolButton*>("theTbSrcEye");

    QTest::mouseClick(eye, Qt::LeftButton);

    // The click leaves no half-started pick: button off, no stop set, cursor untouched.
    QVERIFY(!eye->isChecked());
    QCOMPARE(kernelData->filterPipe->stopPosition.load(), -1);
    QCOMPARE(canvas->view.viewport()->cursor().shape(), Qt::CrossCursor);
}

void tst_NvGuiColorAdjust::eyeDropperWithoutImagePushesNothing()
{
    int index = -1;
    QWidget* panel = createFilter(0, index);
    QVERIFY(panel);
    auto* eye = panel->findChild<QToolButton*>("theTbSrcEye");
    kernelData->setImage(nullptr);
    kernelData->currentFrame = 4;
    QTest::mouseClick(eye, Qt::LeftButton);
    QVERIFY(eye->isChecked());
    // The pick starts even without an image and stops the pipe at 0, the panel's position; 0 is a
    // real stop, unlike -1.
    QCOMPARE(kernelData->filterPipe->stopPosition.load(), 0);
    // A second click on the same button ends the pick without choosing a colour.
    QTest::mouseClick(eye, Qt::LeftButton);
    QCOMPARE(kernelData->filterPipe->stopPosition.load(), -1);

    // The next frame in the queue is the one of the second pick, with an image.
    ColorPanelCanvas::setCurrentImage(ColorPanelCanvas::documentImage(4, 4, QColor(1, 2, 3)));
    // A different frame number tells the two picks apart: had the first queued anything, frame 4
    // would come out here instead of 9.
    kernelData->currentFrame = 9;
    QTest::mouseClick(eye, Qt::LeftButton);
    qint64 frame = -1;
    bool parameterChange = false;
    delete ColorPanelCanvas::takePushedFrame(frame, parameterChange);
    QCOMPARE(frame, qint64(9));
    // Ends the pick, so that no eye-dropper is left on for the cleanup.
    QTest::mouseClick(eye, Qt::LeftButton);
}

void tst_NvGuiColorAdjust::panelDestroyedWhilePickingRestoresPipeAndCursor()
{
    int index = -1;
    QWidget* panel = createFilter(0, index);
    QVERIFY(panel);
    QTest::mouseClick(panel->findChild<QToolButton*>("theTbSrcEye"), Qt::LeftButton);
    QCOMPARE(kernelData->filterPipe->stopPosition.load(), 0);
    ColorPanelCanvas::dropPushedFrame();

    // Removed in the middle of a pick, with no release to end it: the panel itself has to give
    // back the stop position and the cursor.
    tools.value(kCorrection)->removeFilter(host(index));
    // The tool deletes a removed panel once control returns to the event loop.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    QCOMPARE(kernelData->filterPipe->stopPosition.load(), -1);
    QCOMPARE(canvas->view.viewport()->cursor().shape(), Qt::CrossCursor);
    // No filter of a deleted panel on the viewport any more.
    canvas->press(QPoint(3, 3));
    canvas->release(QPoint(3, 3));
}

void tst_NvGuiColorAdjust::removedFilterEndsItsPick_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("eye");
    QTest::addColumn<bool>("undoInsertion");
    QTest::newRow("correction removed") << kCorrection << "theTbSrcEye" << false;
    QTest::newRow("correction's insertion undone") << kCorrection << "theTbSrcEye" << true;
    // The selector has two eye-droppers; both must end with the filter, though only the source one
    // stops the pipe.
    QTest::newRow("selector removed") << kSelector << "theTbSourceEye" << false;
    QTest::newRow("selector's insertion undone") << kSelector << "theTbSourceEye" << true;
    QTest::newRow("selector removed, destination eye-dropper") << kSelector << "theTbDestEye" << false;
}

// The panel of a removed filter outlives it for undo; its pick must not: the pipe would keep
// stopping at a position that no longer holds the filter.
void tst_NvGuiColorAdjust::removedFilterEndsItsPick()
{
    QFETCH(int, type);
    QFETCH(QString, eye);
    QFETCH(bool, undoInsertion);
    NvFilterManipulator* tool = tools.value(type);
    // A filter in front puts the tested one at position 1, so its stop differs from the front's 0.
    QVERIFY(tools.value(kCorrection)->createFilter(0));
    // Noted between the two insertions: going back to this index undoes the second filter, and
    // everything done since, but keeps the first.
    const int inserted = stack->index();
    int index = -1;
    QWidget* panel = FilterPluginKit::dropFilter(tool, toolBox, 1, index);
    QVERIFY(panel);
    switchOn(panel, eye);
    QVERIFY(panel->findChild<QToolButton*>(eye)->isChecked());
    // The destination eye-dropper changes the cursor without stopping the pipe, hence -1.
    QCOMPARE(kernelData->filterPipe->stopPosition.load(), eye == "theTbDestEye" ? -1 : 1);
    QWidget* viewport = canvas->view.viewport();
    QCOMPARE(viewport->cursor().shape(), Qt::BitmapCursor);
    // Taken after switching on, so only what the removal adds is counted.
    const int commands = stack->count();

    if (undoInsertion)
        stack->setIndex(inserted);
    else
        tool->removeFilter(tool->getFilterGui(index));

    // At once, not when the panel goes, and without a command of its own.
    QCOMPARE(kernelData->filterPipe->stopPosition.load(), -1);
    QCOMPARE(viewport->cursor().shape(), Qt::CrossCursor);
    QVERIFY(!panel->findChild<QToolButton*>(eye)->isChecked());
    // Removing pushes its own command and nothing more. Undoing pushes none: the count stays and
    // only the index goes back, while a command written by the ending pick would cut off the redo
    // steps.
    QCOMPARE(stack->count(), undoInsertion ? commands : commands + 1);
    QCOMPARE(stack->index(), undoInsertion ? inserted : commands + 1);
    canvas->press(QPoint(3, 3));
    canvas->release(QPoint(3, 3));
    // Drops the frames that the pick queued, so that later tests start with empty queues.
    kernelData->filterPipe->clearImageQueues();
}

void tst_NvGuiColorAdjust::secondEyeDropperSwitchesTheFirstOff_data()
{
    QTest::addColumn<int>("firstType");
    QTest::addColumn<QString>("firstEye");
    QTest::addColumn<int>("secondType");
    QTest::addColumn<QString>("secondEye");
    QTest::addColumn<int>("stop");
    // The stop belongs to the second filter, at position 1. It is -1 where that one is a
    // destination eye-dropper, which also shows that the first pick's stop at 0 was taken back.
    QTest::newRow("two corrections") << kCorrection << "theTbSrcEye" << kCorrection << "theTbSrcEye" << 1;
    QTest::newRow("selector, then correction") << kSelector << "theTbSourceEye" << kCorrection << "theTbSrcEye" << 1;
    QTest::newRow("correction, then selector's destination")
        << kCorrection << "theTbSrcEye" << kSelector << "theTbDestEye" << -1;
    // Here the first pick sets no stop at all, so 1 can only come from the second.
    QTest::newRow("selector's destination, then selector")
        << kSelector << "theTbDestEye" << kSelector << "theTbSourceEye" << 1;
}

void tst_NvGuiColorAdjust::secondEyeDropperSwitchesTheFirstOff()
{
    QFETCH(int, firstType);
    QFETCH(QString, firstEye);
    QFETCH(int, secondType);
    QFETCH(QString, secondEye);
    QFETCH(int, stop);
    int first = -1, second = -1;
    QWidget* firstPanel = FilterPluginKit::dropFilter(tools.value(firstType), toolBox, 0, first);
    QWidget* secondPanel = FilterPluginKit::dropFilter(tools.value(secondType), toolBox, 1, second);
    QVERIFY(firstPanel && secondPanel);
    auto* firstButton = firstPanel->findChild<QToolButton*>(firstEye);
    auto* secondButton = secondPanel->findChild<QToolButton*>(secondEye);
    QWidget* viewport = canvas->view.viewport();
    switchOn(firstPanel, firstEye);
    QVERIFY(firstButton->isChecked());

    switchOn(secondPanel, secondEye);

    // All the panels share one viewport and one stop position, so at most one pick may run at a
    // time.
    QVERIFY(!firstButton->isChecked());
    QVERIFY(secondButton->isChecked());
    QCOMPARE(kernelData->filterPipe->stopPosition.load(), stop);
    // The first pick must hand over cleanly: if it restored the cursor after the second had set
    // its own, the cross would show here.
    QCOMPARE(viewport->cursor().shape(), Qt::BitmapCursor);
    // The release ends the pick and gives the viewport its own cursor back.
    canvas->press(QPoint(3, 3));
    canvas->release(QPoint(3, 3));
    QVERIFY(!secondButton->isChecked());
    QCOMPARE(kernelData->filterPipe->stopPosition.load(), -1);
    // The cross, not the first eye-dropper's bitmap: the second pick must not have saved that one
    // as the cursor to restore.
    QCOMPARE(viewport->cursor().shape(), Qt::CrossCursor);
    kernelData->filterPipe->clearImageQueues();
}

// Q_OBJECT stands in a source file here, so the moc output has to be included after the class it
// describes.
QTEST_MAIN(tst_NvGuiColorAdjust)
#include "tst_NvGuiColorAdjust.moc"
