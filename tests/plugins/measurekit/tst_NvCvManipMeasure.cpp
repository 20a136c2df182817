/*
 * Tests the measurement window of a canvas plug-in against a live kernel, undo stack and view. The
 * fixture is built once: the kit loads the plug-in, supplies the distance and counter tools, and a
 * fake tool adds values that a test can choose freely. Tests create and remove objects through the
 * undo stack, then read the result back from the table, the statistics tabs or the exported text.
 * The kernel, the stack and the temporary folder are shared by the tests, so init() resets the
 * kernel settings and cleanup() unwinds the stack after each one.
 */
#include <QApplication>
#include <QDockWidget>
#include <QFile>
#include <QHeaderView>
#include <QMainWindow>
#include <QTabWidget>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>

#include "CanvasToolPluginKit.h"
#include "ModalAnswerer.h"
#include "NvAppSettings.h"
#include "NvCvManipMeasure.h"
#include "NvCvObject.h"
#include "NvImage.h"
#include "NvKernelObjectDataDescr.h"
#include "NvTZKernelCommand.h"
#include "NvTZKernelData.h"
#include "NvTZSignalCenter.h"

namespace {
const int DIST = 1102;
const int FAKE = 1950;
const int COUNTER = 1107;

// A listed tool whose values a test sets directly: "Distance" (shared with the distance tool)
// and "Offset", in millimetres.
class FakeTool : public NvCvManipulator
{
public:
    FakeTool()
    {
        // These names become the tool's columns in the window. "Distance" never has a value here,
        // which gives the tests a column that exists but stays empty for this tool.
        animatedValueNames << "Distance" << "Offset";
        typeId = FAKE;
    }
    int getCvObjectFlags(NvCvObject*) override { return FLAG_MEASUREMENT_WINDOW; }
    QStringList getObjectTypeNames() override { return {"Fake"}; }
    QString getObjectName(int) override { return "Fake"; }
    // Finds the object's index in the kernel and uses it as the key into offsets. The result and
    // units stay parallel to names, one entry each. An index missing from offsets yields an
    // invalid QVariant and therefore an empty unit, so a test makes a cell empty by storing an
    // invalid value.
    QList<QVariant> getValues(const QStringList& names, const NvKernelObjectData* data, QStringList& units) override
    {
        const int index = NvTZKernelData::getInstance()->getObjectIdx(const_cast<NvKernelObjectData*>(data));
        QList<QVariant> result;
        units.clear();
        for (const QString& name : names) {
            const QVariant value = name == "Offset" ? offsets.value(index) : QVariant();
            result << value;
            units << (value.isValid() ? "mm" : "");
        }
        return result;
    }
    // Keyed by object index. Changing an entry notifies nobody; a test must emit
    // signalObjectChanged or push a command before the window shows it.
    QMap<int, QVariant> offsets;
};

// Calls the export by name through the meta-object, so no symbol of the plug-in class is needed.
// The result is false both when the method cannot be invoked and when the export itself reports
// failure.
bool save(NvCvManipulator* window, const QString& path)
{
    bool saved = false;
    return QMetaObject::invokeMethod(window, "saveDataAsText", Q_RETURN_ARG(bool, saved), Q_ARG(QString, path)) && saved;
}

QByteArray readAll(const QString& path)
{
    QFile file(path);
    // The marker keeps a file that cannot be opened apart from one that is empty.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}
} // namespace

class TestNvCvManipMeasure : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();
    void valueText_data();
    void valueText();
    void statistics_data();
    void statistics();
    void statisticsFollowMacroUndoAndChanges();
    void exportOfOneDistance();
    void exportDialog();
    void rowsColumnsAndSelection();
    void draggedColumnMovesInTableAndExport();
    void counterMarkSelectsItsCounter();

private:
    void createDistance(int index, const QPoint& start, const QPoint& end);
    void createFake(int index, const QVariant& offset);
    QTableWidget* table() { return measure->getWidget()->theTable; }
    QString header(int column) { return table()->horizontalHeaderItem(column)->text(); }
    // An absent item and an item with empty text both read as an empty string, so comparisons with
    // "" accept either.
    QString cell(QTableWidget* t, int row, int column) { return t->item(row, column) ? t->item(row, column)->text() : QString(); }

