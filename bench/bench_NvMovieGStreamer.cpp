// The movie player on a 10-s 1920 x 1080 H.264 ".mov" at 25 fps (a keyframe every 25 frames, the
// frame number drawn in large blocks):
//   play/ours, play/raw  process CPU time of playing it through, against a bare playbin -> BGR app
//                        sink pulling every sample on the same file;
//   seeks                50 random positionings, each checked for its frame number and timed;
//   shown                frames shown per second through the document, one "Blur" 3 filter (from
//                        bin/Filters when the basic filters are built) and the canvas view.
// Run under Xvfb (QT_QPA_PLATFORM=xcb) for the shown figures; scripts/bench.sh installs the H.264
// encoder and decoder it needs.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <functional>
#include <QElapsedTimer>
#include <QPluginLoader>
#include <QRandomGenerator>
#include <QSpinBox>
#include <QTimer>
#include <QToolBox>
#include <QUndoStack>
#include <cstdio>
#include <gst/app/gstappsink.h>
#include <gst/gst.h>
#include <gst/video/video.h>

#include "NvCanvasImage.h"
#include "NvCvEditor.h"
#include "NvFilterManipulator.h"
#include "NvImage.h"
#include "NvMediaInfo.h"
#include "NvMovieGStreamer.h"
#include "NvPhotoEditor.h"
#include "NvTZKernelData.h"
#include "NvTZSignalCenter.h"
#include "TzGuiMovieControl.h"

namespace
{
// The drawn number takes kBits * kBlock = 10 * 160 = 1600 pixels of the 1920 in a row, and ten
// bits hold numbers up to 1023, so frames 0 to 249 fit. Raising kBits, kBlock or kFrames must keep
// both limits.
constexpr int kWidth = 1920;
constexpr int kHeight = 1080;
constexpr int kFrames = 250;
constexpr int kBits = 10;
constexpr int kBlock = 160;

QString moviePath()
{
    return QDir::tempPath() + QStringLiteral("/corvanta-bench-1080p.mov");
}

// Frame numbers as ten white or black blocks along the top, readable after lossy coding.
void drawFrame(unsigned char* rgb, int stride, int frame)
{
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            unsigned char* pixel = rgb + y * stride + 3 * x;
            const bool inBlock = y < kBlock && x < kBits * kBlock;
            // Block 0 at the left holds the lowest bit. Frame 5 (binary 101) whitens blocks 0 and
            // 2, that is x from 0 to 159 and from 320 to 479. readFrameNumber relies on this
            // order.
            const bool one = inBlock && ((frame >> (x / kBlock)) & 1);
            // Outside the blocks, a diagonal grey ramp shifts with the frame number, so the
            // encoder gets motion to code. The sum can pass 255 after the division, and the cast
            // to quint8 then wraps it.
            const unsigned char value = inBlock ? (one ? 255 : 0) : quint8((x + y + frame * 4) / 8);
            pixel[0] = pixel[1] = pixel[2] = value;
        }
}

// Reverses drawFrame from one sample per block. Needs three 8-bit channels and a picture at the
// movie's full size, as the positions are not scaled.
int readFrameNumber(const NvImage& image)
{
    int frame = 0;
    for (int bit = 0; bit < kBits; ++bit) {
        // Samples the centre of the block, farthest from edges that lossy coding blurs: bit 2 is
        // read at row 80, x = 2 * 160 + 80 = 400.
        const unsigned char* pixel = image.data + (kBlock / 2) * image.step + 3 * (bit * kBlock + kBlock / 2);
        if (pixel[1] > 128)
            frame |= 1 << bit;
    }
    return frame;
}

