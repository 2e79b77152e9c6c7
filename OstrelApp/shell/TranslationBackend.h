#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

namespace ostrel::app {

// The language pair of a translation. Without a source the backend finds the language itself.
struct TranslationConfiguration {
    std::optional<QString> source;
    QString target;
    bool operator==(const TranslationConfiguration&) const = default;
};

// One answer of a batch: the text as asked and its translation.
struct TranslationResponse {
    QString sourceText;
    QString targetText;
};

// A translator set up for one language pair; it can translate several batches in turn.
class TranslationSession {
public:
    using Completion = std::function<void(std::optional<QList<TranslationResponse>>)>;

    virtual ~TranslationSession() = default;

    // Translates the texts in one batch and calls `done` once, on the calling thread, with one
    // response per text or with nullopt when the batch failed. A session may be destroyed while a
    // batch runs; `done` is then called or not, as the backend sees fit.
    virtual void translate(const QStringList& texts, Completion done) = 0;
};

// On-device translation.
class TranslationBackend {
public:
    virtual ~TranslationBackend() = default;

    // Whether this machine can translate at all; without it, no glosses are shown.
    virtual bool isAvailable() const = 0;
    virtual std::unique_ptr<TranslationSession> makeSession(const TranslationConfiguration& configuration) = 0;
};

// No translation is available here: every batch fails, so no glosses appear.
class NullTranslationBackend final : public TranslationBackend {
public:
    bool isAvailable() const override { return false; }
    std::unique_ptr<TranslationSession> makeSession(const TranslationConfiguration&) override
    {
        struct FailingSession final : TranslationSession {
            void translate(const QStringList&, Completion done) override { done(std::nullopt); }
        };
        return std::make_unique<FailingSession>();
    }
};

} // namespace ostrel::app
