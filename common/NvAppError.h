#ifndef NVAPPERROR_H
#define NVAPPERROR_H

#include <QString>

class QStatusBar;

// The one error value of the system. A callee fills it, the caller tests, formats, logs or wraps
// it as the cause of its own entry. Every entry owns its cause chain exclusively; copies are deep.
//
// Threads: an entry is used by one thread at a time. The statics are written at start-up, before
// worker threads exist, and only read afterwards; the log callback must be safe to call from any
// thread, since the hooks run on the thread that fills the entry.
class NvAppError
{
public:
    enum ErrorCategory : int { CAT_OK = 0, CAT_STATUS = 1, CAT_WARNING = 2, CAT_ERROR = 3, CAT_FATAL = 4 };
    typedef void (*LogCallback)(const QString&);

    NvAppError();
    NvAppError(ErrorCategory category, int module, int code, const NvAppError* cause, QString location,
               QString origin, QString message);
    NvAppError(const NvAppError& other);
    ~NvAppError();
    NvAppError& operator=(const NvAppError& other);

    // Refills the entry like the full constructor, hooks included.
    void setError(ErrorCategory category, int module, int code, const NvAppError* cause, QString location,
                  QString origin, QString message);
    // The field setters never run the hooks.
    void setCategory(ErrorCategory category, QString& location);
    void setModule(int module, const QString& origin);
    void setCode(int code, const QString& message);
    void setCause(const NvAppError* cause);
    void reset();

    bool isOk();
    bool isStatus();
    bool isWarning();
    bool isError();
    bool isFatal();
    NvAppError* getFirstCause();
    int causeChainCount();
    QString errMsg(bool withOrigin, bool withLocation);
    QString fullErrMsg(bool withOrigin, bool withLocation);

    // Plain trace line to the log callback, bypassing theLogLimit.
    static void logError(const QString& text);

    ErrorCategory category;
    QString location;
    int module;
    QString origin;
    int code;
    QString message;
    NvAppError* cause;

    static int theLogLimit;
    static LogCallback theLogCB;
    static QStatusBar* theStatusBar;

private:
    void runHooks();
    void copyFields(const NvAppError& other);
    static NvAppError* copyChain(const NvAppError* cause);
};

#endif
