/*
 * Edits HTML reports and report templates, fills templates in, and saves or prints the result.
 * load() comes first: the output name's suffix decides between template and report, then the text
 * is read, its placeholders are filled for a new report, and it is either written straight to disk
 * or shown in the editor. The output name and mode kept from there steer later insertions and
 * saves. The template picture changes form on the way into the editor and back on the way out.
 * Tool buttons format the text, while the editor's format signals set the buttons to match the
 * cursor.
 */
#include "TzGuiReportEditor.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QButtonGroup>
#include <QCloseEvent>
#include <QColorDialog>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>
#include <QLocale>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QRegularExpression>
#include <QSaveFile>
#include <QStringDecoder>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <memory>

#include "NvAppError.h"
#include "NvPhotoEditor.h"
#include "NvTZKernelData.h"
#include "ReportPrompts.h"

// Both extensions stand without the dot, as QFileInfo::suffix() returns them. load() compares with
// case, so "a.cvtpl" is a template and "a.CVTPL" a report.
const QString TzGuiReportEditor::kTemplateExt = QStringLiteral("cvtpl");
const QString TzGuiReportEditor::kReportExt = QStringLiteral("htm");

namespace
{
// The search text ends right after "src=", so the filled-in source lands between it and the
// closing bracket of the full tag below.
const QString kPicturePlaceholder = QStringLiteral("TEMPLATE_IMG src=");
const QString kTemplatePicture = QStringLiteral("<img id=TEMPLATE_IMG src=>");
// Qt's rich text keeps neither the id nor an empty source, so inside the editor the template
// picture is an image of this name, written back as the placeholder on save.
const QString kTemplatePictureName = QStringLiteral("#TEMPLATE_IMG");
// Larger inputs are no report a person wrote; reading them would only stall the program.
constexpr qint64 kMaxInputBytes = 64 * 1024 * 1024;

// Returns false, with text untouched, for a file that cannot be opened or is larger than the
// limit; an empty file is read as empty text.
bool readText(const QString& path, QString& text)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() > kMaxInputBytes)
        return false;
    const QByteArray bytes = file.readAll();
    QStringDecoder utf8(QStringDecoder::Utf8);
    text = utf8(bytes);
    // The error state is known only after decoding, which the assignment above has forced. Bytes
    // that are not valid UTF-8 are then read again as a whole as Latin-1, which accepts every
    // byte.
    if (utf8.hasError())
        text = QString::fromLatin1(bytes);
    return true;
}

// QSaveFile writes to a temporary file and replaces the target only in commit(). After a short
// write commit() is not reached, so an existing file keeps its old content.
bool writeText(const QString& path, const QString& text)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    const QByteArray bytes = text.toUtf8();
    return file.write(bytes) == bytes.size() && file.commit();
}

// Fills the picture, date and name placeholders of a template, each in one pass. What enters
// the HTML is escaped, so a file name never becomes markup.
QString fillPlaceholders(const QString& text, const QString& picture, const QString& mediaPath)
{
    QString filled;
    // Without a picture the placeholder stays in the text, and showText() can still turn it into
    // the template picture.
    if (picture.isEmpty()) {
        filled = text;
    } else {
        // With "My_report.jpg" the template tag becomes <img id=TEMPLATE_IMG src="My_report.jpg"
        // width=640>.
        const QString source = QLatin1Char('"') + picture.toHtmlEscaped() + QLatin1String("\" width=640");
        filled.reserve(text.size());
        // The search runs over the original text and goes on behind each hit, so a picture name
        // that itself holds the placeholder is not filled again.
        qsizetype from = 0;
        for (qsizetype hit; (hit = text.indexOf(kPicturePlaceholder, from)) >= 0;) {
            const qsizetype end = hit + kPicturePlaceholder.size();
            filled.append(QStringView(text).sliced(from, end - from));
            filled.append(source);
            from = end;
        }
        filled.append(QStringView(text).sliced(from));
    }
    const QString date = QLocale::system().toString(QDate::currentDate(), QLocale::ShortFormat);
    // The date goes in before the name: a media path containing "#DATE" therefore keeps those
    // characters.
    filled.replace(QLatin1String("#DATE"), date.toHtmlEscaped());
    filled.replace(QLatin1String("#NAME"), mediaPath.toHtmlEscaped());
    return filled;
}

