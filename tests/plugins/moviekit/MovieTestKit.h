#ifndef MOVIETESTKIT_H
#define MOVIETESTKIT_H

#include <QByteArray>
#include <QFile>
#include <QString>
#include <functional>
#include <gst/gst.h>
#include <gst/video/video.h>

#include "NvImage.h"

// Small movies made for the tests, frame by frame from known pixels, so that a decoded frame can
// be compared with its source.
namespace MovieTestKit
{
// The source pixel of frame `frame` at (x, y), as red, green, blue.
inline void sourcePixel(int frame, int x, int y, quint8 rgb[3])
{
    rgb[0] = quint8(x * 7 + frame * 13);
    rgb[1] = quint8(y * 5 + frame * 29);
    rgb[2] = quint8(x + y + frame * 3);
}

// Whether `image` (blue, green, red) holds frame `frame` exactly.
inline bool holdsFrame(NvImage& image, int frame, int width, int height)
{
    if (image.width != width || image.height != height || image.channels != 3)
        return false;
    for (int y = 0; y < height; ++y) {
        const unsigned char* row = image.data + qint64(y) * image.step;
        for (int x = 0; x < width; ++x) {
            quint8 rgb[3];
            sourcePixel(frame, x, y, rgb);
            if (row[3 * x] != rgb[2] || row[3 * x + 1] != rgb[1] || row[3 * x + 2] != rgb[0])
                return false;
        }
    }
    return true;
}

// Writes the red, green and blue of frame `frame` at (x, y).
using PixelSource = std::function<void(int frame, int x, int y, quint8 rgb[3])>;

// Encodes `frames` frames of width x height at numerator/denominator frames per second with the
// given encoder and muxer (e.g. "pngenc ! avimux"); true when the file was written.
inline bool makeMovie(const QString& path, const char* encodeAndMux, int frames, int width, int height,
                      int numerator = 25, int denominator = 1, bool withSound = false,
                      const PixelSource& pixel = sourcePixel)
{
    gst_init(nullptr, nullptr);
    QByteArray description = "appsrc name=src format=time ! videoconvert ! " + QByteArray(encodeAndMux) +
                             " name=mux ! filesink location=\"" + QFile::encodeName(path) + "\"";
    if (withSound)
        description += " audiotestsrc num-buffers=8 ! audioconvert ! mux.";
    GError* parseError = nullptr;
    GstElement* pipeline = gst_parse_launch(description.constData(), &parseError);
    if (!pipeline) {
        g_clear_error(&parseError);
        return false;
    }
    GstElement* source = gst_bin_get_by_name(GST_BIN(pipeline), "src");
    GstVideoInfo info;
    gst_video_info_set_format(&info, GST_VIDEO_FORMAT_RGB, width, height);
    GST_VIDEO_INFO_FPS_N(&info) = numerator;
    GST_VIDEO_INFO_FPS_D(&info) = denominator;
    GstCaps* caps = gst_video_info_to_caps(&info);
    g_object_set(source, "caps", caps, nullptr);
    gst_caps_unref(caps);
    gst_element_set_state(pipeline, GST_STATE_PLAYING);

    const int stride = GST_VIDEO_INFO_PLANE_STRIDE(&info, 0);
    for (int frame = 0; frame < frames; ++frame) {
        GstBuffer* buffer = gst_buffer_new_allocate(nullptr, GST_VIDEO_INFO_SIZE(&info), nullptr);
        GstMapInfo map;
        gst_buffer_map(buffer, &map, GST_MAP_WRITE);
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x)
                pixel(frame, x, y, map.data + y * stride + 3 * x);
        }
        gst_buffer_unmap(buffer, &map);
        GST_BUFFER_PTS(buffer) = gst_util_uint64_scale(frame, GST_SECOND * denominator, numerator);
        GST_BUFFER_DURATION(buffer) = gst_util_uint64_scale(1, GST_SECOND * denominator, numerator);
        GstFlowReturn result = GST_FLOW_OK;
        g_signal_emit_by_name(source, "push-buffer", buffer, &result);
        gst_buffer_unref(buffer);
    }
    GstFlowReturn result = GST_FLOW_OK;
    g_signal_emit_by_name(source, "end-of-stream", &result);
    GstBus* bus = gst_element_get_bus(pipeline);
    GstMessage* end = gst_bus_timed_pop_filtered(bus, 20 * GST_SECOND,
                                                 GstMessageType(GST_MESSAGE_EOS | GST_MESSAGE_ERROR));
    const bool written = end && GST_MESSAGE_TYPE(end) == GST_MESSAGE_EOS;
    if (end)
        gst_message_unref(end);
    gst_object_unref(bus);
    gst_element_set_state(pipeline, GST_STATE_NULL);
    gst_object_unref(source);
    gst_object_unref(pipeline);
    return written;
}
inline QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}
} // namespace MovieTestKit

#endif
