/*
 * Runs a dialog that turns a list of image tiles into one mosaic by way of a worker object. The
 * settings slots write their values straight into the worker and then refresh the buttons, the
 * crop outline and the size label through setButtons, slotCrop and slotScale. The prepare button
 * hands over the file list, and progress, completion and errors come back as frames to
 * workerFrame, which drives the preview and the progress bar. On OK the dialog waits for a pending
 * job, then crops, scales and hands over a copy, in that order.
 */
#include "TzGuiMosaicDialog.h"

#include <QCoreApplication>
#include <QMessageBox>
#include <QPainter>
#include <QPixmap>
#include <QThread>

#include <memory>

#include "NvImage.h"
#include "NvKernelEvents.h"
#include "NvTZKernelData.h"
#include "TzMosaicMaker.h"

namespace {
const QSize PREVIEW_SIZE(320, 240);
// How long OK sleeps between looks at a running job.
const int POLL_MS = 5;
} // namespace

TzGuiMosaicDialog::TzGuiMosaicDialog(QWidget* parent) : TzGuiSeriesDialog(parent, QStringLiteral("Mosaic"))
{
    setupUi(this);
    setObjectName(QStringLiteral("Mosaic"));
    mosaicMaker = new TzMosaicMaker(this, &loadMutex);
    initSeries(
        SeriesWidgets{theLvImages, thePlPreview, thePbAdd, thePbRemove, thePbOk, thePbCancel, theChBPreviewMosaic},
        mosaicMaker);
    connect(theChBPreviewMosaic, &QCheckBox::toggled, this, &TzGuiMosaicDialog::slotMosaicToggled);
    connect(theRBReverse, &QRadioButton::toggled, this, &TzGuiMosaicDialog::slotReverseList);
    connect(theOrderGB, &QGroupBox::toggled, this, &TzGuiMosaicDialog::slotOrderToggled);
    connect(theColumnsSB, qOverload<int>(&QSpinBox::valueChanged), this, &TzGuiMosaicDialog::slotOrderColumns);
    connect(theRowsSB, qOverload<int>(&QSpinBox::valueChanged), this, &TzGuiMosaicDialog::slotOrderRows);
    connect(theZScanRB, &QRadioButton::toggled, this, &TzGuiMosaicDialog::slotZScan);
    connect(theSScanRB, &QRadioButton::toggled, this, &TzGuiMosaicDialog::slotSScan);
    connect(theOverlapSB, qOverload<int>(&QSpinBox::valueChanged), this, &TzGuiMosaicDialog::slotOverlap);
    connect(thePreparePB, &QPushButton::clicked, this, &TzGuiMosaicDialog::slotStartPrepare);
    connect(theResizeGB, &QGroupBox::toggled, this, &TzGuiMosaicDialog::slotScaleSet);
    connect(theResizeSB, qOverload<int>(&QSpinBox::valueChanged), this, &TzGuiMosaicDialog::slotScale);
    // The four corner boxes can share one slot because slotCrop ignores its argument and reads all
    // of them again.
    for (QSpinBox* corner : {theULXSB, theULYSB, theBRXSB, theBRYSB})
        connect(corner, qOverload<int>(&QSpinBox::valueChanged), this, &TzGuiMosaicDialog::slotCrop);
    connect(theCropGB, &QGroupBox::toggled, this, &TzGuiMosaicDialog::slotCropSet);
}

TzGuiMosaicDialog::~TzGuiMosaicDialog() = default;

void TzGuiMosaicDialog::setVisible(bool visible)
{
    // Only the change from hidden to visible disables the buttons; a repeated show of an open
    // dialog leaves them as they are.
    if (visible && !isVisible())
        prepareNone();
    TzGuiSeriesDialog::setVisible(visible);
}

bool TzGuiMosaicDialog::jobPending() const
{
    // The counters cover a job that has been handed over but does not yet count as running, so the
    // gap between the two is not taken for idle.
    return mosaicMaker->isJobRunning() || mosaicMaker->finishedJobs() < mosaicMaker->handedJobs();
}

void TzGuiMosaicDialog::setButtons(bool okEnabled, bool prepareEnabled)
{
    thePbOk->setEnabled(okEnabled);
    thePreparePB->setEnabled(prepareEnabled);
    // The argument is ignored. slotCrop also ends in slotScale, so a change of buttons refreshes
    // the outline, the size label and the worker's crop and scale settings together.
    slotCrop(0);
    QCoreApplication::processEvents();
}

void TzGuiMosaicDialog::prepareNone()
{
    setButtons(false, false);
}

void TzGuiMosaicDialog::prepareReady()
{
    // The worker returns a new copy of its preview, or null when there is none. Here it serves
    // only as the test for a finished mosaic, and the unique_ptr frees it.
    const std::unique_ptr<NvImage> preview(mosaicMaker->getMosaicPreviewImage());
    setButtons(preview != nullptr, theLvImages->topLevelItemCount() > 0);
}

