/*
 * Tests ASCClient's reading of editable listings and its metadata push against scripted HTTP
 * replies, checking which requests go out, in what order and how many, and what comes back or is
 * thrown. The listing tests script the app info list, the version list and their localization
 * lists, then compare the ASCListing rows merged by locale. The push tests start from the shared
 * kListing and a fake whose writes succeed and whose read-backs echo what was sent, then change
 * single routes to cover refusals, mismatches and failures. Each test builds its own FakeConnect
 * or FakeHttpClient, so scripted replies and recorded requests do not carry over between tests.
 * The last test is the one exception: it rescripts the same fake on purpose.
 */
#include "OstrelKit/base/Error.h"
#include "OstrelKit/connect/ASCClient.h"
#include "OstrelKit/connect/ASCError.h"
#include "OstrelKit/connect/ASCPushError.h"

#include "tests/OstrelKit/connect/ConnectTestSupport.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <set>

namespace ostrel {
namespace {

using Field = ASCFieldDiff::Field;
using test::FakeConnect;
using test::FakeHttpClient;

// --- Listings -----------------------------------------------------------------------------------

TEST(ASCEditableListings, NothingEditableGivesNoListingsAndNoLocalizationReads)
{
    // Neither list holds an editable entry: the only app info is live and no version comes back.
    // So only the two list reads go out and no localization route is asked for; any third request
    // would push the count past 2.
    FakeConnect connect;
    connect.on("GET /v1/apps/5/appInfos",
               R"({"data":[{"id":"live","attributes":{"state":"READY_FOR_DISTRIBUTION"}}]})");
    connect.on("GET /v1/apps/5/appStoreVersions", R"({"data":[]})");

    EXPECT_TRUE(connect.client().editableListings(5).empty());
    EXPECT_EQ(connect.http->requestCount(), 2u);
}

TEST(ASCEditableListings, TakeTheFirstEditableAppInfoAndVersionAndMergeLocalesInOrder)
{
    // 'waiting' qualifies by its appStoreState and 'binary' by its appStoreState, so both
    // localization lists are read. Rows merge by locale and come out sorted (de-DE, en-US, fr-FR).
    // A locale seen twice keeps its first row, so i-us wins over i-us-2. A null keywords value
    // reads as empty text.
    FakeConnect connect;
    // Live first; the editable one after it is used, and a later editable one is ignored.
    connect.on("GET /v1/apps/5/appInfos", R"({"data":[
        {"id":"live","attributes":{"state":"READY_FOR_DISTRIBUTION","appStoreState":"PREPARE_FOR_SUBMISSION"}},
        {"id":"waiting","attributes":{"appStoreState":"WAITING_FOR_REVIEW"}},
        {"id":"later","attributes":{"state":"PREPARE_FOR_SUBMISSION"}}]})");
    // A version the server returns despite its filter is skipped; so is a state only app infos know.
    connect.on("GET /v1/apps/5/appStoreVersions", R"({"data":[
        {"id":"sale","attributes":{"appVersionState":"READY_FOR_SALE"}},
        {"id":"stateless","attributes":{}},
        {"id":"binary","attributes":{"appStoreState":"INVALID_BINARY","versionString":"3.1"}}]})");
    connect.on("GET /v1/appInfos/waiting/appInfoLocalizations", R"({"data":[
        {"id":"i-us","attributes":{"locale":"en-US","name":"Title","subtitle":"Sub"}},
        {"id":"i-de","attributes":{"locale":"de-DE","name":"Titel"}},
        {"id":"i-us-2","attributes":{"locale":"en-US","name":"Second"}}]})");
    connect.on("GET /v1/appStoreVersions/binary/appStoreVersionLocalizations", R"({"data":[
        {"id":"v-fr","attributes":{"locale":"fr-FR","keywords":"mots"}},
        {"id":"v-us","attributes":{"locale":"en-US","keywords":null}}]})");

    // Fields are locale, app info localization id, version localization id, title, subtitle,
    // keywords. A side with no row for the locale gives nullopt and empty texts.
    const std::vector<ASCListing> expected{
        {"de-DE", "i-de", std::nullopt, "Titel", "", ""},
        {"en-US", "i-us", "v-us", "Title", "Sub", ""},
        {"fr-FR", std::nullopt, "v-fr", "", "", "mots"},
    };
    EXPECT_EQ(connect.client().editableListings(5), expected);
    // Four requests: the two lists, then one localization list for each chosen entry. The later
    // editable app info 'later' is never read.
    EXPECT_EQ(connect.http->requestCount(), 4u);
}

