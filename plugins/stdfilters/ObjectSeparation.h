#ifndef OBJECTSEPARATION_H
#define OBJECTSEPARATION_H

// The steps of the object separator that OpenCV has no call for: morphological reconstruction and
// the domes of a distance map built on it, seed labelling onto 8-bit values, and a watershed that
// floods an 8-bit relief from labelled seeds. The work lists are passed in, so that a caller
// keeps them from frame to frame.

#include <opencv2/core.hpp>

#include <vector>

namespace ObjectSeparation {

// Work space of the reconstruction: its queue, and marker and mask framed by a one-pixel border,
// so that no neighbour needs a bounds check.
struct ReconstructionWork
{
    std::vector<int> queue;
    cv::Mat marker;
    cv::Mat mask;
};

// Replaces `marker` (at most `mask` everywhere, both CV_32FC1 of one size) by its reconstruction by
// dilation under `mask`, over the 8-neighbourhood: the result of repeated 3x3 dilations, each
// capped by the mask, until nothing changes.
void reconstructByDilation(cv::Mat& marker, const cv::Mat& mask, ReconstructionWork& work);

// Work space of the domes: the highest value of every row, and one reconstruction work space per
// band of rows.
struct DomeWork
{
    cv::Mat rowMaxima;
    std::vector<ReconstructionWork> bands;
};

// Replaces the distance map `dist` (CV_32FC1, no negative values) by its domes of height h >= 0:
// with f the map whose values below h are cut to 0, f minus the reconstruction by dilation of
// f - h under f. Bands of rows, separated by rows without a value of h or more, are reconstructed
// on their own, side by side on OpenCV's threads.
void extractDomes(cv::Mat& dist, float h, DomeWork& work);

// Gives every 4-connected set of non-zero pixels of the 8-bit `seeds` one value from 2 to 254, in
// place; with more than 253 sets the values repeat. `labels` is work space. Returns the number of
// sets.
int labelSeeds(cv::Mat& seeds, cv::Mat& labels);

// Work space of the watershed: one first-in-first-out list per relief level, and the markers and
// relief framed by a one-pixel border, so that no neighbour needs a bounds check.
struct FloodLists
{
    std::vector<std::vector<int>> levels = std::vector<std::vector<int>>(256);
    cv::Mat labels;
    cv::Mat relief;
};

// Floods the 8-bit `relief` level by level from the seeds of the 8-bit `markers`: 0 unlabelled,
// 1 the background seed, 2..254 object seeds. Object seeds take the unlabelled pixels that they
// reach, lower levels first and in order of arrival within a level; a pixel that meets two
// different segments (the background among them) becomes a border, 255. The background seed takes
// only what no object seed reached, so a lone object's border is its outline.
void floodWatershed(const cv::Mat& relief, cv::Mat& markers, FloodLists& lists);

} // namespace ObjectSeparation

#endif
