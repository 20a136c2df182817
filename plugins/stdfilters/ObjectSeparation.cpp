#include "ObjectSeparation.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <limits>

namespace ObjectSeparation {

namespace {
const unsigned char UNLABELLED = 0;
const unsigned char BACKGROUND = 1;
const unsigned char BORDER = 255;
} // namespace

// The hybrid algorithm: a forward and a backward raster scan settle most pixels, a queue then
// carries what is left. OpenCV has no reconstruction; repeated capped dilations would need as many
// passes as the longest path.
void reconstructByDilation(cv::Mat& marker, const cv::Mat& mask, ReconstructionWork& work)
{
    CV_Assert(marker.type() == CV_32FC1 && mask.type() == CV_32FC1 && marker.size() == mask.size());
    // The frame is lower than anything, in marker and mask alike: it never raises a neighbour and
    // is never raised. Isolated: for a view into a wider buffer OpenCV would otherwise take the
    // frame from the buffer's pixels beside the view, and the queue would leave the copy through it.
    const cv::Scalar frame(-std::numeric_limits<float>::infinity());
    cv::copyMakeBorder(marker, work.marker, 1, 1, 1, 1, cv::BORDER_CONSTANT | cv::BORDER_ISOLATED, frame);
    cv::copyMakeBorder(mask, work.mask, 1, 1, 1, 1, cv::BORDER_CONSTANT | cv::BORDER_ISOLATED, frame);
    CV_Assert(work.marker.isContinuous() && work.mask.isContinuous());
    float* m = work.marker.ptr<float>();
    const float* limit = work.mask.ptr<float>();
    const int rows = marker.rows, cols = marker.cols, stride = work.marker.cols;
    // Neighbours before a pixel in raster order; negated, those after it.
    const int before[4] = {-1, -stride - 1, -stride, -stride + 1};
    const int around[8] = {-stride - 1, -stride, -stride + 1, -1, 1, stride - 1, stride, stride + 1};

    for (int y = 1; y <= rows; ++y)
        for (int p = y * stride + 1, end = p + cols; p < end; ++p) {
            float value = m[p];
            for (int offset : before)
                value = std::max(value, m[p + offset]);
            m[p] = std::min(value, limit[p]);
        }
    std::vector<int>& queue = work.queue;
    queue.clear();
    for (int y = rows; y >= 1; --y)
        for (int p = y * stride + cols, start = y * stride + 1; p >= start; --p) {
            float value = m[p];
            for (int offset : before)
                value = std::max(value, m[p - offset]);
            value = std::min(value, limit[p]);
            m[p] = value;
            for (int offset : before) {
                const int q = p - offset;
                if (m[q] < value && m[q] < limit[q]) {
                    queue.push_back(p);
                    break;
                }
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
    work.marker(cv::Rect(1, 1, cols, rows)).copyTo(marker);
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
