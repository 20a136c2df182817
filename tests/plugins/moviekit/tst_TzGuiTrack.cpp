/*
 * Checks the tracking options window by itself: its starting values, how its check boxes change
 * height and enabled state, and the signal it sends when shown or hidden. Each test builds its own
 * window, so no state is shared.
 */
#include <QSignalSpy>
#include <QTest>

#include "TzGuiTrack.h"

// The tracking options window through its controls.
class TestTzGuiTrack : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void formAndSizes()
    {
        TzGuiTrack track(nullptr, "Tracking widget");
        QCOMPARE(track.objectName(), QStringLiteral("Tracking widget"));
        QCOMPARE(track.windowTitle(), QStringLiteral("Tracking"));
        QCOMPARE(track.theCBMethod->count(), 3);
        QCOMPARE(track.theCBMethod->currentIndex(), 2);
        QCOMPARE(track.theCBMethod->itemText(0), QStringLiteral("Square difference"));
        QCOMPARE(track.theSBSensitivity->value(), 50);
        QCOMPARE(track.theSBTrackFrames->maximum(), 65536);
        QCOMPARE(track.height(), 140);

        // The window already starts at 140, so unchecking changes nothing; checking adds 130 for a
        // height of 270.
        track.theGBCheck->setChecked(false);
        QCOMPARE(track.height(), 140);
        track.theGBCheck->setChecked(true);
        QCOMPARE(track.height(), 270);

        track.theChBTrackOnly->setChecked(true);
        QVERIFY(track.theSBTrackFrames->isEnabled());
        track.theChBTrackOnly->setChecked(false);
        QVERIFY(!track.theSBTrackFrames->isEnabled());

        // A picture is kept just when this variable names a folder; no check depends on it.
        const QString keep = qEnvironmentVariable("CORVANTA_SCREENSHOTS");
        if (!keep.isEmpty())
            track.grab().save(keep + "/tracking-widget.png");

        // New texts must not append to the old entries, which would give six, nor lose the
        // selection.
        QEvent change(QEvent::LanguageChange);
        QCoreApplication::sendEvent(&track, &change);
        QCOMPARE(track.theCBMethod->count(), 3);
        QCOMPARE(track.theCBMethod->currentIndex(), 2);
    }

    void showingIsAnnounced()
    {
        TzGuiTrack track;
        QSignalSpy shown(&track, &TzGuiTrack::signalShow);
        track.show();
        track.hide();
        track.show();
        track.close();
        // Closing a visible window hides it, so it is announced as the fourth change.
        QCOMPARE(shown.size(), 4);
        QCOMPARE(shown.at(0).at(0).toBool(), true);
        QCOMPARE(shown.at(1).at(0).toBool(), false);
        QCOMPARE(shown.at(3).at(0).toBool(), false);
    }
};

QTEST_MAIN(TestTzGuiTrack)
#include "tst_TzGuiTrack.moc"
