#ifndef TZGUIHELP_H
#define TZGUIHELP_H

#include <QDialog>
#include <QString>

class QLabel;

// The help window: points at the user manual "doc/Vantorel_manual_<language>.pdf" beside the
// program and opens it in the desktop's PDF viewer. It deletes itself when closed and says so
// with signalHelpClosed.
class TzGuiHelp : public QDialog
{
    Q_OBJECT

public:
    TzGuiHelp(QWidget* parent = nullptr, const char* name = nullptr, bool modal = false, Qt::WindowFlags flags = {});

    // The manual's path for a program path (argv[0]) and a language code: every code that starts
    // with "en" gives the English manual; any other code is used as it is.
    static QString manualPath(const QString& programPath, const QString& language);

    QString theManualPath;

Q_SIGNALS:
    void signalHelpClosed();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    QLabel* theTlManual;
};

#endif
