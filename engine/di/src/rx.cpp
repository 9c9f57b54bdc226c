/*
 * Drives timers, posted work and per-frame ticks for reactive streams from one process-wide
 * Scheduler, which moves only when MainThread::Update is called. Each Update advances the two
 * clocks, runs posted work, joins finished workers, fires due timers and then emits the frame
 * number. Timer and Interval only describe a timer; subscribing adds its entry to the scheduler
 * and disposing removes it. The posted queue and the worker list have a mutex, while the clocks
 * and the timer list have none and belong to the thread that calls Update. Focus, pause and quit
 * events bypass the scheduler and go straight to their subjects.
 */
#include "engine/rx.hpp"

#include <algorithm>
#include <atomic>
#include <list>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>

#include "engine/console.hpp"

namespace engine::rx {
namespace detail {

void ReportUnhandledError(std::exception_ptr error) {
    // Stays in place for a null error or a thrown object not derived from std::exception.
    // Rethrowing is how the message inside an exception_ptr is reached.
    std::string what = "unknown error";
    try {
        if (error) std::rethrow_exception(error);
    } catch (const std::exception& e) {
        what = e.what();
    } catch (...) {
    }
    Console::Error("rx: unhandled stream error: " + what);
}

std::size_t NextMessageTypeIndex() {
    static std::atomic<std::size_t> next{0};
    return next.fetch_add(1, std::memory_order_relaxed);
}

}  // namespace detail

MessageBroker& MessageBroker::Default() {
    static MessageBroker broker;
    return broker;
}

namespace {

struct AppEventSubjects {
    Subject<bool> focus;
    Subject<bool> pause;
    Subject<Unit> quit;
};
AppEventSubjects& AppSubjects() {
    static AppEventSubjects subjects;
    return subjects;
}

struct TimerEntry {
    // Absolute time on the clock chosen by kind, not a remaining delay.
    double due = 0.0;
    double period = -1.0;  // below zero: fires once
    TimeKind kind = TimeKind::Game;
    // Value the next tick of a repeating timer sends.
    std::int64_t count = 0;
    Observer<std::int64_t> observer;
};

struct Worker {
    std::thread thread;
    // Shared with the thread, which sets it as its last act, so a join after reading true hardly
    // waits.
    std::shared_ptr<std::atomic<bool>> finished;
};

struct Scheduler {
    double gameTime = 0.0;
    double unscaledTime = 0.0;
    std::int64_t frame = 0;
    engine::detail::ReentrantList<TimerEntry> timers;
    Subject<std::int64_t> everyUpdate;

    std::mutex postMutex;
    std::vector<std::function<void()>> posted;    // guarded by postMutex
    std::vector<std::function<void()>> draining;  // main thread only; keeps its capacity

    std::mutex workerMutex;
    std::list<Worker> workers;  // guarded by workerMutex

    ~Scheduler() {
        // Workers post into this object; wait for them before it goes away.
        std::list<Worker> remaining;
        {
            std::lock_guard lock(workerMutex);
            remaining.swap(workers);
        }
        for (auto& w : remaining)
            if (w.thread.joinable()) w.thread.join();
    }

    double Now(TimeKind kind) const { return kind == TimeKind::Game ? gameTime : unscaledTime; }

    void JoinFinishedWorkers() {
        std::list<Worker> done;
        {
            std::lock_guard lock(workerMutex);
            for (auto it = workers.begin(); it != workers.end();) {
                // Read before the splice, which relinks the node into the other list.
                auto next = std::next(it);
                if (it->finished->load(std::memory_order_acquire)) done.splice(done.end(), workers, it);
                it = next;
            }
        }
        for (auto& w : done) w.thread.join();
    }

