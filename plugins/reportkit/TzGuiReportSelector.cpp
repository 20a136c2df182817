/*
 * Runs the chooser dialog over a store on disk, where a template is a single file in the templates
 * folder and a report is a file inside a folder of the same name. The checked radio button sets
 * the mode, which decides what the list holds and which branch accept() takes. Both branches build
 * a path from the list or the name field and pass it to the built-in editor's load() or to an
 * external program. The built-in editor is created on demand and deletes itself on close, so its
 * pointer can turn null between calls.
 */
#include "TzGuiReportSelector.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>

#include "NvAppError.h"
#include "NvAppSettings.h"
#include "ReportPrompts.h"
#include "TzGuiReportEditor.h"
#include "TzReportKitSettings.h"

TzGuiReportSelector::TzGuiReportSelector(QWidget* parent, const char* name, bool modal, Qt::WindowFlags flags)
    : QDialog(parent, flags)
{
    if (name)
        setObjectName(QString::fromLatin1(name));
    setModal(modal);
    setupUi(this);

    // mkpath() also creates missing parents and succeeds when the folder is already there, so this
    // can run at every construction.
    theReportsDir = NvAppSettings::theAppSettingsPath + QLatin1String("/reports");
    QDir().mkpath(theReportsDir);
    theTemplatesDir = theReportsDir + QLatin1String("/templates");
    QDir().mkpath(theTemplatesDir);

    theModeGroup = new QButtonGroup(theBgActions);
    theModeGroup->addButton(theRbCreateRep, 0);
    theModeGroup->addButton(theRbLoadRep, 1);
    theModeGroup->addButton(theRbCreateTempl, 2);

    connect(theLbTemplates, &QListWidget::itemDoubleClicked, this, &TzGuiReportSelector::slotTemplateListDoubleClicked);
    connect(theModeGroup, &QButtonGroup::idClicked, this, &TzGuiReportSelector::slotActionClicked);
    connect(thePbBrowse, &QPushButton::clicked, this, &TzGuiReportSelector::slotBrowseClicked);
    connect(theChbExtEditor, &QCheckBox::toggled, this, &TzGuiReportSelector::slotExtEditorToggled);
    connect(thePbDelete, &QPushButton::clicked, this, &TzGuiReportSelector::slotDeleteReport);
    connect(thePbOk, &QPushButton::clicked, this, &TzGuiReportSelector::accept);
    connect(thePbCancel, &QPushButton::clicked, this, &TzGuiReportSelector::reject);

    // toggled() fires on a change, so the starting state has to be set by hand.
    slotExtEditorToggled(false);
    thePbDelete->setEnabled(false);

    // readSettings() fills the static theExtEditorPath, so it has to run before that path is read.
    // An empty path stays empty, which isEditorProgramUsable() takes as no editor.
    getPluginSettings()->readSettings();
    const QString& path = TzReportKitSettings::theExtEditorPath;
    theExtEditorAbsPath = path.isEmpty() ? QString() : QFileInfo(path).absoluteFilePath();
    theLeExtEditor->setText(QFileInfo(theExtEditorAbsPath).fileName());
}

TzGuiReportSelector::~TzGuiReportSelector()
{
    // Stores the path that slotBrowseClicked() may have put in the static setting.
    getPluginSettings()->writeSettings();
}

// An empty name passes, so acceptNewDocument() tests for that first. Refusing a leading dot covers
// "." and "..", while later dots are allowed: "a.b" passes, "../a" and "a/b" do not.
bool TzGuiReportSelector::isAcceptableName(const QString& name)
{
    if (name.startsWith(QLatin1Char('.')) || name.startsWith(QLatin1Char('-')))
        return false;
    for (const QChar c : name) {
        if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c == QLatin1Char(':') || c.category() == QChar::Other_Control)
            return false;
    }
    return true;
}

// Refills the list at each opening, since the files on disk may have changed in the meantime.
int TzGuiReportSelector::exec()
{
    prepareLists();
    return QDialog::exec();
}

void TzGuiReportSelector::slotActionClicked(int)
{
    theLeName->clear();
    if (theRbCreateRep->isChecked()) {
        fillListWithTemplates();
        theLeName->setEnabled(true);
        thePbDelete->setEnabled(false);
        enableExternalEdit(true);
    } else if (theRbLoadRep->isChecked()) {
        fillListWithReports();
        // The name comes from the list in this mode, so there is nothing to type.
        theLeName->setEnabled(false);
        thePbDelete->setEnabled(true);
        enableExternalEdit(true);
    } else if (theRbCreateTempl->isChecked()) {
        fillListWithTemplates();
        theLeName->setEnabled(true);
        thePbDelete->setEnabled(true);
        // Templates are edited in the built-in editor; acceptNewDocument() disregards the check
        // box in this mode too.
        enableExternalEdit(false);
    }
}

// The check box keeps its tick while disabled, so the path controls need both conditions and come
// back by themselves when `on` is true again.
void TzGuiReportSelector::enableExternalEdit(bool on)
{
    theChbExtEditor->setEnabled(on);
    slotExtEditorToggled(on && theChbExtEditor->isChecked());
}

