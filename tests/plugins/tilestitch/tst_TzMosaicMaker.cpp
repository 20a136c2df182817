#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <memory>

#include "NvAppError.h"
#include "NvImage.h"
#include "NvKernelEvents.h"
#include "NvPhotoEditor.h"
#include "SyntheticFocusSeries.h"
#include "SyntheticMosaicTiles.h"
#include "TzMosaicMaker.h"

using namespace SyntheticFocusSeries;
using namespace SyntheticMosaicTiles;

namespace {

const char* const PHOTOGRAPH = "/usr/share/digikam/about/images/body-background.jpg";

// Long enough for the slow sanitizer builds; a passing run waits far less.
const int WAIT_MS = 60000;

struct Frame
{
    int kind;
    qint64 index;
    QSize size;
};

// Stands for the dialog: keeps what each frame said and frees its image.
class FrameRecorder : public QObject
{
public:
    QList<Frame> frames;

    QList<int> kinds() const
    {
        QList<int> list;
        for (const Frame& frame : frames)
            if (frame.kind != TzMosaicMaker::KIND_PROGRESS)
                list << frame.kind;
        return list;
    }

protected:
    void customEvent(QEvent* event) override
    {
        receivePostedEvent();
        if (event->type() != QEvent::Type(FRAME_TRANSFER_EVENT))
            return;
        FrameData* data = static_cast<FrameTransferEvent*>(event)->frameData;
        std::unique_ptr<NvImage> image(data->image);
        data->image = nullptr;
        frames.append(Frame{data->kind, data->index, image ? QSize(image->width, image->height) : QSize()});
    }
};

// Runs jobs on the test's thread and reaches the engine's records.
class MosaicProbe : public TzMosaicMaker
{
public:
    using TzMosaicMaker::errorCode;
    using TzMosaicMaker::gridColumns;
    using TzMosaicMaker::gridRows;
    using TzMosaicMaker::insertParts;
    using TzMosaicMaker::mergeImages;
    using TzMosaicMaker::prepareOffsets;
    using TzMosaicMaker::resultHeight;
    using TzMosaicMaker::resultWidth;
    using TzMosaicMaker::startTile;
    using TzMosaicMaker::tiles;
    using TzMosaicMaker::TzMosaicMaker;

    // A started thread makes virtual calls on the maker: it ends before this part of it goes.
    ~MosaicProbe() override { stopMaker(); }

    void runNow(const QStringList& files)
    {
        putFilesForMosaic(files);
        runJob();
        QCoreApplication::sendPostedEvents();
    }
    cv::Mat resultPixels()
    {
        std::unique_ptr<NvImage> copy(getMosaicImageCopy());
        return copy ? copy->cvMat().clone() : cv::Mat();
    }
};

bool samePixels(const cv::Mat& a, const cv::Mat& b)
{
    return a.size() == b.size() && a.type() == b.type() && cv::norm(a, b, cv::NORM_INF) == 0;
}

} // namespace

class tst_TzMosaicMaker : public QObject
{
    Q_OBJECT

    QTemporaryDir dir;
    QMutex loadMutex;
    cv::Mat scene;
    // A real photograph: sky and water leave large smooth parts in many strips.
    cv::Mat photo;

    QString write(const QString& name, const cv::Mat& picture)
    {
        const QString path = dir.filePath(name);
        if (!writePicture(path, picture))
            qFatal("cannot write %s", qPrintable(path));
        return path;
    }

    // Tiles of 200 x 150 cut from the scene, overlapping by 30 and 24 pixels (15 and 16 %); the
    // files in the order given by `order` (grid indexes), and the part of the scene they cover.
    QStringList writeGrid(const QString& prefix, int columns, int rows, const QList<int>& order = {})
    {
        const QVector<QRect> rects = gridTiles(columns, rows, 200, 150, 30, 24);
        QStringList files;
        for (int i = 0; i < rects.size(); ++i) {
            const int index = order.isEmpty() ? i : order[i];
            files << write(QString("%1%2.png").arg(prefix).arg(i), cut(scene, rects[index]));
        }
        return files;
    }
    cv::Mat covered(int columns, int rows) const
    {
        return scene(cv::Rect(cv::Point(), coveredSize(columns, rows, 200, 150, 30, 24))).clone();
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(dir.isValid());
        scene = mosaicScene(1400, 700, 31);
        NvAppError error;
        const std::unique_ptr<NvImage> decoded(NvPhotoEditor::loadPhoto(QString(PHOTOGRAPH), error));
        QVERIFY2(decoded, "the photograph that scripts/install-deps.sh installs is missing");
        photo = decoded->cvMat().clone();
    }

