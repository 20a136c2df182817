#include <QFileInfo>
#include <QTest>
#include <QThread>

#include <atomic>

#include "NvTZSignalCenter.h"

namespace {

// A module that answers the request signals the way every receiver must: it adds its extensions
// under its description, and takes a file request only when nobody took it before and the
// extension is its own.
class Module : public QObject
{
    Q_OBJECT

public:
    Module(const QString& description, const QStringList& extensions, QStringList* journal)
        : description(description), extensions(extensions), journal(journal)
    {
        NvTZSignalCenter* center = NvTZSignalCenter::getInstance();
        connect(center, &NvTZSignalCenter::signalGetLoadExtensions, this, &Module::addExtensions);
        connect(center, &NvTZSignalCenter::signalMediaLoadRequest, this, &Module::load);
        connect(center, SIGNAL(signalFrameArrived(Int64)), this, SLOT(frameArrived(Int64)));
    }

    QList<Int64> frames;
    bool fail = false;

public Q_SLOTS:
    void addExtensions(QMap<QString, QStringList>& map) { map[description] += extensions; }

    void load(const QString& name, bool, bool& isHandled, NvAppError& error)
    {
        *journal << description;
        if (isHandled || !extensions.contains(QFileInfo(name).suffix().toLower()))
            return;
        isHandled = true;
        if (fail)
            error.setError(NvAppError::CAT_ERROR, 0, 0, nullptr, QStringLiteral("load()"), description,
                           QStringLiteral("Cannot read"));
    }

    void frameArrived(Int64 frame) { frames << frame; }

private:
    QString description;
    QStringList extensions;
    QStringList* journal;
};

} // namespace

class TestNvTZSignalCenter : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void oneHubUntilDestroyed()
    {
        NvTZSignalCenter* center = NvTZSignalCenter::getInstance();
        QCOMPARE(NvTZSignalCenter::getInstance(), center);
        QVERIFY(!center->parent());
        delete center;
        NvTZSignalCenter* next = NvTZSignalCenter::getInstance();
        QVERIFY(next);
        QCOMPARE(NvTZSignalCenter::getInstance(), next);
    }

    void signalsInDeclaredOrder()
    {
        const QMetaObject* meta = NvTZSignalCenter::getInstance()->metaObject();
        const int first = meta->methodOffset();
        QCOMPARE(meta->method(first).methodSignature(), QByteArray("signalMediaLoaded()"));
        QCOMPARE(meta->method(first + 29).methodSignature(), QByteArray("signalFrameArrived(Int64)"));
        QCOMPARE(meta->method(first + 38).methodSignature(),
                 QByteArray("signalCurrentResChangedByCamera(QSize,QSize)"));
        QCOMPARE(meta->methodCount() - first, 39);
    }

    void extensionsConcatenateInConnectionOrder()
    {
        QStringList journal;
        Module images(QStringLiteral("Images"), {"png", "jpg"}, &journal);
        Module more(QStringLiteral("Images"), {"tif"}, &journal);
        Module movies(QStringLiteral("Movies"), {"avi"}, &journal);
        QMap<QString, QStringList> map;
        Q_EMIT NvTZSignalCenter::getInstance()->signalGetLoadExtensions(map);
        QCOMPARE(map.size(), 2);
        QCOMPARE(map[QStringLiteral("Images")], (QStringList{"png", "jpg", "tif"}));
        QCOMPARE(map[QStringLiteral("Movies")], QStringList{"avi"});
    }

    void loadRequestTakenByFirstHandler_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<bool>("documentFails");
        QTest::addColumn<bool>("handled");
        QTest::addColumn<bool>("errorFilled");

        QTest::newRow("nobody handles it") << "a.xyz" << false << false << false;
        QTest::newRow("document") << "a.PNG" << false << true << false;
        QTest::newRow("document fails") << "a.png" << true << true << true;
        QTest::newRow("movie module") << "a.avi" << false << true << false;
    }

    void loadRequestTakenByFirstHandler()
    {
        QFETCH(QString, file);
        QFETCH(bool, documentFails);
        QFETCH(bool, handled);
        QFETCH(bool, errorFilled);

        QStringList journal;
        Module document(QStringLiteral("Document"), {"png", "avi"}, &journal);
        Module movies(QStringLiteral("Movies"), {"avi"}, &journal);
        document.fail = documentFails;
        bool isHandled = false;
        NvAppError error;
        Q_EMIT NvTZSignalCenter::getInstance()->signalMediaLoadRequest(file, true, isHandled, error);
        QCOMPARE(isHandled, handled);
        QCOMPARE(error.isOk(), !errorFilled);
        // Both receivers ran, in connection order; the later one left the handled request alone.
        QCOMPARE(journal, (QStringList{"Document", "Movies"}));
    }

    // Frame numbers beyond 32 bits reach slots connected by name, also across threads.
    void frameNumbersAsInt64()
    {
        QStringList journal;
        Module receiver(QStringLiteral("Frames"), {}, &journal);
        NvTZSignalCenter* center = NvTZSignalCenter::getInstance();
        Q_EMIT center->signalFrameArrived(Int64(0x123456789LL));
        QCOMPARE(receiver.frames, QList<Int64>{0x123456789LL});

        QThread worker;
        // QThread::wait orders the thread's end through locks that ThreadSanitizer cannot see: the
        // thread's last act sets this flag, and reading it orders the thread's work before ours.
        std::atomic<bool> ended(false);
        connect(&worker, &QThread::finished, [&ended] { ended.store(true, std::memory_order_release); });
        Module remote(QStringLiteral("Remote"), {}, &journal);
        remote.moveToThread(&worker);
        // Queued before the thread starts, so that the start orders the event's arguments, written
        // inside QtCore, before their use for ThreadSanitizer, which does not see the queue's lock.
        Q_EMIT center->signalFrameArrived(Int64(-7));
        worker.start();
        // A blocking call queued behind the frame returns once the frame was delivered.
        QMetaObject::invokeMethod(
            &remote, [] {}, Qt::BlockingQueuedConnection);
        worker.quit();
        worker.wait();
        QVERIFY(ended.load(std::memory_order_acquire));
        QCOMPARE(remote.frames, QList<Int64>{-7});
    }

    void newMediumAnnouncement()
    {
        NvTZSignalCenter* center = NvTZSignalCenter::getInstance();
        const auto connection =
            connect(center, &NvTZSignalCenter::signalNewMediaReady, this, [](const NvMediaInfo& info, bool& cleanedUp) {
                cleanedUp = info.formatCode >= 50 && info.formatCode < 100;
            });
        NvMediaInfo movie;
        movie.setFileFormat(QStringLiteral("mkv"));
        bool cleanedUp = false;
        Q_EMIT center->signalNewMediaReady(movie, cleanedUp);
        QVERIFY(cleanedUp);
        disconnect(connection);
    }
};

QTEST_GUILESS_MAIN(TestNvTZSignalCenter)
#include "tst_NvTZSignalCenter.moc"