void TzGuiReportSelector::slotExtEditorToggled(bool on)
{
    theLeExtEditor->setEnabled(on);
    thePbBrowse->setEnabled(on);
}

void TzGuiReportSelector::prepareLists()
{
    if (theRbCreateRep->isChecked() || theRbCreateTempl->isChecked())
        fillListWithTemplates();
    else if (theRbLoadRep->isChecked())
        fillListWithReports();
    theLeName->clear();
}

void TzGuiReportSelector::fillListWithTemplates()
{
    theTlListName->setText(tr("Templates:"));
    // The first row stands for "no template"; acceptNewDocument() turns it into an empty input
    // path and slotDeleteReport() refuses it.
    QStringList entries{tr("<empty>")};
    const QString suffix = QLatin1Char('.') + TzGuiReportEditor::kTemplateExt;
    const QStringList files =
        QDir(theTemplatesDir).entryList({QLatin1Char('*') + suffix}, QDir::Files, QDir::Unsorted);
    for (const QString& file : files)
        entries << file.chopped(suffix.size());
    theLbTemplates->clear();
    theLbTemplates->addItems(entries);
    theLbTemplates->setCurrentRow(0);
}

void TzGuiReportSelector::fillListWithReports()
{
    theTlListName->setText(tr("Reports:"));
    theLbTemplates->clear();
    const QString templates = QFileInfo(theTemplatesDir).absoluteFilePath();
    // A folder counts as a report when it holds a report file of its own name: "Trip" is listed if
    // Trip/Trip plus the report extension exists. Other folders are passed over silently.
    const QFileInfoList folders =
        QDir(theReportsDir).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::NoSymLinks, QDir::Unsorted);
    for (const QFileInfo& folder : folders) {
        if (folder.absoluteFilePath() == templates)
            continue;
        const QString report = folder.absoluteFilePath() + QLatin1Char('/') + folder.fileName() + QLatin1Char('.') +
                               TzGuiReportEditor::kReportExt;
        if (QFileInfo(report).isFile())
            theLbTemplates->addItem(folder.fileName());
    }
    // An empty store leaves no current item, which accept() and slotDeleteReport() must be ready
    // for.
    if (theLbTemplates->count() > 0)
        theLbTemplates->setCurrentRow(0);
}

void TzGuiReportSelector::slotDeleteReport()
{
    const QListWidgetItem* item = theLbTemplates->currentItem();
    if (!item || item->text() == tr("<empty>"))
        return;
    const QString name = item->text();
    if (!ReportPrompts::askYesNo(this, name + QLatin1String(": ") + tr("Delete this report/template?")))
        return;
    bool removed = true;
    if (theRbCreateRep->isChecked() || theRbCreateTempl->isChecked()) {
        removed = QFile::remove(theTemplatesDir + QLatin1Char('/') + name + QLatin1Char('.') +
                                TzGuiReportEditor::kTemplateExt);
    } else if (theRbLoadRep->isChecked()) {
        // Files directly in the folder are removed, hidden ones included, but subfolders are not
        // entered. rmdir() deletes an empty folder and nothing else, so a folder with other
        // content stays on disk.
        QDir folder(theReportsDir + QLatin1Char('/') + name);
        const QStringList files = folder.entryList(QDir::Files | QDir::Hidden);
        // remove() stands left of && so that it still runs after an earlier file has failed.
        for (const QString& file : files)
            removed = folder.remove(file) && removed;
        QDir(theReportsDir).rmdir(name);
    }
    if (!removed)
        NvAppError::logError(QStringLiteral("Cannot delete the report or template '") + name + QLatin1Char('\''));
    prepareLists();
}

void TzGuiReportSelector::slotBrowseClicked()
{
    const QString file = ReportPrompts::openFileName(this, QString(), theExtEditorAbsPath, tr("All files (*)"));
    if (file.isNull())
        return;
    theExtEditorAbsPath = QFileInfo(file).absoluteFilePath();
    theLeExtEditor->setText(QFileInfo(theExtEditorAbsPath).fileName());
    // The static setting reaches the settings store when the dialog is destroyed.
    TzReportKitSettings::theExtEditorPath = theExtEditorAbsPath;
}

void TzGuiReportSelector::slotTemplateListDoubleClicked(QListWidgetItem* item)
{
    if (item)
        accept();
}

// thePhotoEditor must be set before the first call, because the editor receives it at
// construction. Closing the editor deletes it and clears the QPointer, so a later call makes a new
// one.
void TzGuiReportSelector::ensureEditor()
{
    if (theReportEditor)
        return;
    theReportEditor = new TzGuiReportEditor(thePhotoEditor, this, "report editor", false);
    theReportEditor->setAttribute(Qt::WA_DeleteOnClose);
}

// Calls the base accept() because this class's own override would start the whole selection again.
void TzGuiReportSelector::showEditorAndClose()
{
    theReportEditor->show();
    QDialog::accept();
}

