/*
 * Drives the label properties dialog through a canvas tool loaded from a plug-in and checks its
 * widgets, its focus order and what its answers leave behind. A label is put on the canvas by a
 * mouse click or by a pushed create command, then editCvObject opens the dialog and a timer hands
 * it to the test's lambda. Results are read back from the canvas object, the kernel's default
 * keyframes and the length of the undo stack. The kit, tool and kernel are shared by the tests, so
 * the image, store and stack are reset around each one.
 */
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFontDatabase>
#include <QFontDialog>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTextEdit>
#include <QTimer>
#include <QToolButton>

#include <functional>

#include "CanvasToolPluginKit.h"
#include "NvAppSettings.h"
#include "NvCvArrow.h"
#include "NvCvManipArrow.h"
#include "NvImage.h"
#include "NvKernelObjectDataDescr.h"
#include "NvTZKernelCommand.h"
#include "NvTZKernelData.h"

// The label properties dialog, run as the arrow tool runs it from editCvObject.
namespace {
const int TYPE = 1105;
// The order is the position of each value in the keyframe vector, so TX is 5, SHM 6 and FNT 7.
// createStored lists its values in this same order.
enum Param { VIS, COL, DISPV, POS, EP, TX, SHM, FNT };

// Gives an invalid QVariant when the object is not in the store. That converts to 0 or an empty
// string, so a missing object shows up as a failed comparison instead of a crash.
QVariant stored(int index, int param)
{
    const NvKernelObjectData* data = NvTZKernelData::getInstance()->getObject(TYPE, index);
    return data ? data->getDefaultKeyframes().at(param).getValue() : QVariant();
}
} // namespace

class TestTzGuiArrowProperties : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();
    void propertiesDialog();
    void propertiesDialogRejected();

private:
    // These casts are not checked at run time: they hold as long as the tool made for "Label" is
    // an NvCvManipArrow whose objects are NvCvArrow.
    NvCvManipArrow* arrowTool() { return static_cast<NvCvManipArrow*>(tool); }
    NvCvArrow* item(int index) { return static_cast<NvCvArrow*>(tool->getCvObject(index)); }
    void click(const QPoint& point) { QTest::mouseClick(kit->view->viewport(), Qt::LeftButton, Qt::NoModifier, point); }
    void createStored(int index, const QPoint& pos, const QPoint& ep, const QString& text, int showMode,
                      const QVariant& font);
    // Runs the properties dialog of `object`, answered by `answer`, which gets the open dialog.
    void runDialog(NvCvObject* object, const std::function<void(QDialog*)>& answer);

    CanvasToolPluginKit* kit = nullptr;
    NvCvManipulator* tool = nullptr;
    NvTZKernelData* kernel = nullptr;
};

void TestTzGuiArrowProperties::initTestCase()
{
    kernel = NvTZKernelData::getInstance();
    kit = new CanvasToolPluginKit("libShapeKit.so");
    QVERIFY2(kit->root(), qPrintable(kit->errorString()));
    kit->createCanvas(QSize(400, 300));
    tool = kit->createTool("Label");
    QVERIFY(tool && tool->isValid());
}

// The tool goes before the canvas it was made on, and the kit goes last because destroyCanvas is
// called on it.
void TestTzGuiArrowProperties::cleanupTestCase()
{
    delete tool;
    kit->destroyCanvas();
    delete kit;
}

void TestTzGuiArrowProperties::init()
{
    // The frame has the same 400 x 300 size as the canvas from initTestCase.
    kernel->setImage(new NvImage(400, 300, 3, nullptr));
    kernel->currentFrame = 0;
    NvAppSettings::theGridColor = QColor(Qt::blue);
    tool->getButton()->click();
}

void TestTzGuiArrowProperties::cleanup()
{
    kit->view->setCurrentTrack(nullptr, false);
    kit->stack->clear();
    // The tool is told of each removal by hand before the store is emptied. Indices 0 to 5 include
    // index 1, the one the tests use.
    for (int index = 0; index <= 5; ++index)
        tool->slotObjectRemovedInKernel(TYPE, index);
    kernel->clearObjects(false);
}

