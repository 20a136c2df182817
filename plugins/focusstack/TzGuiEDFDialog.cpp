/*
 * Ties the stacking form to its worker and shows what the worker posts. A change of files, order
 * or slider hands the whole list over again as a new job through createEdf, and the answers come
 * back as frames in workerFrame, which moves the progress and paints the growing result. The list,
 * the file preview and closing are left to the base class, which calls back through startJob,
 * prepareProgress, resultName and clearWorker.
 */
#include "TzGuiEDFDialog.h"

#include <QMessageBox>
#include <QProgressDialog>
#include <QThread>

#include "NvImage.h"
#include "NvKernelEvents.h"
#include "TzEdfMaker.h"

namespace {
const QSize PREVIEW_SIZE(320, 240);
}

TzGuiEDFDialog::TzGuiEDFDialog(QWidget* parent) : TzGuiSeriesDialog(parent, QStringLiteral("Extended Focus"))
{
    setupUi(this);
    setObjectName(QStringLiteral("Extended Focus"));
    // initSeries passes the worker on to the base class, which stops and deletes it; edfMaker is
    // only a typed pointer to the same object.
    edfMaker = new TzEdfMaker(this, &loadMutex);
    initSeries(SeriesWidgets{theLvImages, thePlPreview, thePbAdd, thePbRemove, thePbOk, thePbCancel, theChBPreviewEDF},
               edfMaker);
    // Only a released handle starts a job; keyboard and page steps wait for the next one.
    connect(theSlDetails, &QSlider::sliderReleased, this, &TzGuiEDFDialog::slotEdfParamsChanged);
    connect(theSlSmooth, &QSlider::sliderReleased, this, &TzGuiEDFDialog::slotEdfParamsChanged);
    connect(theRBReverse, &QRadioButton::toggled, this, &TzGuiEDFDialog::slotReverseList);
    connect(theChBPreviewEDF, &QCheckBox::toggled, this, &TzGuiEDFDialog::slotEdfToggled);
}

TzGuiEDFDialog::~TzGuiEDFDialog() = default;

void TzGuiEDFDialog::createEdf(const QSize& size)
{
    // 2 * value + 1 keeps the window odd, so a slider value of 3 gives 7. An empty list hands over
    // no job, which runFullSize notices by the unchanged job count.
    const QStringList paths = listedFiles();
    thePbarPreview->setRange(0, paths.size());
    if (!paths.isEmpty())
        edfMaker->putFilesForEdf(paths, size, 2 * theSlDetails->value() + 1, theSlSmooth->value());
}

void TzGuiEDFDialog::slotReverseList(bool aReverse)
{
    // List order is stacking order, so sorting the other way calls for a new job.
    theLvImages->sortByColumn(0, aReverse ? Qt::DescendingOrder : Qt::AscendingOrder);
    slotUpdateList();
    createEdf(PREVIEW_SIZE);
}

void TzGuiEDFDialog::slotEdfToggled(bool aToggled)
{
    if (!aToggled) {
        slotImageSelected(theLvImages->currentItem());
    } else if (edfMaker->isJobRunning()) {
        // The next preview frame replaces this picture.
        displayWaitPreview();
    } else if (NvImage* made = edfMaker->getEdfImage()) {
        QImage picture = made->getQImage();
        delete made;
        displayPreview(picture);
    } else {
        clearPreview();
        createEdf(PREVIEW_SIZE);
    }
}

void TzGuiEDFDialog::slotEdfParamsChanged()
{
    createEdf(PREVIEW_SIZE);
}

void TzGuiEDFDialog::workerFrame(FrameData* frame, NvImage* image)
{
    switch (frame->kind) {
    case TzEdfMaker::KIND_PREVIEW:
        if (theChBPreviewEDF->isChecked() && image) {
            QImage picture = image->getQImage();
            displayPreview(picture);
        }
        // Indexes count from 0, so with five files the last frame has index 4 and fills the bar at
        // 5.
        thePbarPreview->setValue(int(frame->index) + 1);
        break;
    case TzEdfMaker::KIND_FULL_SIZE:
        if (progressDialog)
            progressDialog->setValue(int(frame->index) + 1);
        break;
    case TzEdfMaker::KIND_WRONG_SIZE: {
        QTreeWidgetItem* item = theLvImages->topLevelItem(int(frame->index));
        const QString text = tr("Image %1 has size different than first flie on the list\nImage will be skiped...")
                                 .arg(item ? item->text(0) : QString());
        if (QMessageBox::warning(this, tr("Incorrect image size"), text, QMessageBox::Ok | QMessageBox::Cancel) ==
            QMessageBox::Cancel) {
            // breakMaker only raises a flag, so wait here until the job has ended.
            while (edfMaker->isJobRunning()) {
                edfMaker->breakMaker();
                QThread::yieldCurrentThread();
            }
        }
        break;
    }
    default:
        break;
    }
}

void TzGuiEDFDialog::startJob(const QSize& size)
{
    createEdf(size);
}

void TzGuiEDFDialog::prepareProgress(QProgressDialog* progress)
{
    progress->setMaximum(theLvImages->topLevelItemCount());
    progress->setWindowTitle(tr("EDF"));
    progress->setLabelText(tr("Full size EDF creation. Please wait..."));
}

QString TzGuiEDFDialog::resultName() const
{
    return QStringLiteral("EDF composition");
}

void TzGuiEDFDialog::clearWorker()
{
    TzGuiSeriesDialog::clearWorker();
    thePbarPreview->setValue(0);
}
