/*
 * Creates the process-wide kernel store on first use and hands out the tools, object data, images
 * and calibration kept in it. Registering a tool also creates the empty object map for its type; a
 * lookup by data pointer searches those maps for the type and then asks the registry for the tool.
 * The locking lookups hold the mutex only while they search, so what they return is used outside
 * the lock. The pipe, whose workers read this state, is made last in the constructor and deleted
 * first in the destructor.
 */
#include "NvTZKernelData.h"

#include <QCoreApplication>
#include <QMutexLocker>

#include "NvCvManipulator.h"
#include "NvFilterCommands.h"
#include "NvFilterManipulator.h"
#include "NvImage.h"
#include "NvImageFilterPipe.h"
#include "NvKernelObjectData.h"
#include "NvKernelObjectDataDescr.h"

NvTZKernelData* NvTZKernelData::theKernelData = nullptr;

namespace {

// The kernel data lives until the process ends, but its pipe's threads must not: a frame still in
// a filter when the process exits runs into OpenCV's torn-down thread data and aborts. They stop
// with the application object, before main returns.
void stopPipeWithApplication()
{
    // The pointer is null again if the kernel data was destroyed before the application object.
    if (NvTZKernelData::theKernelData)
        NvTZKernelData::theKernelData->stopPipe();
}

} // namespace

NvTZKernelData* NvTZKernelData::getInstance()
{
    if (!theKernelData) {
        // The pointer is set only once the constructor has returned, so nothing the constructor
        // reaches may call getInstance(): it would still find null and build another instance.
        theKernelData = new NvTZKernelData();
        qAddPostRoutine(stopPipeWithApplication);
    }
    return theKernelData;
}

void NvTZKernelData::stopPipe()
{
    // Input is blocked before the wait, so that no new frames keep the threads busy while the loop
    // runs.
    filterPipe->blockInput(true);
    // Each round waits about a second; a frame deep in a slow filter may need more.
    while (filterPipe->stopThreads())
        continue;
}

NvTZKernelData::NvTZKernelData()
    : zoom(1.0), saved(true), currentFrame(0), previewStyle(PREVIEW_OFF), overlayColor(QStringLiteral("red")),
      image(new NvImage()), cachedMask(new NvImage()), cachedMaskValid(false), showMasks(true), masksAnimated(false),
      invertMasks(false), imageSegmented(new NvImage()), filterPipe(nullptr), currentViewType(-1), currentViewIndex(-1)
{
    // The key -1 is what isNullMap() looks for, so no real object may be stored under index -1.
    nullMap.insert(-1, nullptr);
    filterPipe = new NvImageFilterPipe(nullptr, nullptr);
}

NvTZKernelData::~NvTZKernelData()
{
    // The pipe goes first: its workers read the store and the mask.
    NvFilterHoldingCommand::pipeClosing(filterPipe);
    delete filterPipe;
    for (ObjectMap& inner : objects)
        qDeleteAll(inner);
    delete image;
    delete cachedMask;
    delete imageSegmented;
    // Without this the post routine and getInstance() would go on using a deleted object.
    if (theKernelData == this)
        theKernelData = nullptr;
}

bool NvTZKernelData::registerObjectType(NvCvManipulator* tool, int type)
{
    if (!tool)
        return false;
    QMutexLocker locker(&objectsMutex);
    // Canvas and filter tools share the keys of `objects`, so this check also refuses an id that
    // the other kind has taken. The id stays taken after its tool is deleted, because neither map
    // entry is removed.
    if (objects.contains(type) || cvManipulators.contains(type))
        return false;
    objects.insert(type, ObjectMap());
    cvManipulators.insert(type, tool);
    return true;
}

bool NvTZKernelData::registerFilterType(NvFilterManipulator* tool, int type)
{
    if (!tool)
        return false;
    QMutexLocker locker(&objectsMutex);
    if (objects.contains(type) || filterManipulators.contains(type))
        return false;
    objects.insert(type, ObjectMap());
    filterManipulators.insert(type, tool);
    return true;
}

bool NvTZKernelData::registerDataDescriptor(NvKernelObjectDataDescr* descr, int type)
{
    // The first descriptor of a type wins; a later one is refused and stays with the caller.
    if (dataDescriptors.contains(type))
        return false;
    dataDescriptors.insert(type, descr);
    return true;
}

NvKernelObjectDataDescr* NvTZKernelData::getDataDescriptor(int type)
{
    return dataDescriptors.value(type, nullptr);
}

NvCvManipulator* NvTZKernelData::getCvManipulator(int type)
{
    return cvManipulators.value(type, nullptr);
}

NvFilterManipulator* NvTZKernelData::getFilterManipulator(int type)
{
    return filterManipulators.value(type, nullptr);
}

int NvTZKernelData::typeOfData(NvKernelObjectData* data)
{
    // Takes the mutex itself, so neither this nor the lookups by data pointer may be called with
    // objectsMutex held.
    QMutexLocker locker(&objectsMutex);
    for (auto entry = objects.cbegin(); entry != objects.cend(); ++entry)
        if (data && entry.value().key(data, -1) != -1)
            return entry.key();
    return -1;
}

NvCvManipulator* NvTZKernelData::getCvManipulator(NvKernelObjectData* data)
{
    const int type = typeOfData(data);
    return type == -1 ? nullptr : getCvManipulator(type);
}

NvFilterManipulator* NvTZKernelData::getFilterManipulator(NvKernelObjectData* data)
{
    const int type = typeOfData(data);
    return type == -1 ? nullptr : getFilterManipulator(type);
}

