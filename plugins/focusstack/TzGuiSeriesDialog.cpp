/*
 * Runs the shared life of a series dialog: files enter a sorted list, get thumbnails from the
 * preview loader and go to the worker as a whole through startJob. Both threads answer with posted
 * frames, which customEvent sorts by kind. One label serves file and result previews, and the
 * resultPreview button decides which of them may paint it. A derived constructor must call
 * initSeries before the list or the threads are used. accept runs the job at full size and hands
 * the result to the document; closing either way leaves the dialog empty for its next use.
 */
#include "TzGuiSeriesDialog.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFileDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPainter>
#include <QPixmap>
#include <QProgressDialog>
#include <QPushButton>
#include <QThread>
#include <QTimer>
#include <QTreeWidget>

#include <memory>

#include "NvAppSettings.h"
#include "NvCvEditor.h"
#include "NvImage.h"
#include "NvKernelEvents.h"
#include "NvPhotoEditor.h"
#include "NvTZKernelData.h"
#include "TzPreviewMaker.h"
#include "TzSeriesWorker.h"

namespace {

const QSize THUMBNAIL_SIZE(64, 48);
const QSize PREVIEW_SIZE(320, 240);
const int KIND_THUMBNAIL = 0;
const int KIND_FILE_PREVIEW = 1;
// How often the full-size run looks at its worker while it waits.
const int POLL_MS = 10;

// A black picture with "Wait..." in white.
QPixmap waitPicture(const QSize& size)
{
    QPixmap picture(size);
    picture.fill(Qt::black);
    QPainter painter(&picture);
    painter.setPen(QColor("white"));
    painter.drawText(QPointF(10.0, 10.0), QStringLiteral("Wait..."));
    return picture;
}

} // namespace

// The id stays with the item while sorting and removal change its row, so a late thumbnail still
// finds the right item.
TzGuiSeriesDialog::ImageItem::ImageItem(QTreeWidget* list, const QFileInfo& file, int id)
    : QTreeWidgetItem(list), file(file), id(id)
{
    setText(0, file.fileName());
}

TzGuiSeriesDialog::ImageItem::~ImageItem() = default;

TzGuiSeriesDialog::TzGuiSeriesDialog(QWidget* parent, const QString& name)
    : QDialog(parent), lastFolder(NvAppSettings::theLastImageDirectory)
{
    setObjectName(name);
    setModal(false);
}

TzGuiSeriesDialog::~TzGuiSeriesDialog()
{
    // Both threads post to this dialog and lock its loadMutex, so they must end here, while the
    // members still exist.
    if (previewMaker)
        previewMaker->stopMaker();
    delete previewMaker;
    // The worker's base destructor stops the thread too, but by then the derived part with runJob
    // is gone, so the thread has to end before the delete.
    if (worker)
        worker->stopMaker();
    delete worker;
    delete progressDialog;
}

void TzGuiSeriesDialog::initSeries(const SeriesWidgets& widgets, TzSeriesWorker* seriesWorker)
{
    series = widgets;
    worker = seriesWorker;
    QTreeWidget* list = series.list;
    list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    list->setAllColumnsShowFocus(true);
    list->setRootIsDecorated(false);
    list->setIconSize(THUMBNAIL_SIZE);
    // With sorting on, added items take their place by name, not in the order they were chosen.
    list->setSortingEnabled(true);
    list->sortByColumn(0, Qt::AscendingOrder);
    list->viewport()->setUpdatesEnabled(true);

    connect(series.add, &QPushButton::clicked, this, &TzGuiSeriesDialog::slotAddImages);
    connect(series.remove, &QPushButton::clicked, this, &TzGuiSeriesDialog::slotRemoveImages);
    connect(series.ok, &QPushButton::clicked, this, &TzGuiSeriesDialog::accept);
    connect(series.cancel, &QPushButton::clicked, this, &TzGuiSeriesDialog::reject);
    connect(list, &QTreeWidget::currentItemChanged, this,
            [this](QTreeWidgetItem* current, QTreeWidgetItem*) { slotImageSelected(current); });

    // The label paints its whole area at all times; a job's last picture stays until the next one
    // arrives, since only clearPreview takes it away.
    series.preview->setAutoFillBackground(true);
    previewMaker = new TzPreviewMaker(this, &loadMutex);
    previewMaker->start(QThread::InheritPriority);
    worker->start(QThread::InheritPriority);
    clearPreview();
}

