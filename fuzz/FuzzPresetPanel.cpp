/*
 * Builds one filter pipe panel with its undo stack, tools and scripted prompt, and hands the same
 * set to every later caller. State left by one input is therefore still there for the next.
 */
#include "FuzzPresetPanel.h"

#include <QUndoStack>

#include "FilterPluginKit.h"
#include "FuzzSupport.h"
#include "NvAppSettings.h"
#include "ScriptedPrompt.h"
#include "TzGuiFilterPipe.h"
#include "TzGuiFilterPipeCtrl.h"

FuzzPresetPanel* fuzzPresetPanel()
{
    static FuzzPresetPanel* made = nullptr;
    if (made)
        return made;
    NvAppSettings::theAppSettingsPath = fuzzScratchFolder();
    if (NvAppSettings::theAppSettingsPath.isEmpty())
        return nullptr;
    auto* panel = new TzGuiFilterPipeCtrl;
    auto* stack = new QUndoStack(panel);
    panel->setUndoStack(stack);
    const QMap<int, NvFilterManipulator*> tools =
        FilterPluginKit::makeTools(STDFILTERS_PLUGIN, panel->theTBFilters, stack, panel);
    if (tools.isEmpty()) {
        // The stack is the panel's child and goes with it. The static pointer is still null, so a
        // later call starts again.
        delete panel;
        return nullptr;
    }
    made = new FuzzPresetPanel{panel, stack, new ScriptedPrompt, tools};
    return made;
}
