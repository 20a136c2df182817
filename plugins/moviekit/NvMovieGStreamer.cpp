/*
 * Plays a movie file through a GStreamer playbin whose video ends in an appsink delivering BGR
 * frames. Calls come in on the GUI thread, while samples and ends of stream arrive on streaming
 * threads and are posted back as events, which customEvent() turns into signalMovieStopped.
 * Positioning is a tiny play: a segment inside one frame is sought and run, and its end of stream
 * reports that the frame is reached. A file must be activated first, since that builds the
 * pipeline, reads the frame rate all frame arithmetic rests on, and sets the active flag the
 * operations test. The error records are shared by both kinds of thread and guarded by errorMutex.
 */
#include "NvMovieGStreamer.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QMetaMethod>
#include <QMutexLocker>
#include <QThread>
#include <cmath>
#include <cstring>
#include <gst/app/gstappsink.h>
#include <gst/gst.h>
#include <gst/video/video.h>

#include "NvAppSettings.h"
#include "NvImage.h"
#include "NvKernelEvents.h"
#include "NvMediaInfo.h"

const QString NvMovieGStreamer::MODULE_NAME = QStringLiteral("MovieGStreamer");
const QString NvMovieGStreamer::MODULE_GS_NAME = QStringLiteral("GStreamer 0.10");
NvMovieGStreamer* NvMovieGStreamer::theInstance = nullptr;

// The index is the error code: fail(6) reports "File not found" and fail(9) "Movie is inactive".
// The order must stay as it is, and genErr() repeats the length 14 as its bound.
const char* const NvMovieGStreamer::ErrorMsg[14] = {
    "Movie OK",          "DirectShow error",      "DirectShow status",
    "GStreamer error",   "GStreamer status",      "Out of memory",
    "File not found",    "No render output",      "Movie not released",
    "Movie is inactive", "Paletted frame bitmap", "Image buffer uninitialized",
    "Wrong image buffer", "Invalid media type"};

namespace
{
// Upper bound for one wait on a state change. The GUI thread is blocked meanwhile, and
// changeState() treats a change still pending after it as failed.
constexpr GstClockTime kStateWait = 3 * GST_SECOND;

void debugLine(const QString& text)
{
    if (NvAppSettings::theDebugMessages)
        NvAppError::logError(text);
}

// The stream's own format as four characters, first in the lowest byte; short names are padded
// with blanks.
NvMediaInfo::PixelFormat formatCode(const char* name)
{
    // "BGR" becomes B, G, R and a blank; a longer name is cut, so "I420_10LE" gives I420. A null
    // name, from caps without a format, gives four blanks.
    char code[4] = {' ', ' ', ' ', ' '};
    for (int i = 0; name && i < 4 && name[i]; ++i)
        code[i] = name[i];
    return NvMediaInfo::PixelFormat(nvFourCC(code[0], code[1], code[2], code[3]));
}

// onNewSample() returns a plain int, so this wrapper supplies the signature the appsink's callback
// table asks for.
GstFlowReturn newSampleCallback(GstAppSink* sink, gpointer player)
{
    return GstFlowReturn(NvMovieGStreamer::onNewSample(sink, player));
}
} // namespace

NvMovieGStreamer::NvMovieGStreamer()
{
    // GStreamer must be initialised before any other of its calls; repeated calls for further
    // players do no harm.
    gst_init(nullptr, nullptr);
}

NvMovieGStreamer::~NvMovieGStreamer()
{
    // NULL first: no streaming thread may still read the media description or post to us.
    releasePipeline();
    delete mediaInfo;
    if (theInstance == this)
        theInstance = nullptr;
}

NvAppError NvMovieGStreamer::genErr(int code, const QString& location)
{
    if (code == 0)
        return NvAppError(NvAppError::CAT_OK, MODULE_ID, 0, nullptr, location, MODULE_NAME,
                          QString::fromLatin1(ErrorMsg[0]));
    // A code outside the table gets an empty text instead of reading past the array.
    const char* message = code > 0 && code < 14 ? ErrorMsg[code] : "";
    return NvAppError(NvAppError::CAT_ERROR, MODULE_ID, code, nullptr, location, MODULE_NAME,
                      QString::fromLatin1(message));
}

