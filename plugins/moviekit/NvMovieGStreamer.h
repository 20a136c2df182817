#ifndef NVMOVIEGSTREAMER_H
#define NVMOVIEGSTREAMER_H

#include <QEvent>
#include <QMutex>
#include <atomic>

#include "NvMovie.h"

typedef struct _GstElement GstElement;
typedef struct _GstBus GstBus;
typedef struct _GstSample GstSample;
typedef struct _GstAppSink GstAppSink;

// The end of a played segment, posted from GStreamer's streaming thread to the player.
class MovieEndOfStreamEvent : public QEvent
{
public:
    static const QEvent::Type TYPE = QEvent::Type(2001);
    MovieEndOfStreamEvent() : QEvent(TYPE) {}
};

// The movie player on GStreamer: a "playbin" whose video goes into an app sink as BGR rows.
//
// Threads: every operation, customEvent and the signal run on the GUI thread. The app sink's
// callbacks (onNewSample, onEndOfStream, nextFrameCame) run on GStreamer's streaming thread; they
// read the media description, which is deleted only after the pipeline reached NULL, and the
// atomic flags. errorMutex guards both error records.
class NvMovieGStreamer : public NvMovie
{
    Q_OBJECT

public:
    NvMovieGStreamer();
    ~NvMovieGStreamer() override;
    NvMovieGStreamer(const NvMovieGStreamer&) = delete;
    NvMovieGStreamer& operator=(const NvMovieGStreamer&) = delete;

    int setMovieFile(const QString& file, bool activate) override;
    int getImageFrame(qint64 frame, NvImage* image) override;
    int getCurrentImageFrame(NvImage* image) override;
    int getFrameFromTime(qint64 time, qint64& frame) override;
    int getTimeFromFrame(qint64 frame, double& time) override;
    int activateMovie() override;
    int deactivateMovie() override;
    int playFwd() override;
    int playBack() override;
    int stop() override;
    int stepFwd() override;
    int stepBack() override;
    int fastFwd(double speed) override;
    int fastBack(double speed) override;
    int goToStart() override;
    int goToEnd() override;
    int goToFrame(qint64 frame) override;
    int goToTime(qint64 time) override;
    bool isError(int code) override;
    NvAppError getErrorObj() override;
    int changeOutputSize(int width, int height) override;

    static const int MODULE_ID = 114;
    static const QString MODULE_NAME;
    static const int MODULE_GS_ID = 115;
    static const QString MODULE_GS_NAME;
    static const char* const ErrorMsg[14];
    static NvMovieGStreamer* theInstance;

    // The app sink's callbacks, on GStreamer's streaming thread, with the player as user data.
    static int onNewSample(GstAppSink* sink, void* player);
    static void onEndOfStream(GstAppSink* sink, void* player);

Q_SIGNALS:
    void signalMovieStopped(qint64 aFrame, bool aPlayout = false, NvImage* anImage = nullptr);

protected:
    void customEvent(QEvent* event) override;

private:
    void resetErrors();
    static NvAppError genErr(int code, const QString& location);
    static NvAppError genGStErr(int code, const QString& message, const QString& location);
    // Fills the GStreamer cause (with the pipeline's own error message, when it posted one) and
    // the player's error; returns the code.
    int failGst(const QString& cause, const QString& gstLocation, int code, const QString& location);
    int fail(int code, const QString& location);
    int determineMedia();
    // Sets the state and waits for it at most 3 s.
    bool changeState(int state);
    // A flushing seek over [start, stop) in nanoseconds.
    void seek(qint64 start, qint64 stop);
    // The one-millisecond segment that holds `frame`.
    void seekToFrame(qint64 frame);
    // The frame at the pipeline's position; `fallback` when the position is unknown.
    qint64 frameAtPosition(qint64 fallback);
    void releasePipeline();
    void setDelivering(bool on);
    // Copies a BGR sample of the media's geometry into `image`; false when it does not match.
    bool copySample(GstSample* sample, NvImage* image);
    void nextFrameCame(qint64 frame, GstSample* sample);
    // The frame the sink stands on (a new reference), or null.
    GstSample* heldFrame();

    GstElement* pipeline = nullptr;
    GstBus* bus = nullptr;
    GstElement* appSink = nullptr;
    std::atomic<bool> waitForEndOfStream{false};
    std::atomic<bool> endOfStreamSeen{false};
    std::atomic<bool> stopped{false};
    std::atomic<bool> handingOn{false};
    std::atomic<bool> delivering{false};
    QMutex errorMutex;
    NvAppError error;
    NvAppError gstError;
};

#endif
