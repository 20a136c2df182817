// The filter pipe panel's tool box with real filter pages, from the standard and the colour filter
// plug-ins loaded from bin/Filters as the program loads them.

#include <QDomDocument>
#include <QScrollArea>
#include <QTest>
#include <QUndoStack>

#include <memory>

#include "FilterPluginKit.h"
#include "NvFilterManipulator.h"
#include "NvImage.h"
#include "NvImageFilterPipe.h"
#include "NvKernelObjectData.h"
#include "NvKernelObjectDataDescr.h"
#include "NvTZKernelData.h"
#include "TzGuiFilterPipe.h"
#include "TzGuiFilterPipeCtrl.h"
#include "TzGuiImageFilter.h"

class TestFilterToolBox : public QObject
{
    Q_OBJECT

    std::unique_ptr<QUndoStack> stack;
    std::unique_ptr<TzGuiFilterPipeCtrl> panel;
    QMap<int, NvFilterManipulator*> tools;

    NvFilterManipulator* toolNamed(const QString& name) const
    {
        for (NvFilterManipulator* tool : tools)
            if (tool->getFilterTypeName() == name)
                return tool;
        return nullptr;
    }

    // The XML of the stored parameters of the filter at a pipe position, as a project keeps them.
    static QDomElement filterElement(QDomDocument& document, int position)
    {
        NvTZKernelData* kernel = NvTZKernelData::getInstance();
        const NvImageFilter* filter = kernel->filterPipe->getFilter(position);
        QDomElement element = document.createElement(QStringLiteral("Filter"));
        if (filter)
            kernel->getDataDescriptor(filter->rtti())
                ->createXMLFromObjectData(filter->dataIndex, kernel->getObject(filter->rtti(), filter->dataIndex),
                                          document, element, nullptr);
        return element;
    }

private Q_SLOTS:
    void initTestCase()
    {
        NvTZKernelData* kernel = NvTZKernelData::getInstance();
        delete kernel->image;
        kernel->image = new NvImage(64, 48, 3, nullptr);
        stack = std::make_unique<QUndoStack>();
        panel = std::make_unique<TzGuiFilterPipeCtrl>();
        panel->setUndoStack(stack.get());
        for (const char* plugin : {STDFILTERS_PLUGIN, COLORTOOLS_PLUGIN})
            tools.insert(FilterPluginKit::makeTools(plugin, panel->theTBFilters, stack.get(), panel.get()));
        panel->show();
        QVERIFY(QTest::qWaitForWindowExposed(panel.get()));
    }

    void cleanup()
    {
        NvTZKernelData* kernel = NvTZKernelData::getInstance();
        while (const NvImageFilter* filter = kernel->filterPipe->getFilter(0)) {
            NvFilterManipulator* tool = kernel->getFilterManipulator(filter->rtti());
            QVERIFY(tool);
            tool->removeFilter(qobject_cast<TzGuiImageFilter*>(panel->theTBFilters->widget(0)));
        }
        stack->clear();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    void pageInsertedAgainBeforeEventsRun_data()
    {
        QTest::addColumn<QString>("filter");
        QTest::addColumn<QSize>("panelSize");
        for (const char* filter : {"Color correction", "Blur + Enhance"}) {
            for (const QSize& size : {QSize(300, 500), QSize(440, 700)})
                QTest::addRow("%s, %dx%d", filter, size.width(), size.height()) << QString(filter) << size;
        }
    }

    // One page in the tool box; a filter loaded from XML, its insertion alone undone and redone,
    // another loaded, all without events in between as a script, a preset or a project does it.
    // The page taken out and put back must be sized by its new place alone.
    void pageInsertedAgainBeforeEventsRun()
    {
        QFETCH(QString, filter);
        QFETCH(QSize, panelSize);
        NvFilterManipulator* tool = toolNamed(filter);
        QVERIFY(tool);
        panel->resize(panelSize);
        QVERIFY(tool->createFilter(0));
        QCoreApplication::processEvents();
        QDomDocument document;
        const QDomElement element = filterElement(document, 0);

        tool->constructDataObject(element);
        QCOMPARE(stack->undoText(), QStringLiteral("Insert filter"));
        stack->undo();
        stack->redo();
        tool->constructDataObject(element);

        TzGuiFilterPipe* box = panel->theTBFilters;
        QCOMPARE(box->count(), 3);
        for (int i = 0; i < box->count(); ++i) {
            QWidget* page = box->widget(i);
            auto* area = qobject_cast<QScrollArea*>(page->parentWidget()->parentWidget());
            QVERIFY(area);
            QCOMPARE(area->widget(), page);
            QCOMPARE(NvTZKernelData::getInstance()->filterPipe->getFilter(i)->dataIndex,
                     qobject_cast<TzGuiImageFilter*>(page)->getIndex());
        }
        QCoreApplication::processEvents();
        QCOMPARE(box->currentIndex(), 2);
    }
};

QTEST_MAIN(TestFilterToolBox)
#include "tst_FilterToolBox.moc"
