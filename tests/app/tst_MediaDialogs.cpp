/*
 * Drives the main window's load, save and export actions and checks which prompts appear, in what
 * order, and what they leave behind in the kernel singleton, the static settings and the window
 * title. One window serves the whole run, and ScriptedPrompt supplies the answers, except in the
 * last test, where a timer operates real dialogs. Qt Test runs the slots in declaration order, and
 * that order matters: init() resets the saved flag and two settings but neither the loaded
 * document nor the undo stack, so the save tests work on the picture loaded earlier.
 */
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QImage>
#include <QLineEdit>
#include <QMessageBox>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QUndoStack>

#include "NvAppSettings.h"
#include "NvImage.h"
#include "NvTZKernelData.h"
#include "NvTZSignalCenter.h"
#include "ScriptedPrompt.h"
#include "TzGuiMainWindow.h"

namespace {

// Stands in for a user edit. QUndoStack::push() calls redo() at once, so pushing one is enough to
// mark the document unsaved; undo() is empty and would not set the flag back.
class ChangeCommand : public QUndoCommand
{
public:
    ChangeCommand() : QUndoCommand(QStringLiteral("Change")) {}
    void redo() override { NvTZKernelData::getInstance()->saved = false; }
    void undo() override {}
};

// Empty input succeeds as well: write() returns 0, which equals the size, and an empty file
// remains. The QFile closes on return, so the bytes are on disk before the caller hands the path
// to the program.
bool writeBytes(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

} // namespace

class TestMediaDialogs : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void filters();
    void loadAsksBeforeDroppingAChange();
    void loadSetsTitleAndEmptiesHistory();
    void badFilesLeaveTheDocument_data();
    void badFilesLeaveTheDocument();
    void saveAppendsTheFilterExtension();
    void saveRefusesUnlistedSuffixes_data();
    void saveRefusesUnlistedSuffixes();
    void saveAsksBeforeOverwriting();
    void movieOffersClipMetadataOnly();
    void exportWithoutSuffixFollowsTheSaveRule();
    void cancelChangesNothing();
    void fileDialogsLeaveTheOverwriteQuestionToTheProgram_data();
    void fileDialogsLeaveTheOverwriteQuestionToTheProgram();

private:
    // trigger() does nothing on a disabled action, so the action is enabled first to make the
    // outcome independent of the window's own enabling rules.
    void triggerSave()
    {
        window->theSavePhotoAction->setEnabled(true);
        window->theSavePhotoAction->trigger();
    }
    TzGuiMainWindow* window = nullptr;
    // Shared by the whole run and deleted with the test object. The tests that write here use
    // different file names, so a file left by one does not bring an unexpected overwrite question
    // in another.
    QTemporaryDir dir;
    QString pngPath;
};

void TestMediaDialogs::initTestCase()
{
    // Cleared before the window is constructed, so values stored by an earlier run cannot
    // influence it.
    QSettings(QSettings::UserScope, "Vantorel Software", "Vantorel").clear();
    window = new TzGuiMainWindow(nullptr, nullptr, nullptr, Qt::Window);
    pngPath = dir.filePath("picture.png");
    // The width of 16 is checked again after loading, which shows that this very picture reached
    // the kernel.
    QImage picture(16, 12, QImage::Format_RGB888);
    picture.fill(QColor(10, 20, 30));
    QVERIFY(picture.save(pngPath));
}

void TestMediaDialogs::cleanupTestCase()
{
    delete window;
}

// Runs before each test function and each data row. With saved set to true, loading starts without
// the warning; a test that wants the warning pushes a ChangeCommand. The type "*.jpg" is what
// later turns up as the suggested extension and as the value that must survive a refusal or a
// cancel.
void TestMediaDialogs::init()
{
    NvTZKernelData::getInstance()->saved = true;
    NvAppSettings::theLastImageDirectory = dir.path();
    NvAppSettings::theLastImageType = QStringLiteral("*.jpg");
}

void TestMediaDialogs::filters()
{
    // QMap iterates in key order, so Clips comes out before Images although it is listed second
    // here. The load filter gathers a group's suffixes into one entry, while the save filter makes
    // one entry per suffix, because the chosen entry has to name a single extension.
    const QMap<QString, QStringList> map{{"Images", {"png", "tif"}}, {"Clips", {"avi"}}};
    QCOMPARE(TzGuiMainWindow::loadFilter(map), QStringLiteral("Clips (*.avi);;Images (*.png *.tif)"));
    QCOMPARE(TzGuiMainWindow::saveFilter(map), QStringLiteral("Clips(*.avi);;Images(*.png);;Images(*.tif)"));
    QCOMPARE(TzGuiMainWindow::loadFilter({}), QString());
}