void TzGuiMosaicDialog::prepareDone()
{
    setButtons(true, true);
}

void TzGuiMosaicDialog::prepareNotReady()
{
    const std::unique_ptr<NvImage> preview(mosaicMaker->getMosaicPreviewImage());
    setButtons(preview != nullptr, false);
}

void TzGuiMosaicDialog::slotOverlap(int aValue)
{
    // The control holds percent and the worker takes a fraction: 15 becomes 0.15.
    mosaicMaker->overlap = float(aValue) / 100.0f;
    prepareReady();
}

void TzGuiMosaicDialog::slotOrderToggled(bool aToggled)
{
    mosaicMaker->preordered = aToggled;
    prepareReady();
}

void TzGuiMosaicDialog::slotOrderColumns(int aValue)
{
    mosaicMaker->columns = aValue;
    prepareReady();
}

void TzGuiMosaicDialog::slotOrderRows(int aValue)
{
    mosaicMaker->rows = aValue;
    prepareReady();
}

void TzGuiMosaicDialog::slotZScan(bool aToggled)
{
    // Switching from one scan button to the other toggles both, and the two slots agree: choosing
    // the S button sends false here and true to slotSScan, and both store sScan = true.
    mosaicMaker->sScan = !aToggled;
    prepareReady();
}

void TzGuiMosaicDialog::slotSScan(bool aToggled)
{
    mosaicMaker->sScan = aToggled;
    prepareReady();
}

void TzGuiMosaicDialog::slotReverseList(bool aReverse)
{
    theLvImages->sortByColumn(0, aReverse ? Qt::DescendingOrder : Qt::AscendingOrder);
    slotUpdateList();
}

void TzGuiMosaicDialog::slotCropSet(bool)
{
    slotCrop(0);
}

void TzGuiMosaicDialog::slotCrop(int)
{
    // The four values are percentages cut from their own side, not coordinates: cropRight 10 means
    // that the last tenth of the width goes. They are stored even when there is no mosaic yet,
    // ready for cropResultImage.
    mosaicMaker->cropOn = theCropGB->isChecked();
    mosaicMaker->cropLeft = theULXSB->value();
    mosaicMaker->cropTop = theULYSB->value();
    mosaicMaker->cropRight = theBRXSB->value();
    mosaicMaker->cropBottom = theBRYSB->value();
    const std::unique_ptr<NvImage> preview(mosaicMaker->getMosaicPreviewImage());
    if (!preview) {
        clearPreview();
    } else {
        // The deep copy gives the painter pixels of its own to draw the outline on.
        QImage picture = preview->getQImage().copy();
        if (theCropGB->isChecked()) {
            // The rectangle's corners both belong to it; the preview is 320 x 240.
            const QPoint topLeft(int(float(theULXSB->value()) * 3.2f), int(float(theULYSB->value()) * 2.4f));
            // With 10 on all four sides the top left corner is (32, 24). The bottom right one is
            // int(90 * 3.19) - 1 = 286 and int(90 * 2.39) - 1 = 214, so the outline stays inside
            // the picture.
            const QPoint bottomRight(int(float(100 - theBRXSB->value()) * 3.19f) - 1,
                                     int(float(100 - theBRYSB->value()) * 2.39f) - 1);
            QPainter painter(&picture);
            painter.setPen(QColor("white"));
            // A one-pixel outline of a rectangle w x h covers w + 1 x h + 1 pixels.
            painter.drawRect(QRect(topLeft, QSize(bottomRight.x() - topLeft.x(), bottomRight.y() - topLeft.y())));
        }
        displayPreview(picture);
    }
    // The pixel size shown depends on the crop percentages too, so it is worked out again after
    // each crop change.
    slotScale(0);
}

void TzGuiMosaicDialog::slotScaleSet(bool)
{
    slotScale(0);
}

void TzGuiMosaicDialog::slotScale(int)
{
    // Both settings are stored before the early return below, so that a scale chosen before the
    // mosaic exists is still used on OK.
    mosaicMaker->scaleOn = theResizeGB->isChecked();
    mosaicMaker->scaleFactor = float(theResizeSB->value()) / 100.0f;
    const qint64 percent = theResizeGB->isChecked() ? theResizeSB->value() : 100;
    if (!mosaicMaker->checkMosaicImage()) {
        setTextureSizeInfo(0, 0);
        return;
    }
    // percent is 64 bits wide, which keeps the product from overflowing int on large mosaics. A
    // width of 4000 at 50 % gives 2000, and a crop of 10 % on the left and on the right then
    // leaves 2000 * 80 / 100 = 1600.
    qint64 width = mosaicMaker->getMosaicImageWidth() * percent / 100;
    qint64 height = mosaicMaker->getMosaicImageHeight() * percent / 100;
    if (theCropGB->isChecked()) {
        width = width * (100 - theBRXSB->value() - theULXSB->value()) / 100;
        height = height * (100 - theBRYSB->value() - theULYSB->value()) / 100;
    }
    setTextureSizeInfo(int(width), int(height));
}

