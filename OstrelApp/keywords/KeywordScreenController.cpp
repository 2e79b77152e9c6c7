/*
 * Drives the keyword screen: it holds one KeywordScreenState, changes it from user bindings,
 * background reads and engine or app events, and announces each change through publish(), which
 * also refreshes the translator's keyword list when the rows or the market change. Choosing an app
 * bumps m_load, drops the old observations, and startLoad() then fetches the app record and starts
 * two observations (rows and chart) on workers. Every answer carries the load number it was
 * started for and is dropped once m_load has moved on. Connection flags are read from the secret
 * store on a worker, each with its own counter so that a stale read never overwrites a newer one.
 * Writes run on the background pool, and the rows and chart they change come back through the
 * observations.
 */
#include "OstrelApp/keywords/KeywordScreenController.h"

#include "OstrelApp/keywords/KeywordEntry.h"
#include "OstrelApp/shell/AppEvents.h"
#include "OstrelApp/shell/Background.h"
#include "OstrelApp/shell/Engine.h"
#include "OstrelApp/shell/KeywordTranslator.h"
#include "OstrelApp/shell/Preferences.h"
#include "OstrelApp/shell/TranslationBackend.h"
#include "OstrelKit/collect/KeywordCopy.h"
#include "OstrelKit/engine/Clock.h"
#include "OstrelKit/engine/Preferences.h"
#include "OstrelKit/secrets/ASACredentials.h"
#include "OstrelKit/store/Database.h"
#include "OstrelKit/store/DatabaseError.h"
#include "OstrelKit/store/Keyword.h"
#include "OstrelKit/store/Record.h"
#include "OstrelKit/store/TrackedApp.h"

#include <QGuiApplication>
#include <QPointer>
#include <QStringList>

#include <algorithm>
#include <exception>
#include <utility>

namespace ostrel::app {

namespace {

// Cancelling an observation waits for a re-run in flight (a whole load); that wait belongs on a
// worker, never on the GUI thread.
void discardOnWorker(ObservationHandle handle)
{
    // An inactive handle has nothing to cancel, so no worker task is queued for it.
    if (!handle.isActive())
        return;
    // Wrapping the handle in a shared_ptr gives the task a copyable capture that owns the handle
    // until cancel() has run on the worker.
    auto shared = std::make_shared<ObservationHandle>(std::move(handle));
    backgroundPool()->start([shared] { shared->cancel(); });
}

// Runs one write on a worker; a failure is dropped, as the screen shows no write errors.
template<class Fn>
void writeInBackground(const AppDatabase& db, Fn fn, std::function<void()> after = {})
{
    // The database is captured by copy and fn and after are moved in. after runs whether or not
    // the write threw, so addKeywords clears the field even after a failed insert.
    backgroundPool()->start([db, fn = std::move(fn), after = std::move(after)]() mutable {
        try {
            db.write(fn);
        } catch (...) {
        }
        // after runs on the worker thread, so a callback that touches the screen must post to the
        // GUI itself, as addKeywords and addMarket do.
        if (after)
            after();
    });
}

} // namespace

KeywordScreenController::KeywordScreenController(const AppContext& context, TranslationBackend* translation,
                                                 QObject* parent)
    : QObject(parent), m_context(context)
{
    // Without a backend, one is created and owned here, so the translator always has one to call.
    if (!translation) {
        m_ownBackend = std::make_unique<NullTranslationBackend>();
        translation = m_ownBackend.get();
    }
    // The translator is parented to this controller, and its translationsChanged signal lands in
    // applyTranslations().
    m_translator = new KeywordTranslator(*translation, this);
    connect(m_translator, &KeywordTranslator::translationsChanged, this, &KeywordScreenController::applyTranslations);

    // Only the fact of a change is forwarded; sections read engine().state() themselves.
    connect(m_context.engine, &Engine::stateChanged, this, [this] { publish(Change::engine); });
    if (m_context.events) {
        // Bumping m_asaRead makes any ASA answer of readConnections still in flight stale, so an
        // older read that found nothing cannot turn the flag back to false.
        connect(m_context.events, &AppEvents::tessikASACredentialsChanged, this, [this] {
            // A saved organisation means credentials exist; a read still on its way is older.
            ++m_asaRead;
            if (!m_state.asaConnected) {
                m_state.asaConnected = true;
                publish(Change::connections);
            }
        });
        // A project change re-reads only the RevenueCat flag.
        connect(m_context.events, &AppEvents::tessikRevenueCatProjectChanged, this,
                [this] { readConnections(false, true); });
    }
    // qobject_cast gives null when the running application is not a QGuiApplication; then no
    // activation hook is installed.
    if (auto* gui = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        connect(gui, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
            // Each return to the foreground re-reads both flags, since the secret store may have
            // changed while the app was inactive.
            if (state == Qt::ApplicationActive)
                readConnections(true, true);
        });
    }
    readConnections(true, true);
}

