#ifndef MEASUREKITFIXTURE_H
#define MEASUREKITFIXTURE_H

// The measurement plug-in as the program runs it: loaded from the build's "Manipulators" folder,
// every feature's tool made for one document, view, tool bar and undo stack, the measurement
// window docked in a main window. Shared by the MeasurementRows target and the seed maker; the
// plug-in's tools hold type ids that FuzzDocument's test tool also uses, so a process holds one or
// the other.

#include <QList>

class NvCvEditor;
class NvCvManipulator;
class NvImage;
class NvPhotoEditor;
class NvTZKernelData;
class QMainWindow;
class QTabWidget;
class QTableWidget;
class QToolBar;
class QUndoStack;

struct MeasureKitFixture
{
    NvTZKernelData* kernelData = nullptr;
    NvPhotoEditor* document = nullptr;
    QUndoStack* undoStack = nullptr;
    QMainWindow* mainWindow = nullptr;
    QToolBar* toolBar = nullptr;
    NvCvEditor* view = nullptr;
    // The image each packet is opened with: the region tool measures its pixels.
    NvImage* image = nullptr;
    // The tools whose objects the window lists, by their type ids.
    QList<int> listedTypes;
    NvCvManipulator* window = nullptr;
    QTableWidget* table = nullptr;
    QTabWidget* statisticsTabs = nullptr;
};

// Created on the first call, after fuzzInitQt(..., true); a plug-in that does not load is a failure.
MeasureKitFixture& measureKitFixture();
// Installs a fresh copy of the fixture's image as the current image, as opening a file does.
void measureKitOpenImage();
// Empties the document as opening the next image does, and drops calibrations and zoom, which the
// packets bring along.
void measureKitReset();

#endif
