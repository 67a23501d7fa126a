// ThreadSanitizer sees only the synchronisation of code built with it. The
// toolkit is not: its mutexes, semaphores and read-write locks wait on the
// kernel directly, so ThreadSanitizer would take every piece of data they
// guard for a race. This library, linked first into every program of a
// ThreadSanitizer build, stands in for their out-of-line functions: each
// calls the toolkit's own and tells ThreadSanitizer what it means (an
// acquire after taking, a release before giving back). The toolkit's calls
// inside its own core library do not come here and stay unseen.
//
// Events posted to another thread (queued signals, invokeMethod) and a
// QThread's end are ordered by the toolkit's hidden locks too. What can be
// seen of them are its calls into GLib, whose main loop runs every thread's
// events: posting wakes the receiver's context (a release), the receiver
// takes its events after its poll returns (an acquire); a QThread ends by
// popping its context, which its waiters then acquire.

#include <sanitizer/tsan_interface.h>

#include <dlfcn.h>

// ThreadSanitizer's annotations for ignoring this thread's accesses.
extern "C" void AnnotateIgnoreReadsBegin(const char *file, int line);
extern "C" void AnnotateIgnoreReadsEnd(const char *file, int line);
extern "C" void AnnotateIgnoreWritesBegin(const char *file, int line);
extern "C" void AnnotateIgnoreWritesEnd(const char *file, int line);

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <functional>

namespace {

// The toolkit's definition that this library hides.
void *next(const char *symbol)
{
    void *function = dlvsym(RTLD_NEXT, symbol, "Qt_5");
    if (!function) {
        std::fprintf(stderr, "qtsync: %s not found\n", symbol);
        std::abort();
    }
    return function;
}

template<typename Function>
Function real(const char *symbol)
{
    return reinterpret_cast<Function>(next(symbol));
}

// GLib's definition that this library hides (GLib has no symbol versions).
template<typename Function>
Function realGlib(const char *symbol)
{
    void *function = dlsym(RTLD_NEXT, symbol);
    if (!function) {
        std::fprintf(stderr, "qtsync: %s not found\n", symbol);
        std::abort();
    }
    return reinterpret_cast<Function>(function);
}

struct GPollFD;
using PollFunction = int (*)(GPollFD *, unsigned, int);

// Stands for every QThread's end, which nothing of ours is told of.
char threadEnds;
// The context whose poll this thread is in.
thread_local void *pollingContext = nullptr;

void *defaultContext()
{
    static const auto function = realGlib<void *(*)()>("g_main_context_default");
    return function();
}

PollFunction glibPoll()
{
    static const auto function = realGlib<PollFunction>("g_poll");
    return function;
}

// The poll function the program set on the default context (the freeze
// watchdog's), called from ours; null for GLib's.
std::atomic<PollFunction> defaultContextPoll { nullptr };

int pollAndTakeEvents(GPollFD *fds, unsigned count, int timeout)
{
    PollFunction poll = glibPoll();
    if (pollingContext == defaultContext()) {
        if (const PollFunction set = defaultContextPoll.load(std::memory_order_relaxed))
            poll = set;
    }
    const int result = poll(fds, count, timeout);
    if (pollingContext)
        __tsan_acquire(pollingContext);
    return result;
}

using Void = void (*)(void *);
using VoidInt = void (*)(void *, int);
using Bool = bool (*)(void *);
using BoolInt = bool (*)(void *, int);
using BoolIntInt = bool (*)(void *, int, int);
using BoolWait = bool (*)(void *, void *, unsigned long);
// QDeadlineTimer is passed in registers as two 64-bit words and a type.
struct Deadline
{
    long long t1;
    unsigned t2;
    int type;
};
using BoolWaitDeadline = bool (*)(void *, void *, Deadline);
using BoolDeadline = bool (*)(void *, Deadline);
using BoolLong = bool (*)(void *, unsigned long);

// What a wait returns: when it says the other side is done, what that side
// released is acquired.
bool acquiredIf(bool done, void *sync)
{
    if (done)
        __tsan_acquire(sync);
    return done;
}

} // namespace

