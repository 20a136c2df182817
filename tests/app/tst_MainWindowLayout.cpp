// The main window as a user sees it, with every plug-in of the build loaded from the plug-in
// folders beside the program: the rulers meet the image, a new image opens fitted with the filter
// preview on or off, and no visible control of the window, its docks, its panels or the plug-ins'
// windows is squeezed below what it needs to show, and no table header cuts its labels. Runs from
// the build's bin folder, on the offscreen platform and on a real X server, whose fonts measure
// differently.

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QDialog>
#include <QDockWidget>
#include <QGraphicsScene>
#include <QGroupBox>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QLayout>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTextDocument>
#include <QTimer>
#include <QToolBox>
#include <QToolButton>

#include <functional>

#include "NvCvEditor.h"
#include "NvCvManipulator.h"
#include "NvCvObject.h"
#include "NvFilterManipulator.h"
#include "NvImage.h"
#include "NvImageFilter.h"
#include "NvImageFilterPipe.h"
#include "NvStartup.h"
#include "NvTZKernelData.h"
#include "QtwRuler.h"
#include "ScriptedPrompt.h"
#include "TzGuiDeviceControler.h"
#include "TzGuiFilterPipe.h"
#include "TzGuiFilterPipeCtrl.h"
#include "TzGuiImageFilter.h"
#include "TzGuiMainWindow.h"

