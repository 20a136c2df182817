/*
 * Exercises the colour selector panel by clicking its widgets and reading back what reached the
 * filter. A test drops a type 2009 filter through FilterPluginKit, acts on the panel or the
 * canvas, then compares parameters stored under their names and counts the change commands on the
 * undo stack. Tool box, stack, canvas and tools are made once in initTestCase() and shared. Around
 * each test, init() lays out a fresh two-colour picture and a known cursor, and cleanup() removes
 * the filters, clears the stack and resets the pipe's stop position.
 */
#include <QAbstractButton>
#include <QCheckBox>
#include <QSignalSpy>
#include <QSlider>
#include <QStackedWidget>
#include <QTest>

#include "ColorPanelCanvas.h"
#include "FilterPluginKit.h"

namespace {
const int kCorrection = 2001;
const int kSelector = 2009;

// Same axis order as kRanges: value, saturation, hue, grey, red, green, blue.
const QStringList kLines = {"theClL", "theClS", "theClH", "theClGray", "theClR", "theClG", "theClB"};

// Parameter names of one colour axis: the centre and the two ends of the range around it, used as
// keys for setParams() and stored().
struct Range
{
    const char* source;
    const char* lower;
    const char* upper;
};
// Tests pick axes by position, so the order is fixed: 0 is value, 1 saturation, 2 hue, 3 grey, 4
// to 6 red, green and blue. Moving a row would pair an axis with another one's expected numbers.
const Range kRanges[] = {{"LSource", "LLo", "LHi"},    {"SSource", "SLo", "SHi"}, {"HSource", "HLo", "HHi"},
                         {"GrSource", "GrLo", "GrHi"}, {"RSource", "RLo", "RHi"}, {"GSource", "GLo", "GHi"},
                         {"BSource", "BLo", "BHi"}};
} // namespace

// The colour selector panel in the filter pipe panel, loaded from the plug-in: the values it
// shows and writes back, the model and auto-threshold switches, the colour lines and colour
// buttons, and both eye-droppers on a canvas view.
class tst_NvGuiColorSelect : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();
    void newFilterKeepsItsDefaults();
    void autoThresholdSwitchesTheSourceWidgets();
    void rgbModelShowsItsLines();
    void lineDragWritesOnlyAtRelease();
    void sourceColourMovesCentresAndKeepsWidths();
    void sourceClickTakesMarginRanges_data();
    void sourceClickTakesMarginRanges();
    void dragReplacesMarginsByDraggedPixels();
    void destinationEyeDropperTakesColour();
    void storedValuesBeyondTheWidgets();
    void panelDestroyedWhilePickingRestoresPipeAndCursor();

private:
    // Drops the filter at pipe position 0. The index is filled in for the caller, who needs it for
    // stored() and setParams(); a null panel means that the drop failed.
    QWidget* createFilter(int& index) { return FilterPluginKit::dropFilter(tools.value(kSelector), toolBox, 0, index); }
    int stored(int index, const char* name) const
    {
        return FilterPluginKit::storedValue(kSelector, index, name).toInt();
    }
    QVariant storedVariant(int index, const char* name) const
    {
        return FilterPluginKit::storedValue(kSelector, index, name);
    }
    // Pass the stack->count() taken just before the action, so that commands from dropping the
    // filter or from setParams() stay out of the result.
    int changeCommands(int from) const { return FilterPluginKit::changeCommands(stack, from); }
    // The filter takes the panel's state over.
    void pushPanelState(QWidget* panel) { QTest::mouseClick(button(panel, "theTbGray"), Qt::LeftButton); }
    static QAbstractButton* button(QWidget* panel, const char* name)
    {
        return panel->findChild<QAbstractButton*>(QLatin1String(name));
    }
    // The source eye-dropper needs "Auto threshold" off.
    void switchAutoThresholdOff(QWidget* panel);

    QToolBox* toolBox = nullptr;
    QUndoStack* stack = nullptr;
    ColorPanelCanvas* canvas = nullptr;
    QMap<int, NvFilterManipulator*> tools;
    NvTZKernelData* kernelData = nullptr;
};

