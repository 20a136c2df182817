/*
 * Sets up Qt and keeps one document for the whole run, because building it anew for each input
 * would be slow. A target calls fuzzInitQt first; fuzzDocument then makes the descriptor, kernel
 * data, undo stack, document and canvas tool once. Between inputs fuzzResetDocument empties that
 * same set instead of replacing it. Failed checks end in fuzzFail, which does not return.
 */
#include "FuzzSupport.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QDomElement>
#include <QTemporaryDir>
#include <QUndoStack>

#include <cstdio>
#include <cstdlib>

#include "NvAppSettings.h"
#include "NvCvManipulator.h"
#include "NvKernelObjectDataDescr.h"
#include "NvPhotoEditor.h"
#include "NvTZKernelData.h"

namespace {

void silentMessages(QtMsgType, const QMessageLogContext&, const QString&) {}

// Reads what the document hands it, as a canvas tool does, and keeps nothing: the objects of one
// input must not pile up over millions of inputs.
class FuzzCanvasTool : public NvCvManipulator
{
public:
    FuzzCanvasTool(const NvKernelObjectDataDescr* descr, int& objectsRead)
        : NvCvManipulator(nullptr), descr(descr), objectsRead(objectsRead)
    {
        typeId = FUZZ_OBJECT_TYPE;
        kernelData->registerObjectType(this, FUZZ_OBJECT_TYPE);
        kernelData->registerDataDescriptor(const_cast<NvKernelObjectDataDescr*>(descr), FUZZ_OBJECT_TYPE);
    }

    void constructDataObject(const QDomElement& element, QProgressDialog* progress) override
    {
        ++objectsRead;
        int index = -1;
        std::unique_ptr<NvKernelObjectData> data(descr->createObjectDataFromXML(element, index, progress));
        // The index starts at -1, so an object returned without an index of 0 or more is a
        // finding. A null result passes, as the reader may refuse an element.
        FUZZ_CHECK(!data || index >= 0);
    }

private:
    const NvKernelObjectDataDescr* descr;
    // Refers to the counter inside FuzzDocument, which must outlive the tool; fuzzDocument never
    // deletes it.
    int& objectsRead;
};

} // namespace

void fuzzFail(const char* condition, const char* file, int line)
{
    // Written straight to stderr, since fuzzInitQt silences Qt's own messages.
    std::fprintf(stderr, "FUZZ_CHECK failed: %s at %s:%d\n", condition, file, line);
    std::abort();
}

void fuzzInitQt(int* argc, char*** argv, bool gui)
{
    qInstallMessageHandler(silentMessages);
    // A process can have just one application object. A later call with gui true therefore does
    // not turn a core application into a widget one.
    if (QCoreApplication::instance())
        return;
    if (gui) {
        // QApplication chooses its platform when constructed, so the variable has to be set before
        // it.
        qputenv("QT_QPA_PLATFORM", "offscreen");
        new QApplication(*argc, *argv);
    } else {
        new QCoreApplication(*argc, *argv);
    }
}

QString fuzzScratchFolder()
{
    const QDir memory(QStringLiteral("/dev/shm"));
    // One folder per process, shared by all callers. Its destructor removes it at a normal exit;
    // an abort in fuzzFail skips that and leaves the folder behind.
    static QTemporaryDir folder((memory.exists() ? memory.path() : QDir::tempPath()) +
                                QStringLiteral("/corvanta-fuzz-XXXXXX"));
    return folder.isValid() ? folder.path() : QString();
}

std::unique_ptr<NvKernelObjectDataDescr> fuzzEveryTypeDescr(int objectType)
{
    auto descr = std::make_unique<NvKernelObjectDataDescr>(objectType, 10);
    descr->addParamDescr(0, QStringLiteral("vis"), QMetaType::Bool, ParamDescr::KF_CONSTANT);
    descr->addParamDescr(1, QStringLiteral("num"), QMetaType::Int, ParamDescr::KF_INTERPOLATED);
    descr->addParamDescr(2, QStringLiteral("val"), QMetaType::Double, ParamDescr::KF_INTERPOLATED);
    descr->addParamDescr(3, QStringLiteral("dispv"), QMetaType::QString, ParamDescr::KF_STEP);
    descr->addParamDescr(4, QStringLiteral("raw"), QMetaType::QByteArray, ParamDescr::KF_STEP);
    descr->addParamDescr(5, QStringLiteral("pos"), QMetaType::QPoint, ParamDescr::KF_INTERPOLATED);
    descr->addParamDescr(6, QStringLiteral("font"), QMetaType::QFont, ParamDescr::KF_CONSTANT);
    descr->addParamDescr(7, QStringLiteral("col"), QMetaType::QColor, ParamDescr::KF_STEP);
    descr->addParamDescr(8, QStringLiteral("ep"), QMetaType::QPolygon, ParamDescr::KF_INTERPOLATED);
    descr->addParamDescr(9, QStringLiteral("size"), QMetaType::QSize, ParamDescr::KF_STEP);
    return descr;
}

NvPhotoEditor* fuzzMakeDocument(QUndoStack* undoStack)
{
    NvAppSettings::theAppSettingsPath = QDir::tempPath();
    auto* document = new NvPhotoEditor(nullptr, "document");
    // The document is constructed directly here, so the current instance is set by hand. A second
    // call would replace the pointer without deleting the earlier document.
    NvPhotoEditor::theInstance = document;
    document->setUndoStack(undoStack);
    return document;
}

FuzzDocument& fuzzDocument()
{
    static FuzzDocument* made = nullptr;
    if (made)
        return *made;
    made = new FuzzDocument;
    // Plain new leaves the struct's members unset, so the counter needs its zero before the tool
    // counts in it.
    made->objectsRead = 0;
    // Released from its unique_ptr because the tool keeps the bare pointer until the process ends.
    made->descr = fuzzEveryTypeDescr(FUZZ_OBJECT_TYPE).release();
    made->kernelData = NvTZKernelData::getInstance();
    made->undoStack = new QUndoStack;
    made->document = fuzzMakeDocument(made->undoStack);
    FuzzCanvasTool* tool = new FuzzCanvasTool(made->descr, made->objectsRead);
    tool->setUndoStack(made->undoStack);
    return *made;
}

void fuzzResetDocument()
{
    // Creates the document if nothing has used it yet, so a reset may also come first.
    FuzzDocument& fuzz = fuzzDocument();
    fuzz.undoStack->clear();
    fuzz.kernelData->clearObjects(false);
    fuzz.kernelData->calibrations.clear();
    fuzz.kernelData->currentCalibration.clear();
    fuzz.kernelData->zoom = 1.0;
    fuzz.objectsRead = 0;
}
