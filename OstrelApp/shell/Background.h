#pragma once

#include "OstrelKit/store/DatabaseQueue.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QPointer>
#include <QThreadPool>

#include <algorithm>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>

namespace ostrel::app {

// Runs `fn` on the GUI thread later, unless `context` is destroyed first. Safe from any thread: the
// call is posted to the application object, and the guard is read on the GUI thread, where widgets
// are destroyed.
inline void postToGui(const QPointer<QObject>& context, std::function<void()> fn)
{
    QMetaObject::invokeMethod(
        qApp,
        [context, fn = std::move(fn)] {
            if (context)
                fn();
        },
        Qt::QueuedConnection);
}

// The pool the work runs on: the application's global one (the application waits for it before it
// goes), with room for more threads than cores, since a request may hold its worker for up to a
// minute and must not hold up a quick database write behind it.
inline QThreadPool* backgroundPool()
{
    static QThreadPool* pool = [] {
        QThreadPool* global = QThreadPool::globalInstance();
        global->setMaxThreadCount(std::max(global->maxThreadCount(), 16));
        return global;
    }();
    return pool;
}

// Database reads, writes and network calls of a view run here, never on the GUI thread: `work` runs
// on a worker of the global pool, and `done` gets its result on the GUI thread while `context`
// lives. `work` must not touch widgets and must handle its own errors (an exception that escapes it
// is dropped, and `done` does not run). Results of several calls reach the GUI thread in the order
// their work finished.
template<class Work, class Done>
void runInBackground(QObject* context, Work work, Done done)
{
    QPointer<QObject> guard(context);
    auto shared = std::make_shared<std::pair<Work, Done>>(std::move(work), std::move(done));
    backgroundPool()->start([guard, shared] {
        using Result = std::invoke_result_t<Work&>;
        try {
            if constexpr (std::is_void_v<Result>) {
                shared->first();
                postToGui(guard, [shared] { shared->second(); });
            } else {
                auto result = std::make_shared<Result>(shared->first());
                postToGui(guard, [shared, result] { shared->second(std::move(*result)); });
            }
        } catch (...) {
        }
    });
}

// What a call gave: its value, or the exception it threw. For work whose failure the view shows.
template<class Result>
struct BackgroundOutcome {
    std::optional<Result> value;
    std::exception_ptr error;
};

// Runs `work` and keeps what it gave or threw, so that a failure reaches `done` of
// `runInBackground` as a value: `runInBackground(this, [=] { return outcomeOf(work); }, done)`.
template<class Work>
auto outcomeOf(Work&& work) -> BackgroundOutcome<std::invoke_result_t<Work&>>
{
    BackgroundOutcome<std::invoke_result_t<Work&>> outcome;
    try {
        outcome.value.emplace(work());
    } catch (...) {
        outcome.error = std::current_exception();
    }
    return outcome;
}

// The scheduler a view gives its value observations: deliveries run on the GUI thread while
// `context` lives.
inline Scheduler guiScheduler(QObject* context)
{
    QPointer<QObject> guard(context);
    return [guard](std::function<void()> delivery) { postToGui(guard, std::move(delivery)); };
}

} // namespace ostrel::app
