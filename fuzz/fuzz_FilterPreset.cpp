// A filter preset file read by the filter pipe panel, as when the user picks it in the preset list.
// A file that does not parse, or has no Filters element, is refused with "Invalid file" and leaves
// the pipe as it was; any other file replaces the pipe in one undo step with filters of installed
// types only, each with an index of its own, and undoing that step brings the old pipe back.
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QDomDocument>
#include <QEvent>
#include <QFile>
#include <QSet>
#include <QUndoStack>

#include "FuzzPresetPanel.h"
#include "FuzzSupport.h"
#include "NvFilterManipulator.h"
#include "NvImageFilter.h"
#include "NvImageFilterPipe.h"
#include "NvTZKernelData.h"
#include "ScriptedPrompt.h"
#include "TzGuiFilterPipe.h"
#include "TzGuiFilterPipeCtrl.h"

namespace {

FuzzPresetPanel* fuzz = nullptr;
QString presetName;
QString presetPath;

// The pipe in order: each filter's type and index with its stored parameters.
QByteArray pipeText()
{
    NvTZKernelData* kernel = NvTZKernelData::getInstance();
    QDomDocument document;
    QDomElement pipe = document.createElement(QStringLiteral("Pipe"));
    document.appendChild(pipe);
    for (int position = 0; const NvImageFilter* filter = kernel->filterPipe->getFilter(position); ++position) {
        QDomElement element = document.createElement(QStringLiteral("Filter"));
        element.setAttribute(QStringLiteral("Type"), filter->rtti());
        kernel->createXMLFromObjectData(filter->dataIndex, kernel->getObject(filter->rtti(), filter->dataIndex),
                                        document, element, nullptr);
        pipe.appendChild(element);
    }
    return document.toByteArray(-1);
}

int filterCount()
{
    int count = 0;
    while (NvTZKernelData::getInstance()->filterPipe->getFilter(count))
        ++count;
    return count;
}

// Every filter is of an installed type, has its parameters stored and an index no other filter of
// its type has, and has its page in the panel.
void checkPipe()
{
    NvTZKernelData* kernel = NvTZKernelData::getInstance();
    QSet<QPair<int, int>> seen;
    int position = 0;
    for (; const NvImageFilter* filter = kernel->filterPipe->getFilter(position); ++position) {
        FUZZ_CHECK(fuzz->tools.contains(filter->rtti()));
        FUZZ_CHECK(kernel->getObject(filter->rtti(), filter->dataIndex) != nullptr);
        const QPair<int, int> key(filter->rtti(), filter->dataIndex);
        FUZZ_CHECK(!seen.contains(key));
        seen.insert(key);
    }
    FUZZ_CHECK(fuzz->panel->theTBFilters->count() == position);
}

// What the event loop does between two user actions: panels taken out of the pipe are deleted,
// layouts settled. Without it the posted events pile up over the inputs.
void runPostedEvents()
{
    QCoreApplication::sendPostedEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    fuzzInitQt(argc, argv, true);
    fuzz = fuzzPresetPanel();
    if (!fuzz)
        fuzzFail("the basic filter plug-in loads with its filter tools", __FILE__, __LINE__);
    QDir().mkpath(TzGuiFilterPipeCtrl::presetFolder());
    presetName = QStringLiteral("fuzz");
    presetPath = TzGuiFilterPipeCtrl::presetFolder() + QStringLiteral("/fuzz.fset");
    // The pipe a preset replaces: one filter. Each filter costs a panel of widgets to take out and
    // to bring back by the undo, which sets the pace of the target.
    fuzz->tools.first()->createFilter(0);
    fuzz->undoStack->clear();
    FUZZ_CHECK(filterCount() == 1);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    {
        QFile file(presetPath);
        FUZZ_CHECK(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        FUZZ_CHECK(file.write(reinterpret_cast<const char*>(data), qint64(size)) == qint64(size));
    }
    QComboBox* list = fuzz->panel->theCBPreset;
    // A refused preset leaves the list; the program lists it again when the folder is read again.
    if (list->findText(presetName) < 0)
        fuzz->panel->updatePresets();
    const int entry = list->findText(presetName);
    FUZZ_CHECK(entry > 0);

    const QByteArray before = pipeText();
    const int steps = fuzz->undoStack->count();
    fuzz->prompt->seen.clear();
    fuzz->panel->slotPresetSelected(entry);
    runPostedEvents();

    if (!fuzz->prompt->seen.isEmpty()) {
        FUZZ_CHECK(fuzz->prompt->seen == QStringList{QStringLiteral("Load failed|Invalid file")});
        FUZZ_CHECK(fuzz->undoStack->count() == steps);
        FUZZ_CHECK(pipeText() == before);
        checkPipe();
        return 0;
    }
    FUZZ_CHECK(fuzz->undoStack->count() == steps + 1);
    FUZZ_CHECK(fuzz->undoStack->undoText() == QStringLiteral("Change filter set"));
    checkPipe();
    fuzz->undoStack->undo();
    runPostedEvents();
    FUZZ_CHECK(pipeText() == before);
    checkPipe();
    // The undone step goes, with the filters and parameters it holds.
    fuzz->undoStack->clear();
    return 0;
}
