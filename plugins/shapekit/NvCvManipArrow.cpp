/*
 * Lets the user place arrows and text labels on the image view and stores the finished ones as
 * kernel objects. A press creates an item in newItem; pointer moves, or text typed into the box,
 * give it its geometry, and finalizeArrow hands it over for storage. Changes to a stored item end
 * in storeChange, which pushes a change command. The box serves new and stored labels alike: with
 * labelUnderEdit set the text goes to that label, otherwise to newItem. mode, set by the two tool
 * buttons, decides what a press does.
 */
#include "NvCvManipArrow.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPixmap>
#include <QToolBar>
#include <QToolButton>

#include "NvAppSettings.h"
#include "NvCvArrow.h"
#include "NvCvEditor.h"
#include "NvKernelObjectDataDescr.h"
#include "NvTZKernelCommand.h"
#include "NvTZKernelData.h"
#include "TzGuiArrowProperties.h"
#include "TzGuiInputBox.h"

namespace {
const int TYPE_ARROW = 1105;
// Positions in the stored keyframe vector. They follow the order of the parameter list given to
// initPattern, whose first entry lands at 3, so an entry added or moved there must be matched
// here.
const int PARAM_POS = 3;
const int PARAM_EP = 4;
const int PARAM_TEXT = 5;
const int PARAM_SHOW_MODE = 6;
const int PARAM_FONT = 7;
const int MODE_ARROW = 1;
const int MODE_LABEL = 2;
const QString kItemName = QStringLiteral("Arrow");
// A new arrow's label lies this far from its tip, left and below.
const QPoint kArrowLabelOffset(-15, 15);
// A typed label's hidden tip lies this far below its anchor.
const QPoint kLabelTipOffset(0, 10);
} // namespace

NvCvManipArrow::NvCvManipArrow(QObject* parent)
    : NvCvPatternManipulator(parent), arrowCursor(QPixmap(QStringLiteral(":/ArrowCursor.png")), 7, 24),
      labelCursor(QPixmap(QStringLiteral(":/LabelCursor.png")), 18, 10), labelButton(nullptr), labelUnderEdit(nullptr),
      mode(0), toolFont(QStringLiteral("MS Shell Dlg"), 12)
{
    typeId = TYPE_ARROW;
}

NvCvManipArrow::~NvCvManipArrow()
{
    // A button that never reached a tool bar has nobody else to delete it.
    if (labelButton && !labelButton->parentWidget())
        delete labelButton;
}

void NvCvManipArrow::initManipulator(QToolBar* bar)
{
    if (!initPattern(bar, TYPE_ARROW,
                     {{"pos", QMetaType::QPoint, ParamDescr::KF_INTERPOLATED},
                      {"ep", QMetaType::QPoint, ParamDescr::KF_INTERPOLATED},
                      {"tx", QMetaType::QString, ParamDescr::KF_STEP},
                      {"shm", QMetaType::Int, ParamDescr::KF_CONSTANT},
                      {"fnt", QMetaType::QFont, ParamDescr::KF_CONSTANT}},
                     QStringLiteral(":/Arrow.svg")))
        return;
    connect(signalCenter, &NvTZSignalCenter::signalObjectShowValue, this,
            &NvCvManipulator::slotObjectShowValueInKernel);
    // Connected before the base's slotToolToggled, so the mode is set when the cursor is chosen.
    connect(button, &QToolButton::toggled, this, &NvCvManipArrow::slotToolButtonToggled);
    button->setToolTip(tr("Arrow tool"));
    button->setWhatsThis(tr("Tool for create arrows on the image view"));

    labelButton = new QToolButton();
    // The slot of this button finds its siblings in the tool bar by this object name; a button
    // named otherwise would stay checked next to it.
    labelButton->setObjectName(QStringLiteral("manipulator button"));
    labelButton->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    labelButton->setMinimumSize(35, 35);
    labelButton->setMaximumSize(35, 35);
    labelButton->setFocusPolicy(Qt::NoFocus);
    labelButton->setCheckable(true);
    labelButton->setChecked(false);
    labelButton->setIconSize(QSize(32, 32));
    labelButton->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    connect(labelButton, &QToolButton::toggled, this, &NvCvManipArrow::slotToolButtonTextToggled);
    labelButton->setIcon(QIcon(QStringLiteral(":/Label.svg")));
    labelButton->setAutoRaise(true);
    labelButton->setToolTip(tr("Label tool"));
    labelButton->setWhatsThis(tr("Tool for create text labels on the image view"));
    if (toolBar)
        toolBar->addWidget(labelButton);
}

