#ifndef TZEDFMAKER_H
#define TZEDFMAKER_H

#include <QMutex>
#include <QSize>
#include <QStringList>
#include <QVector>

#include <vector>

#include "TzSeriesWorker.h"

class NvImage;

// The focus-stacking worker: aligns every image of a job to the one before it by template
// matching, measures local contrast at every pixel and blends each image into the result where
// it is sharper than all images before it. Preview jobs work on images fitted into the requested
// size and post a copy of the result after each image (kind 2); a full-size job (size 0 x 0)
// posts kind 3 after each image and kind 4 for a file of another size than the first.
//
// Threads: putFilesForEdf, getEdfImage and clear are called on the GUI thread; the job runs on the
// worker thread with the job mutex held (TzSeriesWorker). The job mutex also guards the job's
// files, size, window and smoothness. The result mutex guards `result`. The work buffers (focus
// map, LUV image, mask, previous image, chain) belong to the running job; clear() touches them
// only with the job mutex held.
class TzEdfMaker : public TzSeriesWorker
{
public:
    struct RestorationInfo
    {
        double dx;
        double dy;
        double scale;
    };

    // Frame kinds posted to the receiver.
    enum { KIND_PREVIEW = 2, KIND_FULL_SIZE = 3, KIND_WRONG_SIZE = 4 };
    // openImage's answers.
    enum { OPEN_OK = 0, OPEN_FAILED = 1, OPEN_WRONG_SIZE = 2 };

    TzEdfMaker(QObject* receiver, QMutex* loadMutex);
    ~TzEdfMaker() override;

    // Hands over a job and wakes the thread; waits while a job runs.
    void putFilesForEdf(const QStringList& files, const QSize& size, int window, int smoothness);
    // A new copy of the result, owned by the caller, or null.
    NvImage* getEdfImage();

    NvImage* takeResultCopy() override { return getEdfImage(); }
    void clear() override;

protected:
    void runJob() override;

    // The steps of a job, on the worker thread.
    int openImage(const QString& path, NvImage** image, const QSize& size);
    bool imageRestoration(NvImage* image, bool first, bool last);
    void findTransform(NvImage* previous, NvImage* current);
    void findTransformCoeff(double x, double y, double& scale, double& x0, double& y0) const;
    // Takes the image: keeps it as the previous image or frees it.
    bool updateEdf(NvImage* image, bool first, bool last);
    bool edf(NvImage* image, bool first);

    // Widths of the resized templates tried for a template `templateWidth` wide: 99 % to 101 %.
    static QVector<int> candidateWidths(int templateWidth);

    QVector<RestorationInfo> chain;
    NvImage* result = nullptr;
    NvImage* maskImage = nullptr;
    std::vector<unsigned char> focusMap;

private:
    enum SearchResult { SEARCH_FOUND, SEARCH_FAILED, SEARCH_BROKEN };

    // The step between two grey images of one size, by the candidate sizes around 100 % of the
    // centre half of `previous`.
    SearchResult searchCandidates(NvImage* previous, NvImage* current, RestorationInfo& step);
    // The same for large images: the candidate search on reduced copies, then the exact offset
    // near the reduced answer with a full-size part of the template.
    SearchResult searchCoarseToFine(NvImage* previous, NvImage* current, RestorationInfo& step);
    void postFrame(NvImage* image, qint64 index, int kind);
    void freeWorkBuffers();
    static void reportError(const QString& location, const QString& message);

    QMutex resultMutex;
    QStringList files;
    QSize requestedSize;
    QSize jobSize;
    int window = 7;
    int smoothness = 1;
    NvImage* luvImage = nullptr;
    // Per-image scratch of edf(), kept for the job so that no image pays for fresh pages: where
    // the image was measured, the aligned image, and the aligned image with the mask as alpha.
    NvImage* validImage = nullptr;
    NvImage* restoredImage = nullptr;
    NvImage* overlayImage = nullptr;
    NvImage* previousImage = nullptr;
};

#endif
