/*
 * Keeps seven colour lines, a few colour buttons and two eye-dropper buttons in step, and tells
 * the listener through signalColorSelect() when a setting is complete. Ranges reach the lines
 * through setLineValues(), which also records the exact numbers in exactBounds; getLineValues()
 * prefers those to what the pixels show. A source pick runs from slotSourceEyeToggled() through
 * eventFilter(), which turns canvas colours into ranges, to the mouse release, which unchecks the
 * button and so ends the pick. Widgets set from code have their signals blocked, so that one user
 * action does not set off a chain of others.
 */
#include "NvGuiColorSelect.h"

#include <QButtonGroup>
#include <QMouseEvent>
#include <QSignalBlocker>

#include "NvImageFilter.h"
#include "NvTZKernelData.h"
#include "NvTZSignalCenter.h"

namespace {
// The upper ends of the axes in the units of the QtwColor getters: hue has its own, the other
// components share kFull.
const int kFull = 65535;
const int kHueTop = 92160;
// How far a click reaches to each side of the picked colour: about 6% of a 65535 axis, but only
// about 4% of the longer hue axis.
const int kPressMargin = 4095;

int axisTop(QtwColorPicker::Component component)
{
    return component == QtwColorPicker::Hue ? kHueTop : kFull;
}

// The two saturation components read the same value; they are separate display modes of a line. A
// component outside the list gives 0.
int componentOf(const QtwColor& c, QtwColorPicker::Component component)
{
    switch (component) {
    case QtwColorPicker::Red:
        return c.getRed();
    case QtwColorPicker::Green:
        return c.getGreen();
    case QtwColorPicker::Blue:
        return c.getBlue();
    case QtwColorPicker::Hue:
        return c.getHue();
    case QtwColorPicker::Saturation:
    case QtwColorPicker::MidSaturation:
        return c.getSaturation();
    case QtwColorPicker::Value:
        return c.getValue();
    }
    return 0;
}

// Takes the colour by value and returns the changed copy, so the caller's colour stays as it was.
// An unlisted component returns it unchanged.
QtwColor withComponent(QtwColor c, QtwColorPicker::Component component, int v)
{
    switch (component) {
    case QtwColorPicker::Red:
        c.setRed(v);
        break;
    case QtwColorPicker::Green:
        c.setGreen(v);
        break;
    case QtwColorPicker::Blue:
        c.setBlue(v);
        break;
    case QtwColorPicker::Hue:
        c.setHue(v);
        break;
    case QtwColorPicker::Saturation:
    case QtwColorPicker::MidSaturation:
        c.setSaturation(v);
        break;
    case QtwColorPicker::Value:
        c.setValue(v);
        break;
    }
    return c;
}

// The weights add up to 1, so the result stays on the channels' scale; the fraction is cut off.
// Pure green at 65535 gives 38469.
int greyOf(int red, int green, int blue)
{
    return int(0.299 * red + 0.587 * green + 0.114 * blue);
}

// Goes through the setters because the three-number constructor is used here for hue, saturation
// and value, not for red, green and blue.
QtwColor rgbColor(int red, int green, int blue)
{
    QtwColor c;
    c.setRed(red);
    c.setGreen(green);
    c.setBlue(blue);
    return c;
}

QtwColor pickedColor(const QColor& picked)
{
    QtwColor c;
    c.setColor(picked);
    return c;
}
} // namespace

