#include <QElapsedTimer>
#include <QTest>

#include "HostileXml.h"
#include "NvMetadataPacket.h"

using NvMetadataPacket::Content;

namespace {

// A packet whose elements nest `depth` deep, the root counted.
QByteArray nested(int depth)
{
    return "<Vantorel_data>" + nestedElements(depth - 1) + "</Vantorel_data>";
}

// A packet whose Common element has `count` attributes, each with `value`.
QByteArray attributed(int count, const QByteArray& value)
{
    return "<Vantorel_data><Common" + manyAttributes(count, '"' + value + '"') + "/></Vantorel_data>";
}

} // namespace

class TestNvMetadataPacket : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void textEncoding_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("text");
        QTest::newRow("ascii") << QByteArray("<a/>") << QStringLiteral("<a/>");
        QTest::newRow("utf-8") << QByteArray("\xc2\xb5m") << QString::fromUtf8("\xc2\xb5m");
        QTest::newRow("latin-1 from older files") << QByteArray("\xb5m") << QString(QChar(0xb5)) + "m";
        QTest::newRow("cut utf-8 sequence reads as latin-1") << QByteArray("ab\xc3") << QString("ab") + QChar(0xc3);
    }

    void textEncoding()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, text);
        QCOMPARE(NvMetadataPacket::textFromBytes(bytes), text);
    }

    void utf8RoundTrip()
    {
        const QString text = QString::fromUtf8("<Common Calibration=\"\xe6\xb8\xac\xe5\xae\x9a \xc2\xb5m\"/>");
        QCOMPARE(NvMetadataPacket::textFromBytes(NvMetadataPacket::bytesFromText(text)), text);
    }

    void oversizedPacketIsNotRead()
    {
        const QByteArray bytes(int(NvMetadataPacket::MAX_PACKET_BYTES) + 1, 'a');
        QVERIFY(NvMetadataPacket::textFromBytes(bytes).isNull());
        Content content;
        QVERIFY(!NvMetadataPacket::parse(QString(bytes.size(), QChar('a')), content));
    }

    // The packet's bytes read the same as the text made from them, whichever way they are parsed.
    void bytesReadAsTheirText_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        const QByteArray project = "<!DOCTYPE Vantorel_doc><Vantorel_data><Common Zoom=\"2\" Unit=\"\xc2\xb5m\" "
                                   "Media=\"/clips/a.mkv\"/><Objects><Family Type=\"1102\"><Object index=\"1\"/>"
                                   "</Family></Objects></Vantorel_data>";
        QTest::newRow("utf-8") << project;
        QTest::newRow("utf-8 with a byte order mark") << "\xef\xbb\xbf" + project;
        QTest::newRow("latin-1 of older files") << QByteArray(project).replace("\xc2\xb5", "\xb5");
        // A declared encoding is not what the text is read in.
        QTest::newRow("declares latin-1") << "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>" + project;
        // Valid UTF-8 too, but the parser would take it for UTF-16.
        const QString wide =
            QStringLiteral("<?xml version=\"1.0\"?><Vantorel_data><Common Zoom=\"2\"/></Vantorel_data>");
        QTest::newRow("utf-16 without a byte order mark")
            << QByteArray(reinterpret_cast<const char*>(wide.utf16()), wide.size() * 2);
        QTest::newRow("not well-formed") << project.left(60);
        QTest::newRow("empty") << QByteArray();
    }

    void bytesReadAsTheirText()
    {
        QFETCH(QByteArray, bytes);
        Content fromText;
        Content fromBytes;
        QCOMPARE(NvMetadataPacket::parse(bytes, fromBytes),
                 NvMetadataPacket::parse(NvMetadataPacket::textFromBytes(bytes), fromText));
        QCOMPARE(fromBytes.hasCommon, fromText.hasCommon);
        QCOMPARE(fromBytes.zoom, fromText.zoom);
        QCOMPARE(fromBytes.unit, fromText.unit);
        QCOMPARE(fromBytes.media, fromText.media);
        QCOMPARE(fromBytes.objectNodes, fromText.objectNodes);
        QCOMPARE(fromBytes.document.toString(), fromText.document.toString());
    }

    void common_data()
    {
        QTest::addColumn<QString>("common");
        QTest::addColumn<double>("zoom");
        QTest::addColumn<QString>("name");
        QTest::addColumn<double>("frameWidth");
        QTest::addColumn<QString>("unit");
        QTest::newRow("all given") << R"(<Common Zoom="2.5" Calibration="obj 10x" CalibFrW="1.2345" Unit="mm"/>)" << 2.5
                                   << "obj 10x" << 1.2345 << "mm";
        QTest::newRow("defaults") << "<Common/>" << 1.0 << "None" << 0.0 << "pix";
        QTest::newRow("not numbers") << R"(<Common Zoom="big" CalibFrW="wide" Calibration="" Unit=""/>)" << 1.0 << ""
                                     << 0.0 << "";
        // Qt reads these as numbers; a measurement made with them would be silently wrong.
        QTest::newRow("not finite") << R"(<Common Zoom="nan" CalibFrW="inf" Calibration="A" Unit="mm"/>)" << 1.0 << "A"
                                    << 0.0 << "mm";
        QTest::newRow("no magnification") << R"(<Common Zoom="0" CalibFrW="-inf"/>)" << 1.0 << "None" << 0.0 << "pix";
        QTest::newRow("negative zoom") << R"(<Common Zoom="-2.5" CalibFrW="-3"/>)" << 1.0 << "None" << -3.0 << "pix";
    }

    void common()
    {
        QFETCH(QString, common);
        QFETCH(double, zoom);
        QFETCH(QString, name);
        QFETCH(double, frameWidth);
        QFETCH(QString, unit);
        Content content;
        QVERIFY(
            NvMetadataPacket::parse("<!DOCTYPE Vantorel_doc><Vantorel_data>" + common + "</Vantorel_data>", content));
        QVERIFY(content.hasCommon);
        QVERIFY(!content.hasObjects);
        QCOMPARE(content.zoom, zoom);
        QCOMPARE(content.calibrationName, name);
        QCOMPARE(content.calibrationFrameWidth, frameWidth);
        QCOMPARE(content.unit, unit);
    }

    void familiesInDocumentOrder()
    {
        const QString text = R"(<!DOCTYPE Vantorel_doc>
<Vantorel_data>
 <Common Zoom="1"/>
 <Objects>
  <Family Type="1102"><Object index="3"/><Object index="1"/></Family>
  <Family Type="2003"/>
  <!-- a comment -->
  <Family Type="x"><Object index="0"/></Family>
  <Family Type="2001">text<Object index="7"/></Family>
 </Objects>
</Vantorel_data>)";
        Content content;
        QVERIFY(NvMetadataPacket::parse(text, content));
        QVERIFY(content.hasObjects);
        QCOMPARE(content.families.size(), 4);
        QCOMPARE(content.families[0].type, 1102);
        QCOMPARE(content.families[0].objects.size(), 2);
        QCOMPARE(content.families[0].objects[1].attribute("index"), QStringLiteral("1"));
        QCOMPARE(content.families[1].objects.size(), 0);
        QCOMPARE(content.families[2].type, 0);
        QCOMPARE(content.families[3].objects.size(), 1);
    }

    void nothingToRestore_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("parses");
        QTest::newRow("empty") << "" << false;
        QTest::newRow("not xml") << "Vantorel_data Zoom=2" << false;
        QTest::newRow("cut off") << "<Vantorel_data><Common Zoom=\"2\"/><Obje" << false;
        QTest::newRow("another program's xmp")
            << R"(<x:xmpmeta xmlns:x="adobe:ns:meta/"><rdf:RDF xmlns:rdf="r"><Common Zoom="3"/></rdf:RDF></x:xmpmeta>)"
            << true;
    }

    void nothingToRestore()
    {
        QFETCH(QString, text);
        QFETCH(bool, parses);
        Content content;
        QCOMPARE(NvMetadataPacket::parse(text, content), parses);
        QVERIFY(!content.hasCommon);
        QVERIFY(!content.hasObjects);
        QCOMPARE(content.zoom, 1.0);
    }

    // The parser's time grows with the square of the depth and of the attributes of one element:
    // such text is refused at once, and what lies just within the bounds is still read.
    void boundsOnNestingAndAttributes_data()
    {
        QTest::addColumn<QByteArray>("xml");
        QTest::addColumn<bool>("parses");
        const int depth = NvMetadataPacket::MAX_XML_DEPTH;
        const int attributes = NvMetadataPacket::MAX_XML_ATTRIBUTES;
        QTest::newRow("100000 deep") << nested(100000) << false;
        QTest::newRow("one too deep") << nested(depth + 1) << false;
        QTest::newRow("as deep as allowed") << nested(depth) << true;
        QTest::newRow("1000000 attributes") << attributed(1000000, "") << false;
        QTest::newRow("one attribute too many") << attributed(attributes + 1, "") << false;
        // Quotes, '=' and '>' inside values are no attributes.
        QTest::newRow("as many attributes as allowed") << attributed(attributes, "=>'=") << true;
        QTest::newRow("one too many after single quotes")
            << attributed(attributes + 1, "").replace("\"\"", "''") << false;
    }

    void boundsOnNestingAndAttributes()
    {
        QFETCH(QByteArray, xml);
        QFETCH(bool, parses);
        for (const bool asText : {false, true}) {
            QElapsedTimer clock;
            clock.start();
            Content content;
            const bool parsed = asText ? NvMetadataPacket::parse(NvMetadataPacket::textFromBytes(xml), content)
                                       : NvMetadataPacket::parse(xml, content);
            // Minutes before; milliseconds now, leaving room for a loaded machine.
            QVERIFY2(clock.elapsed() < 5000, qPrintable(QString::number(clock.elapsed()) + " ms"));
            QCOMPARE(parsed, parses);
            QCOMPARE(content.document.documentElement().tagName(),
                     parses ? QStringLiteral("Vantorel_data") : QString());
        }
    }
};

QTEST_GUILESS_MAIN(TestNvMetadataPacket)
#include "tst_NvMetadataPacket.moc"
