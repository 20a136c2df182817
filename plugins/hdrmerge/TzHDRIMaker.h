#ifndef TZHDRIMAKER_H
#define TZHDRIMAKER_H

#include <QMutex>
#include <QSize>
#include <QStringList>

#include <array>
#include <memory>

#include "TzSeriesWorker.h"

class NvImage;

// The HDR worker: merges three exposures of one scene with the image library's tone mapping.
// Preview jobs merge the three copies fitted into the preview size that the last full hand-over
// loaded; a parameters-only job merges them again with new tone parameters. A full-size job (size
// 0 x 0) decodes the three files. Every merge posts kind 2 with a copy of the result fitted into
// 320 x 240, index 0; progress goes out as events 2001 and 2002, which the dialog ignores.
//
// Threads: putFilesForHDRI, getHDRIImage and clear are called on the GUI thread; the job runs on
// the worker thread with the job mutex held (TzSeriesWorker). The job mutex guards the file list,
// the requested size, the tone parameters, the params-only flag and the preloaded copies. The
// result mutex guards `result`. The progress counter and range belong to the running job. The
// wait cursor is changed only on the GUI thread: the worker queues its requests there.
class TzHDRIMaker : public TzSeriesWorker
{
public:
    enum { KIND_MERGED = 2 };

    TzHDRIMaker(QObject* receiver, QMutex* loadMutex);
    ~TzHDRIMaker() override;

    // Hands over a job with its tone parameters. A list of other than three files drops the
    // preloaded copies and starts nothing. Waits while a job runs.
    void putFilesForHDRI(const QStringList& files, const QSize& size, bool paramsOnly, double gamma, double exposure,
                         double saturation);
    // A new copy of the result, owned by the caller, or null.
    NvImage* getHDRIImage();

    NvImage* takeResultCopy() override { return getHDRIImage(); }
    void clear() override;

protected:
    void runJob() override;

private:
    // The first three files, decoded side by side; null for a file that does not decode.
    std::array<std::unique_ptr<NvImage>, 3> openImages(const QStringList& paths);
    void setProgress(int min, int max);
    void increaseProgress();
    void resetProgress();
    void freePreloaded();
    static void requestWaitCursor(bool on);

    QMutex resultMutex;
    QStringList files;
    QSize requestedSize;
    bool paramsOnly = false;
    float gamma = 2.2f;
    float exposure = 0.0f;
    float saturation = 0.0f;
    std::array<NvImage*, 3> preloaded{};
    NvImage* result = nullptr;
    int progress = 0;
    // Its address travels in ProgressSetRangeEvent: it lives as long as the worker.
    int progressRange[2] = {0, 0};
};

#endif