KeywordScreenController::~KeywordScreenController()
{
    // The observations are cancelled on workers, so destroying the screen does not block the GUI
    // thread on a re-run in flight.
    dropObservation();
}

void KeywordScreenController::publish(Changes changes)
{
    // Only the row set and the market change the texts handed to the translator; search, filter
    // and sort do not change marketRows().
    if (changes & (Change::rows | Change::market))
        updateTranslator();
    emit stateChanged(changes);
}

// Load --------------------------------------------------------------------------------------------

void KeywordScreenController::setAppID(std::optional<std::int64_t> appID)
{
    // The same app, including two empty IDs, changes nothing and keeps the running observations.
    if (appID == m_state.appID)
        return;
    dropObservation();
    // Every answer of the previous load still in flight now fails its load check.
    ++m_load;
    // With the record cleared, discoverKeywords() does nothing until the new app's record arrives.
    m_app.reset();
    // A pending follow belongs to the previous app.
    m_followDiscovery.reset();
    m_state.appID = appID;
    Changes changes = Change::app;
    // A filter chosen for another app could hide rows with no chip left to clear it.
    if (m_state.verdictFilter) {
        m_state.verdictFilter.reset();
        changes |= Change::verdictFilter;
    }
    publish(changes);
    // An empty app ID leaves the screen without a load.
    if (appID)
        startLoad();
}

void KeywordScreenController::startLoad()
{
    // Precondition: setAppID() has just stored a non-empty ID.
    const std::int64_t appID = *m_state.appID;
    const std::uint64_t load = m_load;

    runInBackground(
        this,
        [db = m_context.db, appID]() -> std::optional<TrackedApp> {
            try {
                return db.read([&](Database& d) { return fetchOne<TrackedApp>(d, appID); });
            } catch (const std::exception&) {
                // A failed read looks like a missing app, giving an empty name and isMineApp
                // false.
                return std::nullopt; // counts as not found
            }
        },
        [this, load](std::optional<TrackedApp> app) {
            // The record of an older load is dropped, even when it is the only answer still to
            // come.
            if (load != m_load)
                return;
            m_app = app;
            m_state.appName = app ? QString::fromStdString(app->name) : QString();
            m_state.isMineApp = app && app->isMine;
            publish(Change::app);
        });

    // Both fetches share one clock and read now() on every re-run; without a clock in the context,
    // the system clock is used.
    std::shared_ptr<Clock> clock = m_context.clock ? m_context.clock : std::make_shared<SystemClock>();
    observe<std::shared_ptr<const KeywordRowsData>>(
        load,
        [appID, clock](Database& d) {
            return std::make_shared<const KeywordRowsData>(KeywordRowsData::fetch(d, appID, clock->now()));
        },
        &KeywordScreenController::applyRows, &KeywordScreenController::m_rowsObservation);
    observe<std::shared_ptr<const KeywordChartData>>(
        load,
        [appID, clock](Database& d) {
            return std::make_shared<const KeywordChartData>(KeywordChartData::fetch(d, appID, clock->now()));
        },
        &KeywordScreenController::applyChart, &KeywordScreenController::m_chartObservation);
}

// Starts a ValueObservation on a worker, so its first fetch stays off the GUI thread. Each later
// value goes through the GUI scheduler into apply together with the load number. The handle comes
// back to the GUI thread and is kept in slot only while that load is still current.
template<class Value>
void KeywordScreenController::observe(std::uint64_t load, std::function<Value(Database&)> fetch,
                                      void (KeywordScreenController::*apply)(std::uint64_t, Value),
                                      ObservationHandle KeywordScreenController::*slot)
{
    // The first fetch runs inside start(), so start it on a worker too.
    QPointer<KeywordScreenController> self(this);
    runInBackground(
        this,
        [db = m_context.db, fetch = std::move(fetch), load, self, apply, scheduler = guiScheduler(this)]() {
            try {
                // self is checked because the scheduler can deliver a value after the controller
                // has been destroyed.
                return ValueObservation<Value>(fetch).start(db, scheduler, [self, load, apply](Value value) {
                    if (self)
                        ((*self).*apply)(load, std::move(value));
                });
            } catch (const std::exception&) {
                // The load ends quietly; the screen keeps what it shows.
                return ObservationHandle();
            }
        },
        [this, load, slot](ObservationHandle handle) {
            // When setAppID() ran while the observation was starting, dropObservation() never saw
            // this handle, so it is cancelled here instead.
            if (load == m_load)
                this->*slot = std::move(handle);
            else
                discardOnWorker(std::move(handle));
        });
}

