/*
 * Builds a panel of preview settings, presets and the filter pipe, and keeps it in step with the
 * kernel. User actions go out through the undo stack, and kernel signals come back to the slots
 * named InKernel. Two flags break the loop between them: busy makes the preview and filter slots
 * ignore the panel's own changes, and applying keeps a colour set from the kernel from being
 * pushed as a new command. Loading a preset replaces the whole pipe within one undo macro.
 * setUndoStack() must run before preview settings can be changed or presets loaded.
 */
#include "TzGuiFilterPipeCtrl.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QDir>
#include <QDomDocument>
#include <QFile>
#include <QFileInfo>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QRadioButton>
#include <QSaveFile>
#include <QSignalBlocker>
#include <QSpacerItem>
#include <QToolButton>
#include <QUndoStack>

#include "NvAppError.h"
#include "NvAppSettings.h"
#include "NvFilterCommands.h"
#include "NvFilterManipulator.h"
#include "NvImageFilter.h"
#include "NvImageFilterPipe.h"
#include "NvKernelObjectData.h"
#include "NvMetadataPacket.h"
#include "NvTZKernelData.h"
#include "NvUserPrompt.h"
#include "QtColorPicker.h"
#include "TzGuiFilterPipe.h"
#include "TzGuiImageFilter.h"

namespace {

const QString kDocType = QStringLiteral("Filter_preset_doc");
// The entry for the pipe as it stands, with no preset behind it. It is compared as text and not
// translated, so one constant serves for adding, finding and testing it.
const QString kCurrent = QStringLiteral("Current");
const QString kOrigin = QStringLiteral("TzGuiFilterPipeCtrl");
const QString kSuffix = QStringLiteral("fset");

void logError(const QString& location, const QString& message)
{
    NvAppError(NvAppError::CAT_ERROR, 0, -1, nullptr, location, kOrigin, message);
}

NvFilterManipulator* toolAt(int position)
{
    NvTZKernelData* kernel = NvTZKernelData::getInstance();
    const NvImageFilter* filter = kernel->filterPipe->getFilter(position);
    return filter ? kernel->getFilterManipulator(filter->rtti()) : nullptr;
}

// A free object index of the type: a preset's own indices are not trusted, they may be taken or
// out of range.
int freshIndex(int type, QMap<int, int>& handedOut)
{
    // Takes the larger of the next number this load would hand out and one past the highest stored
    // index. With 4 as the highest stored index the first call returns 5 and notes 6, so a second
    // call returns 6 even if the first object is not stored yet; with nothing stored the calls
    // give 0, then 1.
    NvTZKernelData* kernel = NvTZKernelData::getInstance();
    int next = handedOut.value(type, 0);
    // The map is read through a reference, so the lock is held until the function returns.
    // lastKey() needs a non-empty map, hence the isEmpty() test.
    QMutexLocker lock(&kernel->objectsMutex);
    const NvTZKernelData::ObjectMap& stored = kernel->getObjectsOfTypeUnlocked(type);
    if (!kernel->isNullMap(stored) && !stored.isEmpty())
        next = qMax(next, stored.lastKey() + 1);
    handedOut[type] = next + 1;
    return next;
}

} // namespace

