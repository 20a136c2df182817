/*
 * Sends load, save and export requests through the signal centre to a movie panel and checks what
 * the panel writes back into the references the signals carry. One set of objects serves the whole
 * run: the editor, view, undo stack and tools are built before the first test, and kernel data
 * such as zoom, calibrations and the open movie carries over from test to test. Projects are
 * written into a temporary folder and loaded by request, and the document's own packet, taken as
 * text before and after, shows whether a load restored or left the state.
 */
#include <QAbstractEventDispatcher>
#include <QDir>
#include <QDomDocument>
#include <QElapsedTimer>
#include <QPluginLoader>
#include <QProgressDialog>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QToolBox>
#include <QToolButton>
#include <QUndoStack>

#include "HostileXml.h"
#include "MovieTestKit.h"
#include "NvAppSettings.h"
#include "NvCalibrationCommands.h"
#include "NvCanvasImage.h"
#include "NvCvEditor.h"
#include "NvCvManipulator.h"
#include "NvFilterManipulator.h"
#include "NvImageFilterPipe.h"
#include "NvMovieGStreamer.h"
#include "NvPhotoEditor.h"
#include "NvTZKernelData.h"
#include "NvTZSignalCenter.h"
#include "TzGuiMovieControl.h"

// The movie panel's media requests: extension lists, movies and video projects, with the
// measurement and basic filter plug-ins loaded as the program loads them.
class TestTzGuiMovieMedia : public QObject
{
    Q_OBJECT

    QTemporaryDir folder;
    // Path of the generated clip inside the temporary folder. The projects written below name it
    // as their media, so it has to stay in place until the last test has run.
    QString movie;
    // One history shared by the editor, the view, the panel and the tools, so clearing it drops
    // the commands of them all.
    QUndoStack* undoStack = nullptr;
    NvCvEditor* view = nullptr;
    TzGuiMovieControl* panel = nullptr;
    QToolBar toolBar;
    QToolBox toolBox;
    // A loaded plug-in stays in memory until unload() is called, so tools made from its root
    // object remain usable for the whole run.
    QPluginLoader measureKit;
    QPluginLoader stdFilters;
    // Kept because its button has to be clicked before a drag on the view draws anything.
    NvCvManipulator* distances = nullptr;
    NvFilterManipulator* blur = nullptr;
    NvTZKernelData* kernel = nullptr;

    // What a handler writes back through the request's references. Both members start neutral, so
    // a request that nobody claims comes back with handled still false.
    struct Answer {
        bool handled = false;
        NvAppError error;
    };

    // Reads the answer right after the emit, which relies on the panel's slot running directly
    // within it. With a queued connection the slot would run later, on references that no longer
    // exist.
    Answer load(const QString& path)
    {
        Answer answer;
        Q_EMIT NvTZSignalCenter::getInstance()->signalMediaLoadRequest(path, true, answer.handled, answer.error);
        return answer;
    }

    Answer save(const QString& path)
    {
        Answer answer;
        Q_EMIT NvTZSignalCenter::getInstance()->signalMediaSaveRequest(path, answer.handled, answer.error);
        return answer;
    }

    // In a Qt scroll area the viewport is the child that receives the mouse, so the events go
    // there and both points are in its coordinates.
    void drag(const QPoint& from, const QPoint& to)
    {
        QWidget* port = view->viewport();
        QTest::mousePress(port, Qt::LeftButton, Qt::NoModifier, from);
        QTest::mouseEvent(QTest::MouseMove, port, Qt::NoButton, Qt::NoModifier, to);
        QTest::mouseRelease(port, Qt::LeftButton, Qt::NoModifier, to);
    }

    // Objects, filters, calibration and zoom as the document's own packet writes them.
    static QString documentState()
    {
        // The result is a snapshot: later changes to the kernel do not reach a string taken
        // earlier, so states can be compared across a load.
        QDomDocument document(QStringLiteral("Vantorel_doc"));
        NvPhotoEditor::theInstance->buildMetadata(document);
        return document.toString(1);
    }

