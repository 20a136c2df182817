// The seeds of the program's own readers, written with its own writers: filter presets saved by
// the filter pipe panel, and palette files.
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLinearGradient>
#include <QPalette>
#include <QUndoStack>

#include "FuzzPresetPanel.h"
#include "NvFilterManipulator.h"
#include "NvImageFilterPipe.h"
#include "NvProgramOptions.h"
#include "NvTZKernelData.h"
#include "ScriptedPrompt.h"
#include "TzGuiFilterPipeCtrl.h"

namespace {

// Saves the pipe through the panel's Save button, the user naming `path`.
bool savePreset(FuzzPresetPanel& fuzz, const QString& path)
{
    fuzz.prompt->answerFile(path);
    fuzz.panel->slotPresetSave();
    return QFile::exists(path);
}

// An empty pipe, two filters, and one filter of every type.
bool presetSeeds(const QDir& folder)
{
    FuzzPresetPanel* fuzz = fuzzPresetPanel();
    if (!fuzz)
        return false;
    bool saved = savePreset(*fuzz, folder.filePath(QStringLiteral("empty.fset")));
    fuzz->tools.first()->createFilter(0);
    fuzz->tools.last()->createFilter(1);
    saved = saved && savePreset(*fuzz, folder.filePath(QStringLiteral("two.fset")));
    int position = 2;
    for (NvFilterManipulator* tool : fuzz->tools)
        tool->createFilter(position++);
    return saved && savePreset(*fuzz, folder.filePath(QStringLiteral("every.fset")));
}

// The default palette, a coloured one, and one with a gradient and a texture.
bool paletteSeeds(const QDir& folder)
{
    QPalette patterned(QColor(30, 30, 30), QColor(240, 240, 240));
    QLinearGradient gradient(0, 0, 10, 20);
    gradient.setColorAt(0.0, Qt::blue);
    gradient.setColorAt(1.0, Qt::yellow);
    patterned.setBrush(QPalette::Window, gradient);
    QImage texture(4, 4, QImage::Format_RGB32);
    texture.fill(Qt::magenta);
    patterned.setBrush(QPalette::Disabled, QPalette::Button, QBrush(texture));
    return NvProgramOptions::writePalette(folder.filePath(QStringLiteral("default.pal")), QPalette()) &&
           NvProgramOptions::writePalette(folder.filePath(QStringLiteral("coloured.pal")),
                                          QPalette(QColor(80, 20, 20), QColor(20, 80, 160))) &&
           NvProgramOptions::writePalette(folder.filePath(QStringLiteral("patterned.pal")), patterned);
}

} // namespace

bool appSeeds(const QDir& root)
{
    return root.mkpath(QStringLiteral("FilterPreset")) && root.mkpath(QStringLiteral("Palette")) &&
           presetSeeds(QDir(root.filePath(QStringLiteral("FilterPreset")))) &&
           paletteSeeds(QDir(root.filePath(QStringLiteral("Palette"))));
}
