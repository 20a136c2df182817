// Saving and loading a video project of 5,000 canvas objects and 5 filters through the movie
// panel's requests, against the kernel's own object XML writer and reader on the same objects:
//   save/ours  slotMediaSaveRequest: families, labels, the project file written aside and renamed;
//   save/raw   createXMLFromObjectData for every stored object into one document, written out;
//   load/ours  slotMediaLoadRequest: the movie reopened, the document cleared, everything rebuilt;
//   load/raw   the document cleared as a load clears it, the same file parsed and every object
//              handed to createObjectDataFromXML; then pending events, as the request ends with
//              them (the scene takes its new items there).
//   load movie alone/ours  the movie opened by itself through the same request: the movie's
//              share of a project load.
// Clearing the undo history, which the main window does after a load, and giving the view back its
// size, as the main window's layout does, are outside the timings.
// The measurement and basic filter plug-ins are loaded from the build's folders, as the program
// loads them.

#include "BenchRatio.h"

#include <QApplication>
#include <QDomDocument>
#include <QPluginLoader>
#include <QTemporaryDir>
#include <QTest>
#include <QToolBar>
#include <QToolBox>
#include <QToolButton>
#include <QUndoStack>

#include "MovieTestKit.h"
#include "NvAppSettings.h"
#include "NvCanvasImage.h"
#include "NvCvEditor.h"
#include "NvCvManipulator.h"
#include "NvFilterManipulator.h"
#include "NvMovieGStreamer.h"
#include "NvPhotoEditor.h"
#include "NvTZKernelData.h"
#include "TzGuiMovieControl.h"

namespace
{
struct Project
{
    QTemporaryDir folder;
    QString movie;
    QString file;
    QUndoStack undoStack;
    QToolBar toolBar;
    QToolBox toolBox;
    NvCvEditor* view = nullptr;
    TzGuiMovieControl* panel = nullptr;
    QPluginLoader measureKit{QStringLiteral(CORVANTA_BIN_DIR "/Manipulators/libMeasureKit.so")};
    QPluginLoader stdFilters{QStringLiteral(CORVANTA_BIN_DIR "/Filters/libStdFilters.so")};

    bool build()
    {
        NvAppSettings::theAppSettingsPath = folder.path();
        movie = folder.path() + "/clip.mkv";
        file = folder.path() + "/bench.ccmt";
        if (!MovieTestKit::makeMovie(movie, "matroskamux", 4, 640, 480, 25))
            return false;
        NvPhotoEditor::theInstance = new NvPhotoEditor;
        NvPhotoEditor::theInstance->setUndoStack(&undoStack);
        view = new NvCvEditor(NvPhotoEditor::theInstance->canvas);
        view->setUndoStack(&undoStack);
        view->resize(660, 500);
        panel = new TzGuiMovieControl(nullptr);
        panel->setUndoStack(&undoStack);
        panel->cvEditor = view;
        auto* canvasRoot = qobject_cast<NvCvManipulatorPluginInterface*>(measureKit.instance());
        auto* filterRoot = qobject_cast<NvFilterManipulatorPluginInterface*>(stdFilters.instance());
        NvCvManipulator* distances = nullptr;
        NvFilterManipulator* blur = nullptr;
        if (!canvasRoot || !filterRoot || !canvasRoot->createManipulator("Distance", &distances, panel) ||
            !filterRoot->createManipulator("Blur and enhance", &blur, panel))
            return false;
        distances->initManipulator(&toolBar);
        distances->setUndoStack(&undoStack);
        distances->setCvEditor(view);
        blur->initManipulator(&toolBox);
        blur->setUndoStack(&undoStack);
        blur->setCvEditor(view);
        if (!request(true))
            return false;
        undoStack.clear();
        distances->getButton()->click();
        for (int i = 0; i < 5000; ++i) {
            const QPoint from(10 + i % 600, 10 + (i / 600) * 40);
            QTest::mousePress(view->viewport(), Qt::LeftButton, Qt::NoModifier, from);
            QTest::mouseEvent(QTest::MouseMove, view->viewport(), Qt::NoButton, Qt::NoModifier, from + QPoint(20, 15));
            QTest::mouseRelease(view->viewport(), Qt::LeftButton, Qt::NoModifier, from + QPoint(20, 15));
        }
        for (int i = 0; i < 5; ++i)
            blur->createFilter(i);
        undoStack.clear();
        restoreView();
        return save();
    }

