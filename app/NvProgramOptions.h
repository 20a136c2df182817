#ifndef NVPROGRAMOPTIONS_H
#define NVPROGRAMOPTIONS_H

#include <QPalette>
#include <QString>
#include <QStringList>

// The command line of the program: "-ns", "-debug", "-mempool N", "-pal NAME", "-savepal NAME" and
// "-lang XX". Words are lower-cased before they are compared; an option that takes a value
// consumes the next word, whatever it is. Options act in command-line order, so a "-savepal" after
// a "-pal" writes the palette just read.
//
// GUI thread, at start-up.
struct NvProgramOptions
{
    static constexpr qint64 kDefaultPoolLimit = 10000000;

    bool splash = true;
    bool debugMessages = false;
    bool memPool = false;
    qint64 memPoolLimit = 0;
    // Lower-cased; empty when "-lang" was not given.
    QString language;
    // True when "-pal" read a palette into the working palette.
    bool paletteRead = false;
    // One line for each option that could not be used as given, for the error log.
    QStringList problems;

    // Reads `words` (argv, the program path first) into the options. "-pal" and "-savepal" read
    // and write the working `palette` in the palette folder `paletteFolder`.
    static NvProgramOptions read(const QStringList& words, QPalette& palette, const QString& paletteFolder);

    // N million bytes for a decimal N from 0 up to what fits in 64 bits; otherwise the default,
    // with `valid` false.
    static qint64 poolLimit(const QString& value, bool* valid);
    // A palette name is a plain file name: no folder separators and no "..".
    static bool isPlainPaletteName(const QString& name);
    // The palette file of a name: the folder, "/", the lower-cased name and ".pal".
    static QString paletteFile(const QString& paletteFolder, const QString& name);
    // Palette files larger than this are refused as damaged: a palette is a few kilobytes, and the
    // time Qt takes to sort a gradient's stops grows with the square of their number.
    static const qint64 MAX_PALETTE_BYTES = qint64(256) << 10;
    // Reads a palette file into `palette` only when the whole palette read cleanly.
    enum PaletteRead { PaletteReadOk, PaletteFileMissing, PaletteFileCorrupt };
    static PaletteRead readPalette(const QString& path, QPalette& palette);
    static bool writePalette(const QString& path, const QPalette& palette);
    // The language of a locale name as the program uses it: lower-cased ("en_US" gives "en_us").
    static QString languageOfLocale(const QString& localeName);
};

#endif