// The function handed to the eye-dropper unchecks both buttons with their signals live, so the
// toggled slots end the pick in the usual way. It uses widgets that exist only after setupUi(), so
// it must not be called before then.
NvGuiColorSelect::NvGuiColorSelect(NvImageFilter* filter, QWidget* parent, const char* name, Qt::WindowFlags flags)
    : QWidget(parent, flags), kernelData(NvTZKernelData::getInstance()), filter(filter), eyeDropper(this, [this] {
          theTbSourceEye->setChecked(false);
          theTbDestEye->setChecked(false);
      })
{
    if (name)
        setObjectName(QString::fromLatin1(name));
    // The array has no initialiser of its own, so it gets a defined empty state before any event
    // can widen it.
    emptyDragBounds();
    setupUi(this);

    // The ids equal the page order of theWsPanels (grey, RGB, HSL), because slotModelSelected()
    // passes them on as page indexes and showSourceColor() switches on them. Change the three
    // places together.
    modelButtons = new QButtonGroup(this);
    modelButtons->addButton(theTbGray, 0);
    modelButtons->addButton(theTbRGB, 1);
    modelButtons->addButton(theTbHSL, 2);

    for (QtwColorLine* line : rangeLines()) {
        // The user moved this line: from now on its bounds are where it shows them.
        connect(line, &QtwColorPicker::signalColorChanged, this, [this, line] { exactBounds.remove(line); });
        // While a line is dragged only the source colour button follows; the listener hears of it
        // once, when the line is released.
        connect(line, &QtwColorPicker::signalColorChanged, this, &NvGuiColorSelect::slotSourceColorLineChanged);
        connect(line, &QtwColorPicker::signalStopInteraction, this, &NvGuiColorSelect::slotSourceColorLineReleased);
    }
    // The source button needs a slot of its own because the lines must move with it. The controls
    // below only have to announce a change, so their signals are joined straight to
    // signalColorSelect().
    connect(theCpSourceColor, &QtColorPicker::colorChanged, this, &NvGuiColorSelect::slotSourceColorPickerChanged);
    connect(theCpDestColor, &QtColorPicker::colorChanged, this, &NvGuiColorSelect::signalColorSelect);
    connect(theCpBkgrColor, &QtColorPicker::colorChanged, this, &NvGuiColorSelect::signalColorSelect);
    connect(theChBUseBkgr, &QCheckBox::toggled, this, &NvGuiColorSelect::signalColorSelect);
    connect(theSlSmooth, &QSlider::valueChanged, this, &NvGuiColorSelect::signalColorSelect);
    connect(theSlOpen, &QSlider::valueChanged, this, &NvGuiColorSelect::signalColorSelect);
    connect(theTbSourceEye, &QToolButton::toggled, this, &NvGuiColorSelect::slotSourceEyeToggled);
    connect(theTbDestEye, &QToolButton::toggled, this, &NvGuiColorSelect::slotDestEyeToggled);
    connect(NvTZSignalCenter::getInstance(), &NvTZSignalCenter::signalFilterRemoved, this,
            &NvGuiColorSelect::slotFilterRemoved);
    connect(theChbAutoThresh, &QCheckBox::toggled, this, &NvGuiColorSelect::slotAutoThresh);
    // idClicked comes from clicks, not from setChecked(): code that checks a model button has to
    // switch the page itself.
    connect(modelButtons, &QButtonGroup::idClicked, this, &NvGuiColorSelect::slotModelSelected);

    theTbGray->setIcon(QIcon(QPixmap(QStringLiteral(":/BWThresh.svg"))));
    theTbRGB->setIcon(QIcon(QPixmap(QStringLiteral(":/RGBThresh.svg"))));
    theTbHSL->setIcon(QIcon(QPixmap(QStringLiteral(":/HSVThresh.svg"))));
    theTbSourceEye->setIcon(QIcon(QPixmap(QStringLiteral(":/Eyedrop.svg"))));
    theTbDestEye->setIcon(QIcon(QPixmap(QStringLiteral(":/Eyedrop.svg"))));
    for (QtColorPicker* button : {theCpSourceColor, theCpDestColor, theCpBkgrColor})
        button->setStandardColors();
    theTbSourceEye->setEnabled(false);
    theCpSourceColor->setEnabled(false);

    resetWidgets(false, true);
}

// A panel that goes while picking (its filter removed, the pipe cleared, the program closing)
// must not leave the pipe stopped at a filter that is gone.
NvGuiColorSelect::~NvGuiColorSelect()
{
    // Only a source pick stops the pipe, so a destination pick has nothing to release. The buttons
    // can still be read here, as QWidget deletes its children after this body.
    if (eyeDropper.isOn() && theTbSourceEye->isChecked())
        ColorEyeDropper::releasePipe();
}

