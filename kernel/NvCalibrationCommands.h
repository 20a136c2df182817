#ifndef NVCALIBRATIONCOMMANDS_H
#define NVCALIBRATIONCOMMANDS_H

#include <QString>

#include "NvTZKernelCommand.h"
#include "NvTZKernelData.h"

// The undo commands that change the named calibrations and the current one. Validity is decided
// once, against the calibrations at construction; afterwards the stack's order keeps the map as
// the command left it. The receivers rely on the order of the signals, so it is part of the
// contract: selecting sends Current then AfterChanged, changing sends Changed then AfterChanged.
//
// Threads: GUI thread only.

class CmdCreateCalibration : public NvTZKernelCommand
{
public:
    CmdCreateCalibration(const QString& name, const NvCalibData& data);
    void undo() override;
    void redo() override;

private:
    NvCalibData data;
    QString name;
};

class CmdRemoveCalibration : public NvTZKernelCommand
{
public:
    explicit CmdRemoveCalibration(const QString& name);
    void undo() override;
    void redo() override;

private:
    NvCalibData data;
    QString name;
};

class CmdChangeCalibration : public NvTZKernelCommand
{
public:
    CmdChangeCalibration(const QString& name, const NvCalibData& data);
    void undo() override;
    void redo() override;

private:
    void apply(const NvCalibData& record);

    NvCalibData newData;
    NvCalibData oldData;
    QString name;
};

class CmdCurrentCalibration : public NvTZKernelCommand
{
public:
    explicit CmdCurrentCalibration(const QString& name);
    void undo() override;
    void redo() override;

private:
    void select(const QString& name);

    QString newName;
    QString oldName;
    NvCalibData noCalibration;
};

class CmdRenameCalibration : public NvTZKernelCommand
{
public:
    CmdRenameCalibration(const QString& oldName, const QString& newName);
    void undo() override;
    void redo() override;

private:
    void rename(const QString& from, const QString& to);

    QString newName;
    QString oldName;
};

#endif
