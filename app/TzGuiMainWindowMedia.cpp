// The main window's Load Image, Save Image and Export Image: the modules say which extensions they
// take and do the work; the window asks the user and reports the outcome.

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QUndoStack>

#include "NvAppError.h"
#include "NvAppSettings.h"
#include "NvPhotoEditor.h"
#include "NvTZKernelData.h"
#include "NvTZSignalCenter.h"
#include "NvUserPrompt.h"
#include "TzGuiMainWindow.h"

namespace {

// Movies and video projects have format codes from 50 up.
const int FIRST_MOVIE_FORMAT = 50;

// Looks through the lists of all descriptions. The extensions are held without a dot, and the
// match is exact, including upper and lower case.
bool isListed(const QMap<QString, QStringList>& extensions, const QString& suffix)
{
    for (const QStringList& list : extensions) {
        if (list.contains(suffix))
            return true;
    }
    return false;
}

// The ".ext" that a filter such as "Images(*.png)" names.
QString extensionOfFilter(const QString& filter)
{
    // For "Images(*.png)" the star is at index 7, so the rest is ".png)" and the chop leaves
    // ".png". The filter must name one pattern, as saveFilter's entries do; without a star the
    // result is empty.
    const int star = filter.indexOf(QLatin1Char('*'));
    QString extension = star < 0 ? QString() : filter.mid(star + 1);
    if (extension.endsWith(QLatin1Char(')')))
        extension.chop(1);
    return extension;
}

// The outcome of a request; a module that fails may say why without taking the request (the
// document reports a file it cannot read so), and that reason is what the user needs.
void reportOutcome(QWidget* parent, bool handled, NvAppError& error, const QString& title, const QString& failedText)
{
    NvUserPrompt* prompt = NvUserPrompt::instance();
    if (error.isError())
        prompt->warning(parent, title, failedText + error.errMsg(false, false), QMessageBox::Ok, QMessageBox::Ok,
                        QMessageBox::Ok);
    else if (!handled)
        prompt->warning(parent, title, TzGuiMainWindow::tr("No module supports this format."), QMessageBox::Ok,
                        QMessageBox::Ok, QMessageBox::Ok);
}

// Where the save and export dialogs start: the last folder, with the document's name and the
// extension of the last file type as the file name; only the folder for a document without a name.
QString saveStartPath(const QString& documentName)
{
    const QString folder = NvAppSettings::theLastImageDirectory + QLatin1Char('/');
    // Without a document name, adding the extension would suggest a file called just ".png". With
    // folder "D:/shots", name "cat" and last type "Images(*.png)" the result is
    // "D:/shots/cat.png".
    if (documentName.isEmpty())
        return folder;
    return folder + documentName + extensionOfFilter(NvAppSettings::theLastImageType);
}

} // namespace

// Extensions of one description share an entry, so "Images" with png and jpg becomes "Images
// (*.png *.jpg)". Entries follow the map's key order and are joined with ";;", as Qt's file
// dialogs expect.
QString TzGuiMainWindow::loadFilter(const QMap<QString, QStringList>& extensions)
{
    QStringList entries;
    for (auto entry = extensions.constBegin(); entry != extensions.constEnd(); ++entry) {
        QStringList patterns;
        for (const QString& extension : entry.value())
            patterns << QStringLiteral("*.") + extension;
        entries << entry.key() + QStringLiteral(" (") + patterns.join(QLatin1Char(' ')) + QLatin1Char(')');
    }
    return entries.join(QStringLiteral(";;"));
}

// Splits the same map into "Images(*.png);;Images(*.jpg)". One pattern per entry lets
// extensionOfFilter turn the chosen entry into a single extension.
QString TzGuiMainWindow::saveFilter(const QMap<QString, QStringList>& extensions)
{
    QStringList entries;
    for (auto entry = extensions.constBegin(); entry != extensions.constEnd(); ++entry) {
        for (const QString& extension : entry.value())
            entries << entry.key() + QStringLiteral("(*.") + extension + QLatin1Char(')');
    }
    return entries.join(QStringLiteral(";;"));
}

void TzGuiMainWindow::slotLoadMedia()
{
    NvUserPrompt* prompt = NvUserPrompt::instance();
    NvTZKernelData* kernel = NvTZKernelData::getInstance();
    if (!kernel->saved &&
        prompt->warning(this, tr("Warning"), tr("Current image hasn't been saved. Load anyway?"),
                        QMessageBox::Yes | QMessageBox::No, QMessageBox::No, QMessageBox::No) != QMessageBox::Yes)
        return;

    NvTZSignalCenter* center = NvTZSignalCenter::getInstance();
    QMap<QString, QStringList> extensions;
    // The map is passed by reference and read right below, so it has to be filled while the signal
    // is being emitted; this works only with directly connected slots. The same holds for handled
    // and error in the request signals.
    Q_EMIT center->signalGetLoadExtensions(extensions);
    QString name = prompt->openFileName(this, tr("Choose a media file"), NvAppSettings::theLastImageDirectory,
                                        loadFilter(extensions));
    if (name.isEmpty())
        return;
    name = QDir::toNativeSeparators(name);

    bool handled = false;
    NvAppError error;
    // The wait cursor is taken off again before reportOutcome can open a message box. Each set
    // needs its restore, because Qt stacks override cursors.
    QApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
    Q_EMIT center->signalMediaLoadRequest(name, true, handled, error);
    QApplication::restoreOverrideCursor();

    QString current = name;
    if (handled && !error.isError()) {
        current = QFileInfo(kernel->mediaInfo.filePath).absoluteFilePath();
        setMediaTitle(current);
        // The commands on the stack belong to the image just replaced and must not be undone on
        // the new one. Marking the kernel saved keeps the next load from asking about an image
        // nobody has changed.
        theUndoStack->clear();
        kernel->saved = true;
    } else {
        reportOutcome(this, handled, error, tr("Load failed"), tr("Cannot load media. Controler reported: \n"));
    }
    // Also reached after a failed load, with the chosen name in current, so the next dialog opens
    // in the folder the user last picked from.
    NvAppSettings::theLastImageDirectory = QFileInfo(current).absolutePath();
}

