#pragma once

#include <QCoreApplication>
#include <QMetaObject>
#include <QPointer>
#include <QThreadPool>

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>

namespace ostrel::app {

// What a background call gave: its value, or the exception it threw.
template<class Result>
struct BackgroundOutcome {
    std::optional<Result> value;
    std::exception_ptr error;
};

// Runs `work` on the shared thread pool (it may block on the network) and hands the outcome to
// `done` on the GUI thread. When `receiver` is gone by then, `done` is skipped: a form's follow-up
// steps only make sense while the form exists.
template<class Work, class Done>
void runInBackground(QObject* receiver, Work work, Done done)
{
    using Result = std::invoke_result_t<Work&>;
    const QPointer<QObject> guard(receiver);
    QThreadPool::globalInstance()->start([guard, work, done]() mutable {
        auto outcome = std::make_shared<BackgroundOutcome<Result>>();
        try {
            outcome->value.emplace(work());
        } catch (...) {
            outcome->error = std::current_exception();
        }
        // qApp lives longer than any form; the guard is only read on the GUI thread.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [guard, done, outcome]() mutable {
                if (guard)
                    done(*outcome);
            },
            Qt::QueuedConnection);
    });
}

} // namespace ostrel::app
