/*
 * Drives a plug-in's report chooser and editor through their named child widgets, then compares
 * what the widgets show with what lies on disk. init builds a new kit, window and chooser before
 * every test function, and cleanup drops the kit. Most tests write template or report files, have
 * prepareLists read them in, act with mouse clicks and then look at the result. Where a test needs
 * a particular reply to a modal window, it queues the reply on a ModalAnswerer before the click
 * that opens the window, since that click does not return until the window closes.
 */
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>
#include <QTextEdit>

#include "../../support/ModalAnswerer.h"
#include "ReportKitTestKit.h"

// The report plug-in's root and its chooser, driven through their widgets.
class TestTzGuiReportSelector : public QObject
{
    Q_OBJECT

    std::unique_ptr<ReportKitTestKit> kit;
    // Belongs to the object tree of kit->window, so it dangles once that window is deleted; init
    // looks it up again for the next test.
    QDialog* chooser = nullptr;

    // Gives null unless both the object name and the type T match a descendant of the chooser, and
    // the callers use the result directly, so names and types here must follow the chooser's own.
    template <class T> T* widget(const char* name) { return chooser->findChild<T*>(QString::fromLatin1(name)); }

    // Texts in row order, including the "<empty>" row when the mode has one.
    QStringList listEntries()
    {
        QStringList entries;
        auto* list = widget<QListWidget>("theLbTemplates");
        for (int i = 0; i < list->count(); ++i)
            entries << list->item(i)->text();
        return entries;
    }

    // Matches the whole text, so "a" does not pick "a.b". A failed QVERIFY returns from this
    // helper alone: the test is marked as failed, but its next lines still run.
    void selectEntry(const QString& text)
    {
        auto* list = widget<QListWidget>("theLbTemplates");
        const QList<QListWidgetItem*> found = list->findItems(text, Qt::MatchExactly);
        QVERIFY(!found.isEmpty());
        list->setCurrentItem(found.first());
    }

    // Clicks the radio button and then refills the lists by an explicit call, so the entries
    // belong to the new mode. prepareLists is called by name because the test knows the chooser
    // just as a QDialog.
    void chooseMode(const char* button)
    {
        QTest::mouseClick(widget<QRadioButton>(button), Qt::LeftButton);
        QMetaObject::invokeMethod(chooser, "prepareLists");
    }

    // Null as long as no editor exists, which is why tests expecting no editor accept either null
    // or a hidden one.
    QDialog* editor() { return chooser->findChild<QDialog*>(QStringLiteral("report editor")); }

    // A program that writes its arguments and working folder where the test can read them.
    QString makeStubEditor()
    {
        const QString path = kit->settingsDir.path() + QLatin1String("/stub-editor.sh");
        // Each argument goes on its own line, so a file name with a space can be told from two
        // arguments. The output path is written out in full because the script runs in whatever
        // folder its caller sets.
        ReportKitTestKit::writeFile(path, "#!/bin/sh\n{ pwd; printf '%s\\n' \"$@\"; } > \"" +
                                              QFile::encodeName(kit->settingsDir.path()) + "/stub-called.txt\"\n");
        // A newly written file has no execute permission; without this bit the script could not be
        // started.
        QFile(path).setPermissions(QFile::permissions(path) | QFileDevice::ExeOwner);
        return path;
    }

private Q_SLOTS:
    // Runs for each data row too, so every refused name meets a new chooser. If a check fails
    // here, Qt Test skips the test function.
    void init()
    {
        kit = std::make_unique<ReportKitTestKit>();
        QVERIFY2(kit->root, qPrintable(kit->loader.errorString()));
        kit->makeWindow();
        chooser = kit->window->findChild<QDialog*>(QStringLiteral("report selector"));
        QVERIFY(chooser);
        QMetaObject::invokeMethod(chooser, "prepareLists");
    }

    void cleanup() { kit.reset(); }