// When no disabled picture is given, Qt derives the greyed look from the normal one.
QIcon iconWithDisabled(const QString& normal, const QString& disabled = QString())
{
    QIcon icon(normal);
    if (!disabled.isEmpty())
        icon.addFile(disabled, QSize(), QIcon::Disabled);
    return icon;
}
} // namespace

TzGuiReportEditor::TzGuiReportEditor(NvPhotoEditor* document, QWidget* parent, const char* name, bool modal,
                                     Qt::WindowFlags flags)
    : QDialog(parent, flags),
      thePhotoEditor(document),
      theLoadError(new NvAppError)
{
    // Filled field by field: the setters do not run the log hook, so a new editor logs nothing.
    QString location = QStringLiteral("Load()");
    theLoadError->setCategory(NvAppError::CAT_ERROR, location);
    theLoadError->setModule(200, QStringLiteral("TzGuiReportEditor"));
    if (name)
        setObjectName(QString::fromLatin1(name));
    setModal(modal);
    setupUi(this);

    // These need the widgets that setupUi() has just created.
    setupFileActions();
    setupEditActions();
    setupTextActions();

    connect(theEditor, &QTextEdit::currentCharFormatChanged, this,
            [this](const QTextCharFormat& format) { fontChanged(format.font()); });
    connect(theEditor, &QTextEdit::currentCharFormatChanged, this,
            [this](const QTextCharFormat& format) { colorChanged(format.foreground().color()); });
    connect(theEditor, &TzGuiTextEdit::signalInsertFeature, this, &TzGuiReportEditor::slotInsertFeature);
    // setHtml() refills the same document object, so this connection outlives each load. Giving
    // the editor another document would silently cut it.
    connect(theEditor->document(), &QTextDocument::modificationChanged, this,
            &TzGuiReportEditor::slotModificationChanged);

    // A fixed width of 720 pixels keeps the line breaks the same however wide the window is.
    theEditor->setLineWrapMode(QTextEdit::FixedPixelWidth);
    theEditor->setLineWrapColumnOrWidth(720);
}

TzGuiReportEditor::~TzGuiReportEditor()
{
    // Created in the constructor, reused for each load failure and owned by this object.
    delete theLoadError;
}

// Yields a bare file name, the last suffix replaced and spaces turned into underscores: "/r/My
// report.v2.htm" gives "My_report.v2.jpg". load() exports the photo under this name and
// insertPicture() refers to it, so both must keep using this function.
QString TzGuiReportEditor::pictureName(const QString& reportFile)
{
    return QFileInfo(reportFile).completeBaseName().replace(QLatin1Char(' '), QLatin1Char('_')) +
           QLatin1String(".jpg");
}

void TzGuiReportEditor::setupFileActions()
{
    theTbSave->setIcon(iconWithDisabled(QStringLiteral(":/Save.svg"), QStringLiteral(":/Save_d.svg")));
    theTbPrint->setIcon(iconWithDisabled(QStringLiteral(":/Print.svg"), QStringLiteral(":/Print_d.svg")));
    connect(theTbSave, &QToolButton::clicked, this, &TzGuiReportEditor::fileSave);
    connect(theTbPrint, &QToolButton::clicked, this, &TzGuiReportEditor::filePrint);
}