void tst_NvGuiColorSelect::initTestCase()
{
    kernelData = NvTZKernelData::getInstance();
    QVERIFY(ColorPanelCanvas::holdPushedFrames());
    toolBox = new QToolBox;
    toolBox->resize(320, 400);
    stack = new QUndoStack;
    canvas = new ColorPanelCanvas;
    tools = FilterPluginKit::makeTools(COLORTOOLS_PLUGIN, toolBox, stack, this);
    // QMap returns its keys in ascending order, so the list can be compared as it stands.
    QCOMPARE(tools.keys(), QList<int>({kCorrection, kSelector}));
    for (NvFilterManipulator* tool : std::as_const(tools))
        tool->setCvEditor(&canvas->view);
}

void tst_NvGuiColorSelect::cleanupTestCase()
{
    delete stack;
    delete toolBox;
    delete canvas;
    NvImageFilterPipe* pipe = kernelData->filterPipe;
    // The loop ends because deleteFilter() takes the filter out of the pipe and getFilter(0) gives
    // null once none is left.
    while (NvImageFilter* filter = pipe->getFilter(0))
        pipe->deleteFilter(filter);
    kernelData->clearObjects(true);
    kernelData->setImage(nullptr);
}

// Grey (100, 100, 100) on the left half, blue on the right.
void tst_NvGuiColorSelect::init()
{
    kernelData->currentFrame = 0;
    kernelData->previewStyle = PREVIEW_OFF;
    NvImage* image = ColorPanelCanvas::documentImage(16, 16, QColor(100, 100, 100));
    // Columns 8 to 15 turn blue, so the tests sample grey at (3, 3) and blue at (12, 3) or (12,
    // 5).
    for (int y = 0; y < 16; ++y)
        for (int x = 8; x < 16; ++x)
            ColorPanelCanvas::setPixel(image, x, y, QColor(0, 0, 255));
    ColorPanelCanvas::setCurrentImage(image);
    // Picking swaps the cursor. Starting from a cross instead of the default arrow lets the tests
    // tell a restored cursor from one that was merely reset.
    canvas->view.viewport()->setCursor(Qt::CrossCursor);
}

void tst_NvGuiColorSelect::cleanup()
{
    FilterPluginKit::removeFilters(tools, toolBox);
    stack->clear();
    // A failed check leaves a test early, perhaps in the middle of picking with the pipe stopped
    // at 0; -1 clears that for the next test.
    kernelData->filterPipe->stopPosition = -1;
}

void tst_NvGuiColorSelect::switchAutoThresholdOff(QWidget* panel)
{
    auto* autoThreshold = panel->findChild<QCheckBox*>("theChbAutoThresh");
    // A click toggles the box, so one that is already off must be left alone. The click pushes a
    // change command of its own, which is why callers take their stack count after this call.
    if (autoThreshold->isChecked())
        QTest::mouseClick(autoThreshold, Qt::LeftButton);
    QVERIFY(!autoThreshold->isChecked());
}

// The defaults pass through the panel unchanged, ranges included.
void tst_NvGuiColorSelect::newFilterKeepsItsDefaults()
{
    int index = -1;
    QWidget* panel = createFilter(index);
    QVERIFY(panel);
    QVERIFY(panel->findChild<QCheckBox*>("theChbAutoThresh")->isChecked());
    QVERIFY(panel->findChild<QCheckBox*>("theChBUseBkgr")->isChecked());
    QVERIFY(button(panel, "theTbGray")->isChecked());
    const int before = stack->count();

    // Grey is already the chosen model, so the click alters no value itself: what is stored
    // afterwards came out of the widgets.
    pushPanelState(panel);

    QCOMPARE(changeCommands(before), 1);
    // Value, saturation and hue start with the range 0 to 4095 and centre 0, the other four axes
    // with 32767 to 65535 around 49151. A panel that mixed up the two groups fails here with the
    // parameter's name.
    const QList<QPair<const char*, int>> expected = {
        {"LSource", 0},      {"LLo", 0},      {"LHi", 4095},   {"SSource", 0},     {"SLo", 0},     {"SHi", 4095},
        {"HSource", 0},      {"HLo", 0},      {"HHi", 4095},   {"Smooth", 0},      {"Open", 0},    {"Model", 0},
        {"GrSource", 49151}, {"GrLo", 32767}, {"GrHi", 65535}, {"RSource", 49151}, {"RLo", 32767}, {"RHi", 65535},
        {"GSource", 49151},  {"GLo", 32767},  {"GHi", 65535},  {"BSource", 49151}, {"BLo", 32767}, {"BHi", 65535}};
    for (const auto& [name, value] : expected)
        QVERIFY2(stored(index, name) == value, name);
    QCOMPARE(storedVariant(index, "DestColor").value<QColor>(), QColor(255, 255, 255));
    QCOMPARE(storedVariant(index, "BkgrColor").value<QColor>(), QColor(0, 0, 0));
    QCOMPARE(storedVariant(index, "UseBkgr").toBool(), true);
    QCOMPARE(storedVariant(index, "AThr").toBool(), true);
}