void NvGuiColorSelect::setCanvasView(NvCvEditor* view)
{
    eyeDropper.setCanvasView(view);
}

// The lines of all three pages, hidden ones included, so that a change of model finds its ranges
// up to date.
QList<QtwColorLine*> NvGuiColorSelect::rangeLines() const
{
    return {theClL, theClS, theClH, theClGray, theClR, theClG, theClB};
}

void NvGuiColorSelect::setLineValues(QtwColorLine* line, int centre, int lower, int upper)
{
    const QtwColorPicker::Component component = line->getComponent();
    const int top = axisTop(component);
    // The centre is clamped first and then limits both bounds. On the red line, centre 70000 with
    // bounds 60000 and 72000 becomes centre 65535 with bounds 60000 and 65535.
    centre = qBound(0, centre, top);
    const Bounds bounds{qBound(0, lower, centre), qBound(centre, upper, top)};
    const QSignalBlocker blocker(line);
    // Only the line's own component is replaced; the other components of its colour stay as they
    // were.
    const QtwColor colour = withComponent(line->getColor(), component, centre);
    // The marker has to move first: the line keeps its bounds as offsets from the marker, so
    // bounds set earlier would be measured from the old place.
    line->slotColor(colour);
    line->slotHiRange(withComponent(colour, component, bounds.upper));
    line->slotLoRange(withComponent(colour, component, bounds.lower));
    exactBounds.insert(line, bounds);
}

// The centre is read from the line itself. The bounds come from exactBounds while an entry exists;
// after a drag they are worked out from pixel offsets and are only as fine as the line's width in
// pixels.
void NvGuiColorSelect::getLineValues(const QtwColorLine* line, int& centre, int& lower, int& upper) const
{
    const QtwColorPicker::Component component = line->getComponent();
    centre = componentOf(line->getColor(), component);
    const auto exact = exactBounds.constFind(line);
    if (exact != exactBounds.constEnd()) {
        lower = exact->lower;
        upper = exact->upper;
        return;
    }
    // Read where the offsets were measured, from the marker's point, so that a line read and set
    // again keeps its bounds.
    const QPoint marker = line->getPointFromColor();
    lower = componentOf(line->getColorFromPoint(marker - QPoint(line->getLoRangeOffset(), 0)), component);
    upper = componentOf(line->getColorFromPoint(marker + QPoint(line->getHiRangeOffset(), 0)), component);
}

// Cuts the given ends to the axes and puts each centre halfway between the cut ends. Near an edge
// the centre is therefore not the picked colour: a value of 1000 with the click margin gives 0 to
// 5095 and the centre 2547.
void NvGuiColorSelect::setSlidersToColor(const QtwColor& hsvLo, const QtwColor& hsvHi, const QtwColor& rgbLo,
                                         const QtwColor& rgbHi)
{
    const int hueLo = qMax(0, hsvLo.getHue()), hueHi = qMin(kHueTop, hsvHi.getHue());
    const int satLo = qMax(0, hsvLo.getSaturation()), satHi = qMin(kFull, hsvHi.getSaturation());
    const int valLo = qMax(0, hsvLo.getValue()), valHi = qMin(kFull, hsvHi.getValue());
    setLineValues(theClL, (valLo + valHi) / 2, valLo, valHi);
    setLineValues(theClS, (satLo + satHi) / 2, satLo, satHi);
    setLineValues(theClH, (hueLo + hueHi) / 2, hueLo, hueHi);

    const int redLo = qMax(0, rgbLo.getRed()), redHi = qMin(kFull, rgbHi.getRed());
    const int greenLo = qMax(0, rgbLo.getGreen()), greenHi = qMin(kFull, rgbHi.getGreen());
    const int blueLo = qMax(0, rgbLo.getBlue()), blueHi = qMin(kFull, rgbHi.getBlue());
    // Grey bounds are computed from the channels already cut to the axis. As the weights are
    // positive, the grey of the middle colour lies between them.
    const int greyLo = qMax(0, greyOf(redLo, greenLo, blueLo));
    const int greyHi = qMin(kFull, greyOf(redHi, greenHi, blueHi));
    const QtwColor middle = rgbColor((redLo + redHi) / 2, (greenLo + greenHi) / 2, (blueLo + blueHi) / 2);
    setLineValues(theClGray, greyOf(middle.getRed(), middle.getGreen(), middle.getBlue()), greyLo, greyHi);
    setLineValues(theClR, middle.getRed(), redLo, redHi);
    setLineValues(theClG, middle.getGreen(), greenLo, greenHi);
    setLineValues(theClB, middle.getBlue(), blueLo, blueHi);
}

