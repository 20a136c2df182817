/*
 * Draws a colour button and runs its pop-up. A click opens the menu of getColor() at the button's
 * lower left corner, and a valid answer goes through setCurrentColor(), which stores it, redraws
 * the icon and tooltip and emits colorChanged. The button and the menu entries share swatch() for
 * their pictures. getColor() blocks in the menu's own event loop until the user picks an entry or
 * dismisses it.
 */
#include "QtColorPicker.h"

#include <QColorDialog>
#include <QMenu>
#include <QPainter>
#include <QPixmap>

namespace {
QIcon swatch(const QColor& color, const QSize& size)
{
    QPixmap pixmap(size);
    pixmap.fill(color);
    QPainter painter(&pixmap);
    painter.setPen(Qt::gray);
    // With a one-pixel pen drawRect() covers one pixel more than the size it is given, so a 16 by
    // 16 swatch asks for 15 by 15 to keep its right and bottom border inside the pixmap.
    painter.drawRect(0, 0, size.width() - 1, size.height() - 1);
    return QIcon(pixmap);
}
} // namespace

QtColorPicker::QtColorPicker(QWidget* parent, int, bool enableColorDialog)
    : QToolButton(parent), color(Qt::black), dialogEnabled(enableColorDialog)
{
    setIconSize(QSize(20, 20));
    updateSwatch();
    connect(this, &QToolButton::clicked, this, &QtColorPicker::slotPick);
}

void QtColorPicker::setCurrentColor(const QColor& newColor)
{
    // Leaving before the signal for an equal colour lets a slot of colorChanged set the same
    // colour again without a loop.
    if (!newColor.isValid() || newColor == color)
        return;
    color = newColor;
    updateSwatch();
    Q_EMIT colorChanged(color);
}

void QtColorPicker::updateSwatch()
{
    setIcon(swatch(color, iconSize()));
    setToolTip(color.name());
}

void QtColorPicker::slotPick()
{
    const QColor picked = getColor(mapToGlobal(rect().bottomLeft()), dialogEnabled);
    if (picked.isValid())
        setCurrentColor(picked);
}

QColor QtColorPicker::getColor(const QPoint& globalPos, bool allowCustomColors)
{
    // The list is built once and holds the source names; tr() translates them each time the menu
    // is built, so a change of language shows at the next opening.
    static const QList<QPair<QColor, const char*>> standard{
        {Qt::black, QT_TRANSLATE_NOOP("QtColorPicker", "Black")},
        {Qt::white, QT_TRANSLATE_NOOP("QtColorPicker", "White")},
        {Qt::red, QT_TRANSLATE_NOOP("QtColorPicker", "Red")},
        {Qt::darkRed, QT_TRANSLATE_NOOP("QtColorPicker", "Dark red")},
        {Qt::green, QT_TRANSLATE_NOOP("QtColorPicker", "Green")},
        {Qt::darkGreen, QT_TRANSLATE_NOOP("QtColorPicker", "Dark green")},
        {Qt::blue, QT_TRANSLATE_NOOP("QtColorPicker", "Blue")},
        {Qt::darkBlue, QT_TRANSLATE_NOOP("QtColorPicker", "Dark blue")},
        {Qt::cyan, QT_TRANSLATE_NOOP("QtColorPicker", "Cyan")},
        {Qt::darkCyan, QT_TRANSLATE_NOOP("QtColorPicker", "Dark cyan")},
        {Qt::magenta, QT_TRANSLATE_NOOP("QtColorPicker", "Magenta")},
        {Qt::darkMagenta, QT_TRANSLATE_NOOP("QtColorPicker", "Dark magenta")},
        {Qt::yellow, QT_TRANSLATE_NOOP("QtColorPicker", "Yellow")},
        {Qt::darkYellow, QT_TRANSLATE_NOOP("QtColorPicker", "Dark yellow")},
        {Qt::gray, QT_TRANSLATE_NOOP("QtColorPicker", "Gray")},
        {Qt::darkGray, QT_TRANSLATE_NOOP("QtColorPicker", "Dark gray")},
        {Qt::lightGray, QT_TRANSLATE_NOOP("QtColorPicker", "Light gray")}};

    QMenu menu;
    menu.setObjectName(QStringLiteral("colour pop-up"));
    for (const auto& entry : standard) {
        QAction* action = menu.addAction(swatch(entry.first, QSize(16, 16)), tr(entry.second));
        action->setData(entry.first);
    }
    QAction* more = nullptr;
    if (allowCustomColors) {
        menu.addSeparator();
        more = menu.addAction(tr("More..."));
    }
    // The entry is taken from the menu's signal, which also reports entries triggered otherwise
    // than by a click.
    QAction* chosen = nullptr;
    connect(&menu, &QMenu::triggered, &menu, [&chosen](QAction* action) { chosen = action; });
    QAction* clicked = menu.exec(globalPos);
    if (!chosen)
        chosen = clicked;
    if (!chosen)
        return QColor();
    // Without custom colours "more" stays null, and chosen is not null here, so the two cannot
    // match by accident. Cancelling the dialog gives an invalid colour, which slotPick() drops.
    if (chosen == more)
        return QColorDialog::getColor(Qt::white, nullptr, QString());
    return chosen->data().value<QColor>();
}
