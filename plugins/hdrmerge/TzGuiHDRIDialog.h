#ifndef TZGUIHDRIDIALOG_H
#define TZGUIHDRIDIALOG_H

#include "TzGuiSeriesDialog.h"
#include "ui_TzGuiHDRIDialogData.h"

class TzHDRIMaker;

// The HDR dialog: the series dialog with the HDR worker, the three tone parameters (gamma,
// exposure, saturation) and the result preview. A parameter change merges the loaded preview
// copies again; a list change loads them anew. GUI thread.
class TzGuiHDRIDialog : public TzGuiSeriesDialog, public Ui_TzGuiHDRIDialogData
{
    Q_OBJECT

public:
    explicit TzGuiHDRIDialog(QWidget* parent);
    ~TzGuiHDRIDialog() override;

    // Hands the list's three files to the worker: a preview job, or the full-size run for
    // QSize(0, 0). More than three files are refused with a warning.
    void createHDRI(QSize size);

public Q_SLOTS:
    void slotHDRIToggled(bool aToggled);
    void slotHDRIParamsChanged();
    void slotHDRIGammaChanged();
    void slotHDRIExposureChanged();
    void slotHDRISaturationChanged();

protected:
    void workerFrame(FrameData* frame, NvImage* image) override;
    void startJob(const QSize& size) override;
    void prepareProgress(QProgressDialog* progress) override;
    QString resultName() const override;

private:
    void showParameter(QLabel* label, double value);

    TzHDRIMaker* hdriMaker;
    double gamma = 2.2;
    double exposure = 0.0;
    double saturation = 0.0;
    // The next job only changes the tone parameters and reuses the loaded copies.
    bool paramsOnly = false;
};

#endif
