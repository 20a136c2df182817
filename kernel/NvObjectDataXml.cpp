// The XML form of object data, written and read by the type's descriptor.
#include <QColor>
#include <QCoreApplication>
#include <QDomDocument>
#include <QDomElement>
#include <QElapsedTimer>
#include <QFont>
#include <QLocale>
#include <QPolygon>
#include <QProgressDialog>

#include "NvAppError.h"
#include "NvKernelObjectDataDescr.h"

namespace {

// Writer and reader share these names, and they are part of the stored format: after a change,
// keyframes already saved would no longer be found.
const QString KEYFRAME_TAG = QStringLiteral("KF");
const QString FRAME_ATTR = QStringLiteral("F");
const QString VALUE_ATTR = QStringLiteral("V");
const QString BYTE_TAG = QStringLiteral("B");
const QString BYTE_ATTR = QStringLiteral("CHR");
const QString POINT_TAG = QStringLiteral("P");
const QString POINT_ATTR = QStringLiteral("XY");

// y in the high half, x in the low half, each as 16-bit two's complement.
quint32 packPoint(const QPoint& point)
{
    // Masking x keeps the sign bits of a negative value out of y's half: (-2, 3) becomes
    // 0x0003FFFE, stored as 262142. Only the low 16 bits of each coordinate are kept, so just
    // -32768 to 32767 read back unchanged.
    return (quint32(point.y() & 0xFFFF) << 16) | quint32(point.x() & 0xFFFF);
}

QPoint unpackPoint(quint32 packed)
{
    // The cast to qint16 restores the sign of x, and shifting the signed value does the same for
    // y, so 0x0003FFFE gives (-2, 3) again.
    return QPoint(qint16(packed & 0xFFFF), qint32(packed) >> 16);
}

// The dialog is updated and events are let through at most this often while keyframes are read
// or written: once per keyframe, the bar's repaints and the event passes took most of a large
// project's load.
constexpr qint64 PROGRESS_STEP_MS = 30;

void showProgress(QProgressDialog* progress, int count, int done)
{
    if (!progress)
        return;
    // One clock for every dialog and object: callers walk many objects, each with few keyframes.
    static QElapsedTimer lastStep;
    // The clock is not valid before the first update, so the very first call always gets through.
    if (lastStep.isValid() && lastStep.elapsed() < PROGRESS_STEP_MS)
        return;
    progress->setMinimum(0);
    // One more than the number of steps, so that the value never reaches the maximum, where a
    // QProgressDialog by default resets and hides itself.
    progress->setMaximum(count + 1);
    progress->setValue(done);
    QCoreApplication::processEvents();
    // Restarted after the events have run, so the time they took does not use up the next
    // interval.
    lastStep.start();
}

// The counterpart of readValue: a type added to one needs the same form in the other. Single
// values go into one attribute, while byte arrays and polygons become one child element per item,
// whose order is the order of the data. A type without a case leaves the keyframe with its frame
// number only.
void writeValue(QDomDocument& doc, QDomElement& keyframe, QMetaType::Type type, const QVariant& value)
{
    switch (type) {
    case QMetaType::Bool:
        keyframe.setAttribute(VALUE_ATTR, value.toBool() ? 1 : 0);
        break;
    case QMetaType::Int:
        keyframe.setAttribute(VALUE_ATTR, value.toInt());
        break;
    case QMetaType::Double:
        // Shortest text that reads back to the same double.
        keyframe.setAttribute(VALUE_ATTR, QString::number(value.toDouble(), 'g', QLocale::FloatingPointShortest));
        break;
    case QMetaType::QString:
        keyframe.setAttribute(VALUE_ATTR, value.toString());
        break;
    case QMetaType::QByteArray: {
        const QByteArray bytes = value.toByteArray();
        for (char byte : bytes) {
            QDomElement child = doc.createElement(BYTE_TAG);
            // Bytes are written as signed numbers, whatever the platform's char is: 0xE9 is
            // written as -23, which the reader's cast to char turns back into the same byte.
            child.setAttribute(BYTE_ATTR, int(qint8(byte)));
            keyframe.appendChild(child);
        }
        break;
    }
    case QMetaType::QPoint:
        keyframe.setAttribute(VALUE_ATTR, uint(packPoint(value.toPoint())));
        break;
    case QMetaType::QFont:
        keyframe.setAttribute(VALUE_ATTR, value.value<QFont>().toString());
        break;
    case QMetaType::QColor:
        // rgb() carries no transparency, so a colour reads back opaque. Pure red is 0xFFFF0000,
        // written as 4294901760.
        keyframe.setAttribute(VALUE_ATTR, uint(value.value<QColor>().rgb()));
        break;
    case QMetaType::QPolygon: {
        const QPolygon polygon = value.value<QPolygon>();
        for (const QPoint& point : polygon) {
            QDomElement child = doc.createElement(POINT_TAG);
            child.setAttribute(POINT_ATTR, uint(packPoint(point)));
            keyframe.appendChild(child);
        }
        break;
    }
    default:
        break;
    }
}

// Missing or malformed numbers read as 0, hence false, the point (0, 0) or black, and not as an
// invalid value. Only a type without a case gives an invalid QVariant.
QVariant readValue(const QDomElement& keyframe, QMetaType::Type type)
{
    switch (type) {
    case QMetaType::Bool:
        return keyframe.attribute(VALUE_ATTR, QStringLiteral("0")).toInt() != 0;
    case QMetaType::Int:
        return keyframe.attribute(VALUE_ATTR).toInt();
    case QMetaType::Double:
        return keyframe.attribute(VALUE_ATTR).toDouble();
    case QMetaType::QString:
        return keyframe.attribute(VALUE_ATTR);
    case QMetaType::QByteArray: {
        QByteArray bytes;
        for (QDomNode child = keyframe.firstChild(); !child.isNull(); child = child.nextSibling())
            bytes.append(char(child.toElement().attribute(BYTE_ATTR).toInt()));
        return bytes;
    }
    case QMetaType::QPoint:
        return unpackPoint(keyframe.attribute(VALUE_ATTR).toUInt());
    case QMetaType::QFont: {
        QFont font;
        font.fromString(keyframe.attribute(VALUE_ATTR));
        return font;
    }
    case QMetaType::QColor:
        return QColor(QRgb(keyframe.attribute(VALUE_ATTR).toUInt()));
    case QMetaType::QPolygon: {
        QPolygon polygon;
        for (QDomNode child = keyframe.firstChild(); !child.isNull(); child = child.nextSibling())
            polygon.append(unpackPoint(child.toElement().attribute(POINT_ATTR).toUInt()));
        return QVariant::fromValue(polygon);
    }
    default:
        return QVariant();
    }
}

// The default stays first and the animation ascending, one keyframe per frame, whatever the
// order in the file.
void placeKeyframe(QList<NvParamKeyframe>& list, const NvParamKeyframe& keyframe)
{
    // The list must already hold its default keyframe, because first() needs an element and the
    // search below starts behind it.
    const qint64 frame = keyframe.getFrame();
    if (frame == -1) {
        list.first() = keyframe;
        return;
    }
    // With frames -1, 0 and 10 in the list, frame 5 stops at position 2 and goes in before 10; a
    // second frame 10 replaces the first, so the later one in the file wins.
    qsizetype at = 1;
    while (at < list.size() && list[at].getFrame() < frame)
        ++at;
    if (at < list.size() && list[at].getFrame() == frame)
        list[at] = keyframe;
    else
        list.insert(at, keyframe);
}

} // namespace