    void rootOffersTheReportEntry()
    {
        QCOMPARE(kit->root->featureList(), QStringList{QStringLiteral("Report")});
        // A marker address that is compared but never dereferenced. It shows that a refused
        // request leaves the caller's pointer as it was, rather than clearing it.
        NvCvManipulator* untouched = reinterpret_cast<NvCvManipulator*>(this);
        QVERIFY(!kit->root->createManipulator(QStringLiteral("Report"), &untouched, this));
        QCOMPARE(untouched, reinterpret_cast<NvCvManipulator*>(this));

        // Two refusals with different causes: first a name in the wrong case and no window, then
        // the right name and window but no place to keep the menu.
        QMenu* place = nullptr;
        QVERIFY(!kit->root->addFeatures(QStringLiteral("report"), nullptr, &place, nullptr, nullptr, nullptr));
        QVERIFY(!kit->root->addFeatures(QStringLiteral("Report"), reinterpret_cast<TzGuiMainWindow*>(kit->window),
                                        nullptr, nullptr, nullptr, nullptr));

        // The Tools menu was made fourth in the menu bar; a second plug-in adds to the same menu.
        const QList<QAction*> menus = kit->window->menuBar()->actions();
        QCOMPARE(menus.size(), 5);
        QCOMPARE(menus.at(3)->menu(), kit->toolsMenu);
        QCOMPARE(kit->toolsMenu->title(), QStringLiteral("Tools"));
        // toolsMenu is already set, so this call has to reuse it: the menu bar stays at five
        // entries while Tools ends up with two.
        QVERIFY(kit->root->addFeatures(QStringLiteral("Report"), reinterpret_cast<TzGuiMainWindow*>(kit->window),
                                       &kit->toolsMenu, nullptr, kit->document, nullptr));
        QCOMPARE(kit->window->menuBar()->actions().size(), 5);
        QCOMPARE(kit->toolsMenu->actions().size(), 2);
        QCOMPARE(kit->toolsMenu->actions().first()->text(), QStringLiteral("Reports..."));
        QCOMPARE(chooser->windowTitle(), QStringLiteral("Report creation"));
    }

    void listsTemplatesAndReports()
    {
        // The files cover the filter's edges. "a.b.cvtpl" loses just its last suffix, and
        // notes.txt is no template. "r.1/r.1.htm" is a report because file and folder share a
        // name, while "stray/other.htm" is not. templates.htm has a matching name too, but the
        // templates folder must not be listed as a report.
        ReportKitTestKit::writeFile(kit->templatesDir() + "/a.b.cvtpl", "<p>x</p>");
        ReportKitTestKit::writeFile(kit->templatesDir() + "/plain.cvtpl", "x");
        ReportKitTestKit::writeFile(kit->templatesDir() + "/notes.txt", "x");
        ReportKitTestKit::writeFile(kit->reportsDir() + "/r.1/r.1.htm", "<p>r</p>");
        ReportKitTestKit::writeFile(kit->reportsDir() + "/stray/other.htm", "<p>r</p>");
        ReportKitTestKit::writeFile(kit->templatesDir() + "/templates.htm", "<p>r</p>");
        QMetaObject::invokeMethod(chooser, "prepareLists");

        // "<empty>" has to come first, so it is taken off before sorting; the order of the
        // remaining entries is left open.
        QStringList templates = listEntries();
        QCOMPARE(templates.takeFirst(), QStringLiteral("<empty>"));
        templates.sort();
        QCOMPARE(templates, (QStringList{"a.b", "plain"}));
        QCOMPARE(widget<QListWidget>("theLbTemplates")->currentRow(), 0);

        // Loading offers existing reports alone: there is no "<empty>" row, and no new name can be
        // typed.
        chooseMode("theRbLoadRep");
        QCOMPARE(listEntries(), QStringList{QStringLiteral("r.1")});
        QCOMPARE(widget<QLabel>("theTlListName")->text(), QStringLiteral("Reports:"));
        QVERIFY(!widget<QLineEdit>("theLeName")->isEnabled());
        QVERIFY(widget<QPushButton>("thePbDelete")->isEnabled());
    }

    void deletesOnlyWhatWasAskedFor()
    {
        // Two names with a common start: cutting "a.b" at its first dot would give "a" and delete
        // the wrong template.
        ReportKitTestKit::writeFile(kit->templatesDir() + "/a.b.cvtpl", "<p>x</p>");
        ReportKitTestKit::writeFile(kit->templatesDir() + "/a.cvtpl", "<p>x</p>");
        chooseMode("theRbCreateTempl");
        ModalAnswerer answers;

        // "<empty>" stands for no file, so Delete must not even ask.
        selectEntry(QStringLiteral("<empty>"));
        QTest::mouseClick(widget<QPushButton>("thePbDelete"), Qt::LeftButton);
        QVERIFY(answers.seen.isEmpty());

        selectEntry(QStringLiteral("a.b"));
        answers.answerBox(QMessageBox::No);
        QTest::mouseClick(widget<QPushButton>("thePbDelete"), Qt::LeftButton);
        QCOMPARE(answers.seen, QStringList{QStringLiteral("Warning|a.b: Delete this report/template?")});
        QVERIFY(QFile::exists(kit->templatesDir() + "/a.b.cvtpl"));

        // Selected again so that the second round does not rely on the selection left by the
        // first.
        selectEntry(QStringLiteral("a.b"));
        answers.answerBox(QMessageBox::Yes);
        QTest::mouseClick(widget<QPushButton>("thePbDelete"), Qt::LeftButton);
        QVERIFY(!QFile::exists(kit->templatesDir() + "/a.b.cvtpl"));
        QVERIFY(QFile::exists(kit->templatesDir() + "/a.cvtpl"));
    }