TzGuiFilterPipeCtrl::TzGuiFilterPipeCtrl(QWidget* parent, const char* name, Qt::WindowFlags flags)
    : QWidget(parent, flags), theUndoStack(nullptr), busy(false), applying(false)
{
    setObjectName(name ? QString::fromLatin1(name) : QStringLiteral("TzGuiFilterPipeCtrlData"));
    setWindowTitle(QStringLiteral("Form1"));
    resize(238, 199);
    auto* grid = new QGridLayout(this);
    grid->setObjectName(QStringLiteral("gridLayout"));
    grid->setSpacing(2);
    grid->setContentsMargins(4, 4, 4, 4);

    theGBAll = new QGroupBox(tr("Preview"), this);
    theGBAll->setObjectName(QStringLiteral("theGBAll"));
    theGBAll->setMinimumSize(230, 52);
    theGBAll->setMaximumHeight(70);
    auto* previewGrid = new QGridLayout(theGBAll);
    previewGrid->setObjectName(QStringLiteral("gridLayout1"));
    previewGrid->setAlignment(Qt::AlignTop);
    // The box may be squeezed to its minimum height when the pipe fills the dock: its one row of
    // controls, lamp included, fits under the title with these margins.
    previewGrid->setContentsMargins(4, 0, 4, 2);
    previewGrid->setVerticalSpacing(0);
    auto* styles = new QWidget(theGBAll);
    styles->setObjectName(QStringLiteral("theBGPreviewStyle"));
    auto* row = new QHBoxLayout(styles);
    row->setObjectName(QStringLiteral("hboxLayout"));
    row->setSpacing(2);
    row->setContentsMargins(0, 0, 0, 0);
    theBGPreviewStyle = new QButtonGroup(this);
    auto addStyle = [&](const char* objectName, const QString& text, const QString& tip, const QString& help, int id) {
        auto* button = new QRadioButton(text, styles);
        button->setObjectName(QString::fromLatin1(objectName));
        button->setToolTip(tip);
        button->setWhatsThis(help);
        row->addWidget(button);
        theBGPreviewStyle->addButton(button, id);
        return button;
    };
    theRBPreviewOff =
        addStyle("theRBPreviewOff", tr("Off"), tr("Preview off"), tr("Sets the preview in off state."), 0);
    theRBPreviewOn = addStyle("theRBPreviewOn", tr("On"), tr("Preview on"), tr("Sets the preview in on state."), 1);
    theRBPreviewOvr = addStyle("theRBPreviewOvr", tr("Overlay"), tr("Preview as overlay"),
                               tr("Sets the preview in overlay state."), 2);
    theRBPreviewOff->setChecked(true);
    previewGrid->addWidget(styles, 1, 0);
    previewGrid->addItem(new QSpacerItem(8, 8, QSizePolicy::Expanding, QSizePolicy::Minimum), 1, 1);
    theCPOvrColor = new QtColorPicker(theGBAll, -1, true);
    theCPOvrColor->setObjectName(QStringLiteral("theCPOvrColor"));
    theCPOvrColor->setFixedSize(24, 24);
    previewGrid->addWidget(theCPOvrColor, 1, 2);
    previewGrid->addItem(new QSpacerItem(8, 8, QSizePolicy::Expanding, QSizePolicy::Minimum), 1, 3);
    theFrLed = new QFrame(theGBAll);
    theFrLed->setObjectName(QStringLiteral("theFrLed"));
    theFrLed->setFixedSize(10, 10);
    theFrLed->setFrameStyle(QFrame::Panel | QFrame::Raised);
    // Without this the frame would not fill its background, and the lamp colour that
    // slotThreadProcessingStarted() sets in the palette would not show.
    theFrLed->setAutoFillBackground(true);
    previewGrid->addWidget(theFrLed, 1, 4);
    grid->addWidget(theGBAll, 0, 0);

    theGBPreset = new QGroupBox(tr("Preset"), this);
    theGBPreset->setObjectName(QStringLiteral("theGBPreset"));
    theGBPreset->setMinimumWidth(230);
    auto* presetGrid = new QGridLayout(theGBPreset);
    presetGrid->setObjectName(QStringLiteral("gridLayout2"));
    presetGrid->setAlignment(Qt::AlignTop);
    theCBPreset = new QComboBox(theGBPreset);
    theCBPreset->setObjectName(QStringLiteral("theCBPreset"));
    presetGrid->addWidget(theCBPreset, 0, 0);
    thePBSave = new QToolButton(theGBPreset);
    thePBSave->setObjectName(QStringLiteral("thePBSave"));
    thePBSave->setText(tr("Save..."));
    thePBSave->setFixedHeight(24);
    presetGrid->addWidget(thePBSave, 0, 1);
    grid->addWidget(theGBPreset, 1, 0);

    theTBFilters = new TzGuiFilterPipe(this, "theTBFilters", {});
    theTBFilters->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    if (theTBFilters->layout())
        theTBFilters->layout()->setSpacing(0);
    theTBFilters->setCurrentIndex(0);
    grid->addWidget(theTBFilters, 2, 0);

    theCPOvrColor->setStandardColors();
    theCPOvrColor->setCurrentColor(Qt::red);

    // idClicked comes from user clicks and not from setChecked(), so showing a kernel value in the
    // radio buttons pushes no command.
    connect(theBGPreviewStyle, &QButtonGroup::idClicked, this, &TzGuiFilterPipeCtrl::slotPreviewSettingsChanged);
    connect(theCPOvrColor, &QtColorPicker::colorChanged, this, &TzGuiFilterPipeCtrl::slotPreviewSettingsChanged);
    // activated fires when the user picks an entry, even the same one again, and not on
    // setCurrentIndex(), so showEntry() can select a preset's name without loading it.
    connect(theCBPreset, &QComboBox::activated, this, &TzGuiFilterPipeCtrl::slotPresetSelected);
    connect(thePBSave, &QToolButton::clicked, this, &TzGuiFilterPipeCtrl::slotPresetSave);
    NvTZSignalCenter* center = NvTZSignalCenter::getInstance();
    connect(center, &NvTZSignalCenter::signalPreviewSettingsChanged, this,
            &TzGuiFilterPipeCtrl::slotPreviewSettingsChangedInKernel);
    connect(center, &NvTZSignalCenter::signalFilterInserted, this, &TzGuiFilterPipeCtrl::slotFilterPosChangedInKernel);
    connect(center, &NvTZSignalCenter::signalFilterRemoved, this, &TzGuiFilterPipeCtrl::slotFilterPosChangedInKernel);
    connect(center, &NvTZSignalCenter::signalFilterMoved, this, &TzGuiFilterPipeCtrl::slotFilterPosChangedInKernel);
    connect(center, &NvTZSignalCenter::signalMediaLoaded, this, &TzGuiFilterPipeCtrl::slotMediaLoadedInKernel);
    connect(center, &NvTZSignalCenter::signalObjectChanged, this, &TzGuiFilterPipeCtrl::slotObjectChangedInKernel);
    connect(NvTZKernelData::getInstance()->filterPipe, &NvImageFilterPipe::signalThreadProcessingStarted, this,
            &TzGuiFilterPipeCtrl::slotThreadProcessingStarted);
    theGBAll->setEnabled(true);
    theGBPreset->setEnabled(true);
    slotThreadProcessingStarted(0);
    updatePresets();
}