void NvCvManipArrow::setCvEditor(NvCvEditor* view)
{
    // The base sets editor, on which the rest relies. The box belongs to one editor, so it is
    // replaced along with it; without an editor there is no box, and mousePressEvent then ignores
    // presses.
    NvCvPatternManipulator::setCvEditor(view);
    delete inputBox;
    if (!editor)
        return;
    inputBox = new TzGuiInputBox(editor, editor, {});
    connect(inputBox, &TzGuiInputBox::signalEditFinished, this, &NvCvManipArrow::slotEditBoxFinished);
    inputBox->hide();
}

const QCursor& NvCvManipArrow::getCursor() const
{
    return mode == MODE_LABEL ? labelCursor : arrowCursor;
}

void NvCvManipArrow::slotToolButtonToggled(bool)
{
    mode = MODE_ARROW;
}

void NvCvManipArrow::slotToolButtonTextToggled(bool aToggled)
{
    mode = MODE_LABEL;
    if (!aToggled) {
        // A checked tool button is left only by checking another one.
        QSignalBlocker blocker(labelButton);
        // Unblocked, this would emit toggled(true) and run the whole tool change again.
        labelButton->setChecked(true);
        return;
    }
    if (!editor)
        return;
    // While something holds the mouse grab the tool is not changed, so the button goes back to
    // unchecked. Its signals are blocked because toggled(false) would enter this slot again and
    // check it.
    if (editor->getMouseGrabber()) {
        QSignalBlocker blocker(labelButton);
        labelButton->setChecked(false);
        return;
    }
    if (toolBar) {
        const QList<QToolButton*> buttons = toolBar->findChildren<QToolButton*>(QStringLiteral("manipulator button"));
        for (QToolButton* other : buttons) {
            if (other == labelButton)
                continue;
            // Without the blocker the arrow button would emit toggled(false), and
            // slotToolButtonToggled would set the mode back to arrow just after it became label.
            QSignalBlocker blocker(other);
            other->setChecked(false);
        }
    }
    editor->setCurrentTool(this);
    editor->viewport()->setCursor(getCursor());
}

void NvCvManipArrow::makeCurrent()
{
    // Clicks the button instead of setting the tool itself, so that the toggled slots do the work
    // as for a user's click. animateClick releases the button a moment later, so the tool has not
    // changed yet when this returns.
    QToolButton* target = mode == MODE_ARROW ? button.data() : labelButton.data();
    if (target)
        target->animateClick();
}

NvCvObject* NvCvManipArrow::createItem(int)
{
    return new NvCvArrow(this, editor ? editor->getCanvas() : nullptr, kItemName, editor);
}

NvCvArrow* NvCvManipArrow::itemUnderConstruction() const
{
    return static_cast<NvCvArrow*>(newItem);
}

double NvCvManipArrow::zoom() const
{
    // m11 is the horizontal scale of the view, which equals the zoom as long as the view is not
    // rotated.
    return editor ? editor->worldMatrix().m11() : 1.0;
}

QPoint NvCvManipArrow::viewPoint(const QPoint& canvasPoint) const
{
    return editor->mapFromGlobal(editor->getGlobalPos(canvasPoint));
}

void NvCvManipArrow::setItemGeometry(NvCvObject* object, const NvParamKeyframeVector& values, const QPoint& offset)
{
    auto* item = static_cast<NvCvArrow*>(object);
    // Undoes fillGeometry. With a view offset of (100, 50), a stored pos of (130, 90) and ep of
    // (-15, 15), the tip lies at (30, 40) and the label anchor at (15, 55).
    const QPoint tip = valueAt(values, PARAM_POS).toPoint() - offset;
    const QVariant font = valueAt(values, PARAM_FONT);
    item->setFont(font.typeId() == QMetaType::QFont ? font.value<QFont>() : QFont());
    item->setText(valueAt(values, PARAM_TEXT).toString());
    item->setStartPoint(tip + valueAt(values, PARAM_EP).toPoint());
    item->setEndPoint(tip);
    item->setShowMode(valueAt(values, PARAM_SHOW_MODE).toInt());
}

