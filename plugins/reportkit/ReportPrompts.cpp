/*
 * Wraps Qt's message boxes and file dialogs in free functions that block until the user answers
 * and hand back a plain result, an empty name standing for a cancelled file dialog.
 */
#include "ReportPrompts.h"

#include <QCoreApplication>
#include <QFileDialog>
#include <QMessageBox>

namespace
{
// Free functions have no QObject whose class would give the translation context, so it is named
// here.
QString tr(const char* text)
{
    return QCoreApplication::translate("ReportPrompts", text);
}
}

void ReportPrompts::warning(QWidget* parent, const QString& text)
{
    warning(parent, tr("Warning"), text);
}

void ReportPrompts::warning(QWidget* parent, const QString& title, const QString& text)
{
    QMessageBox::warning(parent, title, text, QMessageBox::Ok);
}

bool ReportPrompts::askYesNo(QWidget* parent, const QString& text)
{
    QMessageBox box(QMessageBox::Warning, tr("Warning"), text, QMessageBox::Yes | QMessageBox::No, parent);
    box.setDefaultButton(QMessageBox::No);
    // Closing the box by its frame then returns No as well.
    box.setEscapeButton(QMessageBox::No);
    return box.exec() == QMessageBox::Yes;
}

QString ReportPrompts::openFileName(QWidget* parent, const QString& caption, const QString& start,
                                    const QString& filter)
{
    return QFileDialog::getOpenFileName(parent, caption, start, filter);
}

QString ReportPrompts::saveFileName(QWidget* parent, const QString& filter)
{
    return QFileDialog::getSaveFileName(parent, QString(), QString(), filter);
}
