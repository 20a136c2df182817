#ifndef MASKOUTLINEINPUT_H
#define MASKOUTLINEINPUT_H

// The MaskOutline target's input: the values of one stored mask, packed so that the fuzzer
// mutates the outline's points and node states themselves rather than their XML spelling. The
// target writes them with the object data writer, so the tool reads them as a loaded mask.
//
//   byte 0       flags (the Flag bits)
//   bytes 1-4    "pos": x, y as 16-bit little-endian
//   bytes 5-6    n, the number of "pts" points; then n points of 4 bytes (x, y as above)
//   animated:    1 byte, the later keyframe's frame - 1; 1 byte, the frame shown;
//                2 bytes m; then the later keyframe's m points
//   the rest     "nst", in both keyframes
// Missing bytes read as zero; counts beyond the bytes there are shrink to what is there.

#include <QByteArray>
#include <QPoint>
#include <QPolygon>

#include <algorithm>

namespace MaskOutlineInput {

enum Flag {
    Closed = 0x01,
    Visible = 0x02,
    Animated = 0x04,
    RemovedByDeletion = 0x08, // else by undoing its creation
    NoPoints = 0x10,
    NoStates = 0x20,
    NoPosition = 0x40,
    NoColour = 0x80
};

struct Mask
{
    int flags = 0;
    QPoint pos;
    QPolygon points;
    qint64 laterFrame = 1;
    qint64 shownFrame = 0;
    QPolygon laterPoints;
    QByteArray states;
};

class Reader
{
public:
    explicit Reader(const QByteArray& bytes) : bytes(bytes) {}
    int byte() { return at < bytes.size() ? quint8(bytes.at(at++)) : 0; }
    int word() { return byte() | byte() << 8; }
    QPoint point()
    {
        const qint16 x = qint16(word());
        return QPoint(x, qint16(word()));
    }
    QPolygon polygon()
    {
        const qsizetype count = std::min<qsizetype>(word(), (bytes.size() - at) / 4);
        QPolygon polygon(count);
        for (QPoint& p : polygon)
            p = point();
        return polygon;
    }
    QByteArray rest() const { return at < bytes.size() ? bytes.mid(at) : QByteArray(); }

private:
    const QByteArray& bytes;
    qsizetype at = 0;
};

inline Mask read(const QByteArray& bytes)
{
    Reader reader(bytes);
    Mask mask;
    mask.flags = reader.byte();
    mask.pos = reader.point();
    mask.points = reader.polygon();
    if (mask.flags & Animated) {
        mask.laterFrame = reader.byte() + 1;
        mask.shownFrame = reader.byte();
        mask.laterPoints = reader.polygon();
    }
    mask.states = reader.rest();
    return mask;
}

inline void appendWord(QByteArray& bytes, int value)
{
    bytes.append(char(value & 0xFF));
    bytes.append(char((value >> 8) & 0xFF));
}

inline void appendPolygon(QByteArray& bytes, const QPolygon& polygon)
{
    appendWord(bytes, int(polygon.size()));
    for (const QPoint& p : polygon) {
        appendWord(bytes, p.x());
        appendWord(bytes, p.y());
    }
}

inline QByteArray write(const Mask& mask)
{
    QByteArray bytes;
    bytes.append(char(mask.flags));
    appendWord(bytes, mask.pos.x());
    appendWord(bytes, mask.pos.y());
    appendPolygon(bytes, mask.points);
    if (mask.flags & Animated) {
        bytes.append(char(mask.laterFrame - 1));
        bytes.append(char(mask.shownFrame));
        appendPolygon(bytes, mask.laterPoints);
    }
    return bytes + mask.states;
}

} // namespace MaskOutlineInput

#endif
