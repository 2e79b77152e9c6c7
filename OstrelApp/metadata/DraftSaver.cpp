/*
 * Coalesces drafts into one background write loop. save() parks the newest draft in the shared
 * State and starts a worker only when none is writing. The worker writes waiting drafts until none
 * is left, then clears writing under the same lock.
 */
#include "OstrelApp/metadata/DraftSaver.h"

#include "OstrelApp/shell/Background.h"
#include "OstrelKit/store/Database.h"

#include <mutex>
#include <optional>
#include <utility>

namespace ostrel::app {

struct DraftSaver::State {
    std::mutex mutex;
    std::optional<MetadataDraft> waiting;
    // True from a worker's start until it finds nothing waiting; it keeps a second worker from
    // starting.
    bool writing = false;
};

DraftSaver::DraftSaver(AppDatabase db) : m_db(std::move(db)), m_state(std::make_shared<State>())
{
}

void DraftSaver::save(MetadataDraft draft)
{
    std::lock_guard lock(m_state->mutex);
    m_state->waiting = std::move(draft);
    if (m_state->writing)
        return;
    m_state->writing = true;
    backgroundPool()->start([db = m_db, state = m_state] { drain(db, state); });
}

void DraftSaver::drain(AppDatabase db, std::shared_ptr<State> state)
{
    for (;;) {
        MetadataDraft draft;
        {
            std::lock_guard lock(state->mutex);
            if (!state->waiting) {
                state->writing = false;
                return;
            }
            // The draft is moved out under the lock and written outside it, so save() never waits
            // on the database.
            draft = std::move(*state->waiting);
            state->waiting.reset();
        }
        try {
            db.write([&](Database& d) { upsert(d, draft); });
        } catch (...) {
            // Dropped: the texts stay on screen and the next change writes them all again.
        }
    }
}

} // namespace ostrel::app