void KeywordScreenController::dropObservation()
{
    discardOnWorker(std::move(m_rowsObservation));
    discardOnWorker(std::move(m_chartObservation));
    // Reassigning after the move leaves each slot as a plain empty handle, whatever a moved-from
    // handle holds.
    m_rowsObservation = ObservationHandle();
    m_chartObservation = ObservationHandle();
}

void KeywordScreenController::applyChart(std::uint64_t load, std::shared_ptr<const KeywordChartData> data)
{
    // Three checks: the load is current, an app is shown, and the data is for that app.
    if (load != m_load || !m_state.appID || data->appID != *m_state.appID)
        return;
    m_state.chartData = std::move(data);
    publish(Change::chart);
}

void KeywordScreenController::applyRows(std::uint64_t load, std::shared_ptr<const KeywordRowsData> data)
{
    if (load != m_load || !m_state.appID || data->appID != *m_state.appID)
        return;
    // previous keeps the old rows alive until the end, where they may be freed on a worker.
    auto previous = std::exchange(m_state.rowsData, std::move(data));
    Changes changes = Change::rows;
    const auto& rows = m_state.rows();
    // The first non-empty rows pick the market once: the storefront with the most keywords, ties
    // going to the smaller code, so {de:3, us:5} selects us. Later rows keep whatever market is
    // selected.
    if (!m_state.didInitMarket && !rows.empty()) {
        m_state.selectedMarket = *firstMarketChoice(rows);
        m_state.didInitMarket = true;
        changes |= Change::market;
    }
    // Keywords of a discovery asked for here landed in another market than the one shown: show it,
    // unless the market shown has keywords of its own by now.
    if (m_followDiscovery && m_followDiscovery->appID == *m_state.appID) {
        const auto counts = m_state.marketCounts();
        const auto found = counts.find(m_followDiscovery->market);
        // Example: a follow of us with before 2 and rows now counting us at 5. The follow is
        // cleared, and us is selected only if the shown market has no rows. While the count has
        // not grown, the follow waits for the next rows.
        if (found != counts.end() && found->second > m_followDiscovery->before) {
            const std::string market = std::exchange(m_followDiscovery, std::nullopt)->market;
            if (m_state.marketRows().empty() && market != m_state.selectedMarket) {
                m_state.selectedMarket = market;
                changes |= Change::market;
            }
        }
    }
    // A filter whose group no longer occurs would hide every row with no chip left to clear it.
    if (m_state.verdictFilter) {
        const auto& filter = *m_state.verdictFilter;
        // The check looks at every row of the app, not only those of the selected market.
        const bool occurs = std::any_of(rows.begin(), rows.end(),
                                        [&](const AdvisorRow& row) { return filter.contains(row.verdict); });
        if (!occurs) {
            m_state.verdictFilter.reset();
            changes |= Change::verdictFilter;
        }
    }
    publish(changes);
    // Thousands of rows and their texts: let a worker free the old value.
    if (previous.use_count() == 1)
        backgroundPool()->start([previous = std::move(previous)] {});
}

// Connection flags ---------------------------------------------------------------------------------

void KeywordScreenController::readConnections(bool asa, bool revenueCat)
{
    // 0 marks a flag not asked for. An asked flag gets a fresh number, and only the answer
    // carrying the newest number is applied: with reads 3 and 4 running, a late answer to 3 is
    // dropped.
    const std::uint64_t asaRead = asa ? ++m_asaRead : 0;
    const std::uint64_t revenueCatRead = revenueCat ? ++m_revenueCatRead : 0;
    struct Flags {
        std::optional<bool> asa, revenueCat;
    };
    runInBackground(
        this,
        [secrets = m_context.secrets, asa, revenueCat] {
            // A store that cannot be read counts as not connected.
            const auto connected = [&](auto load) {
                try {
                    // Without a secret store the flag is false; a loaded value counts as
                    // connected.
                    return secrets && load().has_value();
                } catch (...) {
                    return false;
                }
            };
            Flags flags;
            // Only the flags asked for are set; an empty optional leaves that state untouched.
            if (asa)
                flags.asa = connected([&] { return secrets->loadCredentials(); });
            if (revenueCat)
                flags.revenueCat = connected([&] { return secrets->loadRevenueCatKey(); });
            return flags;
        },
        [this, asaRead, revenueCatRead](Flags flags) {
            Changes changes;
            // The ASA event handler also bumps m_asaRead, so a read begun before the event is
            // rejected here.
            if (flags.asa && asaRead == m_asaRead && *flags.asa != m_state.asaConnected) {
                m_state.asaConnected = *flags.asa;
                changes |= Change::connections;
            }
            if (flags.revenueCat && revenueCatRead == m_revenueCatRead && *flags.revenueCat != m_state.rcConnected) {
                m_state.rcConnected = *flags.revenueCat;
                changes |= Change::connections;
            }
            if (changes)
                publish(changes);
        });
}

