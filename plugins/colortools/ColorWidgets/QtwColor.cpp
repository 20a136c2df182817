/*
 * Keeps a colour as bounded hue, saturation, value and alpha, and converts it to and from RGB,
 * QColor, QRgb and XML attributes. The integer setRGB and getRGB are the centre: the float forms,
 * the single-component accessors and the QColor conversions go through them. Values are clamped
 * before they are stored, and the unsigned arithmetic in getRGB relies on that. The blending
 * helpers turn alpha into opaque colours, which the swatch painter combines with the shared
 * bitmap.
 */
#include "QtwColor.h"

#include <QBitmap>
#include <QDomElement>
#include <QPainter>
#include <QPixmap>

namespace {
const int kHueMax = 92160;
const int kComponentMax = 65535;
const int kSector = 15360;
// One less than the sector width, so that setRGB never reaches the hue 92160.
const int kSectorFactor = 15359;

// Attribute text to a component: unreadable text reads as 0, numbers beyond int clamp to the range.
int readComponent(const QDomElement& e, const QString& name, int high)
{
    bool ok = false;
    // Reading 64 bits lets a number such as 3000000000 arrive here and be clamped to the bound,
    // where an int conversion would fail and give 0.
    const qlonglong v = e.attribute(name).toLongLong(&ok);
    if (!ok)
        return 0;
    return static_cast<int>(qBound<qlonglong>(0, v, qlonglong(high)));
}

// Takes a component of 0..65535 to 0..255 by dropping the low byte: 65535 and 65280 both become
// 255.
int highByte(qint64 v)
{
    return static_cast<int>(v >> 8);
}
} // namespace

const QString QtwColor::theColorName = QStringLiteral("Color");
const QString QtwColor::theHName = QStringLiteral("Hue");
const QString QtwColor::theSName = QStringLiteral("Saturation");
const QString QtwColor::theVName = QStringLiteral("Value");
const QString QtwColor::theAName = QStringLiteral("Alpha");
const unsigned char QtwColor::theAlphaBits[8] = {0xf0, 0xf0, 0xf0, 0xf0, 0x0f, 0x0f, 0x0f, 0x0f};

QtwColor::QtwColor(int h, int s, int v) : QtwColor(h, s, v, 0) {}

QtwColor::QtwColor(int h, int s, int v, int a)
    : hue(boundValue(h, 0, kHueMax)), saturation(boundValue(s, 0, kComponentMax)),
      value(boundValue(v, 0, kComponentMax)), alpha(boundValue(a, 0, kComponentMax))
{
}

int QtwColor::boundValue(int v, int low, int high)
{
    if (v < low)
        return low;
    if (v > high)
        return high;
    return v;
}

void QtwColor::getHSV(int& h, int& s, int& v) const
{
    h = hue;
    s = saturation;
    v = value;
}

void QtwColor::getHSVA(int& h, int& s, int& v, int& a) const
{
    getHSV(h, s, v);
    a = alpha;
}

void QtwColor::setHue(int h)
{
    hue = boundValue(h, 0, kHueMax);
}

void QtwColor::setSaturation(int s)
{
    saturation = boundValue(s, 0, kComponentMax);
}

void QtwColor::setValue(int v)
{
    value = boundValue(v, 0, kComponentMax);
}

void QtwColor::setAlpha(int a)
{
    alpha = boundValue(a, 0, kComponentMax);
}

void QtwColor::setHSV(int h, int s, int v)
{
    setHue(h);
    setSaturation(s);
    setValue(v);
}

void QtwColor::setHSVA(int h, int s, int v, int a)
{
    setHSV(h, s, v);
    setAlpha(a);
}

void QtwColor::setRGB(int r, int g, int b)
{
    r = boundValue(r, 0, kComponentMax);
    g = boundValue(g, 0, kComponentMax);
    b = boundValue(b, 0, kComponentMax);
    const int max = qMax(r, qMax(g, b));
    const int min = qMin(r, qMin(g, b));
    value = max;
    // Black has no hue or saturation of its own, and max is the divisor below, so both fields stay
    // as they were.
    if (max == 0)
        return;
    const qint64 d = max - min;
    saturation = static_cast<int>(d * kComponentMax / max);
    // Saturation is already stored as 0 for a grey; going on would divide by a d of zero.
    if (d == 0)
        return;
    qint64 h;
    // The largest component picks the base hue, red 0, green 30720 or blue 61440, and the
    // difference of the other two moves it by up to 15359 either way. Red 65535, green 32768, blue
    // 0 gives 32768 * 15359 / 65535 = 7679. On a tie the earlier branch wins, so cyan is reached
    // from green, as 46079.
    if (r == max) {
        h = qint64(g - b) * kSectorFactor / d;
        if (h < 0)
            h += kHueMax;
    } else if (g == max) {
        h = qint64(b - r) * kSectorFactor / d + 2 * kSector;
    } else {
        h = qint64(r - g) * kSectorFactor / d + 4 * kSector;
    }
    hue = static_cast<int>(h);
}