void TzGuiReportEditor::setupEditActions()
{
    theTbUndo->setIcon(iconWithDisabled(QStringLiteral(":/Undo.svg"), QStringLiteral(":/Undo_d.svg")));
    theTbRedo->setIcon(iconWithDisabled(QStringLiteral(":/Redo.svg"), QStringLiteral(":/Redo_d.svg")));
    theTbCopy->setIcon(QIcon(QStringLiteral(":/EditCopy.svg")));
    theTbCut->setIcon(QIcon(QStringLiteral(":/EditCut.svg")));
    theTbPaste->setIcon(QIcon(QStringLiteral(":/EditPaste.svg")));
    theTbInsert->setIcon(QIcon(QStringLiteral(":/InsertImage.svg")));
    connect(theTbUndo, &QToolButton::clicked, this, &TzGuiReportEditor::editUndo);
    connect(theTbRedo, &QToolButton::clicked, this, &TzGuiReportEditor::editRedo);
    connect(theTbCopy, &QToolButton::clicked, this, &TzGuiReportEditor::editCopy);
    connect(theTbCut, &QToolButton::clicked, this, &TzGuiReportEditor::editCut);
    connect(theTbPaste, &QToolButton::clicked, this, &TzGuiReportEditor::editPaste);
    connect(theTbInsert, &QToolButton::clicked, this, &TzGuiReportEditor::slotInsertCurrentPicture);
}

void TzGuiReportEditor::setupTextActions()
{
    theTbBold->setIcon(QIcon(QStringLiteral(":/TextBold.svg")));
    theTbItalic->setIcon(QIcon(QStringLiteral(":/TextItalic.svg")));
    theTbUnderline->setIcon(QIcon(QStringLiteral(":/TextUnder.svg")));
    theTbLeft->setIcon(QIcon(QStringLiteral(":/TextLeft.svg")));
    theTbCenter->setIcon(QIcon(QStringLiteral(":/TextCenter.svg")));
    theTbRight->setIcon(QIcon(QStringLiteral(":/TextRight.svg")));
    theTbJustify->setIcon(QIcon(QStringLiteral(":/TextJustify.svg")));
    setSwatch(Qt::black);
    connect(theTbBold, &QToolButton::clicked, this, &TzGuiReportEditor::textBold);
    connect(theTbItalic, &QToolButton::clicked, this, &TzGuiReportEditor::textItalic);
    connect(theTbUnderline, &QToolButton::clicked, this, &TzGuiReportEditor::textUnderline);
    connect(theTbColor, &QToolButton::clicked, this, &TzGuiReportEditor::textColor);

    theBgParagraph = new QButtonGroup(this);
    theBgParagraph->setObjectName(QStringLiteral("theBgParagraph"));
    // The group only turns clicks into ids; it does not uncheck the other buttons.
    theBgParagraph->setExclusive(false);
    theBgParagraph->addButton(theTbLeft, 1);
    theBgParagraph->addButton(theTbCenter, 2);
    theBgParagraph->addButton(theTbRight, 3);
    theBgParagraph->addButton(theTbJustify, 4);
    // The colour button has its own slot as well; textAlign() ignores its id 5.
    theBgParagraph->addButton(theTbColor, 5);
    connect(theBgParagraph, &QButtonGroup::idClicked, this, &TzGuiReportEditor::textAlign);

    theCbFont->addItems(QFontDatabase::families());
    QStringList sizes;
    for (int size : QFontDatabase::standardSizes())
        sizes << QString::number(size);
    theCbSize->addItems(sizes);
    // Needs both lists filled, as it selects the application font's entries in them.
    fontChanged(QApplication::font());
    // textActivated comes only from a user's choice. The index changes made by fontChanged() do
    // not raise it, so following the cursor never reformats the text.
    connect(theCbFont, &QComboBox::textActivated, this, &TzGuiReportEditor::textFamily);
    connect(theCbSize, &QComboBox::textActivated, this, &TzGuiReportEditor::textSize);
}

void TzGuiReportEditor::setSwatch(const QColor& color)
{
    QPixmap swatch(16, 16);
    swatch.fill(color);
    theTbColor->setIcon(QIcon(swatch));
}