    // Each row breaks the name rule in its own way: climbing to the parent, either kind of slash,
    // a drive-like prefix, a leading dash that a program given the file name could read as an
    // option, a leading dot, and a line break.
    void refusesNamesThatLeaveTheStore_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("parent") << "../x";
        QTest::newRow("slash") << "a/b";
        QTest::newRow("backslash") << "a\\b";
        QTest::newRow("colon") << "c:x";
        QTest::newRow("option") << "-x";
        QTest::newRow("hidden") << ".x";
        QTest::newRow("control") << "a\nb";
    }

    void refusesNamesThatLeaveTheStore()
    {
        QFETCH(QString, name);
        // Taken before the click, so that anything created beside the store shows up as a
        // difference afterwards.
        const QStringList before = QDir(kit->settingsDir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
        ModalAnswerer answers;
        widget<QLineEdit>("theLeName")->setText(name);
        QTest::mouseClick(widget<QPushButton>("thePbOk"), Qt::LeftButton);
        // Exactly one box: the refusal ends the work, with no further question or message.
        QCOMPARE(answers.seen.size(), 1);
        QVERIFY(answers.seen.first().startsWith(QLatin1String("Warning|A name cannot contain")));
        QCOMPARE(QDir(kit->reportsDir()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
                 QStringList{QStringLiteral("templates")});
        QCOMPARE(QDir(kit->settingsDir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), before);
    }

    void emptyNameAsksForOne()
    {
        ModalAnswerer answers;
        // The name field has not been touched since init, so OK meets an empty name.
        QTest::mouseClick(widget<QPushButton>("thePbOk"), Qt::LeftButton);
        QCOMPARE(answers.seen, QStringList{QStringLiteral("Warning|Insert a name for the new report/template")});
    }

    void newReportFromTemplateOpensFilledInEditor()
    {
        // The template holds the three things to be filled in: the #NAME and #DATE marks and the
        // image tag with an empty src.
        ReportKitTestKit::writeFile(kit->templatesDir() + "/T.cvtpl",
                                    "<html><body><p>#NAME</p><p><img id=TEMPLATE_IMG src=></p><p>#DATE</p></body></html>");
        QMetaObject::invokeMethod(chooser, "prepareLists");
        selectEntry(QStringLiteral("T"));
        widget<QLineEdit>("theLeName")->setText(QStringLiteral("my report"));
        QTest::mouseClick(widget<QPushButton>("thePbOk"), Qt::LeftButton);

        QVERIFY(!chooser->isVisible());
        QDialog* shown = editor();
        QVERIFY(shown && shown->isVisible());
        QCOMPARE(shown->windowTitle(), QStringLiteral("my report"));
        // The folder keeps the space of "my report", but the picture's file name has an underscore
        // in its place.
        QVERIFY(QFile::exists(kit->reportsDir() + "/my report/my_report.jpg"));
        const QString html = shown->findChild<QTextEdit*>(QStringLiteral("theEditor"))->toHtml();
        // toHtml writes the document out anew, hence the quotes around 640 that the file on disk
        // does not have.
        QVERIFY(html.contains(QLatin1String("src=\"my_report.jpg\" width=\"640\"")));
        // The name put in for #NAME contains & and <i>; it has to be escaped, or the editor would
        // read part of it as a tag.
        QVERIFY(html.contains(QLatin1String("a&amp;b&lt;i&gt;.png")));
        QVERIFY(!html.contains(QLatin1String("#NAME")) && !html.contains(QLatin1String("#DATE")));
    }

    void existingReportAsksBeforeOverwrite()
    {
        ReportKitTestKit::writeFile(kit->reportsDir() + "/old/old.htm", "<p>kept</p>");
        ModalAnswerer answers;
        answers.answerBox(QMessageBox::No);
        widget<QLineEdit>("theLeName")->setText(QStringLiteral("old"));
        QTest::mouseClick(widget<QPushButton>("thePbOk"), Qt::LeftButton);
        QCOMPARE(answers.seen, QStringList{QStringLiteral("Warning|File exists. Overwrite?")});
        QVERIFY(chooser->isVisible() || !editor() || !editor()->isVisible());
        // No picture either: the question has to come before the first write, not just before the
        // page is replaced.
        QVERIFY(!QFile::exists(kit->reportsDir() + "/old/old.jpg"));
        QCOMPARE(ReportKitTestKit::readFile(kit->reportsDir() + "/old/old.htm"), QByteArray("<p>kept</p>"));
    }

    void externalEditorGetsTheFileInItsFolder()
    {
        ReportKitTestKit::writeFile(kit->templatesDir() + "/T.cvtpl", "<p><img id=TEMPLATE_IMG src=></p>");
        QMetaObject::invokeMethod(chooser, "prepareLists");
        ModalAnswerer answers;
        answers.answerFile(makeStubEditor());
        // Ticked before Browse is clicked, because a disabled button ignores clicks.
        QTest::mouseClick(widget<QCheckBox>("theChbExtEditor"), Qt::LeftButton);
        QTest::mouseClick(widget<QPushButton>("thePbBrowse"), Qt::LeftButton);
        // The field shows the bare file name, though the full path is what gets stored, as the end
        // of this test checks.
        QCOMPARE(widget<QLineEdit>("theLeExtEditor")->text(), QStringLiteral("stub-editor.sh"));

        selectEntry(QStringLiteral("T"));
        widget<QLineEdit>("theLeName")->setText(QStringLiteral("my report"));
        QTest::mouseClick(widget<QPushButton>("thePbOk"), Qt::LeftButton);
        QVERIFY(!chooser->isVisible());
        QVERIFY(!editor() || !editor()->isVisible());

        const QString folder = kit->reportsDir() + "/my report";
        QCOMPARE(ReportKitTestKit::readFile(folder + "/my report.htm"),
                 QByteArray("<p><img id=TEMPLATE_IMG src=\"my_report.jpg\" width=640></p>"));
        const QString called = kit->settingsDir.path() + "/stub-called.txt";
        // The stub is a separate process, so the test polls. The shell creates the output file
        // before writing to it, so its existence is not enough and the content is waited for as
        // well.
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(called), 30000);
        // The output "folder\nmy report.htm\n" splits into three parts, the last one empty.
        // canonicalPath resolves symbolic links, to match the folder that pwd prints.
        QTRY_COMPARE_WITH_TIMEOUT(QString::fromUtf8(ReportKitTestKit::readFile(called)).split('\n'),
                                  (QStringList{QDir(folder).canonicalPath(), "my report.htm", ""}), 30000);

        // The chosen program is remembered when the chooser goes.
        const QString stub = kit->settingsDir.path() + "/stub-editor.sh";
        // Deleting the window takes the chooser with it, which is when the setting is written. The
        // pointer is cleared so that the kit is not left with a dangling one at cleanup.
        delete kit->window;
        kit->window = nullptr;
        QSettings settings(QStringLiteral("Vantorel Software"), QStringLiteral("Vantorel"));
        QCOMPARE(settings.value(QStringLiteral("ReportKit 2.0/ExternalEditor")).toString(), stub);
    }

    void missingEditorProgramKeepsTheChooserOpen()
    {
        const QString notAProgram = kit->settingsDir.path() + "/not-a-program";
        // A plain text file without execute permission: it exists, but cannot be run.
        ReportKitTestKit::writeFile(notAProgram, "text");
        ModalAnswerer answers;
        answers.answerFile(notAProgram);
        QTest::mouseClick(widget<QCheckBox>("theChbExtEditor"), Qt::LeftButton);
        QTest::mouseClick(widget<QPushButton>("thePbBrowse"), Qt::LeftButton);
        widget<QLineEdit>("theLeName")->setText(QStringLiteral("r"));
        // Shown explicitly, so that being visible at the end means it stayed open.
        chooser->show();
        QTest::mouseClick(widget<QPushButton>("thePbOk"), Qt::LeftButton);
        // The warning is the second modal window, after the one opened by Browse.
        QCOMPARE(answers.seen.size(), 2);
        QVERIFY(answers.seen.at(1).startsWith(QLatin1String("Warning|No external editor program")));
        QVERIFY(chooser->isVisible());
        // The program is checked before the report's folder is made, so a refusal leaves nothing
        // behind.
        QVERIFY(!QFile::exists(kit->reportsDir() + "/r"));
    }

    void templateModeDisablesTheEditorRow()
    {
        // The row is enabled first, which proves that the mode switches it off and not an unticked
        // box.
        QTest::mouseClick(widget<QCheckBox>("theChbExtEditor"), Qt::LeftButton);
        QVERIFY(widget<QPushButton>("thePbBrowse")->isEnabled());
        chooseMode("theRbCreateTempl");
        QVERIFY(!widget<QCheckBox>("theChbExtEditor")->isEnabled());
        QVERIFY(!widget<QPushButton>("thePbBrowse")->isEnabled());
        QVERIFY(!widget<QLineEdit>("theLeExtEditor")->isEnabled());
    }

    void cancelAsksForAModifiedEditor()
    {
        widget<QLineEdit>("theLeName")->setText(QStringLiteral("draft"));
        QTest::mouseClick(widget<QPushButton>("thePbOk"), Qt::LeftButton);
        // A QPointer turns null when its object is destroyed, so the last checks can tell a
        // deleted editor from a hidden one.
        QPointer<QDialog> shown = editor();
        QVERIFY(shown);
        // Typing is what makes the report count as modified; the question depends on it.
        QTest::keyClicks(shown->findChild<QTextEdit*>(QStringLiteral("theEditor")), QStringLiteral("typed"));

        // OK has hidden the chooser, so it is brought back to make its Cancel button usable.
        chooser->show();
        ModalAnswerer answers;
        answers.answerBox(QMessageBox::No);
        QTest::mouseClick(widget<QPushButton>("thePbCancel"), Qt::LeftButton);
        QCOMPARE(answers.seen, QStringList{QStringLiteral("Warning|Current report hasn't been saved. exit anyway?")});
        QVERIFY(shown && chooser->isVisible());

        // Yes discards the typed text: the editor must already be destroyed when the click
        // returns, and the chooser closed.
        answers.answerBox(QMessageBox::Yes);
        QTest::mouseClick(widget<QPushButton>("thePbCancel"), Qt::LeftButton);
        QVERIFY(!shown);
        QVERIFY(!chooser->isVisible());
    }

    // Both windows paint with a report and its picture; CORVANTA_SCREENSHOTS names a folder to
    // keep the pictures in for a person to look at.
    void windowsPaint()
    {
        ReportKitTestKit::writeFile(kit->templatesDir() + "/Inspection.cvtpl",
                                    "<h2>Inspection of #NAME</h2><p>Date: #DATE</p>"
                                    "<p><img id=TEMPLATE_IMG src=></p><p>Findings:</p>");
        ReportKitTestKit::writeFile(kit->templatesDir() + "/Blank.cvtpl", "<p></p>");
        chooser->show();
        QMetaObject::invokeMethod(chooser, "prepareLists");
        selectEntry(QStringLiteral("Inspection"));
        widget<QLineEdit>("theLeName")->setText(QStringLiteral("bench 4"));
        // Grabbed before OK is clicked, since OK hides the chooser.
        const QImage chooserPicture = chooser->grab().toImage();
        QTest::mouseClick(widget<QPushButton>("thePbOk"), Qt::LeftButton);
        QDialog* shown = editor();
        QVERIFY(shown);
        // Lets the event loop run for a moment so that the editor can finish laying itself out and
        // painting.
        QTest::qWait(50);
        const QImage editorPicture = shown->grab().toImage();
        QCOMPARE(chooserPicture.size(), chooser->size());
        QVERIFY(!editorPicture.isNull());
        // Unset gives an empty string and nothing is written. The folder must already exist, as
        // save does not create it.
        const QString folder = qEnvironmentVariable("CORVANTA_SCREENSHOTS");
        if (!folder.isEmpty()) {
            chooserPicture.save(folder + "/report-chooser.png");
            editorPicture.save(folder + "/report-editor.png");
        }
    }
};

// Supplies main with the QApplication that widgets need. The moc output is included below because
// the Q_OBJECT class is defined in this source file.
QTEST_MAIN(TestTzGuiReportSelector)
#include "tst_TzGuiReportSelector.moc"
