#ifndef TZPREVIEWMAKER_H
#define TZPREVIEWMAKER_H

#include <QFileInfo>
#include <QMutex>
#include <QSemaphore>
#include <QSize>
#include <QThread>
#include <QVector>

#include <atomic>

class NvImage;

// The preview loader of an image-series dialog: decodes files for thumbnails (kind 0) and for the
// file preview (kind 1) and posts each as a FrameTransferEvent to the receiver, newest request
// first.
//
// Threads: putFileForPreview, breakMaker, stopMaker and kindInHand are called on the GUI thread;
// run() is the loader's own thread. The queue mutex guards `queue`; the flags and the kind in
// hand are atomic. The load mutex (the dialog's) is held around each decode and resize.
class TzPreviewMaker : public QThread
{
public:
    struct PreviewData
    {
        QFileInfo file;
        QSize size;
        int index;
        int kind;
    };

    TzPreviewMaker(QObject* receiver, QMutex* loadMutex);
    ~TzPreviewMaker() override;

    // Queues a request and returns at once. With `replace`, queued requests of the same kind are
    // dropped and a request of that kind in hand is told to break.
    void putFileForPreview(const QFileInfo& file, const QSize& size, int index, int kind, bool replace);
    void breakMaker();
    // Ends the thread: sets the stop flag and wakes it until it has finished.
    void stopMaker();
    // The kind of the request being served, -1 while idle.
    int kindInHand() const { return kind.load(); }

    // Decodes `path` and fits it into `target` (black, of the wanted size) when it is larger; the
    // image to deliver (the target or the decoded image), or null. Frees what it does not deliver.
    static NvImage* openImage(const QString& path, NvImage* target, QMutex* loadMutex);

protected:
    void run() override;

private:
    QVector<PreviewData> queue;
    QMutex queueMutex;
    QSemaphore wakeUps;
    QMutex* loadMutex;
    QObject* receiver;
    std::atomic<bool> stopFlag{false};
    std::atomic<bool> breakFlag{false};
    std::atomic<int> kind{-1};
    // Written last by run(): read after the thread has ended, it shows ThreadSanitizer the order
    // that QThread::wait keeps inside QtCore.
    std::atomic<bool> runEnded{false};
};

#endif
