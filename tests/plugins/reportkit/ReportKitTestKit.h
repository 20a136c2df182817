/*
 * Builds the surroundings a report plug-in expects and tears them down again. The constructor
 * redirects settings and log lines, sets up a document with a picture and loads the plug-in;
 * makeWindow then hands its features a window. The global document pointer and the log callback
 * refer to one kit at a time, so kits must not overlap.
 */
#ifndef REPORTKITTESTKIT_H
#define REPORTKITTESTKIT_H

#include <QDir>
#include <QFile>
#include <QMainWindow>
#include <QMenuBar>
#include <QPluginLoader>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>
#include <QUndoStack>

#include "NvAppError.h"
#include "NvAppSettings.h"
#include "NvCvManipulator.h"
#include "NvImage.h"
#include "NvPhotoEditor.h"
#include "NvTZKernelData.h"

// What the report tests share: the plug-in loaded from the program's "Plugins" folder, a document
// with a picture, a settings folder of its own and the log lines written.
class ReportKitTestKit
{
public:
    ReportKitTestKit()
    {
        NvAppSettings::theAppSettingsPath = settingsDir.path();
        // The callback is a plain function without an object, so the lines go into a static list
        // that outlives the kit and has to be cleared by the tests.
        NvAppError::theLogCB = &ReportKitTestKit::collectLog;
        document = new NvPhotoEditor(nullptr, "document");
        NvPhotoEditor::theInstance = document;
        document->setUndoStack(&undoStack);
        NvImage* image = new NvImage(64, 48, 3, nullptr);
        image->fillColor(10, 40, 200, false);
        document->setCapturedPhoto(image, 1.0, QStringLiteral("picture"));
        // Holds characters that HTML must escape, so a name inserted raw would show.
        NvTZKernelData::getInstance()->mediaInfo.filePath = QStringLiteral("a&b<i>.png");

        loader.setFileName(QStringLiteral(CORVANTA_BIN_DIR "/Plugins/libReportKit.so"));
        // Null when the plug-in does not load; check it before makeWindow, which calls through it.
        root = qobject_cast<NvCvManipulatorPluginInterface*>(loader.instance());
    }

    ~ReportKitTestKit()
    {
        // The window goes first, then the commands, then the document they worked on.
        delete window;
        undoStack.clear();
        delete document;
        NvPhotoEditor::theInstance = nullptr;
        NvAppError::theLogCB = nullptr;
    }

    // A main window with the program's first menus, the report entry added to a new Tools menu.
    QMainWindow* makeWindow()
    {
        delete window;
        window = new QMainWindow;
        for (const char* title : {"File", "Edit", "View", "Help"})
            window->menuBar()->addMenu(QString::fromLatin1(title));
        toolsMenu = nullptr;
        root->addFeatures(QStringLiteral("Report"), reinterpret_cast<TzGuiMainWindow*>(window), &toolsMenu,
                          &undoStack, document, nullptr);
        return window;
    }

    QString reportsDir() const { return settingsDir.path() + QLatin1String("/reports"); }
    QString templatesDir() const { return reportsDir() + QLatin1String("/templates"); }

    // Creates missing parent folders. A failed check leaves just this function, so the calling
    // test runs on, marked as failed.
    static void writeFile(const QString& path, const QByteArray& bytes)
    {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }

    // A missing file and an empty one both give an empty array.
    static QByteArray readFile(const QString& path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    static QStringList logLines;

    QTemporaryDir settingsDir;
    QUndoStack undoStack;
    NvPhotoEditor* document;
    QPluginLoader loader;
    NvCvManipulatorPluginInterface* root = nullptr;
    QMainWindow* window = nullptr;
    QMenu* toolsMenu = nullptr;

private:
    static void collectLog(const QString& line) { logLines << line; }
};

// inline lets several sources include this header without defining the list twice.
inline QStringList ReportKitTestKit::logLines;

#endif