// Stores a label without any mouse input. QUndoStack runs a command as it is pushed, so the object
// exists on return and the stack has grown by one.
void TestTzGuiArrowProperties::createStored(int index, const QPoint& pos, const QPoint& ep, const QString& text,
                                            int showMode, const QVariant& font)
{
    const NvKernelObjectDataDescr* descr = kernel->getDataDescriptor(TYPE);
    NvParamKeyframeVector values = descr->createKeyframeVector();
    const QList<QVariant> content{true, QColor(Qt::darkGreen), QString(), pos, ep, text, showMode, font};
    for (int param = 0; param < content.size(); ++param)
        values[param] = NvParamKeyframe(-1, content.at(param));
    kit->stack->push(new CmdCreateObject(TYPE, index, new NvKernelObjectData(values, descr->getKeyframeTypes(), 0)));
}

void TestTzGuiArrowProperties::runDialog(NvCvObject* object, const std::function<void(QDialog*)>& answer)
{
    // editCvObject does not return while the dialog is open, so the timer has to be running
    // beforehand; its ticks arrive through the dialog's own event loop. The locals captured by
    // reference outlive the call. Polling ends after 400 ticks of 5 ms, about two seconds.
    QTimer poll;
    int ticks = 0;
    connect(&poll, &QTimer::timeout, this, [&] {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (dialog && dialog->isVisible()) {
            // Stopped before the answer runs, because the answer may open a second modal dialog. A
            // further tick would then take the font dialog for the one to be answered.
            poll.stop();
            answer(dialog);
            // A failed check returns early from the lambda and leaves the dialog open. Rejecting
            // it here lets editCvObject return.
            if (dialog->isVisible())
                dialog->reject();
        } else if (++ticks > 400) {
            poll.stop();
        }
    });
    poll.start(5);
    tool->editCvObject(object, QPoint(10, 10));
}

