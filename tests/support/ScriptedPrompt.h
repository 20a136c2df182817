#ifndef SCRIPTEDPROMPT_H
#define SCRIPTEDPROMPT_H

#include <QQueue>
#include <QStringList>

#include "NvUserPrompt.h"

// Stands in for the user at the program's file dialogs and warning boxes while installed: each
// prompt takes the next queued answer and is recorded. A prompt with no answer queued is
// cancelled (empty name, escape button), so a test never waits for a person.
class ScriptedPrompt : public NvUserPrompt
{
public:
    ScriptedPrompt() { NvUserPrompt::setInstance(this); }
    ~ScriptedPrompt() override { NvUserPrompt::setInstance(nullptr); }

    void answerFile(const QString& path) { files.enqueue(path); }
    // A file dialog answer that also picks a filter.
    void answerFile(const QString& path, const QString& filter)
    {
        files.enqueue(path);
        filters.enqueue(filter);
    }
    void answerBox(QMessageBox::StandardButton button) { buttons.enqueue(button); }

    QString openFileName(QWidget*, const QString& caption, const QString& folder, const QString& filter) override
    {
        seen << QStringLiteral("open:") + caption;
        lastFolder = folder;
        lastFilter = filter;
        return files.isEmpty() ? QString() : files.dequeue();
    }
    QString saveFileName(QWidget*, const QString& caption, const QString& path, const QString& filter,
                         QString* selectedFilter) override
    {
        seen << QStringLiteral("save:") + caption;
        lastFolder = path;
        lastFilter = filter;
        lastSelectedFilter = selectedFilter ? *selectedFilter : QString();
        if (selectedFilter && !filters.isEmpty())
            *selectedFilter = filters.dequeue();
        return files.isEmpty() ? QString() : files.dequeue();
    }
    QMessageBox::StandardButton warning(QWidget*, const QString& title, const QString& text,
                                        QMessageBox::StandardButtons offered, QMessageBox::StandardButton,
                                        QMessageBox::StandardButton escapeButton) override
    {
        seen << title + QLatin1Char('|') + text;
        if (buttons.isEmpty())
            return escapeButton;
        const QMessageBox::StandardButton answer = buttons.dequeue();
        return offered.testFlag(answer) ? answer : escapeButton;
    }

    // "open:caption", "save:caption" and "title|text" of every prompt, in order.
    QStringList seen;
    // What the last file dialog was given: its start folder or path, its filter list and the
    // filter it was to preselect.
    QString lastFolder;
    QString lastFilter;
    QString lastSelectedFilter;

private:
    QQueue<QString> files;
    QQueue<QString> filters;
    QQueue<QMessageBox::StandardButton> buttons;
};

#endif
