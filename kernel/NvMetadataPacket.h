#ifndef NVMETADATAPACKET_H
#define NVMETADATAPACKET_H

// The metadata packet as text: the XML that a saved document carries inside its image file. This
// file turns the stored bytes into the packet's values without touching the document, so the
// decoder can be driven on its own with arbitrary bytes; NvPhotoEditor builds packets and applies
// what is read here to the kernel data.

#include <QByteArray>
#include <QDomDocument>
#include <QDomElement>
#include <QList>
#include <QString>

namespace NvMetadataPacket {

// Packets longer than this (in bytes or characters) are not parsed.
const qint64 MAX_PACKET_BYTES = qint64(16) << 20;

// XML whose elements nest deeper than this, or where one element has more attributes, is refused
// before a document is built: the parser's time grows with the square of either. What the program
// writes nests 7 deep with at most 5 attributes to an element.
const int MAX_XML_DEPTH = 256;
const int MAX_XML_ATTRIBUTES = 1024;

struct Family
{
    int type = 0;
    QList<QDomElement> objects; // the element children of the "Family", in document order
};

// What a packet holds. The elements stay valid while `document` lives.
struct Content
{
    QDomDocument document;
    bool hasCommon = false;
    double zoom = 1.0;
    QString calibrationName;
    double calibrationFrameWidth = 0.0;
    QString unit = QStringLiteral("pix");
    // The movie of a video project (absolute path); empty in image packets.
    QString media;
    bool hasObjects = false;
    // Child nodes of all families, elements or not.
    int objectNodes = 0;
    QList<Family> families;
};

// The packet's text: UTF-8, or Latin-1 when the bytes are not valid UTF-8 (files written before
// the packet was UTF-8). A null string for packets over MAX_PACKET_BYTES.
QString textFromBytes(const QByteArray& bytes);
QByteArray bytesFromText(const QString& text);

// Fills `document` from XML text; false for text that does not parse, nests or names attributes
// past the bounds above, or gives its document type an internal subset ("[...]": declarations of
// attributes with defaults or of entities, which the program never writes). Packets, video
// projects and filter presets are all read through here.
bool setContent(QDomDocument& document, const QString& text);
// The same from bytes, read as textFromBytes reads them.
bool setContent(QDomDocument& document, const QByteArray& bytes);

// Reads "Common" and the "Objects" families. False, with `content` left as default, for an empty
// text, one over MAX_PACKET_BYTES or one that setContent refuses.
bool parse(const QString& text, Content& content);
// The same from the packet's bytes, read as textFromBytes reads them.
bool parse(const QByteArray& bytes, Content& content);

} // namespace NvMetadataPacket

#endif