bool makeMovie()
{
    // An existing file is reused as it stands, so a change to drawFrame, the constants or the
    // encoder settings shows only once that file is deleted.
    if (QFile::exists(moviePath()))
        return true;
    const QByteArray description = "appsrc name=src format=time ! videoconvert ! "
                                   "x264enc speed-preset=ultrafast key-int-max=25 bitrate=8000 ! qtmux ! filesink location=" +
                                   QFile::encodeName(moviePath());
    GError* error = nullptr;
    GstElement* pipeline = gst_parse_launch(description.constData(), &error);
    if (!pipeline) {
        std::fprintf(stderr, "cannot make the movie: %s\n", error ? error->message : "?");
        return false;
    }
    GstElement* source = gst_bin_get_by_name(GST_BIN(pipeline), "src");
    GstVideoInfo info;
    gst_video_info_set_format(&info, GST_VIDEO_FORMAT_RGB, kWidth, kHeight);
    GST_VIDEO_INFO_FPS_N(&info) = 25;
    GST_VIDEO_INFO_FPS_D(&info) = 1;
    GstCaps* caps = gst_video_info_to_caps(&info);
    g_object_set(source, "caps", caps, nullptr);
    gst_caps_unref(caps);
    gst_element_set_state(pipeline, GST_STATE_PLAYING);
    for (int frame = 0; frame < kFrames; ++frame) {
        GstBuffer* buffer = gst_buffer_new_allocate(nullptr, GST_VIDEO_INFO_SIZE(&info), nullptr);
        GstMapInfo map;
        gst_buffer_map(buffer, &map, GST_MAP_WRITE);
        drawFrame(map.data, GST_VIDEO_INFO_PLANE_STRIDE(&info, 0), frame);
        gst_buffer_unmap(buffer, &map);
        // Frame n starts at n/25 s, so frame 25 is stamped exactly 1 s. Scaling from the frame
        // number each time keeps rounding from adding up.
        GST_BUFFER_PTS(buffer) = gst_util_uint64_scale(frame, GST_SECOND, 25);
        GST_BUFFER_DURATION(buffer) = GST_SECOND / 25;
        GstFlowReturn result;
        g_signal_emit_by_name(source, "push-buffer", buffer, &result);
        // The "push-buffer" signal, unlike gst_app_src_push_buffer, does not take over the
        // caller's reference, so it is released here.
        gst_buffer_unref(buffer);
    }
    GstFlowReturn result;
    // Ending the stream lets the encoder flush its last frames and qtmux write the index; without
    // it the movie could not be opened.
    g_signal_emit_by_name(source, "end-of-stream", &result);
    GstBus* bus = gst_element_get_bus(pipeline);
    // Blocks until the file is finished, the pipeline fails or two minutes pass. A timeout gives
    // null, which counts as not written.
    GstMessage* end = gst_bus_timed_pop_filtered(bus, 120 * GST_SECOND, GstMessageType(GST_MESSAGE_EOS | GST_MESSAGE_ERROR));
    const bool written = end && GST_MESSAGE_TYPE(end) == GST_MESSAGE_EOS;
    if (end)
        gst_message_unref(end);
    gst_object_unref(bus);
    gst_element_set_state(pipeline, GST_STATE_NULL);
    gst_object_unref(source);
    gst_object_unref(pipeline);
    return written;
}