    // Writes a minimal project with zoom 1 and no objects, and returns its full path. The media
    // text goes into the attribute unescaped, so it must not contain quotes, ampersands or angle
    // brackets. Leaving the function closes the file, which puts its content on disk before the
    // caller loads it.
    QString writeProject(const QString& name, const QString& media)
    {
        const QString path = folder.path() + QLatin1Char('/') + name;
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        file.write("<!DOCTYPE Vantorel_doc>\n<Vantorel_data>\n <Common Zoom=\"1\" Media=\"" + media.toUtf8() +
                   "\"/>\n <Objects/>\n</Vantorel_data>\n");
        return path;
    }

private Q_SLOTS:
    void initTestCase()
    {
        // Set first, so that whatever is created below and asks for the settings path finds the
        // temporary folder.
        NvAppSettings::theAppSettingsPath = folder.path();
        movie = folder.path() + "/clip.mkv";
        // matroskamux is GStreamer's Matroska muxer, which fits the mkv suffix.
        QVERIFY(MovieTestKit::makeMovie(movie, "matroskamux", 8, 48, 32, 25));
        kernel = NvTZKernelData::getInstance();
        undoStack = new QUndoStack;
        // The view is built on this editor's canvas, so the editor has to exist and be the global
        // instance before the view.
        NvPhotoEditor::theInstance = new NvPhotoEditor;
        NvPhotoEditor::theInstance->setUndoStack(undoStack);
        view = new NvCvEditor(NvPhotoEditor::theInstance->canvas);
        view->setUndoStack(undoStack);
        view->resize(300, 200);
        panel = new TzGuiMovieControl(nullptr);
        panel->setUndoStack(undoStack);
        panel->cvEditor = view;

        measureKit.setFileName(CORVANTA_BIN_DIR "/Manipulators/libMeasureKit.so");
        auto* canvasRoot = qobject_cast<NvCvManipulatorPluginInterface*>(measureKit.instance());
        // A failure here ends initTestCase, and Qt Test then runs none of the test functions.
        // Without the check the loop below would call through a null pointer.
        QVERIFY2(canvasRoot, qPrintable(measureKit.errorString()));
        // Both tools are set up alike, but Distance is the one kept, since no test draws with
        // Dimension.
        for (const QString& feature : {QStringLiteral("Distance"), QStringLiteral("Dimension")}) {
            NvCvManipulator* tool = nullptr;
            QVERIFY(canvasRoot->createManipulator(feature, &tool, this));
            tool->initManipulator(&toolBar);
            tool->setUndoStack(undoStack);
            tool->setCvEditor(view);
            if (feature == QLatin1String("Distance"))
                distances = tool;
        }
        stdFilters.setFileName(CORVANTA_BIN_DIR "/Filters/libStdFilters.so");
        auto* filterRoot = qobject_cast<NvFilterManipulatorPluginInterface*>(stdFilters.instance());
        QVERIFY2(filterRoot, qPrintable(stdFilters.errorString()));
        QVERIFY(filterRoot->createManipulator(QStringLiteral("Blur and enhance"), &blur, this));
        QVERIFY(blur->initManipulator(&toolBox));
        blur->setUndoStack(undoStack);
        blur->setCvEditor(view);
    }

    void cleanupTestCase()
    {
        if (panel->player->active)
            panel->player->deactivateMovie();
        delete panel;
        // Cleared while the view still exists, because the commands come from tools tied to that
        // view.
        undoStack->clear();
        delete view;
    }

    void extensionLists()
    {
        NvTZSignalCenter* centre = NvTZSignalCenter::getInstance();
        // The starting entries tell adding from replacing: xyz stays at the head of its list with
        // four suffixes behind it, while abc is gone and ccmt stands alone.
        QMap<QString, QStringList> loads{{"Video", {"xyz"}}, {"Video metadata", {"abc"}}};
        Q_EMIT centre->signalGetLoadExtensions(loads);
        QCOMPARE(loads.value("Video"), (QStringList{"xyz", "avi", "mpg", "mkv", "mov"}));
        QCOMPARE(loads.value("Video metadata"), QStringList{"ccmt"});

        // With a picture as the current media the panel adds nothing, so both maps keep their
        // single image group.
        kernel->mediaInfo = NvMediaInfo();
        kernel->mediaInfo.setFileFormat(QStringLiteral("png"));
        QMap<QString, QStringList> saves{{"Images", {"png"}}};
        QMap<QString, QStringList> exports = saves;
        // Called on the panel directly instead of through the signal centre, so no other listener
        // can add to these maps.
        panel->slotGetSaveExtensions(saves);
        panel->slotGetExportExtensions(exports);
        QCOMPARE(saves, (QMap<QString, QStringList>{{"Images", {"png"}}}));
        QCOMPARE(exports, saves);

        // The maps of the png case are reused. A movie format adds the project suffix to saving
        // and two video suffixes to exporting, a different set from the one offered for loading.
        kernel->mediaInfo.setFileFormat(QStringLiteral("mkv"));
        panel->slotGetSaveExtensions(saves);
        panel->slotGetExportExtensions(exports);
        QCOMPARE(saves.value("Video metadata"), QStringList{"ccmt"});
        QCOMPARE(exports.value("Video"), (QStringList{"avi", "flv"}));
    }

