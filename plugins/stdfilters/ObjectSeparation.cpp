#include "ObjectSeparation.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>

namespace ObjectSeparation {

namespace {
const unsigned char UNLABELLED = 0;
const unsigned char BACKGROUND = 1;
const unsigned char BORDER = 255;
} // namespace

// The hybrid algorithm: a forward and a backward raster scan settle most pixels, a queue then
// carries what is left. OpenCV has no reconstruction; repeated capped dilations would need as many
// passes as the longest path.
void reconstructByDilation(cv::Mat& marker, const cv::Mat& mask, std::vector<int>& queue)
{
    CV_Assert(marker.type() == CV_32FC1 && mask.type() == CV_32FC1 && marker.size() == mask.size());
    const int rows = marker.rows, cols = marker.cols;
    const auto at = [&](int y, int x) -> float& { return marker.ptr<float>(y)[x]; };
    const auto limit = [&](int y, int x) { return mask.ptr<float>(y)[x]; };
    const auto inside = [&](int y, int x) { return y >= 0 && y < rows && x >= 0 && x < cols; };
    // Neighbours before a pixel in raster order; negated, those after it.
    const int before[4][2] = {{0, -1}, {-1, -1}, {-1, 0}, {-1, 1}};

    for (int y = 0; y < rows; ++y)
        for (int x = 0; x < cols; ++x) {
            float value = at(y, x);
            for (const auto& d : before)
                if (inside(y + d[0], x + d[1]))
                    value = std::max(value, at(y + d[0], x + d[1]));
            at(y, x) = std::min(value, limit(y, x));
        }
    queue.clear();
    for (int y = rows - 1; y >= 0; --y)
        for (int x = cols - 1; x >= 0; --x) {
            float value = at(y, x);
            for (const auto& d : before)
                if (inside(y - d[0], x - d[1]))
                    value = std::max(value, at(y - d[0], x - d[1]));
            value = std::min(value, limit(y, x));
            at(y, x) = value;
            for (const auto& d : before) {
                const int ny = y - d[0], nx = x - d[1];
                if (inside(ny, nx) && at(ny, nx) < value && at(ny, nx) < limit(ny, nx)) {
                    queue.push_back(y * cols + x);
                    break;
                }
            }
        }
    for (size_t head = 0; head < queue.size(); ++head) {
        const int y = queue[head] / cols, x = queue[head] % cols;
        const float value = at(y, x);
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx) {
                const int ny = y + dy, nx = x + dx;
                if ((dy || dx) && inside(ny, nx) && at(ny, nx) < value && at(ny, nx) != limit(ny, nx)) {
                    at(ny, nx) = std::min(value, limit(ny, nx));
                    queue.push_back(ny * cols + nx);
                }
            }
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
    const int rows = markers.rows, cols = markers.cols;
    lists.queued.create(rows, cols, CV_8UC1);
    lists.queued.setTo(0);
    for (std::vector<int>& level : lists.levels)
        level.clear();
    const int offsets[4][2] = {{-1, 0}, {1, 0}, {0, -1}, {0, 1}};
    const auto enqueue = [&](int y, int x, int fromLevel) {
        for (const auto& d : offsets) {
            const int ny = y + d[0], nx = x + d[1];
            if (ny < 0 || ny >= rows || nx < 0 || nx >= cols)
                continue;
            unsigned char& queued = lists.queued.ptr<unsigned char>(ny)[nx];
            if (queued || markers.ptr<unsigned char>(ny)[nx] != UNLABELLED)
                continue;
            queued = 1;
            lists.levels[std::max<int>(fromLevel, relief.ptr<unsigned char>(ny)[nx])].push_back(ny * cols + nx);
        }
    };

    for (int y = 0; y < rows; ++y) {
        const unsigned char* row = markers.ptr<unsigned char>(y);
        for (int x = 0; x < cols; ++x)
            if (row[x] > BACKGROUND && row[x] != BORDER)
                enqueue(y, x, 0);
    }
    for (int level = 0; level < 256; ++level) {
        std::vector<int>& list = lists.levels[size_t(level)];
        // The list grows while it is worked through: pixels reached at this level join its end.
        for (size_t head = 0; head < list.size(); ++head) {
            const int y = list[head] / cols, x = list[head] % cols;
            unsigned char segment = UNLABELLED;
            bool border = false;
            for (const auto& d : offsets) {
                const int ny = y + d[0], nx = x + d[1];
                if (ny < 0 || ny >= rows || nx < 0 || nx >= cols)
                    continue;
                const unsigned char label = markers.ptr<unsigned char>(ny)[nx];
                if (label == UNLABELLED || label == BORDER)
                    continue;
                if (segment != UNLABELLED && label != segment)
                    border = true;
                segment = label;
            }
            unsigned char& pixel = markers.ptr<unsigned char>(y)[x];
            if (border || segment == BACKGROUND) {
                pixel = BORDER;
                continue;
            }
            pixel = segment;
            enqueue(y, x, level);
        }
    }
    static const cv::Mat unreachedToBackground = [] {
        cv::Mat table(1, 256, CV_8UC1);
        for (int v = 0; v < 256; ++v)
            table.at<unsigned char>(v) = v == UNLABELLED ? BACKGROUND : (unsigned char)v;
        return table;
    }();
    cv::LUT(markers, unreachedToBackground, markers);
}

} // namespace ObjectSeparation
