#pragma once

#include "OstrelApp/shell/Background.h"

#include <QObject>

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <type_traits>
#include <utility>

namespace ostrel::app {

// The background work of a connection form, kept in step with the key state the form shows.
//
// A save, a restore and a disconnect each begin a new generation; an answer (a keyring read or
// write, a listing) that arrives for an earlier generation speaks of a key the form no longer
// shows, and is dropped. Every operation stays pending until it has answered, whatever its
// generation, and the form's buttons wait for all of them. A form coming on screen again restores
// nothing while a write is pending: a read made then would bring back the key being replaced.
// What the user types once a generation has begun is theirs: a restore's answer leaves it alone.
class FormWork {
public:
    // What an operation does: reads the keyring (and what else it needs to show the stored
    // state), writes the keyring or the database, or asks the network what a key sees.
    enum class Kind { read, write, listing };

    // `changed` runs when an operation ends without its `done` (its answer dropped), so that the
    // form shows what is still pending; a `done` shows the form itself.
    FormWork(QObject* form, std::function<void()> changed) : m_form(form), m_changed(std::move(changed)) {}

    // Begins a new generation: a save, a restore or a disconnect.
    void renew()
    {
        ++m_generation;
        m_edited = false;
    }

    // Runs `work` off the GUI thread as runInBackground does; `done` gets its result on the GUI
    // thread unless a new generation has begun meanwhile. Work that throws ends the operation
    // without an answer.
    template<class Work, class Done>
    void run(Kind kind, Work work, Done done)
    {
        using Result = std::invoke_result_t<Work&>;
        static_assert(!std::is_void_v<Result>, "a form's work gives what it found or how it failed");
        const std::uint64_t generation = m_generation;
        ++m_pending[index(kind)];
        runInBackground(
            m_form,
            [work = std::move(work)]() mutable -> std::optional<Result> {
                try {
                    return work();
                } catch (...) {
                    return std::nullopt;
                }
            },
            [this, kind, generation, done = std::move(done)](std::optional<Result> answer) mutable {
                --m_pending[index(kind)];
                if (answer && generation == m_generation)
                    done(std::move(*answer));
                else
                    m_changed();
            });
    }

    bool busy() const { return pending(Kind::read) || pending(Kind::write) || pending(Kind::listing); }
    bool pending(Kind kind) const { return m_pending[index(kind)] > 0; }

    // The user typed in a field the restore fills.
    void noteEdit() { m_edited = true; }
    bool editedSinceRenewal() const { return m_edited; }

private:
    static std::size_t index(Kind kind) { return std::size_t(kind); }

    QObject* m_form;
    std::function<void()> m_changed;
    std::uint64_t m_generation = 0;
    std::array<int, 3> m_pending{};
    bool m_edited = false;
};

} // namespace ostrel::app
