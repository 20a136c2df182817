#include "NvMetadataPacket.h"

#include <QCoreApplication>
#include <QStringDecoder>
#include <QXmlStreamReader>

#include <algorithm>
#include <cmath>
#include <string_view>

namespace NvMetadataPacket {

namespace {

// Qt reads "nan" and "inf" as numbers; measurements made with them would be silently wrong.
double doubleAttribute(const QDomElement& element, const QString& name, const QString& fallback)
{
    bool ok = false;
    const double value = element.attribute(name, fallback).toDouble(&ok);
    return ok && std::isfinite(value) ? value : fallback.toDouble();
}

void readCommon(const QDomElement& common, Content& content)
{
    content.hasCommon = true;
    content.zoom = doubleAttribute(common, QStringLiteral("Zoom"), QStringLiteral("1.0"));
    if (content.zoom <= 0.0) // a zoom scales every measurement: no magnification is 0 or negative
        content.zoom = 1.0;
    content.calibrationName =
        common.attribute(QStringLiteral("Calibration"), QCoreApplication::translate("NvPhotoEditor", "None"));
    content.calibrationFrameWidth = doubleAttribute(common, QStringLiteral("CalibFrW"), QStringLiteral("0.0"));
    content.unit = common.attribute(QStringLiteral("Unit"), QStringLiteral("pix"));
    content.media = common.attribute(QStringLiteral("Media"));
}

void readObjects(const QDomElement& objects, Content& content)
{
    content.hasObjects = true;
    for (QDomElement family = objects.firstChildElement(); !family.isNull(); family = family.nextSiblingElement()) {
        Family read;
        read.type = family.attribute(QStringLiteral("Type")).toInt(); // missing or not a number: 0
        content.objectNodes += family.childNodes().size();
        for (QDomElement object = family.firstChildElement(); !object.isNull(); object = object.nextSiblingElement())
            read.objects.append(object);
        content.families.append(read);
    }
}

// Fills `content` from a parsed document.
void readDocument(const QDomDocument& document, Content& content)
{
    content.document = document;
    const QDomElement root = document.documentElement();
    const QDomElement common = root.firstChildElement(QStringLiteral("Common"));
    if (!common.isNull())
        readCommon(common, content);
    const QDomElement objects = root.firstChildElement(QStringLiteral("Objects"));
    if (!objects.isNull())
        readObjects(objects, content);
}

// Whether the characters at `at` begin with the ASCII `literal`.
template <typename Char> bool startsWith(const Char* at, const Char* end, std::string_view literal)
{
    return end - at >= qsizetype(literal.size()) &&
           std::equal(literal.begin(), literal.end(), at, [](char l, Char c) { return c == Char(l); });
}

// Just past the first `terminator` at or after `at`; `end` when there is none.
template <typename Char> const Char* skipPast(const Char* at, const Char* end, std::string_view terminator)
{
    const Char* found =
        std::search(at, end, terminator.begin(), terminator.end(), [](Char c, char t) { return c == Char(t); });
    return found == end ? end : found + terminator.size();
}

// Moves `at` from a tag's '<' to just past its closing '>', the first one outside quotes: attribute
// values and a document type's ids may hold '>' and the other quote. `check` sees every other
// character outside quotes; the walk stops, false, at the first one it refuses.
template <typename Char, typename Check> bool walkTag(const Char*& at, const Char* end, Check check)
{
    Char quote = 0;
    for (++at; at != end; ++at) {
        const Char c = *at;
        if (quote) {
            if (c == quote)
                quote = 0;
        } else if (c == Char('"') || c == Char('\'')) {
            quote = c;
        } else if (c == Char('>')) {
            ++at;
            return true;
        } else if (!check(c)) {
            return false;
        }
    }
    return true;
}

// The raw text is checked before a reader runs, since the readers spend the time before they report
// what they found. A reader compares each attribute with every earlier one of its element, so
// attributes are counted here: each has its '=' outside quotes in a start tag. A document type's
// internal subset may give every element of a name attributes with defaults, again each compared
// with every earlier one, and declare entities that expand past any bound; the program writes none,
// so any subset is refused. The readers take a document type even among the elements, so one is
// looked for everywhere. Other markup declarations parse nowhere outside a subset. Comments, CDATA
// sections and processing instructions end where the readers end them, at the first "-->", "]]>"
// or "?>"; what they hold counts for nothing.
template <typename Char> bool markupWithinBounds(const Char* at, const Char* end)
{
    int attributes = 0;
    const auto countAttribute = [&attributes](Char c) { return c != Char('=') || ++attributes <= MAX_XML_ATTRIBUTES; };
    const auto outsideSubset = [](Char c) { return c != Char('['); };
    while ((at = std::find(at, end, Char('<'))) != end) {
        if (startsWith(at, end, "<!--")) {
            at = skipPast(at + 4, end, "-->");
        } else if (startsWith(at, end, "<![CDATA[")) {
            at = skipPast(at + 9, end, "]]>");
        } else if (startsWith(at, end, "<?")) {
            at = skipPast(at + 2, end, "?>");
        } else if (startsWith(at, end, "<!DOCTYPE")) {
            if (!walkTag(at, end, outsideSubset))
                return false;
        } else if (startsWith(at, end, "<!")) {
            return false;
        } else {
            attributes = 0;
            if (!walkTag(at, end, countAttribute))
                return false;
        }
    }
    return true;
}

// Depth is counted on the reader the document is built with, so that entities and encodings count
// as they are built. Text that does not parse is left for the document to refuse.
bool depthWithinBound(QXmlStreamReader& reader)
{
    reader.setNamespaceProcessing(false); // as the document reads it
    int depth = 0;
    while (!reader.atEnd()) {
        const QXmlStreamReader::TokenType token = reader.readNext();
        if (token == QXmlStreamReader::StartElement && ++depth > MAX_XML_DEPTH)
            return false;
        if (token == QXmlStreamReader::EndElement)
            --depth;
    }
    return true;
}

} // namespace

QString textFromBytes(const QByteArray& bytes)
{
    if (bytes.size() > MAX_PACKET_BYTES)
        return QString();
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = utf8.decode(bytes);
    if (!utf8.hasError())
        return text;
    return QString::fromLatin1(bytes);
}

QByteArray bytesFromText(const QString& text)
{
    return text.toUtf8();
}

bool setContent(QDomDocument& document, const QString& text)
{
    const QStringView view(text);
    if (!markupWithinBounds(view.utf16(), view.utf16() + view.size()))
        return false;
    QXmlStreamReader reader(text);
    return depthWithinBound(reader) && document.setContent(text);
}

bool setContent(QDomDocument& document, const QByteArray& bytes)
{
    // UTF-8 that declares no encoding goes to the parser as it is: handed the decoded text, the
    // parser encodes it to UTF-8 and decodes it once more, and a large project took a quarter
    // longer to parse. Anything else is read as text, so that both forms read the same and the
    // bounds are counted on what is parsed; so is text with a zero byte, which the parser may take
    // for UTF-16.
    const bool declared = bytes.startsWith("<?xml") || bytes.startsWith("\xEF\xBB\xBF<?xml");
    if (declared || bytes.contains('\0') || !QByteArrayView(bytes).isValidUtf8())
        return setContent(document, textFromBytes(bytes));
    // Here every byte of markup is the character it stands for.
    if (!markupWithinBounds(bytes.constData(), bytes.constData() + bytes.size()))
        return false;
    QXmlStreamReader reader(bytes);
    return depthWithinBound(reader) && document.setContent(bytes);
}

bool parse(const QString& text, Content& content)
{
    content = Content();
    if (text.isEmpty() || text.size() > MAX_PACKET_BYTES)
        return false;
    QDomDocument document(QStringLiteral("Vantorel_doc"));
    if (!setContent(document, text))
        return false;
    readDocument(document, content);
    return true;
}

bool parse(const QByteArray& bytes, Content& content)
{
    content = Content();
    if (bytes.isEmpty() || bytes.size() > MAX_PACKET_BYTES)
        return false;
    QDomDocument document(QStringLiteral("Vantorel_doc"));
    if (!setContent(document, bytes))
        return false;
    readDocument(document, content);
    return true;
}

} // namespace NvMetadataPacket