    // The view gets back its size, as the main window's layout gives it back between two loads: a
    // view outside a layout only shrinks at every fit.
    void restoreView()
    {
        view->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
        view->resize(660, 500);
    }

    bool save()
    {
        bool handled = false;
        NvAppError error;
        panel->slotMediaSaveRequest(file, handled, error);
        return handled && error.isOk();
    }

    bool request(bool movieOnly)
    {
        bool handled = false;
        NvAppError error;
        panel->slotMediaLoadRequest(movieOnly ? movie : file, true, handled, error);
        return handled && error.isOk();
    }
};

Project* project = nullptr;

void saveOurs(benchmark::State& state)
{
    for (auto _ : state)
        project->save();
}

void saveRaw(benchmark::State& state)
{
    NvTZKernelData* kernel = NvTZKernelData::getInstance();
    for (auto _ : state) {
        QDomDocument document(QStringLiteral("Vantorel_doc"));
        QDomElement root = document.createElement(QStringLiteral("Objects"));
        for (auto type = kernel->objects.cbegin(); type != kernel->objects.cend(); ++type) {
            for (auto entry = type->cbegin(); entry != type->cend(); ++entry) {
                QDomElement object = document.createElement(QStringLiteral("Object"));
                kernel->createXMLFromObjectData(entry.key(), entry.value(), document, object, nullptr);
                root.appendChild(object);
            }
        }
        document.appendChild(root);
        QFile file(project->folder.path() + "/raw.xml");
        file.open(QIODevice::WriteOnly);
        file.write(document.toString(1).toUtf8());
    }
}

void clearHistory(benchmark::State& state)
{
    state.PauseTiming();
    project->undoStack.clear();
    project->restoreView();
    state.ResumeTiming();
}

void loadOurs(benchmark::State& state)
{
    for (auto _ : state) {
        project->request(false);
        clearHistory(state);
    }
}

// The movie's share of a project load: the same movie opened alone through the same request.
void loadMovie(benchmark::State& state)
{
    for (auto _ : state) {
        project->request(true);
        clearHistory(state);
    }
}

void loadRaw(benchmark::State& state)
{
    NvTZKernelData* kernel = NvTZKernelData::getInstance();
    for (auto _ : state) {
        NvPhotoEditor::theInstance->clearFilters();
        NvPhotoEditor::theInstance->makeCleanState();
        QFile file(project->file);
        file.open(QIODevice::ReadOnly);
        QDomDocument document;
        document.setContent(file.readAll());
        const QDomElement objects = document.documentElement().firstChildElement(QStringLiteral("Objects"));
        for (QDomElement family = objects.firstChildElement(); !family.isNull(); family = family.nextSiblingElement()) {
            const int type = family.attribute(QStringLiteral("Type")).toInt();
            for (QDomElement object = family.firstChildElement(); !object.isNull(); object = object.nextSiblingElement())
                kernel->createObjectDataFromXML(type, object, nullptr);
        }
        QCoreApplication::processEvents();
        clearHistory(state);
    }
}
} // namespace

BENCHMARK(saveOurs)->Name("save/ours")->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(saveRaw)->Name("save/raw")->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(loadOurs)->Name("load/ours")->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(loadRaw)->Name("load/raw")->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(loadMovie)->Name("load movie alone/ours")->Unit(benchmark::kMillisecond)->Iterations(3);

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    project = new Project;
    if (!project->build()) {
        std::fprintf(stderr, "the project could not be built\n");
        return 1;
    }
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.printRatios();
    return 0;
}