// Translations -------------------------------------------------------------------------------------

void KeywordScreenController::updateTranslator()
{
    // The translator gets the keyword texts of the selected market's rows, in row order, along
    // with the market code.
    QStringList texts;
    const auto& cells = m_state.rowsData->cells;
    for (const std::size_t i : m_state.marketRows())
        texts.append(cells[i][KeywordColumn::keyword].text);
    m_translator->setKeywords(QString::fromStdString(m_state.selectedMarket), texts);
}

void KeywordScreenController::applyTranslations()
{
    // Unchanged translations cause no redraw. This emits directly rather than through publish(),
    // since translations do not feed the translator's input.
    if (m_state.translations == m_translator->translations())
        return;
    m_state.translations = m_translator->translations();
    emit stateChanged(Change::translations);
}

// Bindings -----------------------------------------------------------------------------------------

void KeywordScreenController::setSearch(const QString& search)
{
    // Each setter returns early on an equal value, so a no-op never emits stateChanged.
    if (search == m_state.search)
        return;
    m_state.search = search;
    publish(Change::search);
}

void KeywordScreenController::setVerdictFilter(std::optional<std::set<Verdict>> filter)
{
    if (filter == m_state.verdictFilter)
        return;
    m_state.verdictFilter = std::move(filter);
    publish(Change::verdictFilter);
}

void KeywordScreenController::setValueSort(std::optional<bool> valueSort)
{
    if (valueSort == m_state.valueSort)
        return;
    m_state.valueSort = valueSort;
    publish(Change::valueSort);
}

void KeywordScreenController::cycleValueSort()
{
    // The cycle runs empty → true → false → empty.
    if (!m_state.valueSort)
        setValueSort(true);
    else if (*m_state.valueSort)
        setValueSort(false);
    else
        setValueSort(std::nullopt);
}

void KeywordScreenController::setSelectedMarket(const std::string& market)
{
    // The user's choice stands: a discovery no longer moves the screen.
    m_followDiscovery.reset();
    // The follow is dropped even when the same market is picked again.
    if (market == m_state.selectedMarket)
        return;
    m_state.selectedMarket = market;
    publish(Change::market);
}

void KeywordScreenController::setNewKeywords(const QString& text)
{
    if (text == m_state.newKeywords)
        return;
    m_state.newKeywords = text;
    publish(Change::newKeywords);
}

void KeywordScreenController::setShowingAddMarket(bool showing)
{
    if (showing == m_state.showingAddMarket)
        return;
    m_state.showingAddMarket = showing;
    publish(Change::addMarket);
}

void KeywordScreenController::setShowingSheet(KeywordSheet sheet, bool showing)
{
    // Points at the state field for the sheet, so one compare-and-set serves all four sheets.
    bool* flag = nullptr;
    switch (sheet) {
    case KeywordSheet::gap:
        flag = &m_state.showingGap;
        break;
    case KeywordSheet::reviews:
        flag = &m_state.showingReviews;
        break;
    case KeywordSheet::metadata:
        flag = &m_state.showingMetadata;
        break;
    case KeywordSheet::productPages:
        flag = &m_state.showingProductPages;
        break;
    }
    if (*flag == showing)
        return;
    *flag = showing;
    publish(Change::sheets);
}

// Actions ------------------------------------------------------------------------------------------

void KeywordScreenController::askForNewRanks(QPointer<Engine> engine)
{
    // This runs from worker callbacks; the request is posted to the GUI thread with the engine as
    // context and is skipped if the engine is gone by then.
    postToGui(engine.data(), [engine] {
        if (engine)
            engine->collectRanks(RankRequest::newKeywords());
    });
}