void QtwColor::setRGBA(int r, int g, int b, int a)
{
    setRGB(r, g, b);
    setAlpha(a);
}

void QtwColor::setRGB(float r, float g, float b)
{
    // The cast truncates, so 0.5 becomes 32767; results outside 0..65535 are clamped by the
    // integer form.
    setRGB(static_cast<int>(r * 65535.0), static_cast<int>(g * 65535.0), static_cast<int>(b * 65535.0));
}

void QtwColor::setRGBA(float r, float g, float b, float a)
{
    setRGB(r, g, b);
    setAlpha(static_cast<int>(a * 65535.0));
}

void QtwColor::getRGB(int& r, int& g, int& b) const
{
    if (saturation == 0) {
        r = g = b = value;
        return;
    }
    const quint64 H = hue;
    const quint64 S = saturation;
    const quint64 V = value;
    // The hue 92160 is red again: sector 6 converts as sector 0.
    const quint64 sector = (H / kSector) % 6;
    // f is the position within the sector, 0..15359, so neither subtraction from full below can go
    // under zero in unsigned arithmetic.
    const quint64 f = H % kSector;
    const quint64 full = quint64(kComponentMax) * kSectorFactor;
    // p is the lowest component, q falls from v to p across a sector and t rises from p to v. At
    // hue 7679 with full saturation and value, t is 65535 * 7679 / 15359 = 32765, so truncation
    // can bring a component back a few units away from the 32768 that gave this hue.
    const int p = static_cast<int>(V * (kComponentMax - S) / kComponentMax);
    const int q = static_cast<int>((full - S * f) / kSectorFactor * V / kComponentMax);
    const int t = static_cast<int>((full - S * (kSectorFactor - f)) / kSectorFactor * V / kComponentMax);
    const int v = value;
    switch (sector) {
    case 0:
        r = v, g = t, b = p;
        break;
    case 1:
        r = q, g = v, b = p;
        break;
    case 2:
        r = p, g = v, b = t;
        break;
    case 3:
        r = p, g = q, b = v;
        break;
    case 4:
        r = t, g = p, b = v;
        break;
    default:
        r = v, g = p, b = q;
        break;
    }
}

void QtwColor::getRGBA(int& r, int& g, int& b, int& a) const
{
    getRGB(r, g, b);
    a = alpha;
}

void QtwColor::getRGB(float& r, float& g, float& b) const
{
    int ir, ig, ib;
    getRGB(ir, ig, ib);
    r = static_cast<float>(ir / 65535.0);
    g = static_cast<float>(ig / 65535.0);
    b = static_cast<float>(ib / 65535.0);
}

void QtwColor::getRGBA(float& r, float& g, float& b, float& a) const
{
    getRGB(r, g, b);
    a = static_cast<float>(alpha / 65535.0);
}

int QtwColor::getRed() const
{
    int r, g, b;
    getRGB(r, g, b);
    return r;
}

int QtwColor::getGreen() const
{
    int r, g, b;
    getRGB(r, g, b);
    return g;
}

int QtwColor::getBlue() const
{
    int r, g, b;
    getRGB(r, g, b);
    return b;
}

// Converts to RGB, replaces one component and converts back, so hue, saturation and value may all
// change while alpha stays.
void QtwColor::setRed(int red)
{
    int r, g, b;
    getRGB(r, g, b);
    setRGB(red, g, b);
}

void QtwColor::setGreen(int green)
{
    int r, g, b;
    getRGB(r, g, b);
    setRGB(r, green, b);
}

void QtwColor::setBlue(int blue)
{
    int r, g, b;
    getRGB(r, g, b);
    setRGB(r, g, blue);
}

