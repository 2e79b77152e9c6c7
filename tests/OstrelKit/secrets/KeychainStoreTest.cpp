// The Secret Service store against a real gnome-keyring-daemon. scripts/with-keyring (and so
// `make test` and CI) provides one and sets OSTREL_SECRET_SERVICE; then these tests must run and
// fail when the service is missing. Without that variable they skip (fail under `make test`), so a
// plain ctest run never writes into the developer's own keyring.
#include "OstrelKit/secrets/KeychainStore.h"
#include "OstrelKit/secrets/ASACredentials.h"
#include "OstrelKit/secrets/KeychainError.h"
#include "tests/support/Prerequisites.h"

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <libsecret/secret.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <latch>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

namespace ostrel {
namespace {

bool serviceProvided()
{
    return std::getenv("OSTREL_SECRET_SERVICE") != nullptr;
}

struct ItemsFree {
    void operator()(GList* list) const { g_list_free_full(list, g_object_unref); }
};
using ItemsPtr = std::unique_ptr<GList, ItemsFree>;

// Every item in the keyring with the store's service and this account, whatever its schema.
ItemsPtr itemsFor(const std::string& key)
{
    std::unique_ptr<GHashTable, void (*)(GHashTable*)> attributes(g_hash_table_new(g_str_hash, g_str_equal),
                                                                  g_hash_table_unref);
    g_hash_table_insert(attributes.get(), const_cast<char*>("service"), const_cast<char*>("app.ostrel.asa"));
    g_hash_table_insert(attributes.get(), const_cast<char*>("account"), const_cast<char*>(key.c_str()));
    GError* error = nullptr;
    ItemsPtr items(secret_service_search_sync(nullptr, nullptr, attributes.get(), SECRET_SEARCH_ALL, nullptr, &error));
    if (error) {
        ADD_FAILURE() << "keyring search failed: " << error->message;
        g_error_free(error);
    }
    return items;
}

class KeychainStoreTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        OSTREL_GTEST_NEEDS(serviceProvided(), "the test keyring of scripts/with-keyring");
        // ctest runs tests in parallel against one keyring: every test has keys of its own.
        m_prefix = std::string("test.") + ::testing::UnitTest::GetInstance()->current_test_info()->name() + "."
                   + std::to_string(getpid()) + ".";
    }

    std::string key(const std::string& name) const { return m_prefix + name; }

    KeychainStore m_store;
    std::string m_prefix;
};

TEST_F(KeychainStoreTest, SetReplaceGetAndDeleteKeepOneItemPerKey)
{
    const std::string k = key("credentials");
    EXPECT_EQ(m_store.get(k), std::nullopt);
    EXPECT_NO_THROW(m_store.remove(k)); // nothing there: no error

    m_store.set("first value", k);
    EXPECT_EQ(m_store.get(k), "first value");
    m_store.set("second value", k);
    EXPECT_EQ(m_store.get(k), "second value");

    const ItemsPtr items = itemsFor(k);
    ASSERT_EQ(g_list_length(items.get()), 1u) << "a second set must replace, not add";
    std::unique_ptr<gchar, decltype(&g_free)> label(secret_item_get_label(static_cast<SecretItem*>(items->data)),
                                                    g_free);
    EXPECT_EQ(std::string(label.get()).find("value"), std::string::npos) << "the label must not carry the secret";

    // Another key is another item.
    const std::string other = key("other");
    m_store.set("other value", other);
    EXPECT_EQ(m_store.get(k), "second value");

    m_store.remove(k);
    EXPECT_EQ(m_store.get(k), std::nullopt);
    EXPECT_EQ(g_list_length(itemsFor(k).get()), 0u);
    EXPECT_NO_THROW(m_store.remove(k));
    EXPECT_EQ(m_store.get(other), "other value");
    m_store.remove(other);
}

TEST_F(KeychainStoreTest, ValuesRoundTripByteForByte)
{
    const std::string pem = "-----BEGIN PRIVATE KEY-----\nMIGHAgEAMBMGByqGSM49AgEGCCqGSM49AwEHBG0wawIBAQQg\n"
                            "-----END PRIVATE KEY-----\n";
    const std::string values[] = {pem, "", "  blanks kept \n", "\u00E9\u20AC\U0001F600 \u2028",
                                  std::string("nul\0inside", 10), std::string(100000, 'x')};
    int index = 0;
    for (const std::string& value : values) {
        const std::string k = key("value" + std::to_string(index++));
        m_store.set(value, k);
        const auto back = m_store.get(k);
        ASSERT_TRUE(back.has_value()) << index;
        EXPECT_EQ(*back, value) << index;
        m_store.remove(k);
    }
}

