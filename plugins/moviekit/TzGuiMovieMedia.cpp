// The movie panel's answers to the signal centre's media requests: movies ("avi", "mpg", "mkv",
// "mov") and video projects (".ccmt", the document's packet with the movie's path).

#include <QCoreApplication>
#include <QDir>
#include <QDomDocument>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProgressDialog>
#include <QSaveFile>
#include <QSignalBlocker>
#include <QTimer>
#include <QUndoStack>

#include "NvAppSettings.h"
#include "NvFilterCommands.h"
#include "NvMediaInfo.h"
#include "NvMovieGStreamer.h"
#include "NvPhotoEditor.h"
#include "NvTZKernelData.h"
#include "NvTZSignalCenter.h"
#include "TzGuiMovieControl.h"

namespace
{
const QString kProjectSuffix = QStringLiteral("ccmt");
const QStringList kMovieSuffixes = {QStringLiteral("avi"), QStringLiteral("mpg"), QStringLiteral("mkv"),
                                    QStringLiteral("mov")};
const QString kOrigin = QStringLiteral("TzGuiMoveControl");
const QString kProjectDocType = QStringLiteral("Vantorel_doc");
// A project's text beyond this is no project the program wrote.
constexpr qint64 kMaxProjectBytes = NvMetadataPacket::MAX_PACKET_BYTES;

void fillError(NvAppError& error, const QString& location, const QString& message)
{
    error.setError(NvAppError::CAT_ERROR, 0, -1, nullptr, location, kOrigin, message);
}

NvPhotoEditor* document()
{
    if (!NvPhotoEditor::theInstance)
        NvPhotoEditor::theInstance = new NvPhotoEditor;
    return NvPhotoEditor::theInstance;
}
} // namespace

bool TzGuiMovieControl::isMovieCurrent()
{
    const int format = NvTZKernelData::getInstance()->mediaInfo.formatCode;
    return format >= 50 && format <= 99;
}

void TzGuiMovieControl::slotGetLoadExtensions(QMap<QString, QStringList>& aMap)
{
    aMap[tr("Video")] += kMovieSuffixes;
    aMap[tr("Video metadata")] = QStringList{kProjectSuffix};
}

void TzGuiMovieControl::slotGetSaveExtensions(QMap<QString, QStringList>& aMap)
{
    if (isMovieCurrent())
        aMap[tr("Video metadata")] = QStringList{kProjectSuffix};
}

void TzGuiMovieControl::slotGetExportExtensions(QMap<QString, QStringList>& aMap)
{
    if (isMovieCurrent())
        aMap[tr("Video")] += QStringList{QStringLiteral("avi"), QStringLiteral("flv")};
}

// Movies are not exported: the request stays unhandled.
void TzGuiMovieControl::slotMediaExportRequest(const QString&, bool&, NvAppError&)
{
}

void TzGuiMovieControl::startProgress(int maximum)
{
    progressDialog = new QProgressDialog(QString(), tr("Cancel"), 0, maximum);
    progressDialog->hide();
    delayTimer = new QTimer(this);
    delayTimer->setSingleShot(true);
    connect(delayTimer, &QTimer::timeout, this, &TzGuiMovieControl::slotDelayTimeout);
    QCoreApplication::processEvents();
    delayTimer->start(5000);
}

void TzGuiMovieControl::endProgress()
{
    delete delayTimer;
    delayTimer = nullptr;
    delete progressDialog;
    progressDialog = nullptr;
}

void TzGuiMovieControl::setProgressLabel(const QString& verb, int done, int total)
{
    // Events are let through a few times a second: once per object, the canvas would repaint
    // for every object that a project of thousands rebuilds.
    if (done > 1 && done < total && progressClock.isValid() && progressClock.elapsed() < 40)
        return;
    progressClock.start();
    if (progressDialog)
        progressDialog->setLabelText(verb + QLatin1Char(' ') + QString::number(done) + tr(" of ") +
                                     QString::number(total) + tr(" objects"));
    QCoreApplication::processEvents();
}

QString TzGuiMovieControl::getMovieFileFromMetadata(const NvMetadataPacket::Content& project, const QString& folder)
{
    const QString stored = project.media;
    if (!stored.isEmpty() && QFileInfo::exists(stored))
        return stored;
    // Projects written on Windows name their movie with backslashes.
    const qsizetype separator = qMax(stored.lastIndexOf(QLatin1Char('/')), stored.lastIndexOf(QLatin1Char('\\')));
    return folder + QLatin1Char('/') + stored.mid(separator + 1);
}

void TzGuiMovieControl::createObjectsFromMetadata(const NvMetadataPacket::Content& project)
{
    NvTZSignalCenter* centre = NvTZSignalCenter::getInstance();
    NvTZKernelData* kernelData = NvTZKernelData::getInstance();
    QDomElement root = project.document.documentElement();
    Q_EMIT centre->signalMetadataAboutToLoad(root);
    if (project.hasCommon) {
        kernelData->zoom = project.zoom;
        NvCalibData read;
        read.frameWidth = project.calibrationFrameWidth;
        read.unit = project.unit;
        document()->applyCalibration(project.calibrationName, read);
    }
    if (!project.hasObjects)
        return;
    QCoreApplication::processEvents();
    int loaded = 0;
    for (const NvMetadataPacket::Family& family : project.families) {
        for (const QDomElement& object : family.objects) {
            setProgressLabel(tr("Loading"), ++loaded, project.objectNodes);
            // A dialog handed to the kernel gets its value set, which would show it before its
            // delay has run out: it is handed over only once it shows.
            kernelData->createObjectDataFromXML(
                family.type, object, progressDialog && progressDialog->isVisible() ? progressDialog : nullptr);
        }
    }
}