void QtwColor::setColor(const QColor& c)
{
    setRGB(c.red() * 256, c.green() * 256, c.blue() * 256);
}

QColor QtwColor::getColor() const
{
    int r, g, b;
    getRGB(r, g, b);
    return QColor(r >> 8, g >> 8, b >> 8);
}

QRgb QtwColor::rgb() const
{
    int r, g, b;
    getRGB(r, g, b);
    return (QRgb(r >> 8) << 16) | (QRgb(g >> 8) << 8) | QRgb(b >> 8);
}

QRgb QtwColor::rgba() const
{
    return rgb() | (QRgb(alpha >> 8) << 24);
}

// Compares the stored components, not the look: two blacks that kept different hues are unequal.
bool QtwColor::operator==(const QtwColor& other) const
{
    return hue == other.hue && saturation == other.saturation && value == other.value && alpha == other.alpha;
}

QColor QtwColor::getBlendedWithBlack(const QtwColor& c)
{
    int r, g, b;
    c.getRGB(r, g, b);
    const qint64 a = c.alpha;
    return QColor(highByte(a * r / kComponentMax), highByte(a * g / kComponentMax), highByte(a * b / kComponentMax));
}

QColor QtwColor::getBlendedWithWhite(const QtwColor& c)
{
    return getBlendedWith(c, QtwColor(0, 0, kComponentMax, kComponentMax));
}

QColor QtwColor::getBlendedWith(const QtwColor& c1, const QtwColor& c2)
{
    int r1, g1, b1, r2, g2, b2;
    c1.getRGB(r1, g1, b1);
    c2.getRGB(r2, g2, b2);
    // The weights of c1 and c2 add up to 65535, and the alpha of c2 takes no part. A component
    // 65535 over 0 at alpha 32768 gives 32768, which is 128 in eight bits.
    const qint64 a = c1.alpha;
    const auto over = [a](qint64 x, qint64 y) { return highByte((a * x + (kComponentMax - a) * y) / kComponentMax); };
    return QColor(over(r1, r2), over(g1, g2), over(b1, b2));
}

QBitmap* QtwColor::getAlphaBitmap()
{
    static QBitmap* const bitmap = new QBitmap(QBitmap::fromData(QSize(8, 8), theAlphaBits, QImage::Format_MonoLSB));
    return bitmap;
}

QPixmap QtwColor::getColorPixmap(const QtwColor& c, bool alphaPattern, bool small)
{
    const int side = small ? 22 : 48;
    QPixmap pixmap(side, side);
    {
        QPainter painter(&pixmap);
        // Opaque mode fills the unset bits of the pattern with the background colour; without it
        // the part blended with black would not be painted.
        painter.setBackgroundMode(Qt::OpaqueMode);
        if (alphaPattern) {
            painter.setBackground(getBlendedWithBlack(c));
            painter.setBrush(QBrush(getBlendedWithWhite(c), *getAlphaBitmap()));
            painter.setBrushOrigin(small ? QPoint(1, 1) : QPoint(2, 2));
        } else {
            painter.setBackground(c.getColor());
            painter.setBrush(c.getColor());
        }
        if (small)
            painter.drawRect(0, 0, side, side);
        else
            painter.drawRect(1, 1, side - 2, side - 2);
    }
    // The first painter has ended with its block, as a pixmap takes one active painter at a time.
    // The outline of drawRect reaches x + width, so side - 1 puts it on the last pixel, 47 of 48.
    if (!small) {
        QPainter outline(&pixmap);
        outline.setPen(QColor("gray"));
        outline.drawRect(0, 0, side - 1, side - 1);
    }
    return pixmap;
}

bool QtwColor::setElement(const QDomElement& e)
{
    if (e.tagName() != theColorName)
        return false;
    hue = readComponent(e, theHName, kHueMax);
    saturation = readComponent(e, theSName, kComponentMax);
    value = readComponent(e, theVName, kComponentMax);
    alpha = readComponent(e, theAName, kComponentMax);
    return true;
}

// Renames the element passed in and overwrites these four attributes; its other attributes and
// children stay.
void QtwColor::getElement(QDomElement& e) const
{
    e.setTagName(theColorName);
    e.setAttribute(theHName, QString::number(uint(hue)));
    e.setAttribute(theSName, QString::number(uint(saturation)));
    e.setAttribute(theVName, QString::number(uint(value)));
    e.setAttribute(theAName, QString::number(uint(alpha)));
}
