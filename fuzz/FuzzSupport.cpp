#include "FuzzSupport.h"

#include <QCoreApplication>
#include <QGuiApplication>

#include <cstdio>
#include <cstdlib>

#include "NvKernelObjectDataDescr.h"

namespace {

void silentMessages(QtMsgType, const QMessageLogContext&, const QString&) {}

} // namespace

void fuzzFail(const char* condition, const char* file, int line)
{
    std::fprintf(stderr, "FUZZ_CHECK failed: %s at %s:%d\n", condition, file, line);
    std::abort();
}

void fuzzInitQt(int* argc, char*** argv, bool gui)
{
    qInstallMessageHandler(silentMessages);
    if (QCoreApplication::instance())
        return;
    if (gui) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        new QGuiApplication(*argc, *argv);
    } else {
        new QCoreApplication(*argc, *argv);
    }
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
