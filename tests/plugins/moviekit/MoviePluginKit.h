/*
 * Loads the movie plug-in and builds the window it works in for tests. createWindow() has to come
 * first, since addAll() hands the window, tool bar, undo stack and view to the plug-in;
 * destroyWindow() takes them down again.
 */
#ifndef MOVIEPLUGINKIT_H
#define MOVIEPLUGINKIT_H

// A main window laid out as the program's (the canvas view in the central widget's grid
// "gridLayout", four menus) with the document and undo stack, and the movie plug-in loaded from
// the build's "Plugins" folder as the program loads it.

#include <QGridLayout>
#include <QMainWindow>
#include <QMenuBar>
#include <QPluginLoader>
#include <QToolBar>
#include <QUndoStack>

#include "NvCanvasImage.h"
#include "NvCvEditor.h"
#include "NvCvManipulator.h"
#include "NvPhotoEditor.h"

class MoviePluginKit
{
public:
    MoviePluginKit() : loader(QStringLiteral(CORVANTA_BIN_DIR "/Plugins/libMovieKit.so")) {}

    // instance() loads the library on the first call and gives the same root object later; the
    // result is null when loading fails or the object lacks the interface.
    NvCvManipulatorPluginInterface* root() { return qobject_cast<NvCvManipulatorPluginInterface*>(loader.instance()); }

    void createWindow()
    {
        window = new QMainWindow;
        window->resize(640, 480);
        for (const char* title : {"File", "Edit", "View", "Help"})
            window->menuBar()->addMenu(QString::fromLatin1(title));
        QWidget* central = new QWidget(window);
        grid = new QGridLayout(central);
        grid->setObjectName(QStringLiteral("gridLayout"));
        window->setCentralWidget(central);
        undoStack = new QUndoStack(window);
        // The shared editor is made once and outlives destroyWindow(), so a second window would
        // reuse it and its canvas.
        if (!NvPhotoEditor::theInstance)
            NvPhotoEditor::theInstance = new NvPhotoEditor;
        NvPhotoEditor::theInstance->setUndoStack(undoStack);
        view = new NvCvEditor(NvPhotoEditor::theInstance->canvas, central);
        view->setUndoStack(undoStack);
        NvPhotoEditor::theInstance->cvEditor = view;
        grid->addWidget(view, 0, 1, 3, 3);
        toolBar = window->addToolBar(QStringLiteral("Tools"));
    }

    TzGuiMainWindow* mainWindow() const { return reinterpret_cast<TzGuiMainWindow*>(window); }

    // What the program does with each feature of a canvas-tool plug-in, in its order.
    bool addAll(QMenu** toolsMenu)
    {
        NvCvManipulatorPluginInterface* plugin = root();
        if (!plugin)
            return false;
        const QStringList features = plugin->featureList();
        for (const QString& feature : features) {
            NvCvManipulator* made = nullptr;
            if (plugin->createManipulator(feature, &made, window)) {
                made->initManipulator(toolBar);
                made->setUndoStack(undoStack);
                made->setCvEditor(view);
                tool = made;
            }
        }
        // A separate second pass, so that the tools are made before any feature is added.
        // addFeatures() stands left of &&, which keeps it being called after an earlier feature
        // has failed.
        bool added = true;
        for (const QString& feature : features)
            added = plugin->addFeatures(feature, mainWindow(), toolsMenu, undoStack, NvPhotoEditor::theInstance, view) &&
                    added;
        return added;
    }

    void destroyWindow()
    {
        // The stack is emptied while the view still exists, and the editor lets go of view and
        // stack before deleting the window takes both with it.
        undoStack->clear();
        NvPhotoEditor::theInstance->cvEditor = nullptr;
        NvPhotoEditor::theInstance->setUndoStack(nullptr);
        delete window;
        window = nullptr;
    }

    QPluginLoader loader;
    QMainWindow* window = nullptr;
    QGridLayout* grid = nullptr;
    QUndoStack* undoStack = nullptr;
    NvCvEditor* view = nullptr;
    QToolBar* toolBar = nullptr;
    NvCvManipulator* tool = nullptr;
};

#endif