void KeywordScreenController::addKeywords()
{
    std::vector<std::string> entries = keywordEntries(m_state.newKeywords);
    // No entries parsed from the add bar, or no app, means nothing to write.
    if (entries.empty() || !m_state.appID)
        return;
    const std::int64_t appID = *m_state.appID;
    // The market is captured now, so a market change during the write does not move where the
    // keywords land.
    const std::string market = m_state.selectedMarket;
    QPointer<KeywordScreenController> self(this);
    QPointer<Engine> engine(m_context.engine);
    writeInBackground(
        m_context.db,
        [appID, market, entries = std::move(entries)](Database& db) {
            for (const std::string& text : entries) {
                Keyword keyword{.appID = appID, .text = text, .storefront = market};
                try {
                    insert(db, keyword);
                } catch (const DatabaseError&) {
                    // A keyword already tracked here is skipped; a failure that cost the
                    // transaction must not let the rest commit one by one.
                    if (!db.isInTransaction())
                        throw;
                }
            }
        },
        [self, engine] {
            // Cleared once the write is over, also when it failed; then the new ranks.
            postToGui(self.data(), [self] { self->setNewKeywords(QString()); });
            // Asked after the write, so the new keywords exist when the missing-only rank run
            // looks for them.
            askForNewRanks(engine);
        });
}

void KeywordScreenController::addMarket(const std::string& code)
{
    // An explicit market choice cancels any follow.
    m_followDiscovery.reset();
    setShowingAddMarket(false);
    // The keywords are copied from the market shown at the moment of the call.
    const std::string from = m_state.selectedMarket;
    QPointer<KeywordScreenController> self(this);
    QPointer<Engine> engine(m_context.engine);
    // Runs after the copy, or at once when no app is shown. It sets didInitMarket so the first
    // rows cannot override the choice, and it publishes market even when code was already
    // selected.
    const auto select = [self, engine, code] {
        postToGui(self.data(), [self, code] {
            self->m_state.didInitMarket = true;
            if (self->m_state.selectedMarket != code)
                self->m_state.selectedMarket = code;
            self->publish(Change::market);
        });
        askForNewRanks(engine);
    };
    // Without an app there is nothing to copy; only the selection and the rank request happen.
    if (!m_state.appID) {
        select();
        return;
    }
    writeInBackground(
        m_context.db,
        [appID = *m_state.appID, from, code](Database& db) { copyKeywordsToStorefront(db, appID, from, code); },
        select);
}

void KeywordScreenController::deleteKeywords(const std::vector<std::int64_t>& ids)
{
    if (ids.empty())
        return;
    writeInBackground(m_context.db, [ids](Database& db) {
        // All deletes run inside one write; the rows disappear from the screen through the rows
        // observation.
        for (const std::int64_t id : ids)
            db.execute("DELETE FROM keyword WHERE id = ?", id);
    });
}

void KeywordScreenController::refresh()
{
    // No rank run is started while one is already collecting.
    if (!m_state.appID || m_context.engine->state().isCollectingRanks)
        return;
    m_context.engine->collectRanks(RankRequest::tableRefresh(*m_state.appID, m_state.selectedMarket));
    m_context.engine->collectASANow();
}

void KeywordScreenController::connectRevenue()
{
    // The tab is stored before the signal, so the settings window opens on it.
    m_context.preferences->setString(preference_key::tessikSettingsTab, "revenueCat");
    emit settingsRequested();
}

void KeywordScreenController::discoverKeywords()
{
    // m_app must be the loaded record of the app shown, not one left over from another app.
    if (!m_app || m_app->id != m_state.appID)
        return;
    const std::string market = m_state.discoveryMarket();
    // Only a discovery in another market is followed, with before set to that market's current
    // count (0 if it has none). Shown de with us at 4: the screen moves once us reaches 5.
    if (market != m_state.selectedMarket) {
        const auto counts = m_state.marketCounts();
        const auto held = counts.find(market);
        m_followDiscovery = DiscoveryFollow{*m_state.appID, market, held == counts.end() ? 0 : held->second};
    }
    m_context.engine->discoverKeywords(*m_app);
}

void KeywordScreenController::setRelevance(std::int64_t keywordID, std::optional<int> relevance)
{
    // Runs on the background pool; the new rating reaches the screen through the rows observation.
    writeInBackground(m_context.db, [keywordID, relevance](Database& db) {
        db.execute("UPDATE keyword SET relevance = ? WHERE id = ?", relevance, keywordID);
    });
}

} // namespace ostrel::app
