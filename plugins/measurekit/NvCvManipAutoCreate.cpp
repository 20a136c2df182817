/*
 * Turns a press, drag and release on the image into objects of another tool. The button's menu,
 * built once the tools are loaded, sets the object type and the mode, and the release looks up the
 * tool for that type. In single mode the drag collects a colour range around the pressed pixel,
 * which goes to the tool's findAndCreate. In group mode the drag spans a rubber band, and each
 * outline found inside it goes to createObjectFromContour.
 */
#include "NvCvManipAutoCreate.h"

#include <QGraphicsScene>
#include <QMouseEvent>
#include <QPen>
#include <QToolButton>
#include <QUndoStack>

#include <algorithm>

#include "NvImage.h"
#include "NvCvObject.h"
#include "NvPixelCoreCv.h"
#include "NvTZKernelData.h"
#include "NvTZSignalCenter.h"

NvCvManipAutoCreate::NvCvManipAutoCreate(QObject* parent)
    : NvCvManipulator(parent), rubberBands{nullptr, nullptr},
      singleCursor(QPixmap(QStringLiteral(":/CrossCursor.png")), 15, 15),
      groupCursor(QPixmap(QStringLiteral(":/GroupCrossCursor.png")), 15, 15), groupMode(false),
      pressColour{0, 0, 0}, minimum{0, 0, 0}, maximum{0, 0, 0}
{
}

NvCvManipAutoCreate::~NvCvManipAutoCreate()
{
    deleteRubberBands();
}

void NvCvManipAutoCreate::initManipulator(QToolBar* bar)
{
    NvCvManipulator::initManipulator(bar);
    // No object type is registered, as the objects made here belong to the other tools.
    valid = true;
    // The menu lists the types the other tools offer, so building it has to wait until they are
    // loaded.
    connect(signalCenter, &NvTZSignalCenter::signalManipulatorsLoaded, this,
            &NvCvManipAutoCreate::slotManipulatorsLoaded);
}

void NvCvManipAutoCreate::slotManipulatorsLoaded()
{
    // A menu that already exists is kept, so a repeated signal does not add the entries twice.
    if (!button || menu)
        return;
    menu = new QMenu(button);
    QIcon kept;
    // Ids 0 and 1 are taken by Single and Group, so object types count from 2.
    int id = 2;
    for (NvCvManipulator* tool : kernelData->getCvManipulatorList()) {
        if (!(tool->getCvObjectFlags(nullptr) & FLAG_AUTO_CREATION))
            continue;
        for (const QString& typeName : tool->getObjectTypeNames()) {
            const QIcon typeIcon = tool->getAutoCreationIconSet(typeName);
            // The first type with a non-null icon becomes the initial choice and lends the button
            // its icon.
            if (kept.isNull()) {
                chosenTypeName = typeName;
                kept = typeIcon;
            }
            itemMap.insert(id, typeName);
            typeMap.insert(typeName, tool->getTypeId());
            menu->addAction(typeIcon, typeName)->setData(id);
            ++id;
        }
    }
    menu->addSeparator();
    QAction* single = menu->addAction(tr("Single"));
    single->setData(0);
    single->setCheckable(true);
    single->setChecked(true);
    menu->addAction(tr("Group"))->setData(1);
    connect(menu.data(), &QMenu::triggered, this, [this](QAction* action) { slotMenuItemActivated(action->data().toInt()); });
    button->setIcon(kept);
    button->setAutoRaise(true);
    button->setToolTip(tr("Auto create tool"));
    button->setWhatsThis(tr("Tool for automated creating of objects on the image view"));
    button->setMenu(menu);
}