void tst_NvGuiColorSelect::autoThresholdSwitchesTheSourceWidgets()
{
    int index = -1;
    QWidget* panel = createFilter(index);
    QVERIFY(panel);
    const QList<QWidget*> sourceWidgets = [panel] {
        QList<QWidget*> list = {panel->findChild<QWidget*>("theWsPanels"), panel->findChild<QWidget*>("theTbSourceEye"),
                                panel->findChild<QWidget*>("theCpSourceColor")};
        for (const QString& name : kLines)
            list.append(panel->findChild<QWidget*>(name));
        return list;
    }();
    // The null test here also covers the loop further down, which uses the same pointers
    // unchecked.
    for (QWidget* widget : sourceWidgets)
        QVERIFY(widget && !widget->isEnabled());
    auto* autoThreshold = panel->findChild<QCheckBox*>("theChbAutoThresh");

    // The box starts checked, so the first click turns it off and the second on again. The source
    // widgets are enabled exactly while it is off.
    for (bool on : {false, true}) {
        const int before = stack->count();
        QTest::mouseClick(autoThreshold, Qt::LeftButton);
        QCOMPARE(autoThreshold->isChecked(), on);
        QCOMPARE(changeCommands(before), 1);
        QCOMPARE(storedVariant(index, "AThr").toBool(), on);
        for (QWidget* widget : sourceWidgets)
            QVERIFY2(widget->isEnabled() == !on, qPrintable(widget->objectName()));
    }
}

void tst_NvGuiColorSelect::rgbModelShowsItsLines()
{
    int index = -1;
    QWidget* panel = createFilter(index);
    QVERIFY(panel);
    const int before = stack->count();

    QTest::mouseClick(button(panel, "theTbRGB"), Qt::LeftButton);

    QCOMPARE(changeCommands(before), 1);
    QCOMPARE(stored(index, "Model"), 1);
    auto* stackWidget = panel->findChild<QStackedWidget*>("theWsPanels");
    // A line's parent is its page, so sharing the current page as parent proves that the three
    // lines are shown together. The grey line has to sit on another page.
    for (const char* name : {"theClR", "theClG", "theClB"})
        QCOMPARE(stackWidget->currentWidget(), panel->findChild<QWidget*>(name)->parentWidget());
    QVERIFY(stackWidget->currentWidget() != panel->findChild<QWidget*>("theClGray")->parentWidget());
}

void tst_NvGuiColorSelect::lineDragWritesOnlyAtRelease()
{
    int index = -1;
    QWidget* panel = createFilter(index);
    QVERIFY(panel);
    switchAutoThresholdOff(panel);
    // From here on the test needs a shown window: the marker is placed from the line's laid-out
    // contents, and isVisible() holds only with the grey page in front.
    toolBox->show();
    QVERIFY(QTest::qWaitForWindowExposed(toolBox));
    auto* line = panel->findChild<QFrame*>("theClGray");
    QVERIFY(line->isVisible());
    // The panel is known here only as a QWidget, so the spy looks the signal up by its text at run
    // time.
    QSignalSpy changed(panel, SIGNAL(signalColorSelect()));
    const int before = stack->count();
    // The marker of the default grey centre, 49151 of 65535 along the contents.
    const QRect contents = line->contentsRect();
    // Multiplying before dividing keeps the fraction: with contents 301 pixels wide the offset is
    // 300 * 49151 / 65535 = 224, while dividing first would give 0.
    const QPoint marker(contents.left() + (contents.width() - 1) * 49151 / 65535, contents.center().y());

    QTest::mousePress(line, Qt::LeftButton, Qt::NoModifier, marker);
    // Both moves happen with the button down and must leave the signal count and the stack as they
    // were. The release hands the result over, as one change command for the whole drag.
    QTest::mouseMove(line, marker - QPoint(6, 0));
    QTest::mouseMove(line, marker - QPoint(12, 0));
    QCOMPARE(changed.count(), 0);
    QCOMPARE(stack->count(), before);
    // The swatch shows the grey of the moved centre.
    auto* swatch = panel->findChild<QWidget*>("theCpSourceColor");
    const QColor shown = swatch->grab().toImage().pixelColor(swatch->rect().center());
    QVERIFY2(shown.red() > 100 && shown.red() < 192 && shown.red() == shown.blue(), qPrintable(shown.name()));
    QTest::mouseRelease(line, Qt::LeftButton, Qt::NoModifier, marker - QPoint(12, 0));

    QCOMPARE(changed.count(), 1);
    QCOMPARE(changeCommands(before), 1);
    QVERIFY(stored(index, "GrSource") < 49151);
    toolBox->hide();
}