TEST(ASCEditableListings, ALocalizationWithoutLocaleFailsTheWholeRead)
{
    FakeConnect connect;
    // REJECTED counts as editable, so this app info's localizations are read. The row with no
    // locale then makes the whole call throw DecodingError; the row is not just dropped.
    connect.on("GET /v1/apps/5/appInfos", R"({"data":[{"id":"i","attributes":{"state":"REJECTED"}}]})");
    connect.on("GET /v1/appInfos/i/appInfoLocalizations", R"({"data":[{"id":"x","attributes":{"name":"N"}}]})");
    connect.on("GET /v1/apps/5/appStoreVersions", R"({"data":[]})");

    EXPECT_THROW(connect.client().editableListings(5), DecodingError);
}

// A reply that holds its request until the caller's stop token fires, then fails as the transport
// does. Should the stop never come, it gives up after a long wait and fails the test.
FakeHttpClient::Reply heldUntilStopped(const FakeHttpClient::Request& request)
{
    std::mutex mutex;
    std::condition_variable_any wake;
    std::unique_lock lock(mutex);
    std::stop_token stop = request.stop;
    // wait_for with a stop token returns the predicate's value, which is always false here, so the
    // outcome is read from stop_requested afterwards. That gives true if the token fired and false
    // after the 20 seconds run out. The mutex is local, so no notify ever wakes it early.
    const bool stopped = wake.wait_for(lock, stop, std::chrono::seconds(20), [] { return false; }) || stop.stop_requested();
    EXPECT_TRUE(stopped) << "the other read was not stopped";
    FakeHttpClient::Reply reply;
    // Failing with CancellationError acts like the transport, so the client sees the stopped read
    // end as a cancellation and must still report the other read's error.
    reply.error = std::make_exception_ptr(CancellationError());
    return reply;
}

TEST(ASCEditableListings, EitherReadFailingThrowsItsErrorAndStopsTheOther)
{
    // Runs both ways round. The failing read answers at once with 403 or 500, while the other
    // blocks in heldUntilStopped until the client stops it.
    for (const bool appInfoFails : {true, false}) {
        SCOPED_TRACE(appInfoFails ? "app info fails" : "version fails");
        auto http = std::make_shared<FakeHttpClient>();
        http->setHandler([appInfoFails](const FakeHttpClient::Request& request) {
            const bool isAppInfo = request.url.path() == "/v1/apps/5/appInfos";
            if (isAppInfo == appInfoFails)
                return FakeHttpClient::Reply{isAppInfo ? 403 : 500, "{}", {}, nullptr, nullptr};
            return heldUntilStopped(request);
        });
        const ASCClient client(test::testCredentials(), http, Url("https://asc.test"), test::steppingClock());

        try {
            client.editableListings(5);
            FAIL() << "no error";
        } catch (const ASCError& error) {
            // The status thrown is the failing read's own, not the cancellation from the read that
            // was stopped.
            EXPECT_EQ(error.status(), appInfoFails ? 403 : 500);
        }
        // Both reads went out even though one failed at once, so they run side by side; no
        // localization read follows the failure.
        EXPECT_EQ(http->requestCount(), 2u);
    }
}

