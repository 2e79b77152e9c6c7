#include "OstrelApp/shell/AbandonableSecretStore.h"

#include "OstrelKit/base/Error.h"

#include <condition_variable>
#include <exception>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <thread>
#include <utility>

namespace ostrel::app {

namespace {

// What one call gave, shared by its thread and the caller, so that either may go first.
template<class Result>
struct Answer {
    std::mutex mutex;
    std::condition_variable_any answered;
    bool done = false;
    std::optional<Result> value;
    std::exception_ptr error;
};

struct Nothing {};

// Runs `call` with the store on a detached thread and waits for it unless `abandon` is requested
// first. The thread holds everything it uses (the store, the call with its copied arguments, the
// answer), so it may end after the caller and after the program has gone on to shut down.
template<class Result, class Call>
Result answerOf(const std::shared_ptr<SecretStore>& store, const std::stop_token& abandon, Call call)
{
    if (abandon.stop_requested())
        throw CancellationError();
    auto answer = std::make_shared<Answer<Result>>();
    std::thread([store, answer, call = std::move(call)] {
        std::optional<Result> value;
        std::exception_ptr error;
        try {
            value.emplace(call(*store));
        } catch (...) {
            error = std::current_exception();
        }
        {
            std::lock_guard lock(answer->mutex);
            answer->value = std::move(value);
            answer->error = error;
            answer->done = true;
        }
        answer->answered.notify_all();
    }).detach();

    std::unique_lock lock(answer->mutex);
    if (!answer->answered.wait(lock, abandon, [&] { return answer->done; }))
        throw CancellationError();
    if (answer->error)
        std::rethrow_exception(answer->error);
    return std::move(*answer->value);
}

} // namespace

AbandonableSecretStore::AbandonableSecretStore(std::shared_ptr<SecretStore> store, std::stop_token abandon)
    : m_store(std::move(store)), m_abandon(std::move(abandon))
{
    if (!m_store)
        throw std::invalid_argument("AbandonableSecretStore needs a store");
}

void AbandonableSecretStore::set(const std::string& value, const std::string& key)
{
    answerOf<Nothing>(m_store, m_abandon, [value, key](SecretStore& store) {
        store.set(value, key);
        return Nothing{};
    });
}

std::optional<std::string> AbandonableSecretStore::get(const std::string& key)
{
    return answerOf<std::optional<std::string>>(m_store, m_abandon,
                                                [key](SecretStore& store) { return store.get(key); });
}

void AbandonableSecretStore::remove(const std::string& key)
{
    answerOf<Nothing>(m_store, m_abandon, [key](SecretStore& store) {
        store.remove(key);
        return Nothing{};
    });
}

} // namespace ostrel::app