namespace {

// The window's geometry at the first start, and a larger window.
const QRect FIRST_START(350, 64, 675, 606);
const QRect LARGE(40, 30, 1600, 1000);

// The view starts its rulers this far before its viewport, and a ruler draws its 0 this far after
// its minimum value (its default offset).
const int RULER_LEAD = 20;

// A small grey photograph and a large colour one, from Debian packages.
const char* const COINS = "/usr/lib/python3/dist-packages/skimage/data/coins.png";
const char* const PHOTOGRAPH = "/usr/share/digikam/about/images/body-background.jpg";

// The width or height that a widget cannot do without. Buttons and labels need their hint whatever
// their minimum says, or their text is cut (a push button: room for its text); other widgets may be
// given a smaller minimum by their owner, and a size policy that ignores the hint lets the layout go
// below it.
QSize needed(const QWidget* widget)
{
    const QSize hint = widget->minimumSizeHint();
    const bool hasText = (qobject_cast<const QAbstractButton*>(widget) &&
                          !static_cast<const QAbstractButton*>(widget)->text().isEmpty()) ||
                         (qobject_cast<const QLabel*>(widget) && !static_cast<const QLabel*>(widget)->text().isEmpty());
    if (const auto* push = qobject_cast<const QPushButton*>(widget); push && !push->text().isEmpty()) {
        // The style's hint gives every push button a least width for looks; the text must fit the
        // contents rectangle. Mnemonic marks are not drawn.
        QStyleOptionButton option;
        option.initFrom(push);
        option.rect = QRect(QPoint(0, 0), push->size());
        const QRect contents = push->style()->subElementRect(QStyle::SE_PushButtonContents, &option, push);
        const int text = push->fontMetrics().horizontalAdvance(QString(push->text()).remove(QLatin1Char('&')));
        return QSize(push->width() - contents.width() + text, hint.height());
    }
    if (hasText) {
        QSize need = hint;
        if (const auto* label = qobject_cast<const QLabel*>(widget); label && label->wordWrap())
            need = QSize(hint.width(), label->heightForWidth(label->width()));
        return need;
    }
    const QSizePolicy policy = widget->sizePolicy();
    QSize need = widget->minimumSize();
    if (need.width() == 0 && !(policy.horizontalPolicy() & QSizePolicy::IgnoreFlag))
        need.setWidth(hint.width());
    if (need.height() == 0 && !(policy.verticalPolicy() & QSizePolicy::IgnoreFlag))
        need.setHeight(hint.height());
    return need;
}

// Every visible widget of `top` (itself included) that is smaller than it needs, as
// "class name: size < needed". Qt's own parts of composite widgets (scroll-area viewports and bars,
// dock title buttons, tool bar handles, item view headers) are sized by their owners, not by
// layouts, and are skipped.
QStringList squeezed(QWidget* top)
{
    QStringList found;
    QList<QWidget*> widgets = top->findChildren<QWidget*>();
    widgets.prepend(top);
    for (QWidget* widget : widgets) {
        if (!widget->isVisible() || widget->objectName().startsWith(QLatin1String("qt_")) ||
            qobject_cast<QHeaderView*>(widget))
            continue;
        if (widget->parentWidget() && widget->parentWidget()->objectName().startsWith(QLatin1String("qt_")))
            continue;
        const QSize need = needed(widget);
        if (widget->width() >= need.width() && widget->height() >= need.height())
            continue;
        QString text;
        if (const auto* button = qobject_cast<const QAbstractButton*>(widget))
            text = button->text();
        else if (const auto* label = qobject_cast<const QLabel*>(widget))
            text = label->text();
        found << QStringLiteral("%1 %2 \"%3\" in %4: %5x%6 < %7x%8")
                     .arg(QString::fromLatin1(widget->metaObject()->className()), widget->objectName(),
                          text.simplified(), widget->window()->objectName())
                     .arg(widget->width())
                     .arg(widget->height())
                     .arg(need.width())
                     .arg(need.height());
    }
    return found;
}

// The nearest of `widget` and its parents that has a name of ours.
QString namedOwner(const QWidget* widget)
{
    while (widget && (widget->objectName().isEmpty() || widget->objectName().startsWith(QLatin1String("qt_"))))
        widget = widget->parentWidget();
    return widget ? widget->objectName() : QString();
}

// Every section of a visible item-view header of `top` that is too small for its label, along the
// header (a column narrower than its title) or across it (a row header narrower than its labels).
QStringList cutHeaders(QWidget* top)
{
    QStringList found;
    for (QHeaderView* header : top->findChildren<QHeaderView*>()) {
        if (!header->isVisible())
            continue;
        const bool horizontal = header->orientation() == Qt::Horizontal;
        const int across = horizontal ? header->height() : header->width();
        const QSize thick = header->sizeHint();
        if (across < (horizontal ? thick.height() : thick.width()))
            found << QStringLiteral("%1 header of %2 in %3: %4 across < %5")
                         .arg(horizontal ? QStringLiteral("column") : QStringLiteral("row"), namedOwner(header),
                              header->window()->objectName())
                         .arg(across)
                         .arg(horizontal ? thick.height() : thick.width());
        for (int section = 0; section < header->count(); ++section) {
            if (header->isSectionHidden(section))
                continue;
            const int need = header->sectionSizeHint(section);
            if (header->sectionSize(section) >= need)
                continue;
            found << QStringLiteral("header section \"%1\" of %2 in %3: %4 < %5")
                         .arg(header->model()->headerData(section, header->orientation()).toString(),
                              namedOwner(header), header->window()->objectName())
                         .arg(header->sectionSize(section))
                         .arg(need);
        }
    }
    return found;
}

// What `top` squeezes or cuts: its widgets and its headers, on every page of its tab widgets.
QStringList cutOrSqueezed(QWidget* top)
{
    QStringList found = squeezed(top) + cutHeaders(top);
    for (QTabWidget* tabs : top->findChildren<QTabWidget*>()) {
        if (!tabs->isVisible())
            continue;
        const int shown = tabs->currentIndex();
        for (int page = 0; page < tabs->count(); ++page) {
            tabs->setCurrentIndex(page);
            QTest::qWait(20);
            found << squeezed(tabs) << cutHeaders(tabs);
        }
        tabs->setCurrentIndex(shown);
    }
    return found;
}

// The position along `ruler` (global) where its scale reads 0.
int rulerZero(const QtwRuler* ruler)
{
    const int along = ruler->minValue() + RULER_LEAD;
    return ruler->getDir() == Qt::Horizontal ? ruler->mapToGlobal(QPoint(along, 0)).x()
                                             : ruler->mapToGlobal(QPoint(0, along)).y();
}

// What the scale of `ruler` reads at its far end. It counts from 0 at RULER_LEAD past its minimum
// up to its maximum less its thickness (the view leaves its length fixed at 0), one mark every
// pixelPerMark screen pixels, each mark worth 1 / scale.
double farEndReading(const QtwRuler* ruler)
{
    const int thickness = ruler->getDir() == Qt::Horizontal ? ruler->height() : ruler->width();
    const double along = ruler->maxValue() - thickness - (ruler->minValue() + RULER_LEAD);
    return along / ruler->pixelPerMark() / ruler->getScale();
}

// Waits for the next popup menu and follows `path` through it: the first entry, then in its
// submenu's popup the next, and so on; closes a menu that lacks the entry.
void chooseFromPopup(const QStringList& path)
{
    auto* timer = new QTimer;
    timer->setInterval(5);
    QObject::connect(timer, &QTimer::timeout, [timer, path]() {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!menu || !menu->isVisible())
            return;
        timer->stop();
        timer->deleteLater();
        QAction* chosen = nullptr;
        for (QAction* action : menu->actions()) {
            if (action->text() == path.first() || (action->menu() && action->menu()->title() == path.first()))
                chosen = action;
        }
        if (!chosen || !chosen->isEnabled()) {
            menu->close();
            return;
        }
        menu->setActiveAction(chosen);
        if (chosen->menu()) {
            chooseFromPopup(path.mid(1));
            QTest::keyClick(menu, Qt::Key_Right);
        } else {
            QTest::keyClick(menu, Qt::Key_Return);
        }
    });
    timer->start();
}