void NvKernelObjectDataDescr::createXMLFromObjectData(int index, NvKernelObjectData* data, QDomDocument& doc,
                                                      QDomElement& element, QProgressDialog* progress) const
{
    if (!data || data->objectType != objectType)
        return;
    element.setAttribute(QStringLiteral("index"), index);
    element.setAttribute(QStringLiteral("anim"), data->animated ? 1 : 0);

    // A keyframe without a value stands for "not given", which is what the reader makes of an
    // absent keyframe; writing it would turn it into 0 or black.
    int count = 0;
    // Counted in a pass of its own because the dialog needs the total before the first keyframe is
    // written. The condition must match the one in the writing loop, or done and count drift
    // apart.
    for (const ParamDescr& param : params) {
        for (const NvParamKeyframe& keyframe : data->getAnimationKeyframes(int(param.index)))
            count += keyframe.getValue().isValid() ? 1 : 0;
    }

    int done = 0;
    for (auto it = params.constBegin(); it != params.constEnd(); ++it) {
        QDomElement paramElement = doc.createElement(it.key());
        // The copy shares its data with the original until one of them changes, so it costs
        // little, and the loop walks its own list while showProgress lets events run.
        const QList<NvParamKeyframe> keyframes = data->getAnimationKeyframes(int(it.value().index));
        for (const NvParamKeyframe& keyframe : keyframes) {
            if (!keyframe.getValue().isValid())
                continue;
            showProgress(progress, count, ++done);
            QDomElement keyframeElement = doc.createElement(KEYFRAME_TAG);
            keyframeElement.setAttribute(FRAME_ATTR, keyframe.getFrame());
            writeValue(doc, keyframeElement, it.value().type, keyframe.getValue());
            paramElement.appendChild(keyframeElement);
        }
        // Appended even when no keyframe was written: the element's presence alone makes the
        // reader restore the parameter's keyframe type.
        element.appendChild(paramElement);
    }
}

