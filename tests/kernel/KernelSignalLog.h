/*
 * Turns signals of the signal centre into lines of text, so a test can compare a whole sequence of
 * announcements with one expected list. The constructor connects a lambda to each signal it
 * follows; the lambda picks the arguments worth comparing and hands them to add(), which converts
 * each through a toText overload and appends one line. Lines start with a short tag for the
 * signal, followed by its values separated by spaces. Logging begins at construction, so the log
 * must exist before the command under test runs.
 */
#ifndef KERNELSIGNALLOG_H
#define KERNELSIGNALLOG_H

#include <QObject>
#include <QStringList>

#include "NvImageFilter.h"
#include "NvTZSignalCenter.h"

// Records the signal centre's change signals in the order of emission, one line each, so that
// tests can compare what a command announced, and in what order, with one list.
class KernelSignalLog : public QObject
{
public:
    // Each connection names this log as its context object, so Qt drops them all when the log is
    // destroyed and no lambda runs on a dead log.
    KernelSignalLog()
    {
        NvTZSignalCenter* center = NvTZSignalCenter::getInstance();
        // The data pointer is left out, as its value differs from run to run; object 2 of type
        // 1301 gives "created 1301 2".
        connect(center, &NvTZSignalCenter::signalObjectCreated, this,
                [this](int type, int index, const NvKernelObjectData*) { add("created", type, index); });
        connect(center, &NvTZSignalCenter::signalObjectBeforeRemove, this,
                [this](int type, int index) { add("beforeRemove", type, index); });
        connect(center, &NvTZSignalCenter::signalObjectRemoved, this,
                [this](int type, int index) { add("removed", type, index); });
        connect(center, &NvTZSignalCenter::signalObjectChanged, this,
                [this](int type, int index, const NvKernelObjectData*) { add("changed", type, index); });
        // The flag goes through the bool overload and reads as a word: "show 1301 2 true".
        connect(center, &NvTZSignalCenter::signalObjectShow, this,
                [this](int type, int index, bool show) { add("show", type, index, show); });
        // An empty name still adds its separator, so the line then ends in a space, which an
        // expected list has to include.
        connect(center, &NvTZSignalCenter::signalObjectShowValue, this,
                [this](int type, int index, const QString& name) { add("showValue", type, index, name); });
        connect(center, &NvTZSignalCenter::signalObjectColorChanged, this,
                [this](int type, int index, const QColor& colour) {
                    // name() of an invalid QColor is "#000000", the same as black, so the invalid
                    // case gets a word of its own.
                    add("colour", type, index, colour.isValid() ? colour.name() : QStringLiteral("invalid"));
                });
        connect(center, &NvTZSignalCenter::signalCalibrationCreated, this,
                [this](const QString& name, const NvCalibData& data) { add("calCreated", name, record(data)); });
        connect(center, &NvTZSignalCenter::signalCalibrationRemoved, this,
                [this](const QString& name) { add("calRemoved", name); });
        connect(center, &NvTZSignalCenter::signalCalibrationChanged, this,
                [this](const QString& name, const NvCalibData& data) { add("calChanged", name, record(data)); });
        // Has its own tag, apart from "calChanged", so the list shows which of the two signals
        // came first.
        connect(center, &NvTZSignalCenter::signalAfterCalibrationChanged, this,
                [this](const QString& name, const NvCalibData& data) { add("calAfter", name, record(data)); });
        connect(center, &NvTZSignalCenter::signalCalibrationCurrent, this,
                [this](const QString& name, const NvCalibData& data) { add("calCurrent", name, record(data)); });
        connect(center, &NvTZSignalCenter::signalCalibrationRenamed, this,
                [this](const QString& from, const QString& to) { add("calRenamed", from, to); });
        // Filters are identified by their dataIndex, followed by the position: the filter with
        // index 4 put at the front gives "filterInserted 4 0".
        connect(
            center, &NvTZSignalCenter::signalFilterInserted, this,
            [this](const NvImageFilter* filter, int position) { add("filterInserted", filter->dataIndex, position); });
        connect(
            center, &NvTZSignalCenter::signalFilterRemoved, this,
            [this](const NvImageFilter* filter, int position) { add("filterRemoved", filter->dataIndex, position); });
        // The old position comes before the new one, so moving filter 4 from 0 to 2 gives
        // "filterMoved 4 0 2".
        connect(
            center, &NvTZSignalCenter::signalFilterMoved, this,
            [this](const NvImageFilter* filter, int from, int to) { add("filterMoved", filter->dataIndex, from, to); });
        // The style is logged as its number, so an expected line depends on the order of the
        // enumeration.
        connect(center, &NvTZSignalCenter::signalPreviewSettingsChanged, this,
                [this](PreviewStyle style, const QColor& colour) { add("preview", int(style), colour.name()); });
        // Converted here because toText has no 64-bit overload: passing the frame directly would
        // be ambiguous between int and bool.
        connect(center, &NvTZSignalCenter::signalFrameChanged, this,
                [this](Int64 frame) { add("frame", QString::number(frame)); });
        connect(center, &NvTZSignalCenter::signalCurrentView, this,
                [this](int type, int index) { add("view", type, index); });
    }

    // Public, so a test can build its expected text from the same data. Calibrations that differ
    // only in other fields give equal text and cannot be told apart in the log.
    static QString record(const NvCalibData& data)
    {
        return QStringLiteral("%1 %2 %3").arg(data.frameWidth).arg(data.unit).arg(data.secondValue);
    }

    QStringList lines;

private:
    // The fold appends the converted arguments from left to right, so the order in the call is the
    // order in the line.
    template <typename... Args> void add(const char* name, const Args&... args)
    {
        QStringList parts{QString::fromLatin1(name)};
        (parts << ... << toText(args));
        lines << parts.join(QLatin1Char(' '));
    }
    // Overload choice decides the text. A string literal passed as an argument would convert to
    // bool before QString and be logged as "true", so text has to arrive as a QString.
    static QString toText(int value) { return QString::number(value); }
    static QString toText(bool value) { return value ? QStringLiteral("true") : QStringLiteral("false"); }
    static QString toText(const QString& value) { return value; }
};

#endif
