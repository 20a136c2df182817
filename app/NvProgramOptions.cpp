#include "NvProgramOptions.h"

#include <QDataStream>
#include <QFile>

#include <limits>

namespace {

// Palette files carry no version of their own, so reader and writer agree on one.
constexpr QDataStream::Version kPaletteStreamVersion = QDataStream::Qt_6_4;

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
    QDataStream stream(&file);
    stream.setVersion(kPaletteStreamVersion);
    QPalette read;
    stream >> read;
    if (stream.status() != QDataStream::Ok || !stream.atEnd())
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
