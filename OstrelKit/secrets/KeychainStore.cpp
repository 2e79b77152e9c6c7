#include "OstrelKit/secrets/KeychainStore.h"

#include "OstrelKit/net/ITunesError.h"
#include "OstrelKit/secrets/KeychainError.h"

#include <libsecret/secret.h>
#include <unicode/utf8.h>

#include <memory>

namespace ostrel {

namespace {

constexpr const char* kService = "app.ostrel.asa";

// Our own schema: items carry exactly these two attributes (plus libsecret's schema name), so
// lookups match only the items this store wrote.
const SecretSchema* schema()
{
    static const SecretSchema instance = [] {
        SecretSchema s{};
        s.name = "app.ostrel.Secret";
        s.flags = SECRET_SCHEMA_NONE;
        s.attributes[0].name = "service";
        s.attributes[0].type = SECRET_SCHEMA_ATTRIBUTE_STRING;
        s.attributes[1].name = "account";
        s.attributes[1].type = SECRET_SCHEMA_ATTRIBUTE_STRING;
        return s;
    }();
    return &instance;
}

struct ErrorFree {
    void operator()(GError* e) const { g_error_free(e); }
};
struct ObjectUnref {
    void operator()(gpointer object) const { g_object_unref(object); }
};
struct HashTableUnref {
    void operator()(GHashTable* table) const { g_hash_table_unref(table); }
};
struct ItemListFree {
    void operator()(GList* list) const { g_list_free_full(list, g_object_unref); }
};
// Secret values live in libsecret's non-pageable memory, which it wipes when the last
// reference goes.
struct ValueUnref {
    void operator()(SecretValue* value) const { secret_value_unref(value); }
};

using ErrorPtr = std::unique_ptr<GError, ErrorFree>;
using ServicePtr = std::unique_ptr<SecretService, ObjectUnref>;
using AttributesPtr = std::unique_ptr<GHashTable, HashTableUnref>;
using ItemListPtr = std::unique_ptr<GList, ItemListFree>;
using ValuePtr = std::unique_ptr<SecretValue, ValueUnref>;

// What one operation does, for the error text.
struct Operation {
    const char* verb;  // "store", "read", "delete"
    const char* done;  // "stored", "read", "deleted"
    const std::string& key;
};

bool isUnreachable(const GError* error)
{
    if (error->domain == G_DBUS_ERROR) {
        switch (error->code) {
        case G_DBUS_ERROR_SERVICE_UNKNOWN:
        case G_DBUS_ERROR_NAME_HAS_NO_OWNER:
        case G_DBUS_ERROR_NO_SERVER:
        case G_DBUS_ERROR_NO_REPLY:
        case G_DBUS_ERROR_DISCONNECTED:
        case G_DBUS_ERROR_TIMEOUT:
        case G_DBUS_ERROR_TIMED_OUT:
        case G_DBUS_ERROR_SPAWN_EXEC_FAILED:
        case G_DBUS_ERROR_SPAWN_FORK_FAILED:
        case G_DBUS_ERROR_SPAWN_CHILD_EXITED:
        case G_DBUS_ERROR_SPAWN_CHILD_SIGNALED:
        case G_DBUS_ERROR_SPAWN_FAILED:
        case G_DBUS_ERROR_SPAWN_SERVICE_INVALID:
        case G_DBUS_ERROR_SPAWN_SERVICE_NOT_FOUND:
        case G_DBUS_ERROR_SPAWN_NO_MEMORY:
            return true;
        default:
            return false;
        }
    }
    if (error->domain == G_IO_ERROR) {
        switch (error->code) {
        case G_IO_ERROR_CLOSED:
        case G_IO_ERROR_CONNECTION_REFUSED:
        case G_IO_ERROR_CONNECTION_CLOSED:
        case G_IO_ERROR_TIMED_OUT:
            return true;
        default:
            return false;
        }
    }
    return false;
}

// The service's reason without the D-Bus error name in front of it. GLib and libsecret messages
// name paths and attributes, never secret values.
std::string reason(GError* error)
{
    g_dbus_error_strip_remote_error(error);
    return error->message ? error->message : "unknown error";
}

[[noreturn]] void throwUnavailable(const std::string& why)
{
    throw KeychainError(KeychainError::Status::serviceUnavailable,
                        "The Secret Service (system keyring) is not available: " + why);
}

[[noreturn]] void throwLocked(const Operation& op)
{
    throw KeychainError(KeychainError::Status::locked, std::string("The system keyring is locked, so the secret \u201C")
                                                           + op.key + "\u201D could not be " + op.done
                                                           + ". Unlock the keyring and try again.");
}

[[noreturn]] void throwFailure(const Operation& op, GError* error)
{
    if (isUnreachable(error))
        throwUnavailable(reason(error));
    if (error->domain == SECRET_ERROR && error->code == SECRET_ERROR_IS_LOCKED)
        throwLocked(op);
    throw KeychainError(KeychainError::Status::failed, std::string("The system keyring could not ") + op.verb
                                                           + " the secret \u201C" + op.key + "\u201D: " + reason(error));
}

// The shared connection to the Secret Service with an open session. libsecret keeps it per process
// and tries again after a failure.
ServicePtr connect()
{
    GError* raw = nullptr;
    ServicePtr service(secret_service_get_sync(SECRET_SERVICE_OPEN_SESSION, nullptr, &raw));
    ErrorPtr error(raw);
    if (error)
        throwUnavailable(reason(error.get()));
    if (!service)
        throwUnavailable("no reply");
    return service;
}

AttributesPtr attributesFor(const Operation& op)
{
    // Attribute values travel as D-Bus strings, which must be UTF-8 without NUL; a C string would
    // also silently cut the key at a NUL and address another item.
    if (op.key.find('\0') != std::string::npos || !isValidUTF8(op.key)) {
        throw KeychainError(KeychainError::Status::failed,
                            std::string("The system keyring could not ") + op.verb
                                + " a secret: its name is not valid text.");
    }
    AttributesPtr attributes(g_hash_table_new(g_str_hash, g_str_equal));
    // The table borrows the strings; it lives no longer than this call.
    g_hash_table_insert(attributes.get(), const_cast<char*>("service"), const_cast<char*>(kService));
    g_hash_table_insert(attributes.get(), const_cast<char*>("account"), const_cast<char*>(op.key.c_str()));
    return attributes;
}

// The bytes as UTF-8 text, with U+FFFD in place of each maximal invalid subsequence. Sized
// exactly first, so no partial copy of the secret is left behind by a reallocation.
std::string decodeUTF8Replacing(const char* bytes, gsize size)
{
    static constexpr char kReplacement[] = "\xEF\xBF\xBD";
    const auto* s = reinterpret_cast<const uint8_t*>(bytes);
    const auto forEachPiece = [&](auto&& take) {
        gsize i = 0;
        while (i < size) {
            const gsize start = i;
            UChar32 c;
            U8_NEXT(s, i, size, c);
            take(c < 0, start, i);
        }
    };
    gsize length = 0;
    forEachPiece([&](bool invalid, gsize start, gsize end) { length += invalid ? 3 : end - start; });
    std::string text;
    text.reserve(length);
    forEachPiece([&](bool invalid, gsize start, gsize end) {
        if (invalid)
            text.append(kReplacement, 3);
        else
            text.append(bytes + start, end - start);
    });
    return text;
}

} // namespace

void KeychainStore::set(const std::string& value, const std::string& key)
{
    const Operation op{"store", "stored", key};
    const AttributesPtr attributes = attributesFor(op);
    const ServicePtr service = connect();
    // The label is shown in keyring managers: the key's name only, never the value.
    const std::string label = "Tessik: " + key;
    const ValuePtr secret(secret_value_new(value.data(), static_cast<gssize>(value.size()), "text/plain"));
    GError* raw = nullptr;
    // Creating with the same attributes replaces the earlier item, so a key has one item.
    const gboolean stored = secret_service_store_sync(service.get(), schema(), attributes.get(), SECRET_COLLECTION_DEFAULT,
                                                      label.c_str(), secret.get(), nullptr, &raw);
    ErrorPtr error(raw);
    if (error)
        throwFailure(op, error.get());
    if (!stored) {
        throw KeychainError(KeychainError::Status::failed,
                            "The system keyring did not store the secret \u201C" + key + "\u201D.");
    }
}

std::optional<std::string> KeychainStore::get(const std::string& key)
{
    const Operation op{"read", "read", key};
    const AttributesPtr attributes = attributesFor(op);
    const ServicePtr service = connect();
    GError* raw = nullptr;
    // One matching item, unlocked (asking the user when the keyring is locked), secret loaded.
    const auto flags = static_cast<SecretSearchFlags>(SECRET_SEARCH_UNLOCK | SECRET_SEARCH_LOAD_SECRETS);
    const ItemListPtr items(secret_service_search_sync(service.get(), schema(), attributes.get(), flags, nullptr, &raw));
    ErrorPtr error(raw);
    if (error)
        throwFailure(op, error.get());
    if (!items)
        return std::nullopt;

    auto* item = static_cast<SecretItem*>(items->data);
    // An item that stayed locked is no absent value: the user refused or could not unlock.
    if (secret_item_get_locked(item))
        throwLocked(op);
    ValuePtr secret(secret_item_get_secret(item));
    if (!secret) {
        if (!secret_item_load_secret_sync(item, nullptr, &raw)) {
            error.reset(raw);
            if (error)
                throwFailure(op, error.get());
        }
        secret.reset(secret_item_get_secret(item));
    }
    if (!secret) {
        throw KeychainError(KeychainError::Status::failed,
                            "The system keyring did not hand over the secret \u201C" + key + "\u201D.");
    }
    gsize size = 0;
    const gchar* bytes = secret_value_get(secret.get(), &size);
    return decodeUTF8Replacing(bytes, size);
}

void KeychainStore::remove(const std::string& key)
{
    const Operation op{"delete", "deleted", key};
    const AttributesPtr attributes = attributesFor(op);
    const ServicePtr service = connect();
    GError* raw = nullptr;
    // The service deletes only unlocked items and leaves locked ones in place without a word, so
    // unlock first and refuse to report a delete that would not happen.
    const auto flags = static_cast<SecretSearchFlags>(SECRET_SEARCH_ALL | SECRET_SEARCH_UNLOCK);
    const ItemListPtr items(secret_service_search_sync(service.get(), schema(), attributes.get(), flags, nullptr, &raw));
    ErrorPtr error(raw);
    if (error)
        throwFailure(op, error.get());
    if (!items)
        return; // nothing stored: not an error
    for (GList* node = items.get(); node; node = node->next) {
        if (secret_item_get_locked(static_cast<SecretItem*>(node->data)))
            throwLocked(op);
    }
    // Deletes every matching item; false without an error means they were already gone.
    secret_service_clear_sync(service.get(), schema(), attributes.get(), nullptr, &raw);
    error.reset(raw);
    if (error)
        throwFailure(op, error.get());
}

} // namespace ostrel
