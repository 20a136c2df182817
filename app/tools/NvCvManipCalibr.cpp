/*
 * Runs a list of named calibrations and draws a grid, a ruler and a sight over the canvas. User
 * actions change the list themselves and push undo commands with busy set or through pushOwn; the
 * kernel handlers return while busy, so they update the list just for changes made elsewhere, such
 * as an undo. Both ways meet in activateCalibration, which reads the list's current entry and
 * hands the grid and the ruler their step. In draw mode the tool takes the mouse, and the length
 * entered for a drawn line sets the calibration's frame width.
 */
#include "NvCvManipCalibr.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGraphicsLineItem>
#include <QGraphicsScene>
#include <QLineEdit>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPixmap>
#include <QToolBar>
#include <QToolButton>
#include <QUndoStack>

#include <cmath>

#include "NvAppSettings.h"
#include "NvCalibrationCommands.h"
#include "NvCvCalibObjects.h"
#include "NvCvEditor.h"
#include "NvTZKernelData.h"
#include "NvTZSignalCenter.h"
#include "QtColorPicker.h"
#include "TzGuiCalibrationDialogs.h"
#include "TzGuiCalibrationTool.h"

namespace {
const int GRID_FLAGS = 1060;
const int RULER_FLAGS = 1029;
const int ITEM_FLAGS = 1028;
// The list holds "None" and at most this many calibrations made with New.
const int MAX_NEW_ENTRIES = 19;
// Calibrations that arrive through the kernel count against this smaller limit.
const int MAX_KERNEL_ENTRIES = 9;
// Indexed by the action ids of getCustomActions, so the two must keep the same order and length.
const int GRID_SIZES[] = {1, 5, 10, 100};
} // namespace

NvCvManipCalibr::NvCvManipCalibr(QToolBar* bar, QObject* parent)
    : NvCvManipulator(parent), theCalibTool(nullptr), theCalibCursor(QPixmap(QStringLiteral(":/CalCursor.png")), 7, 23),
      theSolidLine(nullptr), theDottedLine(nullptr), theDrawing(false), theGrid(nullptr), theRuler(nullptr),
      theSight(nullptr), theZoom(1.0), theRenaming(false), theRenamedIndex(-1), theColor(NvAppSettings::theGridColor)
{
    // The calibration tool works through its tool-bar controls and has no tool button.
    setObjectName(QStringLiteral("NvCvManipCalibr"));
    toolBar = bar;
    theCalibTool = new TzGuiCalibrationTool(bar);
    theCalibTool->theCpColor->setCurrentColor(theColor);
    // activated reports a choice by the user and not setCurrentIndex, so code here that moves the
    // list calls activateCalibration itself.
    connect(theCalibTool->theCbCalibrations, qOverload<int>(&QComboBox::activated), this,
            &NvCvManipCalibr::slotCalibrationActivated);
    connect(theCalibTool->theTbDrawCalibr, &QToolButton::toggled, this, &NvCvManipCalibr::slotCalibrButtonToggled);
    connect(theCalibTool->theTbNew, &QToolButton::clicked, this, &NvCvManipCalibr::slotNewCalibration);
    connect(theCalibTool->theTbDelete, &QToolButton::clicked, this, &NvCvManipCalibr::slotDeleteCalibration);
    connect(theCalibTool->theTbRename, &QToolButton::clicked, this, &NvCvManipCalibr::slotRenameCalibration);
    connect(theCalibTool->theChBShowGrid, &QCheckBox::toggled, this, &NvCvManipCalibr::slotShowGrid);
    connect(theCalibTool->theChBShowRuler, &QCheckBox::toggled, this, &NvCvManipCalibr::slotShowRuler);
    connect(theCalibTool->theChBShowSight, &QCheckBox::toggled, this, &NvCvManipCalibr::slotShowSight);
    connect(theCalibTool->theCpColor, &QtColorPicker::colorChanged, this,
            &NvCvManipCalibr::slotColorPickerColorSelected);
}

// The kernel's calibrations are written to the settings here, so kernelData has to outlive the
// tool.
NvCvManipCalibr::~NvCvManipCalibr()
{
    deleteLines();
    NvAppSettings::setCalibrations(kernelData->calibrations);
    getAppSettings()->writeSettings();
}