// load() passes -1 for a missing output name, -2 for the folder, -3 for the input and -4 for the
// output file.
void TzGuiReportEditor::reportLoadError(int code, const QString& message)
{
    theLoadError->setCode(code, message);
    NvAppError::logError(theLoadError->errMsg(true, true));
}

// Asked anew on each call, so the path is that of the media current at that moment.
QString TzGuiReportEditor::currentMediaPath() const
{
    return NvTZKernelData::getInstance()->mediaInfo.filePath;
}

// theFileName must already be set, since relative picture names are resolved against its folder.
// The slash at the end matters: without it "/r/a" would count as a file and "x.jpg" would be
// looked up in "/r". Only the exact, unfilled template tag is swapped for the named picture.
void TzGuiReportEditor::showText(const QString& html)
{
    QString shown = html;
    shown.replace(kTemplatePicture, QLatin1String("<img src=\"") + kTemplatePictureName + QLatin1String("\">"));
    theEditor->document()->setBaseUrl(QUrl::fromLocalFile(QFileInfo(theFileName).absolutePath() + QLatin1Char('/')));
    theEditor->setHtml(shown);
}

// Returns false after logging the reason. An input equal to the output reopens a document as it
// stands; a different input serves as the source for a new one.
bool TzGuiReportEditor::load(const QString& anInput, const QString& anOutput, bool aToFile)
{
    if (anOutput.isEmpty()) {
        reportLoadError(-1, QStringLiteral("No output file set"));
        return false;
    }
    const bool templateMode = QFileInfo(anOutput).suffix() == kTemplateExt;
    const QString folder = QFileInfo(anOutput).absolutePath();
    const QString picture = pictureName(anOutput);
    bool pictureExists = false;
    bool folderCreated = false;
    // The photo is exported only for a new report, so reopening one keeps the picture saved with
    // it. The names are compared as plain strings: two spellings of one path count as different
    // files.
    if (!templateMode && (anInput.isEmpty() || anInput != anOutput)) {
        if (!QDir(folder).exists()) {
            if (!QDir().mkpath(folder)) {
                reportLoadError(-2, QStringLiteral("Cannot create output folder: ") + folder);
                return false;
            }
            folderCreated = true;
        }
        // An empty report gets the export too, because insertPicture() later only names this file.
        // A failed export, or no photo editor, leaves the placeholder unfilled.
        pictureExists = thePhotoEditor && thePhotoEditor->exportPhoto(folder + QLatin1Char('/') + picture);
    }
    // Set before any text is shown, as showText() takes the picture folder from theFileName.
    theTemplateMode = templateMode;
    theFileName = anOutput;
    if (folderCreated)
        theModified = true;

    if (anInput.isEmpty()) {
        // A new report or template starts empty, its pictures found in its own folder.
        showText(QString());
        if (folderCreated)
            theModified = true;
        setWindowTitle(QFileInfo(anOutput).baseName());
        return true;
    }
    QString text;
    if (!readText(anInput, text)) {
        reportLoadError(-3, QStringLiteral("Cannot open input file: ") + anInput);
        return false;
    }
    // Plain text becomes HTML with its spaces and line breaks kept. This comes before the filling,
    // which inserts values already escaped for HTML.
    if (!Qt::mightBeRichText(text))
        text = Qt::convertFromPlainText(text, Qt::WhiteSpacePre);
    // A template being edited must keep its placeholders, and a reopened report is not filled a
    // second time.
    if (!templateMode && anInput != anOutput)
        text = fillPlaceholders(text, pictureExists ? picture : QString(), currentMediaPath());

    if (aToFile) {
        // The folder was not created above for a template, or when input and output are the same.
        QDir().mkpath(folder);
        if (!writeText(anOutput, text)) {
            reportLoadError(-4, QStringLiteral("Cannot open output file: ") + anOutput);
            return false;
        }
        return true;
    }
    showText(text);
    // Showing new text resets the text area's own modification state.
    if (folderCreated)
        theModified = true;
    theEditor->setFocus();
    setWindowTitle(QFileInfo(anOutput).baseName());
    return true;
}