// Runs `open`; a modal dialog it brings up is walked and closed as soon as it is up. False when no
// modal dialog came.
bool walkModal(const std::function<void()>& open, QStringList& found)
{
    bool seen = false;
    QTimer watch;
    watch.setInterval(10);
    QObject::connect(&watch, &QTimer::timeout, [&]() {
        auto* modal = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (!modal || !modal->isVisible())
            return;
        seen = true;
        found << cutOrSqueezed(modal);
        modal->reject();
    });
    watch.start();
    open();
    watch.stop();
    return seen;
}
} // namespace

class TestMainWindowLayout : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void rulersStartAtTheImage_data();
    void rulersStartAtTheImage();
    void controlsKeepWhatTheyNeed_data();
    void controlsKeepWhatTheyNeed();
    void newImagesOpenFitted_data();
    void newImagesOpenFitted();
    void cleanup();

private:
    void setGeometry(const QRect& geometry);
    void loadImage(const QSize& size);
    void loadFile(const QString& path);
    void appendFilter(const QString& name);
    void checkFitted(const QSize& image);
    void fillPipe(int filters);
    QStringList walkPluginWindows();
    QStringList walkLabelProperties();

    TzGuiMainWindow* window = nullptr;
    QTemporaryDir dir;
};

void TestMainWindowLayout::initTestCase()
{
    QSettings(QSettings::UserScope, "Vantorel Software", "Vantorel").clear();
    window = new TzGuiMainWindow(nullptr, nullptr, nullptr, Qt::Window);
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window));
}

void TestMainWindowLayout::cleanupTestCase()
{
    delete window;
}

void TestMainWindowLayout::cleanup()
{
    if (!window->theFilterPipeCtrl->theRBPreviewOff->isChecked())
        QTest::mouseClick(window->theFilterPipeCtrl->theRBPreviewOff, Qt::LeftButton);
    NvTZKernelData* kernel = NvTZKernelData::getInstance();
    QToolBox* pipe = window->theFilterPipeCtrl->theTBFilters;
    while (NvImageFilter* filter = kernel->filterPipe->getFilter(0))
        kernel->getFilterManipulator(filter->rtti())->removeFilter(qobject_cast<TzGuiImageFilter*>(pipe->widget(0)));
}

void TestMainWindowLayout::setGeometry(const QRect& geometry)
{
    window->setGeometry(geometry);
    QTest::qWait(50);
}

void TestMainWindowLayout::loadImage(const QSize& size)
{
    const QString path = dir.filePath(QStringLiteral("%1x%2.png").arg(size.width()).arg(size.height()));
    if (!QFile::exists(path)) {
        QImage picture(size, QImage::Format_RGB888);
        picture.fill(QColor(90, 140, 60));
        QVERIFY(picture.save(path));
    }
    loadFile(path);
    QCOMPARE(NvTZKernelData::getInstance()->getCurrentImageSize(), size);
}

void TestMainWindowLayout::loadFile(const QString& path)
{
    NvTZKernelData::getInstance()->saved = true;
    ScriptedPrompt prompt;
    prompt.answerFile(path);
    window->theLoadPhotoAction->trigger();
}

// Through the pipe panel's context menu, as a user appends a filter.
void TestMainWindowLayout::appendFilter(const QString& name)
{
    TzGuiFilterPipe* pipe = window->theFilterPipeCtrl->theTBFilters;
    const int pages = pipe->count();
    chooseFromPopup({QStringLiteral("Filter append"), name});
    const QPoint at = pipe->rect().center();
    QContextMenuEvent event(QContextMenuEvent::Mouse, at, pipe->mapToGlobal(at));
    QApplication::sendEvent(pipe, &event);
    QTRY_COMPARE_WITH_TIMEOUT(pipe->count(), pages + 1, 30000);
}

