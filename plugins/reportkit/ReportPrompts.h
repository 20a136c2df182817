#ifndef REPORTPROMPTS_H
#define REPORTPROMPTS_H

#include <QString>

class QWidget;

// Every box and file dialog of the report plug-in goes through these few calls, so their texts
// and buttons stand in one place and tests answer the same boxes a user sees.
namespace ReportPrompts
{
void warning(QWidget* parent, const QString& text);
void warning(QWidget* parent, const QString& title, const QString& text);
// A question under "Warning" with Yes and No, No being the default and the escape button.
bool askYesNo(QWidget* parent, const QString& text);
QString openFileName(QWidget* parent, const QString& caption, const QString& start, const QString& filter);
QString saveFileName(QWidget* parent, const QString& filter);
}

#endif