NvAppError NvMovieGStreamer::genGStErr(int code, const QString& message, const QString& location)
{
    return NvAppError(NvAppError::CAT_ERROR, MODULE_GS_ID, code, nullptr, location, MODULE_GS_NAME, message);
}

// Clears both records, so that a cause left by an earlier operation is not attached to a later
// error.
void NvMovieGStreamer::resetErrors()
{
    QMutexLocker lock(&errorMutex);
    error.reset();
    gstError.reset();
}

int NvMovieGStreamer::fail(int code, const QString& location)
{
    QMutexLocker lock(&errorMutex);
    error = genErr(code, location);
    return code;
}

// Records a failure at two levels: gstError takes the cause, the pipeline's own text and
// gstLocation, while error takes the player's code and location. getErrorObj() joins them. Returns
// the code, so that callers can return the call itself.
int NvMovieGStreamer::failGst(const QString& cause, const QString& gstLocation, int code, const QString& location)
{
    QString message = cause;
    // The pipeline's own words say what went wrong with the file; a streaming thread may post
    // them a moment after the state change failed.
    GstClockTime wait = 200 * GST_MSECOND;
    // Only the first pop waits, up to 200 ms; once a message has come, wait is 0 and the rest of
    // the queue is just drained. With no bus yet, as when playbin could not be created, the loop
    // is skipped.
    for (GstMessage* posted; bus && (posted = gst_bus_timed_pop_filtered(bus, wait, GST_MESSAGE_ERROR));) {
        GError* busError = nullptr;
        gst_message_parse_error(posted, &busError, nullptr);
        // True only until a text has been appended, so the first error is kept and the ones
        // following from it are left out.
        if (busError && message == cause)
            message += QLatin1Char(' ') + QString::fromUtf8(busError->message);
        if (busError)
            g_error_free(busError);
        gst_message_unref(posted);
        wait = 0;
    }
    QMutexLocker lock(&errorMutex);
    gstError = genGStErr(-1, message, gstLocation);
    error = genErr(code, location);
    return code;
}

// Switches the pipeline and waits until it has arrived. The bus must exist already. On failure its
// messages are left in place, because failGst() reads the error text from them.
bool NvMovieGStreamer::changeState(int state)
{
    bool reached = gst_element_set_state(pipeline, GstState(state)) != GST_STATE_CHANGE_FAILURE;
    if (reached) {
        const GstStateChangeReturn result = gst_element_get_state(pipeline, nullptr, nullptr, kStateWait);
        // NO_PREROLL is also an arrival: live sources report it for PAUSED because they produce no
        // data there. ASYNC, meaning the wait ran out, is not.
        reached = result == GST_STATE_CHANGE_SUCCESS || result == GST_STATE_CHANGE_NO_PREROLL;
    }
    if (reached) {
        // Nobody else reads the bus: drop what the state change posted, so it does not pile up.
        while (GstMessage* posted = gst_bus_pop(bus))
            gst_message_unref(posted);
    }
    return reached;
}

// Plays from start to stop, both in nanoseconds, at normal speed. Reaching stop raises the end of
// stream that onEndOfStream() receives.
void NvMovieGStreamer::seek(qint64 start, qint64 stop)
{
    // Counted before the seek: the new segment may end before the seek returns.
    ++segment;
    // Accurate: every container, inter-coded streams included, lands on the asked frame.
    gst_element_seek(pipeline, 1.0, GST_FORMAT_TIME, GstSeekFlags(GST_SEEK_FLAG_FLUSH | GST_SEEK_FLAG_ACCURATE),
                     GST_SEEK_TYPE_SET, start, GST_SEEK_TYPE_SET, stop);
}

qint64 NvMovieGStreamer::seekTimeOfFrame(qint64 frame) const
{
    // A quarter into the frame rather than on its edge, so that rounded container times cannot tip
    // the seek into the frame before. At 25/1, frame 10 lasts from 400 to 440 ms and gives (10 * 4
    // + 1) / (25 * 4) s = 410 ms. A negative number, such as the -1 of a settling activation,
    // counts as frame 0.
    return qint64(gst_util_uint64_scale(guint64(qMax<qint64>(frame, 0)) * 4 + 1, GST_SECOND * rateDenominator,
                                        guint64(rateNumerator) * 4));
}

