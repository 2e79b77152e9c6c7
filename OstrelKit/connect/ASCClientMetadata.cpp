// The listing, push and read-back operations of ASCClient.
#include "OstrelKit/connect/ASCClient.h"

#include "OstrelKit/base/Error.h"
#include "OstrelKit/base/Url.h"
#include "OstrelKit/connect/ASCEditableState.h"
#include "OstrelKit/connect/ASCPushError.h"
#include "OstrelKit/connect/detail/ASCResources.h"

#include <exception>
#include <set>
#include <thread>
#include <utility>

namespace ostrel {

namespace {

using Field = ASCFieldDiff::Field;

// A row's state: the first of the given attributes that is present, else empty.
std::string stateOf(const std::optional<std::string>& primary, const std::optional<std::string>& fallback)
{
    // The primary attribute wins even when it holds an empty string; the fallback is used only
    // when the primary is absent.
    if (primary)
        return *primary;
    return fallback.value_or(std::string());
}

// "DEVELOPER_REJECTED,INVALID_BINARY,…": the editable version states in ascending order.
std::string versionStateFilter()
{
    // Built from the ordered set, so the result is always
    // "DEVELOPER_REJECTED,INVALID_BINARY,METADATA_REJECTED,PREPARE_FOR_SUBMISSION,REJECTED,WAITING_FOR_REVIEW".
    std::string joined;
    for (const std::string& state : ASCEditableState::version) {
        if (!joined.empty())
            joined += ',';
        joined += state;
    }
    return joined;
}

// Rethrowing is the only way to test an exception_ptr's type; the exception is caught again here
// and never escapes.
bool isCancellation(const std::exception_ptr& error)
{
    try {
        std::rethrow_exception(error);
    } catch (const CancellationError&) {
        return true;
    } catch (...) {
        return false;
    }
}

} // namespace

std::map<std::string, ASCClient::InfoLocalization> ASCClient::appInfoLocalizations(std::int64_t appAppleID,
                                                                                   std::stop_token stop) const
{
    using Infos = ASCRows<ASCAppInfoAttributes>;
    std::map<std::string, InfoLocalization> byLocale;
    std::optional<std::string> editableID;
    // Only the first app info in reply order whose state is editable is kept; later editable ones
    // are ignored.
    Infos::forEach(get(resource({"apps", std::to_string(appAppleID), "appInfos"}), stop), [&](Infos::Row&& info) {
        if (!editableID
            && ASCEditableState::appInfo.count(stateOf(info.attributes.state, info.attributes.appStoreState)))
            editableID = std::move(info.id);
    });
    // With no editable app info, no localization request is made and the empty map leaves every
    // listing without an app info ID.
    if (!editableID)
        return byLocale;

    using Localizations = ASCRows<ASCInfoLocalizationAttributes>;
    Localizations::forEach(get(resource({"appInfos", *editableID, "appInfoLocalizations"}), stop),
                           [&](Localizations::Row&& row) {
                               // The first row of a locale wins.
                               byLocale.try_emplace(std::move(row.attributes.locale),
                                                    InfoLocalization{std::move(row.id),
                                                                     row.attributes.name.value_or(std::string()),
                                                                     row.attributes.subtitle.value_or(std::string())});
                           });
    return byLocale;
}

std::map<std::string, ASCClient::VersionLocalization> ASCClient::versionLocalizations(std::int64_t appAppleID,
                                                                                      std::stop_token stop) const
{
    using Versions = ASCRows<ASCVersionAttributes>;
    std::map<std::string, VersionLocalization> byLocale;
    // The filter's commas go out as they are; the states are fixed upper-case words, so nothing in
    // the value needs encoding.
    const Url versionsURL(resource({"apps", std::to_string(appAppleID), "appStoreVersions"}).text() + "?"
                          + percentEncode("filter[appVersionState]") + "=" + versionStateFilter() + "&limit=10");
    std::optional<std::string> editableID;
    // The server filters already; a row it returns anyway in another state is skipped.
    Versions::forEach(get(versionsURL, stop), [&](Versions::Row&& version) {
        // The first editable version in reply order is chosen, as for app infos.
        if (!editableID
            && ASCEditableState::version.count(
                stateOf(version.attributes.appVersionState, version.attributes.appStoreState)))
            editableID = std::move(version.id);
    });
    if (!editableID)
        return byLocale;

    using Localizations = ASCRows<ASCVersionLocalizationAttributes>;
    Localizations::forEach(
        get(resource({"appStoreVersions", *editableID, "appStoreVersionLocalizations"}), stop),
        [&](Localizations::Row&& row) {
            // try_emplace keeps the first row of a locale and drops later duplicates.
            byLocale.try_emplace(
                std::move(row.attributes.locale),
                VersionLocalization{std::move(row.id), row.attributes.keywords.value_or(std::string())});
        });
    return byLocale;
}

std::vector<ASCListing> ASCClient::editableListings(std::int64_t appAppleID, std::stop_token stop) const
{
    // Both reads share one stop source: the caller's stop reaches both, and the first to fail
    // stops the other instead of letting it run on for nothing.
    std::stop_source reads;
    // If the caller's stop is already requested, the callback runs at once on construction, so
    // both reads start already stopped.
    std::stop_callback forwardStop(stop, [&reads] { reads.request_stop(); });

    std::map<std::string, InfoLocalization> infos;
    std::map<std::string, VersionLocalization> versions;
    std::exception_ptr infoError;
    std::exception_ptr versionError;
    {
        // The jthread joins at the end of the enclosing block, so afterwards both reads have
        // finished and the maps and errors can be read without a race.
        std::jthread versionRead([&] {
            try {
                versions = versionLocalizations(appAppleID, reads.get_token());
            } catch (...) {
                versionError = std::current_exception();
                reads.request_stop();
            }
        });
        try {
            // The app info read runs on the calling thread while the version read runs on the
            // worker.
            infos = appInfoLocalizations(appAppleID, reads.get_token());
        } catch (...) {
            infoError = std::current_exception();
            reads.request_stop();
        }
    }

    // A read that was only stopped because the other failed does not hide that failure.
    const bool infoStoppedByVersion = infoError && versionError && isCancellation(infoError) && !stop.stop_requested();
    if (infoError && !infoStoppedByVersion)
        std::rethrow_exception(infoError);
    if (versionError)
        std::rethrow_exception(versionError);

    // The set is the union of both maps' locales, so a locale present on only one side still gets
    // a listing.
    std::set<std::string> locales;
    for (const auto& entry : infos)
        locales.insert(entry.first);
    for (const auto& entry : versions)
        locales.insert(entry.first);

    // The set orders UTF-8 bytewise, which is code-point order.
    std::vector<ASCListing> listings;
    listings.reserve(locales.size());
    for (const std::string& locale : locales) {
        ASCListing listing;
        listing.locale = locale;
        // A locale known only to the version keeps appInfoLocalizationID absent and an empty name
        // and subtitle.
        if (const auto info = infos.find(locale); info != infos.end()) {
            listing.appInfoLocalizationID = info->second.id;
            listing.name = info->second.name;
            listing.subtitle = info->second.subtitle;
        }
        if (const auto version = versions.find(locale); version != versions.end()) {
            listing.versionLocalizationID = version->second.id;
            listing.keywords = version->second.keywords;
        }
        listings.push_back(std::move(listing));
    }
    return listings;
}

ASCPushResult ASCClient::push(const ASCMetadataPush& push, const ASCListing& listing, std::stop_token stop) const
{
    // All three checks run before any request, so a rejected push changes nothing on App Store
    // Connect.
    if (push.isEmpty())
        throw ASCPushError(ASCPushError::Kind::nothingToPush);
    if (push.keywords && !listing.versionLocalizationID)
        throw ASCPushError(ASCPushError::Kind::noEditableVersion);
    if ((push.name || push.subtitle) && !listing.appInfoLocalizationID)
        throw ASCPushError(ASCPushError::Kind::noAppInfoLocalization);

    // intended is what the result reports as pushed, whatever the read-back later finds.
    ASCFieldValues intended;
    if (push.name)
        intended[Field::title] = *push.name;
    if (push.subtitle)
        intended[Field::subtitle] = *push.subtitle;
    if (push.keywords)
        intended[Field::keywords] = *push.keywords;

    // Fields already on App Store Connect when a later write fails. Whatever ends the push after a
    // write went through, the caller learns what was written.
    ASCFieldValues written;
    const auto write = [&](const std::string& type, const std::string& id, const Attributes& attributes) {
        try {
            patch(type, id, attributes, stop);
        } catch (const CancellationError&) {
            // A failure on the first write is rethrown unchanged, because nothing was written yet.
            if (written.empty())
                throw;
            throw ASCPartialPushCancellation(written);
        } catch (...) {
            if (written.empty())
                throw;
            const std::exception_ptr cause = std::current_exception();
            // The original exception is kept as the cause, and its description becomes the
            // message.
            throw ASCPartialPushError(written, cause, errorDescription(cause));
        }
    };

    // Keywords are written first, so a failing title or subtitle write reports the keywords as
    // already written.
    if (push.keywords) {
        write("appStoreVersionLocalizations", *listing.versionLocalizationID, {{"keywords", *push.keywords}});
        written[Field::keywords] = *push.keywords;
    }
    if (push.name || push.subtitle) {
        Attributes attributes;
        if (push.name)
            attributes["name"] = *push.name;
        if (push.subtitle)
            attributes["subtitle"] = *push.subtitle;
        // This is the last write, so written is not extended for the title or subtitle: no later
        // step could report them.
        write("appInfoLocalizations", *listing.appInfoLocalizationID, attributes);
    }

    // stored stays absent unless the read-back completes.
    ASCPushResult result{std::move(intended), std::nullopt};
    try {
        // Even a cancellation during the read-back is swallowed, leaving a successful push with
        // stored absent.
        result.stored = readBack(push, listing, stop);
    } catch (...) {
        // The writes went through; a failed check leaves the result unverified, never the push failed.
    }
    return result;
}

ASCFieldValues ASCClient::readBack(const ASCMetadataPush& push, const ASCListing& listing, std::stop_token stop) const
{
    ASCFieldValues stored;
    // The IDs are checked again, so read-back sends no request for a side the push did not touch.
    if (push.keywords && listing.versionLocalizationID) {
        const auto answer = ASCRow<ASCVersionLocalizationAttributes>::decode(
            get(resource({"appStoreVersionLocalizations", *listing.versionLocalizationID}), stop));
        // A missing keyword attribute reads back as empty text.
        stored[Field::keywords] = answer.data.attributes.keywords.value_or(std::string());
    }
    if ((push.name || push.subtitle) && listing.appInfoLocalizationID) {
        const auto answer = ASCRow<ASCInfoLocalizationAttributes>::decode(
            get(resource({"appInfoLocalizations", *listing.appInfoLocalizationID}), stop));
        // Only the fields the push set are recorded, even though the app info answer carries both.
        if (push.name)
            stored[Field::title] = answer.data.attributes.name.value_or(std::string());
        if (push.subtitle)
            stored[Field::subtitle] = answer.data.attributes.subtitle.value_or(std::string());
    }
    return stored;
}

} // namespace ostrel
