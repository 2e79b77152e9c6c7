#include "OstrelApp/shell/AbandonableSecretStore.h"
#include "OstrelKit/base/Error.h"
#include "OstrelKit/secrets/InMemorySecretStore.h"
#include "OstrelKit/secrets/KeychainError.h"

#include <QScopeGuard>
#include <QTest>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <future>
#include <memory>
#include <mutex>

using namespace ostrel;
using namespace ostrel::app;

namespace {

// Far above what a call that is not held takes: a caller still waiting then is stuck.
constexpr auto kStuck = std::chrono::seconds(60);

// A keyring that holds every call at a gate until it opens, as one waiting for its password does;
// fails every call with `failure` when set.
class GatedStore final : public SecretStore {
public:
    void set(const std::string& value, const std::string& key) override
    {
        pass();
        m_inner.set(value, key);
        finish();
    }
    std::optional<std::string> get(const std::string& key) override
    {
        pass();
        auto value = m_inner.get(key);
        finish();
        return value;
    }
    void remove(const std::string& key) override
    {
        pass();
        m_inner.remove(key);
        finish();
    }

    void close()
    {
        std::lock_guard lock(m_mutex);
        m_open = false;
    }
    void open()
    {
        {
            std::lock_guard lock(m_mutex);
            m_open = true;
        }
        m_changed.notify_all();
    }
    int waiting() const
    {
        std::lock_guard lock(m_mutex);
        return m_waiting;
    }
    int reached() const
    {
        std::lock_guard lock(m_mutex);
        return m_reached;
    }
    int finished() const
    {
        std::lock_guard lock(m_mutex);
        return m_finished;
    }

    bool failing = false;

private:
    void pass()
    {
        std::unique_lock lock(m_mutex);
        ++m_reached;
        ++m_waiting;
        m_changed.wait(lock, [this] { return m_open; });
        --m_waiting;
        if (failing)
            throw KeychainError(KeychainError::Status::locked, "The system keyring is locked.");
    }
    void finish()
    {
        std::lock_guard lock(m_mutex);
        ++m_finished;
    }

    InMemorySecretStore m_inner;
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_open = true;
    int m_waiting = 0;
    int m_reached = 0;
    int m_finished = 0;
};

using Call = std::function<void(SecretStore&)>;

} // namespace

Q_DECLARE_METATYPE(Call)

class AbandonableSecretStoreTest : public QObject {
    Q_OBJECT
private slots:
    // Values and failures come back as the wrapped store gave them.
    void answersPassThrough()
    {
        const auto inner = std::make_shared<GatedStore>();
        std::stop_source quitting;
        AbandonableSecretStore store(inner, quitting.get_token());

        store.set("sk_live", "revenueCatKey");
        QCOMPARE(store.get("revenueCatKey"), std::optional<std::string>("sk_live"));
        store.remove("revenueCatKey");
        QCOMPARE(store.get("revenueCatKey"), std::optional<std::string>());

        inner->failing = true;
        try {
            store.get("revenueCatKey");
            QFAIL("a failed read came back as a value");
        } catch (const KeychainError& error) {
            QCOMPARE(error.status(), KeychainError::Status::locked);
            QCOMPARE(QString::fromUtf8(error.what()), QStringLiteral("The system keyring is locked."));
        }
    }

    // A call the keyring holds ends for its caller once the program quits, while the keyring still
    // holds it; later calls end at once without reaching the keyring. The held call may answer
    // after the store and its caller are gone.
    void quittingAbandonsHeldCalls_data()
    {
        QTest::addColumn<Call>("call");
        QTest::newRow("read") << Call([](SecretStore& s) { s.get("key"); });
        QTest::newRow("write") << Call([](SecretStore& s) { s.set("value", "key"); });
        QTest::newRow("delete") << Call([](SecretStore& s) { s.remove("key"); });
    }
    void quittingAbandonsHeldCalls()
    {
        QFETCH(Call, call);
        const auto inner = std::make_shared<GatedStore>();
        inner->close();
        std::stop_source quitting;
        auto store = std::make_unique<AbandonableSecretStore>(inner, quitting.get_token());

        auto caller = std::async(std::launch::async, [&] { call(*store); });
        // Lets a caller that was not let go end before the test does.
        const auto letGo = qScopeGuard([&] { inner->open(); });
        QTRY_COMPARE(inner->waiting(), 1);
        quitting.request_stop();
        QVERIFY2(caller.wait_for(kStuck) == std::future_status::ready, "the caller still waits for the keyring");
        QVERIFY_THROWS_EXCEPTION(CancellationError, caller.get());
        QCOMPARE(inner->waiting(), 1);

        QVERIFY_THROWS_EXCEPTION(CancellationError, call(*store));
        QCOMPARE(inner->reached(), 1);

        store.reset();
        inner->open();
        QTRY_COMPARE(inner->finished(), 1);
    }
};

QTEST_GUILESS_MAIN(AbandonableSecretStoreTest)
#include "AbandonableSecretStoreTest.moc"