// The view shows the whole of `image` at the scale Fit gives it, and the horizontal ruler runs over
// the image's width: when the load returns, once the pipe has delivered the image's frame, and after
// Fit.
void TestMainWindowLayout::checkFitted(const QSize& image)
{
    NvTZKernelData* kernel = NvTZKernelData::getInstance();
    NvCvEditor* view = window->cvEditor();
    QCOMPARE(kernel->getCurrentImageSize(), image);
    struct Seen
    {
        double scale;
        double reading;
    };
    const auto look = [&]() {
        const double scale = view->transform().m11();
        return Seen{scale, farEndReading(window->theRulHoriz)};
    };
    const Seen loaded = look();
    QTRY_VERIFY_WITH_TIMEOUT(kernel->filterPipe->framesInProgress() == 0 &&
                                 kernel->imageSegmented->width == image.width() &&
                                 kernel->imageSegmented->height == image.height(),
                             60000);
    const Seen processed = look();
    window->theTbFit->click();
    const Seen fitted = look();
    QCOMPARE(view->getCanvas()->sceneRect(), QRectF(QPointF(0, 0), QSizeF(image)));
    QCOMPARE(loaded.scale, fitted.scale);
    QCOMPARE(processed.scale, fitted.scale);
    // Within a screen pixel: the viewport is a whole number of them wide.
    const double pixel = 1.0 / fitted.scale;
    for (const Seen& seen : {loaded, processed, fitted})
        QVERIFY2(qAbs(seen.reading - image.width()) <= pixel,
                 qPrintable(
                     QStringLiteral("the ruler ends at %1 for an image %2 wide").arg(seen.reading).arg(image.width())));
}

void TestMainWindowLayout::newImagesOpenFitted_data()
{
    QTest::addColumn<int>("style");
    QTest::addColumn<QStringList>("filters");
    const QStringList blur{QStringLiteral("Blur + Enhance")};
    QTest::newRow("preview off") << 0 << blur;
    QTest::newRow("preview on") << 1 << blur;
    QTest::newRow("preview on, three filters")
        << 1 << (blur + QStringList{QStringLiteral("Dilation and Erosion"), QStringLiteral("Opening and Closing")});
    QTest::newRow("overlay") << 2 << blur;
}

void TestMainWindowLayout::newImagesOpenFitted()
{
    QFETCH(int, style);
    QFETCH(QStringList, filters);
    setGeometry(FIRST_START);
    window->theImageProcessingDock->show();
    window->theImageProcessingDock->raise();
    const QSize coins(384, 303);
    const QSize photograph(4032, 3024);

    loadFile(COINS);
    checkFitted(coins);
    if (QTest::currentTestFailed())
        return;
    for (const QString& filter : filters)
        appendFilter(filter);
    // Enhance, on the blur page.
    TzGuiFilterPipe* pipe = window->theFilterPipeCtrl->theTBFilters;
    auto* enhance = pipe->widget(0)->findChild<QCheckBox*>(QStringLiteral("theChbMaxFilter"));
    QVERIFY(enhance);
    pipe->setCurrentIndex(0);
    QTest::mouseClick(enhance, Qt::LeftButton);
    QTRY_VERIFY(enhance->isChecked());
    TzGuiFilterPipeCtrl* panel = window->theFilterPipeCtrl;
    QRadioButton* preview = style == 1   ? panel->theRBPreviewOn
                            : style == 2 ? panel->theRBPreviewOvr
                                         : panel->theRBPreviewOff;
    QTest::mouseClick(preview, Qt::LeftButton);
    QCOMPARE(int(NvTZKernelData::getInstance()->previewStyle), style);

    for (const QSize& image : {photograph, coins, photograph}) {
        loadFile(image == coins ? COINS : PHOTOGRAPH);
        checkFitted(image);
        if (QTest::currentTestFailed())
            return;
    }

    // Coins at once after the photograph, whose frame is still in the pipe: the canvas never takes
    // the photograph's size again.
    QList<QSizeF> sizes;
    QObject watch;
    connect(window->cvEditor()->getCanvas(), &QGraphicsScene::sceneRectChanged, &watch,
            [&sizes](const QRectF& rect) { sizes << rect.size(); });
    loadFile(PHOTOGRAPH);
    sizes.clear();
    loadFile(COINS);
    checkFitted(coins);
    if (QTest::currentTestFailed())
        return;
    for (const QSizeF& size : std::as_const(sizes))
        QCOMPARE(size, QSizeF(coins));
}

