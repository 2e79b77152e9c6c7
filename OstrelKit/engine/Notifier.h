#pragma once

#include <string>

namespace ostrel {

// Local (desktop) notifications. Each call shows a new notification at once, with a title and a
// plain-text body; it never replaces an earlier one. Posting never fails the caller: a
// notification that cannot be shown (no notification service, refused, an error) is dropped.
// Implementations are safe to call from any thread and may block briefly.
class Notifier {
public:
    virtual ~Notifier() = default;

    virtual void post(const std::string& title, const std::string& body) = 0;
};

} // namespace ostrel