void TzGuiSeriesDialog::displayPreview(QImage& image)
{
    series.preview->setPixmap(QPixmap::fromImage(image));
}

void TzGuiSeriesDialog::displayWaitPreview()
{
    series.preview->setPixmap(waitPicture(PREVIEW_SIZE));
}

void TzGuiSeriesDialog::clearPreview()
{
    series.preview->setPixmap(QPixmap());
}

void TzGuiSeriesDialog::slotAddImages()
{
    const QStringList paths = QFileDialog::getOpenFileNames(
        this, tr("Choose images"), lastFolder,
        tr("Images (*.jpg *.jp2 *.tif *.tiff *.png *.bmp *.exr *.hdr *.jpeg *.mng *.pbm *.pcd *.pcx *.pct *.pict "
           "*.pic *.ppm *.psd *.ras *.raw *.cr2 *.sgi *.rgb *.tga *.targa)"));
    if (paths.isEmpty())
        return;
    const QPixmap placeholder = waitPicture(THUMBNAIL_SIZE);
    for (const QString& path : paths) {
        const QFileInfo file(QDir::toNativeSeparators(path));
        lastFolder = file.absolutePath();
        auto* item = new ImageItem(series.list, file, nextItemId++);
        item->setIcon(0, QIcon(placeholder));
    }
    // Paints the new rows now, since handing over a job may block this thread while another job
    // runs.
    QCoreApplication::processEvents();
    // Every item gets a fresh thumbnail, also those that had one.
    for (int row = 0; row < series.list->topLevelItemCount(); ++row) {
        auto* item = static_cast<ImageItem*>(series.list->topLevelItem(row));
        // Queued without replace: with it, each request would drop the thumbnails still queued
        // before it.
        previewMaker->putFileForPreview(item->file, THUMBNAIL_SIZE, item->id, KIND_THUMBNAIL, false);
    }
    startJob(PREVIEW_SIZE);
}

void TzGuiSeriesDialog::slotRemoveImages()
{
    qDeleteAll(series.list->selectedItems());
    if (series.list->topLevelItemCount() > 0) {
        startJob(PREVIEW_SIZE);
    } else {
        clearPreview();
        clearWorker();
    }
}

void TzGuiSeriesDialog::slotImageSelected(QTreeWidgetItem* anItem)
{
    // While the result is shown, the label is not for single files; slotEdfToggled calls this
    // again when that ends.
    if (series.resultPreview->isChecked())
        return;
    if (!anItem) {
        clearPreview();
        return;
    }
    displayWaitPreview();
    auto* item = static_cast<ImageItem*>(anItem);
    // Only the newest selection matters, so file previews still queued are dropped.
    previewMaker->putFileForPreview(item->file, PREVIEW_SIZE, item->id, KIND_FILE_PREVIEW, true);
}

void TzGuiSeriesDialog::slotUpdateList()
{
    series.list->viewport()->update();
}

void TzGuiSeriesDialog::clearWorker()
{
    worker->clear();
}

QStringList TzGuiSeriesDialog::listedFiles() const
{
    QStringList paths;
    for (int row = 0; row < series.list->topLevelItemCount(); ++row)
        paths.append(static_cast<ImageItem*>(series.list->topLevelItem(row))->file.absoluteFilePath());
    return paths;
}

TzGuiSeriesDialog::ImageItem* TzGuiSeriesDialog::itemWithId(qint64 id) const
{
    for (int row = 0; row < series.list->topLevelItemCount(); ++row) {
        auto* item = static_cast<ImageItem*>(series.list->topLevelItem(row));
        if (item->id == id)
            return item;
    }
    // The item was removed after its thumbnail had been requested.
    return nullptr;
}