void NvCvManipCalibr::setUndoStack(QUndoStack* stack)
{
    NvCvManipulator::setUndoStack(stack);
    connect(signalCenter, &NvTZSignalCenter::signalCalibrationCreated, this,
            &NvCvManipCalibr::slotCalibrationCreatedInKernel, Qt::UniqueConnection);
    connect(signalCenter, &NvTZSignalCenter::signalCalibrationRemoved, this,
            &NvCvManipCalibr::slotCalibrationRemovedInKernel, Qt::UniqueConnection);
    connect(signalCenter, &NvTZSignalCenter::signalCalibrationChanged, this,
            &NvCvManipCalibr::slotCalibrationChangedInKernel, Qt::UniqueConnection);
    connect(signalCenter, &NvTZSignalCenter::signalCalibrationCurrent, this,
            &NvCvManipCalibr::slotCalibrationCurrentInKernel, Qt::UniqueConnection);
    connect(signalCenter, &NvTZSignalCenter::signalCalibrationRenamed, this,
            &NvCvManipCalibr::slotCalibrationRenamedInKernel, Qt::UniqueConnection);
    connect(signalCenter, &NvTZSignalCenter::signalMediaLoaded, this, &NvCvManipCalibr::slotMediaLoadedInKernel,
            Qt::UniqueConnection);

    QComboBox* list = theCalibTool->theCbCalibrations;
    // Entry 0 stands for no calibration, and the index tests in the other methods rely on it;
    // calibration names start at index 1.
    list->insertItem(0, tr("None"));
    const QMap<QString, NvCalibData> stored = storedCalibrations();
    for (auto it = stored.constBegin(); it != stored.constEnd(); ++it) {
        list->addItem(it.key());
        // pushOwn makes slotCalibrationCreatedInKernel skip the echo, which would list the name a
        // second time.
        pushOwn(new CmdCreateCalibration(it.key(), it.value()));
    }
}

int NvCvManipCalibr::getCvObjectFlags(NvCvObject* object)
{
    if (!object)
        return FLAG_SET_COLOR;
    if (object == theGrid)
        return GRID_FLAGS;
    if (object == theRuler)
        return RULER_FLAGS;
    return ITEM_FLAGS;
}

QList<QPair<QString, int>> NvCvManipCalibr::getCustomActions()
{
    return {{tr("Grid x 1"), 0}, {tr("Grid x 5"), 1}, {tr("Grid x 10"), 2}, {tr("Grid x 100"), 3}};
}

// The view must not be null. Until this has run the three items are null, which is why several
// methods test them first.
void NvCvManipCalibr::setCvEditor(NvCvEditor* view)
{
    NvCvManipulator::setCvEditor(view);
    QGraphicsScene* canvas = view->getCanvas();
    theGrid = new NvCvCalibGrid(this, canvas, QStringLiteral("Grid"), view);
    theRuler = new NvCvCalibRuler(this, canvas, QStringLiteral("CalibRuler"), view);
    theSight = new NvCvCalibSight(this, canvas, QStringLiteral("Sight"), view);
    theGrid->setColor(theColor);
    theGrid->setPenStyle(Qt::DotLine);
    // The negative values stack the grid, then the ruler, then the sight, below canvas objects of
    // the default depth 0.
    theGrid->setZValue(-99);
    theSight->setColor(theColor);
    theSight->setZValue(-97);
    theRuler->setColor(theColor);
    theRuler->setZValue(-98);

    theCalibTool->theCbCalibrations->setCurrentIndex(0);
    activateCalibration(0);
    // An empty name tells the kernel that no calibration is current.
    pushOwn(new CmdCurrentCalibration(QString()));
    connect(view, &NvCvEditor::signalCurrentObjectChanged, this, &NvCvManipCalibr::slotCurrentObjectChanged);
    if (canvas)
        connect(canvas, &QGraphicsScene::sceneRectChanged, this, &NvCvManipCalibr::slotResetObjectsPos);
}

bool NvCvManipCalibr::isCalibrationItem(const NvCvObject* object) const
{
    return object && (object == theGrid || object == theRuler || object == theSight);
}

// Compares exactly, letter case included, and returns -1 for a name that is not listed.
int NvCvManipCalibr::entryOf(const QString& name) const
{
    const QComboBox* list = theCalibTool->theCbCalibrations;
    for (int i = 0; i < list->count(); ++i) {
        if (list->itemText(i) == name)
            return i;
    }
    return -1;
}