// Puts a picture into a paragraph of its own, either the current one by name or a file the user
// picks.
void TzGuiReportEditor::insertPicture(bool aCurrent)
{
    QTextCursor cursor = theEditor->textCursor();
    const QTextBlock block = cursor.block();
    // A block's length includes its separator: "abc" starting at 10 has length 4, so a cursor at
    // 13 has index 3, the paragraph's end, and moves to the next paragraph at 14. At the end of
    // the last paragraph there is no next one, and the branch below starts a new one.
    const int index = cursor.position() - block.position();
    // Bring the cursor to the start of the paragraph that the picture goes before.
    if (index == block.length() - 1 && block.next().isValid()) {
        cursor.setPosition(block.next().position());
    } else if (index != 0) {
        cursor.removeSelectedText();
        cursor.insertBlock();
    } else {
        cursor.clearSelection();
    }

    QTextImageFormat image;
    if (aCurrent) {
        // The relative name ties the report to the exported photo beside it; in a template the
        // special name stands for the photo of a later report.
        image.setName(theTemplateMode ? kTemplatePictureName : pictureName(theFileName));
    } else {
        const QString file = ReportPrompts::openFileName(this, QStringLiteral("Choose a file to open"), theFileName,
                                                         QStringLiteral("Images (*.jpg)"));
        if (!file.isEmpty()) {
            // The chosen file is linked by its absolute path, not copied, and shown as wide as a
            // filled template picture.
            image.setName(QFileInfo(file).absoluteFilePath());
            image.setWidth(640);
        }
    }
    if (!image.name().isEmpty()) {
        // The new block pushes the following text down and leaves an empty paragraph before it;
        // stepping back puts the picture there.
        cursor.insertBlock();
        cursor.movePosition(QTextCursor::PreviousBlock);
        cursor.insertImage(image);
        theEditor->setTextCursor(cursor);
    }
    theModified = true;
}

// Ids 0 and 1 insert the current or a chosen picture, 2 the date and 3 the media path; others do
// nothing. A template receives "#DATE" and "#NAME" instead of values, for fillPlaceholders() to
// replace when a report is made from it.
void TzGuiReportEditor::slotInsertFeature(int id)
{
    switch (id) {
    case 0:
        insertPicture(true);
        break;
    case 1:
        insertPicture(false);
        break;
    case 2:
        theEditor->insertPlainText(theTemplateMode
                                       ? QStringLiteral("#DATE")
                                       : QLocale::system().toString(QDate::currentDate(), QLocale::ShortFormat));
        break;
    case 3:
        theEditor->insertPlainText(theTemplateMode ? QStringLiteral("#NAME") : currentMediaPath());
        break;
    default:
        break;
    }
}

// Connected directly, the button's checked state would arrive in insertPicture() as aCurrent.
void TzGuiReportEditor::slotInsertCurrentPicture()
{
    insertPicture(true);
}

// Without a name the work passes to fileSaveAs(), which comes back here once a name is chosen.
void TzGuiReportEditor::fileSave()
{
    if (theFileName.isEmpty()) {
        fileSaveAs();
        return;
    }
    QDir().mkpath(QFileInfo(theFileName).absolutePath());
    // Matches the whole tag, including attributes Qt adds after the source. The replacement has to
    // be exactly the text that showText() and fillPlaceholders() look for, or the template would
    // lose its picture on the next load.
    static const QRegularExpression templatePicture(QLatin1String("<img src=\"") +
                                                    QRegularExpression::escape(kTemplatePictureName) +
                                                    QLatin1String("\"[^>]*>"));
    QString html = theEditor->toHtml();
    html.replace(templatePicture, kTemplatePicture);
    if (!writeText(theFileName, html)) {
        // theModified stays as it was, so unsaved changes still bring up the question on closing.
        ReportPrompts::warning(this, tr("Save error"), tr("The file cannot be opened for writing."));
        return;
    }
    theModified = false;
}

