#include "ObjectSeparation.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <limits>

namespace ObjectSeparation {

namespace {
const unsigned char UNLABELLED = 0;
const unsigned char BACKGROUND = 1;
const unsigned char BORDER = 255;

// The hybrid algorithm: a forward and a backward raster scan settle most pixels, a queue then
// carries what is left. OpenCV has no reconstruction; repeated capped dilations would need as many
// passes as the longest path. `work.marker` and `work.mask` hold the images framed by one pixel of
// -infinity, which never raises a neighbour and is never raised.
void reconstructFramed(ReconstructionWork& work)
{
    CV_Assert(work.marker.isContinuous() && work.mask.isContinuous());
    float* m = work.marker.ptr<float>();
    const float* limit = work.mask.ptr<float>();
    const int rows = work.marker.rows - 2, cols = work.marker.cols - 2, stride = work.marker.cols;
    const int around[8] = {-stride - 1, -stride, -stride + 1, -1, 1, stride - 1, stride, stride + 1};
    // Each scan takes a row in two steps: the neighbours in the row already done, capped, which
    // the compiler vectorises; then the neighbour along the row, one pixel after the other. As min
    // distributes over max, min(max(a, b), limit) = max(min(a, limit), min(b, limit)).
    for (int y = 1; y <= rows; ++y) {
        float* row = m + y * stride;
        const float* above = row - stride;
        const float* cap = limit + y * stride;
        for (int x = 1; x <= cols; ++x)
            row[x] = std::min(std::max(std::max(row[x], above[x - 1]), std::max(above[x], above[x + 1])), cap[x]);
        for (int x = 1; x <= cols; ++x)
            row[x] = std::max(row[x], std::min(row[x - 1], cap[x]));
    }
    std::vector<int>& queue = work.queue;
    queue.clear();
    for (int y = rows; y >= 1; --y) {
        float* row = m + y * stride;
        const float* below = row + stride;
        const float* cap = limit + y * stride;
        const float* belowCap = cap + stride;
        for (int x = 1; x <= cols; ++x)
            row[x] = std::min(std::max(std::max(row[x], below[x - 1]), std::max(below[x], below[x + 1])), cap[x]);
        for (int x = cols; x >= 1; --x)
            row[x] = std::max(row[x], std::min(row[x + 1], cap[x]));
        // A pixel that could still raise a neighbour after it carries on in the queue.
        for (int x = cols; x >= 1; --x) {
            const float value = row[x];
            if ((row[x + 1] < value && row[x + 1] < cap[x + 1]) ||
                (below[x - 1] < value && below[x - 1] < belowCap[x - 1]) ||
                (below[x] < value && below[x] < belowCap[x]) ||
                (below[x + 1] < value && below[x + 1] < belowCap[x + 1]))
                queue.push_back(y * stride + x);
        }
    }
    for (size_t head = 0; head < queue.size(); ++head) {
        const int p = queue[head];
        const float value = m[p];
        for (int offset : around) {
            const int q = p + offset;
            if (m[q] < value && m[q] != limit[q]) {
                m[q] = std::min(value, limit[q]);
                queue.push_back(q);
            }
        }
    }
}
} // namespace

void reconstructByDilation(cv::Mat& marker, const cv::Mat& mask, ReconstructionWork& work)
{
    CV_Assert(marker.type() == CV_32FC1 && mask.type() == CV_32FC1 && marker.size() == mask.size());
    // Isolated: for a view into a wider buffer OpenCV would otherwise take the frame from the
    // buffer's pixels beside the view, and the queue would leave the copy through it.
    const cv::Scalar frame(-std::numeric_limits<float>::infinity());
    cv::copyMakeBorder(marker, work.marker, 1, 1, 1, 1, cv::BORDER_CONSTANT | cv::BORDER_ISOLATED, frame);
    cv::copyMakeBorder(mask, work.mask, 1, 1, 1, 1, cv::BORDER_CONSTANT | cv::BORDER_ISOLATED, frame);
    reconstructFramed(work);
    work.marker(cv::Rect(1, 1, marker.cols, marker.rows)).copyTo(marker);
}

// No value passes from one band to another: the rows between them are 0 after the cut, which caps
// whatever crosses them at 0, while every marker of a value of h or more is at least 0. For the
// same reason the cut values, in those rows and within the bands alike, are reconstructed to 0 and
// keep 0 as their dome; only a map without any value of h or more is reconstructed to -h.
void extractDomes(cv::Mat& dist, float h, DomeWork& work)
{
    CV_Assert(dist.type() == CV_32FC1);
    cv::reduce(dist, work.rowMaxima, 1, cv::REDUCE_MAX);
    std::vector<cv::Range> bands;
    for (int y = 0; y < dist.rows; ++y) {
        if (!(work.rowMaxima.at<float>(y) >= h))
            continue;
        if (!bands.empty() && bands.back().end == y)
            ++bands.back().end;
        else
            bands.emplace_back(y, y + 1);
    }
    if (bands.empty()) {
        dist.setTo(h);
        return;
    }
    if (work.bands.size() < bands.size())
        work.bands.resize(bands.size());
    const int cols = dist.cols;
    const float frame = -std::numeric_limits<float>::infinity();
    cv::parallel_for_(cv::Range(0, int(bands.size())), [&](const cv::Range& range) {
        for (int b = range.start; b < range.end; ++b) {
            const cv::Range rows = bands[size_t(b)];
            ReconstructionWork& band = work.bands[size_t(b)];
            band.marker.create(rows.size() + 2, cols + 2, CV_32FC1);
            band.mask.create(rows.size() + 2, cols + 2, CV_32FC1);
            band.marker.row(0).setTo(frame);
            band.mask.row(0).setTo(frame);
            band.marker.row(band.marker.rows - 1).setTo(frame);
            band.mask.row(band.mask.rows - 1).setTo(frame);
            for (int y = rows.start; y < rows.end; ++y) {
                const float* value = dist.ptr<float>(y);
                float* m = band.marker.ptr<float>(y - rows.start + 1);
                float* limit = band.mask.ptr<float>(y - rows.start + 1);
                m[0] = limit[0] = m[cols + 1] = limit[cols + 1] = frame;
                for (int x = 0; x < cols; ++x) {
                    const float cut = value[x] >= h ? value[x] : 0.0f;
                    limit[x + 1] = cut;
                    m[x + 1] = cut - h;
                }
            }
            reconstructFramed(band);
            for (int y = rows.start; y < rows.end; ++y) {
                float* value = dist.ptr<float>(y);
                const float* m = band.marker.ptr<float>(y - rows.start + 1) + 1;
                for (int x = 0; x < cols; ++x)
                    value[x] = (value[x] >= h ? value[x] : 0.0f) - m[x];
            }
        }
    });
    // The rows between the bands.
    for (size_t b = 0; b <= bands.size(); ++b) {
        const int from = b == 0 ? 0 : bands[b - 1].end, to = b == bands.size() ? dist.rows : bands[b].start;
        if (from < to)
            dist.rowRange(from, to).setTo(0.0f);
    }
}

int labelSeeds(cv::Mat& seeds, cv::Mat& labels)
{
    CV_Assert(seeds.type() == CV_8UC1);
    const int count = cv::connectedComponents(seeds, labels, 4, CV_32S) - 1;
    // Label 1 becomes 2, label 253 becomes 254, label 254 becomes 2 again.
    for (int y = 0; y < seeds.rows; ++y) {
        const int* label = labels.ptr<int>(y);
        unsigned char* seed = seeds.ptr<unsigned char>(y);
        for (int x = 0; x < seeds.cols; ++x)
            seed[x] = label[x] ? (unsigned char)(2 + (label[x] - 1) % 253) : 0;
    }
    return count;
}

void floodWatershed(const cv::Mat& relief, cv::Mat& markers, FloodLists& lists)
{
    CV_Assert(relief.type() == CV_8UC1 && markers.type() == CV_8UC1 && relief.size() == markers.size());
    // Labels in 16 bits: the low byte is the marker, QUEUED flags a pixel waiting in a list. The
    // frame is a border, which is never flooded and never counts as a segment; isolated, so that
    // views are framed by it too.
    const unsigned short QUEUED = 0x100;
    const int framing = cv::BORDER_CONSTANT | cv::BORDER_ISOLATED;
    cv::Mat framed;
    cv::copyMakeBorder(markers, framed, 1, 1, 1, 1, framing, cv::Scalar(BORDER));
    framed.convertTo(lists.labels, CV_16U);
    cv::copyMakeBorder(relief, lists.relief, 1, 1, 1, 1, framing, cv::Scalar(255));
    CV_Assert(lists.labels.isContinuous() && lists.relief.isContinuous());
    unsigned short* label = lists.labels.ptr<unsigned short>();
    const unsigned char* height = lists.relief.ptr<unsigned char>();
    const int stride = lists.labels.cols;
    const int neighbours[4] = {-stride, -1, 1, stride};
    for (std::vector<int>& level : lists.levels)
        level.clear();
    const auto enqueue = [&](int p, int fromLevel) {
        for (int offset : neighbours) {
            const int q = p + offset;
            if (label[q] != UNLABELLED)
                continue;
            label[q] = QUEUED;
            lists.levels[size_t(std::max<int>(fromLevel, height[q]))].push_back(q);
        }
    };

    for (int y = 1; y <= markers.rows; ++y)
        for (int p = y * stride + 1, end = p + markers.cols; p < end; ++p)
            if (label[p] > BACKGROUND && label[p] < BORDER)
                enqueue(p, 0);
    for (int level = 0; level < 256; ++level) {
        std::vector<int>& list = lists.levels[size_t(level)];
        // The list grows while it is worked through: pixels reached at this level join its end.
        for (size_t head = 0; head < list.size(); ++head) {
            const int p = list[head];
            unsigned short segment = UNLABELLED;
            bool border = false;
            for (int offset : neighbours) {
                const unsigned short other = label[p + offset];
                if (other == UNLABELLED || other >= BORDER)
                    continue;
                if (segment != UNLABELLED && other != segment)
                    border = true;
                segment = other;
            }
            if (border || segment == BACKGROUND) {
                label[p] = BORDER;
                continue;
            }
            label[p] = segment;
            enqueue(p, level);
        }
    }
    lists.labels(cv::Rect(1, 1, markers.cols, markers.rows)).convertTo(markers, CV_8U);
    static const cv::Mat unreachedToBackground = [] {
        cv::Mat table(1, 256, CV_8UC1);
        for (int v = 0; v < 256; ++v)
            table.at<unsigned char>(v) = v == UNLABELLED ? BACKGROUND : (unsigned char)v;
        return table;
    }();
    cv::LUT(markers, unreachedToBackground, markers);
}

} // namespace ObjectSeparation
