#ifndef NVCVMANIPCALIBR_H
#define NVCVMANIPCALIBR_H

#include <QColor>
#include <QCursor>
#include <QPoint>
#include <QPointer>

#include "NvCalibData.h"
#include "NvCvManipulator.h"

class NvCvCalibGrid;
class NvCvCalibRuler;
class NvCvCalibSight;
class QGraphicsLineItem;
class TzGuiCalibrationTool;

// The calibration tool: makes, names, selects and deletes the calibrations (named image widths
// in a length unit) through the kernel's undo commands, sets a calibration's value from a line
// drawn on the image, and shows the current one with the calibration grid, scale bar and sight.
// Its controls live in the calibration tool bar; it has no tool button of its own and owns no
// object type. The calibrations are stored in the settings when the tool goes.
//
// GUI thread only.
class NvCvManipCalibr : public NvCvManipulator
{
    Q_OBJECT

public:
    NvCvManipCalibr(QToolBar* toolBar, QObject* parent);
    ~NvCvManipCalibr() override;

    void setUndoStack(QUndoStack* stack) override;
    int getCvObjectFlags(NvCvObject* object) override;
    QList<QPair<QString, int>> getCustomActions() override;
    void setCvEditor(NvCvEditor* view) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void removeCvObject(NvCvObject* object) override;
    void setColorCvObject(NvCvObject* object, QColor color) override;
    void editCvObject(NvCvObject* object, QPoint globalPos) override;
    void actionOnCvObject(NvCvObject* object, QPoint globalPos, int actionId) override;
    const QCursor& getCursor() const override { return theCalibCursor; }

    TzGuiCalibrationTool* controls() const { return theCalibTool; }
    NvCvCalibGrid* grid() const { return theGrid; }
    NvCvCalibRuler* ruler() const { return theRuler; }
    NvCvCalibSight* sight() const { return theSight; }

    // The calibrations of the settings' stored string that can be used; the others are logged
    // and left out.
    static QMap<QString, NvCalibData> storedCalibrations();
    // The same choice over calibrations already read from the stored string.
    static QMap<QString, NvCalibData> usableCalibrations(const QMap<QString, NvCalibData>& stored);

public Q_SLOTS:
    void slotResetObjectsPos();
    void slotCalibrButtonToggled(bool aToggled);
    void slotShowGrid(bool aShow);
    void slotShowRuler(bool aShow);
    void slotShowSight(bool aShow);
    void slotCalibrationActivated(int anIndex);
    void slotNewCalibration();
    void slotDeleteCalibration();
    void slotRenameCalibration();
    void slotCalibrationItemRenamed();
    void slotColorPickerColorSelected(const QColor& aColor);
    void slotCurrentObjectChanged(NvCvObject* anObject);
    void slotCalibrationCreatedInKernel(const QString& aName, const NvCalibData& aData);
    void slotCalibrationRemovedInKernel(const QString& aName);
    void slotCalibrationChangedInKernel(const QString& aName, const NvCalibData& aData) override;
    void slotCalibrationRenamedInKernel(const QString& anOldName, const QString& aNewName);
    void slotCalibrationCurrentInKernel(const QString& aName, const NvCalibData& aData);
    void slotMediaLoadedInKernel();

private:
    void activateCalibration(int index);
    bool isCalibrationItem(const NvCvObject* object) const;
    void setItemsColor(const QColor& color);
    // The entry whose text is exactly the name, -1 for none.
    int entryOf(const QString& name) const;
    void deleteLines();
    void endRename();
    // Whether a calibration may carry the name: not empty, and free of the separators of the
    // stored calibration string.
    static bool isStorableText(const QString& text);

    TzGuiCalibrationTool* theCalibTool;
    QCursor theCalibCursor;
    QCursor theSavedCursor;
    QPoint theLineStart;
    QGraphicsLineItem* theSolidLine;
    QGraphicsLineItem* theDottedLine;
    bool theDrawing;
    NvCvCalibGrid* theGrid;
    NvCvCalibRuler* theRuler;
    NvCvCalibSight* theSight;
    double theZoom;
    QString theCurrentName;
    bool theRenaming;
    int theRenamedIndex;
    QColor theColor;
};

#endif
