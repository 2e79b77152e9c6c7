#pragma once

#include "OstrelKit/engine/Preferences.h"

#include <QMap>
#include <QObject>
#include <QString>
#include <QVariant>

#include <condition_variable>
#include <functional>
#include <mutex>
#include <stop_token>
#include <thread>

namespace ostrel::app {

// The user's preferences in a QSettings file, announcing every change made through it.
//
// QSettings hands most values back from its file as text, so reads convert: a bool is the word
// "true" or "false" (and either word also reads as the text it is), a date is a QDateTime to the
// millisecond. Anything else under a key reads as absent.
//
// A write from this object's thread (the GUI's) returns at once: the value waits in memory and the
// writes of one pass of the event loop go to the file together, on a thread of this object's own.
// A write from any other thread (the engine's dates) is in the file when it returns, together with
// every write made before it, so the file always holds the writes up to some moment in the order
// they were made, and a killed process loses at most the GUI's writes of its last moments.
// flush() and the destructor put whatever still waits into the file. Reads see every write made
// through this object at once, from any thread; what waits for the file is read from memory, the
// rest through a QSettings opened for the call (QSettings is reentrant, not thread-safe).
class Preferences : public QObject, public ostrel::Preferences {
    Q_OBJECT
public:
    // Writes on their way to the file: each key's value, or an invalid QVariant for a key removed.
    using Changes = QMap<QString, QVariant>;
    // Puts a batch of writes into the file and syncs it; writeFile() unless a test watches the disk.
    using FileWriter = std::function<void(const QString& fileName, const Changes& changes)>;

    // The per-user file (in the user's configuration folder).
    static QString defaultFileName();
    // Through QSettings, which replaces the file by a complete new one (a temporary file renamed
    // over it), so a process killed meanwhile leaves the old file or the new one.
    static void writeFile(const QString& fileName, const Changes& changes);

    explicit Preferences(QString fileName = defaultFileName(), QObject* parent = nullptr);
    Preferences(QString fileName, FileWriter writer, QObject* parent = nullptr);
    ~Preferences() override;

    const QString& fileName() const { return m_fileName; }

    void setBool(std::string_view key, bool value) override;
    void setDate(std::string_view key, TimePoint value) override;
    void setString(std::string_view key, std::string_view value) override;
    void remove(std::string_view key) override;

    // Puts every write made so far into the file before it returns, on the calling thread.
    void flush();

signals:
    // Emitted on this object's thread after a write or removal through this object, whatever
    // thread made it.
    void changed(const QString& key);

protected:
    std::optional<bool> readBool(std::string_view key) const override;
    std::optional<TimePoint> readDate(std::string_view key) const override;
    std::optional<std::string> readString(std::string_view key) const override;

private:
    QVariant read(std::string_view key) const;
    void write(std::string_view key, const QVariant& value);
    void announce(const QString& key);
    void wakeWriter();
    void runWriter(std::stop_token stop);

    const QString m_fileName;
    const FileWriter m_writeFile;
    // Held while a batch goes to the file, so that batches reach it one at a time, in the order
    // they were taken.
    std::mutex m_diskMutex;
    mutable std::mutex m_mutex;
    std::condition_variable_any m_wake;
    Changes m_pending; // written, not yet taken for the file
    Changes m_writing; // taken, on its way to the file
    bool m_wakePosted = false;
    bool m_due = false;
    std::jthread m_writer; // last, so that it starts after the rest exists
};

} // namespace ostrel::app
