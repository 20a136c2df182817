/*
 * Opens the plug-in's report editor through its chooser and drives it by slot name and by widget,
 * then checks the text shown, the files written, the log and the printed PDF. Every test starts
 * with a new kit and an open report named start, so the pictures and paths it meets follow from
 * that name. Modal boxes and file dialogs would block the test, so an answerer is given its reply
 * before the call that opens them, and records what was asked.
 */
#include <QAbstractTextDocumentLayout>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QListWidget>
#include <QPrinter>
#include <QPushButton>
#include <QRegularExpression>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextEdit>

#include "../../support/ModalAnswerer.h"
#include "ReportKitTestKit.h"

// The report editor, reached through the plug-in's chooser as the program reaches it.
class TestTzGuiReportEditor : public QObject
{
    Q_OBJECT

    std::unique_ptr<ReportKitTestKit> kit;
    // Found among the chooser's children, so it is destroyed with the kit's window. A test that
    // closes it and opens another has to look it up again.
    QDialog* editor = nullptr;
    QTextEdit* text = nullptr;

    // Goes through the meta-object, so the plug-in's class need not be known here. Names and
    // argument types must match the slot exactly; when they do not, nothing is called and the
    // result stays false.
    bool load(const QString& input, const QString& output, bool toFile = false)
    {
        bool result = false;
        QMetaObject::invokeMethod(editor, "load", Q_RETURN_ARG(bool, result), Q_ARG(QString, input),
                                  Q_ARG(QString, output), Q_ARG(bool, toFile));
        return result;
    }

    void insertPicture(bool current) { QMetaObject::invokeMethod(editor, "insertPicture", Q_ARG(bool, current)); }

    // Qt keeps a picture in the text as a single object replacement character, which is spelled
    // out as [img] to make the expected lists readable.
    QStringList blockTexts()
    {
        QStringList texts;
        for (QTextBlock block = text->document()->begin(); block.isValid(); block = block.next())
            texts << block.text().replace(QChar::ObjectReplacementCharacter, QLatin1String("[img]"));
        return texts;
    }

    // The index counts characters from the start of the block. The position is taken relative to
    // the block because cursor positions run through the whole document.
    void placeCursor(int blockNumber, int index)
    {
        QTextCursor cursor(text->document()->findBlockByNumber(blockNumber));
        cursor.setPosition(cursor.position() + index);
        text->setTextCursor(cursor);
    }

    // Whether closing the editor asks the unsaved-changes question (answered No, so it stays).
    bool closeAsks(ModalAnswerer& answers)
    {
        // Forgets earlier questions, so the comparison sees just those asked by this close. The
        // answer has to be given first, since close() does not return while the box is open.
        answers.seen.clear();
        answers.answerBox(QMessageBox::No);
        editor->close();
        return answers.seen == QStringList{QStringLiteral("Warning|Current report hasn't been saved. exit anyway?")};
    }

    // The character after Page is part of the search so that the page tree's own /Type /Pages
    // entry is not counted.
    static int pdfPages(const QString& path)
    {
        return ReportKitTestKit::readFile(path).count("/Type /Page\n") +
               ReportKitTestKit::readFile(path).count("/Type /Page ");
    }