QString TzGuiFilterPipeCtrl::presetFolder()
{
    return NvAppSettings::theAppSettingsPath + QStringLiteral("/filter_sets");
}

void TzGuiFilterPipeCtrl::setUndoStack(QUndoStack* stack)
{
    // The panel and its pipe share one stack, so their changes undo in one sequence. While it is
    // null, preview clicks, preset choices and the pipe's menu entries do nothing; saving a preset
    // still works.
    theUndoStack = stack;
    theTBFilters->theUndoStack = stack;
}

void TzGuiFilterPipeCtrl::slotPreviewSettingsChanged()
{
    if (applying || !theUndoStack)
        return;
    const PreviewStyle style = theRBPreviewOn->isChecked()    ? PreviewStyle(1)
                               : theRBPreviewOvr->isChecked() ? PreviewStyle(2)
                                                              : PreviewStyle(0);
    // push() runs the command's redo() at once. busy keeps a signal raised by it from writing back
    // into the controls; a later undo comes with busy clear and can update them.
    busy = true;
    theUndoStack->push(new CmdChangePreviewSettings(style, theCPOvrColor->currentColor()));
    busy = false;
}

void TzGuiFilterPipeCtrl::slotPreviewSettingsChangedInKernel(PreviewStyle aStyle, const QColor& aColor)
{
    if (busy)
        return;
    QRadioButton* checked = aStyle == 1 ? theRBPreviewOn : aStyle == 2 ? theRBPreviewOvr : theRBPreviewOff;
    checked->setChecked(true);
    // Setting the colour may emit colorChanged, which leads back to slotPreviewSettingsChanged();
    // applying makes that call return before it pushes a command.
    applying = true;
    theCPOvrColor->setCurrentColor(aColor);
    applying = false;
}

void TzGuiFilterPipeCtrl::slotThreadProcessingStarted(int on)
{
    // Any non-zero value lights the lamp in amber, zero gives it the window's own colour. The
    // colour goes into each colour group so that an inactive or disabled window shows the same
    // lamp.
    const QColor colour = on ? QColor(255, 180, 0) : palette().color(QPalette::Active, QPalette::Window);
    QPalette lamp = theFrLed->palette();
    for (int group = 0; group < QPalette::NColorGroups; ++group)
        lamp.setColor(QPalette::ColorGroup(group), theFrLed->backgroundRole(), colour);
    theFrLed->setPalette(lamp);
}

void TzGuiFilterPipeCtrl::slotMediaLoadedInKernel()
{
    theGBPreset->setEnabled(true);
}

void TzGuiFilterPipeCtrl::showEntry(const QString& text)
{
    // An existing entry is selected. For unknown text an editable box shows it without adding an
    // entry, while a fixed one, as built here, has its current entry renamed.
    const int entry = theCBPreset->findText(text, Qt::MatchExactly);
    if (entry >= 0)
        theCBPreset->setCurrentIndex(entry);
    else if (theCBPreset->isEditable())
        theCBPreset->setEditText(text);
    else
        theCBPreset->setItemText(theCBPreset->currentIndex(), text);
}

