/*
 * Makes a canvas tool for a feature name and adds a menu entry for it. The output pointer is
 * cleared before anything can throw, so a failure leaves the caller with null. Names other than
 * "Thrower" are not checked: each yields a ProbeTool with the same type id, and whether it is
 * valid is settled only in initManipulator().
 */
#include "TestCanvasKit.h"

#include <QMenu>
#include <stdexcept>

#include "NvTZKernelData.h"
#include "TestKitIds.h"

namespace {

class ProbeTool : public NvCvManipulator
{
public:
    ProbeTool(const QString& name, QObject* parent) : NvCvManipulator(parent)
    {
        setObjectName(name);
        typeId = TestKitIds::PROBE_TOOL;
    }
    void initManipulator(QToolBar* bar) override
    {
        NvCvManipulator::initManipulator(bar);
        button->setToolTip(objectName());
        valid = kernelData->registerObjectType(this, typeId);
    }
};

} // namespace

QStringList TestCanvasKit::featureList() const
{
    return {QStringLiteral("Probe"), QStringLiteral("Probe twin"), QStringLiteral("Thrower")};
}

bool TestCanvasKit::createManipulator(const QString& feature, NvCvManipulator** out, QObject* parent)
{
    *out = nullptr;
    if (feature == QLatin1String("Thrower"))
        throw std::runtime_error("test plug-in failure");
    *out = new ProbeTool(feature, parent);
    return true;
}

bool TestCanvasKit::addFeatures(const QString& feature, TzGuiMainWindow*, QMenu** toolsMenu, QUndoStack*,
                                NvPhotoEditor*, NvCvEditor*)
{
    // Both the pointer and the menu behind it may be null; no entry is added then.
    if (!toolsMenu || !*toolsMenu)
        return false;
    (*toolsMenu)->addAction(feature + QStringLiteral(" tool"));
    return true;
}