void TestMediaDialogs::loadAsksBeforeDroppingAChange()
{
    // This command stays on the stack after the test. The count of 1 below therefore needs a stack
    // that was empty on entry, and the following test starts with one entry already present.
    window->undoStack()->push(new ChangeCommand);
    ScriptedPrompt prompt;
    prompt.answerBox(QMessageBox::No);
    window->theLoadPhotoAction->trigger();
    // A single prompt proves that answering No ends the action before a file dialog opens.
    QCOMPARE(prompt.seen, QStringList{"Warning|Current image hasn't been saved. Load anyway?"});
    QVERIFY(!NvTZKernelData::getInstance()->saved);
    QCOMPARE(window->undoStack()->count(), 1);
}

void TestMediaDialogs::loadSetsTitleAndEmptiesHistory()
{
    window->undoStack()->push(new ChangeCommand);
    ScriptedPrompt prompt;
    prompt.answerBox(QMessageBox::Yes);
    prompt.answerFile(pngPath);
    window->theLoadPhotoAction->trigger();
    QCOMPARE(prompt.seen,
             (QStringList{"Warning|Current image hasn't been saved. Load anyway?", "open:Choose a media file"}));
    // The space before "*.png" means that png is not the first suffix of its entry, so the filter
    // has to group several suffixes together.
    QVERIFY2(prompt.lastFilter.startsWith("Images (*.") && prompt.lastFilter.contains(" *.png"),
             qPrintable(prompt.lastFilter));
    QCOMPARE(prompt.lastFolder, dir.path());
    QCOMPARE(window->windowTitle(), QStringLiteral("Vantorel [picture.png]"));
    QCOMPARE(window->undoStack()->count(), 0);
    NvTZKernelData* kernel = NvTZKernelData::getInstance();
    QVERIFY(kernel->saved);
    QCOMPARE(kernel->image->width, 16);
    // Canonical paths are compared because the temporary folder may be reached through a symbolic
    // link, which would make equal folders differ as text.
    QCOMPARE(QDir(NvAppSettings::theLastImageDirectory).canonicalPath(), QDir(dir.path()).canonicalPath());
}

void TestMediaDialogs::badFilesLeaveTheDocument_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("message");
    // The rows are built from the real picture, so this needs the file that initTestCase() wrote.
    QFile good(pngPath);
    QVERIFY(good.open(QIODevice::ReadOnly));
    const QByteArray png = good.readAll();
    // Just the fixed beginning of the message; the reason reported for the file follows after the
    // line break.
    const QString reported = QStringLiteral("Load failed|Cannot load media. Controler reported: \n");
    QTest::newRow("empty") << "empty.png" << QByteArray() << reported;
    QTest::newRow("truncated") << "truncated.png" << png.left(png.size() / 2) << reported;
    QTest::newRow("mislabelled") << "text.png" << QByteArray("just some text\n") << reported;
    // The bytes are a valid PNG, so the refusal can come from the suffix alone.
    QTest::newRow("no module") << "notes.xyz" << png << "Load failed|No module supports this format.";
}

void TestMediaDialogs::badFilesLeaveTheDocument()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, message);
    // A folder other than the one set by init(), so the last check can tell that the remembered
    // directory moved even though loading failed.
    QTemporaryDir other;
    const QString path = other.filePath(name);
    QVERIFY(writeBytes(path, bytes));
    NvTZKernelData* kernel = NvTZKernelData::getInstance();
    // The address is kept, not the pixels: after the failure the kernel must still point to the
    // same image object.
    NvImage* before = kernel->image;
    const QString title = window->windowTitle();

    ScriptedPrompt prompt;
    prompt.answerFile(path);
    window->theLoadPhotoAction->trigger();
    // Entry 0 is the file dialog and entry 1 the failure box. The size is checked first because
    // at() asserts on an index out of range.
    QCOMPARE(prompt.seen.size(), 2);
    QVERIFY2(prompt.seen.at(1).startsWith(message), qPrintable(prompt.seen.at(1)));
    // The "Controler" rows must carry a reason after the fixed text, so the message has to be
    // longer than the prefix. The "no module" text is complete in itself.
    if (message.contains("Controler"))
        QVERIFY(prompt.seen.at(1).size() > message.size());
    QCOMPARE(kernel->image, before);
    QCOMPARE(window->windowTitle(), title);
    // The next dialog starts where the user looked last.
    QCOMPARE(QDir(NvAppSettings::theLastImageDirectory).canonicalPath(), QDir(other.path()).canonicalPath());
}