    CanvasToolPluginKit* kit = nullptr;
    QMainWindow* mainWindow = nullptr;
    NvCvManipulator* distance = nullptr;
    NvCvManipulator* counter = nullptr;
    NvCvManipMeasure* measure = nullptr;
    FakeTool* fake = nullptr;
    NvTZKernelData* kernel = nullptr;
    // Shared by all tests, so files written by one stay until the end of the run; each test uses
    // its own file names.
    QTemporaryDir folder;
};

void TestNvCvManipMeasure::initTestCase()
{
    kernel = NvTZKernelData::getInstance();
    kit = new CanvasToolPluginKit("libMeasureKit.so");
    QVERIFY2(kit->root(), qPrintable(kit->errorString()));
    kit->createCanvas(QSize(400, 300));
    distance = kit->createTool("Distance");
    QVERIFY(distance && distance->isValid());
    counter = kit->createTool("Counter");
    QVERIFY(counter && counter->isValid());
    fake = new FakeTool();
    QVERIFY(kernel->registerObjectType(fake, FAKE));
    mainWindow = new QMainWindow();
    mainWindow->setCentralWidget(new QWidget());
    NvCvManipulator* tool = nullptr;
    // The distance, counter and fake tools are set up before the window, and the loaded signal is
    // emitted only after the window has its stack and view.
    QVERIFY(kit->root()->createManipulator("Measure_window", &tool, mainWindow));
    // The window's class lives in the plug-in: reach it through its meta-object.
    QVERIFY(tool && tool->inherits("NvCvManipMeasure"));
    // inherits() has compared the class name at run time, which is what justifies this unchecked
    // cast.
    measure = static_cast<NvCvManipMeasure*>(tool);
    measure->initManipulator(kit->toolBar);
    measure->setUndoStack(kit->stack);
    measure->setCvEditor(kit->view);
    QVERIFY(measure->isValid());
    QVERIFY(!measure->getButton());
    QCOMPARE(mainWindow->dockWidgetArea(measure->getDock()), Qt::TopDockWidgetArea);
    QCOMPARE(measure->getDock()->windowTitle(), QString("Measurements"));
    emit NvTZSignalCenter::getInstance()->signalManipulatorsLoaded();
    QTabWidget* tabs = measure->getWidget()->theTabType;
    QCOMPARE(tabs->count(), 3);
    QCOMPARE(tabs->tabText(0), QString("Distance"));
    QCOMPARE(tabs->tabText(1), QString("Counter"));
    // Other tests rely on this order: statisticsFollowMacroUndoAndChanges() takes tab 2 as the one
    // for the fake tool.
    QCOMPARE(tabs->tabText(2), QString("Fake"));
}

void TestNvCvManipMeasure::cleanupTestCase()
{
    delete mainWindow;
    delete distance;
    delete counter;
    delete fake;
    kit->destroyCanvas();
    delete kit;
}

void TestNvCvManipMeasure::init()
{
    // The image has the size of the canvas made in initTestCase(). With the calibrations cleared
    // below, the distance tool reports pixels again, even if the previous test had set a
    // calibrated unit.
    kernel->setImage(new NvImage(400, 300, 3, nullptr));
    kernel->mediaInfo.filePath = "/data/sample.png";
    kernel->currentFrame = 0;
    kernel->calibrations.clear();
    kernel->currentCalibration.clear();
    fake->offsets.clear();
}

void TestNvCvManipMeasure::cleanup()
{
    // Undoing every creation empties the window through the removal signals.
    while (kit->stack->canUndo())
        kit->stack->undo();
    // Undoing leaves the commands available for redo; clearing drops them too, so the next test
    // starts with an empty stack.
    kit->stack->clear();
    distance->slotObjectRemovedInKernel(DIST, 1);
    counter->slotObjectRemovedInKernel(COUNTER, 1);
    kernel->clearObjects(false);
    // Some tests switch to a German locale. The reset is here because cleanup() also runs when a
    // failed check leaves the test early.
    QLocale::setDefault(QLocale::c());
}