void NvMovieGStreamer::seekToFrame(qint64 frame)
{
    const qint64 start = seekTimeOfFrame(frame);
    // One millisecond keeps the segment within the frame: for frame 10 at 25/1 it runs from 410 to
    // 411 ms, well before frame 11 at 440 ms. Three quarters of a frame must outlast that
    // millisecond.
    seek(start, start + GST_MSECOND);
}

qint64 NvMovieGStreamer::frameOfTimestamp(quint64 timestamp) const
{
    // Rounds to the nearest frame instead of cutting off. At 30000/1001, frame 1 belongs at 33.37
    // ms; stored as 33 ms it works out at 0.989, which rounds to 1 but would be cut to 0.
    return qint64(
        gst_util_uint64_scale_round(timestamp, guint64(rateNumerator), GST_SECOND * guint64(rateDenominator)));
}

qint64 NvMovieGStreamer::frameShown(qint64 fallback)
{
    if (!pipeline)
        return fallback;
    // The number of the frame the sink holds: the pipeline's position lies anywhere within a
    // frame, and containers that store milliseconds put a frame a little before its time.
    GstSample* sample = nullptr;
    // The property hands out a reference of its own, which is released below; the sink keeps its
    // sample.
    g_object_get(appSink, "last-sample", &sample, nullptr);
    GstBuffer* buffer = sample ? gst_sample_get_buffer(sample) : nullptr;
    qint64 frame = fallback;
    if (buffer && GST_BUFFER_PTS_IS_VALID(buffer)) {
        frame = frameOfTimestamp(GST_BUFFER_PTS(buffer));
    } else {
        // Without a usable timestamp the pipeline's position must do, converted from nanoseconds
        // to milliseconds. If that query fails too, the fallback stands.
        gint64 position = 0;
        if (gst_element_query_position(pipeline, GST_FORMAT_TIME, &position) && position >= 0)
            getFrameFromTime(position / 1000000, frame);
    }
    if (sample)
        gst_sample_unref(sample);
    return frame;
}

void NvMovieGStreamer::setDelivering(bool on)
{
    // Turned on by playFwd() and off by stop() or the handled end of a play, so that the frames
    // decoded for a positioning are not sent out as played ones.
    delivering = on;
}

// Also cleans up a half-built pipeline, hence the separate null tests. The NULL state comes first
// because it ends the streaming threads; if the queue were emptied earlier, they could post again
// behind it.
void NvMovieGStreamer::releasePipeline()
{
    if (pipeline)
        gst_element_set_state(pipeline, GST_STATE_NULL);
    // Frames and ends of the closed movie that are still queued must not reach the panel.
    QCoreApplication::removePostedEvents(this, FRAME_TRANSFER_EVENT);
    QCoreApplication::removePostedEvents(this, MovieEndOfStreamEvent::TYPE);
    if (appSink)
        gst_object_unref(appSink);
    if (bus)
        gst_object_unref(bus);
    if (pipeline)
        gst_object_unref(pipeline);
    appSink = nullptr;
    bus = nullptr;
    pipeline = nullptr;
}

int NvMovieGStreamer::setMovieFile(const QString& file, bool)
{
    resetErrors();
    const QFileInfo info(file);
    // A missing file or a directory is refused before anything changes, so a movie already open
    // stays open.
    if (!info.exists() || !info.isFile())
        return fail(6, QStringLiteral("setMovieFile()"));
    moviePath = info.absoluteFilePath();
    movieName = info.fileName();
    if (active) {
        const int code = deactivateMovie();
        if (code)
            return code;
    }
    return activateMovie();
}