// Leaves the colour model, the background colour and both sliders alone. A source pick passes
// keepDest and no notify, so the destination survives and the listener waits for the end of the
// pick.
void NvGuiColorSelect::resetWidgets(bool keepDest, bool notify)
{
    const QtwColor lowest(0, 0, 0), highest(4095, 4095, 4095);
    setSlidersToColor(lowest, highest, lowest, highest);
    {
        const QSignalBlocker blocker(theCpSourceColor);
        theCpSourceColor->setCurrentColor(QColor(0, 0, 0));
    }
    if (!keepDest) {
        const QSignalBlocker blocker(theCpDestColor);
        theCpDestColor->setCurrentColor(QColor(255, 255, 255));
    }
    {
        const QSignalBlocker blocker(theChBUseBkgr);
        theChBUseBkgr->setChecked(false);
    }
    if (notify)
        Q_EMIT signalColorSelect();
}

void NvGuiColorSelect::slotResetAdjust()
{
    resetWidgets(false, true);
}

// Builds the button's colour from the line centres of the checked model. Each line contributes
// only its own component, since the other components of its colour are not kept in step.
void NvGuiColorSelect::showSourceColor()
{
    QtwColor source;
    switch (modelButtons->checkedId()) {
    case 1:
        source = rgbColor(theClR->getColor().getRed(), theClG->getColor().getGreen(), theClB->getColor().getBlue());
        break;
    case 2:
        source =
            QtwColor(theClH->getColor().getHue(), theClS->getColor().getSaturation(), theClL->getColor().getValue());
        break;
    default:
        source = QtwColor(0, 0, theClGray->getColor().getValue());
        break;
    }
    // Unblocked, the new colour would come back through slotSourceColorPickerChanged() and move
    // all the lines.
    const QSignalBlocker blocker(theCpSourceColor);
    theCpSourceColor->setCurrentColor(source.getColor());
}

void NvGuiColorSelect::slotSourceColorLineChanged(const QtwColor&)
{
    showSourceColor();
}

void NvGuiColorSelect::slotSourceColorLineReleased()
{
    showSourceColor();
    Q_EMIT signalColorSelect();
}

// The centres follow the colour; the bounds keep their distances from them.
void NvGuiColorSelect::slotSourceColorPickerChanged(const QColor& aColor)
{
    const QtwColor colour = pickedColor(aColor);
    for (QtwColorLine* line : rangeLines()) {
        const QtwColorPicker::Component component = line->getComponent();
        int centre = 0, lower = 0, upper = 0;
        getLineValues(line, centre, lower, upper);
        const int newCentre = componentOf(colour, component);
        // With centre 10000, bounds 8000 and 13000 and a new centre of 20000, the shift is 10000
        // and the bounds become 18000 and 23000. At 65000 the upper bound would be 68000 and is
        // cut to 65535; the shorter distance is then the one kept for later moves.
        const int shift = newCentre - centre;
        setLineValues(line, newCentre, lower + shift, upper + shift);
    }
    Q_EMIT signalColorSelect();
}

void NvGuiColorSelect::slotModelSelected(int aModel)
{
    theWsPanels->setCurrentIndex(aModel);
    Q_EMIT signalColorSelect();
}

