#ifndef TZMOSAICMAKER_H
#define TZMOSAICMAKER_H

#include <QMutex>
#include <QPoint>
#include <QRect>
#include <QStringList>
#include <QVector>

#include <atomic>
#include <vector>

#include "TzSeriesWorker.h"

class NvImage;

// The mosaic worker: finds which tile borders which by matching a strip cut near one tile's edge
// inside the facing part of the other, places the tiles from these links and copies them into one
// canvas, then on request crops and scales the finished mosaic. In grid mode the user gives rows,
// columns and the scan order; otherwise every pair is tested in all four directions and the grid
// is deduced from the links.
//
// Events to the receiver (FrameTransferEvent): kind 2 progress with a copy of what is being worked
// on fitted into 320 x 240 (the receiver's to free), kind 4 when the insertion begins (index: the
// number of tiles), kind 5 when a job starts or ends on a break, kind 6 when it is done, kind 7
// when no grid or canvas came out and kind 8 with the error code after kind 7.
//
// Threads: the GUI thread writes the settings (atomic) and calls putFilesForMosaic, the crop,
// scale and accessors and clear; the job runs on the worker thread with the job mutex held
// (TzSeriesWorker). The job mutex guards the file list, the tile records and the grid found.
// The result mutex guards `result`; the preview mutex guards `preview` and is taken inside the
// result mutex.
class TzMosaicMaker : public TzSeriesWorker
{
public:
    struct LinkData
    {
        int neighbour = -1;
        // Where the strip was found, in pixels of the tile that was searched.
        QPoint point;
        // The strip in pixels of the tile it was cut from; null on the searched tile's link.
        QRect strip;
        // -1 while the link is free.
        float score = -1.0f;
    };

    struct TileData
    {
        QString path;
        int width = 0;
        int height = 0;
        QPoint position;
        int linkCount = 0;
        LinkData top;
        LinkData left;
        LinkData right;
        LinkData bottom;
    };

    enum {
        KIND_PROGRESS = 2,
        KIND_INSERTION = 4,
        KIND_STOPPED = 5,
        KIND_DONE = 6,
        KIND_NO_GRID = 7,
        KIND_ERROR_CODE = 8
    };
    // Direction bits of a pair test: where tile b lies relative to tile a.
    enum { B_ABOVE = 1, B_BELOW = 2, B_LEFT = 4, B_RIGHT = 8, ALL_DIRECTIONS = 15 };
    // Why no grid was found.
    enum {
        NO_GRID_IN_LINKS = 1,
        UNORDERED_LOAD_FAILED = 2,
        GRID_LINK_MISSING = 3,
        GRID_LOAD_FAILED = 4,
        GRID_ONE_BY_ONE = 5,
        GRID_TOO_LARGE = 6,
        GRID_EMPTY = 7
    };

    TzMosaicMaker(QObject* receiver, QMutex* loadMutex);
    ~TzMosaicMaker() override;

    // Settings, written by the dialog.
    std::atomic<float> overlap{0.10f};
    std::atomic<float> tolerance{0.01f};
    std::atomic<float> stripFraction{0.8f};
    std::atomic<float> searchFraction{0.95f};
    std::atomic<float> minScore{0.8f};
    std::atomic<bool> preordered{false};
    std::atomic<int> rows{0};
    std::atomic<int> columns{0};
    std::atomic<bool> sScan{false};
    std::atomic<bool> cropOn{false};
    std::atomic<int> cropLeft{0};
    std::atomic<int> cropTop{0};
    std::atomic<int> cropRight{0};
    std::atomic<int> cropBottom{0};
    std::atomic<bool> scaleOn{false};
    std::atomic<float> scaleFactor{1.0f};

    // Queues a job for these files: a running job is asked to break (its result would be dropped
    // at once), then the result and preview go and the thread wakes.
    void putFilesForMosaic(const QStringList& files);
    // Crop, then scale, the result in place when the setting is on.
    void cropResultImage();
    void scaleResultImage();
    // Deep copies owned by the caller, or null.
    NvImage* getMosaicImageCopy();
    NvImage* getMosaicPreviewImage();
    bool checkMosaicImage();
    int getMosaicImageWidth();
    int getMosaicImageHeight();
    // Deletes the result, the preview and the tile records; waits for a running job.
    void clearData();

    NvImage* takeResultCopy() override { return getMosaicImageCopy(); }
    // Breaks a running job, drops a pending one and clears the data.
    void clear() override;

protected:
    void runJob() override;

    // The steps of a job, on the worker thread.
    void prepareMosaic();
    void prepareStructure();
    void findPreparedSquareConnections();
    void findUnpreparedSquareConnections();
    // False when tile b does not load.
    bool checkPairImages(NvImage* greyA, int a, int b, int directions);
    void checkTopBottom(NvImage* greyA, int a, NvImage* greyB, int b);
    void checkBottomTop(NvImage* greyA, int a, NvImage* greyB, int b);
    void checkLeftRight(NvImage* greyA, int a, NvImage* greyB, int b);
    void checkRightLeft(NvImage* greyA, int a, NvImage* greyB, int b);
    bool checkArea(NvImage* greyA, int a, NvImage* greyB, int b, QPoint& point, float& score);
    void prepareOffsets(int start);
    void searchNextRight(int tile);
    int searchNextBottom(int tile);
    void findResolution();
    // False when no canvas could be made (no positive size, or over the image size limit).
    bool mergeImages();
    void insertParts(int tile, NvImage* canvas);
    void insertNextRight(int tile, NvImage* canvas);
    int openImage(const QString& path, NvImage** image);

    QStringList files;
    QVector<TileData> tiles;
    int gridColumns = 0;
    int gridRows = 0;
    int startTile = -1;
    int resultWidth = 0;
    int resultHeight = 0;
    int errorCode = 0;

private:
    enum Side { SIDE_TOP, SIDE_BOTTOM, SIDE_LEFT, SIDE_RIGHT };

    // The link of a tile on a side, and the side facing it.
    static LinkData& link(TileData& tile, Side side);
    static Side opposite(Side side);
    // The common part of the four direction checks: strip of a and searched region of b in
    // single-precision fractions, the correction of the point, and the acceptance.
    void checkDirection(NvImage* greyA, int a, NvImage* greyB, int b, Side side, const QRectF& strip,
                        const QRectF& region);
    // The best place of the strip in greyB's ROI, as findPattern gives it; large strips are
    // searched coarse to fine.
    static int searchStrip(NvImage* greyB, NvImage* strip, QPoint& point, float& score);
    bool makeGrey(NvImage* colour, NvImage** grey);
    // Walks that meet a tile twice stop there: link cycles would otherwise never end.
    bool enterTile(std::vector<bool>& visited, int tile, const QString& location);
    void postFrame(NvImage* image, qint64 index, int kind);
    // A new black 320 x 240 image with `image` fitted inside, or null.
    static NvImage* fittedFrame(NvImage* image);
    // Kind 2 with a copy of `frame`, which the receiver frees.
    void postProgress(const NvImage* frame, qint64 index);
    void freeJobData();
    static void reportError(const QString& location, const QString& message);

    QMutex resultMutex;
    QMutex previewMutex;
    NvImage* result = nullptr;
    NvImage* preview = nullptr;
    int progressSteps = 0;
    int insertedTiles = 0;
    std::vector<bool> positioned;
    std::vector<bool> inserted;
};

#endif