void TzGuiSeriesDialog::customEvent(QEvent* event)
{
    receivePostedEvent();
    if (event->type() != QEvent::Type(FRAME_TRANSFER_EVENT))
        return;
    FrameData* frame = static_cast<FrameTransferEvent*>(event)->frameData;
    if (!frame)
        return;
    // Every delivered image is the dialog's, shown or not.
    std::unique_ptr<NvImage> image(frame->image);
    // The unique_ptr frees the image on return, so the frame must not keep the pointer, and
    // workerFrame must copy what it wants to keep.
    frame->image = nullptr;
    if (frame->kind == KIND_THUMBNAIL) {
        ImageItem* item = itemWithId(frame->index);
        if (item && image) {
            item->setIcon(0, QIcon(QPixmap::fromImage(image->getQImage())));
            series.list->viewport()->update();
        }
    } else if (frame->kind == KIND_FILE_PREVIEW) {
        if (!series.resultPreview->isChecked() && image) {
            QImage picture = image->getQImage();
            displayPreview(picture);
        }
    } else {
        workerFrame(frame, image.get());
    }
}

void TzGuiSeriesDialog::waitForThreads()
{
    while (previewMaker->kindInHand() != -1) {
        previewMaker->breakMaker();
        QThread::yieldCurrentThread();
    }
    while (worker->isJobRunning()) {
        worker->breakMaker();
        QThread::yieldCurrentThread();
    }
}

bool TzGuiSeriesDialog::runFullSize()
{
    hide();
    progressDialog = new QProgressDialog(QString(), tr("Cancel"), 0, 0);
    prepareProgress(progressDialog);
    progressDialog->show();

    // The job is known by its count: with 4 jobs handed over before and 5 after, the wait ends
    // once finishedJobs reaches 5, so the end of an earlier job cannot be mistaken for it.
    const quint64 before = worker->handedJobs();
    startJob(QSize(0, 0));
    const quint64 job = worker->handedJobs();
    // An unchanged count means that startJob had nothing to hand over, so there is nothing to wait
    // for.
    if (job == before)
        return true;

    // The local event loop keeps frames and the Cancel button working while this method waits.
    QEventLoop loop;
    QTimer poll;
    connect(&poll, &QTimer::timeout, &loop, [&] {
        if (worker->finishedJobs() >= job || progressDialog->wasCanceled())
            loop.quit();
    });
    poll.start(POLL_MS);
    loop.exec();
    if (!progressDialog->wasCanceled())
        return true;
    // The job may still be pending, and breakMaker does nothing before it runs, so the break is
    // repeated until the job counts as finished.
    while (worker->finishedJobs() < job) {
        worker->breakMaker();
        QThread::yieldCurrentThread();
    }
    return false;
}

void TzGuiSeriesDialog::emptyDialog()
{
    series.list->clear();
    clearPreview();
    clearWorker();
}

void TzGuiSeriesDialog::handOverResult(NvImage* made)
{
    if (!NvPhotoEditor::theInstance)
        NvPhotoEditor::theInstance = new NvPhotoEditor(nullptr, nullptr);
    NvPhotoEditor* document = NvPhotoEditor::theInstance;
    document->setCapturedPhoto(made, 1.0, resultName());
    // Shown as a newly loaded image is, fitted to the window, not at the last document's zoom.
    if (document->cvEditor)
        document->cvEditor->fitToMainWindow();
}

void TzGuiSeriesDialog::accept()
{
    // Any answer but Yes leaves the dialog open with its list untouched.
    if (!NvTZKernelData::getInstance()->saved &&
        QMessageBox::warning(this, tr("Warning"), tr("Current image hasn't been saved. Create new anyway?"),
                             QMessageBox::Yes | QMessageBox::No, QMessageBox::No) != QMessageBox::Yes)
        return;
    waitForThreads();
    // A cancelled run makes no document and gives no message, yet the dialog is emptied and closed
    // all the same.
    if (runFullSize()) {
        if (NvImage* made = worker->takeResultCopy()) {
            handOverResult(made);
        } else {
            QMessageBox::warning(nullptr, tr("Warning"), tr("No result image could be made."));
        }
    }
    emptyDialog();
    delete progressDialog;
    // workerFrame tests this pointer and the destructor deletes it, so it must not keep the old
    // address.
    progressDialog = nullptr;
    QDialog::accept();
}

void TzGuiSeriesDialog::reject()
{
    waitForThreads();
    // Delivers frames already posted, so that none of them paints the label after emptyDialog has
    // cleared it.
    QCoreApplication::processEvents();
    emptyDialog();
    QDialog::reject();
}
