/*
 * Turns slider moves, list changes and the preview check box into jobs for the HDR worker and
 * shows the merged pictures that come back. The slider slots store a value and ask for a
 * parameters-only job, while startJob asks for one that loads the files; both paths meet in
 * createHDRI. A result arrives either as a frame in workerFrame or as a copy fetched when the box
 * is ticked.
 */
#include "TzGuiHDRIDialog.h"

#include <QMessageBox>
#include <QProgressBar>
#include <QProgressDialog>

#include "NvImage.h"
#include "NvKernelEvents.h"
#include "TzHDRIMaker.h"

namespace {
const QSize PREVIEW_SIZE(320, 240);
// Sliders hold tenths of their parameter.
const double SLIDER_SCALE = 10.0;
} // namespace

TzGuiHDRIDialog::TzGuiHDRIDialog(QWidget* parent) : TzGuiSeriesDialog(parent, QStringLiteral("HDRI Preparation"))
{
    setupUi(this);
    setObjectName(QStringLiteral("HDRI Preparation"));
    // The worker must exist before initSeries, which receives it together with the widgets that
    // setupUi has made.
    hdriMaker = new TzHDRIMaker(this, &loadMutex);
    initSeries(SeriesWidgets{theLvImages, thePlPreview, thePbAdd, thePbRemove, thePbOk, thePbCancel, theChBPreviewHDRI},
               hdriMaker);
    connect(theChBPreviewHDRI, &QCheckBox::toggled, this, &TzGuiHDRIDialog::slotHDRIToggled);
    connect(theSlGamma, &QSlider::valueChanged, this, &TzGuiHDRIDialog::slotHDRIGammaChanged);
    connect(theSlExposure, &QSlider::valueChanged, this, &TzGuiHDRIDialog::slotHDRIExposureChanged);
    connect(theSlSaturation, &QSlider::valueChanged, this, &TzGuiHDRIDialog::slotHDRISaturationChanged);
}

TzGuiHDRIDialog::~TzGuiHDRIDialog() = default;

void TzGuiHDRIDialog::createHDRI(QSize size)
{
    const QStringList paths = listedFiles();
    if (paths.isEmpty())
        return;
    // The warning does not end the call: the list still goes to the worker, which starts a job for
    // exactly three files and otherwise drops its loaded copies. One or two files take that path
    // without a message.
    if (paths.size() > 3)
        QMessageBox::warning(this, tr("Warning"),
                             tr("Only 3 images should be on the list.\n-2 EV \\0 EV \\+2 EV are expected.\n"
                                "Order on the list is meaningless."),
                             QMessageBox::Ok);
    hdriMaker->putFilesForHDRI(paths, size, paramsOnly, gamma, exposure, saturation);
}

void TzGuiHDRIDialog::showParameter(QLabel* label, double value)
{
    label->setText(QString::number(value, 'f', 1));
    slotHDRIParamsChanged();
}

void TzGuiHDRIDialog::slotHDRIGammaChanged()
{
    // Slider position 22 gives gamma 2.2.
    gamma = theSlGamma->value() / SLIDER_SCALE;
    showParameter(theLbGamma, gamma);
}

void TzGuiHDRIDialog::slotHDRIExposureChanged()
{
    exposure = theSlExposure->value() / SLIDER_SCALE;
    showParameter(theLbExposure, exposure);
}

void TzGuiHDRIDialog::slotHDRISaturationChanged()
{
    saturation = theSlSaturation->value() / SLIDER_SCALE;
    showParameter(theLbSaturation, saturation);
}

void TzGuiHDRIDialog::slotHDRIParamsChanged()
{
    // A running merge takes no new job: the value waits for the next change.
    if (hdriMaker->isJobRunning())
        return;
    clearPreview();
    // Stays set until startJob clears it.
    paramsOnly = true;
    createHDRI(PREVIEW_SIZE);
}

void TzGuiHDRIDialog::slotHDRIToggled(bool aToggled)
{
    // Unticking brings back the selected list picture. Ticking during a job shows the wait
    // picture, and the job's frame replaces it later through workerFrame.
    if (!aToggled) {
        slotImageSelected(theLvImages->currentItem());
    } else if (hdriMaker->isJobRunning()) {
        displayWaitPreview();
    } else if (NvImage* made = hdriMaker->getHDRIImage()) {
        QImage picture = made->getQImage();
        // getHDRIImage hands over a copy that belongs to the caller.
        delete made;
        displayPreview(picture);
    }
}

void TzGuiHDRIDialog::workerFrame(FrameData* frame, NvImage* image)
{
    // The full-size run's frame may arrive after OK has emptied the hidden dialog.
    if (frame->kind == TzHDRIMaker::KIND_MERGED && theChBPreviewHDRI->isChecked() && image && isVisible()) {
        QImage picture = image->getQImage();
        displayPreview(picture);
    }
}

void TzGuiHDRIDialog::startJob(const QSize& size)
{
    // List changes and the full-size run load their pictures anew.
    paramsOnly = false;
    createHDRI(size);
}

void TzGuiHDRIDialog::prepareProgress(QProgressDialog* progress)
{
    // A range of 0 to 0 makes Qt show a busy bar without a percentage; setBar passes the bar's
    // ownership to the progress dialog.
    auto* bar = new QProgressBar(progress);
    bar->setRange(0, 0);
    bar->setTextVisible(false);
    progress->setBar(bar);
    progress->setWindowTitle(tr("HDRI creation"));
    progress->setLabelText(tr("Full size HDRI creation.\nPlease wait..."));
}

QString TzGuiHDRIDialog::resultName() const
{
    return QStringLiteral("HDRI composition");
}