// The line edit exists only while the list is editable, so this has to run before
// setEditable(false), which deletes it. The list itself stays editable until activateCalibration
// turns that off.
void NvCvManipCalibr::endRename()
{
    QComboBox* list = theCalibTool->theCbCalibrations;
    if (list->lineEdit())
        disconnect(list->lineEdit(), &QLineEdit::returnPressed, this, &NvCvManipCalibr::slotCalibrationItemRenamed);
    theRenaming = false;
}

// Set the list's current entry before the call: index serves only the rename check, while the name
// and the buttons follow the list's own current entry.
void NvCvManipCalibr::activateCalibration(int index)
{
    if (theRenaming && index == theRenamedIndex) {
        theRenaming = false;
        return;
    }
    QComboBox* list = theCalibTool->theCbCalibrations;
    // Moving to another entry during a rename abandons the rename.
    if (list->isEditable()) {
        endRename();
        list->setEditable(false);
    }
    const bool calibration = list->currentIndex() != 0;
    theCalibTool->theTbDelete->setEnabled(calibration);
    theCalibTool->theTbRename->setEnabled(calibration);
    theCalibTool->theTbDrawCalibr->setEnabled(calibration);
    theCalibTool->theChBShowGrid->setEnabled(calibration);

    const QString name = list->currentText();
    const NvCalibData data = kernelData->calibrations.value(name, NvCalibData());
    const double width = kernelData->getCurrentImageSize().width();
    // Canvas pixels per unit: an image 1920 wide at zoom 1 with a frame width of 96 gives a step
    // of 20. A frame width of 0.01 or less counts as not yet calibrated and gives 0, which also
    // avoids a division by zero.
    const double step = data.frameWidth > 0.01 ? width * theZoom / data.frameWidth : 0.0;
    if (theGrid) {
        theGrid->setStep(step);
        theGrid->setOffset(0, 0);
    }
    if (theRuler)
        theRuler->setStep(step, data.unit);
    theCurrentName = name;
    repaintCanvas();
}

void NvCvManipCalibr::slotCalibrationActivated(int anIndex)
{
    // The list activates the entry under rename itself when Return puts the new text into it.
    if (theRenaming && anIndex == theRenamedIndex)
        return;
    // The name stays empty for entry 0, whose text is a translated label and no calibration name.
    const QString name = anIndex > 0 ? theCalibTool->theCbCalibrations->itemText(anIndex) : QString();
    busy = true;
    activateCalibration(anIndex);
    busy = false;
    pushOwn(new CmdCurrentCalibration(name));
}

void NvCvManipCalibr::slotNewCalibration()
{
    QString name = tr("New calibration1");
    // Counts up until a name is free: with the names ending in 1 and 2 taken, the new one ends in
    // 3.
    for (int n = 2; kernelData->calibrations.contains(name); ++n)
        name = tr("New calibration") + QString::number(n);
    if (!undoStack)
        return;
    QComboBox* list = theCalibTool->theCbCalibrations;
    // busy is set by hand instead of using pushOwn, because the pushes belong to one macro and the
    // list changes lie between them.
    busy = true;
    undoStack->beginMacro(tr("Create calibration"));
    // The calibration must reach the kernel before activateCalibration looks it up there. Its zero
    // frame width gives a step of 0 until a line is measured.
    undoStack->push(new CmdCreateCalibration(name, NvCalibData{0.0, QStringLiteral("pix"), 0.0}));
    list->addItem(name);
    list->setCurrentIndex(list->count() - 1);
    list->setFocus();
    // None counts as an entry, so the nineteenth calibration brings the count to 20 and disables
    // New.
    if (list->count() > MAX_NEW_ENTRIES)
        theCalibTool->theTbNew->setEnabled(false);
    activateCalibration(list->currentIndex());
    undoStack->push(new CmdCurrentCalibration(name));
    undoStack->endMacro();
    busy = false;
}

void NvCvManipCalibr::slotDeleteCalibration()
{
    QComboBox* list = theCalibTool->theCbCalibrations;
    const int index = list->currentIndex();
    if (index <= 0 || !undoStack)
        return;
    const QString name = list->itemText(index);
    busy = true;
    // Moving to None first keeps the list from making a neighbour current when the entry goes.
    list->setCurrentIndex(0);
    activateCalibration(0);
    undoStack->beginMacro(tr("Remove calibration"));
    // An undo runs these backwards, so the calibration exists again before it is made current.
    undoStack->push(new CmdCurrentCalibration(QString()));
    undoStack->push(new CmdRemoveCalibration(name));
    list->removeItem(index);
    undoStack->endMacro();
    busy = false;
    if (list->count() <= MAX_KERNEL_ENTRIES)
        theCalibTool->theTbNew->setEnabled(true);
}

