#ifndef POPUPMENUANSWERER_H
#define POPUPMENUANSWERER_H

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QPointer>
#include <QQueue>
#include <QTimer>
#include <QToolButton>

// Answers the pop-up menus that the code under test opens, as a person would: each menu that
// comes up takes the next queued answer, a path of entry texts such as "Animations/On", and its
// entries are recorded; the colour picker's popup takes a colour's name ("Red"). An empty answer, or none queued, dismisses the menu, so that a test never
// hangs on one.
class PopupMenuAnswerer : public QObject
{
public:
    PopupMenuAnswerer()
    {
        connect(&poll, &QTimer::timeout, this, &PopupMenuAnswerer::answerActive);
        poll.start(5);
    }

    void answer(const QString& path) { answers.enqueue(path); }
    int pending() const { return answers.size(); }

    // The entries of every menu seen, one string a menu: "Set color|Animations[On*|Clear-]|Lock",
    // where "*" marks a checked entry and "-" a disabled one.
    QStringList seen;

    static QString describe(const QMenu* menu)
    {
        QStringList entries;
        const QList<QAction*> actions = menu->actions();
        for (const QAction* action : actions) {
            if (action->isSeparator())
                continue;
            QString entry = action->text();
            if (action->isCheckable() && action->isChecked())
                entry += QLatin1Char('*');
            if (!action->isEnabled())
                entry += QLatin1Char('-');
            if (action->menu())
                entry += QLatin1Char('[') + describe(action->menu()) + QLatin1Char(']');
            entries << entry;
        }
        return entries.join(QLatin1Char('|'));
    }

private:
    void answerActive()
    {
        QWidget* active = QApplication::activePopupWidget();
        auto* menu = qobject_cast<QMenu*>(active);
        if (!menu) {
            answerSwatches(active);
            return;
        }
        if (!menu->isVisible() || menu == lastAnswered)
            return;
        lastAnswered = menu;
        seen << describe(menu);
        const QString path = answers.isEmpty() ? QString() : answers.dequeue();
        QAction* chosen = path.isEmpty() ? nullptr : find(menu, path.split(QLatin1Char('/')));
        if (chosen)
            chosen->trigger();
        while (QWidget* popup = QApplication::activePopupWidget())
            popup->close();
    }

    // The colour picker's popup: a grid of swatch buttons named by their tool tips.
    void answerSwatches(QWidget* popup)
    {
        if (!popup || !popup->isVisible() || popup == lastAnswered)
            return;
        lastAnswered = popup;
        const QList<QToolButton*> swatches = popup->findChildren<QToolButton*>();
        QStringList names;
        for (const QToolButton* swatch : swatches)
            names << swatch->toolTip();
        seen << names.join(QLatin1Char('|'));
        const QString wanted = answers.isEmpty() ? QString() : answers.dequeue();
        for (QToolButton* swatch : swatches) {
            if (!wanted.isEmpty() && swatch->toolTip() == wanted) {
                swatch->click();
                return;
            }
        }
        popup->close();
    }

    static QAction* find(const QMenu* menu, QStringList path)
    {
        const QString text = path.takeFirst();
        const QList<QAction*> actions = menu->actions();
        for (QAction* action : actions) {
            if (action->text() != text)
                continue;
            if (path.isEmpty())
                return action;
            return action->menu() ? find(action->menu(), path) : nullptr;
        }
        return nullptr;
    }

    QTimer poll;
    QQueue<QString> answers;
    QPointer<QWidget> lastAnswered;
};

#endif