// Ids come from App Store Connect's replies and go into the next request's path: whatever they
// hold, they stay one path segment of the resource they name.
TEST(ASCRequestPaths, AnIdFromAReplyIsExactlyOnePathSegment)
{
    // Each id is paired with the path segment it must become. Slashes, ?, # and = are
    // percent-encoded, and dot segments are fully encoded so they cannot be resolved away. An
    // existing %2F has its % encoded again as %25, giving %252F.
    const std::vector<std::pair<std::string, std::string>> cases{
        {"../../v1/users/u1/x", "..%2F..%2Fv1%2Fusers%2Fu1%2Fx"},
        {"..", "%2E%2E"},
        {".", "%2E"},
        {"x?filter=1", "x%3Ffilter%3D1"},
        {"x#top", "x%23top"},
        {"x%2Fy", "x%252Fy"},
    };
    for (const auto& entry : cases) {
        const std::string& id = entry.first;
        const std::string& segment = entry.second;
        SCOPED_TRACE(id);
        auto http = std::make_shared<FakeHttpClient>();
        // One row satisfies every read, since it carries the app info state, the version state and
        // a locale. The same id thus serves as app info, version and both localization ids.
        const nlohmann::json row{{"id", id},
                                 {"attributes",
                                  {{"state", "PREPARE_FOR_SUBMISSION"},
                                   {"appVersionState", "PREPARE_FOR_SUBMISSION"},
                                   {"locale", "en-US"}}}};
        const std::string rows = nlohmann::json{{"data", nlohmann::json::array({row})}}.dump();
        const std::string single = nlohmann::json{{"data", row}}.dump();
        // Captures segment, rows and single by reference. They live for this whole loop pass, and
        // the client is only used inside it.
        http->setHandler([&](const FakeHttpClient::Request& request) {
            // Lists hold the one row; the read-back of a localization is that row.
            FakeHttpClient::Reply reply;
            if (request.method == "PATCH")
                reply.body = "{}";
            else
                reply.body = request.url.text().ends_with(segment) ? single : rows;
            return reply;
        });
        const ASCClient client(test::testCredentials(), http, Url("https://asc.test"), test::steppingClock());

        const std::vector<ASCListing> listings = client.editableListings(5);
        // The ids come back exactly as the replies gave them; encoding happens only when a path is
        // built.
        ASSERT_EQ(listings, (std::vector<ASCListing>{{"en-US", id, id, "", "", ""}}));
        // Title and keywords are both set, so both PATCH routes and both read-backs go out with
        // the id in their path.
        client.push({"New", std::nullopt, "new,words"}, listings.front());

        // A multiset, because the two listing reads may go out in either order while a duplicated
        // request must still be caught.
        std::multiset<std::string> sent;
        for (const auto& request : http->requests())
            if (request.url.text().find("Localizations") != std::string::npos)
                sent.insert(request.method + " " + request.url.text());
        const std::string root = "https://asc.test/v1/";
        EXPECT_EQ(sent,
                  (std::multiset<std::string>{
                      "GET " + root + "appInfos/" + segment + "/appInfoLocalizations",
                      "GET " + root + "appStoreVersions/" + segment + "/appStoreVersionLocalizations",
                      "PATCH " + root + "appStoreVersionLocalizations/" + segment,
                      "PATCH " + root + "appInfoLocalizations/" + segment,
                      "GET " + root + "appStoreVersionLocalizations/" + segment,
                      "GET " + root + "appInfoLocalizations/" + segment,
                  }));
    }
}

// --- Push ---------------------------------------------------------------------------------------

const ASCListing kListing{"en-US", "info-loc", "ver-loc", "Old title", "Old subtitle", "old,words"};

std::string versionLocalization(const std::string& keywords)
{
    // keywords is spliced in as raw JSON, so callers pass either a quoted string or null.
    return R"({"data":{"id":"ver-loc","attributes":{"locale":"en-US","keywords":)" + keywords + "}}}";
}

std::string infoLocalization(const std::string& nameAndSubtitle)
{
    // nameAndSubtitle is spliced in right after the locale member, so it must start with a comma
    // or be empty.
    return R"({"data":{"id":"info-loc","attributes":{"locale":"en-US")" + nameAndSubtitle + "}}}";
}

// A fake whose writes succeed and whose read-back returns what was sent.
void scriptEchoingService(FakeConnect& connect)
{
    // Writes answer with an empty object. The read-backs hold exactly New, Fresh and new,words, so
    // a push of those values verifies.
    connect.on("PATCH /v1/appStoreVersionLocalizations/ver-loc", "{}");
    connect.on("PATCH /v1/appInfoLocalizations/info-loc", "{}");
    connect.on("GET /v1/appStoreVersionLocalizations/ver-loc", versionLocalization(R"("new,words")"));
    connect.on("GET /v1/appInfoLocalizations/info-loc", infoLocalization(R"(,"name":"New","subtitle":"Fresh")"));
}

// One push the client must refuse before sending anything: a case name, the push, the listing it
// targets and the refusal kind expected.
struct RefusedPush {
    const char* name;
    ASCMetadataPush push;
    ASCListing listing;
    ASCPushError::Kind kind;
};

// Lets gtest print a case by its name instead of its raw bytes.
void PrintTo(const RefusedPush& c, std::ostream* out)
{
    *out << c.name;
}

class ASCPushRefused : public ::testing::TestWithParam<RefusedPush> {};