// Starts the rename, which slotCalibrationItemRenamed finishes. theCurrentName keeps the old name,
// needed to restore the entry or to tell the kernel which calibration is renamed.
void NvCvManipCalibr::slotRenameCalibration()
{
    QComboBox* list = theCalibTool->theCbCalibrations;
    if (list->currentIndex() <= 0)
        return;
    list->setEditable(true);
    theCurrentName = list->currentText();
    list->setEditText(theCurrentName);
    // Queued, so that it runs after the list's own handling of Return, which selects an entry of
    // the same name (letter case ignored) or puts the edited text into the current entry.
    connect(list->lineEdit(), &QLineEdit::returnPressed, this, &NvCvManipCalibr::slotCalibrationItemRenamed,
            Qt::ConnectionType(Qt::QueuedConnection | Qt::UniqueConnection));
    list->lineEdit()->setFocus();
    theRenaming = true;
    theRenamedIndex = list->currentIndex();
}

void NvCvManipCalibr::slotCalibrationItemRenamed()
{
    // Return may have selected a different entry, and activateCalibration has then already ended
    // the rename. The queued call still arrives and stops here.
    if (!theRenaming)
        return;
    QComboBox* list = theCalibTool->theCbCalibrations;
    endRename();
    const QString newName = list->itemText(list->currentIndex());
    if (!isStorableText(newName)) {
        // The list already holds the rejected text, so both the entry and its edit field are put
        // back.
        list->setItemText(list->currentIndex(), theCurrentName);
        list->setEditText(theCurrentName);
        QMessageBox::warning(editor, tr("Rename calibration"),
                             tr("A calibration name may not be empty or contain \"/\" or \";\"."));
        return;
    }
    if (newName == theCurrentName)
        return;
    pushOwn(new CmdRenameCalibration(theCurrentName, newName));
    theCurrentName = newName;
}

// The calibration line

void NvCvManipCalibr::slotCalibrButtonToggled(bool aToggled)
{
    if (!editor)
        return;
    // Also reached from mouseReleaseEvent, which unchecks the button when a line is finished; the
    // other branch then restores the cursor and gives the mouse back.
    theDrawing = aToggled;
    if (aToggled) {
        theSavedCursor = editor->viewport()->cursor();
        editor->viewport()->setCursor(theCalibCursor);
        editor->setMouseGrabber(this, true);
    } else {
        deleteLines();
        editor->viewport()->setCursor(theSavedCursor);
        editor->setMouseGrabber(this, false);
    }
}

// Clearing the pointers makes repeated calls harmless. mouseReleaseEvent relies on that, as
// unchecking the button leads here a second time.
void NvCvManipCalibr::deleteLines()
{
    // The scene owns the lines; when it is gone, so are they.
    if (editor && editor->getCanvas()) {
        delete theSolidLine;
        delete theDottedLine;
    }
    theSolidLine = nullptr;
    theDottedLine = nullptr;
}

void NvCvManipCalibr::mousePressEvent(QMouseEvent* event)
{
    if (!theDrawing || !editor || !editor->getCanvas()) {
        event->ignore();
        return;
    }
    // Drops a line left by an earlier press that had no release.
    deleteLines();
    theLineStart = event->position().toPoint();
    const QLineF line(theLineStart, theLineStart);
    theSolidLine = new QGraphicsLineItem(line);
    theSolidLine->setPen(QPen(QColor("white")));
    theSolidLine->setZValue(200);
    theDottedLine = new QGraphicsLineItem(line);
    theDottedLine->setPen(QPen(QBrush(QColor("blue")), 1.0, Qt::DotLine, Qt::SquareCap, Qt::BevelJoin));
    theDottedLine->setZValue(201);
    editor->getCanvas()->addItem(theSolidLine);
    editor->getCanvas()->addItem(theDottedLine);
    event->accept();
}

void NvCvManipCalibr::mouseMoveEvent(QMouseEvent* event)
{
    if (!theDrawing) {
        event->ignore();
        return;
    }
    if (theSolidLine) {
        const QLineF line(theLineStart, event->position().toPoint());
        theSolidLine->setLine(line);
        theDottedLine->setLine(line);
    }
    // Accepted without a line too, so moves made before a press stay with the tool while drawing.
    event->accept();
}

