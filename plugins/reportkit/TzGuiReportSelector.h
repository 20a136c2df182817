#ifndef TZGUIREPORTSELECTOR_H
#define TZGUIREPORTSELECTOR_H

#include <QButtonGroup>
#include <QDialog>
#include <QPointer>

#include "ui_TzGuiReportSelectorData.h"

class NvPhotoEditor;
class QListWidgetItem;
class TzGuiReportEditor;

// The "Report creation" chooser: makes a report from a template, opens a report or makes a
// template in the report store under the settings folder, then hands the file to the built-in
// editor or to the user's external editor program. GUI thread only.
class TzGuiReportSelector : public QDialog, public Ui_TzGuiReportSelectorData
{
    Q_OBJECT

public:
    TzGuiReportSelector(QWidget* parent, const char* name, bool modal, Qt::WindowFlags flags = {});
    ~TzGuiReportSelector() override;

    void enableExternalEdit(bool on);
    Q_INVOKABLE void prepareLists();
    void fillListWithTemplates();
    void fillListWithReports();
    // Starts the external editor on `file`; false (after a warning) when it cannot be started.
    bool startExternalEditor(const QString& file);

    // Refused with a warning: a name that could leave its folder or read as an option.
    static bool isAcceptableName(const QString& name);

    QPointer<TzGuiReportEditor> theReportEditor;
    QString theReportsDir;
    QString theTemplatesDir;
    NvPhotoEditor* thePhotoEditor = nullptr;
    QString theExtEditorAbsPath;

public Q_SLOTS:
    void accept() override;
    void reject() override;
    int exec() override;
    void slotActionClicked(int);
    void slotExtEditorToggled(bool on);
    void slotBrowseClicked();
    void slotDeleteReport();
    void slotTemplateListDoubleClicked(QListWidgetItem* item);

private:
    void acceptNewDocument(const QString& selected);
    void acceptExistingReport(const QString& selected);
    // Asks before a modified editor's text is replaced; whether to go on.
    bool mayReplaceEditorText();
    // Warns and answers false when no runnable editor program is set.
    bool isEditorProgramUsable();
    void ensureEditor();
    void showEditorAndClose();

    QButtonGroup* theModeGroup;
};

#endif
