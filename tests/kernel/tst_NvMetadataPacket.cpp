/*
 * Checks how NvMetadataPacket turns bytes into text and either of them into a Content record, and
 * that input past its limits is turned down at once. Builders in the unnamed namespace put
 * together packets, the _data slots turn them into rows, and the slot of the same name parses each
 * row. Where a row goes through both parse() overloads, one gets the raw bytes and the other the
 * text that textFromBytes() makes of them, and the two have to agree. The tests share no state, so
 * their order does not matter.
 */
#include <QElapsedTimer>
#include <QTest>

#include "HostileXml.h"
#include "NvMetadataPacket.h"

using NvMetadataPacket::Content;

namespace {

// A packet whose elements nest `depth` deep, the root counted.
QByteArray nested(int depth)
{
    // The root is level 1, so nested(3) asks nestedElements() for 2 more levels. Passing `depth`
    // itself would put the row that must still parse one level past the limit.
    return "<Vantorel_data>" + nestedElements(depth - 1) + "</Vantorel_data>";
}

// A packet whose Common element has `count` attributes, each with `value`.
QByteArray attributed(int count, const QByteArray& value)
{
    // The quotes are added here, so callers pass the bare value. An empty `value` gives a pair of
    // double quotes, which one row below rewrites into single ones.
    return "<Vantorel_data><Common" + manyAttributes(count, '"' + value + '"') + "/></Vantorel_data>";
}

// A packet with Common, one Family holding `inFamily` before its one Object, and `prolog` and
// `epilog` around the root.
QByteArray packet(const QByteArray& prolog, const QByteArray& inFamily, const QByteArray& epilog = QByteArray())
{
    // Common holds '>', '=' and both kinds of quote inside its values. A scan that ended the tag
    // at the first '>' would stop in the middle of Calibration and lose the unit.
    return prolog +
           "<Vantorel_data><Common Zoom=\"2\" Calibration=\"a>b='c'=d\" Unit='\"mm\"'/><Objects>"
           "<Family Type=\"1102\">" +
           inFamily + "<Object index=\"1\"/></Family></Objects></Vantorel_data>" + epilog;
}

// A packet whose document type, opened by `doctype`, has `subset` inside; Common's unit is the
// entity "u".
QByteArray declaring(const QByteArray& doctype, const QByteArray& subset)
{
    // Callers leave `doctype` without its closing '>', since the brackets of the subset have to
    // come before it.
    return doctype + " [" + subset + "]><Vantorel_data><Common Unit=\"&u;\"/></Vantorel_data>";
}

// Parses `xml` as bytes and as text: both give `parses`, within seconds.
void checkReadAtOnce(const QByteArray& xml, bool parses)
{
    // Each overload has its own clock and its own Content, so a slow one cannot hide behind the
    // other and nothing is left over from the first pass.
    for (const bool asText : {false, true}) {
        QElapsedTimer clock;
        clock.start();
        Content content;
        // On the text route the conversion by textFromBytes() runs inside the timed span too.
        const bool parsed = asText ? NvMetadataPacket::parse(NvMetadataPacket::textFromBytes(xml), content)
                                   : NvMetadataPacket::parse(xml, content);
        // Minutes before; milliseconds now, leaving room for a loaded machine.
        QVERIFY2(clock.elapsed() < 5000, qPrintable(QString::number(clock.elapsed()) + " ms"));
        // A failed check returns from this helper only, not from the test that called it. Both
        // callers therefore make it their last step.
        QCOMPARE(parsed, parses);
        // A refused packet must leave no half-built tree behind: a null documentElement() has an
        // empty tag name, which equals QString().
        QCOMPARE(content.document.documentElement().tagName(), parses ? QStringLiteral("Vantorel_data") : QString());
    }
}

} // namespace