NvKernelObjectData* NvKernelObjectDataDescr::createObjectDataFromXML(const QDomElement& element, int& index,
                                                                     QProgressDialog* progress) const
{
    // Set before the check, so the caller sees the index even when null is returned. A missing
    // attribute reads as 0 and is accepted.
    index = element.attribute(QStringLiteral("index")).toInt();
    if (index < 0) {
        // The store's null map is keyed -1; a negative index must never reach it.
        NvAppError error(NvAppError::CAT_ERROR, 0, 0, nullptr, QStringLiteral("createObjectDataFromXML()"),
                         QStringLiteral("NvKernelObjectDataDescr"),
                         QStringLiteral("Negative object index %1 in element %2").arg(index).arg(element.tagName()));
        return nullptr;
    }

    NvParamKeyframeVector defaults = createKeyframeVector();
    // Each slot starts with a default at frame -1 that has no value, meaning "not given". It also
    // gives every list the first element that placeKeyframe relies on.
    for (NvParamKeyframe& keyframe : defaults)
        keyframe.setKeyframe(-1, QVariant());
    QVector<ParamDescr::KeyframeType> types(defaults.size(), ParamDescr::KF_CONSTANT);
    QVector<QList<NvParamKeyframe>> lists(defaults.size());
    for (qsizetype i = 0; i < lists.size(); ++i)
        lists[i].append(defaults[i]);

    int count = 0;
    // Counts the children of unknown parameters too, which the loop below skips, so done may end
    // below count but never above it.
    for (QDomNode child = element.firstChild(); !child.isNull(); child = child.nextSibling())
        count += int(child.childNodes().size());

    int done = 0;
    for (QDomNode child = element.firstChild(); !child.isNull(); child = child.nextSibling()) {
        if (!child.isElement())
            continue;
        const auto param = params.constFind(child.toElement().tagName().toLower());
        // Parameters this type does not know are skipped, and the rest of the element is still
        // read.
        if (param == params.constEnd() || param.value().index >= unsigned(lists.size()))
            continue;
        QList<NvParamKeyframe>& list = lists[param.value().index];
        for (QDomNode node = child.firstChild(); !node.isNull(); node = node.nextSibling()) {
            showProgress(progress, count, ++done);
            const QDomElement keyframe = node.toElement();
            const qint64 frame = keyframe.attribute(FRAME_ATTR).toLongLong();
            // Frames below -1 are no stored keyframes (-2 marks computed values).
            if (frame < -1)
                continue;
            placeKeyframe(list, NvParamKeyframe(frame, readValue(keyframe, param.value().type)));
        }
        // A parameter that has no element keeps KF_CONSTANT and its default without a value.
        types[param.value().index] = param.value().keyframeType;
    }

    NvKernelObjectData* data = new NvKernelObjectData(defaults, types, 0);
    data->animated = element.attribute(QStringLiteral("anim")).toInt() != 0;
    // Replaces each whole list, default included, through the reference handed out. placeKeyframe
    // has already put the keyframes in order, so nothing is sorted here.
    for (qsizetype i = 0; i < lists.size(); ++i)
        data->getAnimationKeyframes(int(i)) = lists[i];
    return data;
}