QString TzGuiMainWindow::askSaveName(const QString& caption, const QString& startPath, const QString& filter,
                                     const QMap<QString, QStringList>& extensions, QString& selectedFilter,
                                     const QString& failedTitle, const QString& unknownText, const QString& existsTitle)
{
    NvUserPrompt* prompt = NvUserPrompt::instance();
    // Starts at the suggested path and then holds the last name chosen, so after Retry or No the
    // dialog reopens on it.
    QString path = startPath;
    for (;;) {
        const QString chosen = prompt->saveFileName(this, caption, path, filter, &selectedFilter);
        if (chosen.isEmpty())
            return QString();
        path = chosen;
        const QFileInfo info(path);
        const QString suffix = info.completeSuffix();
        // A name without an extension takes the one of the selected filter: "D:/shots/cat" with
        // "Images(*.png)" becomes "D:/shots/cat.png". A typed extension wins over the filter, but
        // has to be in one of the lists.
        if (suffix.isEmpty()) {
            path = info.path() + QLatin1Char('/') + info.baseName() + extensionOfFilter(selectedFilter);
        } else if (!isListed(extensions, suffix)) {
            if (prompt->warning(this, failedTitle, unknownText, QMessageBox::Retry | QMessageBox::Cancel,
                                QMessageBox::Retry, QMessageBox::Cancel) != QMessageBox::Retry)
                return QString();
            continue;
        }
        // Tests the completed path, which the file dialog never saw if the extension was added
        // above.
        if (!QFileInfo::exists(path))
            return path;
        if (prompt->warning(this, existsTitle, tr("File exists. Overwrite?"), QMessageBox::Yes | QMessageBox::No,
                            QMessageBox::No, QMessageBox::No) == QMessageBox::Yes)
            return path;
    }
}

void TzGuiMainWindow::slotSaveMedia()
{
    if (thePhotoEditor->isImageNull())
        return;
    NvTZKernelData* kernel = NvTZKernelData::getInstance();
    NvTZSignalCenter* center = NvTZSignalCenter::getInstance();
    const QString startPath = saveStartPath(kernel->mediaInfo.name);
    const int formatCode = kernel->mediaInfo.formatCode;
    QMap<QString, QStringList> extensions;
    Q_EMIT center->signalGetSaveExtensions(extensions);
    QString selectedFilter = NvAppSettings::theLastImageType;
    // Code 49 still gets the modules' save filters, code 50 gets the single clip metadata entry.
    // An extension typed by hand is checked against the modules' lists in both cases.
    const QString filter = formatCode < FIRST_MOVIE_FORMAT ? saveFilter(extensions) : tr("Clip metadata (*.ccmt)");

    const QString name =
        askSaveName(tr("Save media file"), startPath, filter, extensions, selectedFilter, tr("Save failed"),
                    tr("Unknown file extension. Cannot save media file."), tr("Save"));
    if (name.isEmpty())
        return;

    bool handled = false;
    NvAppError error;
    QApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
    Q_EMIT center->signalMediaSaveRequest(QFileInfo(name).absoluteFilePath(), handled, error);
    QApplication::restoreOverrideCursor();

    QString current = name;
    if (handled && !error.isError()) {
        current = kernel->mediaInfo.filePath;
        setMediaTitle(current);
    } else {
        reportOutcome(this, handled, error, tr("Save failed"), tr("Cannot save media. Controler reported: \n"));
    }
    // Folder and filter are remembered even when the save failed, but not when the dialog was
    // cancelled, which returns earlier.
    NvAppSettings::theLastImageDirectory = QFileInfo(current).absolutePath();
    NvAppSettings::theLastImageType = selectedFilter;
}

// Follows the steps of slotSaveMedia but leaves the title, the remembered folder and the
// remembered filter as they are; the filter the user picks is forgotten when this call ends.
void TzGuiMainWindow::slotExportMedia()
{
    if (thePhotoEditor->isImageNull())
        return;
    NvTZSignalCenter* center = NvTZSignalCenter::getInstance();
    QMap<QString, QStringList> extensions;
    Q_EMIT center->signalGetExportExtensions(extensions);
    QString selectedFilter = NvAppSettings::theLastImageType;

    const QString name =
        askSaveName(tr("Export media file"), saveStartPath(NvTZKernelData::getInstance()->mediaInfo.name),
                    saveFilter(extensions), extensions, selectedFilter, tr("Export failed"),
                    tr("Unknown file extension. Cannot export media file."), tr("Export"));
    if (name.isEmpty())
        return;

    bool handled = false;
    NvAppError error;
    QApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
    Q_EMIT center->signalMediaExportRequest(QFileInfo(name).absoluteFilePath(), handled, error);
    QApplication::restoreOverrideCursor();
    if (!handled || error.isError())
        reportOutcome(this, handled, error, tr("Export failed"), tr("Cannot export media. Controler reported: \n"));
}
