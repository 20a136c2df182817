#include <QBrush>
#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPalette>
#include <QTemporaryDir>
#include <QTest>
#include <QTransform>

#include <cmath>

#include "NvProgramOptions.h"

namespace {

QPalette darkPalette()
{
    QPalette palette;
    palette.setColor(QPalette::Window, QColor(30, 30, 35));
    palette.setColor(QPalette::WindowText, QColor(220, 220, 210));
    palette.setColor(QPalette::Disabled, QPalette::Button, QColor(60, 10, 10));
    return palette;
}

// Every kind of brush a palette can hold: each gradient type, with stops, and a texture. The file
// starts with the linear gradient.
QPalette patternedPalette()
{
    QPalette palette = darkPalette();
    QLinearGradient linear(0, 0, 10, 20);
    linear.setStops({{0.0, Qt::blue}, {0.25, Qt::green}, {1.0, Qt::yellow}});
    QRadialGradient radial(QPointF(5, 5), 8, QPointF(4, 3), 2);
    radial.setColorAt(0.5, Qt::red);
    QConicalGradient conical(QPointF(1, 2), 45);
    conical.setColorAt(1.0, Qt::cyan);
    QImage texture(3, 2, QImage::Format_ARGB32);
    texture.fill(QColor(10, 200, 30, 128));
    palette.setBrush(QPalette::WindowText, linear);
    palette.setBrush(QPalette::Disabled, QPalette::Base, radial);
    palette.setBrush(QPalette::Inactive, QPalette::Text, conical);
    palette.setBrush(QPalette::Active, QPalette::Button, QBrush(texture));
    palette.setBrush(QPalette::PlaceholderText, QBrush(Qt::red, Qt::Dense4Pattern));
    return palette;
}

// Style (1 byte), colour (11), gradient type, spread, coordinate and interpolation modes (4 each).
const int kStopCountAt = 1 + 11 + 4 * 4;

// A patterned palette file whose first brush, the linear gradient, claims `stops` gradient stops.
QByteArray claimingStops(const QByteArray& whole, quint32 stops)
{
    QByteArray bytes = whole;
    for (int i = 0; i < 4; ++i)
        bytes[kStopCountAt + i] = char(stops >> (8 * (3 - i)));
    return bytes;
}

// The same file with the linear gradient's first stop at `position`.
QByteArray withFirstStopAt(const QByteArray& whole, double position)
{
    QByteArray number;
    QDataStream out(&number, QIODevice::WriteOnly);
    out << position;
    return QByteArray(whole).replace(kStopCountAt + 4, number.size(), number);
}

} // namespace

class TestNvProgramOptions : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void options_data();
    void options();
    void poolLimit_data();
    void poolLimit();
    void paletteReadAndSavedInOrder();
    void paletteNames_data();
    void paletteNames();
    void refusedNamesTouchNothingOutside();
    void damagedPaletteChangesNothing_data();
    void damagedPaletteChangesNothing();
    void patternedPaletteReadsBack();

private:
    QTemporaryDir folder;
    QString palettes;
};

void TestNvProgramOptions::init()
{
    QVERIFY(folder.isValid());
    palettes = folder.path() + "/palettes";
    QDir(palettes).removeRecursively();
    QVERIFY(QDir().mkpath(palettes));
}

void TestNvProgramOptions::options_data()
{
    QTest::addColumn<QStringList>("words");
    QTest::addColumn<bool>("splash");
    QTest::addColumn<bool>("debug");
    QTest::addColumn<bool>("memPool");
    QTest::addColumn<qint64>("limit");
    QTest::addColumn<QString>("language");
    QTest::addColumn<int>("problems");

    QTest::newRow("none") << QStringList{"/opt/Corvanta"} << true << false << false << qint64(0) << "" << 0;
    QTest::newRow("no splash, debug") << QStringList{"Corvanta", "-ns", "-debug"} << false << true << false << qint64(0)
                                      << "" << 0;
    QTest::newRow("capitals") << QStringList{"Corvanta", "-NS", "-Debug", "-MEMPOOL", "20", "-LANG", "DE"} << false
                              << true << true << qint64(20000000) << "de" << 0;
    QTest::newRow("pool of x") << QStringList{"Corvanta", "-mempool", "x"} << true << false << true << qint64(10000000)
                               << "" << 1;
    // The word after -mempool is its value, never an option.
    QTest::newRow("pool value that looks like an option")
        << QStringList{"Corvanta", "-mempool", "-ns"} << true << false << true << qint64(10000000) << "" << 1;
    QTest::newRow("pool as last word") << QStringList{"Corvanta", "-mempool"} << true << false << true
                                       << qint64(10000000) << "" << 1;
    QTest::newRow("-lang -ns takes -ns as the language")
        << QStringList{"Corvanta", "-lang", "-ns"} << true << false << false << qint64(0) << "-ns" << 0;
    QTest::newRow("-lang as last word") << QStringList{"Corvanta", "-lang"} << true << false << false << qint64(0) << ""
                                        << 0;
    QTest::newRow("unknown words are ignored and reported")
        << QStringList{"Corvanta", "--help", "picture.jpg", "-ns"} << false << false << false << qint64(0) << "" << 2;
    QTest::newRow("program path matching an option is no option")
        << QStringList{"-NS-wrapper", "-debug"} << true << true << false << qint64(0) << "" << 0;
}