bool NvCvManipArrow::fillGeometry(const NvCvObject* object, NvParamKeyframeVector& vector, const QPoint& offset)
{
    const auto* item = static_cast<const NvCvArrow*>(object);
    const NvKernelObjectDataDescr* descr = descriptor();
    // The chain stops at the first value the descriptor refuses, and the result is then false. The
    // label end is stored relative to the tip, so moving the whole object changes pos alone.
    return descr->setValue(vector, "pos", item->endPoint() + offset) &&
           descr->setValue(vector, "ep", item->anchorPoint() - item->endPoint()) &&
           descr->setValue(vector, "tx", item->getText()) && descr->setValue(vector, "shm", item->getShowMode()) &&
           descr->setValue(vector, "fnt", item->nominalFont());
}

void NvCvManipArrow::dragItem(NvCvObject* object, const QPoint& fixed, const QPoint& pointer, Qt::KeyboardModifiers)
{
    // The label follows the pointer; the tip stays on the press point.
    auto* item = static_cast<NvCvArrow*>(object);
    item->setStartPoint(pointer);
    item->setEndPoint(fixed);
}

NvCvArrow* NvCvManipArrow::findLabelAt(const QPoint& point)
{
    for (NvCvObject* object : std::as_const(objects)) {
        auto* item = static_cast<NvCvArrow*>(object);
        const int showMode = item->getShowMode();
        int part = 0;
        if ((showMode == NvCvArrow::SHOW_LABEL || showMode == NvCvArrow::SHOW_BOTH) &&
            item->isPointOnObject(point, part, 4))
            return item;
    }
    return nullptr;
}

void NvCvManipArrow::mousePressEvent(QMouseEvent* event)
{
    // While the box is open, its text still belongs to a label or to newItem, so no second item
    // may be started. The press stays unaccepted and goes on.
    if (!inputBox || inputBox->isVisible()) {
        event->ignore();
        return;
    }
    const QPoint point = event->position().toPoint();
    NvCvArrow* label = findLabelAt(point);
    if (mode == MODE_LABEL && label) {
        // Left unaccepted, the press goes on to the view, where the box's filter sees it.
        openBoxOnLabel(label);
        event->ignore();
        return;
    }
    // A second press before the release starts over instead of leaving a stray item behind.
    if (newItem)
        abandonNewItem();
    pressPoint = point;
    auto* item = static_cast<NvCvArrow*>(createItem(0));
    newItem = item;
    item->setText(QString());
    item->setFont(toolFont);
    item->setStartPoint(pressPoint);
    item->setEndPoint(pressPoint);
    item->setColor(NvAppSettings::theGridColor);
    QString unit;
    item->setStep(calibrationScale(unit), unit);
    applyWorldMatrix(item);
    if (mode == MODE_ARROW) {
        // Gives a plain click a visible arrow: a press at (100, 100) puts the tip there and the
        // label end at (85, 115). The first mouse move replaces this end with the pointer
        // position.
        item->setStartPoint(pressPoint + kArrowLabelOffset);
        item->setShowMode(NvCvArrow::SHOW_ARROW);
        item->show();
        if (editor->getCurrentObject())
            editor->getCurrentObject()->setActive(false);
        editor->setCurrentTrack(item, false);
        item->setActive(true);
    } else {
        // The new label stays hidden until its text is typed.
        openBoxForNewLabel();
    }
    event->accept();
}

void NvCvManipArrow::openBoxOnLabel(NvCvArrow* label)
{
    labelUnderEdit = label;
    QFont font = label->nominalFont();
    // Zoomed in, the box shows the text at the label's size on the screen.
    if (zoom() > 1.0)
        font.setPointSizeF(label->getNominalFontSize() * zoom());
    inputBox->setFont(font);
    inputBox->setColor(label->getColor());
    inputBox->setText(label->getText());
    inputBox->move(viewPoint(label->labelRect().topLeft()));
    inputBox->show();
}

