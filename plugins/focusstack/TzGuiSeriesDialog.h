#ifndef TZGUISERIESDIALOG_H
#define TZGUISERIESDIALOG_H

#include <QDialog>
#include <QFileInfo>
#include <QMutex>
#include <QString>
#include <QTreeWidgetItem>

class NvImage;
class QAbstractButton;
class QImage;
class QLabel;
class QProgressDialog;
class QPushButton;
class QTreeWidget;
class TzPreviewMaker;
class TzSeriesWorker;
struct FrameData;

// What the image-series dialogs share: the file list with its thumbnails, the preview label, the
// preview loader and the worker threads, adding and removing files, the frames of kinds 0 and 1,
// and closing with OK (a full-size run handed to the document) or Cancel. A dialog class builds
// its form, hands the shared widgets to initSeries and gives its worker's job.
//
// Threads: GUI thread only. The loader and the worker reach the dialog only through posted
// FrameTransferEvents; the load mutex is theirs, held around every decode.
class TzGuiSeriesDialog : public QDialog
{
    Q_OBJECT

public:
    class ImageItem : public QTreeWidgetItem
    {
    public:
        ImageItem(QTreeWidget* list, const QFileInfo& file, int id);
        ~ImageItem() override;

        QFileInfo file;
        int id;
    };

    // The widgets of the form that the shared behaviour works on.
    struct SeriesWidgets
    {
        QTreeWidget* list;
        QLabel* preview;
        QPushButton* add;
        QPushButton* remove;
        QPushButton* ok;
        QPushButton* cancel;
        QAbstractButton* resultPreview;
    };

    ~TzGuiSeriesDialog() override;

    void displayPreview(QImage& image);
    void displayWaitPreview();
    void clearPreview();

public Q_SLOTS:
    void accept() override;
    void reject() override;
    virtual void slotAddImages();
    void slotRemoveImages();
    void slotImageSelected(QTreeWidgetItem* anItem);
    void slotUpdateList();

protected:
    TzGuiSeriesDialog(QWidget* parent, const QString& name);

    // Connects the shared widgets and starts the two threads; `worker` passes to the dialog.
    void initSeries(const SeriesWidgets& widgets, TzSeriesWorker* worker);
    void customEvent(QEvent* event) override;

    // Frames of the worker (kind 2 and above); the dialog owns the image.
    virtual void workerFrame(FrameData* frame, NvImage* image) = 0;
    // Starts a job over the list: a preview job, or the full-size run for QSize(0, 0).
    virtual void startJob(const QSize& size) = 0;
    // The progress dialog's maximum, window title and label for the full-size run.
    virtual void prepareProgress(QProgressDialog* progress) = 0;
    // Name of the new document.
    virtual QString resultName() const = 0;
    // Clears the worker and whatever the dialog shows of its job.
    virtual void clearWorker();

    // The absolute paths of the list's files, in list order.
    QStringList listedFiles() const;
    ImageItem* itemWithId(qint64 id) const;
    void waitForThreads();
    // Makes `made` the document's image, named resultName(); the document takes it.
    void handOverResult(NvImage* made);
    // The full-size run under a progress dialog; false when it was cancelled.
    bool runFullSize();
    void emptyDialog();

    SeriesWidgets series{};
    TzPreviewMaker* previewMaker = nullptr;
    TzSeriesWorker* worker = nullptr;
    QProgressDialog* progressDialog = nullptr;
    QString lastFolder;
    int nextItemId = 0;
    QMutex loadMutex;
};

#endif
