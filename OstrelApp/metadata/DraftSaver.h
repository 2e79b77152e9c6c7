#pragma once

#include "OstrelKit/store/AppDatabase.h"
#include "OstrelKit/store/MetadataDraft.h"

#include <memory>

namespace ostrel::app {

// Stores drafts off the GUI thread, newest last: save() returns at once, one worker writes the
// drafts in turn, and a draft saved while a write runs replaces any draft still waiting, so the
// row always ends with the last draft given. The worker holds its own share of the state and the
// database handle, so writes already asked for finish after the saver (and its sheet) are gone.
// A failed write is dropped; the next save writes the whole draft again.
class DraftSaver {
public:
    explicit DraftSaver(AppDatabase db);

    void save(MetadataDraft draft);

private:
    struct State;
    static void drain(AppDatabase db, std::shared_ptr<State> state);

    AppDatabase m_db;
    std::shared_ptr<State> m_state;
};

} // namespace ostrel::app
