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
    explicit MovieEndOfStreamEvent(quint64 segment) : QEvent(TYPE), segment(segment) {}
    // The number of the seek whose segment ended.
    const quint64 segment;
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
    // Where `frame` is sought: a quarter of a frame after its start, so that a frame stored a
    // little off its nominal time is still the one hit, and a first buffer clipped to the
    // segment's start still rounds to its own number.
    qint64 seekTimeOfFrame(qint64 frame) const;
    // The one-millisecond segment that holds `frame`.
    void seekToFrame(qint64 frame);
    // A frame's number: its timestamp times the stream's rate, rounded.
    qint64 frameOfTimestamp(quint64 timestamp) const;
    // The number of the frame the sink shows (by the pipeline's position when it shows none);
    // `fallback` when neither is known.
    qint64 frameShown(qint64 fallback);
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
    // Counts the seeks: an end of stream belongs to the segment of the seek made last before it,
    // and one that a later seek overtook is not the end of what is playing now.
    std::atomic<quint64> segment{0};
    // The stream's own frame rate (the media description holds it rounded up to whole frames):
    // frame times and numbers follow it, or at 30000/1001 they drift a frame every 500 frames.
    // Written before the pipeline delivers, read by the streaming thread.
    qint64 rateNumerator = 25;
    qint64 rateDenominator = 1;
    QMutex errorMutex;
    NvAppError error;
    NvAppError gstError;
};

#endif
