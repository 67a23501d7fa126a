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
//
// Signals are ordered by the toolkit's connection locks: an emission
// (moc's call into QMetaObject::activate) is a release the receiver's
// queued call acquires, keyed by the sender; a receiver's destruction tells
// each sender (disconnectNotify) under the receiver's lock, which the
// sender's own destruction waits for.
//
// GStreamer hands buffers, messages and tasks between its threads under
// GLib's mutexes and conditions (futexes, not seen either); its calls into
// GLib come here too. PulseAudio's client library runs our callbacks on its
// threaded main loop under a lock of its own (its calls into the C library
// are not watched), which comes here as well.

#include <sanitizer/tsan_interface.h>

#include <dlfcn.h>

// ThreadSanitizer's annotations for ignoring this thread's accesses.
extern "C" void AnnotateIgnoreReadsBegin(const char *file, int line);
extern "C" void AnnotateIgnoreReadsEnd(const char *file, int line);
extern "C" void AnnotateIgnoreWritesBegin(const char *file, int line);
extern "C" void AnnotateIgnoreWritesEnd(const char *file, int line);

#include <array>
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
using BoolPointer = bool (*)(void *, void *);

// What a wait returns: when it says the other side is done, what that side
// released is acquired.
bool acquiredIf(bool done, void *sync)
{
    if (done)
        __tsan_acquire(sync);
    return done;
}

// The toolkit's event type of a queued call, and where such an event keeps
// its sender (after QEvent's 20 bytes and the signal's index), its
// arguments and their count (QMetaCallEvent of Qt 5.15).
constexpr unsigned short kMetaCallEvent = 43;
constexpr unsigned kMetaCallSenderOffset = 0x18;
constexpr unsigned kMetaCallArgumentsOffset = 0x30;
constexpr unsigned kMetaCallArgumentCountOffset = 0x40;

// Where a QMetaCallEvent's virtual table points (past the two words before
// its functions).
void *metaCallEventTable()
{
    void *table = dlvsym(RTLD_NEXT, "_ZTV14QMetaCallEvent", "Qt_5_PRIVATE_API");
    if (!table) {
        std::fprintf(stderr, "qtsync: _ZTV14QMetaCallEvent not found\n");
        std::abort();
    }
    return static_cast<char *>(table) + 2 * sizeof(void *);
}

template<typename T>
T fieldOf(const void *object, unsigned offset)
{
    return *reinterpret_cast<const T *>(static_cast<const char *>(object) + offset);
}

// A queued call's arguments are copied by the toolkit with the copy
// constructor the type registered (ours, seen), posted by its hidden lock
// and destroyed with the event, wherever that goes. Each registered type's
// constructor and destructor are called through stand-ins: a copy made is
// a release, the call's receiver and the destructor acquire it.
using Constructor = void *(*)(void *where, const void *copy);
using Destructor = void (*)(void *where);
constexpr int kTypeSlots = 1024;
std::atomic<Constructor> constructors[kTypeSlots];
std::atomic<Destructor> destructors[kTypeSlots];
std::atomic<int> typeSlotsUsed { 0 };

template<int Slot>
void *constructAndRelease(void *where, const void *copy)
{
    void *made = constructors[Slot].load(std::memory_order_acquire)(where, copy);
    if (made)
        __tsan_release(made);
    return made;
}

template<int Slot>
void acquireAndDestruct(void *where)
{
    __tsan_acquire(where);
    destructors[Slot].load(std::memory_order_acquire)(where);
}

struct TypeStandIns
{
    Constructor constructor;
    Destructor destructor;
};

template<int... Slots>
constexpr std::array<TypeStandIns, sizeof...(Slots)> makeTypeStandIns(std::integer_sequence<int, Slots...>)
{
    return { TypeStandIns { &constructAndRelease<Slots>, &acquireAndDestruct<Slots> }... };
}

const std::array<TypeStandIns, kTypeSlots> typeStandIns =
    makeTypeStandIns(std::make_integer_sequence<int, kTypeSlots>());