void TzGuiMovieControl::settleActivation()
{
    const QSignalBlocker quiet(player);
    QElapsedTimer clock;
    clock.start();
    while (player->currentFrame < 0 && clock.elapsed() < 3000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

void TzGuiMovieControl::slotMediaLoadRequest(const QString& aMovieFile, bool anActivate, bool& isHandled,
                                             NvAppError& anErr)
{
    if (isHandled)
        return;
    const QString suffix = QFileInfo(aMovieFile).suffix().toLower();
    const bool isProject = suffix == kProjectSuffix;
    // A request the panel does not take keeps the error of the module that failed on it before.
    if (!isProject && !kMovieSuffixes.contains(suffix))
        return;
    anErr.reset();

    QProgressDialog loading(tr("Loading file"), tr("Cancel"), 0, 100);
    loading.show();
    QCoreApplication::processEvents();
    isHandled = true;

    NvMetadataPacket::Content project;
    QString movieFile = aMovieFile;
    if (isProject) {
        QFile file(aMovieFile);
        if (!file.open(QIODevice::ReadOnly)) {
            fillError(anErr, QStringLiteral("slotMediaLoadRequest()"), tr("File open error."));
            return;
        }
        // Not well-formed XML leaves the project empty: its movie is then looked for by name.
        // No more than one byte past the limit is read: enough to refuse a larger file.
        const bool parsed = NvMetadataPacket::parse(file.read(qMin(file.size(), kMaxProjectBytes) + 1), project);
        const QString folder = QFileInfo(aMovieFile).absolutePath();
        // XML that names another document type is no project: the player's "File not found",
        // and nothing changes.
        const QString type = project.document.doctype().name();
        if (parsed && !type.isEmpty() && type != kProjectDocType) {
            player->setMovieFile(folder + QLatin1Char('/'), false);
            anErr = player->getErrorObj();
            return;
        }
        movieFile = getMovieFileFromMetadata(project, folder);
        loading.setValue(30);
    }

    if (player->active)
        resetMovie();
    const int code = player->setMovieFile(movieFile, false);
    if (player->isError(code)) {
        anErr = player->getErrorObj();
        return;
    }
    settleActivation();
    loading.setValue(50);
    QCoreApplication::processEvents();
    if (NvAppSettings::theDebugMessages)
        NvAppError::logError(QStringLiteral("Clip loaded: ") + movieFile);
    setEnabled(true);
    if (!anActivate)
        return;

    reentryGuard = true;
    NvTZKernelData* kernelData = NvTZKernelData::getInstance();
    const NvMediaInfo media = *player->mediaInfo;
    if (isProject)
        document()->clearFilters();
    document()->makeCleanState();
    loading.setValue(75);
    bool cleanedUp = false;
    Q_EMIT NvTZSignalCenter::getInstance()->signalNewMediaReady(media, cleanedUp);
    loading.setValue(90);
    QCoreApplication::processEvents();
    kernelData->mediaInfo = media;
    loading.setValue(100);
    QCoreApplication::processEvents();
    loading.hide();

    if (isProject) {
        startProgress(100);
        document()->connectFilterPipeSignals(false);
        createObjectsFromMetadata(project);
        document()->connectFilterPipeSignals(true);
        progressDialog->setLabelText(tr("Initializing..."));
        progressDialog->setValue(50);
        QCoreApplication::processEvents();
    }
    activateLoadedMovie();

    kernelData->saved = true;
    kernelRequest = true;
    if (undoStack)
        undoStack->push(new CmdChangeFrame(0));
    QCoreApplication::processEvents();
    // The player already stands on frame 0: it is handed to the kernel as the answer to that
    // frame change.
    if (kernelRequest)
        slotMovieStopped(0, false, nullptr);
    Q_EMIT NvTZSignalCenter::getInstance()->signalMediaLoaded();
    if (cvEditor)
        cvEditor->fitToMainWindow();
    slotCanvasResized();

    if (progressDialog) {
        progressDialog->setValue(80);
        QCoreApplication::processEvents();
        progressDialog->setValue(100);
        QCoreApplication::processEvents();
        endProgress();
    }
    reentryGuard = false;
}

void TzGuiMovieControl::slotMediaSaveRequest(const QString& aMovieFile, bool& isHandled, NvAppError& anErr)
{
    if (isHandled)
        return;
    if (QFileInfo(aMovieFile).completeSuffix().toLower() != kProjectSuffix)
        return;
    isHandled = true;
    const QString location = QStringLiteral("slotMediaSaveRequest()");
    // Written aside and renamed over the old project only when complete.
    QSaveFile file(aMovieFile);
    if (!file.open(QIODevice::WriteOnly)) {
        fillError(anErr, location, tr("File open error."));
        return;
    }

    NvTZKernelData* kernelData = NvTZKernelData::getInstance();
    startProgress(0);
    QDomDocument project(kProjectDocType);
    document()->buildMetadata(project, [this](int done, int total) { setProgressLabel(tr("Saving"), done, total); });
    QDomElement root = project.documentElement();
    root.firstChildElement(QStringLiteral("Common")).setAttribute(QStringLiteral("Media"), kernelData->mediaInfo.filePath);
    delayTimer->stop();
    progressDialog->setRange(0, 100);
    progressDialog->setValue(80);
    Q_EMIT NvTZSignalCenter::getInstance()->signalMetadataAboutToSave(project, root);

    progressDialog->setValue(90);
    progressDialog->setLabelText(tr("Writing file..."));
    QCoreApplication::processEvents();
    const QByteArray text = project.toString(1).toUtf8();
    const bool written = file.write(text) == text.size() && file.commit();
    progressDialog->hide();
    endProgress();
    if (!written) {
        fillError(anErr, location, tr("File write error."));
        return;
    }
    kernelData->saved = true;
}
