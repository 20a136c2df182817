// The measurement window's rows read back from object data: an image's metadata packet decoded by
// the document, whose objects the measurement plug-in's tools create and the window lists with the
// values it asks of each object's tool. After any packet the window holds one row per listed
// object the kernel holds, shows only finite numbers, keeps statistics that agree with its rows,
// exports one line per row, and the next image starts from an empty document.
#include <QDir>
#include <QFile>
#include <QHash>
#include <QMetaObject>
#include <QSet>
#include <QTabWidget>
#include <QTableWidget>

#include <cmath>

#include "FuzzSupport.h"
#include "MeasureKitFixture.h"
#include "NvCvManipulator.h"
#include "NvMetadataPacket.h"
#include "NvPhotoEditor.h"
#include "NvTZKernelData.h"

namespace {

QString cellText(const QTableWidget* table, int row, int column)
{
    const QTableWidgetItem* item = table->item(row, column);
    return item ? item->text() : QString();
}

QString headerText(const QTableWidgetItem* item)
{
    return item ? item->text() : QString();
}

// A shown value is a number with an optional unit after one space; an empty cell is no value.
bool shownNumber(const QString& text, double& number)
{
    bool ok = false;
    number = text.section(QLatin1Char(' '), 0, 0).toDouble(&ok);
    return ok;
}

// The tools made no more objects than the packet has elements, every object the kernel holds for a
// listed tool has its row, nothing else has one, and every shown value is a finite number.
void checkRows(const MeasureKitFixture& fixture, qsizetype elements)
{
    QSet<QString> expected;
    qsizetype held = 0;
    for (int type : fixture.listedTypes) {
        NvCvManipulator* tool = fixture.kernelData->getCvManipulator(type);
        const NvTZKernelData::ObjectMap& objects = fixture.kernelData->getObjectsOfType(type);
        held += objects.size();
        for (auto it = objects.cbegin(); it != objects.cend(); ++it) {
            FUZZ_CHECK(it.value());
            expected.insert(tool->getObjectName(it.key()) + QLatin1Char(' ') + QString::number(it.key()));
        }
    }
    FUZZ_CHECK(held <= elements && expected.size() == held);
    const QTableWidget* table = fixture.table;
    FUZZ_CHECK(table->rowCount() == held);
    QSet<QString> seen;
    for (int row = 0; row < table->rowCount(); ++row) {
        const QString label = headerText(table->verticalHeaderItem(row));
        FUZZ_CHECK(expected.contains(label) && !seen.contains(label));
        seen.insert(label);
        for (int column = 0; column < table->columnCount(); ++column) {
            const QString text = cellText(table, row, column);
            double number = 0.0;
            FUZZ_CHECK(text.isEmpty() || (shownNumber(text, number) && std::isfinite(number)));
        }
    }
}

// Each statistics table holds, per value column, the average, minimum, maximum and standard
// deviation of the rows of its object type; a column is filled exactly when such a row shows the
// value.
void checkStatistics(const MeasureKitFixture& fixture)
{
    const QTableWidget* table = fixture.table;
    QHash<QString, int> columnOf;
    for (int column = 0; column < table->columnCount(); ++column)
        columnOf.insert(headerText(table->horizontalHeaderItem(column)), column);
    for (int tab = 0; tab < fixture.statisticsTabs->count(); ++tab) {
        const auto* statistics = qobject_cast<const QTableWidget*>(fixture.statisticsTabs->widget(tab));
        FUZZ_CHECK(statistics && statistics->rowCount() == 4);
        const QString typeName = fixture.statisticsTabs->tabText(tab);
        for (int column = 0; column + 1 < statistics->columnCount(); ++column) {
            const int shownColumn = columnOf.value(headerText(statistics->horizontalHeaderItem(column)), -1);
            bool anyValue = false;
            for (int row = 0; shownColumn >= 0 && row < table->rowCount(); ++row) {
                double number = 0.0;
                if (headerText(table->verticalHeaderItem(row)).section(QLatin1Char(' '), 0, 0) == typeName &&
                    shownNumber(cellText(table, row, shownColumn), number))
                    anyValue = true;
            }
            double figures[4] = {0.0, 0.0, 0.0, 0.0};
            int filled = 0;
            for (int row = 0; row < 4; ++row) {
                const QString text = cellText(statistics, row, column);
                if (text.isEmpty())
                    continue;
                FUZZ_CHECK(shownNumber(text, figures[row]) && std::isfinite(figures[row]));
                ++filled;
            }
            FUZZ_CHECK(filled == (anyValue ? 4 : 0));
            if (anyValue)
                FUZZ_CHECK(figures[1] <= figures[0] && figures[0] <= figures[2] && figures[3] >= 0.0);
        }
    }
}

// The export writes its header lines and one line per row, each with every column.
void checkExport(const MeasureKitFixture& fixture)
{
    const QString path = QDir(fuzzScratchFolder()).filePath(QStringLiteral("rows.txt"));
    bool saved = false;
    FUZZ_CHECK(
        QMetaObject::invokeMethod(fixture.window, "saveDataAsText", Q_RETURN_ARG(bool, saved), Q_ARG(QString, path)));
    FUZZ_CHECK(saved);
    QFile file(path);
    FUZZ_CHECK(file.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = file.readAll().split('\n');
    const int rows = fixture.table->rowCount();
    FUZZ_CHECK(lines.size() == 4 + rows + 1 && lines.last().isEmpty());
    const qsizetype fields = lines.at(3).count('\t');
    FUZZ_CHECK(fields == fixture.table->columnCount() + 1);
    for (int row = 0; row < rows; ++row)
        FUZZ_CHECK(lines.at(4 + row).count('\t') == fields);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    fuzzInitQt(argc, argv, true);
    measureKitFixture();
    // On a memory file system where there is one: the export syncs its file to disk before it
    // replaces the old one, which would cost more than everything else an input does.
    FUZZ_CHECK(!fuzzScratchFolder().isEmpty());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString text = NvMetadataPacket::textFromBytes(fuzzBytes(data, size));
    // Each object comes from an element of its own; counting the tags spares a second parse.
    const qsizetype elements = text.count(QLatin1Char('<'));

    const MeasureKitFixture& fixture = measureKitFixture();
    measureKitOpenImage();
    fixture.document->decodeMetadata(text);
    checkRows(fixture, elements);
    checkStatistics(fixture);
    checkExport(fixture);

    measureKitReset();
    FUZZ_CHECK(fixture.table->rowCount() == 0);
    for (int type : fixture.listedTypes)
        FUZZ_CHECK(fixture.kernelData->getObjectsOfType(type).isEmpty());
    return 0;
}
