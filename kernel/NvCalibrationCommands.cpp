/*
 * Carries out the calibration edits on the kernel data and reports them through the signal center.
 * Each command writes the kernel data before it emits, so a receiver that looks up a name finds
 * the new state. A command found invalid at construction does nothing in either direction. Change,
 * select and rename run redo and undo through one helper with the values exchanged, so both
 * directions make the same writes and send the same signals.
 */
#include "NvCalibrationCommands.h"

#include "NvTZSignalCenter.h"

// --- CmdCreateCalibration

CmdCreateCalibration::CmdCreateCalibration(const QString& name, const NvCalibData& data)
    : NvTZKernelCommand(commandText("Create calibration"), false), data(data), name(name)
{
    // A name already in use makes the command invalid, so redo cannot overwrite that record and
    // undo cannot remove it.
    valid = !kernelData->calibrations.contains(name);
}

void CmdCreateCalibration::redo()
{
    if (!valid)
        return;
    kernelData->calibrations.insert(name, data);
    Q_EMIT signalCenter->signalCalibrationCreated(name, data);
}

void CmdCreateCalibration::undo()
{
    // If the name has already left the map, no removal is announced.
    if (!valid || !kernelData->calibrations.contains(name))
        return;
    kernelData->calibrations.remove(name);
    Q_EMIT signalCenter->signalCalibrationRemoved(name);
}

// --- CmdRemoveCalibration

CmdRemoveCalibration::CmdRemoveCalibration(const QString& name)
    : NvTZKernelCommand(commandText("Remove calibration"), false), name(name)
{
    valid = kernelData->calibrations.contains(name);
    // Copied now, because redo erases the record and undo has to put it back.
    if (valid)
        data = kernelData->calibrations.value(name);
}

void CmdRemoveCalibration::redo()
{
    if (!valid)
        return;
    kernelData->calibrations.remove(name);
    Q_EMIT signalCenter->signalCalibrationRemoved(name);
}

void CmdRemoveCalibration::undo()
{
    if (!valid)
        return;
    kernelData->calibrations.insert(name, data);
    Q_EMIT signalCenter->signalCalibrationCreated(name, data);
}

// --- CmdChangeCalibration

CmdChangeCalibration::CmdChangeCalibration(const QString& name, const NvCalibData& data)
    : NvTZKernelCommand(commandText("Change calibration"), false), newData(data), name(name)
{
    valid = kernelData->calibrations.contains(name);
    // Saved before the first redo replaces the record in the map.
    if (valid)
        oldData = kernelData->calibrations.value(name);
}

void CmdChangeCalibration::apply(const NvCalibData& record)
{
    if (!valid)
        return;
    kernelData->calibrations.insert(name, record);
    Q_EMIT signalCenter->signalCalibrationChanged(name, record);
    Q_EMIT signalCenter->signalAfterCalibrationChanged(name, record);
}

void CmdChangeCalibration::redo()
{
    apply(newData);
}

void CmdChangeCalibration::undo()
{
    apply(oldData);
}

// --- CmdCurrentCalibration

CmdCurrentCalibration::CmdCurrentCalibration(const QString& name)
    : NvTZKernelCommand(commandText("Select calibration"), false), newName(name),
      oldName(kernelData->currentCalibration)
{
    // An empty name is a valid choice and means that no calibration is selected.
    valid = name.isEmpty() || kernelData->calibrations.contains(name);
}

void CmdCurrentCalibration::select(const QString& name)
{
    if (!valid)
        return;
    kernelData->currentCalibration = name;
    // For the empty name the receivers get a default record, with frame width 0 and unit "pix".
    // Both signals carry this same copy.
    const NvCalibData record = name.isEmpty() ? noCalibration : kernelData->calibrations.value(name);
    Q_EMIT signalCenter->signalCalibrationCurrent(name, record);
    Q_EMIT signalCenter->signalAfterCalibrationChanged(name, record);
}

void CmdCurrentCalibration::redo()
{
    select(newName);
}

void CmdCurrentCalibration::undo()
{
    select(oldName);
}

// --- CmdRenameCalibration

CmdRenameCalibration::CmdRenameCalibration(const QString& oldName, const QString& newName)
    : NvTZKernelCommand(commandText("Rename calibration"), false), newName(newName), oldName(oldName)
{
    // The new name must be free. This also rejects renaming "A" to "A", where the insert and
    // remove in rename would delete the record.
    valid = kernelData->calibrations.contains(oldName) && !kernelData->calibrations.contains(newName);
}

void CmdRenameCalibration::rename(const QString& from, const QString& to)
{
    if (!valid)
        return;
    // The record is read under the old name, so this has to come before the remove.
    kernelData->calibrations.insert(to, kernelData->calibrations.value(from));
    kernelData->calibrations.remove(from);
    // Renamed before the signal, so receivers that look up the current calibration find it.
    if (kernelData->currentCalibration == from)
        kernelData->currentCalibration = to;
    Q_EMIT signalCenter->signalCalibrationRenamed(from, to);
}

void CmdRenameCalibration::redo()
{
    rename(oldName, newName);
}

void CmdRenameCalibration::undo()
{
    // The validity found for the forward direction holds here too: after redo the new name is in
    // the map and the old one is free.
    rename(newName, oldName);
}