void TestNvProgramOptions::options()
{
    QFETCH(QStringList, words);
    QFETCH(bool, splash);
    QFETCH(bool, debug);
    QFETCH(bool, memPool);
    QFETCH(qint64, limit);
    QFETCH(QString, language);
    QFETCH(int, problems);
    QPalette palette;
    const NvProgramOptions options = NvProgramOptions::read(words, palette, palettes);
    QCOMPARE(options.splash, splash);
    QCOMPARE(options.debugMessages, debug);
    QCOMPARE(options.memPool, memPool);
    if (memPool)
        QCOMPARE(options.memPoolLimit, limit);
    QCOMPARE(options.language, language);
    QCOMPARE(options.problems.size(), problems);
}

void TestNvProgramOptions::poolLimit_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<qint64>("limit");
    QTest::addColumn<bool>("valid");
    QTest::newRow("20") << "20" << qint64(20000000) << true;
    QTest::newRow("0") << "0" << qint64(0) << true;
    // Past the old 32-bit product, which wrapped to a negative limit.
    QTest::newRow("2148") << "2148" << qint64(2148000000) << true;
    QTest::newRow("5000") << "5000" << qint64(5000000000) << true;
    QTest::newRow("largest") << "9223372036854" << qint64(9223372036854000000) << true;
    QTest::newRow("overflowing") << "9223372036855" << qint64(10000000) << false;
    QTest::newRow("negative") << "-5" << qint64(10000000) << false;
    QTest::newRow("x") << "x" << qint64(10000000) << false;
    QTest::newRow("hexadecimal") << "0x10" << qint64(10000000) << false;
    QTest::newRow("fraction") << "1.5" << qint64(10000000) << false;
    QTest::newRow("empty") << "" << qint64(10000000) << false;
}

void TestNvProgramOptions::poolLimit()
{
    QFETCH(QString, value);
    QFETCH(qint64, limit);
    QFETCH(bool, valid);
    bool isValid = !valid;
    QCOMPARE(NvProgramOptions::poolLimit(value, &isValid), limit);
    QCOMPARE(isValid, valid);
}

void TestNvProgramOptions::paletteReadAndSavedInOrder()
{
    QVERIFY(NvProgramOptions::writePalette(palettes + "/dark.pal", darkPalette()));
    QPalette working;
    const QPalette before = working;

    // A save before the read writes the palette as it was; the one after writes the one read.
    const NvProgramOptions options = NvProgramOptions::read(
        {"Corvanta", "-savepal", "Before", "-PAL", "DARK", "-savepal", "copy"}, working, palettes);
    QVERIFY(options.paletteRead);
    QVERIFY(options.problems.isEmpty());
    QCOMPARE(working.color(QPalette::Window), QColor(30, 30, 35));
    QCOMPARE(working.color(QPalette::Disabled, QPalette::Button), QColor(60, 10, 10));

    QPalette copy;
    QCOMPARE(NvProgramOptions::readPalette(palettes + "/copy.pal", copy), NvProgramOptions::PaletteReadOk);
    QCOMPARE(copy.color(QPalette::Window), QColor(30, 30, 35));
    QCOMPARE(copy.color(QPalette::WindowText), QColor(220, 220, 210));
    QPalette saved;
    QCOMPARE(NvProgramOptions::readPalette(palettes + "/before.pal", saved), NvProgramOptions::PaletteReadOk);
    QCOMPARE(saved.color(QPalette::Window), before.color(QPalette::Window));

    // A missing palette changes nothing and is no problem.
    const NvProgramOptions missing = NvProgramOptions::read({"Corvanta", "-pal", "nowhere"}, working, palettes);
    QVERIFY(!missing.paletteRead);
    QVERIFY(missing.problems.isEmpty());
    QCOMPARE(working.color(QPalette::Window), QColor(30, 30, 35));
}

void TestNvProgramOptions::paletteNames_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("plain");
    QTest::newRow("plain") << "dark" << true;
    QTest::newRow("with a dot") << "dark.v2" << true;
    QTest::newRow("empty") << "" << true;
    QTest::newRow("slash") << "../../etc/x" << false;
    QTest::newRow("absolute") << "/tmp/evil" << false;
    QTest::newRow("backslash") << "..\\evil" << false;
    QTest::newRow("dot dot") << ".." << false;
    QTest::newRow("sub folder") << "sub/dark" << false;
}

