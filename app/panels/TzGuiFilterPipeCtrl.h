#ifndef TZGUIFILTERPIPECTRL_H
#define TZGUIFILTERPIPECTRL_H

#include <QColor>
#include <QWidget>

#include "NvTZSignalCenter.h"

class NvKernelObjectData;
class QButtonGroup;
class QComboBox;
class QFrame;
class QGroupBox;
class QRadioButton;
class QToolButton;
class QUndoStack;
class QtColorPicker;
class TzGuiFilterPipe;

// The "Image processing" dock's panel: how the canvas shows processed frames (off, on, as an
// overlay in a colour), a lamp that lights while the pipe's workers process a frame, the filter
// presets, and below them the filter pipe widget.
//
// A preset is the pipe's filters with their parameters, stored as "<name>.fset" in "filter_sets"
// of the settings folder; loading one replaces the pipe in one undo step. Preview changes go
// through the undo stack too, and the controls follow the kernel's settings back.
//
// GUI thread only.
class TzGuiFilterPipeCtrl : public QWidget
{
    Q_OBJECT

public:
    // Preset files larger than this are refused as invalid.
    static const qint64 MAX_PRESET_BYTES = qint64(16) << 20;

    explicit TzGuiFilterPipeCtrl(QWidget* parent = nullptr, const char* name = nullptr, Qt::WindowFlags flags = {});

    void setUndoStack(QUndoStack* stack);
    // Refills the preset combo box from the preset folder.
    void updatePresets();
    // The folder of the preset files.
    static QString presetFolder();

    QGroupBox* theGBAll;
    QButtonGroup* theBGPreviewStyle;
    QRadioButton* theRBPreviewOff;
    QRadioButton* theRBPreviewOn;
    QRadioButton* theRBPreviewOvr;
    QtColorPicker* theCPOvrColor;
    QFrame* theFrLed;
    QGroupBox* theGBPreset;
    QComboBox* theCBPreset;
    QToolButton* thePBSave;
    TzGuiFilterPipe* theTBFilters;

public Q_SLOTS:
    void slotPreviewSettingsChanged();
    void slotPreviewSettingsChangedInKernel(PreviewStyle aStyle, const QColor& aColor);
    void slotFilterPosChangedInKernel();
    void slotMediaLoadedInKernel();
    void slotObjectChangedInKernel(int aType, int anIdx, const NvKernelObjectData* aData);
    void slotPresetSelected(int anIndex);
    void slotPresetSave();
    void slotThreadProcessingStarted(int on);

protected:
    void loadFailed(const QString& text, int index);

private:
    // Selects the entry `text`, or shows it in place of the current entry's text.
    void showEntry(const QString& text);
    // Empties the pipe inside the open undo macro; what the tools leave is taken out directly.
    void removeAllFilters();
    // Writes the pipe as a preset; the error text, empty on success.
    QString writePreset(const QString& path);

    QUndoStack* theUndoStack;
    bool busy;
    bool applying;
};

#endif