void tst_NvGuiColorSelect::sourceColourMovesCentresAndKeepsWidths()
{
    int index = -1;
    QWidget* panel = createFilter(index);
    QVERIFY(panel);
    QVariantMap values;
    // The widths differ on purpose, 4000 below the centre and 3000 above it, so swapped ends would
    // be noticed.
    for (const Range& range : kRanges) {
        values.insert(range.source, 30000);
        values.insert(range.lower, 26000);
        values.insert(range.upper, 33000);
    }
    QVERIFY(FilterPluginKit::setParams(kSelector, index, values, stack));
    const int before = stack->count();

    // Called by name, so the swatch's class is not needed here; if the method does not exist,
    // invokeMethod() returns false and the test fails.
    QVERIFY(QMetaObject::invokeMethod(panel->findChild<QObject*>("theCpSourceColor"), "setCurrentColor",
                                      Q_ARG(QColor, QColor(200, 100, 50))));

    QCOMPARE(changeCommands(before), 1);
    // Value, red, green, blue in 16 bits; hue 20 degrees; saturation 3/4; as far as the colour's
    // 16-bit HSV form holds them.
    const int centres[] = {51200, 49151, 5120, 0, 51200, 25600, 12800};
    for (int k = 0; k < 7; ++k) {
        const Range& range = kRanges[k];
        const int centre = stored(index, range.source);
        if (k == 3)
            QCOMPARE(centre, 51200);
        else
            QVERIFY2(qAbs(centre - centres[k]) <= 4, qPrintable(QStringLiteral("%1 %2").arg(range.source).arg(centre)));
        // Measured from the stored centre, so the tolerance of 4 does not carry over to the
        // widths. A hue centre of 5120 needs the ends 1120 and 8120.
        QCOMPARE(stored(index, range.lower), centre - 4000);
        QCOMPARE(stored(index, range.upper), centre + 3000);
    }
}

void tst_NvGuiColorSelect::sourceClickTakesMarginRanges_data()
{
    QTest::addColumn<QPoint>("point");
    // Hue, saturation, value, red, green, blue of the pixel in 16-bit units.
    QTest::addColumn<QList<int>>("pixel");
    // Blue has a hue of 240 degrees, 240 * 256 = 61440, and a value of 255 * 256 = 65280. Grey has
    // neither hue nor saturation, and both count as 0.
    QTest::newRow("grey") << QPoint(3, 3) << QList<int>{0, 0, 25600, 25600, 25600, 25600};
    QTest::newRow("blue") << QPoint(12, 3) << QList<int>{61440, 65535, 65280, 0, 0, 65280};
}