void NvGuiColorSelect::slotAutoThresh(bool aOn)
{
    theWsPanels->setEnabled(!aOn);
    // Enabling the stack is not enough: the form disables each line by itself, and a widget
    // disabled that way stays so when its parent is enabled.
    for (QtwColorLine* line : rangeLines())
        line->setEnabled(!aOn);
    // While the destination eye-dropper is on, the source one stays off.
    theTbSourceEye->setEnabled(!aOn && !theTbDestEye->isChecked());
    theCpSourceColor->setEnabled(!aOn);
    Q_EMIT signalColorSelect();
}

void NvGuiColorSelect::slotSourceEyeToggled(bool aToggled)
{
    if (aToggled) {
        if (!eyeDropper.canvasView()) {
            // Nothing to pick from: the button must not stay on.
            const QSignalBlocker blocker(theTbSourceEye);
            theTbSourceEye->setChecked(false);
            return;
        }
        // Another eye-dropper releases the pipe as it goes off: before the stop, not after.
        eyeDropper.switchOn();
        ColorEyeDropper::stopPipeAt(filter);
        theTbDestEye->setEnabled(false);
        // Saved before resetWidgets(), which clears the box; endSourcePick() puts the state back.
        savedUseBkgr = theChBUseBkgr->isChecked();
        resetWidgets(true, false);
        return;
    }
    // Without a running pick there is nothing to end and nothing to announce.
    if (!eyeDropper.isOn())
        return;
    // Ends the pick before the signal, so that whoever reads the panel in answer finds the pipe
    // released and the background box restored.
    endSourcePick();
    Q_EMIT signalColorSelect();
}

void NvGuiColorSelect::endSourcePick()
{
    ColorEyeDropper::releasePipe();
    eyeDropper.switchOff();
    theTbDestEye->setEnabled(true);
    // Restoring the box is not a user's change, so it must not send a signal of its own.
    const QSignalBlocker blocker(theChBUseBkgr);
    theChBUseBkgr->setChecked(savedUseBkgr);
}

void NvGuiColorSelect::slotDestEyeToggled(bool aToggled)
{
    // The pipe keeps running here, unlike in a source pick. If the eye-dropper cannot be switched
    // on, the button goes back off without running this slot again.
    if (aToggled) {
        if (!eyeDropper.switchOn()) {
            const QSignalBlocker blocker(theTbDestEye);
            theTbDestEye->setChecked(false);
            return;
        }
        theTbSourceEye->setEnabled(false);
        return;
    }
    if (!eyeDropper.isOn())
        return;
    endDestPick();
    Q_EMIT signalColorSelect();
}

void NvGuiColorSelect::endDestPick()
{
    eyeDropper.switchOff();
    // The source pick becomes available again only if automatic thresholding, which rules it out,
    // is off.
    theTbSourceEye->setEnabled(!theChbAutoThresh->isChecked());
}

void NvGuiColorSelect::slotFilterRemoved(const NvImageFilter* removed)
{
    // The signal covers every filter, so others are ignored. The buttons are unchecked with
    // signals blocked, which skips the toggled slots and their signalColorSelect(); the end
    // functions are called directly instead.
    if (removed != filter || !eyeDropper.isOn())
        return;
    if (theTbSourceEye->isChecked()) {
        const QSignalBlocker blocker(theTbSourceEye);
        theTbSourceEye->setChecked(false);
        endSourcePick();
    }
    if (theTbDestEye->isChecked()) {
        const QSignalBlocker blocker(theTbDestEye);
        theTbDestEye->setChecked(false);
        endDestPick();
    }
}

void NvGuiColorSelect::emptyDragBounds()
{
    for (int k = 0; k < DragCount; ++k)
        dragBounds[k] = Bounds{k == DragHue ? kHueTop : kFull, 0};
}