bool TzGuiReportSelector::mayReplaceEditorText()
{
    return !theReportEditor || !theReportEditor->theModified ||
           ReportPrompts::askYesNo(this, tr("Current report hasn't been saved. exit anyway?"));
}

// The editor has to exist before the branches run, since they call load() on it without a null
// test. With no row selected the dialog stays open.
void TzGuiReportSelector::accept()
{
    ensureEditor();
    const QListWidgetItem* item = theLbTemplates->currentItem();
    if (!item)
        return;
    const QString selected = item->text();
    if (theRbCreateRep->isChecked() || theRbCreateTempl->isChecked())
        acceptNewDocument(selected);
    else if (theRbLoadRep->isChecked())
        acceptExistingReport(selected);
    else
        showEditorAndClose();
}

// The checks run before load() so that a refusal leaves the store untouched and the dialog open.
// The external program is tested here as well as in startExternalEditor(), as otherwise a report
// would be written that no program could open.
void TzGuiReportSelector::acceptNewDocument(const QString& selected)
{
    const QString name = theLeName->text();
    if (name.isEmpty()) {
        theLeName->setFocus();
        ReportPrompts::warning(this, tr("Insert a name for the new report/template"));
        return;
    }
    if (!isAcceptableName(name)) {
        theLeName->setFocus();
        ReportPrompts::warning(this, tr("A name cannot contain \"/\", \"\\\", \":\" or control characters, "
                                        "nor begin with \".\" or \"-\"."));
        return;
    }
    const bool isTemplate = theRbCreateTempl->isChecked();
    const QString ext = QLatin1Char('.') + (isTemplate ? TzGuiReportEditor::kTemplateExt : TzGuiReportEditor::kReportExt);
    // With the name "Trip", a template becomes a file directly in the templates folder, while a
    // report goes into a new folder "Trip" that can also hold its picture.
    const QString dir = isTemplate ? theTemplatesDir : theReportsDir + QLatin1Char('/') + name;
    const QString out = dir + QLatin1Char('/') + name + ext;
    const QString input = selected == tr("<empty>") ? QString()
                                                    : theTemplatesDir + QLatin1Char('/') + selected + QLatin1Char('.') +
                                                          TzGuiReportEditor::kTemplateExt;
    const bool external = theChbExtEditor->isChecked() && !isTemplate;

    if (external && !isEditorProgramUsable())
        return;
    // For a report the folder itself counts as existing, even if it holds no report file.
    const bool exists = isTemplate ? QFileInfo::exists(out) : QFileInfo::exists(dir);
    if (exists && !ReportPrompts::askYesNo(this, tr("File exists. Overwrite?")))
        return;
    if (!external && !input.isEmpty() && !mayReplaceEditorText())
        return;
    if (!theReportEditor->load(input, out, external))
        return;
    if (external) {
        if (startExternalEditor(out))
            QDialog::accept();
        return;
    }
    showEditorAndClose();
}

void TzGuiReportSelector::acceptExistingReport(const QString& selected)
{
    const QString path = theReportsDir + QLatin1Char('/') + selected + QLatin1Char('/') + selected + QLatin1Char('.') +
                         TzGuiReportEditor::kReportExt;
    if (theChbExtEditor->isChecked()) {
        if (startExternalEditor(path))
            QDialog::accept();
        return;
    }
    if (!mayReplaceEditorText())
        return;
    // Input and output are the same path, so the report is read from and saved to one place.
    if (theReportEditor->load(path, path, false))
        showEditorAndClose();
}

// Deleting the editor bypasses its closeEvent(), so the question about unsaved text is asked here.
// Answering no keeps both windows.
void TzGuiReportSelector::reject()
{
    if (theReportEditor) {
        if (!mayReplaceEditorText())
            return;
        delete theReportEditor;
    }
    QDialog::reject();
}

bool TzGuiReportSelector::isEditorProgramUsable()
{
    const QFileInfo program(theExtEditorAbsPath);
    if (theExtEditorAbsPath.isEmpty() || !program.isFile() || !program.isExecutable()) {
        ReportPrompts::warning(this, tr("No external editor program is set, or it cannot be run: ") +
                                         theExtEditorAbsPath);
        return false;
    }
    return true;
}

bool TzGuiReportSelector::startExternalEditor(const QString& file)
{
    if (!isEditorProgramUsable())
        return false;
    const QFileInfo info(file);
    QString name = info.fileName();
    // A file name that begins with "-" would read as an option of the editor program.
    if (name.startsWith(QLatin1Char('-')))
        name.prepend(QLatin1String("./"));
    if (NvAppSettings::theDebugMessages)
        NvAppError::logError(QStringLiteral("Open '") + file + QStringLiteral("' In external editor: '") +
                             theExtEditorAbsPath + QLatin1Char('\''));
    // The program starts in the file's own folder and gets the bare file name as one argument. No
    // shell is involved, so spaces need no quoting. The process is detached and outlives this
    // program.
    if (!QProcess::startDetached(theExtEditorAbsPath, {name}, info.absolutePath())) {
        ReportPrompts::warning(this, tr("The external editor cannot be started: ") + theExtEditorAbsPath);
        return false;
    }
    return true;
}