void TzGuiFilterPipeCtrl::slotObjectChangedInKernel(int aType, int, const NvKernelObjectData*)
{
    if (busy)
        return;
    // Only types that have a filter tool count: after a change to a filter's data the pipe may no
    // longer match the named preset, while other kernel objects have no bearing on it.
    if (theCBPreset->currentText() != kCurrent && NvTZKernelData::getInstance()->getFilterManipulator(aType))
        showEntry(kCurrent);
}

void TzGuiFilterPipeCtrl::slotFilterPosChangedInKernel()
{
    if (!busy)
        showEntry(kCurrent);
}

void TzGuiFilterPipeCtrl::updatePresets()
{
    // The first item added to an empty box becomes current, so a rebuild ends on Current;
    // slotPresetSave() selects the saved name afterwards. The names drop the extension, which
    // slotPresetSelected() puts back.
    theCBPreset->clear();
    theCBPreset->addItem(kCurrent);
    const QFileInfoList files =
        QDir(presetFolder()).entryInfoList({QStringLiteral("*.fset")}, QDir::Files, QDir::Unsorted);
    for (const QFileInfo& file : files)
        theCBPreset->addItem(file.baseName());
}

void TzGuiFilterPipeCtrl::loadFailed(const QString& text, int index)
{
    NvUserPrompt::instance()->warning(this, tr("Load failed"), text, QMessageBox::Ok, QMessageBox::Ok, QMessageBox::Ok);
    const QSignalBlocker blocker(theCBPreset);
    theCBPreset->removeItem(index);
    showEntry(kCurrent);
}

void TzGuiFilterPipeCtrl::removeAllFilters()
{
    NvTZKernelData* kernel = NvTZKernelData::getInstance();
    // Opens no macro of its own, as slotPresetSelected() has one open. Each pass removes page 0,
    // because the next page then moves up into its place, so the count is read once.
    const int pages = theTBFilters->count();
    for (int i = 0; i < pages; ++i) {
        auto* page = qobject_cast<TzGuiImageFilter*>(theTBFilters->widget(0));
        NvFilterManipulator* tool = toolAt(0);
        if (!page || !tool)
            break;
        tool->removeFilter(page);
    }
    if (kernel->filterPipe->getFilter(0)) {
        logError(QStringLiteral("slotPresetSelected()"), QStringLiteral("Not all filters removed!!!"));
        while (NvImageFilter* left = kernel->filterPipe->getFilter(0))
            kernel->filterPipe->deleteFilter(left);
    }
}

void TzGuiFilterPipeCtrl::slotPresetSelected(int anIndex)
{
    const QString name = theCBPreset->itemText(anIndex);
    if (name == kCurrent || !theUndoStack)
        return;
    QFile file(QFileInfo(presetFolder() + QLatin1Char('/') + name + QStringLiteral(".fset")).absoluteFilePath());
    if (!file.open(QIODevice::ReadOnly)) {
        logError(QStringLiteral("slotPresetSelected()"), QStringLiteral("File open error."));
        loadFailed(tr("File open error"), anIndex);
        return;
    }
    QDomDocument document(kDocType);
    // Presets are a few kilobytes; anything this large is no preset. A document that does not
    // parse to its end could name only some of the filters.
    const bool parsed = file.size() <= MAX_PRESET_BYTES && NvMetadataPacket::setContent(document, file.readAll());
    file.close();
    // With a missing root or Filters element namedItem() gives a null node, so one test covers
    // oversized, unparsed and wrongly built documents. Both failure exits lie before the macro, so
    // the current pipe stays as it was.
    const QDomNode filters = document.documentElement().namedItem(QStringLiteral("Filters"));
    if (!parsed || filters.isNull() || !filters.isElement()) {
        loadFailed(tr("Invalid file"), anIndex);
        return;
    }

    NvTZKernelData* kernel = NvTZKernelData::getInstance();
    // busy stays set until the macro is closed, so the signals of the removals and creations do
    // not flip the box back to Current.
    busy = true;
    theUndoStack->beginMacro(tr("Change filter set"));
    removeAllFilters();
    QMap<int, int> handedOut;
    for (QDomNode node = filters.firstChild(); !node.isNull(); node = node.nextSibling()) {
        QDomElement element = node.toElement();
        if (element.isNull())
            continue;
        // A missing or non-numeric Type leaves ok false and the entry is skipped silently; a
        // number without a tool is skipped with a warning. The remaining filters still load.
        bool ok = false;
        const int type = element.attribute(QStringLiteral("Type")).toInt(&ok);
        if (!ok)
            continue;
        if (!kernel->getFilterManipulator(type)) {
            NvAppError(NvAppError::CAT_WARNING, 0, -1, nullptr, QStringLiteral("slotPresetSelected()"), kOrigin,
                       QStringLiteral("Preset %1 names filter type %2, which is not installed; it is skipped")
                           .arg(name)
                           .arg(type));
            continue;
        }
        // QDom elements are handles to shared nodes, so this overwrites the index in the document
        // itself before the element is handed to the kernel.
        element.setAttribute(QStringLiteral("index"), freshIndex(type, handedOut));
        kernel->createObjectDataFromXML(type, element, nullptr);
    }
    theUndoStack->endMacro();
    busy = false;
}

