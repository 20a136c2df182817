/*
 * Fits an overlaid text field to its content and filters the view's input while it is shown. Each
 * text change runs slotAdjustSize, which measures the plain text through textRect and fixes the
 * widget to that size plus a small border. setVisible adds or removes this object as event filter
 * on both the view and its viewport, and eventFilter then decides what they still receive. The
 * filters stay in place after signalEditFinished, until setVisible(false) runs.
 */
#include "TzGuiInputBox.h"

#include <QEvent>
#include <QFontMetrics>
#include <QGridLayout>
#include <QMouseEvent>
#include <QTextEdit>

#include "NvCvEditor.h"

namespace {
const int kTextFlags = Qt::AlignLeft | Qt::AlignTop;

// Events not listed here, such as paint and resize, still reach the view, so it keeps drawing
// under the box.
bool isInputEvent(QEvent::Type type)
{
    switch (type) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::Wheel:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ContextMenu:
        return true;
    default:
        return false;
    }
}
} // namespace

TzGuiInputBox::TzGuiInputBox(NvCvEditor* canvasView, QWidget* parent, Qt::WindowFlags flags)
    : QWidget(parent, flags), view(canvasView)
{
    layout = new QGridLayout(this);
    layout->setObjectName(QStringLiteral("TzGuiInputBoxLayout"));
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    textField = new QTextEdit(this);
    textField->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    textField->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    textField->setWordWrapMode(QTextOption::NoWrap);
    textField->setLineWrapMode(QTextEdit::NoWrap);
    textField->setAcceptRichText(false);
    // The box is only 10 wider and 5 higher than its text: a one-pixel frame and margin keep all
    // of the text in view.
    textField->setFrameStyle(QFrame::Box | QFrame::Plain);
    textField->setLineWidth(1);
    textField->document()->setDocumentMargin(1);
    layout->addWidget(textField, 0, 0);
    resize(minimumSizeHint().expandedTo(QSize(120, 60)));
    connect(textField, &QTextEdit::textChanged, this, &TzGuiInputBox::slotAdjustSize);
}

QRect TzGuiInputBox::textRect(const QString& text) const
{
    // Without a wrap flag, lines break only at newlines, matching the field's NoWrap; text wider
    // than 1000 still gets its full width.
    return QFontMetrics(textField->currentFont()).boundingRect(QRect(0, 0, 1000, 1000), kTextFlags, text);
}

void TzGuiInputBox::slotAdjustSize()
{
    QString text = textField->document()->toPlainText();
    // An empty last line counts as soon as it is started.
    if (text.endsWith(QLatin1Char('\n')))
        text += QLatin1Char(' ');
    const QRect rect = textRect(text);
    // Text measuring 80 by 16 gives a box of 90 by 21.
    setFixedSize(rect.width() + 10, rect.height() + 5);
    update();
}

QRect TzGuiInputBox::getTextRect() const
{
    // Unlike slotAdjustSize, this adds no space after a trailing newline.
    return textRect(textField->toPlainText());
}

void TzGuiInputBox::setText(const QString& text)
{
    textField->setPlainText(text);
    slotAdjustSize();
}

void TzGuiInputBox::setFont(const QFont& font)
{
    textField->setFont(font);
    slotAdjustSize();
}

void TzGuiInputBox::setColor(const QColor& color)
{
    textField->setTextColor(color);
}

QString TzGuiInputBox::getText() const
{
    return textField->toPlainText();
}

void TzGuiInputBox::setVisible(bool visible)
{
    if (!visible) {
        if (view) {
            view->removeEventFilter(this);
            view->viewport()->removeEventFilter(this);
        }
        QWidget::setVisible(false);
        return;
    }
    if (view) {
        // Qt keeps one entry per filter object, so showing twice does not filter twice.
        view->installEventFilter(this);
        view->viewport()->installEventFilter(this);
    }
    QWidget::setVisible(true);
    slotAdjustSize();
    textField->setFocus(Qt::OtherFocusReason);
}

bool TzGuiInputBox::eventFilter(QObject* watched, QEvent* event)
{
    if (!view || (watched != view && watched != view->viewport()) || !isInputEvent(event->type()))
        return false;
    if (event->type() != QEvent::MouseButtonPress)
        return true;
    // The box lies in the view's coordinates; a press on the view port is mapped there.
    QPoint point = static_cast<QMouseEvent*>(event)->position().toPoint();
    if (watched != view)
        point = view->viewport()->mapTo(view, point);
    if (!geometry().contains(point))
        Q_EMIT signalEditFinished(textField->toPlainText());
    // The press that ends the edit is swallowed too, so it does not also act on the canvas.
    return true;
}