// A click gives every axis the pixel's value +/- 4095, clamped to the axis; the filter takes them
// over at the release.
void tst_NvGuiColorSelect::sourceClickTakesMarginRanges()
{
    QFETCH(QPoint, point);
    QFETCH(QList<int>, pixel);
    int index = -1;
    QWidget* panel = createFilter(index);
    QVERIFY(panel);
    switchAutoThresholdOff(panel);
    auto* useBackground = panel->findChild<QCheckBox*>("theChBUseBkgr");
    QVERIFY(useBackground->isChecked());
    auto* eye = button(panel, "theTbSourceEye");
    const int before = stack->count();

    QTest::mouseClick(eye, Qt::LeftButton);

    QVERIFY(eye->isChecked());
    // The pipe stops at 0, the position the filter was dropped at, and the background switch goes
    // off while picking lasts. Neither is a stored change, so the stack must not grow before the
    // release.
    QCOMPARE(kernelData->filterPipe->stopPosition.load(), 0);
    QVERIFY(!button(panel, "theTbDestEye")->isEnabled());
    QVERIFY(!useBackground->isChecked());
    // The hot spot tells the picking cursor from the cross set in init().
    QCOMPARE(canvas->view.viewport()->cursor().hotSpot(), QPoint(7, 24));
    qint64 frame = -1;
    bool parameterChange = false;
    // The frame belongs to the test once taken and is deleted at once; what counts is the flag
    // filled in with it.
    delete ColorPanelCanvas::takePushedFrame(frame, parameterChange);
    QVERIFY(parameterChange);
    QCOMPARE(stack->count(), before);

    canvas->press(point);
    canvas->release(point);

    QVERIFY(!eye->isChecked());
    QCOMPARE(kernelData->filterPipe->stopPosition.load(), -1);
    QCOMPARE(canvas->view.viewport()->cursor().shape(), Qt::CrossCursor);
    QVERIFY(useBackground->isChecked());
    QVERIFY(button(panel, "theTbDestEye")->isEnabled());
    QCOMPARE(changeCommands(before), 1);
    QCOMPARE(storedVariant(index, "UseBkgr").toBool(), true);
    // Upper limits in the order of the pixel list: hue ends at 360 * 256 = 92160, the other axes
    // at 65535.
    const int tops[] = {92160, 65535, 65535, 65535, 65535, 65535};
    // Puts the axes into the pixel list's order, with hue, saturation and value first, since the
    // centre is checked for those three.
    const Range axes[] = {kRanges[2], kRanges[1], kRanges[0], kRanges[4], kRanges[5], kRanges[6]};
    for (int k = 0; k < 6; ++k) {
        // Grey's value 25600 gives 21505 to 29695 with the centre 25600. Blue's 65280 gives 61185
        // and, after clamping, 65535, so the centre is 63360: the middle of the clamped range, not
        // the pixel's own value.
        const int lower = qMax(0, pixel[k] - 4095);
        const int upper = qMin(tops[k], pixel[k] + 4095);
        QCOMPARE(stored(index, axes[k].lower), lower);
        QCOMPARE(stored(index, axes[k].upper), upper);
        if (k < 3)
            QCOMPARE(stored(index, axes[k].source), (lower + upper) / 2);
    }
}

// Press on the grey, drag onto one blue pixel, release: the ranges are that pixel's values.
void tst_NvGuiColorSelect::dragReplacesMarginsByDraggedPixels()
{
    int index = -1;
    QWidget* panel = createFilter(index);
    QVERIFY(panel);
    switchAutoThresholdOff(panel);
    QTest::mouseClick(button(panel, "theTbSourceEye"), Qt::LeftButton);
    ColorPanelCanvas::dropPushedFrame();

    canvas->press(QPoint(3, 3));
    canvas->move(QPoint(12, 5));
    canvas->release(QPoint(12, 5));

    // Only one pixel was dragged over, so both ends and the centre coincide. Had the range from
    // the press survived, the lower end for value would be 21505 instead of 65280.
    const QList<QPair<Range, int>> expected = {{kRanges[0], 65280}, {kRanges[1], 65535}, {kRanges[2], 61440},
                                               {kRanges[4], 0},     {kRanges[5], 0},     {kRanges[6], 65280}};
    for (const auto& [range, value] : expected) {
        QVERIFY2(stored(index, range.lower) == value, range.lower);
        QVERIFY2(stored(index, range.upper) == value, range.upper);
        QVERIFY2(stored(index, range.source) == value, range.source);
    }
}

