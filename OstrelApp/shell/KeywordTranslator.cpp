/*
 * Keeps English glosses for the keywords of one market. setKeywords() drops unchanged input by its
 * task key, updateConfiguration() decides whether glosses are wanted and from which session, and
 * translate() sends the texts. Every path that starts or cancels work bumps m_batch, so a late
 * answer cannot overwrite newer state.
 */
#include "OstrelApp/shell/KeywordTranslator.h"

#include "OstrelKit/appstore/Storefronts.h"

#include <QPointer>

#include <algorithm>

namespace ostrel::app {

KeywordTranslator::KeywordTranslator(TranslationBackend& backend, QObject* parent)
    : QObject(parent), m_backend(backend)
{
}

KeywordTranslator::~KeywordTranslator() = default;

// Example: market "de" with ["b", "a"] gives "de:a,b", the same key as ["a", "b"].
QString KeywordTranslator::taskKey(const QString& market, const QStringList& texts)
{
    QStringList sorted = texts;
    std::sort(sorted.begin(), sorted.end());
    return market + u':' + sorted.join(u',');
}

void KeywordTranslator::setKeywords(const QString& market, const QStringList& texts)
{
    QString key = taskKey(market, texts);
    if (key == m_key)
        return;
    m_key = std::move(key);
    m_market = market;
    m_texts = texts;
    updateConfiguration();
}

void KeywordTranslator::updateConfiguration()
{
    const std::string market = m_market.toStdString();
    // English markets and empty lists want no glosses. Dropping the session means the next
    // non-English market makes a fresh one.
    if (englishStorefronts().contains(market) || m_texts.isEmpty()) {
        ++m_batch; // a batch still running for the previous keywords must not refill the map
        m_session.reset();
        m_configuration.reset();
        setTranslations({});
        return;
    }

    // The target is always English. The source stays unset, for the backend to detect, when the
    // storefront has no known language.
    TranslationConfiguration candidate{std::nullopt, QStringLiteral("en")};
    if (const auto language = storefrontLanguage(market))
        candidate.source = QString::fromStdString(*language);

    // The same language pair keeps its session and translates again; another pair gets a new one.
    if (m_configuration != candidate || !m_session) {
        m_configuration = candidate;
        m_session = m_backend.makeSession(candidate);
    }
    // makeSession may give no session. The map is then emptied, and the next changed key tries
    // makeSession again.
    if (!m_session) {
        ++m_batch;
        setTranslations({});
        return;
    }
    translate();
}

void KeywordTranslator::translate()
{
    const std::uint64_t batch = ++m_batch;
    QPointer<KeywordTranslator> self(this);
    m_session->translate(m_texts, [self, batch](std::optional<QList<TranslationResponse>> responses) {
        // self is null when the translator was destroyed before the session answered.
        if (!self || self->m_batch != batch)
            return;
        QHash<QString, QString> translations;
        // A failed batch (nullopt) empties the map rather than leave glosses of earlier keywords.
        if (responses) {
            for (const TranslationResponse& response : *responses) {
                // An answer equal to its text but for letter case (a brand name, say) is no gloss.
                if (QString::compare(response.sourceText, response.targetText, Qt::CaseInsensitive) != 0)
                    translations.insert(response.sourceText, response.targetText);
            }
        }
        self->setTranslations(std::move(translations));
    });
}

void KeywordTranslator::setTranslations(QHash<QString, QString> translations)
{
    // Only a real change emits, so clearing an already empty map stays silent.
    if (translations == m_translations)
        return;
    m_translations = std::move(translations);
    emit translationsChanged();
}

} // namespace ostrel::app
