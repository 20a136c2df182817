/*
 * Draws three calibration overlays from the canvas size, a step in canvas pixels per unit and, for
 * the ruler, the view's zoom. The grid keeps its offsets wrapped to one period of drawn lines. The
 * ruler first derives a round length from step and zoom, then measures its texts, and places and
 * paints itself from those results, so that order matters. Grid and ruler move only after an
 * accepted press, each move adding the distance from the last point. The sight stores no position
 * and follows the scene rectangle.
 */
#include "NvCvCalibObjects.h"

#include <QFontMetrics>
#include <QGraphicsScene>
#include <QMouseEvent>
#include <QPainter>

#include <cmath>

namespace {
// v taken to the nearest integer, halves going down.
int nearest(double v)
{
    return int(std::ceil(v - 0.5));
}

QSize canvasSize(const QGraphicsItem* item)
{
    // Without a scene this is Qt's invalid size, -1 by -1, so loops that run up to the width or
    // height draw nothing.
    return item->scene() ? item->scene()->sceneRect().size().toSize() : QSize();
}

// Calibration items draw with a cosmetic pen: one device pixel at every zoom.
QPen cosmeticPen()
{
    return QPen(QBrush(Qt::black), 0, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin);
}

// The thin pen of grid and sight: the colour washed out, or a dark grey for black.
QColor thinColor(const QColor& color)
{
    if (color.value() == 0)
        return QColor::fromHsv(0, 0, 85, 255);
    // Hue and brightness stay and only the saturation drops: 255 becomes 76.
    return QColor::fromHsv(color.hsvHue(), int(color.hsvSaturation() * 0.3), color.value(), 255);
}

QString numberText(double value)
{
    return QString::number(value, 'g', 6);
}
} // namespace

// Grid

NvCvCalibGrid::NvCvCalibGrid(NvCvManipulator* tool, QGraphicsScene* canvas, const QString& name, NvCvEditor* view)
    : NvCvObject(tool, canvas, name, view), theStep(0.0), theOffsetX(0.0), theOffsetY(0.0), theDragging(false),
      theGridSize(1)
{
    highlightPen = cosmeticPen();
}

NvCvCalibGrid::~NvCvCalibGrid()
{
    hide();
}

QPolygon NvCvCalibGrid::areaPoints() const
{
    const QSize size = canvasSize(this);
    return QPolygon({QPoint(0, 0), QPoint(size.width() - 1, 0), QPoint(size.width() - 1, size.height() - 1),
                     QPoint(0, size.height() - 1)});
}

void NvCvCalibGrid::drawShape(QPainter& painter)
{
    // A step of 0 would keep the loops below from ever advancing. The negated test also turns away
    // NaN.
    if (!(theStep > 0.0) || !std::isfinite(theStep))
        return;
    // Lines closer than 10 screen pixels would only grey the image.
    if (theStep * painter.worldTransform().m11() * theGridSize < 10.0)
        return;
    painter.setPen(isSelected() || active ? highlightPen : normalPen);
    const QSize size = canvasSize(this);
    int line = 0;
    for (double y = theOffsetY; y < size.height(); y += theStep, ++line) {
        if (line % theGridSize == 0)
            painter.drawLine(0, nearest(y), size.width(), nearest(y));
    }
    line = 0;
    for (double x = theOffsetX; x < size.width(); x += theStep, ++line) {
        if (line % theGridSize == 0)
            painter.drawLine(nearest(x), 0, nearest(x), size.height());
    }
}

void NvCvCalibGrid::setColor(const QColor& color)
{
    QColor wide(color);
    wide.setAlpha(255);
    highlightPen.setColor(wide);
    normalPen.setColor(thinColor(color));
    update();
}

void NvCvCalibGrid::setStep(double step)
{
    // Set the step before the offsets: setOffset wraps by the step in force at that moment.
    theStep = step;
    update();
}

void NvCvCalibGrid::setOffset(double x, double y)
{
    // The drawn pattern repeats after this distance, so taking off whole periods moves no visible
    // line. With a step of 20 and size 1, an x of 45 becomes 5, and -45 becomes -45 + 20 + 40 =
    // 15. An offset must not be negative, as drawShape starts at it and only goes up.
    const double period = theStep * theGridSize;
    if (x > period)
        x -= period * std::trunc(x / period);
    else if (x < 0)
        x += period - period * std::trunc(x / period);
    if (y > theStep)
        y -= period * std::trunc(y / period);
    else if (y < 0)
        y += period - period * std::trunc(y / period);
    theOffsetX = x;
    theOffsetY = y;
    // The canvas may have changed size since the outline was taken.
    prepareGeometryChange();
    update();
}