void NvCvManipAutoCreate::slotMenuItemActivated(int id)
{
    if (id == 0 || id == 1) {
        groupMode = id == 1;
    } else {
        chosenTypeName = itemMap.value(id);
        NvCvManipulator* tool = kernelData->getCvManipulator(typeMap.value(chosenTypeName, -1));
        if (!tool)
            return;
        if (button)
            button->setIcon(tool->getAutoCreationIconSet(chosenTypeName));
    }
    if (menu) {
        for (QAction* action : menu->actions()) {
            // A separator carries no data and its id would read as 0, the id of Single, so it is
            // left out explicitly.
            if (action->isSeparator() || action->data().toInt() > 1)
                continue;
            action->setCheckable(true);
            // Makes the two mode entries exclude each other: in group mode id 1 compares true ==
            // true and is checked, while id 0 compares false == true and is not.
            action->setChecked((action->data().toInt() == 1) == groupMode);
        }
    }
    if (button)
        button->setChecked(true);
}

NvImage* NvCvManipAutoCreate::examinedImage() const
{
    const bool processed = kernelData->previewStyle == PREVIEW_ON || kernelData->previewStyle == PREVIEW_OVERLAY;
    NvImage* image = processed ? kernelData->imageSegmented : kernelData->image;
    // An image without pixel data counts as no image, so callers need only one null test before
    // reading pixels.
    return image && image->data ? image : nullptr;
}

void NvCvManipAutoCreate::readPixel(NvImage* image, const QPoint& point, unsigned char colour[3]) const
{
    // Canvas points count from the corner of the region of interest: with roi.x = 100, a point at
    // x = 5 reads column 105.
    image->getDataAt(point.x() + image->roi.x, point.y() + image->roi.y, colour[0], colour[1], colour[2], 0);
}

void NvCvManipAutoCreate::mousePressEvent(QMouseEvent* event)
{
    NvImage* image = examinedImage();
    if (!image) {
        event->ignore();
        return;
    }
    pressPoint = event->position().toPoint();
    readPixel(image, pressPoint, pressColour);
    // The range starts as the pressed colour alone, so a click without a drag leaves minimum and
    // maximum equal to it.
    std::copy(pressColour, pressColour + 3, minimum);
    std::copy(pressColour, pressColour + 3, maximum);
    event->accept();
}

void NvCvManipAutoCreate::mouseMoveEvent(QMouseEvent* event)
{
    const QPoint point = event->position().toPoint();
    const int dx = point.x() - pressPoint.x();
    const int dy = point.y() - pressPoint.y();
    const int squared = dx * dx + dy * dy;
    event->accept();
    // Compares squared distances, so a shaky click does not widen the colour range: an offset of
    // (3, 1) gives 10 and is ignored, (3, 2) gives 13 and counts.
    if (squared <= 10)
        return;
    if (groupMode) {
        // A band appears only beyond 10 pixels from the press. If the pointer returns inside that
        // distance, the last band stays as drawn.
        if (squared <= 100 || !editor || !editor->scene())
            return;
        const QRect band = QRect(pressPoint, point).normalized();
        // rubberBandScene turns null when its scene is destroyed, and the item pointers are then
        // stale, so new bands are made in that case too.
        if (!rubberBands[0] || !rubberBandScene) {
            rubberBandScene = editor->scene();
            for (int k = 0; k < 2; ++k) {
                // A dashed white frame lies over a solid black one, which keeps the band visible
                // on dark and bright images.
                QPen pen(k == 0 ? Qt::black : Qt::white, 0, k == 0 ? Qt::SolidLine : Qt::DashLine, Qt::SquareCap,
                         Qt::BevelJoin);
                pen.setCosmetic(true);
                rubberBands[k] = rubberBandScene->addRect(QRectF(band.x(), band.y(), band.width(), band.height()), pen);
                rubberBands[k]->setZValue(k);
            }
        } else {
            for (QGraphicsRectItem* item : rubberBands)
                item->setRect(band.x(), band.y(), std::abs(dx), std::abs(dy));
        }
        rubberBandScene->update();
        return;
    }
    NvImage* image = examinedImage();
    if (!image)
        return;
    unsigned char colour[3];
    readPixel(image, point, colour);
    for (int k = 0; k < 3; ++k) {
        // Each channel has its own range, widened only by pixels on which a move event lands.
        minimum[k] = std::min(minimum[k], colour[k]);
        maximum[k] = std::max(maximum[k], colour[k]);
    }
}