    // The pictures the text area lays out, in document order, by the size of what it shows
    // (a picture it cannot read is shown as a small placeholder icon).
    QList<QSize> shownPictures()
    {
        QList<QSize> sizes;
        QTextDocument* document = text->document();
        for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
            for (QTextBlock::iterator part = block.begin(); !part.atEnd(); ++part) {
                const QTextCharFormat format = part.fragment().charFormat();
                if (!format.isImageFormat())
                    continue;
                const QVariant picture =
                    document->resource(QTextDocument::ImageResource, QUrl(format.toImageFormat().name()));
                // Something that is not an image adds an invalid size instead of being skipped, so
                // it spoils the comparison and does not shift the rest.
                sizes << (picture.canConvert<QImage>() ? picture.value<QImage>().size() : QSize());
            }
        }
        return sizes;
    }

    // Width and height of every image a PDF embeds.
    static QList<QSize> pdfImageSizes(const QString& path)
    {
        // Expects Width directly before Height after the image subtype, so a dictionary written in
        // another order would not be found.
        static const QRegularExpression image(
            QStringLiteral("/Subtype\\s*/Image\\s*/Width\\s+(\\d+)\\s*/Height\\s+(\\d+)"));
        // Latin-1 turns each byte into one character, so the binary parts of the PDF cannot upset
        // the search.
        const QString text = QString::fromLatin1(ReportKitTestKit::readFile(path));
        QList<QSize> sizes;
        for (QRegularExpressionMatchIterator it = image.globalMatch(text); it.hasNext();) {
            const QRegularExpressionMatch match = it.next();
            sizes << QSize(match.captured(1).toInt(), match.captured(2).toInt());
        }
        return sizes;
    }