void TestMediaDialogs::saveAppendsTheFilterExtension()
{
    ScriptedPrompt prompt;
    prompt.answerFile(dir.filePath("bare"), QStringLiteral("Images(*.png)"));
    const QString document = NvTZKernelData::getInstance()->mediaInfo.name;
    // init() loads nothing, so the name comes from a document loaded by an earlier test. Without
    // one the suggested file name below would have no base.
    QVERIFY(!document.isEmpty());
    triggerSave();
    QCOMPARE(prompt.seen, QStringList{"save:Save media file"});
    // The dialog offers the document's name with the last file type's extension.
    QCOMPARE(prompt.lastFolder, dir.path() + "/" + document + ".jpg");
    QCOMPARE(prompt.lastSelectedFilter, QStringLiteral("*.jpg"));
    QCOMPARE(prompt.lastFilter, QStringLiteral("Images(*.jpg);;Images(*.tif);;Images(*.png)"));
    // "bare" has no suffix, so the chosen entry "Images(*.png)" supplies it and the file becomes
    // bare.png.
    QVERIFY(QFile::exists(dir.filePath("bare.png")));
    QCOMPARE(window->windowTitle(), QStringLiteral("Vantorel [bare.png]"));
    // The whole filter entry is remembered, not just "*.png", so this setting can hold either
    // form.
    QCOMPARE(NvAppSettings::theLastImageType, QStringLiteral("Images(*.png)"));
}

void TestMediaDialogs::saveRefusesUnlistedSuffixes_data()
{
    QTest::addColumn<QString>("name");
    // The listed suffix is lower case, so "JPG" counts as unknown. The second name is refused
    // although it ends in a listed suffix.
    QTest::newRow("upper case") << "shot.JPG";
    QTest::newRow("two dots") << "a.b.png";
}

void TestMediaDialogs::saveRefusesUnlistedSuffixes()
{
    QFETCH(QString, name);
    ScriptedPrompt prompt;
    prompt.answerFile(dir.filePath(name));
    // Retry brings the file dialog back. No second file is scripted, so that dialog counts as
    // cancelled and the loop ends.
    prompt.answerBox(QMessageBox::Retry);
    // The dialog comes back; then the user gives up.
    triggerSave();
    QCOMPARE(prompt.seen,
             (QStringList{"save:Save media file", "Save failed|Unknown file extension. Cannot save media file.",
                          "save:Save media file"}));
    QVERIFY(!QFile::exists(dir.filePath(name)));
    QCOMPARE(NvAppSettings::theLastImageType, QStringLiteral("*.jpg"));
}

void TestMediaDialogs::saveAsksBeforeOverwriting()
{
    // The answers are scripted in the order in which the prompts appear: No leads back to the file
    // dialog, and Yes on the second round lets the save go ahead.
    const QString path = dir.filePath("taken.png");
    QVERIFY(writeBytes(path, "old"));
    ScriptedPrompt prompt;
    prompt.answerFile(path);
    prompt.answerBox(QMessageBox::No);
    prompt.answerFile(path);
    prompt.answerBox(QMessageBox::Yes);
    triggerSave();
    QCOMPARE(prompt.seen, (QStringList{"save:Save media file", "Save|File exists. Overwrite?", "save:Save media file",
                                       "Save|File exists. Overwrite?"}));
    // "old" is not a decodable image, so an image that loads proves the content was replaced.
    QVERIFY(!QImage(path).isNull());
}

void TestMediaDialogs::movieOffersClipMetadataOnly()
{
    NvTZKernelData* kernel = NvTZKernelData::getInstance();
    const int code = kernel->mediaInfo.formatCode;
    kernel->mediaInfo.formatCode = 50;
    ScriptedPrompt prompt;
    triggerSave();
    // Restored before the comparison, because a failing QCOMPARE returns at once and would leave
    // 50 in the shared kernel for the later tests. No file is scripted, so the dialog is cancelled
    // and nothing is written.
    kernel->mediaInfo.formatCode = code;
    QCOMPARE(prompt.lastFilter, QStringLiteral("Clip metadata (*.ccmt)"));
}

