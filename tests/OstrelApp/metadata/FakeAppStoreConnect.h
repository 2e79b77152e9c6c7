/*
 * Stands in for App Store Connect behind a FakeHttpClient, whose handler sends every request to
 * answer. Reads are served from fixed ids: one app info "info1", one version "ver1", per-locale
 * localization lists, and single-localization read-backs built from m_locales. PATCH requests go
 * to write, which finds the locale from the path, applies the failure, cancellation and keep
 * knobs, and updates the stored Localization, so later reads report the changed values. One mutex
 * guards all locale and knob state. A write's hold is waited on outside that lock, so tests can
 * still read or change state while writes are held.
 */
#pragma once

#include "OstrelKit/base/Error.h"
#include "tests/support/FakeHttpClient.h"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <cstdint>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace ostrel::app::test {

// App Store Connect as the push sheet sees it, with state: one app whose app info and version are
// editable, localizations per locale, writes that change them and read-backs that report them.
// Knobs make writes fail, read-backs fail, stored values differ from those sent, and writes wait.
class FakeAppStoreConnect {
public:
    // Every app path is built from this id; requests for any other app do not match a listing and
    // answer with 404 or, when failReadBack is set, with 500.
    static constexpr std::int64_t kAppStoreID = 1234567890;

    // Stored per locale. App info reads report name and subtitle, while version reads report only
    // keywords.
    struct Localization {
        std::string name;
        std::string subtitle;
        std::string keywords;
        bool operator==(const Localization&) const = default;
    };

    FakeAppStoreConnect() : http(std::make_shared<ostrel::test::FakeHttpClient>())
    {
        // The handler captures this, so no request may still go through http once the fake is
        // destroyed.
        http->setHandler([this](const ostrel::test::FakeHttpClient::Request& request) { return answer(request); });
    }

    void addLocale(const std::string& locale, Localization values)
    {
        std::lock_guard lock(m_mutex);
        m_locales[locale] = std::move(values);
    }

    Localization values(const std::string& locale) const
    {
        std::lock_guard lock(m_mutex);
        // at throws std::out_of_range for a locale that was never added.
        return m_locales.at(locale);
    }

    // Writes to "appInfoLocalizations" or "appStoreVersionLocalizations" answer with this status.
    void failWrites(const std::string& type, int status)
    {
        std::lock_guard lock(m_mutex);
        m_failingWrites[type] = status;
    }
    // Writes to this type fail as a cancelled request does.
    void cancelWrites(const std::string& type)
    {
        std::lock_guard lock(m_mutex);
        m_cancelledWrites.insert(type);
    }
    // The listing reads answer with this status.
    void failListings(int status)
    {
        std::lock_guard lock(m_mutex);
        m_listingsStatus = status;
    }
    // Affects only single-localization reads and unknown paths. Listings and localization lists
    // are matched before the check and still succeed.
    void failReadBack(bool fail)
    {
        std::lock_guard lock(m_mutex);
        m_readBackFails = fail;
    }
    // What App Store Connect keeps of a value sent for a field ("name", "subtitle", "keywords").
    void keep(std::function<std::string(const std::string& field, const std::string& sent)> rule)
    {
        std::lock_guard lock(m_mutex);
        m_keep = std::move(rule);
    }
    // Every write waits until this is ready.
    void holdWrites(std::shared_future<void> until)
    {
        std::lock_guard lock(m_mutex);
        m_hold = std::move(until);
    }

    // Collects the paths of every PATCH that http recorded, including those that failed or were
    // cancelled, in the order requests() lists them.
    std::vector<std::string> patches() const
    {
        std::vector<std::string> out;
        for (const auto& request : http->requests())
            if (request.method == "PATCH")
                out.push_back(request.url.path());
        return out;
    }

    std::shared_ptr<ostrel::test::FakeHttpClient> http;

private:
    using Reply = ostrel::test::FakeHttpClient::Reply;
    using json = nlohmann::json;

    // A 200 reply with the serialized body; the remaining Reply fields stay empty.
    static Reply ok(const json& body) { return Reply{200, body.dump(), {}, nullptr, nullptr}; }
    static Reply status(int code) { return Reply{code, "{}", {}, nullptr, nullptr}; }