void NvCvCalibGrid::setGridSize(int size)
{
    // The period depends on the grid size, so the old offsets are dropped; zero fits any period.
    setOffset(0, 0);
    // At least 1, because drawShape takes the line number modulo this value.
    theGridSize = qMax(1, size);
    update();
}

void NvCvCalibGrid::mousePressEvent(QMouseEvent* event, QPoint& point)
{
    if (!isVisible() || theStep == 0.0) {
        event->ignore();
        return;
    }
    const double s = theStep;
    const double fromX = point.x() - theOffsetX;
    const double fromY = point.y() - theOffsetY;
    // Distance past the nearest unit line to the left, in whole canvas pixels. With a step of 20
    // and an offset of 5, a press at x = 42 gives 17, which is 3 short of the next line and grabs
    // it; x = 33 gives 8 and does not. Up to a step of 11 every point counts as near a line.
    const double dx = std::trunc(fromX - std::trunc(fromX / s) * s);
    const double dy = std::trunc(fromY - std::trunc(fromY / s) * s);
    // Near any unit line, drawn or not; left of or above the first lines too.
    if (dx < 6 || dy < 6 || s - dy <= 5 || s - dx <= 5) {
        theDragging = true;
        theLastPos = point;
        event->accept();
    } else {
        event->ignore();
    }
}

void NvCvCalibGrid::mouseMoveEvent(QMouseEvent* event, QPoint& point)
{
    if (!theDragging) {
        event->ignore();
        return;
    }
    setOffset(theOffsetX + point.x() - theLastPos.x(), theOffsetY + point.y() - theLastPos.y());
    // The offset has already taken in this move, so the next one must be measured from here.
    theLastPos = point;
    event->accept();
}

void NvCvCalibGrid::mouseReleaseEvent(QMouseEvent* event, QPoint&)
{
    theDragging = false;
    event->accept();
}

// Ruler

NvCvCalibRuler::NvCvCalibRuler(NvCvManipulator* tool, QGraphicsScene* canvas, const QString& name, NvCvEditor* view)
    : NvCvObject(tool, canvas, name, view), theStep(0.0), theDragging(false), theLength(100.0), theBigMark(10),
      theMediumMark(5), theSmallMark(3), theBigMarkLen(10), theMediumMarkLen(5), theSmallMarkLen(3),
      theLabelSpacing(50.0), theMarkSpacing(10.0), theMarkUnits(1.0), theFont(QStringLiteral("MS Shell Dlg"), 8),
      theDrawMarks(true), theZoom(1.0), theX(0.0), theY(0.0)
{
    highlightPen = cosmeticPen();
}

NvCvCalibRuler::~NvCvCalibRuler()
{
    hide();
}

bool NvCvCalibRuler::hasStep() const
{
    return theStep > 0.0 && std::isfinite(theStep);
}

void NvCvCalibRuler::calculateRulerMarks()
{
    // An infinite step would make m zero below, and the first loop would never end.
    if (!hasStep())
        return;
    prepareGeometryChange();
    // Canvas pixels that cover 100 screen pixels. Divided by the step this gives units, which the
    // loops scale into 1 to 10; power is the factor taken out. With zoom 2 and a step of 4, base
    // is 50, m goes from 12.5 to 1.25 and power is 10. The second case then gives a length of 80
    // canvas pixels, or 20 units, with a mark every 40 pixels, or 10 units.
    const double base = 100.0 / theZoom;
    double m = base / theStep;
    while (m < 1.0)
        m *= 10.0;
    while (m >= 10.0)
        m /= 10.0;
    const double power = base / (theStep * m);
    if (m < 1.2) {
        theLength = base / m;
        theMarkSpacing = theLength;
        theLabelSpacing = theLength;
    } else if (m <= 2.0) {
        theLength = 2.0 * base / m;
        theMarkSpacing = theLength / 2.0;
        theLabelSpacing = theLength;
    } else if (m <= 5.0) {
        theLength = 5.0 * base / m;
        theMarkSpacing = theLength / 5.0;
        theLabelSpacing = theLength;
    } else {
        // Ten marks, with a number at the fifth and the tenth.
        theLength = 10.0 * base / m;
        theMarkSpacing = theLength / 10.0;
        theLabelSpacing = theLength * 0.5;
    }
    theMarkUnits = power;
}

void NvCvCalibRuler::adjustScale(const QTransform& matrix)
{
    const double z = matrix.m11();
    if (!(z > 0.0))
        return;
    prepareGeometryChange();
    // Widths and lengths here are in canvas pixels, so dividing by the zoom gives a constant size
    // on screen, until the minimums below take over.
    highlightPen.setWidthF(2.0 / z);
    theZoom = z;
    const double points = 8.0 / z;
    theFont.setPointSize(points >= 3.0 ? int(std::floor(points + 0.5)) : 3);
    // The minimums also keep the small and medium lengths different at every zoom, which marks()
    // needs to tell numbered marks from plain ones.
    theBigMarkLen = qMax(3, int(theBigMark / z));
    theMediumMarkLen = qMax(2, int(theMediumMark / z));
    theSmallMarkLen = qMax(1, int(theSmallMark / z));
    // Needs the new theZoom, as updateLabel needs the new font.
    calculateRulerMarks();
    update();
    updateLabel();
}

