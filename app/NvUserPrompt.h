#ifndef NVUSERPROMPT_H
#define NVUSERPROMPT_H

#include <QMessageBox>
#include <QString>

class QWidget;

// The one road by which the program's file dialogs and warning boxes reach the user. The default
// shows Qt's dialogs; a test installs its own answers with setInstance, so every path through a
// dialog can run without a person.
//
// GUI thread only.
class NvUserPrompt
{
public:
    virtual ~NvUserPrompt() = default;

    // The prompt in use; the Qt dialogs until setInstance gives another.
    static NvUserPrompt* instance();
    // Does not take ownership; null goes back to the Qt dialogs.
    static void setInstance(NvUserPrompt* prompt);

    // An empty string when the user cancels.
    virtual QString openFileName(QWidget* parent, const QString& caption, const QString& folder, const QString& filter);
    // `selectedFilter` holds the filter to preselect and receives the one chosen.
    virtual QString saveFileName(QWidget* parent, const QString& caption, const QString& path, const QString& filter,
                                 QString* selectedFilter);
    // A warning box with the given buttons; the button pressed, `escapeButton` when it is closed.
    virtual QMessageBox::StandardButton warning(QWidget* parent, const QString& title, const QString& text,
                                                QMessageBox::StandardButtons buttons,
                                                QMessageBox::StandardButton defaultButton,
                                                QMessageBox::StandardButton escapeButton);
};

#endif
