#ifndef TZMOSAICMAKER_H
#define TZMOSAICMAKER_H

#include <QMutex>
#include <QPoint>
#include <QRect>
#include <QStringList>
#include <QVector>

#include <opencv2/core.hpp>

#include <atomic>
#include <memory>
#include <vector>

#include "TzSeriesWorker.h"

class NvImage;

// The mosaic worker: finds which tile borders which by matching a strip cut near one tile's edge
// inside the facing part of the other, places the tiles from these links and copies them into one
// canvas, then on request crops and scales the finished mosaic. In grid mode the user gives rows,
// columns and the scan order; otherwise every pair is tested in all four directions and the grid
// is deduced from the links: the best-scoring link on each side of a tile wins, a tile borders
// another on one side only, and a link must agree with the places the better links give.
//
// The search decodes each tile once, several side by side, and keeps grey pyramids of the tiles
// it still needs (all of them in unordered mode, two rows in grid mode); the pair tests of
// unordered mode run side by side. The insertion decodes the tiles again, a few at a time.
//
// Events to the receiver (FrameTransferEvent): kind 2 progress with a copy of what is being worked
// on fitted into 320 x 240 (the receiver's to free), kind 4 when the insertion begins (index: the
// number of tiles), kind 5 when a job starts or ends on a break, kind 6 when it is done, kind 7
// when no grid or canvas came out and kind 8 with the error code after kind 7 (always: every
// failure tells the user why).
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
        GRID_EMPTY = 7,
        CANVAS_TOO_LARGE = 8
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
    // A tile's grey copy as a pyramid: level k is 2^k times smaller than the tile, level 0 is the
    // tile itself. Coarse levels find where a strip lies; finer ones only look near that place.
    typedef std::vector<cv::Mat> GreyPyramid;

    struct PreparedTile
    {
        bool loaded = false;
        GreyPyramid grey;
        // The tile fitted into 320 x 240, for the progress frames.
        std::unique_ptr<NvImage> frame;
    };

    // One pair test in one direction: where b lies relative to a, a's strip and b's searched
    // region (in pixels of each tile), and where the strip was found.
    struct PairTest
    {
        int a = -1;
        int b = -1;
        int side = 0;
        QRect strip;
        QRect region;
        // The start level of the search and the best shifts found there, best first: a's pixel u
        // lies on b's pixel u + shift.
        int level = 0;
        std::vector<QPoint> peaks;
        float coarseScore = -1.0f;
        // The full-size result: the point in pixels of b's region, and its score.
        QPoint point;
        float score = -1.0f;
    };

    void runJob() override;

    // The steps of a job, on the worker thread.
    void prepareMosaic();
    void prepareStructure();
    void findPreparedSquareConnections();
    void findUnpreparedSquareConnections();
    // The test of one direction between prepared tiles a and b: strip and region as the direction
    // asks; false when the tiles leave no strip or region.
    bool setUpTest(int a, int b, int side, PairTest& test) const;
    // The coarse search of a test: the whole region at the start level. False when the strip is
    // uniform or does not fit in the region.
    bool screenTest(PairTest& test) const;
    // The best coarse places followed down to full size, where the score is taken; false when
    // none stays inside the region.
    bool refineTest(PairTest& test) const;
    // Grid mode: the test of one pair in one direction, the link set whatever its score.
    void checkPair(int a, int b, int side);
    // Unordered mode: the links from every test that survived, best first, each side of a tile
    // holding at most one, no pair linked twice and every link agreeing with the places the
    // links already taken give.
    void chooseLinks(std::vector<PairTest>& tests);
    void setLink(const PairTest& test);
    // The grid that the links of unordered mode form, or the error code.
    void deduceGrid();
    // True when the links from the start tile reach every tile once, in rows of equal length.
    bool gridWalksEveryTile() const;
    void prepareOffsets(int start);
    void searchNextRight(int tile);
    int searchNextBottom(int tile);
    void findResolution();
    // False when no canvas could be made (no positive size, or over the image size limit).
    bool mergeImages();
    void insertParts(int tile, NvImage* canvas);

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
    // Decodes, in parallel, the listed tiles that are not prepared yet, makes their grey
    // pyramids and progress frames, and records their sizes; false when the break flag stopped it.
    bool prepareTiles(const std::vector<int>& indexes);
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
    std::vector<PreparedTile> prepared;
    std::vector<bool> positioned;
};

#endif
