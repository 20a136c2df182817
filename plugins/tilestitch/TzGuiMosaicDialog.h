#ifndef TZGUIMOSAICDIALOG_H
#define TZGUIMOSAICDIALOG_H

#include "TzGuiSeriesDialog.h"
#include "ui_TzGuiMosaicDialogData.h"

class TzMosaicMaker;

// The mosaic dialog: the series dialog with the mosaic worker. Nothing is computed when the list
// or a setting changes: "Prepare mosaic" starts a job, and OK crops and scales the finished
// mosaic and hands it to the document. The engine's settings follow the controls as they change.
// GUI thread.
class TzGuiMosaicDialog : public TzGuiSeriesDialog, public Ui_TzGuiMosaicDialogData
{
    Q_OBJECT

public:
    explicit TzGuiMosaicDialog(QWidget* parent);
    ~TzGuiMosaicDialog() override;

    void setVisible(bool visible) override;
    // Hands the list's files to the engine.
    void createMosaic();
    // The failure text on a black 320 x 240 picture in the preview label.
    void displayErrorPreview(const QString& text);
    void setTextureSizeInfo(int width, int height);
    // Enabled states of OK and "Prepare mosaic"; each then refreshes the crop display.
    void prepareNone();
    void prepareReady();
    void prepareDone();
    void prepareNotReady();

public Q_SLOTS:
    void accept() override;
    void reject() override;
    void slotAddImages() override;
    void slotReverseList(bool aReverse);
    void slotMosaicToggled(bool aToggled);
    void slotOrderToggled(bool aToggled);
    void slotOrderColumns(int aValue);
    void slotOrderRows(int aValue);
    void slotZScan(bool aToggled);
    void slotSScan(bool aToggled);
    void slotOverlap(int aValue);
    void slotStartPrepare();
    void slotScale(int aValue);
    void slotScaleSet(bool aToggled);
    void slotCrop(int aValue);
    void slotCropSet(bool aToggled);

protected:
    void workerFrame(FrameData* frame, NvImage* image) override;
    // List changes only make the dialog ready: the user starts a job.
    void startJob(const QSize& size) override;
    void prepareProgress(QProgressDialog* progress) override;
    QString resultName() const override;
    void clearWorker() override;

private:
    // The text shown when a job finds no grid, for the engine's error code.
    QString failureText(int code) const;
    void setButtons(bool okEnabled, bool prepareEnabled);
    bool jobPending() const;

    TzMosaicMaker* mosaicMaker;
};

#endif