    // 3 x 3 tiles cut from a real photograph, overlapping by about 20 % and a few pixels off the
    // regular grid: unordered mode finds the layout that grid mode places, every tile where it
    // was cut. Smooth sky and water gave false links above the least score that blocked true ones.
    void unorderedPhotographAsGrid_data()
    {
        QTest::addColumn<int>("reduction");
        QTest::addColumn<int>("overlapPercent");
        QTest::addColumn<unsigned>("seed");
        QTest::newRow("half size, overlap setting 10 %") << 2 << 10 << 1u;
        QTest::newRow("half size, overlap setting 15 %") << 2 << 15 << 2u;
        QTest::newRow("half size, other offsets") << 2 << 10 << 3u;
        QTest::newRow("third size") << 3 << 10 << 1u;
        QTest::newRow("full size") << 1 << 10 << 2u;
    }
    void unorderedPhotographAsGrid()
    {
        QFETCH(int, reduction);
        QFETCH(int, overlapPercent);
        QFETCH(unsigned, seed);
        cv::Mat source;
        cv::resize(photo, source, cv::Size(photo.cols / reduction, photo.rows / reduction), 0, 0, cv::INTER_AREA);
        const int width = 460, height = 345;
        // The middle of the picture, with room for the offsets.
        const QPoint origin((source.cols - 3 * width + 2 * (width / 5)) / 2,
                            (source.rows - 3 * height + 2 * (height / 5)) / 2);
        QVERIFY(origin.x() >= 10 && origin.y() >= 10);
        cv::RNG rng(seed);
        QStringList files;
        QVector<QPoint> cutAt;
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c) {
                cutAt << origin + QPoint(c * (width - width / 5) + rng.uniform(-6, 7),
                                         r * (height - height / 5) + rng.uniform(-6, 7));
                files << write(QString("photo%1_%2_%3.png").arg(reduction).arg(seed).arg(files.size()),
                               source(cv::Rect(cutAt.last().x(), cutAt.last().y(), width, height)).clone());
            }
        QPoint least = cutAt.first();
        for (const QPoint& at : cutAt)
            least = QPoint(std::min(least.x(), at.x()), std::min(least.y(), at.y()));

        FrameRecorder recorder;
        MosaicProbe maker(&recorder, &loadMutex);
        maker.overlap = float(overlapPercent) / 100.0f;
        maker.preordered = true;
        maker.rows = 3;
        maker.columns = 3;
        maker.runNow(files);
        QCOMPARE(recorder.kinds().last(), int(TzMosaicMaker::KIND_DONE));
        QVector<QPoint> gridPlaces;
        for (int i = 0; i < 9; ++i) {
            gridPlaces << maker.tiles[i].position;
            QCOMPARE(gridPlaces.last(), cutAt[i] - least);
        }
        const cv::Mat gridMosaic = maker.resultPixels();