// Qt Test runs the private slots as tests; a slot ending in _data runs first and fills the table
// for its namesake. The names and types in QFETCH have to match those given to addColumn(), which
// is checked only at run time.
class TestNvMetadataPacket : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Valid UTF-8 is read as such and other bytes as Latin-1. The bytes c2 b5 give the one
    // character U+00B5; b5 alone cannot start a UTF-8 sequence, so it is read as Latin-1 and gives
    // the same character.
    void textEncoding_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("text");
        QTest::newRow("ascii") << QByteArray("<a/>") << QStringLiteral("<a/>");
        QTest::newRow("utf-8") << QByteArray("\xc2\xb5m") << QString::fromUtf8("\xc2\xb5m");
        QTest::newRow("latin-1 from older files") << QByteArray("\xb5m") << QString(QChar(0xb5)) + "m";
        // c3 announces a second byte that never comes. Reading it as U+00C3 keeps the byte, where
        // a UTF-8 decoder would put a replacement character.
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
        // Sequences of three and of two bytes both have to survive. Were bytesFromText() to write
        // Latin-1, the first two characters of the calibration would be lost.
        const QString text = QString::fromUtf8("<Common Calibration=\"\xe6\xb8\xac\xe5\xae\x9a \xc2\xb5m\"/>");
        QCOMPARE(NvMetadataPacket::textFromBytes(NvMetadataPacket::bytesFromText(text)), text);
    }

    void oversizedPacketIsNotRead()
    {
        // One byte over the limit is enough. isNull() asks for more than isEmpty() would: an empty
        // string that is not null fails here.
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
        // With c2 b5 cut down to b5 the packet is no longer valid UTF-8, so both overloads have to
        // read it as Latin-1.
        QTest::newRow("latin-1 of older files") << QByteArray(project).replace("\xc2\xb5", "\xb5");
        // A declared encoding is not what the text is read in.
        QTest::newRow("declares latin-1") << "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>" + project;
        // Valid UTF-8 too, but the parser would take it for UTF-16.
        const QString wide =
            QStringLiteral("<?xml version=\"1.0\"?><Vantorel_data><Common Zoom=\"2\"/></Vantorel_data>");
        // size() counts 16-bit units, hence the doubling. The length has to be given because each
        // ASCII character carries a zero byte, at which a C string would end.
        QTest::newRow("utf-16 without a byte order mark")
            << QByteArray(reinterpret_cast<const char*>(wide.utf16()), wide.size() * 2);
        // The 60 bytes are 23 of document type, 15 of root tag and 22 of Common, so the cut falls
        // right after the '=' of Unit.
        QTest::newRow("not well-formed") << project.left(60);
        QTest::newRow("empty") << QByteArray();
    }

    void bytesReadAsTheirText()
    {
        QFETCH(QByteArray, bytes);
        Content fromText;
        Content fromBytes;
        // The two results are compared with each other, not with a fixed answer, so a row that
        // does not parse passes if both overloads refuse it. The fields are compared even then: a
        // refusal has to leave both records alike.
        QCOMPARE(NvMetadataPacket::parse(bytes, fromBytes),
                 NvMetadataPacket::parse(NvMetadataPacket::textFromBytes(bytes), fromText));
        QCOMPARE(fromBytes.hasCommon, fromText.hasCommon);
        QCOMPARE(fromBytes.zoom, fromText.zoom);
        QCOMPARE(fromBytes.unit, fromText.unit);
        QCOMPARE(fromBytes.media, fromText.media);
        QCOMPARE(fromBytes.objectNodes, fromText.objectNodes);
        // Writing out both trees covers what the fields above leave out, such as the index of an
        // Object.
        QCOMPARE(fromBytes.document.toString(), fromText.document.toString());
    }

    // An absent attribute gets its default, but a string that is present and empty stays empty: an
    // empty Unit gives "" and not "pix". A number that cannot be read, or is not finite, gets the
    // default.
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
        // The two numbers have different ranges: a zoom has to be above 0, so -2.5 becomes 1,
        // while a frame width of -3 is kept.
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

    // File order holds at both levels: families are not sorted by type nor objects by index, so
    // index 3 comes before index 1.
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
        // The comment between the families is not counted, and the family of type 2003 is,
        // although it has no objects.
        QCOMPARE(content.families.size(), 4);
        QCOMPARE(content.families[0].type, 1102);
        QCOMPARE(content.families[0].objects.size(), 2);
        QCOMPARE(content.families[0].objects[1].attribute("index"), QStringLiteral("1"));
        QCOMPARE(content.families[1].objects.size(), 0);
        // "x" is no number and gives type 0. The family stays in the list, so the ones after it
        // keep their positions.
        QCOMPARE(content.families[2].type, 0);
        QCOMPARE(content.families[3].objects.size(), 1);
    }

    // `parses` tells whether the text is well-formed XML, not whether it holds a packet: the last
    // row has a foreign root, so parse() gives true while both flags stay false.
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
        // The foreign packet has a Common with Zoom 3 two levels below its root. 1.0 shows that it
        // was not picked up, and that a failed parse leaves the default.
        QCOMPARE(content.zoom, 1.0);
    }

    // The parser's time grows with the square of the depth and of the attributes of one element:
    // such text is refused at once, and what lies just within the bounds is still read.
    void boundsOnNestingAndAttributes_data()
    {
        QTest::addColumn<QByteArray>("xml");
        QTest::addColumn<bool>("parses");
        // The limits themselves are allowed. Each is tried at its value and at one more, so a
        // comparison that is off by one shows up here.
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
        // Attributes declared with defaults carry no '=' into the elements they are added to.
        QTest::newRow("1024 attribute defaults on 5000 elements")
            << attributeDefaults("Vantorel_doc", "o", attributes) + "<Vantorel_data>" +
                   QByteArray("<o/>").repeated(5000) + "</Vantorel_data>"
            << false;
        // No element is named zz, so a count of the attributes that elements receive would find
        // none. The declarations themselves have to be reason enough to refuse.
        QTest::newRow("50000 attribute defaults for no element")
            << attributeDefaults("Vantorel_doc", "zz", 50000) + "<Vantorel_data/>" << false;
        // The readers take in a document type among the elements before they refuse it.
        QTest::newRow("50000 attribute defaults among the elements")
            << "<Vantorel_data>" + attributeDefaults("Vantorel_doc", "zz", 50000) + "</Vantorel_data>" << false;
    }

    void boundsOnNestingAndAttributes()
    {
        QFETCH(QByteArray, xml);
        QFETCH(bool, parses);
        checkReadAtOnce(xml, parses);
    }

    // The program writes no internal subset; one declares attribute defaults or entities, which
    // cost the parser time past any bound. However it is wrapped, it is refused.
    void documentTypeSubsetsAreRefused_data()
    {
        QTest::addColumn<QByteArray>("xml");
        const QByteArray entity = "<!ENTITY u \"mm\">";
        // Common's unit uses the entity, so a reader that took in the subset would have to expand
        // it. The expected result is a refusal instead.
        const QByteArray plain = declaring("<!DOCTYPE Vantorel_doc", entity);
        QTest::newRow("an entity") << plain;
        QTest::newRow("attribute defaults")
            << declaring("<!DOCTYPE Vantorel_doc", entity + "<!ATTLIST Common Zoom CDATA \"2\">");
        // The brackets alone are enough for a refusal, with nothing declared between them.
        QTest::newRow("empty") << QByteArray("<!DOCTYPE Vantorel_doc []><Vantorel_data/>");
        QTest::newRow("after a system id") << declaring("<!DOCTYPE Vantorel_doc SYSTEM \"v.dtd\"", entity);
        // The single-quoted id holds ']', '>', '[' and a double quote, so a search for the real
        // bracket has to skip quoted text up to the same quote that opened it.
        QTest::newRow("after ids that quote brackets and '>'")
            << declaring("<!DOCTYPE Vantorel_doc PUBLIC \"-//V 1//EN\" 'a]>\"[b'", entity);
        // The comment has a bracket and an unpaired apostrophe, and the instruction has a bracket.
        // A search that took them for the subset or for an open quote would go astray before it
        // reached the document type.
        QTest::newRow("after a declaration, comments and newlines")
            << declaring("<?xml version=\"1.0\"?>\n<!-- [ ' -->\n<?pi [?>\n<!DOCTYPE\n\tVantorel_doc\n", entity);
        QTest::newRow("with a byte order mark") << "\xef\xbb\xbf" + plain;
        // The text is read as UTF-8, whatever it declares.
        QTest::newRow("declaring utf-16") << "<?xml version=\"1.0\" encoding=\"UTF-16\"?>" + plain;
        const QString wide = QString::fromLatin1(plain);
        QTest::newRow("in utf-16 with a byte order mark")
            << "\xff\xfe" + QByteArray(reinterpret_cast<const char*>(wide.utf16()), wide.size() * 2);
    }

    void documentTypeSubsetsAreRefused()
    {
        QFETCH(QByteArray, xml);
        checkReadAtOnce(xml, false);
    }

    // Only the '=' of start tags count as attributes; the readers' own ends of comments, CDATA
    // sections and processing instructions are kept, and a document type without a subset reads.
    void markupAroundTheElementsIsRead_data()
    {
        // `nodes` counts what lies directly in the Family, the Object included: a comment or a
        // CDATA section beside it makes 2, a comment and a text make 3. What stands before the
        // root adds nothing.
        QTest::addColumn<QByteArray>("xml");
        QTest::addColumn<int>("nodes");
        const int attributes = NvMetadataPacket::MAX_XML_ATTRIBUTES;
        // One '=' more than an element may have attributes, so a count that took in any of these
        // places would refuse the row.
        const QByteArray equals = QByteArray(" a=b").repeated(attributes + 1);
        QTest::newRow("the program's own") << packet("<!DOCTYPE Vantorel_doc>\n", "") << 1;
        QTest::newRow("no document type") << packet("", "") << 1;
        QTest::newRow("another program's packet wrapper")
            << packet("<?xpacket begin=\"\xef\xbb\xbf\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>", "", "<?xpacket end=\"w\"?>")
            << 1;
        QTest::newRow("a system id holding brackets and '>'")
            << packet("<!DOCTYPE Vantorel_doc SYSTEM \"v[1]>.dtd\">", "") << 1;
        QTest::newRow("comments around the document type")
            << packet("<!-- [ \" -->\n<!DOCTYPE\n\tVantorel_doc >\n<!-- ]> -->", "") << 1;
        QTest::newRow("'=' in a comment") << packet("", "<!--" + equals + "-->") << 2;
        QTest::newRow("'=' in a CDATA section") << packet("", "<![CDATA[" + equals + "]]>") << 2;
        QTest::newRow("'=' in a processing instruction") << packet("<?pi" + equals + "?>", "") << 1;
        // Outside a start tag an apostrophe opens no quoted value, neither in the comment nor in
        // the text after it.
        QTest::newRow("text after a comment holding a quote") << packet("", "<!-- don't -->it's" + equals) << 3;
    }

    void markupAroundTheElementsIsRead()
    {
        QFETCH(QByteArray, xml);
        QFETCH(int, nodes);
        for (const bool asText : {false, true}) {
            Content content;
            QVERIFY(asText ? NvMetadataPacket::parse(NvMetadataPacket::textFromBytes(xml), content)
                           : NvMetadataPacket::parse(xml, content));
            QCOMPARE(content.zoom, 2.0);
            QCOMPARE(content.calibrationName, QStringLiteral("a>b='c'=d"));
            // The outer single quotes only delimit the value; the double quotes belong to it.
            QCOMPARE(content.unit, QStringLiteral("\"mm\""));
            QCOMPARE(content.families.size(), 1);
            QCOMPARE(content.families[0].objects.size(), 1);
            QCOMPARE(content.objectNodes, nodes);
        }
    }
};

// XML and strings need no GUI application, so the test also runs without a display. The moc file
// is included below because the Q_OBJECT class is declared in a .cpp file.
QTEST_GUILESS_MAIN(TestNvMetadataPacket)
#include "tst_NvMetadataPacket.moc"