void TzGuiReportEditor::fileSaveAs()
{
    const QString name = ReportPrompts::saveFileName(this, tr("HTML-Files (*.htm *.html);;All Files (*)"));
    if (name.isEmpty())
        return;
    theFileName = name;
    fileSave();
}

void TzGuiReportEditor::filePrint()
{
    QPrinter printer(QPrinter::HighResolution);
    // Coordinates then start at the paper's edge, which print() relies on for its own margins.
    printer.setFullPage(true);
    QPrintDialog dialog(&printer, this);
    if (dialog.exec() != QDialog::Accepted)
        return;
    print(printer);
}

// Draws the document as page-high slices and returns the number of pages, or 0 if painting cannot
// start.
int TzGuiReportEditor::print(QPrinter& printer)
{
    QPainter painter;
    if (!painter.begin(&printer))
        return 0;
    // Dots per inch times 0.787 inch, which is 20 mm: 472 dots at 600 dpi. The same margin is used
    // on all four sides.
    const int margin = int(printer.logicalDpiY() * 0.7874015748031495);
    const int viewWidth = printer.width() - 2 * margin;
    const int viewHeight = printer.height() - 2 * margin;
    QFont font = theEditor->font();
    font.setPointSize(10);

    // A clone, so the editor's own layout stays at screen resolution. It has no text area to
    // read pictures through: it is handed the ones the editor shows.
    std::unique_ptr<QTextDocument> document(theEditor->document()->clone());
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
        for (QTextBlock::iterator part = block.begin(); !part.atEnd(); ++part) {
            const QTextCharFormat format = part.fragment().charFormat();
            if (!format.isImageFormat())
                continue;
            const QUrl name(format.toImageFormat().name());
            // Stored under the same name the clone's layout will ask for.
            const QVariant picture = theEditor->document()->resource(QTextDocument::ImageResource, name);
            if (picture.isValid())
                document->addResource(QTextDocument::ImageResource, name, picture);
        }
    }
    // The device, font and width must be set before the height is read, since each changes the
    // line breaks or the line heights.
    document->documentLayout()->setPaintDevice(&printer);
    document->setDefaultFont(font);
    document->setTextWidth(viewWidth);
    const qreal height = document->size().height();
    const QFontMetrics metrics(font, &printer);

    int page = 1;
    // top is the slice's offset in the document. With a view height of 1000 and a document height
    // of 2500 the slices start at 0, 1000 and 2000, giving three pages; a height of exactly 2000
    // gives two. The test follows the drawing, so an empty document still prints one page.
    for (int top = 0;;) {
        painter.save();
        painter.setClipRect(margin, margin, viewWidth, viewHeight);
        // Moves the slice that starts at top to the upper margin; the clip set before hides its
        // neighbours. Both are undone by restore(), so the page number can be drawn outside the
        // text area.
        painter.translate(margin, margin - top);
        QAbstractTextDocumentLayout::PaintContext context;
        context.palette = palette();
        context.clip = QRectF(0, top, viewWidth, viewHeight);
        document->documentLayout()->draw(&painter, context);
        painter.restore();
        top += viewHeight;

        const QString number = QString::number(page);
        painter.setFont(font);
        // Right-aligned with the text, in the bottom margin.
        painter.drawText(margin + viewWidth - metrics.horizontalAdvance(number),
                         margin + viewHeight + metrics.ascent() + 5, number);
        if (top >= height)
            break;
        printer.newPage();
        ++page;
    }
    painter.end();
    return page;
}