TEST_F(KeychainStoreTest, InvalidUTF8ReadsBackWithOneReplacementPerInvalidSequence)
{
    const std::string fffd = "\uFFFD";
    const struct {
        std::string stored;
        std::string read;
    } cases[] = {
        {"a\xFF" "b", "a" + fffd + "b"},
        {"\xE2\x82", fffd},                                        // truncated sequence: one
        {"\xC0\xAF", fffd + fffd},                                 // overlong lead: each byte
        {"\xED\xA0\x80", fffd + fffd + fffd},                      // surrogate
        {"\xF4\x90\x80\x80", fffd + fffd + fffd + fffd},           // beyond U+10FFFF
        {"x\xF0\x9F\x98" "y\xE2\x82\xAC", "x" + fffd + "y\u20AC"}, // cut emoji, then a valid euro
    };
    int index = 0;
    for (const auto& c : cases) {
        const std::string k = key("bytes" + std::to_string(index++));
        m_store.set(c.stored, k);
        EXPECT_EQ(m_store.get(k), c.read) << index;
        m_store.remove(k);
    }
}

TEST_F(KeychainStoreTest, CopiesAndSeparateStoresAddressTheSameItems)
{
    const std::string k = key("shared");
    m_store.set("v", k);
    KeychainStore copy = m_store;
    EXPECT_EQ(copy.get(k), "v");
    EXPECT_EQ(KeychainStore().get(k), "v");
    KeychainStore().remove(k);
    EXPECT_EQ(m_store.get(k), std::nullopt);
}

TEST_F(KeychainStoreTest, WorkerThreadsCanUseTheStoreAtOnce)
{
    constexpr int kThreads = 4;
    constexpr int kRounds = 10;
    std::latch start(kThreads);
    std::atomic<int> mismatches{0};
    {
        std::vector<std::jthread> workers;
        for (int t = 0; t < kThreads; ++t) {
            workers.emplace_back([&, t] {
                const std::string k = key("thread" + std::to_string(t));
                start.arrive_and_wait();
                for (int round = 0; round < kRounds; ++round) {
                    const std::string value = fmt::format("v{}-{}", t, round);
                    m_store.set(value, k);
                    if (m_store.get(k) != value)
                        ++mismatches;
                }
                m_store.remove(k);
                if (m_store.get(k).has_value())
                    ++mismatches;
            });
        }
    }
    EXPECT_EQ(mismatches.load(), 0);
}

TEST(KeychainStoreKeys, NamesThatAreNotTextAreRejectedBeforeTheKeyringIsAsked)
{
    KeychainStore store;
    for (const std::string& bad : {std::string("credentials\0x", 13), std::string("\xFF")}) {
        EXPECT_THROW(store.set("v", bad), KeychainError);
        EXPECT_THROW(store.get(bad), KeychainError);
        EXPECT_THROW(store.remove(bad), KeychainError);
    }
}

// With no Secret Service on the bus there is no fallback: every operation fails and says so.
// Runs in a child process of its own (a fresh process, so no bus connection is cached), with the
// session bus address pointing at a socket that does not exist.
TEST(KeychainStoreWithoutService, EveryOperationFailsWithAPlainMessage)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/ostrel-test/bus", 1);
            KeychainStore store;
            int wrong = 0;
            const auto check = [&](const char* name, const std::function<void()>& operation) {
                try {
                    operation();
                    std::fprintf(stderr, "%s succeeded\n", name);
                } catch (const KeychainError& error) {
                    const std::string message = error.what();
                    std::fprintf(stderr, "%s: %s\n", name, error.what());
                    if (error.status() == KeychainError::Status::serviceUnavailable
                        && message.starts_with("The Secret Service (system keyring) is not available: ")
                        && message.find("secret-value") == std::string::npos)
                        return;
                } catch (const std::exception& error) {
                    std::fprintf(stderr, "%s threw another error: %s\n", name, error.what());
                }
                ++wrong;
            };
            check("set", [&] { store.set("secret-value", "credentials"); });
            check("get", [&] { (void)store.get("credentials"); });
            check("remove", [&] { store.remove("credentials"); });
            check("named load", [&] { (void)store.loadCredentials(); });
            std::exit(wrong == 0 ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "set: The Secret Service \\(system keyring\\) is not available: ");
}

} // namespace
} // namespace ostrel