void NvCvManipAutoCreate::deleteRubberBands()
{
    // If the scene is gone its items went with it, and deleting them here would free them twice.
    if (rubberBandScene) {
        for (QGraphicsRectItem* item : rubberBands)
            delete item;
    }
    rubberBands[0] = rubberBands[1] = nullptr;
}

void NvCvManipAutoCreate::mouseReleaseEvent(QMouseEvent* event)
{
    NvImage* image = examinedImage();
    NvCvManipulator* tool = kernelData->getCvManipulator(typeMap.value(chosenTypeName, -1));
    // A click in group mode that never drew a band is handled as a single one.
    const bool group = groupMode && rubberBands[0] && rubberBandScene;
    if (!image || !tool) {
        deleteRubberBands();
        event->ignore();
        return;
    }
    if (group)
        releaseGroup(event, image, tool);
    else
        releaseSingle(event, tool);
}

void NvCvManipAutoCreate::releaseGroup(QMouseEvent* event, NvImage* image, NvCvManipulator* tool)
{
    // The rectangle must be read before the bands are deleted.
    const QRectF band = rubberBands[0]->rect();
    deleteRubberBands();
    // Only the image can hold areas: a band reaching past it is cut to it.
    const QRect rect = QRect(int(band.x()), int(band.y()), int(band.width()), int(band.height()))
                           .intersected(QRect(0, 0, image->roi.width, image->roi.height));
    QList<NvCVSequence> outlines;
    if (!rect.isEmpty() && image->channels != 2) {
        NvPixelCore* core = NvPixelCore::getInstance();
        // The grey copy has the size of the region of interest, so its coordinates match the
        // canvas and the band can be used on it unchanged.
        NvImage grey(image->roi.width, image->roi.height, 1, nullptr);
        // A one-channel image is already grey; two channels have no grey form.
        const bool converted = image->channels == 1
                                   ? grey.data && runCv(core, "NvCvManipAutoCreate", [&] {
                                         cv::Mat target = grey.cvMat();
                                         image->cvRoiMat().copyTo(target);
                                     })
                                   : core->RGBtoGrayscale(image, &grey) == 0;
        if (converted && grey.data) {
            grey.setQRoi(rect);
            core->findContourSeq(outlines, &grey, 5, int(0.8 * image->width), false, false);
        }
    }
    // The macro is opened only when there are outlines, so an empty search leaves no empty undo
    // step.
    if (!outlines.isEmpty() && undoStack) {
        undoStack->beginMacro(tr("Create objects"));
        for (const NvCVSequence& outline : std::as_const(outlines))
            tool->createObjectFromContour(outline, chosenTypeName);
        undoStack->endMacro();
    }
    repaintCanvas();
    event->accept();
}

void NvCvManipAutoCreate::releaseSingle(QMouseEvent* event, NvCvManipulator* tool)
{
    bool modify = false;
    int index = -1;
    if (event->modifiers() & Qt::AltModifier) {
        NvCvObject* current = editor ? editor->getCurrentObject() : nullptr;
        // The current object must belong to the chosen tool, and the tool must know its index.
        // Otherwise the event is ignored and nothing is created.
        if (!current || kernelData->getCvManipulator(current->rtti()) != tool || (index = tool->getObjectIdx(current)) < 0) {
            event->ignore();
            return;
        }
        modify = true;
    }
    int low[3];
    int high[3];
    for (int k = 0; k < 3; ++k) {
        // Tolerances are distances from the pressed colour, at least 1 each: pressed 120 with
        // minimum 110 and maximum 120 gives low 10 and high 1.
        low[k] = std::max(1, pressColour[k] - minimum[k]);
        high[k] = std::max(1, maximum[k] - pressColour[k]);
    }
    tool->findAndCreate(pressPoint, modify, index, low, high, chosenTypeName);
    event->accept();
}