void TestMainWindowLayout::rulersStartAtTheImage_data()
{
    QTest::addColumn<QRect>("geometry");
    QTest::addColumn<QSize>("image");
    QTest::addColumn<QString>("zoom");
    const QList<QPair<QString, QRect>> windows{{"first start", FIRST_START}, {"1250x950", QRect(20, 20, 1250, 950)}};
    const QList<QSize> images{{64, 48}, {320, 240}, {333, 251}, {512, 512}, {1000, 700}};
    for (const auto& [name, geometry] : windows)
        for (const QSize& image : images)
            for (const QString zoom : {"1:1", "in", "out", "fit"})
                QTest::addRow("%s, %dx%d, %s", qPrintable(name), image.width(), image.height(), qPrintable(zoom))
                    << geometry << image << zoom;
}

void TestMainWindowLayout::rulersStartAtTheImage()
{
    QFETCH(QRect, geometry);
    QFETCH(QSize, image);
    QFETCH(QString, zoom);
    setGeometry(geometry);
    loadImage(image);
    QToolButton* button = zoom == "1:1"   ? window->theTb11
                          : zoom == "in"  ? window->theTbShrink
                          : zoom == "out" ? window->theTbGrow
                                          : window->theTbFit;
    window->theTb11->click();
    if (button != window->theTb11)
        button->click();
    NvCvEditor* view = window->cvEditor();
    view->setContentsPos(0, 0);
    QTest::qWait(20);

    const QPoint corner = view->viewport()->mapToGlobal(view->mapFromScene(QPointF(0, 0)));
    QCOMPARE(rulerZero(window->theRulHoriz), corner.x());
    QCOMPARE(rulerZero(window->theRulVert), corner.y());
    // Both rulers touch the view: nothing lies between them and the image.
    QCOMPARE(window->theRulHoriz->mapToGlobal(QPoint(0, window->theRulHoriz->height())).y(), corner.y());
    QCOMPARE(window->theRulVert->mapToGlobal(QPoint(window->theRulVert->width(), 0)).x(), corner.x());
}

void TestMainWindowLayout::fillPipe(int filters)
{
    NvTZKernelData* kernel = NvTZKernelData::getInstance();
    QList<NvFilterManipulator*> tools = kernel->getFilterManipulatorList();
    QVERIFY(tools.size() >= filters);
    for (int i = 0; i < filters; ++i)
        QVERIFY(tools.at(i)->createFilter(i));
    QTRY_COMPARE_WITH_TIMEOUT(window->theFilterPipeCtrl->theTBFilters->count(), filters, 30000);
}

QStringList TestMainWindowLayout::walkPluginWindows()
{
    QStringList found;
    QMenu* tools = window->findChild<QMenu*>(QStringLiteral("theToolMenu"));
    if (!tools)
        return {QStringLiteral("no Tools menu")};
    for (QAction* action : tools->actions()) {
        if (action->isSeparator() || action->menu())
            continue;
        if (walkModal(
                [action]() {
                    action->trigger();
                    QTest::qWait(50);
                },
                found))
            continue;
        for (QWidget* top : QApplication::topLevelWidgets()) {
            // Floating docks are walked with the window.
            if (top == window || !top->isVisible() || top->windowType() == Qt::Popup || qobject_cast<QDockWidget*>(top))
                continue;
            // Dialogs are centred by Qt itself, within the screen's bounds.
            if (!qobject_cast<QDialog*>(top) && !window->frameGeometry().contains(top->geometry().center()))
                found << QStringLiteral("%1 opens %2 \"%3\" away from the main window")
                             .arg(action->text(), QString::fromLatin1(top->metaObject()->className()),
                                  top->objectName());
            found << cutOrSqueezed(top);
            // A window that folds controls away in a checkable group needs room for them unfolded.
            for (QGroupBox* group : top->findChildren<QGroupBox*>()) {
                if (!group->isVisible() || !group->isCheckable() || group->isChecked())
                    continue;
                group->setChecked(true);
                QTest::qWait(20);
                found << cutOrSqueezed(top);
                group->setChecked(false);
            }
            top->close();
        }
    }
    return found;
}

