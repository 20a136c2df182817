/*
 * Routes file dialogs and warning boxes through one replaceable object. Callers fetch it with
 * instance() and call its virtual methods, whose versions here open Qt's modal dialogs and block
 * until the user answers.
 */
#include "NvUserPrompt.h"

#include <QFileDialog>

namespace {
NvUserPrompt* installedPrompt = nullptr;
} // namespace

NvUserPrompt* NvUserPrompt::instance()
{
    // Built on the first call and kept for the whole run, so going back to null always finds it.
    static NvUserPrompt qtDialogs;
    return installedPrompt ? installedPrompt : &qtDialogs;
}

void NvUserPrompt::setInstance(NvUserPrompt* prompt)
{
    // Only the pointer is kept: the prompt must stay alive until another one or null is installed.
    installedPrompt = prompt;
}

QString NvUserPrompt::openFileName(QWidget* parent, const QString& caption, const QString& folder,
                                   const QString& filter)
{
    return QFileDialog::getOpenFileName(parent, caption, folder, filter);
}

QString NvUserPrompt::saveFileName(QWidget* parent, const QString& caption, const QString& path, const QString& filter,
                                   QString* selectedFilter)
{
    // The callers ask about an existing file themselves; Qt's own question would come first.
    return QFileDialog::getSaveFileName(parent, caption, path, filter, selectedFilter,
                                        QFileDialog::DontConfirmOverwrite);
}

QMessageBox::StandardButton NvUserPrompt::warning(QWidget* parent, const QString& title, const QString& text,
                                                  QMessageBox::StandardButtons buttons,
                                                  QMessageBox::StandardButton defaultButton,
                                                  QMessageBox::StandardButton escapeButton)
{
    QMessageBox box(QMessageBox::Warning, title, text, buttons, parent);
    // Both setters look the button up in the box, so the buttons have to be there first, here
    // through the constructor.
    box.setDefaultButton(defaultButton);
    box.setEscapeButton(escapeButton);
    // Closing the box presses its escape button.
    return QMessageBox::StandardButton(box.exec());
}