void TzGuiMosaicDialog::setTextureSizeInfo(int width, int height)
{
    // Two zeros stand for no mosaic and empty the label.
    if (width == 0 && height == 0)
        theResizeLB->setText(QString());
    else
        theResizeLB->setText(QStringLiteral("%1 x %2").arg(width).arg(height));
}

void TzGuiMosaicDialog::slotStartPrepare()
{
    // Both buttons go off before the job is handed over, so a second click cannot start another
    // one. The KIND_DONE or KIND_NO_GRID frame switches the prepare button on again.
    prepareNone();
    QCoreApplication::processEvents();
    createMosaic();
}

void TzGuiMosaicDialog::createMosaic()
{
    const QStringList paths = listedFiles();
    const int n = paths.size();
    // In ordered mode a grid of n tiles needs n - 1 links, so n is enough. Otherwise the worker
    // posts one step for each pair, which is 15 for 6 tiles. KIND_INSERTION sets a new range for
    // the painting phase.
    thePbarPreview->setRange(0, theOrderGB->isChecked() ? n : n * (n - 1) / 2);
    if (!paths.isEmpty())
        mosaicMaker->putFilesForMosaic(paths);
}

void TzGuiMosaicDialog::slotMosaicToggled(bool aToggled)
{
    if (!aToggled) {
        slotImageSelected(theLvImages->currentItem());
        return;
    }
    // While a job runs the wait picture stands in until the next progress frame with an image
    // replaces it.
    if (mosaicMaker->isJobRunning()) {
        displayWaitPreview();
        return;
    }
    const std::unique_ptr<NvImage> preview(mosaicMaker->getMosaicPreviewImage());
    if (preview) {
        QImage picture = preview->getQImage();
        displayPreview(picture);
    } else {
        clearPreview();
    }
}

QString TzGuiMosaicDialog::failureText(int code) const
{
    QString text = tr("\n   Mosaic creation failed\n\n");
    const QString overlapLine = tr("   2. Some images have the overlap smaller than %1 %\n").arg(theOverlapSB->value());
    // The advice belongs to reason 2, so it is inserted between the overlap line and reason 3;
    // callers differ in what they tell the user to do about the overlap.
    auto linkLines = [&](const QString& advice) {
        return tr("   Possible reasons are:\n") + tr("   1. Images do not overlap.\n") +
               tr("      Make sure there is an overlap between\n") +
               tr("      adjacent images. Optimal overlap should be\n") +
               tr("      about 10% of image's width or height\n") + overlapLine + advice +
               tr("   3. Number of images is incorrect.\n") +
               tr("      Make sure the list contains all needed tiles.\n");
    };
    const QString gridSizeLines = tr("   1. The product of rows and colums\n") +
                                  tr("      doesn't match the number of images.\n") +
                                  tr("      Check the number of rows and columns.\n");
    switch (code) {
    case TzMosaicMaker::NO_GRID_IN_LINKS:
        text += linkLines(tr("      Change the overlap parameter to the correct value\n"));
        break;
    case TzMosaicMaker::UNORDERED_LOAD_FAILED:
    case TzMosaicMaker::GRID_LOAD_FAILED:
        text += tr("   Possible reason is:\n") + tr("   1. File error(s) while loading images.\n") +
                tr("      Make sure the list contains all needed tiles.\n");
        break;
    case TzMosaicMaker::GRID_LINK_MISSING:
        text += linkLines(tr("      Decrease the overlap parameter.\n")) + tr("   4. Images are in the wrong order\n") +
                tr("      Check if the right order (Z-scan or S-scan) is used.\n") +
                tr("   5. The product of rows and colums\n") + tr("      doesn't match the number of images.\n") +
                tr("      Check the number of rows and columns.\n");
        break;
    case TzMosaicMaker::GRID_ONE_BY_ONE:
        text += tr("   Possible reason is:\n") + tr("   1. The dimension 1x1 makes no sense.\n") +
                tr("      Change number of rows and columns.\n");
        break;
    case TzMosaicMaker::GRID_TOO_LARGE:
    case TzMosaicMaker::GRID_EMPTY:
        text += tr("   Possible reason is:\n") + gridSizeLines;
        break;
    case TzMosaicMaker::CANVAS_TOO_LARGE:
        text += tr("   Possible reason is:\n") + tr("   1. The mosaic is too large.\n") +
                tr("      Use fewer or smaller images.\n");
        break;
    // An unknown code leaves just the heading, without reasons.
    default:
        break;
    }
    return text;
}

