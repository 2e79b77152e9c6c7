#pragma once

#include "OstrelKit/engine/Notifier.h"

#include <QDBusConnection>
#include <QString>

#include <optional>

namespace ostrel::app {

// Desktop notifications through the freedesktop notification service on the session bus.
// Whether a service is there is asked at every call, so a notification daemon started or stopped
// while the program runs is followed; with none, nothing is shown and nothing fails.
class FreedesktopNotifier final : public ostrel::Notifier {
public:
    static constexpr int kCallTimeoutMs = 5000;

    explicit FreedesktopNotifier(QDBusConnection bus = QDBusConnection::sessionBus());

    void post(const std::string& title, const std::string& body) override;

    // The id the service gave the new notification, or nullopt when none was shown.
    std::optional<quint32> show(const QString& title, const QString& body) const;

    // Servers with "body-markup" read bodies as markup: these three characters must be entities
    // so that a text like "A&B <Pro>" shows as written.
    static QString escapeMarkup(const QString& text);

private:
    bool serviceIsThere() const;
    bool bodyIsMarkup() const;

    QDBusConnection m_bus;
};

} // namespace ostrel::app
