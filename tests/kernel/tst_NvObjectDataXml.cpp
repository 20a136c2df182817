/*
 * Checks that keyframed object data comes back unchanged after being written to XML, and how
 * hand-written or older XML is read. A descriptor builder fixes the parameters; a test sets
 * defaults through the descriptor, builds the data from them and writes it with
 * createXMLFromObjectData(), or gives XML to createObjectDataFromXML(). The keyframe list of a
 * parameter starts with its default at frame -1, and the animation follows by ascending frame.
 * Tests reach a list by the index given to addParamDescr(), while the XML goes by name. Log lines
 * land in a shared list that init() empties.
 */
#include <QApplication>
#include <QColor>
#include <QDomDocument>
#include <QElapsedTimer>
#include <QFont>
#include <QPolygon>
#include <QProgressBar>
#include <QProgressDialog>
#include <QTest>
#include <QThread>

#include <memory>

#include "NvAppError.h"
#include "NvKernelObjectDataDescr.h"

namespace {

// File-wide because collectLog() is a free function with no object to store into. It is emptied
// before each test, so a count of lines covers the current test alone.
QStringList loggedLines;
void collectLog(const QString& text)
{
    loggedLines << text;
}

// Tests use these indices as bare numbers: 0 is vis, 1 is col and 3 is pos. They run from 0 to one
// less than the 5 given to the constructor, and a new order has to be carried into those tests.
std::unique_ptr<NvKernelObjectDataDescr> distanceDescr()
{
    auto descr = std::make_unique<NvKernelObjectDataDescr>(1102, 5);
    descr->addParamDescr(0, QStringLiteral("vis"), QMetaType::Bool, ParamDescr::KF_CONSTANT);
    descr->addParamDescr(1, QStringLiteral("col"), QMetaType::QColor, ParamDescr::KF_CONSTANT);
    descr->addParamDescr(2, QStringLiteral("dispv"), QMetaType::QString, ParamDescr::KF_CONSTANT);
    descr->addParamDescr(3, QStringLiteral("pos"), QMetaType::QPoint, ParamDescr::KF_INTERPOLATED);
    descr->addParamDescr(4, QStringLiteral("ep"), QMetaType::QPoint, ParamDescr::KF_INTERPOLATED);
    return descr;
}

// One parameter of every value type the model knows.
std::unique_ptr<NvKernelObjectDataDescr> everyTypeDescr()
{
    // The indices recur as bare numbers here too, such as 1 for i, 2 for d and 8 for poly. A type
    // added here also needs a default in roundTripIsExact() to be tried there with a value.
    auto descr = std::make_unique<NvKernelObjectDataDescr>(1500, 9);
    descr->addParamDescr(0, QStringLiteral("b"), QMetaType::Bool, ParamDescr::KF_STEP);
    descr->addParamDescr(1, QStringLiteral("i"), QMetaType::Int, ParamDescr::KF_INTERPOLATED);
    descr->addParamDescr(2, QStringLiteral("d"), QMetaType::Double, ParamDescr::KF_INTERPOLATED);
    descr->addParamDescr(3, QStringLiteral("s"), QMetaType::QString, ParamDescr::KF_STEP);
    descr->addParamDescr(4, QStringLiteral("bytes"), QMetaType::QByteArray, ParamDescr::KF_STEP);
    descr->addParamDescr(5, QStringLiteral("pt"), QMetaType::QPoint, ParamDescr::KF_INTERPOLATED);
    descr->addParamDescr(6, QStringLiteral("font"), QMetaType::QFont, ParamDescr::KF_CONSTANT);
    descr->addParamDescr(7, QStringLiteral("col"), QMetaType::QColor, ParamDescr::KF_STEP);
    descr->addParamDescr(8, QStringLiteral("poly"), QMetaType::QPolygon, ParamDescr::KF_INTERPOLATED);
    return descr;
}

// The element joins `doc` before it is filled, so callers can also reach it through
// doc.documentElement(). A document has one root element, so each call needs a document of its
// own.
QDomElement writeObject(const NvKernelObjectDataDescr& descr, int index, NvKernelObjectData* data, QDomDocument& doc,
                        QProgressDialog* progress = nullptr)
{
    QDomElement element = doc.createElement(QStringLiteral("Obj"));
    doc.appendChild(element);
    descr.createXMLFromObjectData(index, data, doc, element, progress);
    return element;
}

// Parses the text of a hand-written object element.
QDomElement parsed(QDomDocument& doc, const QString& text)
{
    // The element returned is a handle into `doc`, not a copy, so the caller keeps the document
    // while it reads.
    doc.setContent(text);
    return doc.documentElement();
}

// Keeps the order of the list, so comparing the result checks the order of the keyframes along
// with their frames.
QList<qint64> framesOf(const QList<NvParamKeyframe>& list)
{
    QList<qint64> frames;
    for (const NvParamKeyframe& keyframe : list)
        frames << keyframe.getFrame();
    return frames;
}

} // namespace