// Builds the pipeline for moviePath, reads the media description and settles on frame 0. Does
// nothing if a movie is already active. The last positioning is still under way on return; its end
// arrives as an event and is announced through signalMovieStopped.
int NvMovieGStreamer::activateMovie()
{
    resetErrors();
    if (active)
        return 0;
    const QString location = QStringLiteral("activateMovie()");
    if (!pipeline) {
        pipeline = gst_element_factory_make("playbin", "pipeline");
        if (!pipeline)
            return failGst(QStringLiteral("Playbin creation failed"), QStringLiteral("gst_element_factory_make"), 3,
                           location);
        // Turns the floating reference into one owned here, which releasePipeline() gives back.
        gst_object_ref_sink(pipeline);
    }
    if (!bus)
        bus = gst_element_get_bus(pipeline);
    appSink = gst_element_factory_make("appsink", "sink");
    if (!appSink) {
        const int code = failGst(QStringLiteral("App sink creation failed"), QStringLiteral("gst_element_factory_make"),
                                 3, location);
        releasePipeline();
        return code;
    }
    // Owned here before playbin takes its own reference, so that the pointer stays valid until
    // releasePipeline().
    gst_object_ref_sink(appSink);
    // Makes playbin convert whatever the decoder yields into the three-byte layout that
    // copySample() insists on.
    GstCaps* caps = gst_caps_new_simple("video/x-raw", "format", G_TYPE_STRING, "BGR", nullptr);
    g_object_set(appSink, "caps", caps, nullptr);
    gst_caps_unref(caps);
    GstAppSinkCallbacks callbacks{};
    callbacks.eos = &NvMovieGStreamer::onEndOfStream;
    callbacks.new_sample = &newSampleCallback;
    gst_app_sink_set_callbacks(GST_APP_SINK(appSink), &callbacks, this, nullptr);

    // Sound is discarded, but in step with the clock. If the element is missing, playbin picks an
    // audio sink itself.
    GstElement* audioSink = gst_element_factory_make("fakesink", nullptr);
    if (audioSink) {
        g_object_set(audioSink, "sync", TRUE, nullptr);
        g_object_set(pipeline, "audio-sink", audioSink, nullptr);
    }
    g_object_set(pipeline, "video-sink", appSink, nullptr);
    // The conversion needs an absolute path, which setMovieFile() has stored, and escapes special
    // characters: a blank becomes %20.
    gchar* uri = g_filename_to_uri(QFile::encodeName(moviePath).constData(), nullptr, nullptr);
    g_object_set(pipeline, "uri", uri, nullptr);
    g_free(uri);

    // PAUSED makes the pipeline decode up to its first frame; only then are the stream's caps and
    // duration there for determineMedia().
    if (!changeState(GST_STATE_PAUSED)) {
        const int code = failGst(QStringLiteral("Pipeline pause failed."), QStringLiteral("gst_element_get_state"), 3,
                                 location);
        releasePipeline();
        return code;
    }
    currentFrame = -1;
    // Set before the description is read, as determineMedia() and goToFrame() refuse to work on an
    // inactive movie.
    active = true;
    stopped = true;
    if (determineMedia() != 0) {
        {
            QMutexLocker lock(&errorMutex);
            // Replaces only the player's record, so the GStreamer cause noted by determineMedia()
            // survives beneath code 13.
            error = genErr(13, location);
        }
        releasePipeline();
        active = false;
        return 13;
    }

    // The first positioning settles the pipeline; its end is awaited here, not announced.
    waitForEndOfStream = true;
    endOfStreamSeen = false;
    goToFrame(0);
    QElapsedTimer clock;
    clock.start();
    while (!endOfStreamSeen && clock.elapsed() <= 2999)
        QThread::usleep(500);
    waitForEndOfStream = false;
    if (!endOfStreamSeen)
        return failGst(QStringLiteral("Timeout waiting for EOS callback"), location, 3, location);
    GstSample* shown = heldFrame();
    if (!shown)
        return failGst(QStringLiteral("No preroll buffer"), QStringLiteral("gst_app_sink_pull_preroll()"), 3,
                       location);
    gst_sample_unref(shown);
    // With -1 here, the end of this second positioning shows frame 0 as a change in customEvent(),
    // which stores it and announces it. With 0 it would be passed over as a frame already stood
    // on.
    currentFrame = -1;
    return goToFrame(0);
}

