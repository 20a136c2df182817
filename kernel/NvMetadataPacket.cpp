#include "NvMetadataPacket.h"

#include <QCoreApplication>
#include <QStringDecoder>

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

bool parse(const QString& text, Content& content)
{
    content = Content();
    if (text.isEmpty() || text.size() > MAX_PACKET_BYTES)
        return false;
    QDomDocument document(QStringLiteral("Vantorel_doc"));
    if (!document.setContent(text))
        return false;
    readDocument(document, content);
    return true;
}

bool parse(const QByteArray& bytes, Content& content)
{
    // UTF-8 that declares no encoding goes to the parser as it is: handed the decoded text, the
    // parser encodes it to UTF-8 and decodes it once more, and a large project took a quarter
    // longer to parse. Anything else is read as text, so that both forms read the same; so is
    // text with a zero byte, which the parser may take for UTF-16.
    const bool declared = bytes.startsWith("<?xml") || bytes.startsWith("\xEF\xBB\xBF<?xml");
    if (declared || bytes.size() > MAX_PACKET_BYTES || bytes.contains('\0') || !QByteArrayView(bytes).isValidUtf8())
        return parse(textFromBytes(bytes), content);
    content = Content();
    if (bytes.isEmpty())
        return false;
    QDomDocument document(QStringLiteral("Vantorel_doc"));
    if (!document.setContent(bytes))
        return false;
    readDocument(document, content);
    return true;
}

} // namespace NvMetadataPacket
