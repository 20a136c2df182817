/*
 * Drives the colour button as a user would and checks its current colour, its list of colours and
 * its change signal. The tests that need the popup show the button first, open the grid through
 * openPopup() and then click a colour cell or the button leading to the colour dialog. That dialog
 * is modal and blocks the click that opens it, so a timer started beforehand has to answer it.
 */
#include <QApplication>
#include <QColorDialog>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include "ModalAnswerer.h"
#include "QtColorPicker.h"

// The colour button of the colour panels: its current colour, the popup grid of colours and the
// colour dialog behind "More...".
class tst_QtColorPicker : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void currentColourAnnouncesChangesOnly();
    void standardColoursOnceEach();
    void popupChoosesColour();
    void moreOpensTheDialog_data();
    void moreOpensTheDialog();

private:
    // Clicks the button, then searches the top-level widgets for a visible popup whose parent is
    // this picker. It does not wait, so the popup has to be open when the click returns; otherwise
    // the result is null.
    static QWidget* openPopup(QtColorPicker& picker)
    {
        QTest::mouseClick(&picker, Qt::LeftButton);
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (widget->isVisible() && widget->windowType() == Qt::Popup && widget->parentWidget() == &picker)
                return widget;
        }
        return nullptr;
    }
};

void tst_QtColorPicker::currentColourAnnouncesChangesOnly()
{
    QtColorPicker picker;
    QSignalSpy changed(&picker, &QtColorPicker::colorChanged);
    QCOMPARE(picker.currentColor(), QColor(Qt::black));

    picker.setCurrentColor(QColor(10, 20, 30));
    picker.setCurrentColor(QColor(10, 20, 30));
    picker.setCurrentColor(QColor());

    // One signal for three calls: repeating the same colour and passing an invalid one are both
    // ignored, and the invalid one does not replace the current colour.
    QCOMPARE(changed.count(), 1);
    QCOMPARE(changed.at(0).at(0).value<QColor>(), QColor(10, 20, 30));
    QCOMPARE(picker.currentColor(), QColor(10, 20, 30));
}

void tst_QtColorPicker::standardColoursOnceEach()
{
    QtColorPicker picker;
    picker.setStandardColors();
    picker.setStandardColors();
    picker.insertColor(QColor(Qt::red), QStringLiteral("again"));
    picker.insertColor(QColor());

    // The second standard set, the red under another name and the invalid colour add nothing.
    QCOMPARE(picker.colorCount(), 17);
    QCOMPARE(picker.color(0), QColor(Qt::black));
    QCOMPARE(picker.color(1), QColor(Qt::white));
    // The valid indexes are 0 to 16; past the end an invalid colour comes back.
    QCOMPARE(picker.color(17), QColor());
}

void tst_QtColorPicker::popupChoosesColour()
{
    QtColorPicker picker;
    picker.setStandardColors();
    picker.show();
    QVERIFY(QTest::qWaitForWindowExposed(&picker));
    QSignalSpy changed(&picker, &QtColorPicker::colorChanged);

    QWidget* popup = openPopup(picker);
    QVERIFY(popup);
    const QList<QToolButton*> cells = popup->findChildren<QToolButton*>();
    // One tool button per colour. The button for the dialog is a QPushButton and is not counted
    // here.
    QCOMPARE(cells.size(), 17);
    // The current colour is marked.
    QVERIFY(cells.at(0)->isChecked());
    // Cells follow the order of the colour list, and the third standard colour is red.
    QTest::mouseClick(cells.at(2), Qt::LeftButton);

    QCOMPARE(changed.count(), 1);
    QCOMPARE(picker.currentColor(), QColor(Qt::red));
    // The popup may close a little after the click, so this polls for up to 30 seconds.
    QTRY_VERIFY_WITH_TIMEOUT(!popup || !popup->isVisible(), 30000);
}

void tst_QtColorPicker::moreOpensTheDialog_data()
{
    QTest::addColumn<bool>("accept");
    QTest::newRow("chosen") << true;
    QTest::newRow("cancelled") << false;
}

void tst_QtColorPicker::moreOpensTheDialog()
{
    QFETCH(bool, accept);
    QtColorPicker picker;
    picker.setStandardColors();
    picker.show();
    QVERIFY(QTest::qWaitForWindowExposed(&picker));
    QWidget* popup = openPopup(picker);
    QVERIFY(popup);
    auto* more = popup->findChild<QPushButton*>();
    QVERIFY(more);
    QTimer answer;
    // Runs inside the dialog's own event loop, while the click on "More..." below is still
    // waiting.
    connect(&answer, &QTimer::timeout, this, [&answer, accept] {
        auto* dialog = qobject_cast<QColorDialog*>(QApplication::activeModalWidget());
        // The timer may fire before the dialog is up; it then keeps running and tries again 5 ms
        // later.
        if (!dialog)
            return;
        answer.stop();
        // Set in the cancelled case too, so that rejecting has a changed colour to discard.
        dialog->setCurrentColor(QColor(12, 34, 56));
        if (accept)
            dialog->accept();
        else
            dialog->reject();
    });
    answer.start(5);
    // Refuses the dialog should the answer above miss it.
    ModalAnswerer fallback;

    QTest::mouseClick(more, Qt::LeftButton);

    QCOMPARE(picker.currentColor(), accept ? QColor(12, 34, 56) : QColor(Qt::black));
    // A chosen colour that is not yet in the list is added to it, 17 + 1 = 18; cancelling leaves
    // the list and the current black alone.
    QCOMPARE(picker.colorCount(), accept ? 18 : 17);
}

QTEST_MAIN(tst_QtColorPicker)
#include "tst_QtColorPicker.moc"
