#ifndef SYNTHETICMOSAICTILES_H
#define SYNTHETICMOSAICTILES_H

// Mosaic tiles for the mosaic tests and benchmark: a grid of equal tiles cut from one textured
// scene, neighbours overlapping by a given number of pixels, numbered row by row from the top.

#include <QRect>
#include <QVector>

#include <opencv2/core.hpp>

#include "SyntheticFocusSeries.h"

namespace SyntheticMosaicTiles {

// The textured scene with fine noise over its flat shapes: every edge strip has texture to match.
inline cv::Mat mosaicScene(int width, int height, unsigned seed)
{
    cv::RNG rng(seed + 1);
    cv::Mat scene;
    cv::addWeighted(SyntheticFocusSeries::texturedScene(width, height, seed), 0.7,
                    SyntheticFocusSeries::noiseLayer(rng, cv::Size(width, height), 2), 0.3, 0.0, scene);
    return scene;
}

// The tiles' rectangles in the scene, in Z-scan order.
inline QVector<QRect> gridTiles(int columns, int rows, int tileWidth, int tileHeight, int overlapX, int overlapY)
{
    QVector<QRect> tiles;
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < columns; ++c)
            tiles << QRect(c * (tileWidth - overlapX), r * (tileHeight - overlapY), tileWidth, tileHeight);
    return tiles;
}

// The size of the scene that a grid of these tiles covers.
inline cv::Size coveredSize(int columns, int rows, int tileWidth, int tileHeight, int overlapX, int overlapY)
{
    return cv::Size(columns * (tileWidth - overlapX) + overlapX, rows * (tileHeight - overlapY) + overlapY);
}

inline cv::Mat cut(const cv::Mat& scene, const QRect& tile)
{
    return scene(cv::Rect(tile.x(), tile.y(), tile.width(), tile.height())).clone();
}

} // namespace SyntheticMosaicTiles

#endif
