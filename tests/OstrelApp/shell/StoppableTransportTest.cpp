#include "OstrelApp/shell/StoppableTransport.h"
#include "OstrelKit/base/Error.h"

#include <QScopeGuard>
#include <QTest>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <future>
#include <memory>
#include <mutex>

using namespace ostrel;
using namespace ostrel::app;

namespace {

constexpr auto kStuck = std::chrono::seconds(60);

// A transport whose transfers wait for a reply that never comes, until their stop token is
// requested, as a real one does on a silent server; or answer at once when `answering`.
class SilentServerTransport final : public HttpClient {
public:
    Bytes data(const Url&, std::stop_token stop) override { return transfer(stop).body; }
    Bytes post(const Url&, const Headers&, const std::optional<Bytes>&, std::stop_token stop) override
    {
        return transfer(stop).body;
    }
    Bytes get(const Url&, const Headers&, std::stop_token stop) override { return transfer(stop).body; }
    HttpResponse postForResponse(const Url&, const Headers&, const std::optional<Bytes>&, std::stop_token stop) override
    {
        return transfer(stop);
    }
    Bytes patch(const Url&, const Headers&, const std::optional<Bytes>&, std::stop_token stop) override
    {
        return transfer(stop).body;
    }

    std::atomic<bool> answering = false;
    std::atomic<int> inFlight = 0;

private:
    HttpResponse transfer(const std::stop_token& stop)
    {
        if (answering)
            return {"reply", 200};
        ++inFlight;
        std::mutex mutex;
        std::condition_variable_any never;
        std::unique_lock lock(mutex);
        never.wait(lock, stop, [] { return false; });
        --inFlight;
        throw CancellationError();
    }
};

using Transfer = std::function<Bytes(HttpClient&, std::stop_token)>;

const Url kUrl("https://example.com/");

} // namespace

Q_DECLARE_METATYPE(Transfer)

class StoppableTransportTest : public QObject {
    Q_OBJECT
private slots:
    // Every kind of transfer stops on the program's quit and on its caller's stop alike, and
    // otherwise gives the reply.
    void everyTransferStopsOnTheQuit_data()
    {
        QTest::addColumn<Transfer>("transfer");
        QTest::newRow("data") << Transfer([](HttpClient& h, std::stop_token s) { return h.data(kUrl, s); });
        QTest::newRow("get") << Transfer([](HttpClient& h, std::stop_token s) { return h.get(kUrl, {}, s); });
        QTest::newRow("post") << Transfer([](HttpClient& h, std::stop_token s) { return h.post(kUrl, {}, "x", s); });
        QTest::newRow("postForResponse") << Transfer(
            [](HttpClient& h, std::stop_token s) { return h.postForResponse(kUrl, {}, "x", s).body; });
        QTest::newRow("patch") << Transfer([](HttpClient& h, std::stop_token s) { return h.patch(kUrl, {}, "x", s); });
    }
    void everyTransferStopsOnTheQuit()
    {
        QFETCH(Transfer, transfer);
        const auto silent = std::make_shared<SilentServerTransport>();
        std::stop_source quitting;
        StoppableTransport transport(silent, quitting.get_token());

        // The caller's own stop still works.
        std::stop_source caller;
        auto stoppedByCaller = std::async(std::launch::async, [&] { return transfer(transport, caller.get_token()); });
        QTRY_COMPARE(silent->inFlight.load(), 1);
        caller.request_stop();
        QVERIFY(stoppedByCaller.wait_for(kStuck) == std::future_status::ready);
        QVERIFY_THROWS_EXCEPTION(CancellationError, stoppedByCaller.get());

        // A transfer whose caller does not stop it ends on the quit.
        std::stop_source notYet;
        auto unstopped = std::async(std::launch::async, [&] { return transfer(transport, notYet.get_token()); });
        // Lets a transfer that the quit did not stop end before the test does.
        const auto stopAtEnd = qScopeGuard([&] { notYet.request_stop(); });
        QTRY_COMPARE(silent->inFlight.load(), 1);
        quitting.request_stop();
        QVERIFY2(unstopped.wait_for(kStuck) == std::future_status::ready, "the transfer held up the quit");
        QVERIFY_THROWS_EXCEPTION(CancellationError, unstopped.get());
        // And one started after it never waits.
        QVERIFY_THROWS_EXCEPTION(CancellationError, transfer(transport, {}));

        silent->answering = true;
        StoppableTransport running(silent, std::stop_source().get_token());
        QCOMPARE(transfer(running, {}), Bytes("reply"));
    }
};

QTEST_GUILESS_MAIN(StoppableTransportTest)
#include "StoppableTransportTest.moc"
