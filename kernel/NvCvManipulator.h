#ifndef NVCVMANIPULATOR_H
#define NVCVMANIPULATOR_H

#include <QObject>

class QDomElement;
class QProgressDialog;

// Base of every canvas tool.
//
// Threads: GUI thread.
class NvCvManipulator : public QObject
{
    Q_OBJECT

public:
    explicit NvCvManipulator(QObject* parent = nullptr);
    ~NvCvManipulator() override;

    // Builds one object's data from a document's XML element, stores it and makes its items.
    virtual void constructDataObject(const QDomElement& element, QProgressDialog* progress);
};

#endif
