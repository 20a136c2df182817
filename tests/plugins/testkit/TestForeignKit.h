#ifndef TESTFOREIGNKIT_H
#define TESTFOREIGNKIT_H

#include <QObject>
#include <QtPlugin>

// A Qt plug-in of another program: it answers none of our interfaces and must be skipped.
class TestForeignKit : public QObject
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID "org.example.Other/1.0")
};

#endif
