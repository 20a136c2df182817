#include <QTest>
class tst_TzFocusStack : public QObject { Q_OBJECT };
QTEST_MAIN(tst_TzFocusStack)
#include "tst_TzFocusStack.moc"
