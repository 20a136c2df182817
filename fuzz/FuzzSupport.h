#ifndef FUZZSUPPORT_H
#define FUZZSUPPORT_H

// What the fuzz targets and the seed maker share: the Qt set-up and the one descriptor whose
// parameters cover every value type that object data XML stores.

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <memory>

class NvKernelObjectDataDescr;
class NvPhotoEditor;
class NvTZKernelData;
class QUndoStack;

// A violated expectation is a finding: report it and abort so that libFuzzer keeps the input.
#define FUZZ_CHECK(condition)                                                                                          \
    do {                                                                                                               \
        if (!(condition))                                                                                              \
            fuzzFail(#condition, __FILE__, __LINE__);                                                                  \
    } while (false)

[[noreturn]] void fuzzFail(const char* condition, const char* file, int line);

// Creates the application object once (a widget one for targets that read fonts or run the
// document, on the offscreen platform) and silences Qt's warnings, which hostile input produces by
// the thousand.
void fuzzInitQt(int* argc, char*** argv, bool gui);

// A folder for the files of readers that take a path, removed at exit: in memory where the system
// has such a folder, so that a file per input costs no disk writes. Empty when none can be made.
QString fuzzScratchFolder();

// The input as a byte array without a copy.
inline QByteArray fuzzBytes(const uint8_t* data, size_t size)
{
    return QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));
}

// One parameter of every value type the XML form knows, and one of a type it does not store.
std::unique_ptr<NvKernelObjectDataDescr> fuzzEveryTypeDescr(int objectType);

// A document as the program makes one, undoing on `undoStack`, with the settings in the temporary
// folder; made the current document.
NvPhotoEditor* fuzzMakeDocument(QUndoStack* undoStack);

// The document with its kernel data and undo stack, and a canvas tool registered for
// FUZZ_OBJECT_TYPE whose parameters are those of fuzzEveryTypeDescr. Created on the first call,
// after fuzzInitQt(..., true).
const int FUZZ_OBJECT_TYPE = 1102;
struct FuzzDocument
{
    NvTZKernelData* kernelData;
    NvPhotoEditor* document;
    QUndoStack* undoStack;
    const NvKernelObjectDataDescr* descr;
    int objectsRead; // elements the tool was handed since the last reset
};
FuzzDocument& fuzzDocument();
// Back to no objects, no calibrations, zoom 1 and an empty undo stack.
void fuzzResetDocument();

#endif
