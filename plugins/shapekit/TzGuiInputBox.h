#ifndef TZGUIINPUTBOX_H
#define TZGUIINPUTBOX_H

#include <QWidget>

class NvCvEditor;
class QGridLayout;
class QTextEdit;

// A small text editor laid over the canvas view, where a label is typed in place. It always fits
// its text, without scroll bars or wrapping. While shown it swallows the view's input, and a press
// on the view outside the box ends the edit with signalEditFinished; the receiver hides the box.
class TzGuiInputBox : public QWidget
{
    Q_OBJECT

public:
    TzGuiInputBox(NvCvEditor* view, QWidget* parent, Qt::WindowFlags flags);

    void setFont(const QFont& font);
    // Showing filters the view's events and gives the text field the focus; hiding ends both.
    void setVisible(bool visible) override;
    void setText(const QString& text);
    // The colour of the whole text, typed text included; call before setText.
    void setColor(const QColor& color);
    QString getText() const;
    // The bounding box of the text in the text field's font.
    QRect getTextRect() const;

    bool eventFilter(QObject* watched, QEvent* event) override;

Q_SIGNALS:
    void signalEditFinished(const QString& text);

public Q_SLOTS:
    void slotAdjustSize();

private:
    QRect textRect(const QString& text) const;

    NvCvEditor* view;
    QTextEdit* textField;
    QGridLayout* layout;
};

#endif
