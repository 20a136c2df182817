#ifndef QTCOLORPICKER_H
#define QTCOLORPICKER_H

#include <QColor>
#include <QFrame>
#include <QList>
#include <QPointer>
#include <QPushButton>

// A push button that shows a colour as a swatch. A click opens a popup grid of the button's
// colours; with the colour dialog on, its "More..." entry opens QColorDialog for any other colour.
// setCurrentColor emits colorChanged when the colour changes, as a choice in the popup does; an
// invalid colour is ignored.
//
// Threads: GUI thread only.
class QtColorPicker : public QPushButton
{
    Q_OBJECT
    Q_PROPERTY(bool colorDialog READ colorDialogEnabled WRITE setColorDialogEnabled)

public:
    explicit QtColorPicker(QWidget* parent = nullptr, int columns = -1, bool enableColorDialog = true);

    // Adds a colour to the popup grid, at the end for a negative index; a colour already there is
    // not added again.
    void insertColor(const QColor& color, const QString& text = QString(), int index = -1);
    // The seventeen standard colours: black, white, the primaries and secondaries in two shades,
    // and three greys.
    void setStandardColors();
    int colorCount() const { return int(colors.size()); }
    QColor color(int index) const;

    // Opens the standard colours (and "More..." when allowed) at `globalPos` on their own and
    // answers the colour chosen, or an invalid colour when the popup is dismissed.
    static QColor getColor(const QPoint& globalPos, bool allowCustomColors = true);

    QColor currentColor() const { return current; }
    bool colorDialogEnabled() const { return dialogEnabled; }
    void setColorDialogEnabled(bool enabled) { dialogEnabled = enabled; }

public Q_SLOTS:
    void setCurrentColor(const QColor& color);

Q_SIGNALS:
    void colorChanged(const QColor& color);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    struct Entry
    {
        QColor color;
        QString text;
    };

    void showPopup();
    void chooseFromDialog();

    QList<Entry> colors;
    QColor current = Qt::black;
    int columns;
    bool dialogEnabled;
    QPointer<QFrame> popup;
};

#endif
