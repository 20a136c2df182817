/*
 * Fills, copies and formats error entries, each the head of a linked list of causes that it owns.
 * The full constructor and setError store the fields, copy the given cause chain and only then run
 * the hooks, which pass the finished entry to the status bar and the log callback. Copying,
 * assignment, reset and the single setters stay silent, so an error wrapped as a cause is not
 * reported again by itself. The log limit, callback and status bar are static and shared by all
 * entries.
 */
#include "NvAppError.h"

#include <QStatusBar>
#include <QStringBuilder>

// By default warnings and status entries are not logged; lowering the limit lets them through.
int NvAppError::theLogLimit = NvAppError::CAT_ERROR;
NvAppError::LogCallback NvAppError::theLogCB = nullptr;
QStatusBar* NvAppError::theStatusBar = nullptr;

NvAppError::NvAppError() : category(CAT_OK), module(0), code(0), cause(nullptr) {}

// The cause is copied, so the caller keeps its own entry and may pass one from the stack.
NvAppError::NvAppError(ErrorCategory category, int module, int code, const NvAppError* cause, QString location,
                       QString origin, QString message)
    : category(category), location(location), module(module), origin(origin), code(code), cause(nullptr)
{
    setCode(code, message);
    this->cause = copyChain(cause);
    runHooks();
}

// copyChain and this constructor call each other once per cause until a null cause ends the chain.
NvAppError::NvAppError(const NvAppError& other) : cause(nullptr)
{
    copyFields(other);
    cause = copyChain(other.cause);
}

// Deleting the cause runs its destructor in turn, which frees the whole chain. Each cause must
// therefore come from new and belong to one entry only.
NvAppError::~NvAppError()
{
    delete cause;
}

// Unwrapping works: with A caused by B caused by C, a = *a.cause leaves B caused by C.
NvAppError& NvAppError::operator=(const NvAppError& other)
{
    if (this == &other)
        return *this;
    // Copy before releasing, so a source that lives inside our own chain stays valid.
    NvAppError* newChain = copyChain(other.cause);
    copyFields(other);
    delete cause;
    cause = newChain;
    return *this;
}

void NvAppError::copyFields(const NvAppError& other)
{
    category = other.category;
    location = other.location;
    module = other.module;
    origin = other.origin;
    code = other.code;
    message = other.message;
}

NvAppError* NvAppError::copyChain(const NvAppError* cause)
{
    // The copy constructor copies the rest of the chain; no hook runs.
    return cause ? new NvAppError(*cause) : nullptr;
}

// The fields are overwritten before the cause is copied, so the cause passed in must be an entry
// other than this one.
void NvAppError::setError(ErrorCategory category, int module, int code, const NvAppError* cause, QString location,
                          QString origin, QString message)
{
    setCategory(category, location);
    setModule(module, origin);
    setCode(code, message);
    setCause(cause);
    runHooks();
}

void NvAppError::setCategory(ErrorCategory category, QString& location)
{
    this->category = category;
    this->location = location;
}

void NvAppError::setModule(int module, const QString& origin)
{
    this->module = module;
    this->origin = origin;
}

void NvAppError::setCode(int code, const QString& message)
{
    this->code = code;
    // An empty message becomes the code in decimal, while errMsg prints the code in hexadecimal:
    // code 10 without a message reads "Error: '10'. code:a".
    this->message = message.isEmpty() ? QString::number(code) : message;
}

void NvAppError::setCause(const NvAppError* cause)
{
    // Copied before the old chain is deleted, since the new cause may be part of it. Null just
    // drops the chain.
    NvAppError* newChain = copyChain(cause);
    delete this->cause;
    this->cause = newChain;
}

void NvAppError::reset()
{
    delete cause;
    cause = nullptr;
    category = CAT_OK;
    module = 0;
    code = 0;
    location = QString();
    origin = QString();
    message = QString();
}

bool NvAppError::isOk() { return category == CAT_OK; }
bool NvAppError::isStatus() { return category == CAT_STATUS; }
bool NvAppError::isWarning() { return category == CAT_WARNING; }
// Fatal entries count as errors too; warnings do not.
bool NvAppError::isError() { return category > CAT_WARNING; }
bool NvAppError::isFatal() { return category == CAT_FATAL; }

// Returns the entry itself when it has no cause. The pointer stays owned by the chain and dangles
// once the chain is replaced or reset.
NvAppError* NvAppError::getFirstCause()
{
    NvAppError* entry = this;
    while (entry->cause)
        entry = entry->cause;
    return entry;
}

// Counts the causes without the entry itself: A caused by B caused by C gives 2.
int NvAppError::causeChainCount()
{
    int count = 0;
    for (const NvAppError* entry = cause; entry; entry = entry->cause)
        ++count;
    return count;
}

QString NvAppError::errMsg(bool withOrigin, bool withLocation)
{
    // Built in one allocation, origin and location included: every logged warning and error
    // passes here. The code is shown as its unsigned 32-bit value, so -1 reads ffffffff.
    const QStringView from = withOrigin ? QStringView(u" from: ") : QStringView();
    const QStringView fromWhom = withOrigin ? QStringView(origin) : QStringView();
    const QStringView in = withLocation ? QStringView(u" in: ") : QStringView();
    const QStringView where = withLocation ? QStringView(location) : QStringView();
    switch (static_cast<unsigned int>(category)) {
    case CAT_OK:
        return u"OK" % from % fromWhom % in % where;
    case CAT_STATUS:
        return u"Status: '" % message % u'\'' % from % fromWhom % in % where;
    case CAT_WARNING:
        return u"Warning: '" % message % u'\'' % from % fromWhom % in % where;
    case CAT_ERROR:
        // Narrowing to 32 bits comes before widening; widened directly, -1 would print as sixteen
        // f's.
        return u"Error: '" % message % u"'. code:" % QString::number(quint64(quint32(code)), 16) % from % fromWhom %
               in % where;
    case CAT_FATAL:
        return u"Fatal error!: '" % message % u"'. code:" % QString::number(quint64(quint32(code)), 16) % from %
               fromWhom % in % where;
    default:
        return from % fromWhom % in % where;
    }
}

QString NvAppError::fullErrMsg(bool withOrigin, bool withLocation)
{
    QString text = errMsg(withOrigin, withLocation);
    // Runs from the outermost entry to the first cause, each formatted with the same two flags.
    for (NvAppError* entry = cause; entry; entry = entry->cause)
        text += u" caused by: " % entry->errMsg(withOrigin, withLocation);
    return text;
}

void NvAppError::logError(const QString& text)
{
    if (theLogCB)
        theLogCB(text);
}

void NvAppError::runHooks()
{
    // Every category is shown here, whatever the log limit; a timeout of 0 keeps the text until
    // another message replaces or clears it.
    if (theStatusBar)
        theStatusBar->showMessage(errMsg(false, false), 0);
    // The callback is tested here as well as in logError, so the chain's text is not built when
    // nobody receives it.
    if (category >= theLogLimit && theLogCB)
        logError(fullErrMsg(true, true));
}