void tst_NvGuiColorSelect::destinationEyeDropperTakesColour()
{
    int index = -1;
    QWidget* panel = createFilter(index);
    QVERIFY(panel);
    auto* destEye = button(panel, "theTbDestEye");
    auto* sourceEye = button(panel, "theTbSourceEye");

    // With "Auto threshold" on, the source eye-dropper stays off afterwards; without, it comes back.
    for (bool autoThreshold : {true, false}) {
        // A new filter starts with the switch on, so that case has to come first. The stack count
        // follows the switch, which keeps its command out of the comparison.
        if (!autoThreshold)
            switchAutoThresholdOff(panel);
        const int before = stack->count();
        QTest::mouseClick(destEye, Qt::LeftButton);
        QVERIFY(destEye->isChecked());
        QVERIFY(!sourceEye->isEnabled());
        // Unlike the source eye-dropper, this one sets no stop position.
        QCOMPARE(kernelData->filterPipe->stopPosition.load(), -1);

        // The first round presses on blue and releases on grey, yet blue must be stored: the pixel
        // under the press decides.
        canvas->press(autoThreshold ? QPoint(12, 3) : QPoint(3, 3));
        canvas->release(QPoint(3, 3));

        QVERIFY(!destEye->isChecked());
        QCOMPARE(sourceEye->isEnabled(), !autoThreshold);
        QCOMPARE(changeCommands(before), 1);
        QCOMPARE(storedVariant(index, "DestColor").value<QColor>(),
                 autoThreshold ? QColor(0, 0, 255) : QColor(100, 100, 100));
        QCOMPARE(canvas->view.viewport()->cursor().shape(), Qt::CrossCursor);
    }
}

// Values the widgets cannot hold show as the nearest they can; nothing unknown is written back.
void tst_NvGuiColorSelect::storedValuesBeyondTheWidgets()
{
    int index = -1;
    QWidget* panel = createFilter(index);
    QVERIFY(panel);
    // Model 7 falls back to 0, and the hue's upper end is cut to 92160. GrLo 2000 lies above the
    // centre 1000 and GrHi 500 below it, so both are pulled to 1000. The invalid colour comes back
    // as white.
    QVERIFY(FilterPluginKit::setParams(kSelector, index,
                                       {{"Model", 7},
                                        {"Smooth", 40},
                                        {"Open", -30},
                                        {"LSource", 30000},
                                        {"LLo", -500},
                                        {"LHi", 70000},
                                        {"HSource", 100000},
                                        {"HLo", 20},
                                        {"HHi", 200000},
                                        {"GrSource", 1000},
                                        {"GrLo", 2000},
                                        {"GrHi", 500},
                                        {"DestColor", QColor()}},
                                       stack));
    QVERIFY(button(panel, "theTbGray")->isChecked());

    pushPanelState(panel);

    QCOMPARE(stored(index, "Model"), 0);
    QCOMPARE(stored(index, "Smooth"), 10);
    QCOMPARE(stored(index, "Open"), -10);
    QCOMPARE(stored(index, "LLo"), 0);
    QCOMPARE(stored(index, "LHi"), 65535);
    QCOMPARE(stored(index, "HLo"), 20);
    QCOMPARE(stored(index, "HHi"), 92160);
    QCOMPARE(stored(index, "GrLo"), 1000);
    QCOMPARE(stored(index, "GrHi"), 1000);
    QCOMPARE(storedVariant(index, "DestColor").value<QColor>(), QColor(255, 255, 255));
}

void tst_NvGuiColorSelect::panelDestroyedWhilePickingRestoresPipeAndCursor()
{
    int index = -1;
    QWidget* panel = createFilter(index);
    QVERIFY(panel);
    switchAutoThresholdOff(panel);
    QTest::mouseClick(button(panel, "theTbSourceEye"), Qt::LeftButton);
    QCOMPARE(kernelData->filterPipe->stopPosition.load(), 0);
    ColorPanelCanvas::dropPushedFrame();

    // The filter goes away with the eye-dropper still active, so resetting the stop position and
    // the cursor falls to the panel's removal and destruction.
    tools.value(kSelector)->removeFilter(tools.value(kSelector)->getFilterGui(index));
    // The tool deletes a removed panel once control returns to the event loop.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    QCOMPARE(kernelData->filterPipe->stopPosition.load(), -1);
    QCOMPARE(canvas->view.viewport()->cursor().shape(), Qt::CrossCursor);
    // No check follows, because the events themselves are the test: they must not reach the
    // destroyed panel.
    canvas->press(QPoint(3, 3));
    canvas->release(QPoint(3, 3));
}

// The Q_OBJECT class is defined in this source file, so its moc output has to be included after
// it.
QTEST_MAIN(tst_NvGuiColorSelect)
#include "tst_NvGuiColorSelect.moc"