// Waits in the event loop, asleep between events, so the waiting itself costs no CPU time.
bool waitFor(const std::function<bool()>& done, int ms)
{
    QElapsedTimer clock;
    clock.start();
    // The condition is looked at about every 5 ms, so times taken around this call are that
    // coarse. The nested loop also delivers this thread's events, on which the condition may
    // depend.
    while (!done() && clock.elapsed() < ms) {
        QEventLoop loop;
        QTimer::singleShot(5, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return done();
}

void playOurs(benchmark::State& state)
{
    NvMovieGStreamer player;
    if (player.setMovieFile(moviePath(), true) != 0) {
        state.SkipWithError("the movie does not open");
        return;
    }
    int delivered = 0;
    // The receiver owns the image and deletes it. The playout flag adds 1 or 0, so only frames
    // signalled as playout are counted.
    QObject::connect(&player, &NvMovieGStreamer::signalMovieStopped, [&](qint64, bool playout, NvImage* image) {
        delivered += playout;
        delete image;
    });
    waitFor([&] { return player.currentFrame == 0; }, 5000);
    for (auto _ : state) {
        delivered = 0;
        player.playFwd();
        waitFor([&] { return player.currentFrame == kFrames - 1; }, 30000);
        // Rewinding readies the player for another iteration and is kept out of the measured time.
        state.PauseTiming();
        player.goToStart();
        waitFor([&] { return player.currentFrame == 0; }, 5000);
        state.ResumeTiming();
    }
    state.counters["delivered"] = delivered;
    state.counters["dropped"] = kFrames - delivered;
}

void playRaw(benchmark::State& state)
{
    for (auto _ : state) {
        GstElement* pipeline = gst_element_factory_make("playbin", nullptr);
        GstElement* sink = gst_element_factory_make("appsink", nullptr);
        GstCaps* caps = gst_caps_new_simple("video/x-raw", "format", G_TYPE_STRING, "BGR", nullptr);
        // With sync on, the sink releases each frame at its timestamp, so playing lasts about the
        // movie's ten seconds instead of running as fast as it decodes.
        g_object_set(sink, "caps", caps, "sync", TRUE, nullptr);
        gst_caps_unref(caps);
        // playbin takes ownership of both sinks, so releasing the pipeline at the end frees them
        // too. The fakesink keeps audio output out of the run.
        g_object_set(pipeline, "video-sink", sink, "audio-sink", gst_element_factory_make("fakesink", nullptr), nullptr);
        gchar* uri = g_filename_to_uri(QFile::encodeName(moviePath()).constData(), nullptr, nullptr);
        g_object_set(pipeline, "uri", uri, nullptr);
        g_free(uri);
        gst_element_set_state(pipeline, GST_STATE_PLAYING);
        int pulled = 0;
        // Blocks until the next sample and returns null at the end of the stream, which ends the
        // loop.
        while (GstSample* sample = gst_app_sink_pull_sample(GST_APP_SINK(sink))) {
            ++pulled;
            gst_sample_unref(sample);
        }
        gst_element_set_state(pipeline, GST_STATE_NULL);
        gst_object_unref(pipeline);
        state.counters["delivered"] = pulled;
    }
}

void seeks(benchmark::State& state)
{
    NvMovieGStreamer player;
    if (player.setMovieFile(moviePath(), true) != 0) {
        state.SkipWithError("the movie does not open");
        return;
    }
    waitFor([&] { return player.currentFrame == 0; }, 5000);
    int landed = 0;
    qint64 slowest = 0;
    NvImage image;
    // The fixed seed gives the same sequence of positions in each run, so results can be compared.
    QRandomGenerator random(25);
    for (auto _ : state) {
        for (int seek = 0; seek < 50; ++seek) {
            const qint64 frame = random.bounded(kFrames);
            QElapsedTimer clock;
            clock.start();
            player.goToFrame(frame);
            waitFor([&] { return player.currentFrame == frame; }, 3000);
            player.getCurrentImageFrame(&image);
            slowest = qMax(slowest, clock.elapsed());
            // Checks the number drawn in the picture rather than the position the player reports.
            // A seek that times out still counts towards the slowest time.
            landed += readFrameNumber(image) == frame;
        }
    }
    state.counters["landed_of_50"] = landed / double(state.iterations());
    state.counters["slowest_ms"] = double(slowest);
}

void shown(benchmark::State& state)
{
    QUndoStack undoStack;
    NvPhotoEditor::theInstance = new NvPhotoEditor;
    NvPhotoEditor::theInstance->setUndoStack(&undoStack);
    NvCvEditor view(NvPhotoEditor::theInstance->canvas);
    view.resize(1280, 760);
    view.show();
    TzGuiMovieControl panel(nullptr);
    panel.setUndoStack(&undoStack);

    // The basic filters' "Blur" at 3, set through its panel as a user would.
    QToolBox toolBox;
    QPluginLoader filters(QCoreApplication::applicationDirPath() + "/../bin/Filters/libStdFilters.so");
    NvFilterManipulator* blur = nullptr;
    // When the library cannot be loaded, instance() is null, the cast gives null and the run goes
    // on without a filter, as the label then says.
    if (auto* root = qobject_cast<NvFilterManipulatorPluginInterface*>(filters.instance())) {
        if (root->createManipulator(QStringLiteral("Blur and enhance"), &blur, &toolBox) && blur->initManipulator(&toolBox)) {
            blur->setUndoStack(&undoStack);
            blur->createFilter(0);
            for (QSpinBox* box : toolBox.findChildren<QSpinBox*>())
                box->setValue(3);
        }
    }
    state.SetLabel(blur ? "Blur 3" : "no filter: the basic filters are not built");

    if (panel.player->setMovieFile(moviePath(), true) != 0) {
        state.SkipWithError("the movie does not open");
        return;
    }
    panel.activateLoadedMovie();
    view.fitToMainWindow();
    NvTZKernelData::getInstance()->previewStyle = PREVIEW_ON;
    int played = 0;
    int processed = 0;
    // The panel as context: the counters live on this stack frame only.
    QObject::connect(NvTZSignalCenter::getInstance(), &NvTZSignalCenter::signalFrameReadyPlayout, &panel,
                     [&](qint64) { ++played; });
    QObject::connect(NvTZSignalCenter::getInstance(), &NvTZSignalCenter::signalProcessedFrameReady, &panel,
                     [&](qint64) { processed += panel.player->currentFrame != kFrames - 1; });
    for (auto _ : state) {
        played = processed = 0;
        QElapsedTimer clock;
        clock.start();
        // The slot is looked up by name at run time: renaming it would still compile, but nothing
        // would play.
        QMetaObject::invokeMethod(&panel, "slotPlay");
        // The one-second minimum keeps the wait from ending at once if the player still stands on
        // the last frame when play begins.
        waitFor([&] { return panel.player->currentFrame == kFrames - 1 && clock.elapsed() > 1000; }, 30000);
        state.counters["shown_fps"] = processed * 1000.0 / clock.elapsed();
        state.counters["player_dropped"] = kFrames - played;
        // With 245 frames played and 240 processed, player_dropped is 250 - 245 = 5 and
        // pipe_dropped is 245 - 240 = 5.
        state.counters["pipe_dropped"] = played - processed;
    }
}
} // namespace

// Process CPU time covers all threads, so decoding done off the main thread is counted as well.
BENCHMARK(playOurs)->Name("play/ours")->Iterations(1)->MeasureProcessCPUTime()->Unit(benchmark::kMillisecond);
BENCHMARK(playRaw)->Name("play/raw")->Iterations(1)->MeasureProcessCPUTime()->Unit(benchmark::kMillisecond);
BENCHMARK(seeks)->Iterations(1)->Unit(benchmark::kMillisecond);
// Once: the document it shows through is the program's single one, made here for good.
BENCHMARK(shown)->Iterations(1)->Repetitions(1)->UseRealTime()->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    gst_init(nullptr, nullptr);
    // As the program runs: frames come from the buffer pool.
    NvImage::setUseMemPool(true, qint64(1) << 30);
    // Made before the benchmarks start, so encoding is never part of a measurement.
    if (!makeMovie())
        return 1;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