TEST_P(ASCPushRefused, BeforeAnyRequest)
{
    FakeConnect connect;
    scriptEchoingService(connect);
    try {
        connect.client().push(GetParam().push, GetParam().listing);
        FAIL() << "no error";
    } catch (const ASCPushError& error) {
        EXPECT_EQ(error.kind(), GetParam().kind);
    }
    // Zero requests: every refusal is decided from the push and the listing alone.
    EXPECT_EQ(connect.http->requestCount(), 0u);
}

// Copies kListing with one id member, chosen by pointer-to-member, cleared. For example,
// without(&ASCListing::versionLocalizationID) keeps everything except the version id.
ASCListing without(std::optional<std::string> ASCListing::*id)
{
    ASCListing listing = kListing;
    listing.*id = std::nullopt;
    return listing;
}

// Each push is written as title, subtitle, keywords; for example {std::nullopt, "S", std::nullopt}
// sets only the subtitle.
INSTANTIATE_TEST_SUITE_P(
    Cases, ASCPushRefused,
    ::testing::Values(
        RefusedPush{"NothingSet", {}, kListing, ASCPushError::Kind::nothingToPush},
        RefusedPush{"KeywordsWithoutVersion", {std::nullopt, std::nullopt, "k"},
                    without(&ASCListing::versionLocalizationID), ASCPushError::Kind::noEditableVersion},
        // Not even the keyword write goes out when the title cannot follow it.
        RefusedPush{"TitleAndKeywordsWithoutAppInfo", {"T", std::nullopt, "k"},
                    without(&ASCListing::appInfoLocalizationID), ASCPushError::Kind::noAppInfoLocalization},
        RefusedPush{"SubtitleWithoutAppInfo", {std::nullopt, "S", std::nullopt},
                    without(&ASCListing::appInfoLocalizationID), ASCPushError::Kind::noAppInfoLocalization}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

TEST(ASCPush, WritesKeywordsFirstThenTitleAndSubtitleInOneRequestThenReadsBack)
{
    FakeConnect connect;
    scriptEchoingService(connect);

    // Keywords go to the version localization, and title and subtitle to the app info
    // localization. The version write comes first, and both reads follow only after both writes.
    const ASCPushResult result = connect.client().push({"New", "Fresh", "new,words"}, kListing);

    EXPECT_EQ(connect.calls(), (std::vector<std::string>{
                                   "PATCH /v1/appStoreVersionLocalizations/ver-loc",
                                   "PATCH /v1/appInfoLocalizations/info-loc",
                                   "GET /v1/appStoreVersionLocalizations/ver-loc",
                                   "GET /v1/appInfoLocalizations/info-loc",
                               }));
    // The echoing fake reads back exactly what was sent, so stored equals intended and the push
    // verifies.
    const ASCFieldValues sent{{Field::title, "New"}, {Field::subtitle, "Fresh"}, {Field::keywords, "new,words"}};
    EXPECT_EQ(result, (ASCPushResult{sent, sent}));
    EXPECT_TRUE(result.verified());
}

TEST(ASCPush, SendsOnlyTheFieldsSetAndAnEmptyTextIsAValue)
{
    struct Case {
        const char* name;
        ASCMetadataPush push;
        std::string patchBody;
        ASCFieldValues intended;
    };
    // The PATCH body holds only the attributes that were set, with keys in alphabetical order. An
    // empty title is sent as an empty name, not left out.
    const std::vector<Case> cases{
        {"subtitle only", {std::nullopt, "Fresh", std::nullopt},
         R"({"data":{"attributes":{"subtitle":"Fresh"},"id":"info-loc","type":"appInfoLocalizations"}})",
         {{Field::subtitle, "Fresh"}}},
        {"empty title", {"", std::nullopt, std::nullopt},
         R"({"data":{"attributes":{"name":""},"id":"info-loc","type":"appInfoLocalizations"}})",
         {{Field::title, ""}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeConnect connect;
        scriptEchoingService(connect);

        const ASCPushResult result = connect.client().push(c.push, kListing);

        // No keywords are set, so the version localization is neither written nor read back.
        EXPECT_EQ(connect.calls(), (std::vector<std::string>{"PATCH /v1/appInfoLocalizations/info-loc",
                                                             "GET /v1/appInfoLocalizations/info-loc"}));
        EXPECT_EQ(connect.http->requests().at(0).body, c.patchBody);
        EXPECT_EQ(result.intended, c.intended);
        // stored holds only the field that was sent, even though the read-back carries both name
        // and subtitle.
        ASSERT_TRUE(result.stored);
        EXPECT_EQ(result.stored->size(), 1u);
        EXPECT_EQ(result.stored->count(c.intended.begin()->first), 1u);
    }
}

TEST(ASCPush, ReadBackDecidesVerifiedOrMismatched)
{
    struct Case {
        const char* name;
        ASCMetadataPush push;
        std::string infoReadBack;
        std::vector<Field> mismatched;
    };
    // Comparison is exact apart from Unicode canonical equivalence and an absent attribute reading
    // as empty. Letter case and a trailing blank still mismatch, and an absent subtitle mismatches
    // a sent "Fresh" but matches a sent "".
    const std::vector<Case> cases{
        {"title in another letter case", {"New", "Fresh", std::nullopt}, R"(,"name":"NEW","subtitle":"Fresh")",
         {Field::title}},
        {"subtitle absent counts as empty", {"New", "Fresh", std::nullopt}, R"(,"name":"New")", {Field::subtitle}},
        {"empty subtitle sent, absent read back", {std::nullopt, "", std::nullopt}, R"(,"name":"New")", {}},
        // Canonically equivalent spellings are the same text.
        {"decomposed accent read back", {"Caf\u00e9", std::nullopt, std::nullopt}, ",\"name\":\"Cafe\u0301\"", {}},
        {"trailing blank read back", {"New", std::nullopt, std::nullopt}, R"(,"name":"New ")", {Field::title}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeConnect connect;
        scriptEchoingService(connect);
        // Rescripts the app info read-back with the case's body; the keyword route keeps its echo.
        connect.on("GET /v1/appInfoLocalizations/info-loc", infoLocalization(c.infoReadBack));

        const ASCPushResult result = connect.client().push(c.push, kListing);

        // A read-back that decodes never leaves the push unverified. It is verified exactly when
        // no field mismatches.
        EXPECT_FALSE(result.unverified());
        EXPECT_EQ(result.mismatched(), c.mismatched);
        EXPECT_EQ(result.verified(), c.mismatched.empty());
    }
}

TEST(ASCPush, AFailingReadBackLeavesThePushUnverifiedNotFailed)
{
    // Three read-back failures: a 500 on the version read, a list where one row is expected, and a
    // transport error on the app info read.
    for (int failure = 0; failure < 3; ++failure) {
        SCOPED_TRACE(failure);
        FakeConnect connect;
        scriptEchoingService(connect);
        if (failure == 0)
            connect.on("GET /v1/appStoreVersionLocalizations/ver-loc", "{}", 500);
        else if (failure == 1)
            connect.on("GET /v1/appInfoLocalizations/info-loc", R"({"data":[]})"); // not one row
        else
            connect.on("GET /v1/appInfoLocalizations/info-loc", FakeHttpClient::Reply{
                200, "", {}, std::make_exception_ptr(TransportError("The connection was lost.")), nullptr});

        const ASCPushResult result = connect.client().push({"New", std::nullopt, "new,words"}, kListing);

        EXPECT_EQ(result.intended, (ASCFieldValues{{Field::title, "New"}, {Field::keywords, "new,words"}}));
        // Any failed read-back drops stored entirely, even if the other read succeeded. The push
        // is then reported as unverified with no mismatches, and nothing is thrown.
        EXPECT_EQ(result.stored, std::nullopt);
        EXPECT_TRUE(result.unverified());
        EXPECT_FALSE(result.verified());
        EXPECT_TRUE(result.mismatched().empty());
    }
}

TEST(ASCPush, AFailedFirstWriteThrowsItsOwnError)
{
    FakeConnect connect;
    scriptEchoingService(connect);
    connect.on("PATCH /v1/appStoreVersionLocalizations/ver-loc", "{}", 409);

    // The first write fails with 409 before anything is stored, so a partial-push error would be
    // wrong. The inner catch flags that case and rethrows, so EXPECT_THROW still checks for an
    // ASCError.
    EXPECT_THROW(
        {
            try {
                connect.client().push({"New", std::nullopt, "new,words"}, kListing);
            } catch (const ASCPartialPushError&) {
                ADD_FAILURE() << "nothing was written";
                throw;
            }
        },
        ASCError);
    // Only the failed write went out: no title write and no read-back.
    EXPECT_EQ(connect.http->requestCount(), 1u);
}

TEST(ASCPush, AFailedSecondWriteCarriesTheKeywordFieldAlreadyWritten)
{
    FakeConnect connect;
    scriptEchoingService(connect);
    // Only the second write fails; the keyword write before it succeeds.
    connect.on("PATCH /v1/appInfoLocalizations/info-loc", "{}", 422);

    try {
        connect.client().push({"New", "Fresh", "new,words"}, kListing);
        FAIL() << "no error";
    } catch (const ASCPartialPushError& error) {
        // written holds just the keywords the first write stored. what() is the 422 hint, and
        // cause() holds the ASCError raised by the write itself.
        EXPECT_EQ(error.written(), (ASCFieldValues{{Field::keywords, "new,words"}}));
        EXPECT_STREQ(error.what(), ASCClient::hint(422).c_str());
        try {
            std::rethrow_exception(error.cause());
        } catch (const ASCError& cause) {
            EXPECT_EQ(cause, ASCError(422, ASCClient::hint(422)));
        }
    }
    // Nothing is read back after a failed write.
    EXPECT_EQ(connect.calls(), (std::vector<std::string>{"PATCH /v1/appStoreVersionLocalizations/ver-loc",
                                                         "PATCH /v1/appInfoLocalizations/info-loc"}));
}

// Whatever ends a push after the keyword field went out, the caller learns that it was written;
// a cancellation stays a cancellation.
TEST(ASCPush, WhateverEndsItAfterTheKeywordFieldCarriesThatField)
{
    std::stop_source stop;
    FakeConnect connect;
    scriptEchoingService(connect);
    // The keyword write succeeds and its reply's callback then requests stop. That puts the stop
    // between the two writes.
    FakeHttpClient::Reply keywords{200, "{}", {}, nullptr, [&] { stop.request_stop(); }};
    connect.on("PATCH /v1/appStoreVersionLocalizations/ver-loc", keywords);
    // As the real transport does, a request with a stopped token fails at once.
    connect.on("PATCH /v1/appInfoLocalizations/info-loc",
               FakeHttpClient::Reply{200, "", {}, std::make_exception_ptr(CancellationError()), nullptr});

    try {
        connect.client().push({"New", std::nullopt, "new,words"}, kListing, stop.get_token());
        FAIL() << "no cancellation";
    } catch (const ASCPartialPushCancellation& cancellation) {
        EXPECT_EQ(cancellation.written(), (ASCFieldValues{{Field::keywords, "new,words"}}));
        EXPECT_NE(dynamic_cast<const CancellationError*>(&cancellation), nullptr);
    }
    EXPECT_EQ(connect.calls(),
              (std::vector<std::string>{"PATCH /v1/appStoreVersionLocalizations/ver-loc",
                                        "PATCH /v1/appInfoLocalizations/info-loc"}));

    // A failure that is no Error of the system's own.
    connect.on("PATCH /v1/appStoreVersionLocalizations/ver-loc", "{}");
    // An exception that is not one of the library's own, here std::runtime_error, still becomes a
    // partial push error whose what() passes through unchanged.
    connect.on("PATCH /v1/appInfoLocalizations/info-loc",
               FakeHttpClient::Reply{200, "", {}, std::make_exception_ptr(std::runtime_error("odd")), nullptr});
    try {
        connect.client().push({"New", std::nullopt, "new,words"}, kListing);
        FAIL() << "no error";
    } catch (const ASCPartialPushError& error) {
        EXPECT_EQ(error.written(), (ASCFieldValues{{Field::keywords, "new,words"}}));
        EXPECT_STREQ(error.what(), "odd");
    }

    // Cancelled before anything was written: a plain cancellation.
    connect.on("PATCH /v1/appStoreVersionLocalizations/ver-loc",
               FakeHttpClient::Reply{200, "", {}, std::make_exception_ptr(CancellationError()), nullptr});
    // The first write is cancelled, so nothing was stored. The partial kind is caught first
    // because it is also a CancellationError; only a plain CancellationError passes.
    try {
        connect.client().push({"New", std::nullopt, "new,words"}, kListing);
        FAIL() << "no cancellation";
    } catch (const ASCPartialPushCancellation&) {
        ADD_FAILURE() << "nothing was written";
    } catch (const CancellationError&) {
    }
}

} // namespace
} // namespace ostrel