    Reply answer(const ostrel::test::FakeHttpClient::Request& request)
    {
        const std::string path = request.url.path();
        const std::string app = fmt::format("/v1/apps/{}", kAppStoreID);
        // The hold is copied under the lock but waited on without it, so a blocked write does not
        // stop other requests or knob changes.
        if (request.method == "PATCH") {
            std::shared_future<void> hold;
            {
                std::lock_guard lock(m_mutex);
                hold = m_hold;
            }
            if (hold.valid())
                hold.wait();
            // A PATCH without a body is parsed as "{}".
            return write(path, json::parse(request.body.value_or("{}")));
        }

        std::lock_guard lock(m_mutex);
        // This knob fails both listing reads, but not the localization lists under "info1" and
        // "ver1".
        if (m_listingsStatus && (path == app + "/appInfos" || path == app + "/appStoreVersions"))
            return status(*m_listingsStatus);
        // The single app info and version are both in PREPARE_FOR_SUBMISSION, and their ids
        // "info1" and "ver1" are the only ones the paths below accept.
        if (path == app + "/appInfos")
            return ok(
                {{"data", json::array({{{"id", "info1"}, {"attributes", {{"state", "PREPARE_FOR_SUBMISSION"}}}}})}});
        if (path == app + "/appStoreVersions")
            return ok(
                {{"data",
                  json::array({{{"id", "ver1"}, {"attributes", {{"appVersionState", "PREPARE_FOR_SUBMISSION"}}}}})}});
        if (path == "/v1/appInfos/info1/appInfoLocalizations") {
            // Localization ids are "i-" or "v-" plus the locale, the same shapes that write and
            // the read-backs match on. m_locales is a std::map, so rows come in locale order.
            json rows = json::array();
            for (const auto& [locale, values] : m_locales)
                rows.push_back(
                    {{"id", "i-" + locale},
                     {"attributes", {{"locale", locale}, {"name", values.name}, {"subtitle", values.subtitle}}}});
            return ok({{"data", rows}});
        }
        if (path == "/v1/appStoreVersions/ver1/appStoreVersionLocalizations") {
            json rows = json::array();
            for (const auto& [locale, values] : m_locales)
                rows.push_back(
                    {{"id", "v-" + locale}, {"attributes", {{"locale", locale}, {"keywords", values.keywords}}}});
            return ok({{"data", rows}});
        }
        if (m_readBackFails)
            return status(500);
        for (const auto& [locale, values] : m_locales) {
            if (path == "/v1/appInfoLocalizations/i-" + locale)
                return ok(
                    {{"data",
                      {{"id", "i-" + locale},
                       {"attributes", {{"locale", locale}, {"name", values.name}, {"subtitle", values.subtitle}}}}}});
            if (path == "/v1/appStoreVersionLocalizations/v-" + locale)
                return ok(
                    {{"data",
                      {{"id", "v-" + locale}, {"attributes", {{"locale", locale}, {"keywords", values.keywords}}}}}});
        }
        return status(404);
    }

    Reply write(const std::string& path, const json& body)
    {
        std::lock_guard lock(m_mutex);
        for (auto& [locale, values] : m_locales) {
            const bool info = path == "/v1/appInfoLocalizations/i-" + locale;
            const bool version = path == "/v1/appStoreVersionLocalizations/v-" + locale;
            if (!info && !version)
                continue;
            // Failure and cancellation knobs are keyed by this type name, so version writes can
            // fail while app info writes succeed. A failing status is checked first and wins over
            // a cancellation for the same type.
            const std::string type = info ? "appInfoLocalizations" : "appStoreVersionLocalizations";
            if (const auto failing = m_failingWrites.find(type); failing != m_failingWrites.end())
                return status(failing->second);
            if (m_cancelledWrites.contains(type))
                return Reply{200, "", {}, std::make_exception_ptr(CancellationError()), nullptr};
            const json& attributes = body.at("data").at("attributes");
            // Each sent field passes through the keep rule when one is set, so tests can store a
            // value other than the one sent. Fields absent from the body keep their stored values.
            const auto kept = [&](const std::string& field) {
                const std::string sent = attributes.at(field).get<std::string>();
                return m_keep ? m_keep(field, sent) : sent;
            };
            if (attributes.contains("name"))
                values.name = kept("name");
            if (attributes.contains("subtitle"))
                values.subtitle = kept("subtitle");
            if (attributes.contains("keywords"))
                values.keywords = kept("keywords");
            return ok(json::object());
        }
        // A PATCH whose path names no known locale answers 404 without touching any state.
        return status(404);
    }

    mutable std::mutex m_mutex;
    std::map<std::string, Localization> m_locales;
    // Status per localization type for writes; a type with no entry writes normally.
    std::map<std::string, int> m_failingWrites;
    std::set<std::string> m_cancelledWrites;
    std::optional<int> m_listingsStatus;
    bool m_readBackFails = false;
    std::function<std::string(const std::string&, const std::string&)> m_keep;
    std::shared_future<void> m_hold;
};

} // namespace ostrel::app::test