// Stores the line as its middle and the vector from there to the end point. For (10, 20) to (40,
// 60) the middle is (25, 40) and "ep" is (15, 20), and the window shows a DX of 30. Use points
// whose coordinate sums are even: an odd sum makes the middle round, and "ep" is then no longer
// exactly half of the line.
void TestNvCvManipMeasure::createDistance(int index, const QPoint& start, const QPoint& end)
{
    const NvKernelObjectDataDescr* descr = kernel->getDataDescriptor(DIST);
    NvParamKeyframeVector values = descr->createKeyframeVector();
    const QPoint middle((start + end) / 2);
    descr->setValue(values, "vis", true);
    descr->setValue(values, "col", QColor(Qt::blue));
    descr->setValue(values, "dispv", QString());
    descr->setValue(values, "pos", middle);
    descr->setValue(values, "ep", end - middle);
    // push() runs the command at once, so the object exists when this helper returns and one
    // undo() removes it.
    kit->stack->push(new CmdCreateObject(DIST, index, new NvKernelObjectData(values, descr->getKeyframeTypes(), 0)));
}

void TestNvCvManipMeasure::createFake(int index, const QVariant& offset)
{
    // The value has to be in place before the push, because the window reads it while the object
    // is being created.
    fake->offsets.insert(index, offset);
    kit->stack->push(new CmdCreateObject(FAKE, index, new NvKernelObjectData(NvParamKeyframeVector(), {}, 0)));
}

void TestNvCvManipMeasure::valueText_data()
{
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QString>("text");
    // Two decimals are kept by cutting, not rounding: rounding would give 12.35.
    QTest::newRow("cut") << QVariant(12.3456) << "12.34";
    QTest::newRow("one decimal") << QVariant(12.3) << "12.3";
    QTest::newRow("whole") << QVariant(120.0) << "120";
    // The cut leaves no nonzero digit, yet the sign stays.
    QTest::newRow("small negative") << QVariant(-0.005) << "-0.00";
    // The shortest exact form of this sum is 0.30000000000000004; with 15 significant digits it
    // becomes 0.3.
    QTest::newRow("15 digits, not shortest") << QVariant(0.1 + 0.2) << "0.3";
    QTest::newRow("exponent kept whole") << QVariant(1.5e-05) << "1.5e-05";
    QTest::newRow("large exponent") << QVariant(2.5e20) << "2.5e+20";
    QTest::newRow("integer") << QVariant(7) << "7";
    QTest::newRow("invalid") << QVariant() << "";
}

void TestNvCvManipMeasure::valueText()
{
    QFETCH(QVariant, value);
    QFETCH(QString, text);
    // German writes a decimal comma, so the points in the expected texts show that neither the
    // cells nor the file follow the default locale.
    QLocale::setDefault(QLocale(QLocale::German));
    createFake(1, value);
    QCOMPARE(cell(table(), 0, measure->getColumnList().indexOf("Offset")), text.isEmpty() ? text : text + " mm");
    const QString path = folder.filePath("value.txt");
    QVERIFY(save(measure, path));
    QCOMPARE(readAll(path).split('\n').at(4), "Fake 1\t\t" + text.toUtf8() + "\t\t");
}

void TestNvCvManipMeasure::statistics_data()
{
    QTest::addColumn<QVariantList>("values");
    QTest::addColumn<QStringList>("expected");
    // Rows are mean, minimum, maximum and standard deviation. The deviation divides by the number
    // of values: for 2 and 4 it is sqrt((1 + 1) / 2) = 1, where dividing by n - 1 would give 1.41.
    QTest::newRow("2 and 4") << QVariantList{2.0, 4.0} << QStringList{"3 mm", "2 mm", "4 mm", "1 mm"};
    QTest::newRow("negative") << QVariantList{-90.0, -30.0} << QStringList{"-60 mm", "-90 mm", "-30 mm", "30 mm"};
    QTest::newRow("one") << QVariantList{12.3456} << QStringList{"12.34 mm", "12.34 mm", "12.34 mm", "0 mm"};
    // An object without a value leaves the statistics empty instead of counting as zero.
    QTest::newRow("none") << QVariantList{QVariant()} << QStringList{"", "", "", ""};
}

void TestNvCvManipMeasure::statistics()
{
    QFETCH(QVariantList, values);
    QFETCH(QStringList, expected);
    for (int i = 0; i < values.size(); ++i)
        createFake(i + 1, values.at(i));
    QTabWidget* tabs = measure->getWidget()->theTabType;
    // Creating the objects has already brought the fake tool's tab to the front.
    QCOMPARE(tabs->tabText(tabs->currentIndex()), QString("Fake"));
    auto* stats = qobject_cast<QTableWidget*>(tabs->currentWidget());
    QCOMPARE(stats->horizontalHeaderItem(1)->text(), QString("Offset"));
    QCOMPARE(stats->verticalHeaderItem(3)->text(), QString("Std dev."));
    for (int row = 0; row < 4; ++row)
        QCOMPARE(cell(stats, row, 1), expected.at(row));
}

