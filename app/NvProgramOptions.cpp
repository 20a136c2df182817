#include "NvProgramOptions.h"

#include <QDataStream>
#include <QFile>
#include <QImage>
#include <QTransform>

#include <cmath>
#include <limits>

namespace {

// Palette files carry no version of their own, so reader and writer agree on one.
constexpr QDataStream::Version kPaletteStreamVersion = QDataStream::Qt_6_4;
// What that version stores: every group's roles up to the placeholder text.
constexpr int kPaletteBrushes = QPalette::NColorGroups * (QPalette::PlaceholderText + 1);
// A gradient stop on file: its position (a double) and its colour (spec, four components, padding).
constexpr qint64 kStopBytes = 8 + 11;
// The gradient geometry after the stops: two points; two points, radius and focal radius; a point
// and an angle.
constexpr int kLinearBytes = 32;
constexpr int kRadialBytes = 48;
constexpr int kConicalBytes = 24;

// Qt reserves room for as many gradient stops as a brush claims before it reads one, so a few
// bytes could claim gigabytes. Walks the brushes and refuses a claim the rest of the file cannot
// hold; everything else is left to Qt's own reading.
bool stopsFitTheFile(const QByteArray& bytes)
{
    QDataStream stream(bytes);
    stream.setVersion(kPaletteStreamVersion);
    // No stop at the first fault: Qt reads on after one (a texture whose image does not read, say).
    for (int brush = 0; brush < kPaletteBrushes; ++brush) {
        quint8 style = 0;
        QColor color;
        stream >> style >> color;
        if (style == Qt::TexturePattern) {
            QImage texture;
            stream >> texture;
        } else if (style == Qt::LinearGradientPattern || style == Qt::RadialGradientPattern ||
                   style == Qt::ConicalGradientPattern) {
            qint32 type = 0;
            qint32 spread = 0;
            qint32 coordinates = 0;
            qint32 interpolation = 0;
            quint32 stops = 0;
            stream >> type >> spread >> coordinates >> interpolation >> stops;
            const qint64 left = bytes.size() - stream.device()->pos();
            if (stops > left / kStopBytes)
                return false;
            const int geometry = type == QGradient::LinearGradient   ? kLinearBytes
                                 : type == QGradient::RadialGradient ? kRadialBytes
                                                                     : kConicalBytes;
            stream.skipRawData(int(qMin(stops * kStopBytes + geometry, left)));
        }
        QTransform transform;
        stream >> transform;
    }
    return true;
}

// Qt keeps a gradient stop whose position is no number, but puts it elsewhere among the stops on
// every read, so such a palette would change each time it is saved and read again.
bool hasStopWithoutPosition(const QPalette& palette)
{
    for (int group = 0; group < QPalette::NColorGroups; ++group) {
        for (int role = 0; role <= QPalette::PlaceholderText; ++role) {
            const QGradient* gradient =
                palette.brush(QPalette::ColorGroup(group), QPalette::ColorRole(role)).gradient();
            if (!gradient)
                continue;
            for (const QGradientStop& stop : gradient->stops()) {
                if (std::isnan(stop.first))
                    return true;
            }
        }
    }
    return false;
}

} // namespace

qint64 NvProgramOptions::poolLimit(const QString& value, bool* valid)
{
    bool isNumber = false;
    const qint64 millions = value.toLongLong(&isNumber, 10);
    const bool inRange = isNumber && millions >= 0 && millions <= std::numeric_limits<qint64>::max() / 1000000;
    if (valid)
        *valid = inRange;
    return inRange ? millions * 1000000 : kDefaultPoolLimit;
}

bool NvProgramOptions::isPlainPaletteName(const QString& name)
{
    return !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\')) && !name.contains(QLatin1String(".."));
}

QString NvProgramOptions::paletteFile(const QString& paletteFolder, const QString& name)
{
    return paletteFolder + QLatin1Char('/') + name.toLower() + QStringLiteral(".pal");
}

NvProgramOptions::PaletteRead NvProgramOptions::readPalette(const QString& path, QPalette& palette)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return PaletteFileMissing;
    if (file.size() > MAX_PALETTE_BYTES)
        return PaletteFileCorrupt;
    const QByteArray bytes = file.readAll();
    if (!stopsFitTheFile(bytes))
        return PaletteFileCorrupt;
    QDataStream stream(bytes);
    stream.setVersion(kPaletteStreamVersion);
    QPalette read;
    stream >> read;
    if (stream.status() != QDataStream::Ok || !stream.atEnd() || hasStopWithoutPosition(read))
        return PaletteFileCorrupt;
    palette = read;
    return PaletteReadOk;
}

bool NvProgramOptions::writePalette(const QString& path, const QPalette& palette)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    QDataStream stream(&file);
    stream.setVersion(kPaletteStreamVersion);
    stream << palette;
    return stream.status() == QDataStream::Ok && file.flush();
}

QString NvProgramOptions::languageOfLocale(const QString& localeName)
{
    return localeName.toLower();
}

NvProgramOptions NvProgramOptions::read(const QStringList& words, QPalette& palette, const QString& paletteFolder)
{
    NvProgramOptions options;
    const qsizetype count = words.size();
    for (qsizetype i = 0; i < count; ++i) {
        const QString word = words[i].toLower();
        const bool takesValue = word == QLatin1String("-mempool") || word == QLatin1String("-pal") ||
                                word == QLatin1String("-savepal") || word == QLatin1String("-lang");
        // A value-taking option that is the last word takes an empty value.
        const QString value = takesValue && i + 1 < count ? words[i + 1].toLower() : QString();
        if (takesValue)
            ++i;

        if (word == QLatin1String("-ns")) {
            options.splash = false;
        } else if (word == QLatin1String("-debug")) {
            options.debugMessages = true;
        } else if (word == QLatin1String("-mempool")) {
            bool valid = false;
            options.memPool = true;
            options.memPoolLimit = poolLimit(value, &valid);
            if (!valid)
                options.problems << QStringLiteral("-mempool: '%1' is not a number of millions of bytes from 0 to %2; "
                                                   "the pool limit is %3 bytes")
                                        .arg(value)
                                        .arg(std::numeric_limits<qint64>::max() / 1000000)
                                        .arg(kDefaultPoolLimit);
        } else if (word == QLatin1String("-pal") || word == QLatin1String("-savepal")) {
            if (!isPlainPaletteName(value)) {
                options.problems
                    << QStringLiteral("%1: '%2' is not a plain palette name; the option is skipped").arg(word, value);
                continue;
            }
            const QString path = paletteFile(paletteFolder, value);
            if (word == QLatin1String("-savepal")) {
                writePalette(path, palette);
                continue;
            }
            const PaletteRead result = readPalette(path, palette);
            options.paletteRead = options.paletteRead || result == PaletteReadOk;
            if (result == PaletteFileCorrupt) {
                options.problems
                    << QStringLiteral("-pal: the palette file %1 is damaged; the palette is not changed").arg(path);
            }
        } else if (word == QLatin1String("-lang")) {
            options.language = value;
        } else if (i > 0) {
            options.problems << QStringLiteral("Unknown option '%1' ignored").arg(words[i]);
        }
    }
    return options;
}
