#include <QTest>
class tst_TzPreviewMaker : public QObject { Q_OBJECT };
QTEST_MAIN(tst_TzPreviewMaker)
#include "tst_TzPreviewMaker.moc"