QString TzGuiFilterPipeCtrl::writePreset(const QString& path)
{
    NvTZKernelData* kernel = NvTZKernelData::getInstance();
    // Returns an empty string on success and the file's error text otherwise. The tree is
    // Filter_preset, then Filters, then one Filter per pipe position: two filters give Pos 0 and
    // 1, each with its Type, and the kernel is passed the same element for the object's data. The
    // document is complete before the file is opened.
    QDomDocument document(kDocType);
    QDomElement root = document.createElement(QStringLiteral("Filter_preset"));
    document.appendChild(root);
    QDomElement filters = document.createElement(QStringLiteral("Filters"));
    root.appendChild(filters);
    for (int position = 0;; ++position) {
        const NvImageFilter* filter = kernel->filterPipe->getFilter(position);
        if (!filter)
            break;
        const int type = filter->rtti();
        QDomElement element = document.createElement(QStringLiteral("Filter"));
        element.setAttribute(QStringLiteral("Type"), type);
        element.setAttribute(QStringLiteral("Pos"), position);
        kernel->createXMLFromObjectData(filter->dataIndex, kernel->getObject(type, filter->dataIndex), document,
                                        element, nullptr);
        filters.appendChild(element);
    }
    // Written whole or not at all: a failed save leaves the preset that was there.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        logError(QStringLiteral("slotPresetSave()"), QStringLiteral("File open error."));
        return file.errorString();
    }
    // The result of write() is not needed, because commit() also fails after an earlier write
    // error and then does not replace the target.
    file.write(document.toByteArray(1));
    if (!file.commit())
        return file.errorString();
    return QString();
}

void TzGuiFilterPipeCtrl::slotPresetSave()
{
    NvUserPrompt* prompt = NvUserPrompt::instance();
    // The folder is made on first use, so that the dialog opens in it.
    QDir().mkpath(presetFolder());
    QString path = presetFolder() + QStringLiteral("/.fset");
    // The dialog comes back with the last path after Retry and after a refused overwrite; an empty
    // path or Cancel leaves without saving.
    for (;;) {
        path = prompt->saveFileName(this, tr("Save filter preset"), path, tr("Filter preset file (*.fset)"), nullptr);
        if (path.isEmpty())
            return;
        const QFileInfo info(path);
        // The extension is added before the existence test, so the overwrite question is about the
        // file that will be written: fog becomes fog.fset.
        if (info.suffix().isEmpty()) {
            path = info.path() + QLatin1Char('/') + info.baseName() + QStringLiteral(".fset");
        } else if (info.completeSuffix() != kSuffix) {
            // The complete suffix is everything after the first dot, so a.b.fset has b.fset and is
            // refused. An accepted name thus has no further dot that baseName() in updatePresets()
            // would cut off.
            if (prompt->warning(this, tr("Save failed"), tr("Unknown file extension. Cannot save preset file."),
                                QMessageBox::Retry | QMessageBox::Cancel, QMessageBox::Cancel,
                                QMessageBox::Cancel) == QMessageBox::Retry)
                continue;
            return;
        }
        if (!QFileInfo::exists(path) ||
            prompt->warning(this, tr("Save"), tr("File exists. Overwrite?"), QMessageBox::Yes | QMessageBox::No,
                            QMessageBox::No, QMessageBox::No) == QMessageBox::Yes)
            break;
    }
    const QString failure = writePreset(QFileInfo(path).absoluteFilePath());
    if (!failure.isEmpty()) {
        prompt->warning(this, tr("Save failed"), tr("Cannot save preset file.\n") + failure, QMessageBox::Ok,
                        QMessageBox::Ok, QMessageBox::Ok);
        return;
    }
    // Rebuilding the list picks up the new preset but resets the box to Current, so the saved name
    // is selected after it.
    updatePresets();
    const QSignalBlocker blocker(theCBPreset);
    showEntry(QFileInfo(path).baseName());
}
