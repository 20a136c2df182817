#ifndef CANVASTOOLPLUGINKIT_H
#define CANVASTOOLPLUGINKIT_H

// Loads a canvas-tool plug-in from the build's "Manipulators" folder and makes its tools the way
// the main window does, on a small canvas with a view, a tool bar and an undo stack.

#include <QDir>
#include <QPluginLoader>
#include <QString>
#include <QToolBar>
#include <QUndoStack>

#include "NvCanvasImage.h"
#include "NvCvEditor.h"
#include "NvCvManipulator.h"

class CanvasToolPluginKit
{
public:
    // `fileName` inside the test build's plug-in folder, e.g. "libMeasureKit.so".
    explicit CanvasToolPluginKit(const QString& fileName)
        : loader(QDir(QStringLiteral(CORVANTA_MANIPULATORS_DIR)).filePath(fileName))
    {
    }

    // The plug-in's root; null with the loader's error text when it does not load.
    NvCvManipulatorPluginInterface* root() { return qobject_cast<NvCvManipulatorPluginInterface*>(loader.instance()); }
    QString errorString() const { return loader.errorString(); }

    // The canvas, view, tool bar and undo stack that the tools are given.
    void createCanvas(const QSize& size)
    {
        toolBar = new QToolBar();
        stack = new QUndoStack();
        scene = new MyQCanvas();
        scene->setSceneRect(0, 0, size.width(), size.height());
        view = new NvCvEditor(scene);
        view->setUndoStack(stack);
        view->resize(size + QSize(4, 4));
    }
    // The stack goes before the scene its commands' objects live on.
    void destroyCanvas()
    {
        delete stack;
        delete view;
        delete scene;
        delete toolBar;
        stack = nullptr;
        view = nullptr;
        scene = nullptr;
        toolBar = nullptr;
    }

    // Makes the tool of a feature and initialises it as the main window does; null when the
    // root makes none.
    NvCvManipulator* createTool(const QString& feature)
    {
        NvCvManipulatorPluginInterface* plugin = root();
        NvCvManipulator* tool = nullptr;
        if (!plugin || !plugin->createManipulator(feature, &tool, nullptr) || !tool)
            return nullptr;
        tool->initManipulator(toolBar);
        tool->setUndoStack(stack);
        tool->setCvEditor(view);
        return tool;
    }

    QPluginLoader loader;
    QToolBar* toolBar = nullptr;
    QUndoStack* stack = nullptr;
    MyQCanvas* scene = nullptr;
    NvCvEditor* view = nullptr;
};

#endif
