/*
 * Tests KeywordTranslator, which sends a market's keywords to a translation backend and keeps a
 * map from keyword to English gloss, emitting translationsChanged when the map is written.
 * FakeBackend records each session configuration it is asked for and each batch along with its
 * completion, so a test decides when and with what each batch finishes. The tests cover the task
 * key that skips repeated keyword sets, which answers count as glosses, reuse of a session across
 * markets of one language, clearing for English markets and empty lists, answers from stale or
 * failed batches, the null backend, and answers arriving after a translator was destroyed.
 */
#include "OstrelApp/shell/KeywordTranslator.h"

#include <QSignalSpy>
#include <QTest>

#include <cstddef>
#include <memory>
#include <new>

using ostrel::app::KeywordTranslator;
using ostrel::app::TranslationConfiguration;
using ostrel::app::TranslationResponse;
using ostrel::app::TranslationSession;

namespace {

// Records sessions and batches; the test answers batches when and how it likes.
class FakeBackend final : public ostrel::app::TranslationBackend {
public:
    // session is the index into sessions of the session that sent the batch. done is the
    // completion the test calls to answer it.
    struct Batch {
        int session;
        QStringList texts;
        TranslationSession::Completion done;
    };

    bool isAvailable() const override { return true; }
    // Records the configuration and tags the session with its position, so each batch can be
    // traced back to the configuration it used.
    std::unique_ptr<TranslationSession> makeSession(const TranslationConfiguration& configuration) override
    {
        sessions.append(configuration);
        return std::make_unique<Session>(*this, int(sessions.size()) - 1);
    }

    QList<TranslationConfiguration> sessions;
    QList<Batch> batches;

private:
    // Holds a plain reference to the backend, so the backend must outlive every session.
    struct Session final : TranslationSession {
        Session(FakeBackend& backend, int index) : m_backend(backend), m_index(index) {}
        // Only records the batch; the completion runs later, when the test calls done.
        void translate(const QStringList& texts, Completion done) override
        {
            m_backend.batches.append({m_index, texts, std::move(done)});
        }
        FakeBackend& m_backend;
        int m_index;
    };
};

using Glosses = QHash<QString, QString>;

} // namespace

class KeywordTranslatorTest : public QObject {
    Q_OBJECT
private slots:
    void taskKeyIgnoresOrderButNotContent()
    {
        // Texts are sorted in the key, so zug,bahn and bahn,zug both give de:bahn,zug.
        QCOMPARE(KeywordTranslator::taskKey(QStringLiteral("de"), {QStringLiteral("zug"), QStringLiteral("bahn")}),
                 QStringLiteral("de:bahn,zug"));
        QCOMPARE(KeywordTranslator::taskKey(QStringLiteral("de"), {}), QStringLiteral("de:"));

        FakeBackend backend;
        KeywordTranslator translator(backend);
        translator.setKeywords(QStringLiteral("de"), {QStringLiteral("zug"), QStringLiteral("bahn")});
        // Same key as before, so no second batch is sent.
        translator.setKeywords(QStringLiteral("de"), {QStringLiteral("bahn"), QStringLiteral("zug")});
        QCOMPARE(backend.batches.size(), 1);
        // Changing one text changes the key, so a second batch goes out.
        translator.setKeywords(QStringLiteral("de"), {QStringLiteral("bahn"), QStringLiteral("züge")});
        QCOMPARE(backend.batches.size(), 2);
    }

    void aBatchFillsTheMapWithRealGlossesOnly()
    {
        FakeBackend backend;
        KeywordTranslator translator(backend);
        QSignalSpy changed(&translator, &KeywordTranslator::translationsChanged);
        const QStringList texts{QStringLiteral("zug"), QStringLiteral("bahn"), QStringLiteral("Nike")};
        translator.setKeywords(QStringLiteral("de"), texts);

        // The source language is taken from the market and the target is en.
        QCOMPARE(backend.sessions, (QList<TranslationConfiguration>{{QStringLiteral("de"), QStringLiteral("en")}}));
        QCOMPARE(backend.batches.size(), 1);
        QCOMPARE(backend.batches[0].texts, texts); // one request per text, in the caller's order
        // The map stays empty until the batch is answered.
        QVERIFY(translator.translations().isEmpty());

        backend.batches[0].done(QList<TranslationResponse>{{QStringLiteral("zug"), QStringLiteral("platoon")},
                                                           {QStringLiteral("bahn"), QStringLiteral("railway")},
                                                           {QStringLiteral("Nike"), QStringLiteral("NIKE")},
                                                           {QStringLiteral("zug"), QStringLiteral("train")}});
        // Nike answered as NIKE is not stored. Of the two answers for zug, the later one, train,
        // is the one kept.
        QCOMPARE(translator.translations(),
                 (Glosses{{QStringLiteral("zug"), QStringLiteral("train")}, {QStringLiteral("bahn"), QStringLiteral("railway")}}));
        // One answered batch emits a single change signal.
        QCOMPARE(changed.size(), 1);
    }