// The label properties dialog, opened on an arrow drawn with the drawing plug-in's arrow tool.
QStringList TestMainWindowLayout::walkLabelProperties()
{
    NvCvManipulator* arrowTool = nullptr;
    NvCvManipulator* pointer = nullptr;
    for (NvCvManipulator* tool : window->findChildren<NvCvManipulator*>()) {
        if (qstrcmp(tool->metaObject()->className(), "NvCvManipArrow") == 0)
            arrowTool = tool;
        else if (qstrcmp(tool->metaObject()->className(), "NvCvManipPointer") == 0)
            pointer = tool;
    }
    if (!arrowTool || !pointer)
        return {QStringLiteral("no arrow or pointer tool")};
    QMetaObject::invokeMethod(arrowTool, "slotToolButtonToggled", Q_ARG(bool, true));
    // The tool becomes current through an animated click of its button.
    arrowTool->makeCurrent();
    NvCvEditor* view = window->cvEditor();
    if (!QTest::qWaitFor([&]() { return view->getCurrentTool() == arrowTool; }, 30000))
        return {QStringLiteral("the arrow tool does not become current")};
    QTest::mousePress(view->viewport(), Qt::LeftButton, {}, QPoint(40, 40), 20);
    QTest::mouseMove(view->viewport(), QPoint(120, 90), 20);
    QTest::mouseRelease(view->viewport(), Qt::LeftButton, {}, QPoint(120, 90), 20);
    NvCvObject* arrow = view->getCurrentObject();
    if (!arrow || arrow->rtti() != 1105 || !arrow->manipulator)
        return {QStringLiteral("no arrow drawn")};

    QStringList found;
    const bool opened = walkModal(
        [&]() { arrow->manipulator->editCvObject(arrow, view->viewport()->mapToGlobal(QPoint(60, 60))); }, found);
    pointer->makeCurrent();
    QTest::qWaitFor([&]() { return view->getCurrentTool() == pointer; }, 30000);
    if (!opened)
        found << QStringLiteral("no label properties dialog");
    return found;
}

void TestMainWindowLayout::controlsKeepWhatTheyNeed_data()
{
    QTest::addColumn<QRect>("geometry");
    QTest::newRow("first start") << FIRST_START;
    QTest::newRow("1600x1000") << LARGE;
}

void TestMainWindowLayout::controlsKeepWhatTheyNeed()
{
    QFETCH(QRect, geometry);
    loadImage(QSize(512, 512));
    window->theTb11->click();
    setGeometry(geometry);
    for (QDockWidget* dock : window->findChildren<QDockWidget*>()) {
        dock->show();
        dock->raise();
    }
    fillPipe(3);
    QTest::qWait(50);

    QStringList found = cutOrSqueezed(window);
    // Each page of the pipe shows its filter's panel when it is the current one.
    QToolBox* pipe = window->theFilterPipeCtrl->theTBFilters;
    for (int page = 0; page < pipe->count(); ++page) {
        pipe->setCurrentIndex(page);
        QTest::qWait(20);
        found << squeezed(pipe);
    }
    for (QDockWidget* dock : window->findChildren<QDockWidget*>()) {
        if (dock->isFloating())
            found << cutOrSqueezed(dock);
    }
    found << walkPluginWindows();
    found << walkLabelProperties();
    // The camera panel with each camera of the build's drivers, still and video pages.
    auto* camera = window->findChild<TzGuiDeviceControler*>(QStringLiteral("theControler"));
    for (int i = 0; i < camera->theCbDevices->count(); ++i) {
        camera->theCbDevices->setCurrentIndex(i);
        Q_EMIT camera->theCbDevices->textActivated(camera->theCbDevices->currentText());
        QTest::qWait(50);
        found << squeezed(camera);
    }
    camera->theCbDevices->setCurrentIndex(0);
    Q_EMIT camera->theCbDevices->textActivated(camera->theCbDevices->currentText());
    found.removeDuplicates();
    QVERIFY2(found.isEmpty(), qPrintable(found.join(QLatin1Char('\n'))));
}

// The application is set up as the program sets up its own, font and dots per inch included.
int main(int argc, char** argv)
{
    ignoreDesktopLook();
    QApplication application(argc, argv);
    setProgramFont();
    TestMainWindowLayout test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_MainWindowLayout.moc"
