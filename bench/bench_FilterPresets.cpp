// Loading a filter preset of 20 filters through the filter pipe panel and undoing it, against
// building the same 20 filters directly through the filter tool's commands in one macro and
// undoing that.

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QUndoStack>

#include "BenchRatio.h"
#include "FilterTestKit.h"
#include "NvAppSettings.h"
#include "TzGuiFilterPipe.h"
#include "TzGuiFilterPipeCtrl.h"

namespace {
// Both sides of the comparison use this one count, in the preset file and in the raw loop, so it
// can be changed here alone.
const int FILTER_COUNT = 20;
const int FILTER_TYPE = 2950;

struct Setup
{
    QTemporaryDir settings;
    QUndoStack stack;
    TzGuiFilterPipeCtrl panel;
    TestFilterTool* tool;
    // Stays -1 until the constructor looks the preset up, and findText() also gives -1 if no entry
    // has that text.
    int presetEntry = -1;

    // The tool is built last because it takes the panel's address; members are initialised in
    // declaration order, so the panel already exists by then.
    Setup() : tool(new TestFilterTool(FILTER_TYPE, &panel))
    {
        // Redirected to the temporary directory before presetFolder() is first asked for a path.
        NvAppSettings::theAppSettingsPath = settings.path();
        panel.setUndoStack(&stack);
        tool->initManipulator(panel.theTBFilters);
        tool->setUndoStack(&stack);
        QDir().mkpath(TzGuiFilterPipeCtrl::presetFolder());
        QFile preset(TzGuiFilterPipeCtrl::presetFolder() + QStringLiteral("/twenty.fset"));
        preset.open(QIODevice::WriteOnly);
        preset.write("<!DOCTYPE Filter_preset_doc>\n<Filter_preset>\n <Filters>\n");
        // Each filter differs only in position, index and level: i = 0 gives Pos 0, index 1, Level
        // 10, and i = 19 gives Pos 19, index 20, Level 29.
        for (int i = 0; i < FILTER_COUNT; ++i)
            preset.write(QStringLiteral("  <Filter Type=\"%1\" Pos=\"%2\" index=\"%3\"><Enabled>1</Enabled>"
                                        "<Level>%4</Level><Shape>3</Shape></Filter>\n")
                             .arg(FILTER_TYPE)
                             .arg(i)
                             .arg(i + 1)
                             .arg(10 + i)
                             .toUtf8());
        preset.write(" </Filters>\n</Filter_preset>\n");
        // Closing flushes the buffered text, so the complete file is on disk before the panel
        // refreshes its preset list.
        preset.close();
        panel.updatePresets();
        presetEntry = panel.theCBPreset->findText(QStringLiteral("twenty"));
    }
};

// The statics are initialised in order on the first call: the application must exist before Setup
// creates its widgets. argc and argv are static too, because QApplication keeps referring to them.
Setup& setup()
{
    static int argc = 1;
    static char name[] = "bench_FilterPresets";
    static char* argv[] = {name, nullptr};
    // Neither is destroyed: at exit they would go after Qt's and the kernel's globals and crash.
    static QApplication* application = new QApplication(argc, argv);
    Q_UNUSED(application);
    static Setup* instance = new Setup;
    return *instance;
}

void presetOurs(benchmark::State& state)
{
    Setup& s = setup();
    for (auto _ : state) {
        s.panel.slotPresetSelected(s.presetEntry);
        s.stack.undo();
        // No event loop runs between iterations, so objects released with deleteLater() would pile
        // up; this deletes them now, for all receivers, as part of the timed work.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // Checked once after the loop, outside the timing.
    if (s.panel.theTBFilters->count() != 0)
        state.SkipWithError("the preset's undo left filters behind");
}

void presetRaw(benchmark::State& state)
{
    Setup& s = setup();
    for (auto _ : state) {
        // The macro folds the 20 creations into one command, so the single undo() below takes all
        // of them back. It must be ended first, since QUndoStack refuses to undo while a macro is
        // open.
        s.stack.beginMacro(QStringLiteral("Build"));
        for (int i = 0; i < FILTER_COUNT; ++i)
            s.tool->createFilter(i);
        s.stack.endMacro();
        s.stack.undo();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

} // namespace

BENCHMARK(presetOurs)->Name("preset20_load_undo/ours")->Unit(benchmark::kMillisecond);
BENCHMARK(presetRaw)->Name("preset20_load_undo/raw")->Unit(benchmark::kMillisecond);

CORVANTA_BENCH_MAIN()
