// A mask as it arrives in an image's metadata packet or a project's object data: the kernel hands
// the element to the mask tool, which reads "pts", "nst" ("nst" through the node state codec) and
// "pos" into a canvas outline and redraws the canvas mask. Whatever the values, the outline must
// hold one state per whole node of "pts", every state a coupling mode and a dragged point the
// editing code knows, its geometry within the tool's coordinate range, and it must draw and answer
// hit tests; undoing or deleting it must leave no object behind.
#include <QCoreApplication>
#include <QDomDocument>
#include <QDomElement>
#include <QGraphicsItem>
#include <QImage>
#include <QPainter>
#include <QToolBar>
#include <QUndoStack>

#include <cstdlib>

#include "FuzzSupport.h"
#include "MaskOutlineInput.h"
#include "NvCanvasImage.h"
#include "NvCvEditor.h"
#include "NvCvManipMask.h"
#include "NvCvMask.h"
#include "NvImage.h"
#include "NvImageFilterPipe.h"
#include "NvKernelObjectData.h"
#include "NvKernelObjectDataDescr.h"
#include "NvTZKernelData.h"

namespace {

using MaskOutlineInput::Mask;

const int MASK_TYPE = 1201;
const int IMAGE_WIDTH = 32, IMAGE_HEIGHT = 24;

struct Canvas
{
    MyQCanvas* scene;
    NvCvEditor* view;
    NvCvManipMask* tool;
    const NvKernelObjectDataDescr* descr;
    QImage* picture;
};
Canvas canvas;

// The element the document's writer makes of such a mask.
QDomElement storedElement(QDomDocument& doc, const Mask& mask)
{
    using namespace MaskOutlineInput;
    const NvKernelObjectDataDescr* descr = canvas.descr;
    NvParamKeyframeVector values = descr->createKeyframeVector();
    descr->setValue(values, QStringLiteral("vis"), (mask.flags & Visible) != 0);
    if (!(mask.flags & NoColour))
        descr->setValue(values, QStringLiteral("col"), QColor(Qt::red));
    descr->setValue(values, QStringLiteral("dispv"), QString());
    descr->setValue(values, QStringLiteral("cl"), (mask.flags & Closed) != 0);
    if (!(mask.flags & NoPoints))
        descr->setValue(values, QStringLiteral("pts"), QVariant::fromValue(mask.points));
    if (!(mask.flags & NoStates))
        descr->setValue(values, QStringLiteral("nst"), mask.states);
    if (!(mask.flags & NoPosition))
        descr->setValue(values, QStringLiteral("pos"), mask.pos);
    NvKernelObjectData data(values, descr->getKeyframeTypes(), 0);
    if (mask.flags & Animated) {
        data.animated = true;
        ParamDescr param;
        if (descr->getParamDescr(QStringLiteral("pts"), param))
            data.getAnimationKeyframes(int(param.index))
                .append(NvParamKeyframe(mask.laterFrame, QVariant::fromValue(mask.laterPoints)));
        if (descr->getParamDescr(QStringLiteral("nst"), param))
            data.getAnimationKeyframes(int(param.index)).append(NvParamKeyframe(mask.laterFrame, mask.states));
    }
    QDomElement element = doc.createElement(QStringLiteral("Object"));
    doc.appendChild(element);
    descr->createXMLFromObjectData(1, &data, doc, element, nullptr);
    return element;
}

bool inRange(const QPoint& point, int limit)
{
    return std::abs(point.x()) <= limit && std::abs(point.y()) <= limit;
}

void checkStates(const NvCvMask& outline, const QByteArray& nst)
{
    const QList<NvNodeState> read = NvNodeStateCodec::fromBytes(nst);
    const QByteArray written = NvNodeStateCodec::toBytes(read);
    FUZZ_CHECK(written.size() == 3 * (nst.size() / 3));
    const QList<NvNodeState> reread = NvNodeStateCodec::fromBytes(written);
    FUZZ_CHECK(reread.size() == read.size());
    for (qsizetype i = 0; i < read.size(); ++i)
        FUZZ_CHECK(reread.at(i).synchro == read.at(i).synchro);

    for (int i = 0; i < outline.nodeCount(); ++i) {
        const NvNodeState& state = outline.nodeStates.at(i);
        FUZZ_CHECK(state.synchro >= NvBezierPoint::NoSynchro && state.synchro <= NvBezierPoint::SymmetricSynchro);
        FUZZ_CHECK(state.dragged >= NvNodeState::NothingDragged && state.dragged <= NvNodeState::RightCtrlDragged);
        // Nodes beyond the stored states take the default.
        FUZZ_CHECK(state.synchro == (i < read.size() ? read.at(i).synchro : NvNodeState().synchro));
    }
}

void checkGeometry(NvCvMask& outline)
{
    const int limit = NvCvBezierOutline::kMaxCoordinate;
    for (const QPoint& point : std::as_const(outline.points))
        FUZZ_CHECK(inRange(point, limit));
    // Flattened curves may stray one unit beyond their control points.
    for (const QPoint& point : outline.segmentCurve(-1))
        FUZZ_CHECK(inRange(point, limit + 1));

    const QRect sceneRect(0, 0, IMAGE_WIDTH, IMAGE_HEIGHT);
    const QPolygon area = outline.areaPoints();
    FUZZ_CHECK(area.isEmpty() || (area.size() == 4 && sceneRect.contains(area.boundingRect())));
    const QRectF bounds = outline.boundingRect();
    FUZZ_CHECK(bounds.isNull() || QRectF(sceneRect).adjusted(-33, -33, 33, 33).contains(bounds));

    // A press in the middle of the canvas: on a segment, inside or outside a closed outline.
    int segment = -2;
    outline.isPointOnObject(QPoint(IMAGE_WIDTH / 2, IMAGE_HEIGHT / 2), segment, 4);
    FUZZ_CHECK(segment == -2 || (segment >= 0 && segment + 1 < outline.nodeCount()));
    const int node = outline.pointOnNode(outline.points.value(1));
    FUZZ_CHECK(node >= -1 && node < outline.nodeCount() && (outline.nodeCount() == 0 || node == 0));
}

// The canvas mask covers the image, translucent where masked and clear elsewhere.
void checkCanvasMask()
{
    const NvImage* mask = canvas.tool->maskImage();
    FUZZ_CHECK(mask && mask->width == IMAGE_WIDTH && mask->height == IMAGE_HEIGHT && mask->channels == 4);
    for (int y = 0; y < mask->height; ++y) {
        const unsigned char* row = mask->data + qsizetype(y) * mask->step;
        for (int x = 0; x < mask->width; ++x)
            FUZZ_CHECK(row[4 * x + 3] == 0 || row[4 * x + 3] == 128);
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    fuzzInitQt(argc, argv, true);
    FuzzDocument& fuzz = fuzzDocument();
    // A mask change queues the current image in the filter pipe; what the pipe makes of it is no
    // part of reading the mask.
    fuzz.kernelData->filterPipe->blockInput(true);
    fuzz.kernelData->setImage(new NvImage(IMAGE_WIDTH, IMAGE_HEIGHT, 3, nullptr));
    canvas.scene = new MyQCanvas();
    canvas.scene->setSceneRect(0, 0, IMAGE_WIDTH, IMAGE_HEIGHT);
    canvas.view = new NvCvEditor(canvas.scene);
    canvas.view->setUndoStack(fuzz.undoStack);
    canvas.tool = new NvCvManipMask(new QToolBar(), nullptr);
    FUZZ_CHECK(canvas.tool->isValid());
    canvas.tool->setUndoStack(fuzz.undoStack);
    canvas.tool->setCvEditor(canvas.view);
    canvas.descr = fuzz.kernelData->getDataDescriptor(MASK_TYPE);
    FUZZ_CHECK(canvas.descr);
    canvas.picture = new QImage(IMAGE_WIDTH, IMAGE_HEIGHT, QImage::Format_ARGB32_Premultiplied);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace MaskOutlineInput;
    const Mask mask = MaskOutlineInput::read(fuzzBytes(data, size));
    FuzzDocument& fuzz = fuzzDocument();
    {
        QDomDocument doc;
        fuzz.kernelData->createObjectDataFromXML(MASK_TYPE, storedElement(doc, mask), nullptr);
    }
    const NvKernelObjectData* stored = fuzz.kernelData->getObject(MASK_TYPE, 1);
    auto* outline = static_cast<NvCvMask*>(canvas.tool->getCvObject(1));
    FUZZ_CHECK(stored && outline);
    qint64 frame = -1;
    if (mask.flags & Animated) {
        frame = mask.shownFrame;
        canvas.tool->slotFrameReadyStopInKernel(frame);
    }

    // Stored coordinates are 16-bit, so every whole node is within range and placed.
    const NvParamKeyframeVector shown = stored->getKeyframesAt(frame);
    const QVariant points = canvas.descr->getValue(shown, QStringLiteral("pts"));
    const qsizetype storedPoints = points.isValid() ? points.value<QPolygon>().size() : 0;
    FUZZ_CHECK(outline->nodeCount() == storedPoints / 3);
    FUZZ_CHECK(outline->points.size() == 3 * qsizetype(outline->nodeCount()));
    checkStates(*outline, canvas.descr->getValue(shown, QStringLiteral("nst")).toByteArray());
    checkGeometry(*outline);
    checkCanvasMask();
    {
        QPainter painter(canvas.picture);
        canvas.scene->render(&painter);
    }

    if (mask.flags & RemovedByDeletion)
        canvas.tool->removeCvObject(outline);
    else
        fuzz.undoStack->undo();
    FUZZ_CHECK(!canvas.tool->getCvObject(1));
    FUZZ_CHECK(fuzz.kernelData->getObjectsOfType(MASK_TYPE).isEmpty());
    FUZZ_CHECK(!canvas.tool->maskImage());
    for (const QGraphicsItem* item : canvas.scene->items())
        FUZZ_CHECK(!dynamic_cast<const NvCvObject*>(item));
    // The scene's deferred updates, which the program's event loop runs.
    QCoreApplication::sendPostedEvents();
    fuzzResetDocument();
    return 0;
}
