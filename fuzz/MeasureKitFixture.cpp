/*
 * Builds the measurement plug-in's surroundings once, in order of dependence: kernel data, undo
 * stack and document, then the window and view, then the tools. The tables and listed types are
 * looked up last, because they come from the loaded tools. Any failure aborts, so callers never
 * see a half-built fixture. For each input the image is installed by measureKitOpenImage and the
 * state cleared by measureKitReset.
 */
#include "MeasureKitFixture.h"

#include <QMainWindow>
#include <QPluginLoader>
#include <QTabWidget>
#include <QTableWidget>
#include <QToolBar>
#include <QUndoStack>

#include <cstdio>
#include <cstdlib>

#include "FuzzSupport.h"
#include "NvCanvasImage.h"
#include "NvCvEditor.h"
#include "NvCvManipulator.h"
#include "NvImage.h"
#include "NvPhotoEditor.h"
#include "NvTZKernelData.h"
#include "NvTZSignalCenter.h"

namespace {

[[noreturn]] void setUpFailed(const QString& why)
{
    std::fprintf(stderr, "MeasureKit set-up failed: %s\n", qPrintable(why));
    std::abort();
}

// A colour gradient, so that averages under a region differ from region to region.
NvImage* gradientImage()
{
    auto* image = new NvImage(96, 64, 3, nullptr);
    for (int y = 0; y < image->height; ++y) {
        // Here x counts bytes, not pixels, so a channel rises by 15 from one pixel to the next.
        // Values wrap at 256: x = 60 in row 0 gives 300, stored as 44.
        for (int x = 0; x < image->width * 3; ++x)
            image->data[y * image->step + x] = static_cast<unsigned char>(5 * x + 3 * y);
    }
    return image;
}

// What the main window does for every feature of a canvas plug-in.
void createTools(MeasureKitFixture& fixture, NvCvManipulatorPluginInterface* plugin)
{
    for (const QString& feature : plugin->featureList()) {
        NvCvManipulator* tool = nullptr;
        if (!plugin->createManipulator(feature, &tool, fixture.mainWindow) || !tool || !tool->isValid())
            setUpFailed(QStringLiteral("feature %1").arg(feature));
        tool->initManipulator(fixture.toolBar);
        // Checked a second time because initManipulator can also leave the tool invalid.
        if (!tool->isValid())
            setUpFailed(QStringLiteral("feature %1 did not register").arg(feature));
        tool->setUndoStack(fixture.undoStack);
        tool->setCvEditor(fixture.view);
        plugin->addFeatures(feature, nullptr, nullptr, fixture.undoStack, fixture.document, fixture.view);
        // Matching by class name spares the fixture the plug-in's own header. The pointer stays
        // null if no feature matches, which the caller checks.
        if (tool->inherits("NvCvManipMeasure"))
            fixture.window = tool;
    }
}

} // namespace

MeasureKitFixture& measureKitFixture()
{
    static MeasureKitFixture* made = nullptr;
    if (made)
        return *made;
    made = new MeasureKitFixture;
    made->kernelData = NvTZKernelData::getInstance();
    made->undoStack = new QUndoStack;
    made->document = fuzzMakeDocument(made->undoStack);
    made->mainWindow = new QMainWindow;
    made->toolBar = new QToolBar(made->mainWindow);
    // The view needs the document's canvas, so the document comes first and is told of its view
    // afterwards.
    made->view = new NvCvEditor(made->document->canvas, made->mainWindow);
    made->view->setUndoStack(made->undoStack);
    made->mainWindow->setCentralWidget(made->view);
    made->document->cvEditor = made->view;
    made->image = gradientImage();

    // The loader is local, but its destructor does not unload the library, so the tools' code
    // stays in place after this function returns.
    QPluginLoader loader(QStringLiteral(MEASUREKIT_PLUGIN_FILE));
    auto* plugin = qobject_cast<NvCvManipulatorPluginInterface*>(loader.instance());
    if (!plugin)
        setUpFailed(loader.errorString());
    createTools(*made, plugin);
    if (!made->window)
        setUpFailed(QStringLiteral("no measurement window"));
    // Announces that loading is complete, so it has to follow createTools.
    Q_EMIT NvTZSignalCenter::getInstance()->signalManipulatorsLoaded();
    // Searches all descendants of the main window by object name; renaming either widget in the
    // plug-in makes the set-up fail below.
    made->table = made->mainWindow->findChild<QTableWidget*>(QStringLiteral("theTable"));
    made->statisticsTabs = made->mainWindow->findChild<QTabWidget*>(QStringLiteral("theTabType"));
    if (!made->table || !made->statisticsTabs)
        setUpFailed(QStringLiteral("the window's tables are missing"));
    for (NvCvManipulator* tool : made->kernelData->getCvManipulatorList()) {
        // Asked with a null object, as the question is about the tool and not about one of its
        // objects.
        if (tool->getCvObjectFlags(nullptr) & NvCvManipulator::FLAG_MEASUREMENT_WINDOW)
            made->listedTypes << tool->getTypeId();
    }
    return *made;
}

void measureKitOpenImage()
{
    MeasureKitFixture& fixture = measureKitFixture();
    // Passes on a copy, so the fixture's own image remains the source for the next input.
    fixture.kernelData->setImage(new NvImage(*fixture.image));
}

void measureKitReset()
{
    MeasureKitFixture& fixture = measureKitFixture();
    // The tools, the view and the fixture's image survive the reset.
    fixture.document->makeCleanState();
    fixture.undoStack->clear();
    fixture.kernelData->calibrations.clear();
    fixture.kernelData->currentCalibration.clear();
    fixture.kernelData->zoom = 1.0;
}
