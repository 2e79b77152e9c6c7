#pragma once

#include "OstrelApp/shell/TranslationBackend.h"

#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>
#include <optional>

namespace ostrel::app {

// English glosses for the keywords of a market that is not English-language. The keyword table
// owns one, gives it the market and keyword texts it shows, and reads translations(). Nothing is
// stored: the glosses live as long as this object.
class KeywordTranslator : public QObject {
    Q_OBJECT
public:
    // The backend must outlive the translator.
    explicit KeywordTranslator(TranslationBackend& backend, QObject* parent = nullptr);
    ~KeywordTranslator() override;

    // The market and keyword texts shown. A new batch starts only when the task key changes, so
    // the same texts in another order do nothing.
    void setKeywords(const QString& market, const QStringList& texts);

    // Keyword text → English gloss; a text without a gloss has no entry.
    const QHash<QString, QString>& translations() const { return m_translations; }
    const std::optional<TranslationConfiguration>& configuration() const { return m_configuration; }

    // market + ":" + the texts sorted ascending and joined with ",".
    static QString taskKey(const QString& market, const QStringList& texts);

signals:
    void translationsChanged();

private:
    void updateConfiguration();
    void translate();
    void setTranslations(QHash<QString, QString> translations);

    TranslationBackend& m_backend;
    QString m_market;
    QStringList m_texts;
    std::optional<QString> m_key;
    std::optional<TranslationConfiguration> m_configuration;
    std::unique_ptr<TranslationSession> m_session;
    // Numbers the batches; the answer of a batch that is no longer the newest is dropped.
    std::uint64_t m_batch = 0;
    QHash<QString, QString> m_translations;
};

} // namespace ostrel::app
