// Threads, waits, named manual-reset events and locks over the standard library.
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include "host/device/device.h"

// What the thread and its owner share; it outlives whichever lets go last, so a
// thread that was given up can still finish without touching freed memory.
struct ThreadShared {
    std::mutex mutex;
    std::condition_variable ended_signal;
    bool ended = false;
    pid_t tid = 0;
    bool tid_known = false;
};

struct DevThread {
    std::thread thread;
    std::shared_ptr<ThreadShared> shared;
};

struct DevEvent {
    std::string name;
    int references;
    bool signalled;
    std::mutex mutex;
    std::condition_variable changed;
};

struct DevLock {
    std::mutex mutex;
};

static bool fail_next_thread = false;
static bool fail_next_event = false;
static bool fail_next_lock = false;
static std::mutex events_mutex;
static std::map<std::string, DevEvent*> named_events;
static std::atomic<int> threads_running{0};

// The wait hold: a thread that is not given the processor for a while, as a
// loaded system can do to any thread, made to happen on purpose.
static std::mutex hold_mutex;
static std::condition_variable hold_changed;
static bool holding_waits = false;
static int waits_held = 0;

int dev_threads_running()
{
    return threads_running.load();
}

void dev_sync_fail_next(bool thread, bool event, bool lock)
{
    fail_next_thread = thread;
    fail_next_event = event;
    fail_next_lock = lock;
}

void dev_sync_hold_waits(bool hold)
{
    std::lock_guard<std::mutex> guard(hold_mutex);
    holding_waits = hold;
    hold_changed.notify_all();
}

int dev_sync_waits_held()
{
    std::lock_guard<std::mutex> guard(hold_mutex);
    return waits_held;
}

DevThread* dev_thread_create(DevThreadMain main, void* argument)
{
    if (!main) return nullptr;
    auto* thread = new (std::nothrow) DevThread;
    if (!thread) return nullptr;
    // The platform answers a thread it cannot make with a null handle, and so
    // do we: short of memory or of threads, the standard library throws instead.
    threads_running++;
    try {
        // The hook fails the way the library does when no thread can start.
        if (fail_next_thread) {
            fail_next_thread = false;
            throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
        }
        thread->shared = std::make_shared<ThreadShared>();
        std::shared_ptr<ThreadShared> shared = thread->shared;
        thread->thread = std::thread([shared, main, argument] {
            {
                std::lock_guard<std::mutex> hold(shared->mutex);
                shared->tid = pid_t(syscall(SYS_gettid));
                shared->tid_known = true;
            }
            main(argument);
            threads_running--;
            std::lock_guard<std::mutex> hold(shared->mutex);
            shared->ended = true;
            shared->ended_signal.notify_all();
        });
    } catch (const std::exception&) {
        threads_running--;
        delete thread;
        return nullptr;
    }
    return thread;
}

// Above normal where the system allows it; an ordinary user may not raise a
// thread's priority, and then the thread simply runs at the normal one.
void dev_thread_raise_priority(DevThread* thread)
{
    if (!thread) return;
    std::unique_lock<std::mutex> hold(thread->shared->mutex);
    if (!thread->shared->tid_known) return;
    (void)setpriority(PRIO_PROCESS, id_t(thread->shared->tid), -2);
}

bool dev_thread_wait(DevThread* thread, int milliseconds)
{
    if (!thread) return true;
    std::unique_lock<std::mutex> hold(thread->shared->mutex);
    return thread->shared->ended_signal.wait_for(hold, std::chrono::milliseconds(milliseconds),
                                                 [&] { return thread->shared->ended; });
}

// Standard threads cannot be stopped from outside; a thread that did not end
// in time is let go and finishes on its own.
void dev_thread_terminate(DevThread* thread)
{
    if (thread && thread->thread.joinable()) thread->thread.detach();
}

void dev_thread_close(DevThread* thread)
{
    if (!thread) return;
    if (thread->thread.joinable()) {
        bool ended;
        {
            std::lock_guard<std::mutex> hold(thread->shared->mutex);
            ended = thread->shared->ended;
        }
        if (ended) thread->thread.join();
        else thread->thread.detach();
    }
    delete thread;
}

DevEvent* dev_event_create(const char* name)
{
    std::lock_guard<std::mutex> hold(events_mutex);
    if (name) {
        auto it = named_events.find(name);
        if (it != named_events.end()) {
            it->second->references++;
            return it->second;
        }
    }
    auto* event = new (std::nothrow) DevEvent;
    if (!event) return nullptr;
    event->references = 1;
    event->signalled = false;
    // The name and the table entry take memory too; without it there is no event.
    try {
        if (fail_next_event) {
            fail_next_event = false;
            throw std::bad_alloc();
        }
        event->name = name ? name : "";
        if (name) named_events[name] = event;
    } catch (const std::bad_alloc&) {
        delete event;
        return nullptr;
    }
    return event;
}

void dev_event_signal(DevEvent* event)
{
    if (!event) return;
    std::lock_guard<std::mutex> hold(event->mutex);
    event->signalled = true;
    event->changed.notify_all();
}

void dev_event_reset(DevEvent* event)
{
    if (!event) return;
    std::lock_guard<std::mutex> hold(event->mutex);
    event->signalled = false;
}

bool dev_event_wait(DevEvent* event, int milliseconds)
{
    if (!event) return false;
    {
        std::unique_lock<std::mutex> guard(hold_mutex);
        if (holding_waits) {
            waits_held++;
            hold_changed.wait(guard, [] { return !holding_waits; });
            waits_held--;
        }
    }
    std::unique_lock<std::mutex> hold(event->mutex);
    return event->changed.wait_for(hold, std::chrono::milliseconds(milliseconds), [&] { return event->signalled; });
}

void dev_event_close(DevEvent* event)
{
    if (!event) return;
    std::lock_guard<std::mutex> hold(events_mutex);
    if (--event->references > 0) return;
    if (!event->name.empty()) named_events.erase(event->name);
    delete event;
}

DevLock* dev_lock_create()
{
    if (fail_next_lock) {
        fail_next_lock = false;
        return nullptr;
    }
    return new (std::nothrow) DevLock;
}

void dev_lock_enter(DevLock* lock)
{
    if (lock) lock->mutex.lock();
}

bool dev_lock_try(DevLock* lock)
{
    return lock && lock->mutex.try_lock();
}

void dev_lock_leave(DevLock* lock)
{
    if (lock) lock->mutex.unlock();
}

void dev_lock_delete(DevLock* lock)
{
    delete lock;
}
