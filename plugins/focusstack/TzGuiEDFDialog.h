#ifndef TZGUIEDFDIALOG_H
#define TZGUIEDFDIALOG_H

#include "TzGuiSeriesDialog.h"
#include "ui_TzGuiEDFDialogData.h"

class TzEdfMaker;

// The focus-stacking dialog: the series dialog with the stacking worker, its window ("Details")
// and smoothness parameters, a progress bar for preview jobs, the result preview and the
// choice of stacking order. GUI thread.
class TzGuiEDFDialog : public TzGuiSeriesDialog, public Ui_TzGuiEDFDialogData
{
    Q_OBJECT

public:
    explicit TzGuiEDFDialog(QWidget* parent);
    ~TzGuiEDFDialog() override;

    // Hands the list's files to the worker: a preview job, or the full-size run for QSize(0, 0).
    void createEdf(const QSize& size);

public Q_SLOTS:
    void slotReverseList(bool aReverse);
    void slotEdfToggled(bool aToggled);
    void slotEdfParamsChanged();

protected:
    void workerFrame(FrameData* frame, NvImage* image) override;
    void startJob(const QSize& size) override;
    void prepareProgress(QProgressDialog* progress) override;
    QString resultName() const override;
    void clearWorker() override;

private:
    TzEdfMaker* edfMaker;
};

#endif
