#include "NvMetadataPacket.h"

#include <QCoreApplication>
#include <QStringDecoder>
#include <QXmlStreamReader>

#include <cmath>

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

// Attributes are counted in the raw text: the XML reader compares each attribute with every earlier
// one of its element before it reports the element, so it cannot count them in time. Each attribute
// of a start tag has its '=' outside quotes between the tag's '<' and its closing '>', and no
// attribute value holds a '<'; so no tag has more attributes than are counted here.
template <typename Char> bool attributesWithinBound(const Char* at, const Char* end)
{
    bool inTag = false;
    Char quote = 0;
    int count = 0;
    for (; at != end; ++at) {
        const Char c = *at;
        if (c == Char('<')) {
            inTag = true;
            quote = 0;
            count = 0;
        } else if (!inTag) {
            continue;
        } else if (quote) {
            if (c == quote)
                quote = 0;
        } else if (c == Char('"') || c == Char('\'')) {
            quote = c;
        } else if (c == Char('>')) {
            inTag = false;
        } else if (c == Char('=') && ++count > MAX_XML_ATTRIBUTES) {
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
    if (!attributesWithinBound(view.utf16(), view.utf16() + view.size()))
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
    if (!attributesWithinBound(bytes.constData(), bytes.constData() + bytes.size()))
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