// Fills mediaInfo and the exact frame rate from the paused pipeline. Both are written only after
// every check has passed, and each failure leaves its cause in gstError.
int NvMovieGStreamer::determineMedia()
{
    const QString location = QStringLiteral("determineMedia()");
    if (!active)
        return fail(9, location);
    gint videoStreams = 0;
    g_object_get(pipeline, "n-video", &videoStreams, nullptr);
    if (videoStreams <= 0)
        return failGst(QStringLiteral("No video streams."), QStringLiteral("g_object_get"), 3, location);

    int width = 0;
    int height = 0;
    double fps = 0.0;
    gint rateN = 0;
    gint rateD = 1;
    NvMediaInfo::PixelFormat pixelFormat = NvMediaInfo::PixelFormat(0);
    // With several video streams the values of the last one that has a pad win, while one stream
    // without full data fails the whole movie.
    for (gint stream = 0; stream < videoStreams; ++stream) {
        GstPad* pad = nullptr;
        g_signal_emit_by_name(pipeline, "get-video-pad", stream, &pad);
        if (!pad)
            continue;
        GstCaps* caps = gst_pad_get_current_caps(pad);
        gst_object_unref(pad);
        if (!caps)
            return failGst(QStringLiteral("No video pads."), QStringLiteral("gst_pad_get_negotiated_caps"), 3,
                           location);
        const GstStructure* structure = gst_caps_get_structure(caps, 0);
        gint numerator = 0;
        gint denominator = 0;
        // A rate of 0/1, GStreamer's mark for a variable frame rate, is rejected here, because
        // frames could not be numbered from it.
        const bool described = gst_structure_get_int(structure, "width", &width) &&
                               gst_structure_get_int(structure, "height", &height) &&
                               gst_structure_get_fraction(structure, "framerate", &numerator, &denominator) &&
                               width > 0 && height > 0 && numerator > 0 && denominator > 0;
        pixelFormat = formatCode(gst_structure_get_string(structure, "format"));
        gst_caps_unref(caps);
        if (!described)
            return failGst(QStringLiteral("No widh/height/framerate info."), QStringLiteral("gst_structure_get_int"),
                           3, location);
        // Only the description gets the rounded rate, 30 for 30000/1001; all time arithmetic uses
        // the exact fraction.
        fps = std::ceil(double(numerator) / double(denominator));
        rateN = numerator;
        rateD = denominator;
    }
    if (fps <= 0.0)
        return failGst(QStringLiteral("No video pads."), QStringLiteral("gst_pad_get_negotiated_caps"), 3, location);
    // Three bytes per pixel, widened to 64 bits before multiplying so that large dimensions cannot
    // overflow.
    if (qint64(width) * height * 3 >= NvImage::MAX_BUFFER_BYTES)
        return failGst(QStringLiteral("Image too large"), location, 3, location);
    gint64 duration = 0;
    if (!gst_element_query_duration(pipeline, GST_FORMAT_TIME, &duration) || duration < 0)
        return failGst(QStringLiteral("No duration info."), QStringLiteral("gst_query_parse_duration"), 3, location);

    rateNumerator = rateN;
    rateDenominator = rateD;
    // Containers store a duration of whole frames, rounded to their clock (nanoseconds, or
    // milliseconds in Matroska): rounded to the nearest frame, the last frame is neither lost
    // nor doubled.
    const qint64 frameCount =
        qint64(gst_util_uint64_scale_round(guint64(duration), guint64(rateN), GST_SECOND * guint64(rateD)));
    delete mediaInfo;
    mediaInfo = new NvMediaInfo(QSize(width, height), frameCount, fps, 24, moviePath, pixelFormat);
    return 0;
}

// Gives the start of the frame in milliseconds: frame 10 at 25/1 is 400.0. The rate must have been
// read by determineMedia().
int NvMovieGStreamer::getTimeFromFrame(qint64 frame, double& time)
{
    time = double(frame) * 1000.0 * double(rateDenominator) / double(rateNumerator);
    return 0;
}

int NvMovieGStreamer::getFrameFromTime(qint64 time, qint64& frame)
{
    // Cuts off, so each time within a frame yields that frame: at 25/1, 399 ms is 9.975 and gives
    // 9, while 410 ms is 10.25 and gives 10.
    frame = qint64(double(time) * 0.001 * double(rateNumerator) / double(rateDenominator));
    return 0;
}