void NvCvManipArrow::openBoxForNewLabel()
{
    // A copy is scaled, so toolFont keeps its own size for later items. At zoom 2 a 12 point font
    // is shown at 24 points; at zoom 0.5 it stays at 12. labelUnderEdit is not set here, which
    // makes the finished text go to newItem.
    QFont font = toolFont;
    if (zoom() > 1.0)
        font.setPointSizeF(zoom() * toolFont.pointSizeF());
    inputBox->setFont(font);
    inputBox->setColor(NvAppSettings::theGridColor);
    inputBox->setText(QString());
    inputBox->move(viewPoint(pressPoint));
    inputBox->show();
}

void NvCvManipArrow::mouseMoveEvent(QMouseEvent* event)
{
    if (mode != MODE_ARROW) {
        event->ignore();
        return;
    }
    if (newItem)
        dragItem(newItem, pressPoint, event->position().toPoint(), event->modifiers());
    event->accept();
}

void NvCvManipArrow::mouseReleaseEvent(QMouseEvent* event)
{
    // With the box open the release belongs to the click that opened it; storing now would record
    // a label without text.
    if ((inputBox && inputBox->isVisible()) || !newItem) {
        event->ignore();
        return;
    }
    finalizeArrow();
    event->accept();
}

void NvCvManipArrow::finalizeArrow()
{
    NvCvObject* item = newItem;
    if (!item)
        return;
    // Cleared before storing, so that nothing called from storeNewItem takes the item for an
    // unfinished one, and a second call does nothing.
    newItem = nullptr;
    storeNewItem(item, nextIndex(), QString());
}

void NvCvManipArrow::slotEditBoxFinished(const QString& text)
{
    inputBox->hide();
    if (labelUnderEdit) {
        NvCvArrow* label = labelUnderEdit;
        labelUnderEdit = nullptr;
        label->setText(text);
        // Measured after setText, so this is the box of the new text. The anchor moves to its
        // horizontal middle and keeps its y: left 40 and width 60 give x = 70.
        const QRect box = label->labelRect();
        label->setStartPoint(QPoint(box.left() + box.width() / 2, label->anchorPoint().y()));
        repaintCanvas();
        storeChange(label);
        return;
    }
    NvCvArrow* item = itemUnderConstruction();
    if (!item)
        return;
    // A label of nothing but white space leaves no trace.
    if (text.trimmed().isEmpty()) {
        abandonNewItem();
        return;
    }
    item->setText(text);
    // The label covers the place where it was typed: the box's top-left corner was the press.
    const QRect typed = inputBox->getTextRect();
    const double m = zoom();
    // The box is measured in screen pixels, so its size is divided by the zoom. The anchor is the
    // middle of the text's bottom edge: a press at (100, 100) and text of 80 x 20 at zoom 2 give
    // (120, 110), and the hidden tip lands at (120, 120).
    const QPoint anchor = pressPoint + QPoint(int(typed.width() * 0.5 / m), int(typed.height() / m));
    item->setStartPoint(anchor);
    item->setEndPoint(anchor + kLabelTipOffset);
    item->setShowMode(NvCvArrow::SHOW_LABEL);
    if (editor->getCurrentObject())
        editor->getCurrentObject()->setActive(false);
    editor->setCurrentTrack(item, false);
    item->setActive(true);
    item->show();
    finalizeArrow();
}

void NvCvManipArrow::dropEdit()
{
    labelUnderEdit = nullptr;
    if (inputBox && inputBox->isVisible())
        inputBox->hide();
}

void NvCvManipArrow::abandonNewItem()
{
    // The box of a new label has nothing left to edit.
    if (!labelUnderEdit)
        dropEdit();
    NvCvPatternManipulator::abandonNewItem();
}

void NvCvManipArrow::removeCvObject(NvCvObject* object)
{
    // The null test counts: without a label under edit, a null object would compare equal and
    // close the box of a new label. The edit ends before the base removes the object.
    if (object && object == labelUnderEdit)
        dropEdit();
    NvCvPatternManipulator::removeCvObject(object);
}