QList<NvCvManipulator*> NvTZKernelData::getCvManipulatorList()
{
    QList<NvCvManipulator*> tools;
    for (NvCvManipulator* tool : std::as_const(cvManipulators))
        if (tool && !tools.contains(tool))
            tools.append(tool);
    return tools;
}

QList<NvFilterManipulator*> NvTZKernelData::getFilterManipulatorList()
{
    QList<NvFilterManipulator*> tools;
    for (NvFilterManipulator* tool : std::as_const(filterManipulators))
        if (tool && !tools.contains(tool))
            tools.append(tool);
    return tools;
}

NvTZKernelData::ObjectMap& NvTZKernelData::getObjectsOfType(int type)
{
    QMutexLocker locker(&objectsMutex);
    // The lock covers only the search for the type. A caller that walks the returned map while it
    // can change holds the mutex itself and uses the unlocked form.
    return getObjectsOfTypeUnlocked(type);
}

NvTZKernelData::ObjectMap& NvTZKernelData::getObjectsOfTypeUnlocked(int type)
{
    const auto entry = objects.find(type);
    return entry == objects.end() ? nullMap : entry.value();
}

bool NvTZKernelData::isNullMap(const ObjectMap& map)
{
    return map.contains(-1);
}

NvKernelObjectData* NvTZKernelData::getObject(int type, int index)
{
    QMutexLocker locker(&objectsMutex);
    return getObjectUnlocked(type, index);
}

NvKernelObjectData* NvTZKernelData::getObjectUnlocked(int type, int index)
{
    // constFind() leaves the map as it is, where operator[] would insert an entry for an unknown
    // type and make it look registered.
    const auto entry = objects.constFind(type);
    return entry == objects.cend() ? nullptr : entry.value().value(index, nullptr);
}

int NvTZKernelData::getObjectIdx(NvKernelObjectData* data)
{
    // The result is an index without its type. Objects of different types may share an index, so
    // it identifies an object only together with the type.
    QMutexLocker locker(&objectsMutex);
    for (const ObjectMap& inner : std::as_const(objects))
        for (auto object = inner.cbegin(); object != inner.cend(); ++object)
            if (object.value() == data)
                return object.key();
    return -1;
}

void NvTZKernelData::clearObjects(bool withFilters)
{
    {
        QMutexLocker locker(&objectsMutex);
        for (auto entry = objects.begin(); entry != objects.end(); ++entry) {
            if (!withFilters && filterManipulators.contains(entry.key()))
                continue;
            // Only the inner map is emptied. The type's entry stays, which keeps the type
            // registered and references from getObjectsOfType() usable.
            qDeleteAll(entry.value());
            entry.value().clear();
        }
    }
    {
        // The mask is locked after objectsMutex is released, not inside it, since the lock order
        // puts maskMutex first and nesting them here could deadlock with the mask filter.
        QMutexLocker locker(&maskMutex);
        if (cachedMask)
            cachedMask->reset();
        cachedMaskValid = false;
    }
    currentViewType = -1;
    currentViewIndex = -1;
}

void NvTZKernelData::createXMLFromObjectData(int index, NvKernelObjectData* data, QDomDocument& doc,
                                             QDomElement& element, QProgressDialog* progress)
{
    if (!data)
        return;
    // The descriptor is chosen by the type noted in the data itself, so the data need not be in
    // the store. A type without a descriptor writes nothing.
    if (NvKernelObjectDataDescr* descr = getDataDescriptor(data->objectType))
        descr->createXMLFromObjectData(index, data, doc, element, progress);
}

void NvTZKernelData::createObjectDataFromXML(int type, const QDomElement& element, QProgressDialog* progress)
{
    if (NvCvManipulator* tool = getCvManipulator(type))
        tool->constructDataObject(element, progress);
    else if (NvFilterManipulator* tool = getFilterManipulator(type))
        tool->constructDataObject(element);
}

void NvTZKernelData::setImage(NvImage* newImage)
{
    // Setting the held image again must not delete it, or the member would point to freed memory.
    if (newImage == image)
        return;
    delete image;
    image = newImage;
}

void NvTZKernelData::setImageSegmented(NvImage* newImage)
{
    if (newImage == imageSegmented)
        return;
    delete imageSegmented;
    imageSegmented = newImage;
}

void NvTZKernelData::setCachedMask(NvImage* mask)
{
    QMutexLocker locker(&maskMutex);
    if (mask != cachedMask) {
        delete cachedMask;
        cachedMask = mask;
    }
    // Set also when the same image is passed, which is how a mask rebuilt in place becomes valid
    // again.
    cachedMaskValid = true;
}

void NvTZKernelData::invalidateCachedMask(QColor colour)
{
    QMutexLocker locker(&maskMutex);
    cachedMaskValid = false;
    // An invalid colour, such as QColor(), only clears the flag and leaves the pixels alone.
    if (colour.isValid() && cachedMask && cachedMask->data)
        cachedMask->fillColor(colour.red(), colour.green(), colour.blue(), false);
}

QSize NvTZKernelData::getCurrentImageSize()
{
    // Without pixel data the size comes from the media description.
    if (image && image->data)
        return QSize(image->width, image->height);
    return mediaInfo.size;
}

NvCalibData NvTZKernelData::getCurrentCalibData(QString& name)
{
    const auto entry = calibrations.constFind(currentCalibration);
    if (entry == calibrations.cend())
        return NvCalibData();
    // This tests for null, not for empty: a caller that wants the name passes QString(""), while
    // QString() comes back unchanged. With no current calibration found, the name is not touched
    // either.
    if (!name.isNull())
        name = currentCalibration;
    return entry.value();
}