void NvCvCalibRuler::updateLabel()
{
    prepareGeometryChange();
    const QFontMetrics metrics(theFont);
    const int alignment = Qt::AlignRight | Qt::AlignBottom;
    // Only the sizes matter; drawShape moves the boxes into place. The number box has room for
    // four digits.
    theUnitRect = QRect(QPoint(0, 0), metrics.boundingRect(QRect(0, 0, 10, 10), alignment, theUnit).size());
    theNumberRect = QRect(QPoint(0, 0), metrics.boundingRect(QRect(0, 0, 10, 10), alignment, "0000").size());
    update();
}

void NvCvCalibRuler::resetPosition()
{
    const QSize size = canvasSize(this);
    prepareGeometryChange();
    // Leaves one number box free to the right of the bar, since the last number is centred on its
    // end. A canvas 640 wide with a unit box of 20, a length of 100 and a number box of 24 puts
    // the left end at 496.
    theX = size.width() - (theUnitRect.width() + theLength + theNumberRect.width());
    theY = size.height() - 20;
    update();
}

void NvCvCalibRuler::setStep(double step, const QString& unit)
{
    theStep = step;
    theUnit = unit;
    if (step != 0.0) {
        // The position is worked out from the length and the text sizes, so it comes last. This
        // also undoes any earlier dragging.
        calculateRulerMarks();
        updateLabel();
        resetPosition();
    }
    prepareGeometryChange();
    update();
}

void NvCvCalibRuler::setDrawMarks(bool draw)
{
    theDrawMarks = draw;
    update();
}

QList<NvCvCalibRuler::Mark> NvCvCalibRuler::marks() const
{
    // Every mark that completes a label spacing is of medium length and carries its value.
    QList<Mark> result;
    // Reaches past the bar's end, so that the last mark is kept even when it falls exactly on a
    // whole pixel or the added spacings overshoot a little.
    const double end = std::ceil(theX + theLength) + 1;
    double pos = theX;
    double acc = 0.0;
    int k = 0;
    int markLen = theSmallMarkLen;
    while (pos < end) {
        const bool labelled = markLen == theMediumMarkLen;
        // k counts marks from the left end. With a spacing of 40, a label spacing of 80 and 10
        // units a mark, the marks stand at 0, 40 and 80, and only the third carries a number, 20.
        // The first has none, so drawShape writes the 0 itself.
        result.append({nearest(pos), markLen, labelled ? numberText(k * theMarkUnits) : QString()});
        ++k;
        pos += theMarkSpacing;
        acc += theMarkSpacing;
        if (std::trunc(acc * 1000) < std::trunc(theLabelSpacing * 1000)) {
            markLen = theSmallMarkLen;
        } else {
            markLen = theMediumMarkLen;
            acc = 0.0;
        }
    }
    return result;
}

QString NvCvCalibRuler::totalText() const
{
    // Number of marks times units per mark: 10 * 80 / 40 gives 20.
    return numberText(theMarkUnits * theLength / theMarkSpacing);
}

void NvCvCalibRuler::drawShape(QPainter& painter)
{
    if (!hasStep() || !isVisible())
        return;
    const double X = theX;
    const double Y = theY;
    const int yi = int(std::trunc(Y));
    const int top = int(std::trunc(Y - theBigMarkLen));
    const int xs = nearest(X);
    const int xe = nearest(X + theLength);
    painter.setPen(isSelected() || active ? highlightPen : normalPen);
    painter.setFont(theFont);
    const QSize numberSize = theNumberRect.size();
    auto writeNumber = [&](int centreX, const QString& text) {
        QRect box(QPoint(0, 0), numberSize);
        // All numbers stand on the top of the long end marks, so they line up whatever the length
        // of the mark below.
        box.moveBottom(top);
        box.moveLeft(centreX - numberSize.width() / 2);
        painter.drawText(box, Qt::AlignHCenter | Qt::AlignBottom, text);
    };

    QRect unitBox(QPoint(0, 0), theUnitRect.size());
    unitBox.moveBottomRight(QPoint(int(std::trunc(X - 1)), yi));
    painter.drawText(unitBox, Qt::AlignRight | Qt::AlignBottom, theUnit);
    painter.drawLine(xs, yi, xe, yi);
    painter.drawLine(xs, yi, xs, top);
    painter.drawLine(xe, top, xe, yi);
    writeNumber(int(std::trunc(X)), QStringLiteral("0"));

    if (!theDrawMarks) {
        writeNumber(xe, totalText());
        return;
    }
    const QList<Mark> all = marks();
    for (const Mark& mark : all) {
        painter.drawLine(mark.x, yi, mark.x, int(std::trunc(Y - mark.length)));
        if (!mark.number.isEmpty())
            writeNumber(mark.x, mark.number);
    }
}

