#ifndef FUZZPRESETPANEL_H
#define FUZZPRESETPANEL_H

// The filter pipe panel as the program has it, for the preset fuzz target and its seeds: the basic
// filter plug-in loaded from its built file, its tools registered in the kernel with the panel's
// tool box and an undo stack, and the settings folder (with the preset folder in it) in a
// scratch folder. Warnings go to a scripted prompt, which records them and answers for the user.

#include <QMap>

class NvFilterManipulator;
class QUndoStack;
class ScriptedPrompt;
class TzGuiFilterPipeCtrl;

struct FuzzPresetPanel
{
    TzGuiFilterPipeCtrl* panel;
    QUndoStack* undoStack;
    ScriptedPrompt* prompt;
    // The plug-in's tools by filter type.
    QMap<int, NvFilterManipulator*> tools;
};

// Made on the first call, after fuzzInitQt(..., true); null when the plug-in has no tools.
FuzzPresetPanel* fuzzPresetPanel();

#endif
