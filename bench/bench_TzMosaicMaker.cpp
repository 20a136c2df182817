// Mosaic of camera-like 5 MP JPEG tiles cut from one synthetic scene (a 10 x 10 grid by default,
// neighbours overlapping by 10 to 15 %): a job from its start to kind 6, in grid mode and in
// unordered mode, against cv::Stitcher in SCANS mode on the same tiles. MOSAIC_BENCH_GRID sets
// the side of the grid for a shorter run.

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QThread>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#include <opencv2/stitching.hpp>

#include <cstdio>
#include <memory>

#include "BenchRatio.h"
#include "NvAppError.h"
#include "NvImage.h"
#include "NvKernelEvents.h"
#include "NvPhotoEditor.h"
#include "SyntheticFocusSeries.h"
#include "TzMosaicMaker.h"

namespace {

const int TILE_WIDTH = 2592;
const int TILE_HEIGHT = 1944;

// Counts the engine's end-of-job frames and frees the frames' images.
class JobEnd : public QObject
{
public:
    int lastKind = -1;

protected:
    void customEvent(QEvent* event) override
    {
        if (event->type() != QEvent::Type(FRAME_TRANSFER_EVENT))
            return;
        FrameData* data = static_cast<FrameTransferEvent*>(event)->frameData;
        delete data->image;
        data->image = nullptr;
        if (data->kind >= TzMosaicMaker::KIND_STOPPED)
            lastKind = data->kind;
    }
};

// The tiles in Z-scan order; neighbours overlap by 10 to 15 % of a tile, varying over the grid.
QStringList makeTiles(int side, const QString& folder)
{
    QDir().mkpath(folder);
    QVector<int> xs{0}, ys{0};
    cv::RNG rng(3);
    for (int i = 1; i < side; ++i) {
        xs << xs.last() + TILE_WIDTH - int(TILE_WIDTH * rng.uniform(0.10, 0.15));
        ys << ys.last() + TILE_HEIGHT - int(TILE_HEIGHT * rng.uniform(0.10, 0.15));
    }
    QStringList files;
    bool missing = false;
    for (int r = 0; r < side; ++r)
        for (int c = 0; c < side; ++c) {
            files << QDir(folder).filePath(
                QString("tile%1_%2.jpg").arg(r, 2, 10, QChar('0')).arg(c, 2, 10, QChar('0')));
            missing = missing || !QFileInfo::exists(files.last());
        }
    if (!missing)
        return files;
    // Noise on a 4-pixel grid, interpolated: texture everywhere, 12 bytes per coarse cell.
    const cv::Size size(xs.last() + TILE_WIDTH, ys.last() + TILE_HEIGHT);
    cv::Mat coarse(size.height / 4 + 1, size.width / 4 + 1, CV_8UC3);
    rng.fill(coarse, cv::RNG::UNIFORM, cv::Scalar::all(0), cv::Scalar::all(256));
    cv::Mat scene;
    cv::resize(coarse, scene, size, 0, 0, cv::INTER_LINEAR);
    coarse.release();
    for (int r = 0; r < side; ++r)
        for (int c = 0; c < side; ++c)
            SyntheticFocusSeries::writePicture(files[r * side + c],
                                               scene(cv::Rect(xs[c], ys[r], TILE_WIDTH, TILE_HEIGHT)).clone());
    return files;
}

double timeJob(const QStringList& files, bool grid, int side)
{
    JobEnd receiver;
    QMutex loadMutex;
    TzMosaicMaker maker(&receiver, &loadMutex);
    // Overlaps start at 10 %: the strip, 1 % in from the edge, must lie inside every overlap.
    maker.overlap = 0.08f;
    maker.preordered = grid;
    maker.rows = side;
    maker.columns = side;
    maker.start();
    QElapsedTimer clock;
    clock.start();
    maker.putFilesForMosaic(files);
    while (maker.finishedJobs() < maker.handedJobs()) {
        QCoreApplication::sendPostedEvents();
        QThread::msleep(1);
    }
    const double seconds = clock.nsecsElapsed() / 1e9;
    QCoreApplication::sendPostedEvents();
    std::printf("%s mode: %.2f s, last kind %d, mosaic %d x %d\n", grid ? "grid" : "unordered", seconds,
                receiver.lastKind, maker.getMosaicImageWidth(), maker.getMosaicImageHeight());
    return seconds;
}

double timeStitcher(const QStringList& files)
{
    QElapsedTimer clock;
    clock.start();
    std::vector<cv::Mat> tiles;
    for (const QString& path : files) {
        NvAppError error;
        std::unique_ptr<NvImage> image(NvPhotoEditor::loadPhoto(path, error));
        if (!image)
            return -1;
        tiles.push_back(image->cvMat().clone());
    }
    cv::Ptr<cv::Stitcher> stitcher = cv::Stitcher::create(cv::Stitcher::SCANS);
    cv::Mat pano;
    cv::Stitcher::Status status = cv::Stitcher::ERR_NEED_MORE_IMGS;
    try {
        status = stitcher->stitch(tiles, pano);
    } catch (const cv::Exception& failure) {
        std::printf("cv::Stitcher threw: %s\n", failure.what());
        return -1;
    }
    const double seconds = clock.nsecsElapsed() / 1e9;
    std::printf("cv::Stitcher SCANS: %.2f s, status %d, panorama %d x %d\n", seconds, int(status), pano.cols,
                pano.rows);
    return status == cv::Stitcher::OK ? seconds : -1;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // Each figure is shown as soon as it is measured: a run can take minutes.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    const int side =
        qEnvironmentVariableIsSet("MOSAIC_BENCH_GRID") ? qEnvironmentVariableIntValue("MOSAIC_BENCH_GRID") : 10;
    const QString folder = QCoreApplication::applicationDirPath() + QString("/../mosaic-tiles-%1").arg(side);
    std::printf("Making %d x %d tiles of %d x %d in %s ...\n", side, side, TILE_WIDTH, TILE_HEIGHT,
                qPrintable(QDir(folder).absolutePath()));
    const QStringList files = makeTiles(side, folder);
    // Each figure is recorded as soon as it is measured, so a run cut short keeps the ones before.
    const double grid = timeJob(files, true, side);
    benchFigure("mosaicGrid/ours", grid);
    const double unordered = timeJob(files, false, side);
    benchFigure("mosaicUnordered/ours", unordered);
    const double stitcher = timeStitcher(files);
    if (stitcher > 0) {
        std::printf("ours / cv::Stitcher: grid %.3f, unordered %.3f\n", grid / stitcher, unordered / stitcher);
        benchFigure("mosaicGrid/raw", stitcher);
        benchFigure("mosaicUnordered/raw", stitcher);
    }
    return 0;
}