QPolygon NvCvCalibRuler::areaPoints() const
{
    // This box has to enclose all that drawShape paints: the unit on the left, the numbers above
    // and half a number beyond the right end. mousePressEvent uses it as the grab area too.
    const int left = int(std::trunc(theX - theUnitRect.width() - 1));
    const int top = int(std::trunc(theY - theBigMarkLen - theNumberRect.height() - 1));
    const int right = int(std::trunc(theX + theLength + theNumberRect.width() / 2 + 1));
    const int bottom = int(std::trunc(theY + 2));
    return QPolygon({QPoint(left, top), QPoint(right, top), QPoint(right, bottom), QPoint(left, bottom)});
}

void NvCvCalibRuler::moveBy(double dx, double dy)
{
    prepareGeometryChange();
    // No limit is applied, so the bar can be dragged beyond the canvas.
    theX += dx;
    theY += dy;
    update();
}

void NvCvCalibRuler::mousePressEvent(QMouseEvent* event, QPoint& point)
{
    if (!isVisible() || theStep == 0.0 || !areaPoints().boundingRect().contains(point)) {
        event->ignore();
        return;
    }
    theDragging = true;
    theLastPos = point;
    event->accept();
}

void NvCvCalibRuler::mouseMoveEvent(QMouseEvent* event, QPoint& point)
{
    if (!theDragging) {
        event->ignore();
        return;
    }
    moveBy(point.x() - theLastPos.x(), point.y() - theLastPos.y());
    theLastPos = point;
    event->accept();
}

void NvCvCalibRuler::mouseReleaseEvent(QMouseEvent* event, QPoint&)
{
    theDragging = false;
    event->accept();
}

// Sight

NvCvCalibSight::NvCvCalibSight(NvCvManipulator* tool, QGraphicsScene* canvas, const QString& name, NvCvEditor* view)
    : NvCvObject(tool, canvas, name, view)
{
    highlightPen = cosmeticPen();
}

NvCvCalibSight::~NvCvCalibSight()
{
    hide();
}

QPolygon NvCvCalibSight::areaPoints() const
{
    const QSize size = canvasSize(this);
    const int w = size.width();
    const int h = size.height();
    // Outline of a cross with arms reaching 3 pixels to each side of the centre, listed corner by
    // corner from the left arm. On a 640 by 480 canvas the centre is 319, 239.
    const int cx = (w - 1) / 2;
    const int cy = (h - 1) / 2;
    return QPolygon({QPoint(0, cy - 3), QPoint(cx - 3, cy - 3), QPoint(cx - 3, 0), QPoint(cx + 3, 0),
                     QPoint(cx + 3, cy - 3), QPoint(w - 1, cy - 3), QPoint(w - 1, cy + 3), QPoint(cx + 3, cy + 3),
                     QPoint(cx + 3, h - 1), QPoint(cx - 3, h - 1), QPoint(cx - 3, cy + 3), QPoint(0, cy + 3)});
}

void NvCvCalibSight::drawShape(QPainter& painter)
{
    const QSize size = canvasSize(this);
    // The same pen whether or not the sight is selected.
    painter.setPen(highlightPen);
    painter.drawLine(0, size.height() / 2, size.width(), size.height() / 2);
    painter.drawLine(size.width() / 2, 0, size.width() / 2, size.height());
}

void NvCvCalibSight::setColor(const QColor& color)
{
    QColor wide(color);
    wide.setAlpha(255);
    highlightPen.setColor(wide);
    normalPen.setColor(thinColor(color));
    update();
}

void NvCvCalibSight::mousePressEvent(QMouseEvent* event, QPoint& point)
{
    const QSize size = canvasSize(this);
    // Takes a press within 3 canvas pixels of either line, anywhere along it. Moves and releases
    // are ignored below, so no drag follows.
    event->setAccepted(std::abs(size.width() / 2 - point.x()) <= 3 || std::abs(size.height() / 2 - point.y()) <= 3);
}

void NvCvCalibSight::mouseReleaseEvent(QMouseEvent* event, QPoint&)
{
    event->ignore();
}

void NvCvCalibSight::mouseMoveEvent(QMouseEvent* event, QPoint&)
{
    event->ignore();
}