void TestNvProgramOptions::paletteNames()
{
    QFETCH(QString, name);
    QFETCH(bool, plain);
    QCOMPARE(NvProgramOptions::isPlainPaletteName(name), plain);
}

void TestNvProgramOptions::refusedNamesTouchNothingOutside()
{
    QVERIFY(NvProgramOptions::writePalette(folder.path() + "/outside.pal", darkPalette()));
    QPalette working;
    const NvProgramOptions options =
        NvProgramOptions::read({"Corvanta", "-pal", "../outside", "-savepal", "../written"}, working, palettes);
    QVERIFY(!options.paletteRead);
    QCOMPARE(options.problems.size(), 2);
    QVERIFY(!QFile::exists(folder.path() + "/written.pal"));
    QCOMPARE(working.color(QPalette::Window), QPalette().color(QPalette::Window));
}

void TestNvProgramOptions::damagedPaletteChangesNothing_data()
{
    QTest::addColumn<QByteArray>("content");
    QVERIFY(NvProgramOptions::writePalette(folder.path() + "/whole.pal", darkPalette()));
    QFile written(folder.path() + "/whole.pal");
    QVERIFY(written.open(QIODevice::ReadOnly));
    const QByteArray whole = written.readAll();
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("cut short") << whole.left(whole.size() / 2);
    QTest::newRow("text") << QByteArray("not a palette at all\n");
    QTest::newRow("trailing bytes") << whole + QByteArray("junk");
    QTest::newRow("too large") << QByteArray(NvProgramOptions::MAX_PALETTE_BYTES + 1, '\0');

    // Qt would reserve room for every claimed stop before reading one.
    QVERIFY(NvProgramOptions::writePalette(folder.path() + "/patterned.pal", patternedPalette()));
    QFile patterned(folder.path() + "/patterned.pal");
    QVERIFY(patterned.open(QIODevice::ReadOnly));
    const QByteArray gradients = patterned.readAll();
    QCOMPARE(quint8(gradients.at(0)), quint8(Qt::LinearGradientPattern));
    QTest::newRow("stops beyond the file") << claimingStops(gradients, 0xFFFFFFFFu);
    const quint32 fitting = quint32((gradients.size() - 32) / 19);
    QTest::newRow("stops just beyond the file") << claimingStops(gradients, fitting + 1);
    // Qt would order such a stop differently on every read.
    QTest::newRow("stop without a position") << withFirstStopAt(gradients, std::nan(""));

    // Qt reads on after a texture whose image is missing; the next brush claims the stops.
    QByteArray afterTexture;
    QDataStream out(&afterTexture, QIODevice::WriteOnly);
    out.setVersion(QDataStream::Qt_6_4);
    out << quint8(Qt::TexturePattern) << QColor(Qt::red) << qint32(1) << QTransform();
    out << quint8(Qt::LinearGradientPattern) << QColor(Qt::red) << qint32(0) << qint32(0) << qint32(0) << qint32(0)
        << quint32(0xFFFFFFFFu);
    QTest::newRow("stops after a broken texture") << afterTexture;
}

void TestNvProgramOptions::damagedPaletteChangesNothing()
{
    QFETCH(QByteArray, content);
    QFile file(palettes + "/broken.pal");
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(content);
    file.close();

    QPalette working;
    const QPalette before = working;
    const NvProgramOptions options = NvProgramOptions::read({"Corvanta", "-pal", "broken"}, working, palettes);
    QVERIFY(!options.paletteRead);
    QCOMPARE(options.problems.size(), 1);
    QVERIFY(options.problems.first().contains("broken.pal"));
    QVERIFY(working == before);
}

void TestNvProgramOptions::patternedPaletteReadsBack()
{
    const QPalette written = patternedPalette();
    QVERIFY(NvProgramOptions::writePalette(palettes + "/patterned.pal", written));
    QPalette read;
    QCOMPARE(NvProgramOptions::readPalette(palettes + "/patterned.pal", read), NvProgramOptions::PaletteReadOk);
    for (int group = 0; group < QPalette::NColorGroups; ++group) {
        for (int role = 0; role <= QPalette::PlaceholderText; ++role) {
            const QBrush& before = written.brush(QPalette::ColorGroup(group), QPalette::ColorRole(role));
            const QBrush& after = read.brush(QPalette::ColorGroup(group), QPalette::ColorRole(role));
            QCOMPARE(after.style(), before.style());
            if (before.style() == Qt::TexturePattern)
                QCOMPARE(after.textureImage(), before.textureImage());
            else
                QCOMPARE(after, before);
        }
    }
}

QTEST_MAIN(TestNvProgramOptions)
#include "tst_NvProgramOptions.moc"