// Asks only when theModified is set; any answer but Yes keeps the window open.
void TzGuiReportEditor::closeEvent(QCloseEvent* e)
{
    if (theModified && !ReportPrompts::askYesNo(this, tr("Current report hasn't been saved. exit anyway?"))) {
        e->ignore();
        return;
    }
    e->accept();
}

void TzGuiReportEditor::editUndo()
{
    theEditor->undo();
}

void TzGuiReportEditor::editRedo()
{
    theEditor->redo();
}

void TzGuiReportEditor::editCut()
{
    theEditor->cut();
}

void TzGuiReportEditor::editCopy()
{
    theEditor->copy();
}

void TzGuiReportEditor::editPaste()
{
    theEditor->paste();
}

// With text selected the format applies to the selection, otherwise to what is typed next. The
// other format slots work the same way.
void TzGuiReportEditor::textBold()
{
    theEditor->setFontWeight(theTbBold->isChecked() ? QFont::Bold : QFont::Normal);
}

void TzGuiReportEditor::textUnderline()
{
    theEditor->setFontUnderline(theTbUnderline->isChecked());
}

void TzGuiReportEditor::textItalic()
{
    theEditor->setFontItalic(theTbItalic->isChecked());
}

void TzGuiReportEditor::textFamily(const QString& f)
{
    theEditor->setFontFamily(f);
    theEditor->setFocus();
}

// Text that is no positive whole number, such as "12.5", leaves the size alone. The focus returns
// to the text either way, ready for typing.
void TzGuiReportEditor::textSize(const QString& s)
{
    bool ok = false;
    const int size = s.toInt(&ok);
    if (ok && size > 0)
        theEditor->setFontPointSize(size);
    theEditor->setFocus();
}

void TzGuiReportEditor::textColor()
{
    const QColor color = QColorDialog::getColor(theEditor->textColor(), this);
    if (!color.isValid()) {
        setSwatch(Qt::black);
        return;
    }
    // Reached only with a chosen colour; cancelling the dialog yields an invalid one and leaves
    // the text as it was.
    theEditor->setTextColor(color);
    setSwatch(color);
}

void TzGuiReportEditor::textAlign(int id)
{
    static const Qt::Alignment alignments[] = {Qt::AlignLeft, Qt::AlignHCenter, Qt::AlignRight, Qt::AlignJustify};
    // Ids start at 1 and the array at 0: id 3 takes alignments[2], the right side. The check also
    // keeps the colour button's id 5 from reading past the array.
    if (id >= 1 && id <= 4)
        theEditor->setAlignment(alignments[id - 1]);
}

// Shows the font at the cursor in the tool bar. A family or size missing from its list is shown by
// changing the current item's text.
void TzGuiReportEditor::fontChanged(const QFont& f)
{
    const int family = theCbFont->findText(f.family());
    if (family >= 0)
        theCbFont->setCurrentIndex(family);
    else
        theCbFont->setItemText(theCbFont->currentIndex(), f.family());
    const QString size = QString::number(f.pointSize());
    const int sizeIndex = theCbSize->findText(size);
    if (sizeIndex >= 0)
        theCbSize->setCurrentIndex(sizeIndex);
    else
        theCbSize->setItemText(theCbSize->currentIndex(), size);
    // Weights between normal and bold also count as bold, and oblique counts as italic.
    // setChecked() does not emit clicked, so the text is not changed in return.
    theTbBold->setChecked(f.weight() > QFont::Normal);
    theTbItalic->setChecked(f.style() != QFont::StyleNormal);
    theTbUnderline->setChecked(f.underline());
}

// Text without a colour of its own arrives as black, the default brush's colour.
void TzGuiReportEditor::colorChanged(const QColor& c)
{
    setSwatch(c);
}

// Runs when the document's own state flips, as at the first edit after a load; load() and
// insertPicture() also set theModified directly.
void TzGuiReportEditor::slotModificationChanged(bool m)
{
    theModified = m;
}