        recorder.frames.clear();
        maker.preordered = false;
        maker.runNow(files);
        QCOMPARE(recorder.kinds().last(), int(TzMosaicMaker::KIND_DONE));
        QCOMPARE(maker.gridColumns, 3);
        QCOMPARE(maker.gridRows, 3);
        QCOMPARE(maker.startTile, 0);
        for (int i = 0; i < 9; ++i)
            QCOMPARE(maker.tiles[i].position, gridPlaces[i]);
        QVERIFY(samePixels(maker.resultPixels(), gridMosaic));
    }

    // Why no grid came out: kind 7, then kind 8 with the code; never kind 6. The tiles are cells
    // of a 3 x 2 grid; three tiles in an L form neither a grid nor a line.
    void noGridCodes_data()
    {
        QTest::addColumn<QList<int>>("cells");
        QTest::addColumn<bool>("preordered");
        QTest::addColumn<int>("rows");
        QTest::addColumn<int>("columns");
        QTest::addColumn<int>("code");
        QTest::newRow("one tile unordered") << QList<int>{0} << false << 0 << 0 << 1;
        QTest::newRow("L of three unordered") << QList<int>{0, 1, 3} << false << 0 << 0 << 1;
        QTest::newRow("grid 1 x 1") << QList<int>{0, 1} << true << 1 << 1 << 5;
        QTest::newRow("no rows") << QList<int>{0, 1} << true << 0 << 2 << 7;
        QTest::newRow("no columns") << QList<int>{0, 1} << true << 2 << 0 << 7;
        QTest::newRow("2 x 3 with 5 tiles") << QList<int>{0, 1, 2, 3, 4} << true << 2 << 3 << 6;
    }
    void noGridCodes()
    {
        QFETCH(QList<int>, cells);
        QFETCH(bool, preordered);
        QFETCH(int, rows);
        QFETCH(int, columns);
        QFETCH(int, code);
        const QStringList grid = writeGrid("codes", 3, 2);
        QStringList files;
        for (int cell : cells)
            files << grid[cell];
        FrameRecorder recorder;
        MosaicProbe maker(&recorder, &loadMutex);
        maker.preordered = preordered;
        maker.rows = rows;
        maker.columns = columns;
        maker.runNow(files);
        QCOMPARE(recorder.kinds(), (QList<int>{TzMosaicMaker::KIND_STOPPED, TzMosaicMaker::KIND_NO_GRID,
                                               TzMosaicMaker::KIND_ERROR_CODE}));
        QCOMPARE(recorder.frames.last().index, qint64(code));
        QVERIFY(!maker.checkMosaicImage());
    }

    // Two tiles side by side: one right/left link, 2 x 1, the left tile first in either order;
    // the mosaic is the scene they were cut from.
    void twoTilesSideBySide_data()
    {
        QTest::addColumn<bool>("reversed");
        QTest::newRow("left first") << false;
        QTest::newRow("right first") << true;
    }
    void twoTilesSideBySide()
    {
        QFETCH(bool, reversed);
        const QStringList files =
            writeGrid(reversed ? "pairR" : "pairL", 2, 1, reversed ? QList<int>{1, 0} : QList<int>{});
        FrameRecorder recorder;
        MosaicProbe maker(&recorder, &loadMutex);
        maker.runNow(files);
        QCOMPARE(maker.gridColumns, 2);
        QCOMPARE(maker.gridRows, 1);
        QCOMPARE(maker.startTile, reversed ? 1 : 0);
        const int left = reversed ? 1 : 0, right = 1 - left;
        QCOMPARE(maker.tiles[left].right.neighbour, right);
        QCOMPARE(maker.tiles[right].left.neighbour, left);
        QCOMPARE(maker.tiles[left].top.neighbour, -1);
        QVERIFY(samePixels(maker.resultPixels(), covered(2, 1)));

        // Kinds 5, 4 (two tiles to insert), 6; progress frames are fitted copies; the last one is
        // the preview with the index n(n - 1) / 2.
        QCOMPARE(recorder.kinds(),
                 (QList<int>{TzMosaicMaker::KIND_STOPPED, TzMosaicMaker::KIND_INSERTION, TzMosaicMaker::KIND_DONE}));
        for (const Frame& frame : recorder.frames) {
            if (frame.kind == TzMosaicMaker::KIND_INSERTION)
                QCOMPARE(frame.index, qint64(2));
            if (frame.kind == TzMosaicMaker::KIND_PROGRESS)
                QCOMPARE(frame.size, QSize(320, 240));
        }
        QCOMPARE(recorder.frames.at(recorder.frames.size() - 2).index, qint64(1));
        std::unique_ptr<NvImage> preview(maker.getMosaicPreviewImage());
        QVERIFY(preview);
        QCOMPARE(QSize(preview->width, preview->height), QSize(320, 240));
    }

    // Unordered 3 x 3: four corners, one inner tile, 3 columns and 3 rows; a row of six is a line.
    void unorderedGridsAndLines_data()
    {
        QTest::addColumn<int>("columns");
        QTest::addColumn<int>("rows");
        QTest::addColumn<QList<int>>("order");
        QTest::newRow("3 x 3") << 3 << 3 << QList<int>{};
        QTest::newRow("3 x 3 shuffled") << 3 << 3 << QList<int>{4, 8, 0, 2, 7, 1, 6, 3, 5};
        QTest::newRow("row of 6") << 6 << 1 << QList<int>{};
        QTest::newRow("column of 3") << 1 << 3 << QList<int>{2, 0, 1};
    }
    void unorderedGridsAndLines()
    {
        QFETCH(int, columns);
        QFETCH(int, rows);
        QFETCH(QList<int>, order);
        const QStringList files =
            writeGrid(QString("grid%1x%2_%3").arg(columns).arg(rows).arg(order.size()), columns, rows, order);
        FrameRecorder recorder;
        MosaicProbe maker(&recorder, &loadMutex);
        maker.runNow(files);
        QCOMPARE(maker.gridColumns, columns);
        QCOMPARE(maker.gridRows, rows);
        QVERIFY(samePixels(maker.resultPixels(), covered(columns, rows)));
        if (columns == 3 && rows == 3) {
            QList<int> counts{0, 0, 0, 0, 0};
            for (const TzMosaicMaker::TileData& tile : maker.tiles)
                ++counts[tile.linkCount];
            QCOMPARE(counts, (QList<int>{0, 0, 4, 4, 1}));
        }
        // One progress step per pair.
        const int n = files.size();
        int searchFrames = 0;
        for (const Frame& frame : recorder.frames) {
            if (frame.kind == TzMosaicMaker::KIND_INSERTION)
                break;
            searchFrames += frame.kind == TzMosaicMaker::KIND_PROGRESS;
        }
        QCOMPARE(searchFrames, n * (n - 1) / 2);
    }

    // S-scan 3 x 3: the rows are listed 0 1 2 / 5 4 3 / 6 7 8.
    void sScanGrid()
    {
        const QStringList files = writeGrid("sscan", 3, 3, {0, 1, 2, 5, 4, 3, 6, 7, 8});
        FrameRecorder recorder;
        MosaicProbe maker(&recorder, &loadMutex);
        maker.preordered = true;
        maker.sScan = true;
        maker.rows = 3;
        maker.columns = 3;
        maker.runNow(files);
        QCOMPARE(maker.gridColumns, 3);
        QCOMPARE(maker.gridRows, 3);
        QCOMPARE(maker.startTile, 0);
        QCOMPARE(maker.tiles[0].bottom.neighbour, 5);
        QCOMPARE(maker.tiles[5].bottom.neighbour, 6);
        QCOMPARE(maker.tiles[4].right.neighbour, 3);
        QVERIFY(samePixels(maker.resultPixels(), covered(3, 3)));
        // One progress step per pair test: 2 downward and 6 to the right.
        int searchFrames = 0;
        for (const Frame& frame : recorder.frames) {
            if (frame.kind == TzMosaicMaker::KIND_INSERTION)
                break;
            searchFrames += frame.kind == TzMosaicMaker::KIND_PROGRESS;
        }
        QCOMPARE(searchFrames, 8);
    }

    // Camera-sized strips are searched coarse to fine and still link exactly, in both modes.
    void largeTilesLinkExactly_data()
    {
        QTest::addColumn<bool>("preordered");
        QTest::newRow("grid") << true;
        QTest::newRow("unordered") << false;
    }
    void largeTilesLinkExactly()
    {
        QFETCH(bool, preordered);
        const cv::Mat large = mosaicScene(1900, 1500, 33);
        QStringList files;
        const QVector<QRect> rects = gridTiles(2, 2, 1000, 750, 117, 93);
        for (int i = 0; i < rects.size(); ++i)
            files << write(QString("large%1.png").arg(i), cut(large, rects[i]));
        FrameRecorder recorder;
        MosaicProbe maker(&recorder, &loadMutex);
        maker.preordered = preordered;
        maker.rows = 2;
        maker.columns = 2;
        maker.runNow(files);
        const cv::Size size = coveredSize(2, 2, 1000, 750, 117, 93);
        QVERIFY(samePixels(maker.resultPixels(), large(cv::Rect(cv::Point(), size))));
        QVERIFY(maker.tiles[0].right.score > 0.99f);
    }

    // Grid 2 x 2 with a fifth tile: the fifth is not used.
    void gridIgnoresTilesPastIt()
    {
        QStringList files = writeGrid("extra", 2, 2);
        files << write("extra_last.png", texturedScene(200, 150, 99));
        FrameRecorder recorder;
        MosaicProbe maker(&recorder, &loadMutex);
        maker.preordered = true;
        maker.rows = 2;
        maker.columns = 2;
        maker.runNow(files);
        QVERIFY(samePixels(maker.resultPixels(), covered(2, 2)));
        QCOMPARE(maker.tiles[4].width, 0);
    }

    // Unordered mode takes a link only above the least score; grid mode whatever its score.
    void leastScore()
    {
        const QStringList files = writeGrid("score", 2, 1);
        FrameRecorder recorder;
        MosaicProbe maker(&recorder, &loadMutex);
        maker.runNow(files);
        const float score = maker.tiles[0].right.score;
        QVERIFY(score > 0.8f);
        maker.minScore = score;
        maker.runNow(files);
        QCOMPARE(maker.tiles[0].right.neighbour, -1);
        QCOMPARE(recorder.frames.last().index, qint64(TzMosaicMaker::NO_GRID_IN_LINKS));

        maker.minScore = 2.0f;
        maker.preordered = true;
        maker.rows = 1;
        maker.columns = 2;
        maker.runNow(files);
        QCOMPARE(maker.tiles[0].right.neighbour, 1);
        QCOMPARE(recorder.frames.last().kind, int(TzMosaicMaker::KIND_DONE));
    }

    // Crop 10 % on every side of a 1000 x 800 mosaic, then half the size.
    void cropAndScale()
    {
        const cv::Mat big = mosaicScene(1000, 800, 32);
        const QStringList halves{write("half0.png", big(cv::Rect(0, 0, 550, 800)).clone()),
                                 write("half1.png", big(cv::Rect(450, 0, 550, 800)).clone())};
        FrameRecorder recorder;
        MosaicProbe maker(&recorder, &loadMutex);
        maker.runNow(halves);
        QVERIFY(samePixels(maker.resultPixels(), big));
        maker.cropOn = true;
        maker.cropLeft = maker.cropTop = maker.cropRight = maker.cropBottom = 10;
        maker.cropResultImage();
        QCOMPARE(maker.getMosaicImageWidth(), 800);
        QCOMPARE(maker.getMosaicImageHeight(), 640);
        QVERIFY(samePixels(maker.resultPixels(), big(cv::Rect(100, 80, 800, 640))));
        maker.scaleOn = true;
        maker.scaleFactor = 0.5f;
        maker.scaleResultImage();
        QCOMPARE(maker.getMosaicImageWidth(), 400);
        QCOMPARE(maker.getMosaicImageHeight(), 320);
        // The smallest scale still leaves a pixel.
        maker.scaleFactor = 0.001f;
        maker.scaleResultImage();
        QCOMPARE(maker.getMosaicImageWidth(), 1);
        QCOMPARE(maker.getMosaicImageHeight(), 1);
    }

    // Tiles of different sizes: the canvas reaches every tile's right and bottom edge.
    void tilesOfDifferentSizes()
    {
        const QStringList files{write("sizeA.png", scene(cv::Rect(0, 0, 400, 300)).clone()),
                                write("sizeB.png", scene(cv::Rect(340, 0, 420, 340)).clone())};
        FrameRecorder recorder;
        MosaicProbe maker(&recorder, &loadMutex);
        maker.runNow(files);
        QCOMPARE(maker.getMosaicImageWidth(), 760);
        QCOMPARE(maker.getMosaicImageHeight(), 340);
        const cv::Mat result = maker.resultPixels();
        QVERIFY(samePixels(result(cv::Rect(340, 0, 420, 340)), scene(cv::Rect(340, 0, 420, 340))));
        // What no tile covers is black.
        QCOMPARE(cv::norm(result(cv::Rect(0, 300, 340, 40)), cv::NORM_INF), 0.0);
    }

    // A tile that does not decode: a file error in either mode, also as a neighbour.
    void undecodableTile_data()
    {
        QTest::addColumn<bool>("preordered");
        QTest::addColumn<int>("broken");
        QTest::addColumn<int>("code");
        QTest::newRow("unordered") << false << 1 << 2;
        QTest::newRow("grid, first tile") << true << 0 << 4;
        QTest::newRow("grid, neighbour") << true << 1 << 4;
    }
    void undecodableTile()
    {
        QFETCH(bool, preordered);
        QFETCH(int, broken);
        QFETCH(int, code);
        QStringList files = writeGrid("broken", 2, 1);
        QFile text(files[broken]);
        QVERIFY(text.open(QIODevice::WriteOnly | QIODevice::Truncate));
        text.write("no picture");
        text.close();
        FrameRecorder recorder;
        MosaicProbe maker(&recorder, &loadMutex);
        maker.preordered = preordered;
        maker.rows = 1;
        maker.columns = 2;
        maker.runNow(files);
        QCOMPARE(recorder.frames.last().kind, int(TzMosaicMaker::KIND_ERROR_CODE));
        QCOMPARE(recorder.frames.last().index, qint64(code));
    }

    // Links that run in a circle: the walks and the merge meet a tile again and stop there.
    void linkCycleEnds()
    {
        FrameRecorder recorder;
        MosaicProbe maker(&recorder, &loadMutex);
        const QStringList files = writeGrid("cycle", 2, 1);
        maker.tiles.resize(2);
        for (int i = 0; i < 2; ++i) {
            maker.tiles[i].path = files[i];
            maker.tiles[i].width = 200;
            maker.tiles[i].height = 150;
            maker.tiles[i].right.neighbour = maker.tiles[i].bottom.neighbour = 1 - i;
            maker.tiles[i].left.neighbour = maker.tiles[i].top.neighbour = 1 - i;
            maker.tiles[i].right.strip = maker.tiles[i].bottom.strip = QRect(170, 0, 20, 100);
            maker.tiles[i].right.score = maker.tiles[i].bottom.score = 1.0f;
        }
        maker.gridColumns = 2;
        maker.gridRows = 1;
        maker.startTile = 0;
        maker.prepareOffsets(0);
        QVERIFY(maker.resultWidth > 0);
        QVERIFY(maker.mergeImages());
        QCoreApplication::sendPostedEvents();
        // Each tile once, then the preview.
        QList<qint64> progress;
        for (const Frame& frame : recorder.frames)
            if (frame.kind == TzMosaicMaker::KIND_PROGRESS)
                progress << frame.index;
        QCOMPARE(progress, (QList<qint64>{1, 2, 1}));

        // A canvas past the image size limit is no canvas.
        maker.resultWidth = 40000;
        maker.resultHeight = 40000;
        QVERIFY(!maker.mergeImages());
    }

    // A featureless strip correlates equally everywhere: it links nothing.
    void uniformStripLinksNothing()
    {
        const cv::Mat grey(150, 200, CV_8UC3, cv::Scalar::all(128));
        const QStringList files{write("flat0.png", grey), write("flat1.png", grey)};
        FrameRecorder recorder;
        MosaicProbe maker(&recorder, &loadMutex);
        maker.runNow(files);
        QCOMPARE(maker.tiles[0].right.neighbour, -1);
        QCOMPARE(maker.tiles[0].left.neighbour, -1);
        QCOMPARE(recorder.frames.last().index, qint64(TzMosaicMaker::NO_GRID_IN_LINKS));
    }

    // A break during the search ends the job with kind 5 and nothing else; a new job then runs.
    void breakDuringSearch()
    {
        const QStringList files = writeGrid("brk", 3, 3);
        FrameRecorder recorder;
        TzMosaicMaker maker(&recorder, &loadMutex);
        maker.start();
        maker.putFilesForMosaic(files);
        QVERIFY(QTest::qWaitFor([&] { return maker.isJobRunning(); }, WAIT_MS));
        maker.breakMaker();
        QVERIFY(QTest::qWaitFor([&] { return maker.finishedJobs() == maker.handedJobs(); }, WAIT_MS));
        QCoreApplication::sendPostedEvents();
        QCOMPARE(recorder.kinds(), (QList<int>{TzMosaicMaker::KIND_STOPPED, TzMosaicMaker::KIND_STOPPED}));
        QVERIFY(!maker.checkMosaicImage());

        recorder.frames.clear();
        maker.putFilesForMosaic(files);
        QVERIFY(QTest::qWaitFor([&] { return maker.finishedJobs() == maker.handedJobs(); }, WAIT_MS));
        QCoreApplication::sendPostedEvents();
        QCOMPARE(recorder.kinds().last(), int(TzMosaicMaker::KIND_DONE));
        QVERIFY(maker.checkMosaicImage());
        maker.clear();
        QVERIFY(!maker.checkMosaicImage());

        // A job handed over while one runs stops the running one, whose result would go at once.
        recorder.frames.clear();
        maker.putFilesForMosaic(files);
        QVERIFY(QTest::qWaitFor([&] { return maker.isJobRunning(); }, WAIT_MS));
        maker.putFilesForMosaic(files);
        QVERIFY(QTest::qWaitFor([&] { return maker.finishedJobs() == maker.handedJobs(); }, WAIT_MS));
        QCoreApplication::sendPostedEvents();
        QCOMPARE(recorder.kinds(),
                 (QList<int>{TzMosaicMaker::KIND_STOPPED, TzMosaicMaker::KIND_STOPPED, TzMosaicMaker::KIND_STOPPED,
                             TzMosaicMaker::KIND_INSERTION, TzMosaicMaker::KIND_DONE}));
    }
};

QTEST_MAIN(tst_TzMosaicMaker)
#include "tst_TzMosaicMaker.moc"
