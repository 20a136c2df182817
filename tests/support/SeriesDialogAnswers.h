#ifndef SERIESDIALOGANSWERS_H
#define SERIESDIALOGANSWERS_H

#include <QAbstractButton>
#include <QApplication>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QTimer>

// Picks several files in the image-series dialogs' open dialog, as a person typing their names:
// waits for the file dialog to come up, types the quoted names and accepts. Gives up after
// `limitMs` so that a dialog that never opens fails the test instead of blocking it.
inline void chooseSeriesFiles(const QStringList& names, int limitMs = 60000, int waited = 0)
{
    auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
    if (!dialog) {
        if (waited < limitMs)
            QTimer::singleShot(10, [=] { chooseSeriesFiles(names, limitMs, waited + 10); });
        return;
    }
    QStringList quoted;
    for (const QString& name : names)
        quoted << '"' + name + '"';
    dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->setText(quoted.join(' '));
    QMetaObject::invokeMethod(dialog, "accept");
}

// While it lives, answers every message box that comes up with `button` (or closes it when the
// box has no such button) and records "title|text"; file dialogs are left to chooseSeriesFiles.
class MessageBoxLog : public QObject
{
public:
    explicit MessageBoxLog(QMessageBox::StandardButton button) : button(button)
    {
        connect(&poll, &QTimer::timeout, this, &MessageBoxLog::answer);
        poll.start(5);
    }

    QStringList seen;

private:
    void answer()
    {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            auto* box = qobject_cast<QMessageBox*>(widget);
            if (!box || !box->isVisible() || box->property("answered").toBool())
                continue;
            box->setProperty("answered", true);
            seen << box->windowTitle() + QLatin1Char('|') + box->text();
            if (QAbstractButton* chosen = box->button(button))
                chosen->click();
            else
                box->reject();
        }
    }

    QMessageBox::StandardButton button;
    QTimer poll;
};

#endif
