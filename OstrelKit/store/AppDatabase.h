#pragma once

#include "OstrelKit/base/SystemLog.h"
#include "OstrelKit/store/DatabaseQueue.h"
#include "OstrelKit/store/Migrator.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <utility>

namespace ostrel {

// The handle on the application's one database. A small value: copies share one DatabaseQueue, and
// may be used from any thread.
//
//   AppDatabase database = AppDatabase::onDisk();
//   database.write([&](Database& db) { insert(db, app); });
//   auto keywords = database.read([&](Database& db) { return fetchAll<Keyword>(db); });
//
// Making a handle applies every pending schema migration ("v1" … "v25") on the queue before the
// handle exists, so no closure ever meets a half-migrated schema. Storage conventions of every
// table: booleans are 1 and 0; date-times are the text "yyyy-MM-dd HH:mm:ss.SSS" in UTC (so text
// order is time order); money is decimal text; ids are auto-incremented and never reused.
class AppDatabase {
public:
    // Applies the pending migrations to the queue. Throws the error of the first failing one.
    explicit AppDatabase(std::shared_ptr<DatabaseQueue> queue);

    // Told of what went wrong without stopping the caller, one line each.
    using Warning = std::function<void(const std::string&)>;

    // The file "ostrel.sqlite" in the folder "Tessik" of the Application Support directory
    // ($XDG_DATA_HOME, else ~/.local/share; created when missing). When only the legacy folder
    // "Ostrel" exists there, it is first moved into place (a failed move is ignored and a new
    // database is started). The data is its user's alone, whatever the umask: folders made here
    // get mode 0700, and the "Tessik" folder, the database and the files SQLite keeps beside it
    // lose any group or other permission, also when an earlier version left them open (a failure
    // to change a mode goes to `warn` and the database still opens). Throws
    // std::filesystem::filesystem_error or DatabaseError.
    static AppDatabase onDisk();
    // The same, inside the given Application Support directory.
    static AppDatabase onDisk(const std::filesystem::path& applicationSupport, const Warning& warn = systemLog);
    // A private database in memory, migrated.
    static AppDatabase inMemory();

    // A new migrator with the migrations "v1" … "v25", in order.
    static Migrator migrator();

    // $XDG_DATA_HOME when set to an absolute path, else $HOME/.local/share. Not created here.
    static std::filesystem::path applicationSupportDirectory();
    // The database's folder, "Tessik" in `applicationSupport`, made and kept private as onDisk does
    // (the legacy folder moved into place first). Throws std::filesystem::filesystem_error.
    static std::filesystem::path folder(const std::filesystem::path& applicationSupport,
                                        const Warning& warn = systemLog);

    const std::shared_ptr<DatabaseQueue>& dbQueue() const { return m_queue; }

    // DatabaseQueue::read and ::write on the shared queue.
    template<class F>
    decltype(auto) read(F&& fn) const
    {
        return m_queue->read(std::forward<F>(fn));
    }
    template<class F>
    decltype(auto) write(F&& fn) const
    {
        return m_queue->write(std::forward<F>(fn));
    }

private:
    std::shared_ptr<DatabaseQueue> m_queue;
};

} // namespace ostrel