// A result of 0 means that the positioning runs, not that it is finished. currentFrame changes
// only when customEvent() handles its end. There is no upper limit here, so callers keep the
// number below the frame count.
int NvMovieGStreamer::goToFrame(qint64 frame)
{
    resetErrors();
    if (!active)
        return fail(9, QStringLiteral("goToFrame()"));
    seekToFrame(frame);
    if (!changeState(GST_STATE_PLAYING))
        return failGst(QStringLiteral("Pipeline play failed."), QStringLiteral("gst_element_get_state"), 3,
                       QStringLiteral("goToFrame()"));
    return 0;
}

int NvMovieGStreamer::goToTime(qint64 time)
{
    resetErrors();
    if (!active)
        return fail(9, QStringLiteral("goToTime()"));
    qint64 frame = 0;
    getFrameFromTime(time, frame);
    return goToFrame(frame);
}

int NvMovieGStreamer::stepFwd()
{
    resetErrors();
    if (!active)
        return fail(9, QStringLiteral("stepFwd()"));
    // At the last frame this is a successful no-op. As currentFrame follows only after the end
    // event, two steps from frame 5 without returning to the event loop both ask for frame 6.
    if (currentFrame < mediaInfo->frameCount - 1)
        return goToFrame(currentFrame + 1);
    return 0;
}

int NvMovieGStreamer::stepBack()
{
    resetErrors();
    if (!active)
        return fail(9, QStringLiteral("stepBack()"));
    if (currentFrame > 0)
        return goToFrame(currentFrame - 1);
    return 0;
}

int NvMovieGStreamer::goToStart()
{
    return goToFrame(0);
}

int NvMovieGStreamer::goToEnd()
{
    resetErrors();
    if (!active)
        return fail(9, QStringLiteral("goToEnd()"));
    return goToFrame(mediaInfo->frameCount - 1);
}

int NvMovieGStreamer::playFwd()
{
    resetErrors();
    if (!active)
        return fail(9, QStringLiteral("playFwd()"));
    // On before the pipeline runs, otherwise the first frames of the play could be missed.
    setDelivering(true);
    // From the frame stood on (still settling on frame 0 right after an activation) to inside
    // the last frame, so that the last frame is played at every frame rate.
    seek(seekTimeOfFrame(currentFrame), seekTimeOfFrame(mediaInfo->frameCount - 1) + GST_MSECOND);
    int code = 0;
    if (!changeState(GST_STATE_PLAYING)) {
        setDelivering(false);
        code = failGst(QStringLiteral("Pipeline play failed."), QStringLiteral("gst_element_get_state"), 3,
                       QStringLiteral("playFwd()"));
    }
    stopped = false;
    return code;
}

int NvMovieGStreamer::stop()
{
    resetErrors();
    // Stopping an inactive or already stopped movie counts as success and emits nothing.
    if (!active || stopped)
        return 0;
    int code = 0;
    if (!changeState(GST_STATE_PAUSED))
        code = failGst(QStringLiteral("Pipeline pause failed."), QStringLiteral("gst_element_get_state"), 3,
                       QStringLiteral("stop()"));
    // Read before the seek below, while the sink still holds a frame of the play.
    currentFrame = frameShown(currentFrame);
    setDelivering(false);
    stopped = true;
    // The sink holds the frame after the last one shown; this makes it hold the frame stopped at.
    seekToFrame(currentFrame);
    // Lets the sink settle on that frame, so that a receiver of the signal asking for the image
    // finds it there.
    gst_element_get_state(pipeline, nullptr, nullptr, kStateWait);
    Q_EMIT signalMovieStopped(currentFrame, false, nullptr);
    return code;
}

int NvMovieGStreamer::getCurrentImageFrame(NvImage* image)
{
    resetErrors();
    const QString location = QStringLiteral("getCurrentImageFrame()");
    if (!active || !mediaInfo)
        return fail(9, location);
    const int width = mediaInfo->size.width();
    const int height = mediaInfo->size.height();
    // A buffer that already fits is written over in place; any other is reset and allocated anew
    // with three channels.
    if (!(image->data && image->width == width && image->height == height && image->channels == 3)) {
        image->reset();
        image->setImage(width, height, 3, nullptr);
    }
    GstSample* shown = heldFrame();
    if (!shown)
        return failGst(QStringLiteral("Null buffer"), QStringLiteral("gst_app_sink_pull_preroll"), 3, location);
    const bool copied = copySample(shown, image);
    gst_sample_unref(shown);
    return copied ? 0 : fail(12, location);
}

