#ifndef NVKERNELEVENTS_H
#define NVKERNELEVENTS_H

#include <QEvent>
#include <QtGlobal>

class NvImage;
class QObject;

// QCoreApplication::postEvent hands an event over under a lock inside QtCore that ThreadSanitizer
// cannot see. A thread posts to the GUI thread through postEventFromThread, and the receiver calls
// receivePostedEvent before it reads the event: the pair shows the order of the hand-over.
void postEventFromThread(QObject* receiver, QEvent* event);
void receivePostedEvent();

// A frame in transit: in the filter pipe's lists, and in the events that carry frames between
// threads. Copied by value; destroying a record never deletes its image.
struct FrameData
{
    FrameData(NvImage* image = nullptr, qint64 index = 0, int kind = 0, quint64 sequence = 0)
        : image(image), index(index), kind(kind), sequence(sequence)
    {
    }

    NvImage* image;
    // Frame number.
    qint64 index;
    // What the frame is for: 0 for delivered frames; in a pipe ticket 1 for a frame pushed because a
    // filter parameter changed; the image-series plug-ins use their own values.
    int kind;
    // The filter pipe's number for one accepted push, from 1 on, also on the result it hands back;
    // 0 elsewhere. A still image pushed again after a parameter change keeps its frame number, so
    // only this tells its results apart.
    quint64 sequence;
};

// The kernel's custom events. Kinds that share a type number are different classes: the receiver
// knows which kind it is sent.
enum NvKernelEventType {
    FRAME_TRANSFER_EVENT = 2000,
    PROGRESS_VALUE_EVENT = 2001,
    PROGRESS_SET_RANGE_EVENT = 2002,
    WORKER_STATE_EVENT = 2001
};

// One frame for the receiver. The event owns its record and, until a receiver takes it, the image
// in it: a receiver takes the image by clearing the record's image pointer. An image that nobody
// took is deleted with the event, also when the event is never delivered (its receiver was
// destroyed with the event still queued).
class FrameTransferEvent : public QEvent
{
public:
    explicit FrameTransferEvent(FrameData* frameData) : QEvent(QEvent::Type(FRAME_TRANSFER_EVENT)), frameData(frameData)
    {
    }
    ~FrameTransferEvent() override;

    FrameData* frameData;
};

class ProgressValueEvent : public QEvent
{
public:
    explicit ProgressValueEvent(int value) : QEvent(QEvent::Type(PROGRESS_VALUE_EVENT)), value(value) {}
    ~ProgressValueEvent() override;

    int value;
};

// The poster keeps the pair {min, max} alive until the receiver has read it.
class ProgressSetRangeEvent : public QEvent
{
public:
    explicit ProgressSetRangeEvent(int* range) : QEvent(QEvent::Type(PROGRESS_SET_RANGE_EVENT)), range(range) {}
    ~ProgressSetRangeEvent() override;

    int* range;
};

// A pipe worker's state for the pipe: 0 waiting for a frame, 1 working on one.
class WorkerStateEvent : public QEvent
{
public:
    explicit WorkerStateEvent(int state) : QEvent(QEvent::Type(WORKER_STATE_EVENT)), state(state) {}
    ~WorkerStateEvent() override;

    int state;
};

#endif
