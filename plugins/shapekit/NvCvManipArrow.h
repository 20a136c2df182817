#ifndef NVCVMANIPARROW_H
#define NVCVMANIPARROW_H

#include <QCursor>
#include <QFont>
#include <QPointer>

#include "NvCvPatternManipulator.h"
#include "TzGuiInputBox.h"

class NvCvArrow;
class QToolButton;

// The arrow and label tool: in arrow mode a click or a drag makes an arrow whose tip stays on the
// press point; in label mode a click opens a text box over the canvas, and the typed text becomes
// a label. Labels are edited in place in label mode, and text, font and what an item shows in the
// properties dialog. The arrow button is the base's tool button; the label button is the second.
// GUI thread only.
class NvCvManipArrow : public NvCvPatternManipulator
{
    Q_OBJECT

public:
    explicit NvCvManipArrow(QObject* parent);
    ~NvCvManipArrow() override;

    void initManipulator(QToolBar* bar) override;
    void setCvEditor(NvCvEditor* view) override;
    void makeCurrent() override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void removeCvObject(NvCvObject* object) override;
    void editCvObject(NvCvObject* object, QPoint point) override;
    const QCursor& getCursor() const override;

    // The first labelled item of the table, in index order, hit at `point`.
    NvCvArrow* findLabelAt(const QPoint& point);
    // Stores the item under construction as a new object.
    void finalizeArrow();

    // 1 arrow mode, 2 label mode, 0 before a button was first checked.
    int getMode() const { return mode; }
    QToolButton* getLabelButton() const { return labelButton; }
    TzGuiInputBox* getInputBox() const { return inputBox; }
    const QFont& getToolFont() const { return toolFont; }

public Q_SLOTS:
    void slotObjectRemovedInKernel(int aType, int aIdx) override;
    void slotToolButtonToggled(bool aToggled);
    void slotToolButtonTextToggled(bool aToggled);
    void slotEditBoxFinished(const QString& text);

protected:
    NvCvObject* createItem(int index) override;
    void setItemGeometry(NvCvObject* item, const NvParamKeyframeVector& values, const QPoint& offset) override;
    bool fillGeometry(const NvCvObject* item, NvParamKeyframeVector& vector, const QPoint& offset) override;
    void dragItem(NvCvObject* item, const QPoint& fixed, const QPoint& pointer,
                  Qt::KeyboardModifiers modifiers) override;
    // The tool measures nothing.
    QVariant measureItem(int, const NvCvObject*, double, QString&) override { return QVariant(); }
    QVariant measureData(int, const NvParamKeyframeVector&, double, QString&) override { return QVariant(); }
    void abandonNewItem() override;

private:
    NvCvArrow* itemUnderConstruction() const;
    double zoom() const;
    // Where a canvas point lies in the view widget, where the box is placed.
    QPoint viewPoint(const QPoint& canvasPoint) const;
    void openBoxOnLabel(NvCvArrow* label);
    void openBoxForNewLabel();
    // Closes the box without storing anything, when what it edits is gone.
    void dropEdit();
    // Stores a changed item as one "Change object" command.
    void storeChange(NvCvArrow* item);

    QCursor arrowCursor;
    QCursor labelCursor;
    // The tool bar may delete the button before the tool.
    QPointer<QToolButton> labelButton;
    NvCvArrow* labelUnderEdit;
    int mode;
    QFont toolFont;
    QPointer<TzGuiInputBox> inputBox;
};

#endif
