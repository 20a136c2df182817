#ifndef NVMOVIE_H
#define NVMOVIE_H

#include <QObject>
#include <QString>

#include "NvAppError.h"

class NvImage;
class NvMediaInfo;

// A movie back end: opens one file, describes it, positions on any frame, plays forward and hands
// frames to the GUI thread. Every operation returns the code of the player's error record after
// the call, 0 on success; times are milliseconds. GUI thread only.
class NvMovie : public QObject
{
public:
    ~NvMovie() override = default;

    virtual int setMovieFile(const QString& file, bool activate) = 0;
    virtual int getImageFrame(qint64 frame, NvImage* image) = 0;
    virtual int getCurrentImageFrame(NvImage* image) = 0;
    virtual int getFrameFromTime(qint64 time, qint64& frame) = 0;
    virtual int getTimeFromFrame(qint64 frame, double& time) = 0;
    virtual int activateMovie() = 0;
    virtual int deactivateMovie() = 0;
    virtual int playFwd() = 0;
    virtual int playBack() = 0;
    virtual int stop() = 0;
    virtual int stepFwd() = 0;
    virtual int stepBack() = 0;
    virtual int fastFwd(double speed) = 0;
    virtual int fastBack(double speed) = 0;
    virtual int goToStart() = 0;
    virtual int goToEnd() = 0;
    virtual int goToFrame(qint64 frame) = 0;
    virtual int goToTime(qint64 time) = 0;
    virtual bool isError(int code) = 0;
    virtual NvAppError getErrorObj() = 0;
    virtual int changeOutputSize(int width, int height) = 0;

    // A file is open and its pipeline exists.
    bool active = false;
    // Owned; exists while a movie is open.
    NvMediaInfo* mediaInfo = nullptr;
    QString moviePath;
    QString movieName;
    // The frame at which the player last stopped; -1 while an activation settles.
    qint64 currentFrame = 0;
};

#endif
