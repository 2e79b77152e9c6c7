#pragma once

#include "OstrelKit/engine/Preferences.h"

#include <QObject>
#include <QString>

namespace ostrel::app {

// The user's preferences in a QSettings file, announcing every change made through it.
//
// QSettings hands most values back from its file as text, so reads convert: a bool is the word
// "true" or "false" (and either word also reads as the text it is), a date is a QDateTime to the
// millisecond. Anything else under a key reads as absent. Every call opens its own QSettings on the
// file (QSettings is reentrant, not thread-safe) and a write reaches the file before it returns,
// so the engine may use this from its worker threads and nothing is lost when the process ends.
class Preferences : public QObject, public ostrel::Preferences {
    Q_OBJECT
public:
    // The per-user file (in the user's configuration folder).
    static QString defaultFileName();

    explicit Preferences(QString fileName = defaultFileName(), QObject* parent = nullptr);

    const QString& fileName() const { return m_fileName; }

    void setBool(std::string_view key, bool value) override;
    void setDate(std::string_view key, TimePoint value) override;
    void setString(std::string_view key, std::string_view value) override;
    void remove(std::string_view key) override;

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

    QString m_fileName;
};

} // namespace ostrel::app
