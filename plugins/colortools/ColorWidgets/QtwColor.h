#ifndef QTWCOLOR_H
#define QTWCOLOR_H

#include <QColor>
#include <QMetaType>
#include <QString>

class QBitmap;
class QDomElement;
class QPixmap;

// A colour as hue, saturation, value and alpha in 16-bit units: hue 0..92160 (256 per degree,
// 92160 is red again), the others 0..65535. RGB components use 0..65535 as well.
//
// A plain value: copies are independent, so values may be made and used on any thread; the
// shared alpha bitmap and the painting helpers need the GUI thread.
class QtwColor
{
public:
    static const QString theColorName;
    static const QString theHName;
    static const QString theSName;
    static const QString theVName;
    static const QString theAName;

    // 8 rows of one byte, lowest bit leftmost: a checkerboard of 4 x 4 squares.
    static const unsigned char theAlphaBits[8];

    // Opaque black.
    QtwColor() = default;
    // Transparent: the three-argument form leaves alpha 0.
    QtwColor(int hue, int saturation, int value);
    QtwColor(int hue, int saturation, int value, int alpha);

    static int boundValue(int v, int low, int high);

    int getHue() const { return hue; }
    int getSaturation() const { return saturation; }
    int getValue() const { return value; }
    int getAlpha() const { return alpha; }
    void getHSV(int& h, int& s, int& v) const;
    void getHSVA(int& h, int& s, int& v, int& a) const;

    void setHue(int h);
    void setSaturation(int s);
    void setValue(int v);
    void setAlpha(int a);
    void setHSV(int h, int s, int v);
    void setHSVA(int h, int s, int v, int a);

    // Black keeps the former hue and saturation, grey the former hue, so that a later change of
    // value or saturation brings the colour back. Alpha is unchanged.
    void setRGB(int r, int g, int b);
    void setRGBA(int r, int g, int b, int a);
    // Components 0.0..1.0.
    void setRGB(float r, float g, float b);
    void setRGBA(float r, float g, float b, float a);
    void getRGB(int& r, int& g, int& b) const;
    void getRGBA(int& r, int& g, int& b, int& a) const;
    void getRGB(float& r, float& g, float& b) const;
    void getRGBA(float& r, float& g, float& b, float& a) const;
    int getRed() const;
    int getGreen() const;
    int getBlue() const;
    void setRed(int r);
    void setGreen(int g);
    void setBlue(int b);

    // The 8-bit components go to the high bytes, so white becomes value 65280. Alpha is unchanged.
    void setColor(const QColor& c);
    // The high bytes, always opaque.
    QColor getColor() const;
    // Bits 24..31 are 0.
    QRgb rgb() const;
    QRgb rgba() const;

    bool operator==(const QtwColor& other) const;
    bool operator!=(const QtwColor& other) const { return !(*this == other); }

    // The colour over black, over white, or c1 over c2; opaque results.
    static QColor getBlendedWithBlack(const QtwColor& c);
    static QColor getBlendedWithWhite(const QtwColor& c);
    static QColor getBlendedWith(const QtwColor& c1, const QtwColor& c2);
    // Made on first use, kept until the process ends. GUI thread.
    static QBitmap* getAlphaBitmap();
    // A swatch of 22 x 22 (small) or 48 x 48 pixels; with alphaPattern the transparency shows as
    // a checkerboard of the colour over black and over white. GUI thread.
    static QPixmap getColorPixmap(const QtwColor& c, bool alphaPattern, bool small);

    // Reads an element "Color"; false, leaving the colour unchanged, for any other tag. Missing
    // or unreadable attributes read as 0; every component is bounded.
    bool setElement(const QDomElement& e);
    void getElement(QDomElement& e) const;

private:
    int hue = 0;
    int saturation = 0;
    int value = 0;
    int alpha = 65535;
};

Q_DECLARE_METATYPE(QtwColor)

#endif
