#ifndef NVVIDEOPREVIEW_H
#define NVVIDEOPREVIEW_H

#include <QMap>
#include <QObject>
#include <QString>

class QWidget;

// Video output of a capture device into a widget, reached through the device director.
class NvVideoPreview : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

    // Video device name → index.
    virtual QMap<QString, int> enumerateVideoDevices() = 0;
    virtual void releaseVideoDevices() = 0;
    virtual bool startVideo(int index, bool on, QWidget* widget) = 0;

Q_SIGNALS:
    void signalVideoConnected();
    void signalVideoDisconnected(int anIndex);
};

// The platform's video preview: this system has no video capture path of its own, so it reports
// no devices and starts nothing.
class NvWDMVideo : public NvVideoPreview
{
    Q_OBJECT

public:
    NvWDMVideo(QObject* parent = nullptr, const char* name = nullptr);

    QMap<QString, int> enumerateVideoDevices() override;
    void releaseVideoDevices() override;
    bool startVideo(int index, bool on, QWidget* widget) override;
    void initPreviewGraph();
};

#endif
