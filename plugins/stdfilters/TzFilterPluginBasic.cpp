/*
 * Serves the plug-in's feature names and tools from one static table that pairs each name with a
 * factory function. The names that featureList returns are the keys that createManipulator looks
 * up, so a new row makes a filter both listed and creatable.
 */
#include "TzFilterPluginBasic.h"

#include "BasicFilterTools.h"

namespace {
template <typename Tool> NvFilterManipulator* makeTool(QObject* parent)
{
    return new Tool(parent);
}

struct Feature
{
    const char* name;
    NvFilterManipulator* (*make)(QObject* parent);
};

// In the order the filter library lists them.
const Feature FEATURES[] = {
    {"Channel separation", makeTool<TzFilterManipSep>},
    {"Blur and enhance", makeTool<TzFilterManipBlur>},
    {"Adaptive threshold", makeTool<TzFilterManipAdaptTresh>},
    {"Dilate_Erode", makeTool<TzFilterManipDilate>},
    {"Open_Close", makeTool<TzFilterManipOpen>},
    {"Degauss", makeTool<TzFilterManipDegauss>},
    {"Object separator", makeTool<TzFilterManipDistance>},
};
} // namespace

QStringList TzFilterPluginBasic::featureList() const
{
    QStringList names;
    for (const Feature& feature : FEATURES)
        names << QString::fromLatin1(feature.name);
    return names;
}

bool TzFilterPluginBasic::createManipulator(const QString& feature, NvFilterManipulator** out, QObject* parent)
{
    // The first row with an equal name wins. An unknown name leaves the loop, and the caller gets
    // null in `out` along with false.
    for (const Feature& entry : FEATURES) {
        if (feature == QLatin1String(entry.name)) {
            *out = entry.make(parent);
            return true;
        }
    }
    *out = nullptr;
    return false;
}
