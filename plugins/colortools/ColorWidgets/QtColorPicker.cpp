/*
 * A button that shows its current colour and opens a popup grid of the listed colours, with an
 * optional entry for the colour dialog. Every choice ends in setCurrentColor, the one place that
 * emits colorChanged. The static getColor uses the same popup without a visible button and blocks
 * in a local event loop until the popup is gone.
 */
#include "QtColorPicker.h"

#include <QColorDialog>
#include <QEventLoop>
#include <QFrame>
#include <QGridLayout>
#include <QPainter>
#include <QPixmap>
#include <QStyleOptionButton>
#include <QToolButton>
#include <QtMath>

QtColorPicker::QtColorPicker(QWidget* parent, int columns, bool enableColorDialog)
    : QPushButton(parent), columns(columns), dialogEnabled(enableColorDialog)
{
    setAutoDefault(false);
    connect(this, &QPushButton::clicked, this, &QtColorPicker::showPopup);
}

// A colour already in the list keeps its place and text, and the new text is ignored. A negative
// index, or one beyond the end, appends; a missing text is replaced by the colour's name, such as
// "#ff0000".
void QtColorPicker::insertColor(const QColor& color, const QString& text, int index)
{
    if (!color.isValid())
        return;
    for (const Entry& entry : colors) {
        if (entry.color == color)
            return;
    }
    const Entry entry{color, text.isEmpty() ? color.name() : text};
    if (index < 0 || index > colors.size())
        colors.append(entry);
    else
        colors.insert(index, entry);
}

void QtColorPicker::setStandardColors()
{
    insertColor(Qt::black, tr("Black"));
    insertColor(Qt::white, tr("White"));
    insertColor(Qt::red, tr("Red"));
    insertColor(Qt::darkRed, tr("Dark red"));
    insertColor(Qt::green, tr("Green"));
    insertColor(Qt::darkGreen, tr("Dark green"));
    insertColor(Qt::blue, tr("Blue"));
    insertColor(Qt::darkBlue, tr("Dark blue"));
    insertColor(Qt::cyan, tr("Cyan"));
    insertColor(Qt::darkCyan, tr("Dark cyan"));
    insertColor(Qt::magenta, tr("Magenta"));
    insertColor(Qt::darkMagenta, tr("Dark magenta"));
    insertColor(Qt::yellow, tr("Yellow"));
    insertColor(Qt::darkYellow, tr("Dark yellow"));
    insertColor(Qt::gray, tr("Gray"));
    insertColor(Qt::darkGray, tr("Dark gray"));
    insertColor(Qt::lightGray, tr("Light gray"));
}

QColor QtColorPicker::color(int index) const
{
    return index >= 0 && index < colors.size() ? colors.at(index).color : QColor();
}

// Emits only on a real change, so connected code may set the same colour back without causing a
// loop. The colour does not have to be in the list.
void QtColorPicker::setCurrentColor(const QColor& color)
{
    if (!color.isValid() || color == current)
        return;
    current = color;
    update();
    Q_EMIT colorChanged(current);
}

void QtColorPicker::paintEvent(QPaintEvent* event)
{
    QPushButton::paintEvent(event);
    QStyleOptionButton option;
    initStyleOption(&option);
    const QRect swatch = style()->subElementRect(QStyle::SE_PushButtonContents, &option, this).adjusted(1, 1, -1, -1);
    QPainter painter(this);
    painter.setPen(isEnabled() ? palette().color(QPalette::WindowText) : palette().color(QPalette::Mid));
    painter.setBrush(isEnabled() ? current : palette().color(QPalette::Button));
    // An outline one pixel wide is drawn on the far edge as well, so the rectangle is made one
    // pixel smaller to stay inside the swatch.
    painter.drawRect(swatch.adjusted(0, 0, -1, -1));
}

// The popup lives until a colour is chosen or it closes; a new click builds it afresh, so that it
// always shows the present colours.
void QtColorPicker::showPopup()
{
    delete popup;
    popup = new QFrame(this, Qt::Popup);
    popup->setAttribute(Qt::WA_DeleteOnClose);
    popup->setFrameStyle(QFrame::StyledPanel | QFrame::Raised);
    auto* grid = new QGridLayout(popup);
    grid->setContentsMargins(2, 2, 2, 2);
    grid->setSpacing(1);
    const int count = int(colors.size());
    // Without a fixed column count the grid is made nearly square: 17 colours give ceil(4.12) = 5
    // per row. The inner qMax keeps an empty list from giving 0, by which the cell positions below
    // would be divided.
    const int perRow = columns > 0 ? columns : qMax(1, int(qCeil(qSqrt(qMax(1, count)))));
    for (int k = 0; k < count; ++k) {
        const Entry& entry = colors.at(k);
        auto* cell = new QToolButton(popup);
        QPixmap swatch(16, 16);
        swatch.fill(entry.color);
        cell->setIcon(QIcon(swatch));
        cell->setAutoRaise(true);
        cell->setToolTip(entry.text);
        cell->setCheckable(true);
        cell->setChecked(entry.color == current);
        // Copied for the lambda, since `entry` refers into a list that may change before the
        // click.
        const QColor chosen = entry.color;
        connect(cell, &QToolButton::clicked, this, [this, chosen] {
            // Closed first, so that slots of colorChanged run without the popup in front.
            if (popup)
                popup->close();
            setCurrentColor(chosen);
        });
        grid->addWidget(cell, k / perRow, k % perRow);
    }
    if (dialogEnabled) {
        auto* more = new QPushButton(tr("More..."), popup);
        more->setAutoDefault(false);
        connect(more, &QPushButton::clicked, this, &QtColorPicker::chooseFromDialog);
        // Rounds up to the first free row: 17 colours at 5 per row fill rows 0 to 3, and (17 + 4)
        // / 5 = 4 is the row of this button.
        grid->addWidget(more, (count + perRow - 1) / perRow, 0, 1, perRow);
    }
    popup->adjustSize();
    popup->move(mapToGlobal(rect().bottomLeft()));
    popup->show();
}

void QtColorPicker::chooseFromDialog()
{
    // A popup grabs mouse and keyboard, so it is closed before the modal dialog opens.
    if (popup)
        popup->close();
    const QColor chosen = QColorDialog::getColor(current, this);
    if (!chosen.isValid())
        return;
    // Added before it becomes current, so the next popup lists the colour and shows it checked. A
    // cancelled dialog returns earlier and changes nothing.
    insertColor(chosen, tr("Custom"));
    setCurrentColor(chosen);
}

QColor QtColorPicker::getColor(const QPoint& globalPos, bool allowCustomColors)
{
    QtColorPicker picker(nullptr, -1, allowCustomColors);
    picker.setStandardColors();
    // No colour is current, so that any choice, black included, counts.
    picker.current = QColor();
    QColor chosen;
    connect(&picker, &QtColorPicker::colorChanged, &picker, [&chosen](const QColor& color) { chosen = color; });
    picker.showPopup();
    // showPopup places the popup under the button, which is never shown here, so it is moved to
    // the requested position afterwards.
    picker.popup->move(globalPos);
    QEventLoop loop;
    // Closing the popup deletes it only once control is back in this loop, even if the colour
    // dialog ran a loop of its own in between. `chosen` is therefore set before the loop ends; if
    // the popup is dismissed without a choice, it stays invalid.
    connect(picker.popup, &QObject::destroyed, &loop, &QEventLoop::quit);
    loop.exec();
    return chosen;
}
