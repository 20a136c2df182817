#ifndef NVFILTERMANIPULATOR_H
#define NVFILTERMANIPULATOR_H

#include <QObject>

class QDomElement;

// Base of every filter tool.
//
// Threads: GUI thread.
class NvFilterManipulator : public QObject
{
    Q_OBJECT

public:
    explicit NvFilterManipulator(QObject* parent = nullptr);
    ~NvFilterManipulator() override;

    // Rebuilds one saved filter instance from its XML element: its parameter object and its filter.
    virtual void constructDataObject(const QDomElement& element);
};

#endif
