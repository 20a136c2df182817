#ifndef QTWRULER_H
#define QTWRULER_H

#include <QFrame>
#include <QString>

class QPainter;

// The ruler along the top and the left edge of the canvas view: graduation marks of four sizes
// with numeric labels, end marks, the unit as end label and a dotted pointer line at the mouse.
// All drawing coordinates are widget coordinates, clipped to the contents rectangle; the across
// coordinate is y for a horizontal ruler and x for a vertical one.
//
// Threads: GUI thread only.
class QtwRuler : public QFrame
{
    Q_OBJECT
    Q_PROPERTY(int minValue READ minValue WRITE setMinValue)
    Q_PROPERTY(int maxValue READ maxValue WRITE setMaxValue)
    Q_PROPERTY(int value READ value WRITE setValue)
    Q_PROPERTY(bool showTinyMarks READ showTinyMarks WRITE setShowTinyMarks)
    Q_PROPERTY(bool showLittleMarks READ showLittleMarks WRITE setShowLittleMarks)
    Q_PROPERTY(bool showMediumMarks READ showMediumMarks WRITE setShowMediumMarks)
    Q_PROPERTY(bool showBigMarks READ showBigMarks WRITE setShowBigMarks)
    Q_PROPERTY(bool showPointer READ showPointer WRITE setShowPointer)
    Q_PROPERTY(bool showEndLabel READ showEndLabel WRITE setShowEndLabel)
    Q_PROPERTY(int tinyMarkDistance READ tinyMarkDistance WRITE setTinyMarkDistance)
    Q_PROPERTY(int littleMarkDistance READ littleMarkDistance WRITE setLittleMarkDistance)
    Q_PROPERTY(int mediumMarkDistance READ mediumMarkDistance WRITE setMediumMarkDistance)
    Q_PROPERTY(int bigMarkDistance READ bigMarkDistance WRITE setBigMarkDistance)
    Q_PROPERTY(double pixelPerMark READ pixelPerMark WRITE setPixelPerMark)
    Q_PROPERTY(bool lengthFixed READ lengthFixed WRITE setLengthFixed)
    Q_PROPERTY(QString endLabel READ endLabel WRITE setEndLabel)
    Q_PROPERTY(Qt::Orientation dir READ getDir WRITE setDir)
    Q_PROPERTY(double scale READ getScale WRITE setScale)

public:
    // Any int is a valid value: callers may pass styles the ruler does not know.
    enum MetricStyle : int {
        StyleNone = 0,
        StylePixel = 1,
        StyleInch = 2,
        StyleMillimetre = 3,
        StyleCentimetre = 4,
        StyleMetre = 5
    };

    // A horizontal ruler gets the fixed height thickness, a vertical one the fixed width.
    QtwRuler(Qt::Orientation dir, int thickness, QWidget* parent = nullptr, Qt::WindowFlags f = {});
    QtwRuler(Qt::Orientation dir, QWidget* parent = nullptr, Qt::WindowFlags f = {});
    explicit QtwRuler(QWidget* parent = nullptr);

    int minValue() const { return range.minValue; }
    int maxValue() const { return range.maxValue; }
    int value() const { return range.value; }
    Qt::Orientation getDir() const { return dir; }
    double getScale() const { return scale; }
    int tinyMarkDistance() const { return tinyMarkDist; }
    int littleMarkDistance() const { return littleMarkDist; }
    int mediumMarkDistance() const { return mediumMarkDist; }
    int bigMarkDistance() const { return bigMarkDist; }
    bool showTinyMarks() const { return showTiny; }
    bool showLittleMarks() const { return showLittle; }
    bool showMediumMarks() const { return showMedium; }
    bool showBigMarks() const { return showBig; }
    bool showEndMarks() const { return showEnd; }
    bool showPointer() const { return showPointerLine; }
    bool showEndLabel() const { return showEndLabelText; }
    QString endLabel() const { return endLabelText; }
    double pixelPerMark() const { return pixelsPerMark; }
    bool lengthFixed() const { return isLengthFixed; }
    int length() const;
    int endOffset() const;

    void setMinValue(int min);
    void setMaxValue(int max);
    void setRange(int min, int max);
    void setValue(int value);
    void setDir(Qt::Orientation dir);
    // A non-positive scale becomes 1.0.
    void setScale(double scale);
    void setPrecision(int precision);
    // Non-positive distances are ignored: a mark step of zero would never reach the scale's end.
    void setTinyMarkDistance(int distance);
    void setLittleMarkDistance(int distance);
    void setMediumMarkDistance(int distance);
    void setBigMarkDistance(int distance);
    void setShowTinyMarks(bool show);
    void setShowLittleMarks(bool show);
    void setShowMediumMarks(bool show);
    void setShowBigMarks(bool show);
    void setShowEndMarks(bool show);
    void setShowPointer(bool show);
    void setShowEndLabel(bool show);
    void setValuePerLittleMark(int value);
    void setValuePerMediumMark(int value);
    void setValuePerBigMark(int value);
    // Non-positive values are ignored, for the same reason as the distances.
    void setPixelPerMark(double pixels);
    void setEndLabel(const QString& label);
    void setOffset(int offset);
    void slideUp(int n);
    void slideDown(int n);
    void setLengthFixed(bool fixed);
    void setLength(int length);
    // Unknown styles and StyleNone change nothing.
    void setRulerMetricStyle(MetricStyle style);

public Q_SLOTS:
    // Moves the pointer and repaints at once the strips at the old and the requested position.
    void slotNewValue(int value);
    void slotNewOffset(int offset);
    void slotEndOffset(int endOffset);

protected:
    void paintEvent(QPaintEvent* event) override;
    // Draws marks, labels and pointer; the painter is already clipped to the contents.
    void drawContents(QPainter* painter);

private:
    // What the ruler keeps of a range control: bounds and a value clamped into them.
    struct IntRange
    {
        int minValue = 0;
        int maxValue = 100;
        int value = 0;

        // A minimum above the maximum pulls the maximum up to it.
        void setRange(int min, int max);
        void setValue(int v);
    };
    void init(Qt::Orientation orientation);
    void drawMarks(QPainter* painter, double start, double end, double step, int counterStep, int from, bool labelled);
    void drawMark(QPainter* painter, int along, int from, int to);
    void drawLabel(QPainter* painter, int along, double counter);

    IntRange range;
    Qt::Orientation dir = Qt::Horizontal;
    int tinyMarkDist = 1;
    int littleMarkDist = 5;
    int mediumMarkDist = 10;
    int bigMarkDist = 50;
    int offset = -20;
    bool showTiny = true;
    bool showLittle = true;
    bool showMedium = true;
    bool showBig = true;
    bool showEnd = true;
    int valuePerLittleMark = 0;
    int valuePerMediumMark = 0;
    int valuePerBigMark = 0;
    double scale = 1.0;
    int precision = 0;
    double pixelsPerMark = 10.0;
    QString endLabelText;
    bool showPointerLine = true;
    bool showEndLabelText = true;
    bool isLengthFixed = true;
    int storedLength = 0;
    // Width of the end label in the 8-point font; a vertical ruler places its label by it.
    int endLabelWidth = 0;
};

#endif