void NvCvManipCalibr::mouseReleaseEvent(QMouseEvent* event)
{
    if (!theDrawing || !theSolidLine) {
        event->ignore();
        return;
    }
    event->accept();
    const QPoint end = event->position().toPoint();
    const int dx = end.x() - theLineStart.x();
    const int dy = end.y() - theLineStart.y();
    // Squaring as double avoids integer overflow. A dx of 120 and a dy of 160 give a length of
    // 200.
    const double length = std::sqrt(double(dx) * dx + double(dy) * dy);
    const QString current = kernelData->currentCalibration;
    // A line without length cannot say how long a pixel is.
    if (!current.isEmpty() && kernelData->calibrations.contains(current) && length > 0.0) {
        NvCalibData data = kernelData->calibrations.value(current);
        const double width = kernelData->getCurrentImageSize().width();
        TzGuiCalibrator dialog(editor);
        dialog.setUnit(data.unit);
        const double perPixel = data.frameWidth > 0.01 ? data.frameWidth / width : 1.0;
        dialog.theLeLength->setText(QString::number(perPixel * length, 'g', 6));
        if (dialog.exec() == QDialog::Accepted) {
            // The frame width is the real width of the whole image in the chosen unit. A line of
            // 200 pixels entered as 50, at zoom 2 on an image 1920 wide, gives 50 / 200 * 2 * 1920
            // = 960. activateCalibration turns that into a step of 1920 * 2 / 960 = 4 pixels per
            // unit, so the 200 pixels measure 50 units again.
            data.frameWidth = dialog.length() / length * theZoom * width;
            data.unit = dialog.theCbUnit->currentText();
            pushOwn(new CmdChangeCalibration(theCalibTool->theCbCalibrations->currentText(), data));
            // pushOwn silences slotCalibrationChangedInKernel, so the new step is applied here.
            activateCalibration(theCalibTool->theCbCalibrations->currentIndex());
        }
    }
    deleteLines();
    repaintCanvas();
    // Unchecking ends draw mode through slotCalibrButtonToggled, also after a click without
    // length.
    theCalibTool->theTbDrawCalibr->setChecked(false);
}

// Objects

void NvCvManipCalibr::removeCvObject(NvCvObject* object)
{
    // The calibration items cannot be removed: the base only hides objects of the tool's type,
    // and the tool has none.
    showCvObject(object, false);
}

// The three items share one colour, which also goes to the settings as the start colour of the
// next tool. The items must exist; callers check for them or for the editor first.
void NvCvManipCalibr::setItemsColor(const QColor& color)
{
    theColor = color;
    theGrid->setColor(color);
    theRuler->setColor(color);
    theSight->setColor(color);
    NvAppSettings::theGridColor = color;
}

// No command is pushed, so a colour change of these items cannot be undone.
void NvCvManipCalibr::setColorCvObject(NvCvObject* object, QColor color)
{
    if (!isCalibrationItem(object))
        return;
    setItemsColor(color);
    repaintCanvas();
}

void NvCvManipCalibr::editCvObject(NvCvObject* object, QPoint globalPos)
{
    if (object == theGrid) {
        TzGuiGridProperties dialog(editor);
        dialog.move(globalPos);
        dialog.setGridSize(theGrid->getGridSize());
        if (dialog.exec() == QDialog::Accepted)
            theGrid->setGridSize(dialog.gridSize());
    } else if (object == theRuler) {
        TzGuiRulerProperties dialog(editor);
        dialog.move(globalPos);
        dialog.theChBMarks->setChecked(theRuler->getDrawMarks());
        if (dialog.exec() == QDialog::Accepted)
            theRuler->setDrawMarks(dialog.theChBMarks->isChecked());
    } else {
        return;
    }
    repaintCanvas();
}

void NvCvManipCalibr::actionOnCvObject(NvCvObject* object, QPoint, int actionId)
{
    if (object != theGrid || actionId < 0 || actionId > 3)
        return;
    theGrid->setGridSize(GRID_SIZES[actionId]);
    repaintCanvas();
}

// Show, position and colour

void NvCvManipCalibr::slotShowGrid(bool aShow)
{
    if (theGrid)
        theGrid->setVisible(aShow);
    repaintCanvas();
}

void NvCvManipCalibr::slotShowRuler(bool aShow)
{
    if (theRuler)
        theRuler->setVisible(aShow);
    repaintCanvas();
}

void NvCvManipCalibr::slotShowSight(bool aShow)
{
    if (theSight)
        theSight->setVisible(aShow);
    repaintCanvas();
}