// The statistics are recomputed after each step of the undo stack, a macro of creations being one
// step, and after a change that comes without the stack once the event loop runs.
void TestNvCvManipMeasure::statisticsFollowMacroUndoAndChanges()
{
    QTabWidget* tabs = measure->getWidget()->theTabType;
    auto* stats = qobject_cast<QTableWidget*>(tabs->widget(2));
    QVERIFY(stats);
    const auto column = [&] {
        QStringList texts;
        for (int row = 0; row < 4; ++row)
            texts << cell(stats, row, 1);
        return texts;
    };
    // Starts on another tab, so that the later check of the current widget proves the window
    // switched by itself.
    tabs->setCurrentIndex(0);
    kit->stack->beginMacro("Create objects");
    for (int index = 1; index <= 3; ++index)
        createFake(index, 2.0 * index);
    kit->stack->endMacro();
    QCOMPARE(table()->rowCount(), 3);
    // The mean of 2, 4 and 6 is 4 and the deviation is sqrt(8 / 3) = 1.632..., cut to 1.63.
    QCOMPARE(column(), (QStringList{"4 mm", "2 mm", "6 mm", "1.63 mm"}));
    QCOMPARE(tabs->currentWidget(), stats);

    kit->stack->undo();
    QCOMPARE(table()->rowCount(), 0);
    QCOMPARE(column(), (QStringList{"", "", "", ""}));
    kit->stack->redo();
    QCOMPARE(column(), (QStringList{"4 mm", "2 mm", "6 mm", "1.63 mm"}));

    fake->offsets.insert(3, 12.0);
    Q_EMIT NvTZSignalCenter::getInstance()->signalObjectChanged(FAKE, 3, kernel->getObject(FAKE, 3));
    // This change bypasses the stack, so the new statistics arrive only once events are processed;
    // the macro keeps polling for up to 30 seconds. For 2, 4 and 12 the mean is 6 and the
    // deviation sqrt(56 / 3) = 4.32.
    QTRY_COMPARE_WITH_TIMEOUT(column(), (QStringList{"6 mm", "2 mm", "12 mm", "4.32 mm"}), 30000);
}

void TestNvCvManipMeasure::exportOfOneDistance()
{
    createDistance(1, QPoint(10, 20), QPoint(40, 60));
    QStringList texts;
    for (int column = 0; column < 4; ++column) {
        // The first three columns are lengths in the base unit; the angle is in degrees whatever
        // the calibration. The number before the space is kept, since the export writes values
        // without units.
        QVERIFY(cell(table(), 0, column).endsWith(column < 3 ? " pix" : QString::fromUtf8(" °")));
        texts << cell(table(), 0, column).section(' ', 0, 0);
    }
    QCOMPARE(texts.at(1), QString("30"));
    const QString path = folder.filePath("one.txt");
    QVERIFY(save(measure, path));
    const QByteArray expected = "Media file:\t/data/sample.png\nBase measurement unit:pix\n\n"
                                "Object name\tDistance\tDX\tDY\tAngle\t \t\n"
                                "Distance 1\t"
                                + texts.join('\t').toUtf8() + "\t\t\n";
    QCOMPARE(readAll(path), expected);

    // A calibrated unit is written as UTF-8 and numbers keep the point under a German locale.
    QLocale::setDefault(QLocale(QLocale::German));
    NvCalibData calibration;
    calibration.frameWidth = 1.0;
    calibration.unit = QString::fromUtf8("µm");
    kernel->calibrations.insert("cal", calibration);
    kernel->currentCalibration = "cal";
    // The kernel already holds the new calibration when the signal goes out, and the cells are
    // checked right after it.
    emit NvTZSignalCenter::getInstance()->signalAfterCalibrationChanged("cal", calibration);
    QVERIFY(cell(table(), 0, 0).endsWith(QString::fromUtf8(" µm")));
    QVERIFY(cell(table(), 0, 0).contains('.'));
    QVERIFY(save(measure, path));
    const QList<QByteArray> lines = readAll(path).split('\n');
    QVERIFY(lines.at(1).endsWith("\xC2\xB5m"));
    QVERIFY(lines.at(4).split('\t').at(1).contains('.'));

    // With no object left only the filler column remains.
    kit->stack->undo();
    // The calibration was not set through the stack, so the undo removes the only object but the
    // unit stays.
    QVERIFY(save(measure, path));
    QCOMPARE(readAll(path), QByteArray("Media file:\t/data/sample.png\nBase measurement unit:\xC2\xB5m\n\nObject name\t \t\n"));
}

