#pragma once

#include "OstrelApp/settings/FormWork.h"
#include "OstrelApp/shell/AppContext.h"

#include <QString>
#include <QUrl>
#include <QWidget>

#include <array>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

class QComboBox;
class QLabel;
class QScrollArea;

namespace ostrel::app {

class LinkButton;
class ProminentButton;
class Spinner;
class StatusLabel;
class StepCard;
class WizardField;

// The "Apple Ads" tab: connects Search Ads in three steps. A P-256 key is prepared on this machine
// (kept as a draft in the secret store until a connection is saved) and its public key shown for
// upload; the user types the three ids Apple shows; the form lists the organisations the key may
// act for, saves a single one at once and lets the user pick among several.
//
// Saving records the organisation as selected in the database, stores credentials and pick in the
// secret store and announces tessikASACredentialsChanged. Every time the form comes on screen it
// restores what is stored, or prepares a key when nothing is.
//
// The keyring and the database are only ever used off the GUI thread (a keyring may hold a call
// while it asks for its password); meanwhile the form shows that it is working and its button
// waits for every answer. Ids typed while the keyring is read stay as typed. When the keyring
// refuses to keep a new key, the form says so and offers that same key again on its next
// appearance rather than making another.
class ASAConnectForm : public QWidget {
    Q_OBJECT
public:
    // The Apple Ads web dashboard, where the public key is uploaded.
    static QUrl dashboardURL();
    // Where an earlier version kept the key: "Tessik/asa-private-key.pem" in the application
    // data folder. Only ever read.
    static std::filesystem::path defaultLegacyKeyFile();

    explicit ASAConnectForm(const AppContext& context, QWidget* parent = nullptr);
    ASAConnectForm(const AppContext& context, std::filesystem::path legacyKeyFile, QWidget* parent = nullptr);
    ~ASAConnectForm() override;

    // The form's state as shown.
    const QString& publicPEM() const { return m_publicPEM; }
    // Asking which organisations the key may act for.
    bool isConnecting() const { return m_work.pending(FormWork::Kind::listing); }
    // Reading the keyring on appearance, or saving an organisation.
    bool isWorking() const { return m_work.pending(FormWork::Kind::read) || m_work.pending(FormWork::Kind::write); }
    std::optional<std::int64_t> connectedOrg() const { return m_connectedOrg; }
    const std::vector<std::int64_t>& orgs() const { return m_orgs; }
    std::int64_t pickedOrg() const { return m_pickedOrg; }
    const std::optional<QString>& error() const { return m_error; }
    bool isCopied() const { return m_copied; }

signals:
    // An organisation listing ended (whatever its outcome, a save it led to included) and the form
    // shows it.
    void listingFinished();
    // What the keyring held was read and is shown, or a save of the picked organisation ended.
    void workFinished();

protected:
    void showEvent(QShowEvent* event) override;

private:
    struct Appearance;
    struct Listing;
    // The three ids, trimmed: what a listing asks with and what a save stores.
    using IDs = std::array<std::string, 3>;

    IDs idsInFields() const;

    void appear();
    void showAppearance(Appearance found);
    // The "Connect" action (QObject::connect takes the shorter name).
    void connectAccount();
    void listOrgs(bool autoStoreSingle);
    void finishListing(bool autoStoreSingle, Listing listing);
    void endListing();
    // Stores the organisation with the ids it was listed for and the form's key; `done` gets the
    // failure, if any, once the form shows the outcome.
    void saveOrg(std::int64_t orgID, std::function<void(const std::exception_ptr&)> done);
    void savePickedOrg();
    void copyKey();
    void render();

    AppContext m_context;
    std::filesystem::path m_legacyKeyFile;
    std::stop_source m_stop;
    FormWork m_work;

    // View state.
    std::string m_privatePEM; // never shown
    QString m_publicPEM;
    QString m_clientID;
    QString m_teamID;
    QString m_keyID;
    // A key made here that the keyring would not keep: the next appearance offers it again.
    std::optional<std::string> m_unstoredKey;
    std::optional<std::int64_t> m_connectedOrg;
    std::vector<std::int64_t> m_orgs;
    // The ids `m_orgs` was listed for: a save stores these, never ids typed since.
    IDs m_listedIDs;
    std::int64_t m_pickedOrg = 0;
    std::optional<QString> m_error;
    bool m_copied = false;

    // Widgets.
    QScrollArea* m_scroll;
    QLabel* m_keyBlock;
    ProminentButton* m_copyButton;
    WizardField* m_clientField;
    WizardField* m_teamField;
    WizardField* m_keyField;
    StepCard* m_pickStep;
    QComboBox* m_orgPicker;
    StatusLabel* m_connectedLabel;
    StatusLabel* m_errorLabel;
    Spinner* m_spinner;
    ProminentButton* m_button;
};

} // namespace ostrel::app