// The caller must release the returned sample. Returns null if none has turned up after about
// three seconds, during which the calling thread is blocked.
GstSample* NvMovieGStreamer::heldFrame()
{
    // Read, not pulled: a pull would take the frame away from the next caller. Right after a
    // positioning the sink may still be settling on its frame.
    GstSample* sample = nullptr;
    QElapsedTimer clock;
    clock.start();
    for (;;) {
        g_object_get(appSink, "last-sample", &sample, nullptr);
        if (sample || clock.elapsed() > 3000)
            return sample;
        QThread::usleep(500);
    }
}

// Copies only if the sample is BGR and the image already has its exact size; otherwise the image
// is left untouched. Used by the GUI thread and the streaming thread alike, so it touches no
// member and leaves error reporting to the caller.
bool NvMovieGStreamer::copySample(GstSample* sample, NvImage* image)
{
    GstVideoInfo info;
    GstCaps* caps = gst_sample_get_caps(sample);
    GstBuffer* buffer = gst_sample_get_buffer(sample);
    if (!caps || !buffer || !gst_video_info_from_caps(&info, caps) || GST_VIDEO_INFO_FORMAT(&info) != GST_VIDEO_FORMAT_BGR)
        return false;
    const int width = GST_VIDEO_INFO_WIDTH(&info);
    const int height = GST_VIDEO_INFO_HEIGHT(&info);
    if (width != image->width || height != image->height || image->channels != 3 || !image->data)
        return false;
    GstVideoFrame frame;
    if (!gst_video_frame_map(&frame, &info, buffer, GST_MAP_READ))
        return false;
    const auto* source = static_cast<const unsigned char*>(GST_VIDEO_FRAME_PLANE_DATA(&frame, 0));
    const int stride = GST_VIDEO_FRAME_PLANE_STRIDE(&frame, 0);
    // Row by row, because the two sides may pad differently: 639 pixels need 1917 bytes, but
    // GStreamer's default row for them takes 1920.
    for (int row = 0; row < height; ++row)
        std::memcpy(image->data + qint64(row) * image->step, source + qint64(row) * stride, size_t(width) * 3);
    gst_video_frame_unmap(&frame);
    return true;
}

int NvMovieGStreamer::onNewSample(GstAppSink* sink, void* player)
{
    auto* self = static_cast<NvMovieGStreamer*>(player);
    // Always pulled: a sample left queued would hold back the end of the stream.
    GstSample* sample = gst_app_sink_pull_sample(sink);
    if (!sample)
        return GST_FLOW_OK;
    GstBuffer* buffer = gst_sample_get_buffer(sample);
    // A sample without a timestamp is skipped, as its frame number could not be worked out.
    if (self->delivering && buffer && GST_BUFFER_PTS_IS_VALID(buffer)) {
        const qint64 frame = self->frameOfTimestamp(GST_BUFFER_PTS(buffer));
        self->nextFrameCame(frame, sample);
    }
    gst_sample_unref(sample);
    return GST_FLOW_OK;
}

// Runs on the streaming thread and copies the sample into an image of its own, which travels to
// the GUI thread inside the event.
void NvMovieGStreamer::nextFrameCame(qint64 frame, GstSample* sample)
{
    debugLine(QStringLiteral("Frame delivered. no. = ") + QString::number(frame));
    // While receivers are still busy with a frame, newer ones are dropped rather than queued, so a
    // slow display does not fall behind. At 25 frames per second, a handler taking 100 ms loses
    // those arriving 40 and 80 ms into it.
    if (handingOn) {
        debugLine(QStringLiteral("Frame dropped in nextFrameCame(). no. = ") + QString::number(frame));
        return;
    }
    auto* image = new NvImage(mediaInfo->size.width(), mediaInfo->size.height(), 3, nullptr);
    if (!copySample(sample, image)) {
        delete image;
        QMutexLocker lock(&errorMutex);
        error = genErr(12, QStringLiteral("nextFrameCame()"));
        return;
    }
    postEventFromThread(this, new FrameTransferEvent(new FrameData(image, frame, 0)));
}