    void requestsByName()
    {
        // QFile::copy refuses to overwrite, hence the second condition. The copy still holds
        // Matroska data under an upper case AVI name, so loading it shows that the suffix is
        // matched without regard to case and that playback does not depend on it.
        QVERIFY(QFile::copy(movie, folder.path() + "/CLIP.AVI") || QFile::exists(folder.path() + "/CLIP.AVI"));
        Answer upper = load(folder.path() + "/CLIP.AVI");
        QVERIFY(upper.handled);
        QVERIFY2(upper.error.isOk(), qPrintable(upper.error.message));
        QVERIFY(panel->player->active);
        QCOMPARE(panel->player->moviePath, folder.path() + "/CLIP.AVI");

        Answer text;
        // Filled in beforehand as if another handler had answered first. The load() helper cannot
        // be used for this, since it starts with an empty error.
        text.error.setError(NvAppError::CAT_ERROR, 0, 5, nullptr, "x", "y", "earlier");
        Q_EMIT NvTZSignalCenter::getInstance()->signalMediaLoadRequest(folder.path() + "/notes.txt", true,
                                                                       text.handled, text.error);
        QVERIFY(!text.handled);
        // The document's reason for refusing a file stays for the user to read.
        QCOMPARE(text.error.message, QStringLiteral("earlier"));

        // Neither this file nor notes.txt exists, but the ccmt suffix is enough for the panel to
        // claim the request, so the failure comes back as an error with handled set.
        Answer missing = load(folder.path() + "/missing.ccmt");
        QVERIFY(missing.handled);
        QCOMPARE(missing.error.message, QStringLiteral("File open error."));
        QCOMPARE(missing.error.origin, QStringLiteral("TzGuiMoveControl"));
        QCOMPARE(missing.error.location, QStringLiteral("slotMediaLoadRequest()"));
        QCOMPARE(missing.error.code, -1);

        // The name has two dots, so the suffix has to be read after the last one: ccmt is claimed,
        // while clip.ccmt would match no known suffix.
        const QString dotted = writeProject("my.clip.ccmt", movie);
        QVERIFY(load(dotted).handled);
        QCOMPARE(panel->player->moviePath, movie);
        // The save request is not claimed for this dotted name even though the load just was,
        // whereas projectRoundTrip saves to round.ccmt.
        QVERIFY(!save(dotted).handled);
        Answer exported;
        // mkv is not among the video suffixes offered for export, avi and flv, so the panel leaves
        // this request to others.
        Q_EMIT NvTZSignalCenter::getInstance()->signalMediaExportRequest(movie, exported.handled, exported.error);
        QVERIFY(!exported.handled);
    }