void NvCvManipArrow::slotObjectRemovedInKernel(int aType, int aIdx)
{
    // An unknown index looks up as null, so labelUnderEdit is tested first; otherwise the two
    // nulls would match. The lookup comes before the base handles the removal, while the table
    // still holds the item.
    if (!busy && aType == typeId && labelUnderEdit && objects.value(aIdx, nullptr) == labelUnderEdit)
        dropEdit();
    NvCvPatternManipulator::slotObjectRemovedInKernel(aType, aIdx);
}

void NvCvManipArrow::storeChange(NvCvArrow* item)
{
    const int index = getObjectIdx(item);
    const NvKernelObjectData* data = kernelData->getObject(typeId, index);
    const NvKernelObjectDataDescr* descr = descriptor();
    if (index < 0 || !data || !descr)
        return;
    NvParamKeyframeVector vector = descr->createKeyframeVector();
    descr->setValue(vector, "col", item->getColor());
    fillGeometry(item, vector, viewOffset());
    // An animated object keeps the edit as a keyframe at the frame on show.
    if (data->animated)
        vector.setFrameNumber(qint64(kernelData->currentFrame));
    pushOwn(new CmdChangeObject(typeId, index, vector, false));
    repaintCanvas();
}

void NvCvManipArrow::keyPressEvent(QKeyEvent* event)
{
    if (event->modifiers() == Qt::AltModifier || event->modifiers() == Qt::ControlModifier) {
        event->accept();
        return;
    }
    if (event->key() != Qt::Key_Delete || !editor)
        return;
    NvCvObject* current = editor->getCurrentObject();
    // Several selected objects are deleted together, in one step, when the key is released; so is
    // an arrow while another tool is current, whose release would otherwise be a second step.
    if (!current || current->rtti() != TYPE_ARROW || getObjectIdx(current) < 0 || editor->getSelection().size() > 1 ||
        editor->getCurrentTool() != this)
        return;
    removeCvObject(current);
    event->accept();
}

void NvCvManipArrow::keyReleaseEvent(QKeyEvent* event)
{
    // The press deleted the selection already; nothing is left for a second step.
    if (event->key() == Qt::Key_Delete && event->modifiers() == Qt::NoModifier && editor &&
        editor->getSelection().isEmpty()) {
        event->accept();
        return;
    }
    NvCvPatternManipulator::keyReleaseEvent(event);
}

void NvCvManipArrow::editCvObject(NvCvObject* object, QPoint point)
{
    if (!object || object->rtti() != TYPE_ARROW)
        return;
    auto* item = static_cast<NvCvArrow*>(object);
    TzGuiArrowProperties dialog(editor, nullptr, false, {});
    dialog.move(point);
    dialog.theTeLabelText->setPlainText(item->getText());
    dialog.setFont(item->nominalFont());
    const int showMode = item->getShowMode();
    if (showMode == NvCvArrow::SHOW_LABEL)
        dialog.theRbLabel->setChecked(true);
    else if (showMode == NvCvArrow::SHOW_BOTH)
        dialog.theRbBoth->setChecked(true);
    else if (showMode == NvCvArrow::SHOW_ARROW)
        dialog.theRbArrow->setChecked(true);
    if (dialog.exec() != QDialog::Accepted)
        return;
    // The chosen font also becomes the font of items made afterwards.
    toolFont = dialog.font;
    item->setFont(dialog.font);
    const QString text = dialog.theTeLabelText->toPlainText();
    // Text of nothing but white space becomes a default word, so that the label still has
    // something to show.
    item->setText(text.trimmed().isEmpty() ? tr("Text") : text);
    if (dialog.theRbBoth->isChecked())
        item->setShowMode(NvCvArrow::SHOW_BOTH);
    else if (dialog.theRbLabel->isChecked())
        item->setShowMode(NvCvArrow::SHOW_LABEL);
    else if (dialog.theRbArrow->isChecked())
        item->setShowMode(NvCvArrow::SHOW_ARROW);
    storeChange(item);
}