private Q_SLOTS:
    void init()
    {
        kit = std::make_unique<ReportKitTestKit>();
        // The list is static and still holds the previous test's lines. Clearing it after the kit
        // is built also drops what loading wrote.
        ReportKitTestKit::logLines.clear();
        // Has to come before makeWindow, which uses the root without a check.
        QVERIFY2(kit->root, qPrintable(kit->loader.errorString()));
        kit->makeWindow();
        QDialog* chooser = kit->window->findChild<QDialog*>(QStringLiteral("report selector"));
        QMetaObject::invokeMethod(chooser, "prepareLists");
        // With this name the report becomes start/start.htm in the reports folder and its picture
        // start.jpg, names that later tests rely on.
        chooser->findChild<QLineEdit*>(QStringLiteral("theLeName"))->setText(QStringLiteral("start"));
        QTest::mouseClick(chooser->findChild<QPushButton*>(QStringLiteral("thePbOk")), Qt::LeftButton);
        editor = chooser->findChild<QDialog*>(QStringLiteral("report editor"));
        QVERIFY(editor);
        text = editor->findChild<QTextEdit*>(QStringLiteral("theEditor"));
        QVERIFY(text);
    }

    // Takes the window and the editor with it, so editor and text point nowhere until the next
    // init.
    void cleanup() { kit.reset(); }

    void newEditorLogsNothing()
    {
        QCOMPARE(editor->windowTitle(), QStringLiteral("start"));
        QDialog* chooser = kit->window->findChild<QDialog*>(QStringLiteral("report selector"));
        // Becomes null when the editor is deleted, which tells a destroyed editor from one that is
        // merely hidden.
        QPointer<QDialog> first = editor;
        {
            ModalAnswerer answers;
            // Rejecting the chooser while an editor is open can ask a question; Yes lets it go
            // ahead.
            answers.answerBox(QMessageBox::Yes);
            QMetaObject::invokeMethod(chooser, "reject");
        }
        QVERIFY(!first);

        // What closing the first editor wrote is dropped, so any line left at the end comes from
        // opening the second.
        ReportKitTestKit::logLines.clear();
        chooser->findChild<QLineEdit*>(QStringLiteral("theLeName"))->setText(QStringLiteral("second"));
        QTest::mouseClick(chooser->findChild<QPushButton*>(QStringLiteral("thePbOk")), Qt::LeftButton);
        QVERIFY(chooser->findChild<QDialog*>(QStringLiteral("report editor")));
        QVERIFY2(ReportKitTestKit::logLines.isEmpty(), qPrintable(ReportKitTestKit::logLines.join('\n')));
    }

    void loadErrorsAreLogged_data()
    {
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("output");
        QTest::addColumn<bool>("toFile");
        QTest::addColumn<QString>("line");
        // The codes are negative numbers printed as 32-bit hexadecimal: ffffffff is -1, and the
        // next rows count down to fffffffc, which is -4. %1 stands for the settings folder.
        QTest::newRow("no output") << "" << "" << false << "Error: 'No output file set'. code:ffffffff";
        // blocker is an ordinary file, so no folder r can be created beneath it.
        QTest::newRow("folder") << "" << "%1/blocker/r/r.htm" << false
                                << "Error: 'Cannot create output folder: %1/blocker/r'. code:fffffffe";
        QTest::newRow("input") << "%1/missing.cvtpl" << "%1/out/out.htm" << false
                               << "Error: 'Cannot open input file: %1/missing.cvtpl'. code:fffffffd";
        // Here blocker itself takes the place of the parent folder, and the failure is reported
        // when the output is opened, not when its folder is made.
        QTest::newRow("output") << "%1/in.cvtpl" << "%1/blocker/x.cvtpl" << true
                                << "Error: 'Cannot open output file: %1/blocker/x.cvtpl'. code:fffffffc";
    }

    void loadErrorsAreLogged()
    {
        QFETCH(QString, input);
        QFETCH(QString, output);
        QFETCH(bool, toFile);
        QFETCH(QString, line);
        const QString root = kit->settingsDir.path();
        ReportKitTestKit::writeFile(root + "/blocker", "file, not folder");
        ReportKitTestKit::writeFile(root + "/in.cvtpl", "<p>x</p>");
        ReportKitTestKit::writeFile(root + "/out/out.htm", "<p>x</p>");
        // Shows at the end that a failed load leaves the editor's text alone.
        text->setPlainText(QStringLiteral("kept"));
        ReportKitTestKit::logLines.clear();

        const QLatin1String placeholder("%1");
        QVERIFY(!load(input.replace(placeholder, root), output.replace(placeholder, root), toFile));
        // Comparing the whole list also proves that a failure writes one line and no more.
        QCOMPARE(ReportKitTestKit::logLines,
                 QStringList{line.replace(placeholder, root) + QLatin1String(" from: TzGuiReportEditor in: Load()")});
        QCOMPARE(text->toPlainText(), QStringLiteral("kept"));
    }

    void reportFromTemplateFillsPlaceholders()
    {
        const QString templ = kit->templatesDir() + "/T.cvtpl";
        // The name stands twice in one paragraph, so replacing the first occurrence alone would be
        // noticed.
        ReportKitTestKit::writeFile(templ, "<html><body><p>#NAME #NAME</p><p><img id=TEMPLATE_IMG src=></p>"
                                           "<p>#DATE</p></body></html>");
        const QString report = kit->reportsDir() + "/my report/my report.htm";
        QVERIFY(load(templ, report, true));
        const QString written = QString::fromUtf8(ReportKitTestKit::readFile(report));
        // The picture takes the report's name with the space turned into an underscore: my report
        // gives my_report.jpg.
        QVERIFY(written.contains(QLatin1String("<img id=TEMPLATE_IMG src=\"my_report.jpg\" width=640>")));
        // The kit's media name a&b<i>.png has to arrive escaped, or the browser would read part of
        // it as a tag.
        QCOMPARE(written.count(QLatin1String("a&amp;b&lt;i&gt;.png")), 2);
        // The date's text changes from run to run, so the check is that its placeholder has gone.
        QVERIFY(!written.contains(QLatin1String("#DATE")) && !written.contains(QLatin1String("#NAME")));

        // An opened report keeps what it holds.
        ReportKitTestKit::writeFile(report, "<p>#NAME and #DATE</p>");
        // The same path as input and output means opening a report, not making one from a
        // template.
        QVERIFY(load(report, report));
        QCOMPARE(text->toPlainText(), QStringLiteral("#NAME and #DATE"));
    }

    void plainTextAndLatin1TemplatesBecomeParagraphs()
    {
        const QString templ = kit->templatesDir() + "/plain.cvtpl";
        // The byte e9 followed by a space is not valid UTF-8 but is an accented e in Latin-1. The
        // double space would collapse if the text were taken for HTML.
        ReportKitTestKit::writeFile(templ, "caf\xe9 #NAME\nsecond  line");
        QVERIFY(load(templ, kit->reportsDir() + "/p/p.htm"));
        QCOMPARE(text->toPlainText(), QStringLiteral("caf\u00e9 a&b<i>.png\nsecond  line"));
    }

    void thousandsOfPlaceholdersFillQuickly()
    {
        const QString templ = kit->templatesDir() + "/many.cvtpl";
        QByteArray body = "<p>";
        // Three placeholders a round, 300000 in all.
        for (int i = 0; i < 100000; ++i)
            body += "#NAME TEMPLATE_IMG src= #DATE ";
        ReportKitTestKit::writeFile(templ, body + "</p>");
        QElapsedTimer clock;
        clock.start();
        QVERIFY(load(templ, kit->reportsDir() + "/many/many.htm", true));
        // Linear filling takes well under a second; a fill that searched from the start for every
        // placeholder would take minutes. The bound leaves room for a loaded machine.
        QVERIFY2(clock.elapsed() < 30000, qPrintable(QString::number(clock.elapsed())));
    }

    void picturesGoBeforeBetweenOrAfterParagraphs_data()
    {
        QTest::addColumn<int>("block");
        QTest::addColumn<int>("index");
        QTest::addColumn<QStringList>("blocks");
        // The word second has six letters, so index 0 is before it, 3 splits it into sec and ond,
        // and 6 is behind it. In each case the picture gets a paragraph of its own, and no empty
        // one is left beside it.
        QTest::newRow("start") << 1 << 0 << QStringList{"first", "[img]", "second", "third"};
        QTest::newRow("middle") << 1 << 3 << QStringList{"first", "sec", "[img]", "ond", "third"};
        QTest::newRow("end") << 1 << 6 << QStringList{"first", "second", "[img]", "third"};
    }

    void picturesGoBeforeBetweenOrAfterParagraphs()
    {
        QFETCH(int, block);
        QFETCH(int, index);
        QFETCH(QStringList, blocks);
        text->setHtml(QStringLiteral("<p>first</p><p>second</p><p>third</p>"));
        placeCursor(block, index);
        insertPicture(true);
        QCOMPARE(blockTexts(), blocks);
        QVERIFY(text->toHtml().contains(QLatin1String("src=\"start.jpg\"")));
    }

    void cancelledPictureStillMarksModified()
    {
        text->setHtml(QStringLiteral("<p>first</p>"));
        ModalAnswerer answers;
        // An empty name is what a Qt file dialog returns when it is cancelled.
        answers.answerFile(QString());
        insertPicture(false);
        QCOMPARE(answers.seen, QStringList{QStringLiteral("file:Choose a file to open")});
        QCOMPARE(blockTexts(), QStringList{"first"});
        QVERIFY(closeAsks(answers));
    }

    void templatePictureSurvivesSaving()
    {
        const QString templ = kit->templatesDir() + "/new.cvtpl";
        // An empty input starts a new document, and the cvtpl suffix makes it a template.
        QVERIFY(load(QString(), templ));
        insertPicture(true);
        QMetaObject::invokeMethod(editor, "fileSave");
        // A template stores no picture, just the marker with an empty source, the same form that
        // reportFromTemplateFillsPlaceholders starts from.
        QVERIFY(QString::fromUtf8(ReportKitTestKit::readFile(templ)).contains(QLatin1String("<img id=TEMPLATE_IMG src=>")));

        // Saved, so closing asks nothing.
        ModalAnswerer answers;
        QPointer<QDialog> closed = editor;
        editor->close();
        QVERIFY(answers.seen.isEmpty());
        // The editor is deleted some time after close() returns, so events have to run before the
        // pointer turns null.
        QTRY_VERIFY_WITH_TIMEOUT(!closed, 30000);

        // A report made from the saved template gets its picture.
        QDialog* chooser = kit->window->findChild<QDialog*>(QStringLiteral("report selector"));
        // The chooser's lists were filled before this template existed, so they are read again.
        QMetaObject::invokeMethod(chooser, "prepareLists");
        auto* list = chooser->findChild<QListWidget*>(QStringLiteral("theLbTemplates"));
        // value(0) gives a null item when nothing matches, which leaves no template selected
        // instead of reading past the list.
        list->setCurrentItem(list->findItems(QStringLiteral("new"), Qt::MatchExactly).value(0));
        chooser->findChild<QLineEdit*>(QStringLiteral("theLeName"))->setText(QStringLiteral("r"));
        QTest::mouseClick(chooser->findChild<QPushButton*>(QStringLiteral("thePbOk")), Qt::LeftButton);
        editor = chooser->findChild<QDialog*>(QStringLiteral("report editor"));
        QVERIFY(editor);
        QVERIFY(editor->findChild<QTextEdit*>(QStringLiteral("theEditor"))->toHtml().contains(
            QLatin1String("src=\"r.jpg\" width=\"640\"")));
    }

    void failedSaveTellsAndKeepsTheChanges()
    {
        ReportKitTestKit::writeFile(kit->settingsDir.path() + "/blocker", "file, not folder");
        // Loading succeeds because nothing is written yet; the unusable path comes to light at the
        // save.
        QVERIFY(load(QString(), kit->settingsDir.path() + "/blocker/r.cvtpl"));
        // Typed through key events, so the editor sees a real change by the user.
        QTest::keyClicks(text, QStringLiteral("typed"));
        ModalAnswerer answers;
        answers.answerBox(QMessageBox::Ok);
        QMetaObject::invokeMethod(editor, "fileSave");
        QCOMPARE(answers.seen, QStringList{QStringLiteral("Save error|The file cannot be opened for writing.")});
        // The failed save must not mark the text as saved, or closing would lose it without a
        // question.
        QVERIFY(closeAsks(answers));
    }

    // A new report or template made from "<empty>" shows nothing of what the editor showed.
    void newFromEmptyStartsEmpty_data()
    {
        QTest::addColumn<QString>("output");
        QTest::newRow("report") << "/fresh/fresh.htm";
        QTest::newRow("template") << "/templates/fresh.cvtpl";
    }

    void newFromEmptyStartsEmpty()
    {
        QFETCH(QString, output);
        text->setHtml(QStringLiteral("<p>the previous report</p>"));
        QVERIFY(load(QString(), kit->reportsDir() + output));
        QCOMPARE(text->toPlainText(), QString());
        // The saved file is checked too, as old content could survive there without being visible
        // in the editor.
        QMetaObject::invokeMethod(editor, "fileSave");
        QVERIFY(!QString::fromUtf8(ReportKitTestKit::readFile(kit->reportsDir() + output))
                     .contains(QLatin1String("previous")));
    }

    // The report's own picture and a chosen JPEG: shown in the editor, kept through saving and
    // reopening, and printed as the pictures themselves, each at its own size.
    void picturesShowReopenAndPrint()
    {
        const QString chosen = kit->settingsDir.path() + "/chosen.jpg";
        // Its size differs from the kit's 64 by 48 picture, so sizes alone tell which picture is
        // shown where.
        QImage other(100, 30, QImage::Format_RGB32);
        other.fill(QColor(200, 30, 20));
        QVERIFY(other.save(chosen));
        const QString report = kit->reportsDir() + "/start/start.htm";
        QVERIFY(QFile::exists(kit->reportsDir() + "/start/start.jpg"));

        text->setHtml(QStringLiteral("<p>first</p><p>second</p>"));
        // Inserting from the back keeps the number of the first paragraph valid. The chosen
        // picture goes in second but stands first, which gives the order 100 by 30, then 64 by 48.
        placeCursor(1, 0);
        insertPicture(true);
        placeCursor(0, 0);
        ModalAnswerer answers;
        answers.answerFile(chosen);
        insertPicture(false);
        const QList<QSize> expected{QSize(100, 30), QSize(64, 48)};
        QCOMPARE(shownPictures(), expected);

        QMetaObject::invokeMethod(editor, "fileSave");
        // Emptied so that the pictures found next can come from the saved file alone.
        text->clear();
        QVERIFY(load(report, report));
        QCOMPARE(shownPictures(), expected);

        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        const QString pdf = kit->settingsDir.path() + "/pictures.pdf";
        printer.setOutputFileName(pdf);
        int printed = 0;
        QMetaObject::invokeMethod(editor, "print", Q_RETURN_ARG(int, printed), Q_ARG(QPrinter&, printer));
        QCOMPARE(printed, 1);
        QList<QSize> embedded = pdfImageSizes(pdf);
        // A PDF need not store its images in reading order; sorting by falling width puts 100
        // before 64, as expected holds them.
        std::sort(embedded.begin(), embedded.end(),
                  [](const QSize& a, const QSize& b) { return a.width() > b.width(); });
        QCOMPARE(embedded, expected);
    }

    void printsOnePagePerViewHeight_data()
    {
        QTest::addColumn<int>("extraLines");
        QTest::addColumn<int>("pages");
        // Zero extra lines fill the page exactly; the one line of the next row no longer fits and
        // needs a second page.
        QTest::newRow("one view height") << 0 << 1;
        QTest::newRow("one line more") << 1 << 2;
    }

    void printsOnePagePerViewHeight()
    {
        QFETCH(int, extraLines);
        QFETCH(int, pages);
        const int lines = 20;
        QStringList paragraphs;
        for (int i = 0; i < lines + extraLines; ++i)
            paragraphs << QStringLiteral("line %1").arg(i);
        text->setPlainText(paragraphs.join('\n'));

        // The page is made exactly as high as the twenty lines plus the two margins.
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setFullPage(true);
        // Fixed, because the margin and the page size below are worked out from 300 dots per inch.
        printer.setResolution(300);
        // 300 times 0.7874 is 236.22, cut to 236 dots on each side.
        const int margin = int(300 * 0.7874015748031495);
        const int width = 2000;
        QTextDocument probe;
        // Lines are measured with the printer's own metrics, since screen metrics would give a
        // height that does not match the printed one.
        probe.documentLayout()->setPaintDevice(&printer);
        QFont font = text->font();
        font.setPointSize(10);
        probe.setDefaultFont(font);
        // Measures the first twenty lines even when there are twenty-one, so both rows print on
        // the same page size.
        probe.setPlainText(paragraphs.mid(0, lines).join('\n'));
        probe.setTextWidth(width);
        // Rounded up, as a fraction cut off could push the twentieth line to another page.
        const int height = int(std::ceil(probe.size().height()));
        // Dots become inches here: a width of 2000 plus twice 236 is 2472 dots, or 8.24 inches.
        printer.setPageSize(QPageSize(QSizeF((width + 2 * margin) / 300.0, (height + 2 * margin) / 300.0),
                                      QPageSize::Inch));
        printer.setPageMargins(QMarginsF(0, 0, 0, 0));
        const QString pdf = kit->settingsDir.path() + "/print.pdf";
        printer.setOutputFileName(pdf);

        int printed = 0;
        QMetaObject::invokeMethod(editor, "print", Q_RETURN_ARG(int, printed), Q_ARG(QPrinter&, printer));
        QCOMPARE(printed, pages);
        // The count the slot returns is compared with the pages really present in the file.
        QCOMPARE(pdfPages(pdf), pages);
    }
};

QTEST_MAIN(TestTzGuiReportEditor)
#include "tst_TzGuiReportEditor.moc"