    void sameLanguageTranslatesAgainOtherLanguageGetsANewSession()
    {
        FakeBackend backend;
        KeywordTranslator translator(backend);
        const QStringList texts{QStringLiteral("zug")};
        translator.setKeywords(QStringLiteral("de"), texts);
        translator.setKeywords(QStringLiteral("at"), texts);
        translator.setKeywords(QStringLiteral("de"), texts + QStringList{QStringLiteral("bahn")});
        // The at market shares the de configuration, so all three batches go through session 0 and
        // no second session is made.
        QCOMPARE(backend.sessions.size(), 1);
        QCOMPARE(backend.batches.size(), 3);
        QCOMPARE(backend.batches[2].session, 0);
        QCOMPARE(backend.batches[2].texts, (QStringList{QStringLiteral("zug"), QStringLiteral("bahn")}));

        translator.setKeywords(QStringLiteral("fr"), texts);
        // Gets a session with no source language, leaving detection to the backend.
        translator.setKeywords(QStringLiteral("zz"), texts); // outside the language table: found by the backend
        const QList<TranslationConfiguration> expected{{QStringLiteral("de"), QStringLiteral("en")},
                                                       {QStringLiteral("fr"), QStringLiteral("en")},
                                                       {std::nullopt, QStringLiteral("en")}};
        QCOMPARE(backend.sessions, expected);
        QCOMPARE(backend.batches.last().session, 2);
        // configuration() reports the one in use, here the last one made.
        QCOMPARE(translator.configuration(), std::optional(expected.last()));
    }

    void englishMarketsAndNoKeywordsClearTheMap_data()
    {
        QTest::addColumn<QString>("market");
        QTest::addColumn<QStringList>("texts");
        QTest::newRow("english market") << QStringLiteral("us") << QStringList{QStringLiteral("zug")};
        QTest::newRow("no keywords") << QStringLiteral("de") << QStringList();
    }
    void englishMarketsAndNoKeywordsClearTheMap()
    {
        QFETCH(QString, market);
        QFETCH(QStringList, texts);
        FakeBackend backend;
        KeywordTranslator translator(backend);
        translator.setKeywords(QStringLiteral("fr"), {QStringLiteral("zug")});
        backend.batches[0].done(QList<TranslationResponse>{{QStringLiteral("zug"), QStringLiteral("train")}});
        QCOMPARE(translator.translations().size(), 1);

        translator.setKeywords(market, texts);
        // Both the map and the configuration are cleared, and no batch is sent for an English
        // market or an empty list.
        QVERIFY(translator.translations().isEmpty());
        QVERIFY(!translator.configuration());
        QCOMPARE(backend.batches.size(), 1);

        // Back to the same language: a fresh configuration and a new batch.
        translator.setKeywords(QStringLiteral("fr"), {QStringLiteral("zug")});
        // The configuration was dropped, so returning to fr builds a second session even though fr
        // was used before.
        QCOMPARE(backend.sessions.size(), 2);
        QCOMPARE(backend.batches.size(), 2);
    }