void TestTzGuiArrowProperties::propertiesDialog()
{
    click(QPoint(100, 80));
    NvCvArrow* arrow = item(1);
    // Taken from the installed families, so the test does not depend on a particular font being
    // present.
    const QFont chosenFont(QFontDatabase::families().constFirst(), 14);
    runDialog(arrow, [&](QDialog* dialog) {
        QCOMPARE(dialog->windowTitle(), QString("Label Properties"));
        QCOMPARE(dialog->size(), QSize(214, 243));
        QCOMPARE(dialog->findChild<QLabel*>("textLabel1")->text(), QString("Label text:"));
        QCOMPARE(dialog->findChild<QPushButton*>("thePbFont")->text(), QString("Font..."));
        QCOMPARE(dialog->findChild<QPushButton*>("thePbOk")->text(), QString("OK"));
        QCOMPARE(dialog->findChild<QPushButton*>("thePbCancel")->text(), QString("Cancel"));
        QCOMPARE(dialog->findChild<QGroupBox*>("buttonGroup1")->title(), QString("Show"));
        QCOMPARE(dialog->findChild<QRadioButton*>("theRbBoth")->text(), QString("Label and arrow"));
        QCOMPARE(dialog->findChild<QRadioButton*>("theRbLabel")->text(), QString("Label only"));
        QCOMPARE(dialog->findChild<QRadioButton*>("theRbArrow")->text(), QString("Arrow only"));
        QVERIFY(dialog->findChild<QRadioButton*>("theRbArrow")->isChecked());
        QVERIFY(dialog->findChild<QPushButton*>("thePbOk")->isDefault());
        auto* text = dialog->findChild<QTextEdit*>("theTeLabelText");
        QCOMPARE(text->toPlainText(), QString("    "));
        QCOMPARE(text->font(), QFont("MS Shell Dlg", 12));
        // Tab order: text, font, the first choice, OK, Cancel.
        const auto nextTabStop = [](QWidget* widget) {
            // The focus chain also holds widgets that Tab skips, such as plain labels, so the loop
            // walks on until one accepts Tab focus.
            do
                widget = widget->nextInFocusChain();
            while (!(widget->focusPolicy() & Qt::TabFocus));
            return widget->objectName();
        };
        QCOMPARE(nextTabStop(text), QString("thePbFont"));
        QCOMPARE(nextTabStop(dialog->findChild<QWidget*>("thePbFont")), QString("theRbBoth"));
        QCOMPARE(nextTabStop(dialog->findChild<QWidget*>("theRbBoth")), QString("thePbOk"));
        QCOMPARE(nextTabStop(dialog->findChild<QWidget*>("thePbOk")), QString("thePbCancel"));
        const QString path =
            QDir(QStringLiteral(CORVANTA_MANIPULATORS_DIR "/../..")).absoluteFilePath("label-dialog.png");
        // Two spaces instead of an empty string, so the later check covers text that is blank but
        // not empty.
        text->setPlainText("  ");
        dialog->findChild<QRadioButton*>("theRbBoth")->setChecked(true);
        QVERIFY(dialog->grab().save(path));
        qInfo("screenshot: %s", qPrintable(path));
        // "Font..." opens the font dialog; its choice goes to the text field and the tool.
        QTimer::singleShot(50, this, [&] {
            auto* fonts = qobject_cast<QFontDialog*>(QApplication::activeModalWidget());
            QVERIFY(fonts);
            fonts->setCurrentFont(chosenFont);
            fonts->accept();
        });
        // This click returns once the font dialog is closed, so the single shot that answers it
        // had to be queued first.
        dialog->findChild<QPushButton*>("thePbFont")->click();
        QCOMPARE(text->font().family(), chosenFont.family());
        dialog->findChild<QPushButton*>("thePbOk")->click();
    });
    // A blank text becomes "Text"; the choice shows label and arrow.
    QCOMPARE(arrow->getText(), QString("Text"));
    QCOMPARE(arrow->getShowMode(), 3);
    QCOMPARE(stored(1, TX).toString(), QString("Text"));
    QCOMPARE(stored(1, SHM).toInt(), 3);
    QCOMPARE(stored(1, FNT).value<QFont>().family(), chosenFont.family());
    QCOMPARE(stored(1, FNT).value<QFont>().pointSize(), 14);
    QCOMPARE(arrowTool()->getToolFont().family(), chosenFont.family());
    // The click and the accepted dialog make two commands in total, although text, show mode and
    // font all changed.
    QCOMPARE(kit->stack->count(), 2);

    // Markup stays text in the dialog too.
    runDialog(arrow, [&](QDialog* dialog) {
        auto* text = dialog->findChild<QTextEdit*>("theTeLabelText");
        text->setPlainText("<b>x</b>");
        dialog->findChild<QRadioButton*>("theRbLabel")->setChecked(true);
        dialog->findChild<QPushButton*>("thePbOk")->click();
    });
    QCOMPARE(stored(1, TX).toString(), QString("<b>x</b>"));
    QCOMPARE(stored(1, SHM).toInt(), 2);
    // Reopening shows how the stored text is loaded. Read as rich text, it would come back as "x"
    // without its tags.
    runDialog(arrow, [&](QDialog* dialog) {
        QCOMPARE(dialog->findChild<QTextEdit*>("theTeLabelText")->toPlainText(), QString("<b>x</b>"));
        dialog->findChild<QPushButton*>("thePbCancel")->click();
    });
}

void TestTzGuiArrowProperties::propertiesDialogRejected()
{
    createStored(1, QPoint(100, 100), QPoint(0, -20), "keep", 5, QFont("MS Shell Dlg", 12));
    runDialog(item(1), [&](QDialog* dialog) {
        // No choice matches a show mode of 5.
        for (QRadioButton* button : dialog->findChildren<QRadioButton*>())
            QVERIFY(!button->isChecked());
        dialog->findChild<QTextEdit*>("theTeLabelText")->setPlainText("changed");
        dialog->findChild<QPushButton*>("thePbCancel")->click();
    });
    QCOMPARE(item(1)->getText(), QString("keep"));
    // The one command is the push in createStored; cancelling added nothing.
    QCOMPARE(kit->stack->count(), 1);
    // Accepted without a choice, the show mode is kept as stored.
    runDialog(item(1), [&](QDialog* dialog) { dialog->findChild<QPushButton*>("thePbOk")->click(); });
    QCOMPARE(stored(1, SHM).toInt(), 5);
}

QTEST_MAIN(TestTzGuiArrowProperties)
#include "tst_TzGuiArrowProperties.moc"