void TzGuiMosaicDialog::displayErrorPreview(const QString& text)
{
    QPixmap picture(PREVIEW_SIZE);
    picture.fill(Qt::black);
    QPainter painter(&picture);
    painter.setPen(QColor("white"));
    // A QRect made of two points includes both, so the text area is 300 x 230 and leaves a margin
    // of 10 pixels on the left, on the right and at the bottom.
    painter.drawText(QRect(QPoint(10, 0), QPoint(309, 229)), Qt::AlignLeft | Qt::TextWordWrap, text);
    // Painting has to be finished before the label takes the pixmap.
    painter.end();
    thePlPreview->setPixmap(picture);
}

void TzGuiMosaicDialog::workerFrame(FrameData* frame, NvImage* image)
{
    // The meaning of index depends on the kind: a step number for KIND_PROGRESS, the number of
    // tiles for KIND_INSERTION and an error code for KIND_ERROR_CODE. image can be null.
    switch (frame->kind) {
    case TzMosaicMaker::KIND_PROGRESS:
        if (theChBPreviewMosaic->isChecked() && image) {
            QImage picture = image->getQImage();
            displayPreview(picture);
        }
        // Search steps are numbered from 0, so the first one moves the bar to 1.
        thePbarPreview->setValue(int(frame->index) + 1);
        break;
    case TzMosaicMaker::KIND_INSERTION:
        thePbarPreview->setRange(0, int(frame->index));
        break;
    case TzMosaicMaker::KIND_STOPPED:
        // The worker also posts this kind at the start of a job, which removes the picture of the
        // previous mosaic.
        clearPreview();
        break;
    case TzMosaicMaker::KIND_DONE:
        prepareDone();
        break;
    case TzMosaicMaker::KIND_NO_GRID:
        // This refreshes the crop display, which clears the preview when there is no mosaic. The
        // worker therefore posts KIND_ERROR_CODE after KIND_NO_GRID; the other way round the
        // failure text would be wiped at once.
        prepareReady();
        break;
    case TzMosaicMaker::KIND_ERROR_CODE:
        displayErrorPreview(failureText(int(frame->index)));
        break;
    default:
        break;
    }
}

void TzGuiMosaicDialog::slotAddImages()
{
    const int before = theLvImages->topLevelItemCount();
    TzGuiSeriesDialog::slotAddImages();
    if (theLvImages->topLevelItemCount() == before)
        prepareNotReady();
}

void TzGuiMosaicDialog::startJob(const QSize&)
{
    prepareReady();
}

void TzGuiMosaicDialog::prepareProgress(QProgressDialog*)
{
    // OK hands over the mosaic that "Prepare mosaic" made: there is no full-size run to follow.
}

QString TzGuiMosaicDialog::resultName() const
{
    return QStringLiteral("Mosaic composition");
}

void TzGuiMosaicDialog::clearWorker()
{
    // The base class goes first because prepareNotReady decides on OK by the preview that is left
    // afterwards.
    TzGuiSeriesDialog::clearWorker();
    thePbarPreview->setValue(0);
    prepareNotReady();
}

void TzGuiMosaicDialog::accept()
{
    if (!NvTZKernelData::getInstance()->saved &&
        QMessageBox::warning(this, tr("Warning"), tr("Current image hasn't been saved. Create new anyway?"),
                             QMessageBox::Yes | QMessageBox::No, QMessageBox::No) != QMessageBox::Yes)
        return;
    // A job runs to its end; its frames are shown meanwhile.
    while (jobPending()) {
        // Worker frames arrive as posted events, so they have to be processed here for the preview
        // and the bar to move; the short sleep keeps the loop from using a whole core.
        QCoreApplication::processEvents();
        QThread::msleep(POLL_MS);
    }
    waitForThreads();
    hide();
    // Cropping comes before scaling, and both change the worker's result in place. They do nothing
    // when their group is switched off or there is no mosaic.
    mosaicMaker->cropResultImage();
    mosaicMaker->scaleResultImage();
    // Null means that no mosaic was made; the dialog then closes without handing anything over.
    // The copy is separate from the worker's result, which emptyDialog may drop.
    if (NvImage* made = mosaicMaker->getMosaicImageCopy())
        handOverResult(made);
    emptyDialog();
    QDialog::accept();
}

void TzGuiMosaicDialog::reject()
{
    // This has to be read before waitForThreads, after which the answer would no longer tell
    // whether Cancel interrupted a job.
    const bool jobWasRunning = jobPending();
    waitForThreads();
    // Frames still queued from the ended job are delivered now, so they do not draw into the
    // dialog after it has been emptied.
    QCoreApplication::processEvents();
    emptyDialog();
    // Cancel during a job stops it and empties the dialog, which stays open.
    if (!jobWasRunning)
        QDialog::reject();
}