    // Only the newest batch may write the map: an older one finishing late would bring back glosses
    // of keywords or a market no longer shown.
    void onlyTheNewestBatchWritesTheMap()
    {
        FakeBackend backend;
        KeywordTranslator translator(backend);
        translator.setKeywords(QStringLiteral("de"), {QStringLiteral("zug")});
        translator.setKeywords(QStringLiteral("de"), {QStringLiteral("zug"), QStringLiteral("bahn")});
        // The newer batch is answered first. The older answer below must not overwrite train with
        // platoon.
        backend.batches[1].done(QList<TranslationResponse>{{QStringLiteral("zug"), QStringLiteral("train")},
                                                           {QStringLiteral("bahn"), QStringLiteral("railway")}});
        backend.batches[0].done(QList<TranslationResponse>{{QStringLiteral("zug"), QStringLiteral("platoon")}});
        QCOMPARE(translator.translations().value(QStringLiteral("zug")), QStringLiteral("train"));

        translator.setKeywords(QStringLiteral("de"), {QStringLiteral("bahn")});
        translator.setKeywords(QStringLiteral("us"), {QStringLiteral("bahn")});
        // Switching to us left batch 2 stale, so its answer is dropped and the map stays empty.
        backend.batches[2].done(QList<TranslationResponse>{{QStringLiteral("bahn"), QStringLiteral("railway")}});
        QVERIFY(translator.translations().isEmpty());
    }

    void aFailedBatchLeavesNoGlosses()
    {
        FakeBackend backend;
        KeywordTranslator translator(backend);
        translator.setKeywords(QStringLiteral("de"), {QStringLiteral("zug")});
        backend.batches[0].done(QList<TranslationResponse>{{QStringLiteral("zug"), QStringLiteral("train")}});
        translator.setKeywords(QStringLiteral("de"), {QStringLiteral("zug"), QStringLiteral("bahn")});
        // While the new batch is pending, the old glosses are still readable.
        QCOMPARE(translator.translations().size(), 1); // the old glosses stay until the batch ends
        // A nullopt completion is a failed batch, and it clears the map.
        backend.batches[1].done(std::nullopt);
        QVERIFY(translator.translations().isEmpty());
    }

    void theNullBackendGivesNoGlosses()
    {
        ostrel::app::NullTranslationBackend backend;
        QVERIFY(!backend.isAvailable());
        KeywordTranslator translator(backend);
        translator.setKeywords(QStringLiteral("de"), {QStringLiteral("zug")});
        // The null backend reports itself unavailable, and the translator is expected to end with
        // no glosses.
        QVERIFY(translator.translations().isEmpty());
    }

    // The heap often gives a new translator the memory of one just destroyed; here the new one is
    // built in the same place on purpose. The old batch's answer must not reach it: it would be
    // taken for the new one's first batch, with glosses of other keywords.
    void anAnswerAfterTheTranslatorIsGoneIsDropped()
    {
        FakeBackend backend;
        // Raw storage lets the second translator be placed at exactly the address of the first.
        alignas(KeywordTranslator) std::byte storage[sizeof(KeywordTranslator)];
        auto* gone = new (storage) KeywordTranslator(backend);
        gone->setKeywords(QStringLiteral("de"), {QStringLiteral("zug")});
        // Destroyed while its batch 0 is still unanswered.
        gone->~KeywordTranslator();

        // The storage was never allocated with new, so only the destructor may run on it, not
        // delete.
        const auto destroy = [](KeywordTranslator* t) { t->~KeywordTranslator(); };
        std::unique_ptr<KeywordTranslator, decltype(destroy)> translator(new (storage) KeywordTranslator(backend),
                                                                         destroy);
        QSignalSpy changed(translator.get(), &KeywordTranslator::translationsChanged);
        translator->setKeywords(QStringLiteral("fr"), {QStringLiteral("train")});
        // Batch 0 belongs to the destroyed translator and batch 1 to the new one at the same
        // address.
        QCOMPARE(backend.batches.size(), 2);

        // Answering the old batch must change nothing and emit no signal, even though the address
        // matches.
        backend.batches[0].done(QList<TranslationResponse>{{QStringLiteral("zug"), QStringLiteral("train")}});
        QVERIFY(translator->translations().isEmpty());
        QCOMPARE(changed.count(), 0);

        // The new translator's own batch still fills its map as usual.
        backend.batches[1].done(QList<TranslationResponse>{{QStringLiteral("train"), QStringLiteral("railway")}});
        QCOMPARE(translator->translations(), (Glosses{{QStringLiteral("train"), QStringLiteral("railway")}}));
    }
};

QTEST_GUILESS_MAIN(KeywordTranslatorTest)
#include "KeywordTranslatorTest.moc"