#define LESSONRY_REAL(type, symbol)                                                                                    \
    static const type function = real<type>(#symbol);                                                                  \
    (void)0

extern "C" {

// QMutex
__attribute__((visibility("default"))) void _ZN6QMutex4lockEv(void *mutex)
{
    LESSONRY_REAL(Void, _ZN6QMutex4lockEv);
    function(mutex);
    __tsan_acquire(mutex);
}

__attribute__((visibility("default"))) bool _ZN6QMutex7tryLockEi(void *mutex, int timeout)
{
    LESSONRY_REAL(BoolInt, _ZN6QMutex7tryLockEi);
    const bool locked = function(mutex, timeout);
    if (locked)
        __tsan_acquire(mutex);
    return locked;
}

__attribute__((visibility("default"))) void _ZN6QMutex6unlockEv(void *mutex)
{
    LESSONRY_REAL(Void, _ZN6QMutex6unlockEv);
    __tsan_release(mutex);
    function(mutex);
}

// QBasicMutex: the inline fast paths are atomics ThreadSanitizer sees; the
// slow paths come here.
__attribute__((visibility("default"))) void _ZN11QBasicMutex12lockInternalEv(void *mutex)
{
    LESSONRY_REAL(Void, _ZN11QBasicMutex12lockInternalEv);
    function(mutex);
    __tsan_acquire(mutex);
}

__attribute__((visibility("default"))) bool _ZN11QBasicMutex12lockInternalEi(void *mutex, int timeout)
{
    LESSONRY_REAL(BoolInt, _ZN11QBasicMutex12lockInternalEi);
    const bool locked = function(mutex, timeout);
    if (locked)
        __tsan_acquire(mutex);
    return locked;
}

__attribute__((visibility("default"))) void _ZN11QBasicMutex14unlockInternalEv(void *mutex)
{
    LESSONRY_REAL(Void, _ZN11QBasicMutex14unlockInternalEv);
    __tsan_release(mutex);
    function(mutex);
}

// QSemaphore
__attribute__((visibility("default"))) void _ZN10QSemaphore7acquireEi(void *semaphore, int n)
{
    LESSONRY_REAL(VoidInt, _ZN10QSemaphore7acquireEi);
    function(semaphore, n);
    __tsan_acquire(semaphore);
}

__attribute__((visibility("default"))) bool _ZN10QSemaphore10tryAcquireEi(void *semaphore, int n)
{
    LESSONRY_REAL(BoolInt, _ZN10QSemaphore10tryAcquireEi);
    const bool acquired = function(semaphore, n);
    if (acquired)
        __tsan_acquire(semaphore);
    return acquired;
}

__attribute__((visibility("default"))) bool _ZN10QSemaphore10tryAcquireEii(void *semaphore, int n, int timeout)
{
    LESSONRY_REAL(BoolIntInt, _ZN10QSemaphore10tryAcquireEii);
    const bool acquired = function(semaphore, n, timeout);
    if (acquired)
        __tsan_acquire(semaphore);
    return acquired;
}

__attribute__((visibility("default"))) void _ZN10QSemaphore7releaseEi(void *semaphore, int n)
{
    LESSONRY_REAL(VoidInt, _ZN10QSemaphore7releaseEi);
    __tsan_release(semaphore);
    function(semaphore, n);
}

// QReadWriteLock
__attribute__((visibility("default"))) void _ZN14QReadWriteLock11lockForReadEv(void *lock)
{
    LESSONRY_REAL(Void, _ZN14QReadWriteLock11lockForReadEv);
    function(lock);
    __tsan_acquire(lock);
}

__attribute__((visibility("default"))) void _ZN14QReadWriteLock12lockForWriteEv(void *lock)
{
    LESSONRY_REAL(Void, _ZN14QReadWriteLock12lockForWriteEv);
    function(lock);
    __tsan_acquire(lock);
}

__attribute__((visibility("default"))) bool _ZN14QReadWriteLock14tryLockForReadEv(void *lock)
{
    LESSONRY_REAL(Bool, _ZN14QReadWriteLock14tryLockForReadEv);
    const bool locked = function(lock);
    if (locked)
        __tsan_acquire(lock);
    return locked;
}

__attribute__((visibility("default"))) bool _ZN14QReadWriteLock14tryLockForReadEi(void *lock, int timeout)
{
    LESSONRY_REAL(BoolInt, _ZN14QReadWriteLock14tryLockForReadEi);
    const bool locked = function(lock, timeout);
    if (locked)
        __tsan_acquire(lock);
    return locked;
}

__attribute__((visibility("default"))) bool _ZN14QReadWriteLock15tryLockForWriteEv(void *lock)
{
    LESSONRY_REAL(Bool, _ZN14QReadWriteLock15tryLockForWriteEv);
    const bool locked = function(lock);
    if (locked)
        __tsan_acquire(lock);
    return locked;
}

__attribute__((visibility("default"))) bool _ZN14QReadWriteLock15tryLockForWriteEi(void *lock, int timeout)
{
    LESSONRY_REAL(BoolInt, _ZN14QReadWriteLock15tryLockForWriteEi);
    const bool locked = function(lock, timeout);
    if (locked)
        __tsan_acquire(lock);
    return locked;
}

__attribute__((visibility("default"))) void _ZN14QReadWriteLock6unlockEv(void *lock)
{
    LESSONRY_REAL(Void, _ZN14QReadWriteLock6unlockEv);
    __tsan_release(lock);
    function(lock);
}

// QWaitCondition: waiting gives the mutex back and takes it again; a wake
// is a release the woken thread acquires.
__attribute__((visibility("default"))) bool _ZN14QWaitCondition4waitEP6QMutexm(void *condition, void *mutex,
                                                                               unsigned long time)
{
    LESSONRY_REAL(BoolWait, _ZN14QWaitCondition4waitEP6QMutexm);
    __tsan_release(mutex);
    const bool woken = function(condition, mutex, time);
    __tsan_acquire(mutex);
    __tsan_acquire(condition);
    return woken;
}

__attribute__((visibility("default"))) bool _ZN14QWaitCondition4waitEP6QMutex14QDeadlineTimer(void *condition,
                                                                                             void *mutex,
                                                                                             Deadline deadline)
{
    LESSONRY_REAL(BoolWaitDeadline, _ZN14QWaitCondition4waitEP6QMutex14QDeadlineTimer);
    __tsan_release(mutex);
    const bool woken = function(condition, mutex, deadline);
    __tsan_acquire(mutex);
    __tsan_acquire(condition);
    return woken;
}

__attribute__((visibility("default"))) void _ZN14QWaitCondition7wakeOneEv(void *condition)
{
    LESSONRY_REAL(Void, _ZN14QWaitCondition7wakeOneEv);
    __tsan_release(condition);
    function(condition);
}

__attribute__((visibility("default"))) void _ZN14QWaitCondition7wakeAllEv(void *condition)
{
    LESSONRY_REAL(Void, _ZN14QWaitCondition7wakeAllEv);
    __tsan_release(condition);
    function(condition);
}

// QThread: a thread's end is a release (below) its waiters acquire.
__attribute__((visibility("default"))) bool _ZN7QThread4waitE14QDeadlineTimer(void *thread, Deadline deadline)
{
    LESSONRY_REAL(BoolDeadline, _ZN7QThread4waitE14QDeadlineTimer);
    return acquiredIf(function(thread, deadline), &threadEnds);
}

__attribute__((visibility("default"))) bool _ZN7QThread4waitEm(void *thread, unsigned long time)
{
    LESSONRY_REAL(BoolLong, _ZN7QThread4waitEm);
    return acquiredIf(function(thread, time), &threadEnds);
}

__attribute__((visibility("default"))) bool _ZNK7QThread10isFinishedEv(void *thread)
{
    LESSONRY_REAL(Bool, _ZNK7QThread10isFinishedEv);
    return acquiredIf(function(thread), &threadEnds);
}

// QCoreApplication: events taken without the main loop.
__attribute__((visibility("default"))) void _ZN16QCoreApplication16sendPostedEventsEP7QObjecti(void *receiver,
                                                                                             int type)
{
    LESSONRY_REAL(VoidInt, _ZN16QCoreApplication16sendPostedEventsEP7QObjecti);
    static const auto threadContext = realGlib<void *(*)()>("g_main_context_get_thread_default");
    void *context = threadContext();
    __tsan_acquire(context ? context : defaultContext());
    function(receiver, type);
}

// QThreadPool: a job handed over is a release its worker acquires; a job's
// end one that waiting for the pool acquires. (A std::function argument is
// passed as the address of the caller's copy.)
char poolJobStarts;
char poolJobEnds;

__attribute__((visibility("default"))) void _ZN11QThreadPool5startESt8functionIFvvEEi(
    void *pool, std::function<void()> *work, int priority)
{
    using Start = void (*)(void *, std::function<void()> *, int);
    LESSONRY_REAL(Start, _ZN11QThreadPool5startESt8functionIFvvEEi);
    // What the worker acquires is found without reading the job first.
    std::function<void()> seen = [job = std::move(*work)] {
        __tsan_acquire(&poolJobStarts);
        job();
        __tsan_release(&poolJobEnds);
    };
    __tsan_release(&poolJobStarts);
    // The copies the pool makes of the job are written by its hidden code
    // (the job's own copy constructor, seen) after the release above.
    AnnotateIgnoreReadsBegin(__FILE__, __LINE__);
    AnnotateIgnoreWritesBegin(__FILE__, __LINE__);
    function(pool, &seen, priority);
    AnnotateIgnoreWritesEnd(__FILE__, __LINE__);
    AnnotateIgnoreReadsEnd(__FILE__, __LINE__);
}

__attribute__((visibility("default"))) bool _ZN11QThreadPool11waitForDoneEi(void *pool, int timeout)
{
    LESSONRY_REAL(BoolInt, _ZN11QThreadPool11waitForDoneEi);
    return acquiredIf(function(pool, timeout), &poolJobEnds);
}

// QMetaObject::invokeMethod with a functor: the toolkit hands the functor
// to the receiver's thread and drops it where its hidden reference count
// says (the caller waits for a blocking call on a hidden semaphore). The
// functor is called through a stand-in: handing it over and calling it are
// releases, every use of it an acquire.
struct SlotObject
{
    std::atomic<int> ref;
    void (*impl)(int which, SlotObject *self, void *receiver, void **arguments, bool *result);
};

struct CallStandIn : SlotObject
{
    SlotObject *slot;
};

void callStandIn(int which, SlotObject *self, void *receiver, void **arguments, bool *result)
{
    enum { Destroy, Call };
    auto *standIn = static_cast<CallStandIn *>(self);
    __tsan_acquire(standIn);
    if (which == Destroy) {
        standIn->slot->impl(Destroy, standIn->slot, receiver, arguments, result);
        delete standIn;
        return;
    }
    standIn->slot->impl(which, standIn->slot, receiver, arguments, result);
    if (which == Call)
        __tsan_release(standIn);
}

__attribute__((visibility("default"))) bool
_ZN11QMetaObject16invokeMethodImplEP7QObjectPN9QtPrivate15QSlotObjectBaseEN2Qt14ConnectionTypeEPv(
    void *object, SlotObject *slot, int type, void *result)
{
    using Invoke = bool (*)(void *, SlotObject *, int, void *);
    LESSONRY_REAL(Invoke, _ZN11QMetaObject16invokeMethodImplEP7QObjectPN9QtPrivate15QSlotObjectBaseEN2Qt14ConnectionTypeEPv);
    auto *standIn = new CallStandIn;
    standIn->ref.store(1);
    standIn->impl = &callStandIn;
    standIn->slot = slot;
    __tsan_release(standIn);
    return function(object, standIn, type, result);
}

// GLib's main loop, as the toolkit's event dispatcher drives it.
__attribute__((visibility("default"))) void g_main_context_wakeup(void *context)
{
    static const auto function = realGlib<void (*)(void *)>("g_main_context_wakeup");
    __tsan_release(context ? context : defaultContext());
    function(context);
}

__attribute__((visibility("default"))) int g_main_context_iteration(void *context, int mayBlock)
{
    static const auto function = realGlib<int (*)(void *, int)>("g_main_context_iteration");
    static const auto getPoll = realGlib<PollFunction (*)(void *)>("g_main_context_get_poll_func");
    static const auto setPoll = realGlib<void (*)(void *, PollFunction)>("g_main_context_set_poll_func");
    void *const own = context ? context : defaultContext();
    const PollFunction current = getPoll(own);
    if (current == glibPoll())
        setPoll(own, &pollAndTakeEvents);
    void *const outer = pollingContext;
    pollingContext = own;
    __tsan_acquire(own);
    const int dispatched = function(context, mayBlock);
    pollingContext = outer;
    return dispatched;
}

// The program sees the poll function it set (or GLib's), never ours; on
// the default context ours calls the one it set.
__attribute__((visibility("default"))) PollFunction g_main_context_get_poll_func(void *context)
{
    static const auto function = realGlib<PollFunction (*)(void *)>("g_main_context_get_poll_func");
    const PollFunction current = function(context);
    if (current != &pollAndTakeEvents)
        return current;
    if (!context || context == defaultContext()) {
        if (const PollFunction set = defaultContextPoll.load(std::memory_order_relaxed))
            return set;
    }
    return glibPoll();
}

__attribute__((visibility("default"))) void g_main_context_set_poll_func(void *context, PollFunction poll)
{
    static const auto function = realGlib<void (*)(void *, PollFunction)>("g_main_context_set_poll_func");
    if (context && context != defaultContext()) {
        function(context, poll);
        return;
    }
    defaultContextPoll.store(!poll || poll == glibPoll() ? nullptr : poll, std::memory_order_relaxed);
    function(context, &pollAndTakeEvents);
}

__attribute__((visibility("default"))) void g_main_context_pop_thread_default(void *context)
{
    static const auto function = realGlib<void (*)(void *)>("g_main_context_pop_thread_default");
    __tsan_release(&threadEnds);
    function(context);
}

} // extern "C"
