#ifndef QTCOLORPICKER_H
#define QTCOLORPICKER_H

#include <QColor>
#include <QToolButton>

// A button that shows a colour and lets the user pick another from a pop-up of standard colours,
// or from the colour dialog through "More...". The static getColor() opens the same pop-up
// anywhere and answers the colour chosen, or an invalid colour when the pop-up is dismissed.
//
// GUI thread only.
class QtColorPicker : public QToolButton
{
    Q_OBJECT

public:
    explicit QtColorPicker(QWidget* parent = nullptr, int columns = -1, bool enableColorDialog = true);

    QColor currentColor() const { return color; }
    // Emits colorChanged when the colour differs from the current one.
    void setCurrentColor(const QColor& newColor);
    void setColorDialogEnabled(bool enabled) { dialogEnabled = enabled; }
    bool colorDialogEnabled() const { return dialogEnabled; }

    static QColor getColor(const QPoint& globalPos, bool allowCustomColors = true);

Q_SIGNALS:
    void colorChanged(const QColor& color);

private:
    void slotPick();
    void updateSwatch();

    QColor color;
    bool dialogEnabled;
};

#endif