void NvGuiColorSelect::widenDragBounds(const QColor& picked)
{
    const QtwColor colour = pickedColor(picked);
    // The order follows the Drag enumeration. The 8-bit channels are scaled by 256, so they reach
    // 65280 at most.
    const int values[DragCount] = {colour.getHue(),    colour.getSaturation(), colour.getValue(),
                                   picked.red() * 256, picked.green() * 256,   picked.blue() * 256};
    for (int k = 0; k < DragCount; ++k) {
        dragBounds[k].lower = qMin(dragBounds[k].lower, values[k]);
        dragBounds[k].upper = qMax(dragBounds[k].upper, values[k]);
    }
}

void NvGuiColorSelect::setSlidersToDragBounds()
{
    setSlidersToColor(
        QtwColor(dragBounds[DragHue].lower, dragBounds[DragSaturation].lower, dragBounds[DragValue].lower),
        QtwColor(dragBounds[DragHue].upper, dragBounds[DragSaturation].upper, dragBounds[DragValue].upper),
        rgbColor(dragBounds[DragRed].lower, dragBounds[DragGreen].lower, dragBounds[DragBlue].lower),
        rgbColor(dragBounds[DragRed].upper, dragBounds[DragGreen].upper, dragBounds[DragBlue].upper));
}

// A click takes the colour with a margin on every axis.
void NvGuiColorSelect::pressSourceRange(const QColor& picked)
{
    // The ends may leave the axis; setSlidersToColor() cuts them. Red 100 becomes 21505 to 29695
    // around 25600, while red 255 becomes 61185 to 65535 with its centre at 63360.
    const QtwColor colour = pickedColor(picked);
    QtwColor hsvHi, hsvLo;
    hsvHi.setHSV(colour.getHue() + kPressMargin, colour.getSaturation() + kPressMargin,
                 colour.getValue() + kPressMargin);
    hsvLo.setHSV(colour.getHue() - kPressMargin, colour.getSaturation() - kPressMargin,
                 colour.getValue() - kPressMargin);
    const QtwColor rgbHi = rgbColor(picked.red() * 256 + kPressMargin, picked.green() * 256 + kPressMargin,
                                    picked.blue() * 256 + kPressMargin);
    const QtwColor rgbLo = rgbColor(picked.red() * 256 - kPressMargin, picked.green() * 256 - kPressMargin,
                                    picked.blue() * 256 - kPressMargin);
    setSlidersToColor(hsvLo, hsvHi, rgbLo, rgbHi);
}

// Press and move on the canvas viewport update the widgets, and release ends the pick. These
// events are consumed, so the canvas does not act on them as well.
bool NvGuiColorSelect::eventFilter(QObject* watched, QEvent* event)
{
    if (!eyeDropper.isViewport(watched))
        return false;
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseMove: {
        const bool press = event->type() == QEvent::MouseButtonPress;
        const QPoint pos = static_cast<QMouseEvent*>(event)->position().toPoint();
        const QColor picked = eyeDropper.pick(pos, press ? 1 : 0);
        // The pressed colour is not entered in the bounds: a plain click keeps its margin, while
        // the first move replaces that range with the extremes met from there on.
        if (press)
            emptyDragBounds();
        if (theTbSourceEye->isChecked()) {
            {
                const QSignalBlocker blocker(theCpSourceColor);
                theCpSourceColor->setCurrentColor(picked);
            }
            if (press) {
                pressSourceRange(picked);
            } else {
                widenDragBounds(picked);
                setSlidersToDragBounds();
            }
        } else if (theTbDestEye->isChecked()) {
            // Blocked so that a drag over the canvas does not announce each colour; the release
            // does so once.
            const QSignalBlocker blocker(theCpDestColor);
            theCpDestColor->setCurrentColor(picked);
        }
        return true;
    }
    case QEvent::MouseButtonRelease:
        // Unchecks with signals live: the toggled slot ends the pick and sends
        // signalColorSelect().
        if (theTbSourceEye->isChecked())
            theTbSourceEye->setChecked(false);
        if (theTbDestEye->isChecked())
            theTbDestEye->setChecked(false);
        return true;
    default:
        return false;
    }
}