void NvCvManipCalibr::slotResetObjectsPos()
{
    // The items are created together, so testing one answers for the three.
    if (!theGrid)
        return;
    theGrid->setOffset(0, 0);
    theRuler->resetPosition();
    // Takes the sight's outline again, for the canvas's new size.
    theSight->setStep(theSight->step, theSight->unit);
    repaintCanvas();
}

void NvCvManipCalibr::slotCurrentObjectChanged(NvCvObject* anObject)
{
    // Without the blocker the picker would report the new colour as a choice, and
    // slotColorPickerColorSelected would recolour the selected objects.
    QSignalBlocker blocker(theCalibTool->theCpColor);
    theCalibTool->theCpColor->setCurrentColor(anObject ? anObject->getColor() : NvAppSettings::theGridColor);
}

void NvCvManipCalibr::slotColorPickerColorSelected(const QColor& aColor)
{
    if (!aColor.isValid() || !editor)
        return;
    const QList<NvCvObject*> selection = editor->getSelection();
    const NvCvObject* current = editor->getCurrentObject();
    // With nothing selected the choice goes to the calibration items. Selected objects are
    // coloured further down by their own tools, grouped into one undo step.
    if (selection.isEmpty() || current == theGrid || current == theRuler)
        setItemsColor(aColor);
    NvAppSettings::theGridColor = aColor;
    if (!selection.isEmpty() && undoStack) {
        undoStack->beginMacro(tr("Change objects color"));
        for (NvCvObject* object : selection) {
            if (object->manipulator)
                object->manipulator->setColorCvObject(object, aColor);
        }
        undoStack->endMacro();
    }
    repaintCanvas();
}

// Kernel handlers

void NvCvManipCalibr::slotCalibrationCreatedInKernel(const QString& aName, const NvCalibData&)
{
    if (busy)
        return;
    QComboBox* list = theCalibTool->theCbCalibrations;
    list->addItem(aName);
    // None and nine calibrations make ten entries, which disables New.
    if (list->count() > MAX_KERNEL_ENTRIES)
        theCalibTool->theTbNew->setEnabled(false);
}

void NvCvManipCalibr::slotCalibrationRemovedInKernel(const QString& aName)
{
    if (busy)
        return;
    QComboBox* list = theCalibTool->theCbCalibrations;
    const int index = entryOf(aName);
    if (index < 0)
        return;
    // The entry is left before it is removed; setCurrentIndex alone would not update the buttons,
    // the grid and the ruler.
    if (index == list->currentIndex()) {
        list->setCurrentIndex(0);
        activateCalibration(0);
    }
    list->removeItem(index);
    if (list->count() <= MAX_KERNEL_ENTRIES)
        theCalibTool->theTbNew->setEnabled(true);
}

void NvCvManipCalibr::slotCalibrationRenamedInKernel(const QString& anOldName, const QString& aNewName)
{
    if (busy)
        return;
    const int index = entryOf(anOldName);
    if (index < 0)
        return;
    theCalibTool->theCbCalibrations->setItemText(index, aNewName);
    // slotCalibrationItemRenamed takes theCurrentName as the old name, so it has to follow the
    // kernel.
    if (theCurrentName == anOldName)
        theCurrentName = aNewName;
}

void NvCvManipCalibr::slotCalibrationCurrentInKernel(const QString& aName, const NvCalibData&)
{
    if (busy)
        return;
    // An empty name means entry 0; a name that is not listed is ignored.
    const int index = aName.isEmpty() ? 0 : entryOf(aName);
    if (index < 0)
        return;
    theCalibTool->theCbCalibrations->setCurrentIndex(index);
    activateCalibration(index);
}

void NvCvManipCalibr::slotCalibrationChangedInKernel(const QString& aName, const NvCalibData&)
{
    if (busy)
        return;
    const int index = entryOf(aName);
    // Only the entry on show needs its step again; the others read the kernel's data when they are
    // activated.
    if (index > 0 && index == theCalibTool->theCbCalibrations->currentIndex())
        activateCalibration(index);
}

void NvCvManipCalibr::slotMediaLoadedInKernel()
{
    if (busy)
        return;
    // The step depends on the image width and the zoom, so newly loaded media calls for a new one
    // even if the calibration stays the same.
    theZoom = kernelData->zoom;
    activateCalibration(theCalibTool->theCbCalibrations->currentIndex());
}