// The stand-ins of one registered type; its own functions when they are
// missing or the slots are used up (then not seen).
TypeStandIns standInsFor(Destructor destructor, Constructor constructor)
{
    if (!constructor || !destructor)
        return { constructor, destructor };
    const int slot = typeSlotsUsed.fetch_add(1);
    if (slot >= kTypeSlots)
        return { constructor, destructor };
    constructors[slot].store(constructor, std::memory_order_release);
    destructors[slot].store(destructor, std::memory_order_release);
    return typeStandIns[size_t(slot)];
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

// The stand-in a slot or functor is called through: using it acquires what
// handing it over released; a call releases for the next use and first
// acquires what the signal's sender released (when there is one).
struct SlotStandIn : SlotObject
{
    SlotObject *slot;
    void *sender;
};

void slotStandIn(int which, SlotObject *self, void *receiver, void **arguments, bool *result)
{
    enum { Destroy, Call };
    auto *standIn = static_cast<SlotStandIn *>(self);
    __tsan_acquire(standIn);
    if (which == Destroy) {
        standIn->slot->impl(Destroy, standIn->slot, receiver, arguments, result);
        delete standIn;
        return;
    }
    if (which == Call && standIn->sender)
        __tsan_acquire(standIn->sender);
    standIn->slot->impl(which, standIn->slot, receiver, arguments, result);
    __tsan_release(standIn);
}

SlotObject *standInFor(SlotObject *slot, void *sender)
{
    auto *standIn = new SlotStandIn;
    standIn->ref.store(1);
    standIn->impl = &slotStandIn;
    standIn->slot = slot;
    standIn->sender = sender;
    __tsan_release(standIn);
    return standIn;
}

__attribute__((visibility("default"))) bool
_ZN11QMetaObject16invokeMethodImplEP7QObjectPN9QtPrivate15QSlotObjectBaseEN2Qt14ConnectionTypeEPv(
    void *object, SlotObject *slot, int type, void *result)
{
    using Invoke = bool (*)(void *, SlotObject *, int, void *);
    LESSONRY_REAL(Invoke, _ZN11QMetaObject16invokeMethodImplEP7QObjectPN9QtPrivate15QSlotObjectBaseEN2Qt14ConnectionTypeEPv);
    return function(object, standInFor(slot, nullptr), type, result);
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
    // The loop reads its exit flag after each turn: a quit told while the
    // turn ran is seen then, without a poll.
    __tsan_acquire(own);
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

// Signals: an emission of one of our signals reads the sender's
// connections (made under its lock) and posts queued calls (a release the
// receiver acquires, below).
using Activate = void (*)(void *, const void *, int, void **);

__attribute__((visibility("default"))) void _ZN11QMetaObject8activateEP7QObjectPKS_iPPv(void *sender,
                                                                                      const void *metaObject,
                                                                                      int index, void **arguments)
{
    LESSONRY_REAL(Activate, _ZN11QMetaObject8activateEP7QObjectPKS_iPPv);
    __tsan_acquire(sender);
    __tsan_release(sender);
    function(sender, metaObject, index, arguments);
}

// A functor or member connected to a signal: the emission that calls it
// may run on another thread, ordered by the toolkit's connection lists. The
// connection is a release; the slot is called through a stand-in that
// acquires what the sender released (its connections and emissions, and a
// QThread's quit for its finished signal). (QMetaObject::Connection is
// returned through a hidden pointer.)
__attribute__((visibility("default"))) void *
_ZN7QObject11connectImplEPKS_PPvS1_S3_PN9QtPrivate15QSlotObjectBaseEN2Qt14ConnectionTypeEPKiPK11QMetaObject(
    void *connection, const void *sender, void **signal, const void *receiver, void **slot, SlotObject *slotObject,
    int type, const int *types, const void *senderMetaObject)
{
    using Connect = void *(*)(void *, const void *, void **, const void *, void **, SlotObject *, int, const int *,
                              const void *);
    LESSONRY_REAL(Connect,
                  _ZN7QObject11connectImplEPKS_PPvS1_S3_PN9QtPrivate15QSlotObjectBaseEN2Qt14ConnectionTypeEPKiPK11QMetaObject);
    SlotObject *called = slotObject ? standInFor(slotObject, const_cast<void *>(sender)) : nullptr;
    __tsan_release(const_cast<void *>(sender));
    return function(connection, sender, signal, receiver, slot, called, type, types, senderMetaObject);
}

// A thread told to end: its finished signal comes after.
__attribute__((visibility("default"))) void _ZN7QThread4exitEi(void *thread, int code)
{
    LESSONRY_REAL(VoidInt, _ZN7QThread4exitEi);
    __tsan_release(thread);
    function(thread, code);
}

__attribute__((visibility("default"))) void _ZN7QThread4quitEv(void *thread)
{
    LESSONRY_REAL(Void, _ZN7QThread4quitEv);
    __tsan_release(thread);
    function(thread);
}

// Events reach our objects here (their tables point at the toolkit's
// handler): a queued call acquires what its sender released.
__attribute__((visibility("default"))) bool _ZN7QObject5eventEP6QEvent(void *object, void *event)
{
    LESSONRY_REAL(BoolPointer, _ZN7QObject5eventEP6QEvent);
    // Other events of that type (D-Bus's calls) are laid out otherwise.
    static void *const metaCallTable = metaCallEventTable();
    if (fieldOf<unsigned short>(event, 16) == kMetaCallEvent && fieldOf<void *>(event, 0) == metaCallTable) {
        if (void *sender = fieldOf<void *>(event, kMetaCallSenderOffset))
            __tsan_acquire(sender);
        void **arguments = fieldOf<void **>(event, kMetaCallArgumentsOffset);
        const int count = fieldOf<int>(event, kMetaCallArgumentCountOffset);
        for (int i = 1; arguments && i < count; ++i) {
            if (arguments[i])
                __tsan_acquire(arguments[i]);
        }
    }
    return function(object, event);
}

__attribute__((visibility("default"))) int
_ZN9QMetaType22registerNormalizedTypeERK10QByteArrayPFvPvEPFS3_S3_PKvEi6QFlagsINS_8TypeFlagEEPK11QMetaObject(
    const void *name, Destructor destructor, Constructor constructor, int size, int flags, const void *metaObject)
{
    using Register = int (*)(const void *, Destructor, Constructor, int, int, const void *);
    LESSONRY_REAL(Register,
                  _ZN9QMetaType22registerNormalizedTypeERK10QByteArrayPFvPvEPFS3_S3_PKvEi6QFlagsINS_8TypeFlagEEPK11QMetaObject);
    const TypeStandIns standIns = standInsFor(destructor, constructor);
    return function(name, standIns.destructor, standIns.constructor, size, flags, metaObject);
}

// A byte array given another's value lets go of its old data inside the
// toolkit, unseen; a copy on another thread may free that data later.
// Letting go is a release on the data's count (its first field), which the
// last holder's own count drop acquires before it frees.
__attribute__((visibility("default"))) void *_ZN10QByteArrayaSERKS_(void *self, const void *other)
{
    using Assign = void *(*)(void *, const void *);
    LESSONRY_REAL(Assign, _ZN10QByteArrayaSERKS_);
    __tsan_release(*static_cast<void **>(self));
    return function(self, other);
}

// A receiver's destruction tells each of its senders, holding the
// receiver's lock, which a sender's destruction on another thread waits
// for before it returns.
__attribute__((visibility("default"))) void _ZN7QObject16disconnectNotifyERK11QMetaMethod(void *object,
                                                                                       const void *method)
{
    using Notify = void (*)(void *, const void *);
    LESSONRY_REAL(Notify, _ZN7QObject16disconnectNotifyERK11QMetaMethod);
    __tsan_release(object);
    function(object, method);
}

__attribute__((visibility("default"))) void _ZN7QObjectD2Ev(void *object)
{
    LESSONRY_REAL(Void, _ZN7QObjectD2Ev);
    function(object);
    __tsan_acquire(object);
}

// GLib's locks, as GStreamer and its plugins call them, and PulseAudio's:
// each kind's lock, try-lock (with what it answers) and unlock.
#define LESSONRY_GLIB_LOCK(lockName, tryLockName, TryResult, unlockName)                                             \
    __attribute__((visibility("default"))) void lockName(void *lock)                                                 \
    {                                                                                                                \
        static const auto function = realGlib<Void>(#lockName);                                                      \
        function(lock);                                                                                              \
        __tsan_acquire(lock);                                                                                        \
    }                                                                                                                \
    __attribute__((visibility("default"))) TryResult tryLockName(void *lock)                                         \
    {                                                                                                                \
        static const auto function = realGlib<TryResult (*)(void *)>(#tryLockName);                                  \
        const TryResult locked = function(lock);                                                                     \
        if (locked)                                                                                                  \
            __tsan_acquire(lock);                                                                                    \
        return locked;                                                                                               \
    }                                                                                                                \
    __attribute__((visibility("default"))) void unlockName(void *lock)                                               \
    {                                                                                                                \
        static const auto function = realGlib<Void>(#unlockName);                                                    \
        __tsan_release(lock);                                                                                        \
        function(lock);                                                                                              \
    }

LESSONRY_GLIB_LOCK(g_mutex_lock, g_mutex_trylock, int, g_mutex_unlock)
LESSONRY_GLIB_LOCK(g_rec_mutex_lock, g_rec_mutex_trylock, int, g_rec_mutex_unlock)
LESSONRY_GLIB_LOCK(g_rw_lock_writer_lock, g_rw_lock_writer_trylock, int, g_rw_lock_writer_unlock)
LESSONRY_GLIB_LOCK(g_rw_lock_reader_lock, g_rw_lock_reader_trylock, int, g_rw_lock_reader_unlock)

// Waiting gives the mutex back and takes it again; a signal is a release
// the woken thread acquires.
__attribute__((visibility("default"))) void g_cond_wait(void *condition, void *mutex)
{
    static const auto function = realGlib<void (*)(void *, void *)>("g_cond_wait");
    __tsan_release(mutex);
    function(condition, mutex);
    __tsan_acquire(mutex);
    __tsan_acquire(condition);
}

__attribute__((visibility("default"))) int g_cond_wait_until(void *condition, void *mutex, long long endTime)
{
    static const auto function = realGlib<int (*)(void *, void *, long long)>("g_cond_wait_until");
    __tsan_release(mutex);
    const int signalled = function(condition, mutex, endTime);
    __tsan_acquire(mutex);
    __tsan_acquire(condition);
    return signalled;
}

__attribute__((visibility("default"))) void g_cond_signal(void *condition)
{
    static const auto function = realGlib<Void>("g_cond_signal");
    __tsan_release(condition);
    function(condition);
}

__attribute__((visibility("default"))) void g_cond_broadcast(void *condition)
{
    static const auto function = realGlib<Void>("g_cond_broadcast");
    __tsan_release(condition);
    function(condition);
}

// PulseAudio's mutexes, as its client library takes them: the threaded
// main loop's lock, which our callbacks run under and our threads take to
// reach the loop's objects. (PulseAudio has no symbol versions either.)
// Its condition is left alone: its wait ends in a tail call into the C
// library, which the checker would take for a call of ours on a lock it
// never saw taken.
LESSONRY_GLIB_LOCK(pa_mutex_lock, pa_mutex_try_lock, bool, pa_mutex_unlock)

// GLib's thread pools (GStreamer's tasks run on one): a job pushed is a
// release the worker acquires before it runs the pool's function, which
// runs through a stand-in that knows its pool.
struct PoolStandIn
{
    void (*work)(void *data, void *userData);
    void *userData;
};

void poolWork(void *data, void *standInPointer)
{
    auto *standIn = static_cast<PoolStandIn *>(standInPointer);
    __tsan_acquire(standIn);
    standIn->work(data, standIn->userData);
}

using PoolNew = void *(*)(void (*)(void *, void *), void *, int, int, void **);

__attribute__((visibility("default"))) void *g_thread_pool_new(void (*work)(void *, void *), void *userData,
                                                               int maxThreads, int exclusive, void **error)
{
    static const auto function = realGlib<PoolNew>("g_thread_pool_new");
    // Lives as long as the pool; GLib's pools are few and long-lived.
    auto *standIn = new PoolStandIn { work, userData };
    __tsan_release(standIn);
    void *pool = function(&poolWork, standIn, maxThreads, exclusive, error);
    if (!pool) {
        delete standIn;
        return nullptr;
    }
    return pool;
}

__attribute__((visibility("default"))) int g_thread_pool_push(void *pool, void *data, void **error)
{
    static const auto function = realGlib<int (*)(void *, void *, void **)>("g_thread_pool_push");
    // GLib's public GThreadPool: the function, then its user data.
    struct PublicPool
    {
        void (*func)(void *, void *);
        void *userData;
    };
    auto *record = static_cast<PublicPool *>(pool);
    if (record->func == &poolWork)
        __tsan_release(record->userData);
    return function(pool, data, error);
}

__attribute__((visibility("default"))) void g_main_context_pop_thread_default(void *context)
{
    static const auto function = realGlib<void (*)(void *)>("g_main_context_pop_thread_default");
    __tsan_release(&threadEnds);
    function(context);
}

} // extern "C"