void TestMediaDialogs::exportWithoutSuffixFollowsTheSaveRule()
{
    const QString title = window->windowTitle();
    ScriptedPrompt prompt;
    prompt.answerFile(dir.filePath("exported"), QStringLiteral("Images(*.tif)"));
    window->theExportPhotoAction->setEnabled(true);
    window->theExportPhotoAction->trigger();
    QCOMPARE(prompt.seen, QStringList{"save:Export media file"});
    QCOMPARE(prompt.lastFolder, dir.path() + "/" + NvTZKernelData::getInstance()->mediaInfo.name + ".jpg");
    QVERIFY(QFile::exists(dir.filePath("exported.tif")));
    // Pins the extension to its full length: "*.tif" must give "exported.tif", not a name with the
    // last letter cut off.
    QVERIFY(!QFile::exists(dir.filePath("exported.ti")));
    // Export is no save: title and settings stay.
    QCOMPARE(window->windowTitle(), title);
    QCOMPARE(NvAppSettings::theLastImageType, QStringLiteral("*.jpg"));
}

void TestMediaDialogs::cancelChangesNothing()
{
    const QString title = window->windowTitle();
    ScriptedPrompt prompt;
    // The saved flag is true from init(), so the load goes straight to its file dialog. Nothing
    // here enables the export action; the third prompt needs it to be enabled already, as the
    // export test before this one leaves it.
    window->theLoadPhotoAction->trigger();
    triggerSave();
    window->theExportPhotoAction->trigger();
    QCOMPARE(prompt.seen, (QStringList{"open:Choose a media file", "save:Save media file", "save:Export media file"}));
    QCOMPARE(window->windowTitle(), title);
    QCOMPARE(NvAppSettings::theLastImageDirectory, dir.path());
    QCOMPARE(NvAppSettings::theLastImageType, QStringLiteral("*.jpg"));
}

void TestMediaDialogs::fileDialogsLeaveTheOverwriteQuestionToTheProgram_data()
{
    QTest::addColumn<bool>("exporting");
    QTest::newRow("save") << false;
    QTest::newRow("export") << true;
}

// With Qt's own dialogs: choosing an existing file brings exactly one question, the program's; the
// dialog opens with the document's name.
void TestMediaDialogs::fileDialogsLeaveTheOverwriteQuestionToTheProgram()
{
    QFETCH(bool, exporting);
    const QString path = dir.filePath("existing.png");
    QVERIFY(writeBytes(path, "old"));
    const QString document = NvTZKernelData::getInstance()->mediaInfo.name;
    QStringList seen;
    int dialogs = 0;
    // Real modal dialogs keep trigger() from returning while they run their own event loops. The
    // timer still fires inside those loops, so it can answer them. It is declared after the
    // variables its lambda captures by reference and is thus destroyed before them.
    QTimer answer;
    answer.setInterval(10);
    connect(&answer, &QTimer::timeout, [&]() {
        // Yields the topmost modal widget, so a question shown above a file dialog is handled
        // first. With none open it is null, both casts give null and the tick does nothing.
        QWidget* modal = QApplication::activeModalWidget();
        if (auto* files = qobject_cast<QFileDialog*>(modal); files && files->isVisible()) {
            // The first time the existing file is chosen; when the dialog comes back, the user gives up.
            if (++dialogs > 1) {
                files->reject();
                return;
            }
            // "fileNameEdit" is the object name of the line edit in Qt's own dialog. Its text must
            // be read before selectFile() replaces it; if the edit is missing, an empty name makes
            // the comparison fail without a crash.
            const auto* name = files->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
            seen << QStringLiteral("dialog:") + (name ? name->text() : QString());
            files->selectFile(path);
            // Queued: a question that the dialog asks must find this timer free to answer it.
            QMetaObject::invokeMethod(files, "accept", Qt::QueuedConnection);
        } else if (auto* box = qobject_cast<QMessageBox*>(modal); box && box->isVisible()) {
            seen << box->text();
            // No leads back to the file dialog, which is rejected on its second appearance. A box
            // without a No button is rejected, so an unexpected message cannot hang the test.
            box->button(QMessageBox::No) ? box->button(QMessageBox::No)->click() : box->reject();
        }
    });
    answer.start();
    if (exporting) {
        window->theExportPhotoAction->setEnabled(true);
        window->theExportPhotoAction->trigger();
    } else {
        triggerSave();
    }
    answer.stop();
    // A question asked by the dialog itself would add its own text here, so the exact list proves
    // there was one question. The second dialog is counted but not recorded.
    QCOMPARE(seen, (QStringList{"dialog:" + document + ".jpg", "File exists. Overwrite?"}));
    QCOMPARE(dialogs, 2);
}

// Creates the QApplication that widgets need. The moc output is included below because the
// Q_OBJECT class is defined in a .cpp file.
QTEST_MAIN(TestMediaDialogs)
#include "tst_MediaDialogs.moc"