void TestNvCvManipMeasure::exportDialog()
{
    createDistance(1, QPoint(10, 20), QPoint(40, 60));
    NvAppSettings::theLastExcelFile = "CvData.txt";
    {
        // "run.2.csv" writes "run.txt" beside it.
        ModalAnswerer answerer;
        // Answers are queued before the click, because the click does not return until the modal
        // dialogs are closed. They are used in the order they were added.
        answerer.answerFile(folder.filePath("run.2.csv"));
        measure->getWidget()->theTbExport->click();
        QCOMPARE(answerer.seen, QStringList{"file:Save text file"});
        QVERIFY(readAll(folder.filePath("run.txt")).startsWith("Media file:"));
        QVERIFY(!QFile::exists(folder.filePath("run.2.csv")));
        QCOMPARE(NvAppSettings::theLastExcelFile, folder.filePath("run.txt"));
    }
    {
        // Refusing the overwrite returns to the dialog; cancelling there writes nothing.
        QFile::resize(folder.filePath("run.txt"), 3);
        ModalAnswerer answerer;
        answerer.answerFile(folder.filePath("run.txt"));
        answerer.answerBox(QMessageBox::No);
        answerer.answerFile(QString());
        measure->getWidget()->theTbExport->click();
        QCOMPARE(answerer.seen,
                 QStringList({"file:Save text file", "Save|File exists. Overwrite?", "file:Save text file"}));
        QCOMPARE(QFileInfo(folder.filePath("run.txt")).size(), 3);
    }
    {
        ModalAnswerer answerer;
        answerer.answerFile(folder.filePath("run.txt"));
        answerer.answerBox(QMessageBox::Yes);
        measure->getWidget()->theTbExport->click();
        QVERIFY(QFileInfo(folder.filePath("run.txt")).size() > 3);
    }
    {
        // A folder that does not exist cannot be written.
        const QString missing = folder.filePath("missing/out.txt");
        ModalAnswerer answerer;
        answerer.answerFile(missing);
        measure->getWidget()->theTbExport->click();
        QVERIFY(answerer.seen.contains("Save error|The file cannot be opened for writing."));
        // Without the dialog, the same failure is reported through the return value.
        QVERIFY(!save(measure, missing));
    }
}

void TestNvCvManipMeasure::rowsColumnsAndSelection()
{
    createDistance(1, QPoint(10, 20), QPoint(40, 60));
    createFake(2, 5.0);
    createFake(3, 7.0);
    // "Distance" of both tools is one column.
    QCOMPARE(measure->getColumnList(), QStringList({"Distance", "DX", "DY", "Angle", "Offset", " "}));
    QCOMPARE(table()->columnCount(), 6);
    QCOMPARE(table()->verticalHeaderItem(2)->text(), QString("Fake 3"));
    // The object created last becomes the current row.
    QCOMPARE(table()->currentRow(), 2);

    // Table to canvas and back.
    table()->setCurrentCell(0, 0);
    QCOMPARE(kit->view->getCurrentObject(), distance->getCvObject(1));
    // Clears the selection first, so that the row selected next can only come from the canvas.
    kit->view->setCurrentTrack(nullptr, false);
    QVERIFY(table()->selectedItems().isEmpty());
    kit->view->setCurrentTrack(distance->getCvObject(1), false);
    QCOMPARE(table()->currentRow(), 0);

    // Removing the object of the last row makes the new last row's object current.
    kit->stack->push(new CmdRemoveObject(FAKE, 3));
    QCOMPARE(table()->rowCount(), 2);
    QCOMPARE(table()->currentRow(), 1);
    // Removing the distance drops its empty columns, "Distance" included.
    kit->stack->push(new CmdRemoveObject(DIST, 1));
    QCOMPARE(measure->getColumnList(), QStringList({"Offset", " "}));
    QCOMPARE(header(0), QString("Offset"));
    QCOMPARE(cell(table(), 0, 0), QString("5 mm"));
}