void NvMovieGStreamer::onEndOfStream(GstAppSink*, void* player)
{
    auto* self = static_cast<NvMovieGStreamer*>(player);
    // During an activation the GUI thread polls the flag and handles no events, so the end is only
    // noted and not posted.
    if (self->waitForEndOfStream) {
        self->endOfStreamSeen = true;
        return;
    }
    // The number lets customEvent() recognise an end overtaken by a newer seek: one posted for
    // segment 7 is ignored once playFwd() has started segment 8.
    postEventFromThread(self, new MovieEndOfStreamEvent(self->segment));
}

void NvMovieGStreamer::customEvent(QEvent* event)
{
    receivePostedEvent();
    if (event->type() == QEvent::Type(FRAME_TRANSFER_EVENT)) {
        FrameData* data = static_cast<FrameTransferEvent*>(event)->frameData;
        const QString number = QString::number(data->index);
        debugLine(QStringLiteral("NvMovieGStreamer::customEvent(). Before signalMovieStopped. Frame: ") + number);
        // With no receiver the event keeps the image and deletes it.
        if (isSignalConnected(QMetaMethod::fromSignal(&NvMovieGStreamer::signalMovieStopped))) {
            NvImage* image = data->image;
            // Taken out of the event, so the receiver now owns the image and the event no longer
            // deletes it.
            data->image = nullptr;
            handingOn = true;
            Q_EMIT signalMovieStopped(data->index, true, image);
            handingOn = false;
        }
        debugLine(QStringLiteral("NvMovieGStreamer::customEvent(). After signalMovieStopped. Frame: ") + number);
    } else if (event->type() == MovieEndOfStreamEvent::TYPE && active) {
        // The end of a segment sought before the last seek, handled only now: what plays now has
        // not ended.
        if (static_cast<MovieEndOfStreamEvent*>(event)->segment != segment)
            return;
        const qint64 frame = frameShown(currentFrame);
        // A positioning onto the frame stood on announces nothing; the end of a play always
        // ends the play, also where it started.
        if (frame == currentFrame && stopped)
            return;
        // Stored together with the stopped state before the last frame is sought again, so that
        // the end of that extra positioning finds nothing new and stays silent.
        currentFrame = frame;
        setDelivering(false);
        // After playing through, the sink is made to hold the last frame again.
        if (frame == mediaInfo->frameCount - 1)
            seekToFrame(frame);
        // Set before the signal: a receiver may call playFwd() at once, and its cleared flag must
        // not be overwritten afterwards.
        stopped = true;
        Q_EMIT signalMovieStopped(frame, false, nullptr);
    }
}

int NvMovieGStreamer::deactivateMovie()
{
    resetErrors();
    if (!active)
        return fail(9, QStringLiteral("deactivateMovie()"));
    // The pipeline goes before mediaInfo, which nextFrameCame() reads on a streaming thread.
    // moviePath is kept, so activateMovie() can open the same file again.
    releasePipeline();
    delete mediaInfo;
    mediaInfo = nullptr;
    active = false;
    return 0;
}

// Not supported by this back end: it reports success and leaves the image as it was. playBack(),
// fastFwd(), fastBack() and changeOutputSize() likewise only clear the errors.
int NvMovieGStreamer::getImageFrame(qint64, NvImage*)
{
    resetErrors();
    return 0;
}

int NvMovieGStreamer::playBack()
{
    resetErrors();
    return 0;
}

int NvMovieGStreamer::fastFwd(double)
{
    resetErrors();
    return 0;
}

int NvMovieGStreamer::fastBack(double)
{
    resetErrors();
    return 0;
}

int NvMovieGStreamer::changeOutputSize(int, int)
{
    resetErrors();
    return 0;
}

bool NvMovieGStreamer::isError(int code)
{
    return code != 0;
}

NvAppError NvMovieGStreamer::getErrorObj()
{
    // Held until the returned copy is made, because a streaming thread may be writing a new error.
    // The GStreamer record is attached only if one was noted since the last reset.
    QMutexLocker lock(&errorMutex);
    if (gstError.code != 0)
        error.setCause(&gstError);
    return error;
}