    void RunTimers() {
        timers.ForEachNode([this](TimerEntry& e, std::uint64_t id, const bool& alive) {
            const double now = Now(e.kind);
            if (now < e.due) return;
            if (e.period < 0.0) {
                // Off the list before the observer is told. The observer is still used afterwards,
                // so this relies on the list keeping the node until the walk moves on.
                timers.Remove(id);
                e.observer.Next(0);
                e.observer.Completed();
                return;
            }
            // Catch up on every period that has passed; a period of zero ticks once per frame.
            do {
                // With due 1.0, period 0.5 and now 2.1 this ticks for 1.0, 1.5 and 2.0 and leaves
                // due at 2.5, so a late frame does not shift the rhythm. The loop reads alive
                // again after each tick to stop once a handler disposes the timer.
                e.observer.Next(e.count++);
                if (e.period <= 0.0) {
                    e.due = now;
                    break;
                }
                e.due += e.period;
            } while (alive && now >= e.due);
        });
    }
};

Scheduler& Sched() {
    static Scheduler scheduler;
    return scheduler;
}

Observable<std::int64_t> MakeTimer(double due, double period, TimeKind kind) {
    return Observable<std::int64_t>([due, period, kind](Observer<std::int64_t> observer) {
        auto& s = Sched();
        TimerEntry entry;
        // The clock is read on subscription, not when Timer is called. A negative delay counts as
        // zero, and even then the first tick waits for RunTimers.
        entry.due = s.Now(kind) + std::max(0.0, due);
        entry.period = period;
        entry.kind = kind;
        entry.observer = std::move(observer);
        const std::uint64_t id = s.timers.Add(std::move(entry));
        return Disposable([id] { Sched().timers.Remove(id); });
    });
}

}  // namespace

Observable<bool> AppEvents::Focus() {
    return AppSubjects().focus.AsObservable();
}
Observable<bool> AppEvents::Pause() {
    return AppSubjects().pause.AsObservable();
}
Observable<Unit> AppEvents::Quit() {
    return AppSubjects().quit.AsObservable();
}
void AppEvents::PushFocus(bool hasFocus) {
    AppSubjects().focus.OnNext(hasFocus);
}
void AppEvents::PushPause(bool paused) {
    AppSubjects().pause.OnNext(paused);
}
void AppEvents::PushQuit() {
    AppSubjects().quit.OnNext();
}

void MainThread::Update(float deltaTime, float unscaledDeltaTime) {
    auto& s = Sched();
    ++s.frame;
    // Negative steps count as zero, so neither clock runs backwards.
    s.gameTime += std::max(0.0f, deltaTime);
    s.unscaledTime += std::max(0.0f, unscaledDeltaTime);

    {
        std::lock_guard lock(s.postMutex);
        // draining was emptied by the last Update, so posted gets an empty vector back. The lock
        // ends before the jobs run, which lets a job call Post without deadlock.
        s.draining.swap(s.posted);
    }
    // Work posted while draining waits for the next frame, so a self-posting job cannot stall one.
    for (auto& work : s.draining) work();
    s.draining.clear();

    s.JoinFinishedWorkers();
    s.RunTimers();
    s.everyUpdate.OnNext(s.frame);
}

void MainThread::Post(std::function<void()> work) {
    if (!work) return;
    auto& s = Sched();
    std::lock_guard lock(s.postMutex);
    s.posted.push_back(std::move(work));
}

double MainThread::Time() {
    return Sched().gameTime;
}
double MainThread::UnscaledTime() {
    return Sched().unscaledTime;
}
std::int64_t MainThread::FrameCount() {
    return Sched().frame;
}
Observable<std::int64_t> MainThread::EveryUpdate() {
    return Sched().everyUpdate.AsObservable();
}

Observable<std::int64_t> Timer(double dueSeconds, TimeKind kind) {
    return MakeTimer(dueSeconds, -1.0, kind);
}
Observable<std::int64_t> Timer(double dueSeconds, double periodSeconds, TimeKind kind) {
    // A negative period would mark the entry as one-shot, hence the clamp.
    return MakeTimer(dueSeconds, std::max(0.0, periodSeconds), kind);
}
Observable<std::int64_t> Interval(double periodSeconds, TimeKind kind) {
    // The period is also the first delay: Interval(2) first ticks after two seconds, Timer(0, 2)
    // on the next timer pass.
    return MakeTimer(periodSeconds, std::max(0.0, periodSeconds), kind);
}

namespace detail {
void RunOnWorker(std::function<void()> work) {
    auto& s = Sched();
    auto finished = std::make_shared<std::atomic<bool>>(false);
    std::lock_guard lock(s.workerMutex);
    s.workers.push_back(Worker{std::thread([work = std::move(work), finished]() mutable {
                                   // An exception leaving work would end the process through
                                   // std::terminate.
                                   work();
                                   // Pairs with the acquire load in JoinFinishedWorkers.
                                   finished->store(true, std::memory_order_release);
                               }),
                               finished});
}
}  // namespace detail

}  // namespace engine::rx
