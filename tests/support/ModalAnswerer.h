#ifndef MODALANSWERER_H
#define MODALANSWERER_H

#include <QAbstractButton>
#include <QApplication>
#include <QFileDialog>
#include <QMessageBox>
#include <QPointer>
#include <QQueue>
#include <QTimer>

// Answers the message boxes and file dialogs that the code under test opens, as a person would:
// each one that comes up takes the next queued answer and its text is recorded. A box that finds
// no answer waiting is refused (Escape / Cancel) and recorded, so a test never hangs on it.
class ModalAnswerer : public QObject
{
public:
    ModalAnswerer()
    {
        connect(&poll, &QTimer::timeout, this, &ModalAnswerer::answerActive);
        poll.start(5);
    }

    // A message box is answered with `button`.
    void answerBox(QMessageBox::StandardButton button) { answers.enqueue({button, QString(), false}); }
    // A file dialog is answered with `path`, or cancelled when it is empty.
    void answerFile(const QString& path) { answers.enqueue({QMessageBox::NoButton, path, true}); }

    int pending() const { return answers.size(); }
    // "title|text" of every box seen, and "file:caption" of every file dialog.
    QStringList seen;

private:
    struct Answer {
        QMessageBox::StandardButton button;
        QString path;
        bool isFile;
    };

    void answerActive()
    {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal || !modal->isVisible())
            return;
        if (modal == lastAnswered) {
            // An answer the dialog did not take (a file that does not exist): give up on it.
            if (++ticksSinceAnswer > 20)
                QMetaObject::invokeMethod(modal, "reject");
            return;
        }
        lastAnswered = modal;
        ticksSinceAnswer = 0;
        const Answer answer = answers.isEmpty() ? Answer{QMessageBox::NoButton, QString(), false} : answers.dequeue();
        if (auto* box = qobject_cast<QMessageBox*>(modal)) {
            seen << box->windowTitle() + QLatin1Char('|') + box->text();
            QAbstractButton* button = answer.button != QMessageBox::NoButton ? box->button(answer.button) : nullptr;
            if (button)
                button->click();
            else
                box->reject();
        } else if (auto* dialog = qobject_cast<QFileDialog*>(modal)) {
            seen << QLatin1String("file:") + dialog->windowTitle();
            if (answer.isFile && !answer.path.isEmpty()) {
                dialog->selectFile(answer.path);
                QMetaObject::invokeMethod(dialog, "accept");
            } else {
                dialog->reject();
            }
        }
    }

    QTimer poll;
    QQueue<Answer> answers;
    QPointer<QWidget> lastAnswered;
    int ticksSinceAnswer = 0;
};

#endif