class TestNvObjectDataXml : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test calls this before each test function and each data row, and cleanup() afterwards
    // even if a check failed, so the callback does not stay set.
    void init()
    {
        loggedLines.clear();
        NvAppError::theLogCB = collectLog;
        NvAppError::theLogLimit = NvAppError::CAT_ERROR;
    }
    void cleanup() { NvAppError::theLogCB = nullptr; }

    void writesParametersByNameWithPackedPoints()
    {
        auto descr = distanceDescr();
        // This gives one default per parameter, still without a value. A parameter that setValue()
        // is not called for stays that way.
        NvParamKeyframeVector defaults = descr->createKeyframeVector();
        descr->setValue(defaults, QStringLiteral("vis"), true);
        descr->setValue(defaults, QStringLiteral("col"), QColor(Qt::red));
        descr->setValue(defaults, QStringLiteral("dispv"), QStringLiteral("len"));
        descr->setValue(defaults, QStringLiteral("pos"), QPoint(-5, -7));
        descr->setValue(defaults, QStringLiteral("ep"), QPoint(-1, 0));
        NvKernelObjectData data(defaults, descr->getKeyframeTypes(), 0);
        data.animated = true;
        // The list is the live one and already has the default at its head, so pos gets two KF
        // elements, for frames -1 and 12.
        data.getAnimationKeyframes(3).append(NvParamKeyframe(12, QPoint(3, 2)));

        QDomDocument doc;
        const QDomElement element = writeObject(*descr, 4, &data, doc);
        QCOMPARE(element.attribute("index"), QStringLiteral("4"));
        QCOMPARE(element.attribute("anim"), QStringLiteral("1"));
        QStringList tags;
        for (QDomElement child = element.firstChildElement(); !child.isNull(); child = child.nextSiblingElement())
            tags << child.tagName();
        // Parameters are written sorted by name, not by index: distanceDescr() has vis first and
        // ep last.
        QCOMPARE(tags, (QStringList{"col", "dispv", "ep", "pos", "vis"}));

        const QDomElement col = element.firstChildElement("col").firstChildElement("KF");
        QCOMPARE(col.attribute("F"), QStringLiteral("-1"));
        // Opaque red is ffff0000 with alpha in the top byte, 4294901760 as an unsigned number. A
        // signed 32-bit number would come out negative.
        QCOMPARE(col.attribute("V"), QStringLiteral("4294901760"));
        // x takes the low 16 bits and y the high ones: x = -1 becomes 65535, and y = 0 adds
        // nothing.
        QCOMPARE(element.firstChildElement("ep").firstChildElement("KF").attribute("V"), QStringLiteral("65535"));
        const QDomElement pos = element.firstChildElement("pos").firstChildElement("KF");
        // x = -5 becomes 65531 and y = -7 becomes 65529, so V is 65529 * 65536 + 65531 =
        // 4294574075. The point (3, 2) at frame 12 gives 2 * 65536 + 3 = 131075.
        QCOMPARE(pos.attribute("V"), QStringLiteral("4294574075"));
        QCOMPARE(pos.nextSiblingElement("KF").attribute("F"), QStringLiteral("12"));
        QCOMPARE(pos.nextSiblingElement("KF").attribute("V"), QStringLiteral("131075"));

        // Data of another type than the descriptor's 1102 is not written: the element stays bare,
        // without even an index.
        data.objectType = 1201;
        QDomDocument other;
        QVERIFY(!writeObject(*descr, 4, &data, other).hasAttributes());
    }

    void readsValues_data()
    {
        QTest::addColumn<QString>("param");
        QTest::addColumn<QString>("keyframe");
        QTest::addColumn<QVariant>("expected");

        QTest::newRow("point") << "pt"
                               << "<KF F='-1' V='131075'/>" << QVariant(QPoint(3, 2));
        QTest::newRow("negative point") << "pt"
                                        << "<KF F='-1' V='4294574075'/>" << QVariant(QPoint(-5, -7));
        // 4294901760 is 65535 * 65536: the low half is 0, and 65535 in the high half is -1 as a
        // signed 16-bit number.
        QTest::newRow("y is the high half") << "pt"
                                            << "<KF F='-1' V='4294901760'/>" << QVariant(QPoint(0, -1));
        // 40000 is above 32767, the largest signed 16-bit number, so x becomes 40000 - 65536 =
        // -25536.
        QTest::newRow("point wraps to 16 bits") << "pt"
                                                << "<KF F='-1' V='40000'/>" << QVariant(QPoint(-25536, 0));
        // Each B element is one byte, given as a signed number: -1 is the byte ff.
        QTest::newRow("bytes") << "bytes"
                               << "<KF F='-1'><B CHR='65'/><B CHR='-1'/></KF>" << QVariant(QByteArray("\x41\xFF"));
        // A bool is read as a number, where 2 is as true as 1. The word is no number and counts as
        // 0.
        QTest::newRow("bool word reads false") << "b"
                                               << "<KF F='-1' V='true'/>" << QVariant(false);
        QTest::newRow("bool number") << "b"
                                     << "<KF F='-1' V='2'/>" << QVariant(true);
        // A KF without V still gives a valid value, 0, unlike a parameter that is absent, whose
        // default is left invalid.
        QTest::newRow("missing int") << "i"
                                     << "<KF F='-1'/>" << QVariant(0);
        // All 17 digits are read, but the nearest double is the same one as for 25.4.
        QTest::newRow("old long double") << "d"
                                         << "<KF F='-1' V='25.399999999999999'/>" << QVariant(25.4);
        QTest::newRow("old six digits") << "d"
                                        << "<KF F='-1' V='1.23457e+06'/>" << QVariant(1234570.0);
        // 16711680 is 255 * 65536, red with the alpha bits at 0. Taken literally the colour would
        // be fully transparent.
        QTest::newRow("colour is opaque") << "col"
                                          << "<KF F='-1' V='16711680'/>" << QVariant(QColor(255, 0, 0));
        // A polygon has one P element per point, with x and y packed as in the V of a point.
        QTest::newRow("polygon") << "poly"
                                 << "<KF F='-1'><P XY='131075'/><P XY='65535'/></KF>"
                                 << QVariant::fromValue(QPolygon({QPoint(3, 2), QPoint(-1, 0)}));
    }

    void readsValues()
    {
        QFETCH(QString, param);
        QFETCH(QString, keyframe);
        QFETCH(QVariant, expected);

        auto descr = everyTypeDescr();
        QDomDocument doc;
        // The tag is in upper case and the descriptor's name in lower case, so each row also
        // checks that case does not matter in matching them.
        const QDomElement element =
            parsed(doc, QStringLiteral("<Obj index='2'><%1>%2</%1></Obj>").arg(param.toUpper(), keyframe));
        // Starts at a value no row expects, so the 2 below can only come from the element.
        int index = -1;
        std::unique_ptr<NvKernelObjectData> data(descr->createObjectDataFromXML(element, index, nullptr));
        QVERIFY(data);
        QCOMPARE(index, 2);
        ParamDescr described;
        QVERIFY(descr->getParamDescr(param, described));
        QCOMPARE(data->getKeyframe(described.index, -1).getValue(), expected);
    }

    // The default stays first and the animation ascending, one keyframe per frame, whatever order the
    // file has.
    void readerOrdersKeyframes_data()
    {
        QTest::addColumn<QString>("keyframes");
        QTest::addColumn<QList<qint64>>("frames");
        QTest::addColumn<QList<int>>("values");

        QTest::newRow("as written") << "<KF F='-1' V='1'/><KF F='5' V='2'/><KF F='9' V='3'/>" << QList<qint64>{-1, 5, 9}
                                    << QList<int>{1, 2, 3};
        // The later default wins but takes the first place. Were it appended, the list would end
        // with frame -1 after frame 9.
        QTest::newRow("second default replaces the first")
            << "<KF F='-1' V='1'/><KF F='5' V='2'/><KF F='9' V='3'/><KF F='-1' V='4'/>" << QList<qint64>{-1, 5, 9}
            << QList<int>{4, 2, 3};
        QTest::newRow("default last in file")
            << "<KF F='9' V='3'/><KF F='5' V='2'/><KF F='-1' V='1'/>" << QList<qint64>{-1, 5, 9} << QList<int>{1, 2, 3};
        QTest::newRow("duplicate frame keeps the later")
            << "<KF F='5' V='2'/><KF F='5' V='7'/>" << QList<qint64>{-1, 5} << QList<int>{0, 7};
        // 8589934592 is 2 to the power of 33. Cut to 32 bits it would be 0 and sort before frame
        // 7.
        QTest::newRow("frames past 32 bits") << "<KF F='8589934592' V='2'/><KF F='7' V='1'/>"
                                             << QList<qint64>{-1, 7, 8589934592LL} << QList<int>{0, 1, 2};
    }

    void readerOrdersKeyframes()
    {
        QFETCH(QString, keyframes);
        QFETCH(QList<qint64>, frames);
        QFETCH(QList<int>, values);

        auto descr = everyTypeDescr();
        QDomDocument doc;
        // The writer gives anim as 1, but 2 has to count as animated too.
        const QDomElement element =
            parsed(doc, QStringLiteral("<Obj index='1' anim='2'><i>%1</i></Obj>").arg(keyframes));
        int index = -1;
        std::unique_ptr<NvKernelObjectData> data(descr->createObjectDataFromXML(element, index, nullptr));
        QVERIFY(data->animated);
        const QList<NvParamKeyframe>& list = data->getAnimationKeyframes(1);
        // Comparing the frames first also settles the length of the list, which the loop below
        // indexes.
        QCOMPARE(framesOf(list), frames);
        for (int i = 0; i < values.size(); ++i) {
            // An expected 0 in first place belongs to a default that the file leaves out. The
            // reader may leave that keyframe without a value, and then there is nothing to
            // compare.
            if (list[i].getValue().isValid() || values[i] != 0)
                QCOMPARE(list[i].getValue().toInt(), values[i]);
        }
    }

    void missingParameterIsConstantAndInvalid()
    {
        auto descr = distanceDescr();
        QDomDocument doc;
        // The comment and the unknown zz have to be passed over without disturbing their
        // neighbours. col, dispv and ep are absent, and so is the anim attribute.
        const QDomElement element = parsed(
            doc, "<Obj index='3'><!-- note --><pos><KF F='-1' V='0'/><KF F='0' V='0'/><KF F='10' V='10'/></pos><zz/>"
                 "<vis><KF F='-1' V='1'/><KF F='4' V='0'/></vis></Obj>");
        int index = -1;
        std::unique_ptr<NvKernelObjectData> data(descr->createObjectDataFromXML(element, index, nullptr));
        QVERIFY(!data->animated);
        QCOMPARE(data->animationVisible, true);
        // Turned on by hand, since the element has no anim attribute, before frames of the
        // animation are asked for.
        data->animated = true;
        const NvParamKeyframe col = data->getKeyframe(1, 10);
        // Asked for frame 10, an absent parameter answers with its default at frame -1, which has
        // no value.
        QCOMPARE(col.getFrame(), qint64(-1));
        QVERIFY(!col.getValue().isValid());
        QVERIFY(!data->isAnimationEmpty(1));
        // Keyframe types come from the descriptor for parameters that are present.
        QCOMPARE(data->getKeyframe(3, 5).getValue(), QVariant(QPoint(5, 0)));
        // vis is constant, so its default holds at frame 6 although the keyframe at frame 4 says
        // 0. pos is interpolated and at frame 5 lies half way from (0, 0) to (10, 0).
        QCOMPARE(data->getKeyframe(0, 6).getValue(), QVariant(true));
    }

    void negativeIndexIsRefused()
    {
        auto descr = distanceDescr();
        QDomDocument doc;
        const QDomElement element = parsed(doc, "<Obj index='-1'><vis><KF F='-1' V='1'/></vis></Obj>");
        // Starts at 0, so the -1 checked below shows that the index is handed out even when no
        // object is made.
        int index = 0;
        QVERIFY(!descr->createObjectDataFromXML(element, index, nullptr));
        QCOMPARE(index, -1);
        QCOMPARE(loggedLines.size(), 1);
        // Only the start of the message is compared, so the wording after the index may change.
        QVERIFY(loggedLines[0].startsWith("Error: 'Negative object index -1"));
    }

    void roundTripIsExact()
    {
        auto descr = everyTypeDescr();
        NvParamKeyframeVector defaults = descr->createKeyframeVector();
        QFont font(QStringLiteral("Sans"), 13);
        font.setBold(true);
        descr->setValue(defaults, "b", true);
        descr->setValue(defaults, "i", -123456);
        descr->setValue(defaults, "d", 25.4);
        // Markup characters and quotes have to come back through the escaping, and so do letters
        // outside Latin-1.
        descr->setValue(defaults, "s", QStringLiteral("Zählung \u4e2d <&> \"q\""));
        // The length is given because the first byte is 0, where a C string would end. 7f and 80
        // are the two ends of a signed byte, 127 and -128.
        descr->setValue(defaults, "bytes", QByteArray("\x00\x7F\x80\xFF", 4));
        // These are the two ends of the signed 16-bit range, beyond which a packed coordinate
        // wraps.
        descr->setValue(defaults, "pt", QPoint(-32768, 32767));
        descr->setValue(defaults, "font", font);
        descr->setValue(defaults, "col", QColor(12, 34, 56));
        descr->setValue(defaults, "poly", QVariant::fromValue(QPolygon({QPoint(1, -1), QPoint(300, 400)})));
        NvKernelObjectData data(defaults, descr->getKeyframeTypes(), 0);
        data.animated = true;
        // The second frame is 4886718345, past 32 bits.
        data.getAnimationKeyframes(1) << NvParamKeyframe(0, 5) << NvParamKeyframe(0x123456789LL, 6);
        // 0.1 + 0.2 needs 17 digits to be told from 0.3, and -1/3 has no finite decimal form.
        // Writing six digits would change both.
        data.getAnimationKeyframes(2) << NvParamKeyframe(3, 0.1 + 0.2) << NvParamKeyframe(4, 1e-300)
                                      << NvParamKeyframe(5, -1.0 / 3.0);
        // An empty string, no bytes and a polygon without points are values, so their keyframes
        // must not vanish from the file as those of valueless defaults do.
        data.getAnimationKeyframes(3) << NvParamKeyframe(2, QString());
        data.getAnimationKeyframes(4) << NvParamKeyframe(2, QByteArray());
        data.getAnimationKeyframes(8) << NvParamKeyframe(7, QVariant::fromValue(QPolygon()));

        QDomDocument doc;
        writeObject(*descr, 6, &data, doc);
        QDomDocument reread;
        // Going through text makes escaping and parsing part of the trip; handing over the tree as
        // it stands would skip both.
        QVERIFY(reread.setContent(doc.toString()));
        int index = -1;
        std::unique_ptr<NvKernelObjectData> copy(
            descr->createObjectDataFromXML(reread.documentElement(), index, nullptr));
        QCOMPARE(index, 6);
        QCOMPARE(copy->animated, true);
        for (int i = 0; i < data.paramCount; ++i) {
            const QList<NvParamKeyframe>& expected = data.getAnimationKeyframes(i);
            const QList<NvParamKeyframe>& actual = copy->getAnimationKeyframes(i);
            // Equal frames also mean equal length, which keeps the index into `actual` in range
            // below.
            QCOMPARE(framesOf(actual), framesOf(expected));
            for (int k = 0; k < expected.size(); ++k)
                QCOMPARE(actual[k].getValue(), expected[k].getValue());
        }
        QCOMPARE(copy->getKeyframe(2, 3).getValue().toDouble(), 0.1 + 0.2);
        // Exact does not mean long: 25.4 is written in its short form, not with the 17 digits that
        // older files have.
        QCOMPARE(doc.documentElement().firstChildElement("d").firstChildElement("KF").attribute("V"),
                 QStringLiteral("25.4"));
    }

    // A default without a value means "not given"; writing it would turn it into 0 or black.
    void valuelessDefaultStaysValueless()
    {
        auto descr = distanceDescr();
        NvParamKeyframeVector defaults = descr->createKeyframeVector();
        // Only vis gets a value; the other four defaults are left without one.
        descr->setValue(defaults, "vis", true);
        NvKernelObjectData data(defaults, descr->getKeyframeTypes(), 0);
        QDomDocument doc;
        writeObject(*descr, 0, &data, doc);
        int index = -1;
        std::unique_ptr<NvKernelObjectData> copy(descr->createObjectDataFromXML(doc.documentElement(), index, nullptr));
        // A KF without V reads as 0 for an int, as the "missing int" row shows, so a bare KF is no
        // general way to write a missing value.
        QVERIFY(!copy->getKeyframe(1, -1).getValue().isValid());
        QCOMPARE(copy->getKeyframe(0, -1).getValue(), QVariant(true));
    }

    // The dialog counts the object's keyframes, but is updated, with a pass of the event loop, only
    // every few tens of milliseconds: once per keyframe, large projects spent most of their time in
    // repaints and event passes.
    void progressCountsKeyframes()
    {
        auto descr = distanceDescr();
        NvParamKeyframeVector defaults = descr->createKeyframeVector();
        descr->setValue(defaults, "vis", true);
        descr->setValue(defaults, "pos", QPoint(1, 1));
        NvKernelObjectData data(defaults, descr->getKeyframeTypes(), 0);
        // Three keyframes now have a value: the defaults of vis and pos, and pos at frame 3. The
        // maximum expected below is one more, 4, for writing and reading alike.
        data.getAnimationKeyframes(3) << NvParamKeyframe(3, QPoint(2, 2));

        QProgressDialog progress;
        QList<int> values;
        // The bar inside the dialog is watched because QProgressDialog has no signal for its
        // value.
        connect(progress.findChild<QProgressBar*>(), &QProgressBar::valueChanged, this,
                [&values](int value) { values << value; });
        QDomDocument doc;
        // Lets the interval between updates run out, so the first keyframe is due for one and the
        // value 1 is seen.
        QThread::msleep(40);
        writeObject(*descr, 0, &data, doc, &progress);
        QCOMPARE(progress.maximum(), 4);
        // value(0) gives 0 for an empty list, so a run without updates fails here instead of
        // reading out of range.
        QCOMPARE(values.value(0), 1);

        // The bar signals changes only. Left at 1 by the writer, it would stay silent when the
        // reader's first update sets 1 again.
        progress.reset();
        values.clear();
        QThread::msleep(40);
        int index = -1;
        std::unique_ptr<NvKernelObjectData> copy(
            descr->createObjectDataFromXML(doc.documentElement(), index, &progress));
        QCOMPARE(progress.maximum(), 4);
        QCOMPARE(values.value(0), 1);

        // Thousands of keyframes: a handful of updates, whichever way they go.
        for (int frame = 10; frame < 3010; ++frame)
            data.getAnimationKeyframes(3) << NvParamKeyframe(frame, QPoint(frame % 100, 2));
        // With the 3000 added above, 3003 keyframes have a value. Their frames go on from 10 after
        // frame 3, so the list stays ascending.
        QDomDocument large;
        progress.reset();
        values.clear();
        QElapsedTimer clock;
        clock.start();
        writeObject(*descr, 0, &data, large, &progress);
        copy.reset(descr->createObjectDataFromXML(large.documentElement(), index, &progress));
        QCOMPARE(copy->getAnimationKeyframes(3).size(), data.getAnimationKeyframes(3).size());
        // The allowance grows with the time taken: one update for each of the two runs and one for
        // every full 20 ms, so 100 ms allows 2 + 5 = 7. One update per keyframe would make about
        // 6000.
        QVERIFY2(values.size() <= 2 + clock.elapsed() / 20,
                 qPrintable(QStringLiteral("%1 updates in %2 ms").arg(values.size()).arg(clock.elapsed())));
    }
};

// The progress dialog is a widget and needs a full QApplication, which this macro creates.
QTEST_MAIN(TestNvObjectDataXml)
#include "tst_NvObjectDataXml.moc"