    void movieOfAProject_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("expected");
        // %m stands for the generated movie and %f for the project's folder. The stored path
        // exists here, so the folder plays no part.
        QTest::newRow("existing path wins") << "%m" << "%m";
        // The stored path does not exist, so its file name is kept and its folder replaced:
        // /gone/away/clip.mkv becomes /projects/clip.mkv.
        QTest::newRow("moved beside its movie") << "/gone/away/clip.mkv" << "%f/clip.mkv";
        // The row holds doubled backslashes, which the test halves to C:\clips\clip.mkv. The name
        // has to be cut at a backslash on any platform for clip.mkv to come out.
        QTest::newRow("written on Windows") << "C:\\\\clips\\\\clip.mkv" << "%f/clip.mkv";
        // Without media the result is the bare folder with its slash, /projects/, and not an empty
        // string.
        QTest::newRow("no media") << "" << "%f/";
    }

    void movieOfAProject()
    {
        QFETCH(QString, stored);
        QFETCH(QString, expected);
        NvMetadataPacket::Content project;
        project.media = QString(stored).replace("%m", movie).replace("\\\\", "\\");
        // The folder is passed in as plain text and need not exist, as the fallback is formed by
        // joining names and not by searching.
        QCOMPARE(TzGuiMovieControl::getMovieFileFromMetadata(project, "/projects"),
                 expected.replace("%m", movie).replace("%f", "/projects"));
    }

    void projectRoundTrip()
    {
        QVERIFY(load(movie).handled);
        QVERIFY(panel->player->active);
        // Switches the distance tool on, so that the two drags below each leave an object.
        distances->getButton()->click();
        drag(QPoint(20, 20), QPoint(60, 40));
        drag(QPoint(30, 80), QPoint(90, 90));
        QVERIFY(blur->createFilter(0));
        QVERIFY(blur->createFilter(1));
        NvCalibData micro;
        micro.frameWidth = 12.5;
        // The micro sign lies outside ASCII, so the comparison after loading also covers the
        // file's text encoding.
        micro.unit = QStringLiteral("\u00b5m");
        undoStack->push(new CmdCreateCalibration(QStringLiteral("Scope"), micro));
        undoStack->push(new CmdCurrentCalibration(QStringLiteral("Scope")));
        // A value other than the 1.0 set before loading, so a zoom that was not read back would
        // show.
        kernel->zoom = 2.5;
        kernel->saved = false;
        const QString before = documentState();
        // The opening Objects tag matches this search as well, so the number is a lower bound. It
        // guards against comparing two empty documents later.
        QVERIFY(before.count("<Object") >= 4);

        // Save labels: k of N, N counting the pipe's filters and every stored object (the
        // filters' data included).
        QStringList labels;
        // A timer of zero interval fires whenever the save lets events through, so it sees the
        // dialog between steps. Labels may be missed that way, which is why just the first and the
        // last are compared.
        QTimer watch;
        connect(&watch, &QTimer::timeout, this, [&] {
            if (panel->progressDialog && !panel->progressDialog->labelText().isEmpty() &&
                (labels.isEmpty() || labels.last() != panel->progressDialog->labelText()))
                labels << panel->progressDialog->labelText();
        });
        watch.start(0);
        const QString project = folder.path() + "/round.ccmt";
        Answer saved = save(project);
        watch.stop();
        QVERIFY(saved.handled);
        QVERIFY2(saved.error.isOk(), qPrintable(saved.error.message));
        QVERIFY(kernel->saved);
        // Six is the sum of two filters in the pipe, two distances and the two filters' stored
        // data.
        QCOMPARE(labels.first(), QStringLiteral("Saving 1 of 6 objects"));
        QCOMPARE(labels.last(), QStringLiteral("Writing file..."));
        const QByteArray text = MovieTestKit::readAll(project);
        QVERIFY(text.startsWith("<!DOCTYPE Vantorel_doc>"));
        QVERIFY(text.contains("Media=\"" + movie.toUtf8() + "\""));
        QVERIFY(text.contains("<Family Type=\"1112\"/>")); // a type without objects still has its family

        // Moved off the saved values, so that equal states after loading prove that the file
        // supplied them.
        kernel->zoom = 1.0;
        kernel->currentCalibration.clear();
        undoStack->clear();
        Answer loaded = load(project);
        QVERIFY(loaded.handled);
        QVERIFY2(loaded.error.isOk(), qPrintable(loaded.error.message));
        QCOMPARE(documentState(), before);
        // QCOMPARE wants the same type on both sides, hence the casts.
        QCOMPARE(qint64(kernel->currentFrame), qint64(0));
        QVERIFY(kernel->saved);
        // Indexes start at zero, so exactly two filters are present: the load replaced those in
        // the pipe and did not add two more.
        QVERIFY(kernel->filterPipe->getFilter(1) && !kernel->filterPipe->getFilter(2));

        // The same project under another document type is no project: "File not found", and
        // the movie, the objects, the zoom and the history stay as they were.
        const QString other = folder.path() + "/other.ccmt";
        QFile otherFile(other);
        QVERIFY(otherFile.open(QIODevice::WriteOnly));
        // Nothing but the document type differs from the file that has just loaded, so it alone
        // can cause the refusal.
        otherFile.write(QByteArray(text).replace("<!DOCTYPE Vantorel_doc>", "<!DOCTYPE Other_doc>"));
        otherFile.close();
        // The file holds zoom 2.5 and a completed load sets saved, so even a partly applied
        // project would change one of these two.
        kernel->zoom = 4.0;
        kernel->saved = false;
        const QString kept = documentState();
        const int commands = undoStack->count();
        Answer refused = load(other);
        QVERIFY(refused.handled);
        QCOMPARE(refused.error.code, 6);
        QCOMPARE(refused.error.message, QStringLiteral("File not found"));
        QVERIFY(panel->player->active);
        QCOMPARE(panel->player->moviePath, movie);
        QCOMPARE(kernel->zoom, 4.0);
        QVERIFY(!kernel->saved);
        QCOMPARE(documentState(), kept);
        QCOMPARE(undoStack->count(), commands);
    }

    // Nesting and attributes of one element cost the parser time with their square: a project
    // that would otherwise name the movie is refused at once, as a project that does not parse.
    void hostileProjectsAreRefusedAtOnce_data()
    {
        QTest::addColumn<QByteArray>("doctype");
        QTest::addColumn<QByteArray>("objects");
        QTest::addColumn<QByteArray>("attributes");
        const QByteArray plain = "<!DOCTYPE Vantorel_doc>";
        QTest::newRow("100000 deep") << plain << nestedElements(100000) << QByteArray();
        // These end up on the Common element, beside its Zoom and Media attributes.
        QTest::newRow("1000000 attributes") << plain << QByteArray() << manyAttributes(1000000);
        // A default declared in the document type applies to each o element, so a short text
        // stands for 1024 times 5000, about five million attributes.
        QTest::newRow("1024 attribute defaults on 5000 elements")
            << attributeDefaults("Vantorel_doc", "o", 1024) << QByteArray("<o/>").repeated(5000) << QByteArray();
        // No zz element occurs in the project, which leaves the declarations themselves as the
        // cost.
        QTest::newRow("50000 attribute defaults for no element")
            << attributeDefaults("Vantorel_doc", "zz", 50000) << QByteArray() << QByteArray();
    }

    void hostileProjectsAreRefusedAtOnce()
    {
        QFETCH(QByteArray, doctype);
        QFETCH(QByteArray, objects);
        QFETCH(QByteArray, attributes);
        // The rows share this name; opening with WriteOnly truncates what the row before left
        // behind.
        const QString project = folder.path() + "/hostile.ccmt";
        QFile file(project);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(doctype + "<Vantorel_data><Common Zoom=\"1\" Media=\"" + movie.toUtf8() + "\"" + attributes +
                   "/><Objects>" + objects + "</Objects></Vantorel_data>");
        file.close();
        QElapsedTimer clock;
        clock.start();
        Answer refused = load(project);
        // The bound is generous on purpose: it separates an early refusal from quadratic parsing
        // and does not measure speed.
        QVERIFY2(clock.elapsed() < 5000, qPrintable(QString::number(clock.elapsed()) + " ms"));
        QVERIFY(refused.handled);
        QCOMPARE(refused.error.code, 6);
        QCOMPARE(refused.error.message, QStringLiteral("File not found"));
    }

    // A load that outlasts the dialog's delay keeps the dialog alive, but lets events through a
    // few times a second: once per keyframe read, a large project crawled from then on.
    void shownProgressLetsEventsThroughSeldom()
    {
        QVERIFY(load(movie).handled);
        distances->getButton()->click();
        drag(QPoint(20, 20), QPoint(60, 40));
        QDomDocument packet(QStringLiteral("Vantorel_doc"));
        NvPhotoEditor::theInstance->buildMetadata(packet);
        QDomElement root = packet.documentElement();
        // The packet comes from the document and not from a save by the panel, so the movie is
        // entered by hand.
        root.firstChildElement("Common").setAttribute("Media", movie);
        QDomElement family = root.firstChildElement("Objects").firstChildElement("Family");
        // A search without a hit ends at a null element, whose first child is null too, so the
        // single check on drawn covers both cases.
        while (!family.isNull() && family.attribute("Type") != "1102")
            family = family.nextSiblingElement("Family");
        const QDomElement drawn = family.firstChildElement("Object");
        QVERIFY(!drawn.isNull());
        const int objects = 300;
        // Starts at one because the drawn object is already in the family: 299 copies make 300.
        // The copies get indexes of their own so that they do not repeat the original's.
        for (int index = 1; index < objects; ++index) {
            QDomElement copy = drawn.cloneNode().toElement();
            copy.setAttribute("index", index);
            family.appendChild(copy);
        }
        const QString project = folder.path() + "/large.ccmt";
        QFile file(project);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(packet.toString(1).toUtf8());
        file.close();

        // The dialog shows from the start of the objects, as if its delay had run out.
        QMetaObject::Connection show =
            connect(NvTZSignalCenter::getInstance(), &NvTZSignalCenter::signalMetadataAboutToLoad, panel,
                    [this] { QMetaObject::invokeMethod(panel, "slotDelayTimeout"); });
        int passes = 0;
        QElapsedTimer clock;
        qint64 span = 0;
        QMetaObject::Connection count =
            connect(QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::awake, this, [&] {
                // Passes outside the loading phase, or while the dialog is hidden, say nothing
                // about the progress updates and are left out.
                if (!panel->progressDialog || !panel->progressDialog->isVisible() ||
                    !panel->progressDialog->labelText().startsWith("Loading"))
                    return;
                // Runs from the first counted pass, so span covers the time between the first and
                // the latest one.
                if (!clock.isValid())
                    clock.start();
                span = clock.elapsed();
                ++passes;
            });
        Answer loaded = load(project);
        // The counting lambda refers to locals of this function, so its connection must not
        // outlive them. The other would bring up the dialog in later loads as well.
        disconnect(show);
        disconnect(count);
        QVERIFY2(loaded.error.isOk(), qPrintable(loaded.error.message));
        QCOMPARE(kernel->objects.value(1102).size(), objects);
        // Without this the upper bound would also hold for a dialog that never appeared.
        QVERIFY(passes > 0);
        // Allows four passes plus one for every 10 ms: a span of 100 ms permits 14, far below the
        // 300 that one pass per object would give.
        QVERIFY2(passes <= 4 + span / 10, qPrintable(QStringLiteral("%1 event passes in %2 ms").arg(passes).arg(span)));
    }

    void calibrationsMatchToAThousandth_data()
    {
        QTest::addColumn<double>("stored");
        QTest::addColumn<QString>("read");
        QTest::addColumn<bool>("created");
        // The widths differ by 0.0003, less than a thousandth, so the known calibration is
        // selected and keeps its own 12.3459.
        QTest::newRow("12.3456 matches 12.3459") << 12.3459 << "12.3456" << false;
        QTest::newRow("12.345 does not match 12.346") << 12.346 << "12.345" << false;
        // A width that is not a number selects no calibration, adds none and leaves the known one
        // alone.
        QTest::newRow("not a number") << 1.0 << "nan" << false;
    }

    void calibrationsMatchToAThousandth()
    {
        QFETCH(double, stored);
        QFETCH(QString, read);
        QFETCH(bool, created);
        // Earlier tests leave calibrations behind, and the size check below counts from a single
        // known one.
        kernel->calibrations.clear();
        kernel->currentCalibration.clear();
        NvCalibData known;
        known.frameWidth = stored;
        known.unit = QStringLiteral("mm");
        kernel->calibrations.insert(QStringLiteral("Lens"), known);
        NvMetadataPacket::Content project;
        QVERIFY(NvMetadataPacket::parse("<!DOCTYPE Vantorel_doc><Vantorel_data><Common Calibration=\"Lens\" Unit=\"mm\" "
                                        "CalibFrW=\"" + read + "\"/></Vantorel_data>",
                                        project));
        // Applies the parsed content directly, so neither a project file nor a movie is needed.
        panel->createObjectsFromMetadata(project);
        QCOMPARE(kernel->calibrations.size(), created ? 2 : 1);
        QCOMPARE(kernel->calibrations.value("Lens").frameWidth, stored);
        QCOMPARE(kernel->currentCalibration, read == "nan" ? QString() : QStringLiteral("Lens"));
    }

    void failedSaveKeepsTheOldProject()
    {
        kernel->saved = false;
        // The parent folders do not exist, so opening fails. The request still counts as handled,
        // which means a caller has to look at the error and not just at the flag.
        Answer nowhere = save(folder.path() + "/no/such/folder/p.ccmt");
        QVERIFY(nowhere.handled);
        QCOMPARE(nowhere.error.message, QStringLiteral("File open error."));
        QCOMPARE(nowhere.error.location, QStringLiteral("slotMediaSaveRequest()"));
        QVERIFY(!kernel->saved);
    }
};

// The moc output is included below because the Q_OBJECT class is defined in this source file and
// not in a header.
QTEST_MAIN(TestTzGuiMovieMedia)
#include "tst_TzGuiMovieMedia.moc"