void TestNvCvManipMeasure::draggedColumnMovesInTableAndExport()
{
    createFake(1, 4.5);
    createDistance(2, QPoint(10, 20), QPoint(40, 20));
    // Columns follow the order in which tools first bring them: the fake tool adds "Distance" and
    // "Offset", then the distance tool reuses the first and appends its other three before the
    // filler.
    QCOMPARE(measure->getColumnList(), QStringList({"Distance", "Offset", "DX", "DY", "Angle", " "}));
    QHeaderView* headerView = table()->horizontalHeader();
    headerView->moveSection(1, 0);
    QCOMPARE(measure->getColumnList(), QStringList({"Offset", "Distance", "DX", "DY", "Angle", " "}));
    // A plain header move would leave logical section 1 at visual position 0. Here logical and
    // visual positions agree again, because the window reorders the columns themselves;
    // table()->item() can therefore be addressed by visible position.
    QCOMPARE(headerView->logicalIndex(0), 0);
    QCOMPARE(header(0), QString("Offset"));
    QCOMPARE(cell(table(), 0, 0), QString("4.5 mm"));
    QCOMPARE(cell(table(), 1, 1), QString("30 pix"));
    // Later updates and the export follow the new order.
    fake->offsets[1] = 6.0;
    emit NvTZSignalCenter::getInstance()->signalObjectChanged(FAKE, 1, kernel->getObject(FAKE, 1));
    // Unlike the statistics, the cell is up to date as soon as the signal returns.
    QCOMPARE(cell(table(), 0, 0), QString("6 mm"));
    const QString path = folder.filePath("moved.txt");
    QVERIFY(save(measure, path));
    const QList<QByteArray> lines = readAll(path).split('\n');
    QCOMPARE(lines.at(3), QByteArray("Object name\tOffset\tDistance\tDX\tDY\tAngle\t \t"));
    QCOMPARE(lines.at(4), QByteArray("Fake 1\t6\t\t\t\t\t\t"));

    // Optional picture of the window: the variable holds the path to save it to. Without it this
    // test does not show the main window.
    if (qEnvironmentVariableIsSet("CORVANTA_SCREENSHOT")) {
        mainWindow->resize(700, 400);
        mainWindow->show();
        QVERIFY(QTest::qWaitForWindowExposed(mainWindow));
        mainWindow->grab().save(qEnvironmentVariable("CORVANTA_SCREENSHOT"));
    }
}

void TestNvCvManipMeasure::counterMarkSelectsItsCounter()
{
    createDistance(1, QPoint(10, 20), QPoint(40, 60));
    const NvKernelObjectDataDescr* descr = kernel->getDataDescriptor(COUNTER);
    NvParamKeyframeVector values = descr->createKeyframeVector();
    // These values are set by position, so their order and types must match the counter's
    // descriptor.
    values[0] = NvParamKeyframe(-1, true);
    values[1] = NvParamKeyframe(-1, QColor(Qt::blue));
    values[2] = NvParamKeyframe(-1, QString());
    values[3] = NvParamKeyframe(-1, QPolygon({QPoint(50, 50), QPoint(80, 70)}));
    values[4] = NvParamKeyframe(-1, QString("1"));
    values[5] = NvParamKeyframe(-1, QFont());
    kit->stack->push(new CmdCreateObject(COUNTER, 1, new NvKernelObjectData(values, descr->getKeyframeTypes(), 0)));
    QCOMPARE(table()->verticalHeaderItem(1)->text(), QString("Counter 1"));
    NvCvObject* mark = nullptr;
    for (QGraphicsItem* item : kit->scene->items()) {
        // The marks on the canvas are items with a type of their own, different from COUNTER. The
        // type check is what makes the cast valid; if several marks match, the last one is used.
        if (item->type() == QGraphicsItem::UserType + 1105)
            mark = static_cast<NvCvObject*>(item);
    }
    QVERIFY(mark);
    // Puts the selection on the distance row, so that reaching row 1 and the "Counter" tab must
    // come from selecting the mark.
    table()->setCurrentCell(0, 0);
    kit->view->setCurrentTrack(mark, false);
    QCOMPARE(table()->currentRow(), 1);
    QCOMPARE(measure->getWidget()->theTabType->tabText(measure->getWidget()->theTabType->currentIndex()),
             QString("Counter"));
}

QTEST_MAIN(TestNvCvManipMeasure)
#include "tst_NvCvManipMeasure.moc"
