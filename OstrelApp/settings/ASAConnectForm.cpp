#include "OstrelApp/settings/ASAConnectForm.h"

#include "OstrelApp/design/Labels.h"
#include "OstrelApp/design/Picker.h"
#include "OstrelApp/design/ProminentButton.h"
#include "OstrelApp/design/Spinner.h"
#include "OstrelApp/design/Theme.h"
#include "OstrelApp/design/Typography.h"
#include "OstrelApp/settings/FormStyle.h"
#include "OstrelApp/settings/LinkButton.h"
#include "OstrelApp/settings/StatusLabel.h"
#include "OstrelApp/settings/StepCard.h"
#include "OstrelApp/settings/WizardField.h"
#include "OstrelApp/shell/AppEvents.h"
#include "OstrelApp/shell/Background.h"
#include "OstrelKit/base/Error.h"
#include "OstrelKit/base/UnicodeText.h"
#include "OstrelKit/searchads/ASAKeySetup.h"
#include "OstrelKit/secrets/ASACredentials.h"
#include "OstrelKit/secrets/P256SigningKey.h"
#include "OstrelKit/store/ASAOrgSelection.h"
#include "OstrelKit/store/Database.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QShowEvent>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>
#include <sstream>

namespace ostrel::app {

namespace {

const QString kCheckIDs = QStringLiteral("Check the three IDs and that the public key was uploaded.");

QString qs(const std::string& text)
{
    return QString::fromStdString(text);
}

// "Connection failed: " + the failure + ". " + the hint; a failure that already ends its sentence
// gets no second full stop.
QString connectionFailed(const std::string& description)
{
    const QString text = qs(description);
    const bool endsSentence = text.endsWith(QLatin1Char('.')) || text.endsWith(QLatin1Char('!'))
        || text.endsWith(QLatin1Char('?')) || text.endsWith(QChar(0x2026));
    return QStringLiteral("Connection failed: ") + text + (endsSentence ? QStringLiteral(" ") : QStringLiteral(". "))
        + kCheckIDs;
}

// The whole file as UTF-8 text; nothing when it cannot be read or is not UTF-8.
std::optional<std::string> readUTF8File(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return std::nullopt;
    std::ostringstream content;
    content << in.rdbuf();
    if (in.bad())
        return std::nullopt;
    std::string text = std::move(content).str();
    if (!isValidUTF8(text))
        return std::nullopt;
    return text;
}

// The key text drawn in a quiet rounded box; selectable, never more than five lines.
class KeyBlock : public QLabel {
public:
    explicit KeyBlock(QWidget* parent) : QLabel(parent)
    {
        setTextFormat(Qt::PlainText);
        setTextInteractionFlags(Qt::TextSelectableByMouse);
        setFont(uiFont(10, FontWeight::Regular, FontDesign::Monospaced));
        setAlignment(Qt::AlignLeft | Qt::AlignTop);
        setContentsMargins(10, 10, 10, 10);
        // Wider keys are cut rather than widening the window.
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
        const qreal line = QFontMetricsF(font()).lineSpacing();
        setMaximumHeight(int(std::ceil(5 * line)) + 20);
        setTone(this, Theme::Role::Secondary);
        connect(&Theme::instance(), &Theme::schemeChanged, this, qOverload<>(&QWidget::update));
    }

    QSize sizeHint() const override
    {
        const QFontMetricsF metrics(font());
        const int lines = std::clamp(int(text().count(QLatin1Char('\n'))) + 1, 1, 5);
        return QSize(QLabel::sizeHint().width(), int(std::ceil(lines * metrics.lineSpacing())) + 20);
    }

protected:
    void paintEvent(QPaintEvent* event) override
    {
        const Theme& theme = Theme::instance();
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(theme.primaryFill(0.07), 1));
        p.setBrush(theme.primaryFill(0.04));
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
        p.end();
        QLabel::paintEvent(event);
    }
};

} // namespace

QUrl ASAConnectForm::dashboardURL()
{
    return QUrl(QStringLiteral("https://app.searchads.apple.com"));
}

std::filesystem::path ASAConnectForm::defaultLegacyKeyFile()
{
    return AppDatabase::applicationSupportDirectory() / "Tessik" / "asa-private-key.pem";
}

ASAConnectForm::ASAConnectForm(const AppContext& context, QWidget* parent)
    : ASAConnectForm(context, defaultLegacyKeyFile(), parent)
{
}

ASAConnectForm::ASAConnectForm(const AppContext& context, std::filesystem::path legacyKeyFile, QWidget* parent)
    : QWidget(parent), m_context(context), m_legacyKeyFile(std::move(legacyKeyFile)), m_work(this, [this] { render(); })
{
    const FormScaffold scaffold = buildFormScaffold(this, true);
    m_scroll = scaffold.scroll;

    // Step 1: the public key to upload.
    auto* upload = new StepCard(1, QStringLiteral("Upload your public key"),
                                QStringLiteral("Paste it at Account Settings → API → Upload Public Key."));
    upload->setObjectName(QStringLiteral("asa.step1"));
    m_keyBlock = new KeyBlock(upload);
    m_keyBlock->setObjectName(QStringLiteral("asa.publicKey"));
    upload->addContent(m_keyBlock);
    auto* actions = new QHBoxLayout;
    actions->setSpacing(10);
    m_copyButton = new ProminentButton(QStringLiteral("Copy Key"), ProminentButton::Size::Small, upload);
    m_copyButton->setObjectName(QStringLiteral("asa.copyKey"));
    m_copyButton->setMinimumWidth(88);
    connect(m_copyButton, &QPushButton::clicked, this, &ASAConnectForm::copyKey);
    actions->addWidget(m_copyButton, 0, Qt::AlignVCenter);
    auto* link = new LinkButton(QStringLiteral("Open Apple Ads"), QStringLiteral("arrow.up.forward.square"), upload);
    link->setObjectName(QStringLiteral("asa.openDashboard"));
    connect(link, &QAbstractButton::clicked, this, [this] {
        if (m_context.openURL)
            m_context.openURL(dashboardURL());
    });
    actions->addWidget(link, 0, Qt::AlignVCenter);
    actions->addStretch(1);
    upload->addContent(actions);
    upload->addContent(
        makeWrappedLabel(QStringLiteral("Needs an Apple Ads Advanced account and the API Account Manager role; "
                                        "invite a second user with that role if you can't assign it to "
                                        "yourself."),
                         uiFont(10.5), Theme::Role::Tertiary, upload));
    scaffold.addCard(upload);

    // Step 2: the three ids.
    auto* ids = new StepCard(2, QStringLiteral("Enter the three IDs"),
                             QStringLiteral("Apple shows these right after the upload. No Org ID needed; Tessik finds "
                                            "it for you."));
    ids->setObjectName(QStringLiteral("asa.step2"));
    m_clientField = new WizardField(QStringLiteral("Client ID"), QStringLiteral("SEARCHADS.xxxxxxxx-…"), false, ids);
    m_clientField->setObjectName(QStringLiteral("asa.clientID"));
    m_teamField = new WizardField(QStringLiteral("Team ID"), QStringLiteral("SEARCHADS.xxxxxxxx-…"), false, ids);
    m_teamField->setObjectName(QStringLiteral("asa.teamID"));
    m_keyField = new WizardField(QStringLiteral("Key ID"), QStringLiteral("xxxxxxxx-xxxx-xxxx-…"), false, ids);
    m_keyField->setObjectName(QStringLiteral("asa.keyID"));
    for (auto [field, value] : {std::pair{m_clientField, &m_clientID}, std::pair{m_teamField, &m_teamID},
                                std::pair{m_keyField, &m_keyID}}) {
        ids->addContent(field);
        connect(field, &WizardField::textEdited, this, [this, target = value](const QString& text) {
            *target = text;
            m_work.noteEdit();
            // The organisations listed belong to the ids they were listed for; other ids connect anew.
            if (!m_orgs.empty() && idsInFields() != m_listedIDs)
                m_orgs.clear();
            render();
        });
    }
    scaffold.addCard(ids);

    // Step 3: the organisation, only while there are several.
    m_pickStep = new StepCard(3, QStringLiteral("Pick an Apple Ads organization"),
                              QStringLiteral("This key can act for several organizations. Choose the one Tessik should "
                                             "pull metrics from. App Store IDs are not org ids."));
    m_pickStep->setObjectName(QStringLiteral("asa.step3"));
    m_orgPicker = makePicker(m_pickStep);
    m_orgPicker->setObjectName(QStringLiteral("asa.orgPicker"));
    m_orgPicker->setAccessibleName(QStringLiteral("Organization"));
    connect(m_orgPicker, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (index >= 0)
            m_pickedOrg = m_orgPicker->itemData(index).toLongLong();
        render();
    });
    m_pickStep->addContent(m_orgPicker);
    scaffold.addCard(m_pickStep);
    scaffold.steps->addStretch(1);

    // Footer: status, progress, the one button.
    m_connectedLabel = new StatusLabel(QStringLiteral("checkmark.circle.fill"), Theme::Role::Win, this);
    m_connectedLabel->setObjectName(QStringLiteral("asa.connected"));
    m_errorLabel = StatusLabel::error(this);
    m_errorLabel->setObjectName(QStringLiteral("asa.error"));
    scaffold.footer->addWidget(m_connectedLabel, 1);
    scaffold.footer->addWidget(m_errorLabel, 1);
    scaffold.footer->addStretch(0);
    m_spinner = new Spinner(Spinner::Size::Small, this);
    m_spinner->setObjectName(QStringLiteral("asa.spinner"));
    scaffold.footer->addWidget(m_spinner);
    m_button = new ProminentButton(QStringLiteral("Connect"), ProminentButton::Size::Regular, this);
    m_button->setObjectName(QStringLiteral("asa.button"));
    connect(m_button, &QPushButton::clicked, this, [this] {
        if (m_orgs.size() >= 2)
            savePickedOrg();
        else
            connectAccount();
    });
    scaffold.footer->addWidget(m_button);

    // Listings still in flight stop when the program does; their outcome would have nowhere to go.
    connect(qApp, &QCoreApplication::aboutToQuit, this, [this] { m_stop.request_stop(); });
    render();
}

ASAConnectForm::~ASAConnectForm()
{
    m_stop.request_stop();
}

void ASAConnectForm::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Coming back from a minimised window is no new appearance.
    if (!event->spontaneous())
        appear();
}

// What the keyring held when the form came on screen, read off the GUI thread.
struct ASAConnectForm::Appearance {
    // Stored credentials, with the stored pick and the public key of their private key.
    std::optional<ASACredentials> stored;
    std::optional<std::int64_t> pick;
    // Without credentials: the key prepared for a first connection.
    std::string privatePEM;
    // The public key of whichever private key; none when the text is no P-256 key.
    std::optional<QString> publicPEM;
    // The keyring refused to keep a newly made key.
    std::optional<std::string> keyNotStored;
};

// What a listing found, and what was stored when it ended.
struct ASAConnectForm::Listing {
    // The ids asked with.
    IDs asked;
    std::optional<std::vector<std::int64_t>> ids;
    std::exception_ptr error;
    std::optional<std::int64_t> storedOrg;
    std::optional<std::int64_t> storedPick;
};

namespace {

template<class Read>
auto readOrNothing(Read read) -> decltype(read())
{
    try {
        return read();
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// The public key shown and copied: the export's lines without its final line break.
std::optional<QString> publicKeyOf(const std::string& privatePEM)
{
    try {
        return qs(trimWhitespaceAndNewlines(P256SigningKey::fromPEM(privatePEM).publicKeyPEM()));
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// The key for a first connection: the draft in the keyring; else the legacy file's, copied into
// the keyring; else `unstored` (made earlier, not kept by the keyring) or a new one, stored as the
// draft. Failed reads count as nothing there; a failed write of the legacy key is silent, since
// the file stays.
std::string prepareKey(SecretStore& secrets, const std::filesystem::path& legacyKeyFile,
                       const std::optional<std::string>& unstored, std::optional<std::string>& keyNotStored)
{
    if (auto draft = readOrNothing([&] { return secrets.loadDraftASAKey(); }); draft && !draft->empty())
        return *draft;
    if (const auto legacy = readUTF8File(legacyKeyFile)) {
        std::string key = trimWhitespaceAndNewlines(*legacy);
        try {
            secrets.saveDraftASAKey(key);
        } catch (const std::exception&) {
        }
        return key;
    }
    std::string key = unstored ? *unstored : generateASAKeyPair().privatePEM;
    try {
        secrets.saveDraftASAKey(key);
    } catch (const std::exception& e) {
        keyNotStored = e.what();
    }
    return key;
}

} // namespace

void ASAConnectForm::appear()
{
    // A save under way ends in what is stored; a read now could see the credentials it replaces.
    if (m_work.pending(FormWork::Kind::write))
        return;
    m_work.renew();
    m_work.run(
        FormWork::Kind::read,
        [secrets = m_context.secrets, legacy = m_legacyKeyFile, unstored = m_unstoredKey] {
            Appearance found;
            found.stored = readOrNothing([&] { return secrets->loadCredentials(); });
            if (found.stored) {
                found.pick = readOrNothing([&] { return secrets->loadASAOrgPick(); });
                found.publicPEM = publicKeyOf(found.stored->privateKeyPEM);
            } else {
                found.privatePEM = prepareKey(*secrets, legacy, unstored, found.keyNotStored);
                found.publicPEM = publicKeyOf(found.privatePEM);
            }
            return found;
        },
        [this](Appearance found) { showAppearance(std::move(found)); });
    render();
}

void ASAConnectForm::showAppearance(Appearance found)
{
    if (const auto& credentials = found.stored) {
        // Ids typed while the keyring answered stay, and wait for Connect: listing them now could
        // store them unasked.
        const bool typed = m_work.editedSinceRenewal();
        if (!typed) {
            m_clientID = qs(credentials->clientID);
            m_teamID = qs(credentials->teamID);
            m_keyID = qs(credentials->keyID);
        }
        m_privatePEM = credentials->privateKeyPEM;
        // A stored text that is no key leaves the key shown as it was.
        if (found.publicPEM)
            m_publicPEM = *found.publicPEM;
        m_pickedOrg = credentials->orgID;
        if (found.pick == credentials->orgID)
            m_connectedOrg = credentials->orgID;
        if (!typed)
            listOrgs(false);
    } else {
        m_privatePEM = std::move(found.privatePEM);
        m_publicPEM = found.publicPEM.value_or(QString());
        const bool wasUnstored = m_unstoredKey.has_value();
        if (found.keyNotStored) {
            m_unstoredKey = m_privatePEM;
            m_error = QStringLiteral("Your keyring did not store the new key: ") + qs(*found.keyNotStored);
        } else {
            m_unstoredKey.reset();
            if (wasUnstored)
                m_error.reset();
        }
    }
    render();
    emit workFinished();
}

void ASAConnectForm::connectAccount()
{
    m_work.renew();
    m_error.reset();
    m_connectedOrg.reset();
    m_orgs.clear();
    m_clientID = qs(trimHorizontalWhitespace(m_clientID.toStdString()));
    m_teamID = qs(trimHorizontalWhitespace(m_teamID.toStdString()));
    m_keyID = qs(trimHorizontalWhitespace(m_keyID.toStdString()));
    listOrgs(true);
}

ASAConnectForm::IDs ASAConnectForm::idsInFields() const
{
    return {trimHorizontalWhitespace(m_clientID.toStdString()), trimHorizontalWhitespace(m_teamID.toStdString()),
            trimHorizontalWhitespace(m_keyID.toStdString())};
}

void ASAConnectForm::listOrgs(bool autoStoreSingle)
{
    const IDs asked = idsInFields();
    const std::string& clientID = asked[0];
    const std::string& teamID = asked[1];
    const std::string& keyID = asked[2];
    const std::string privatePEM = m_privatePEM;
    const std::shared_ptr<HttpClient> http = m_context.http();
    const Url base = m_context.endpoints.searchAds;
    const Url tokenHost = m_context.endpoints.oauth;
    const std::stop_token stop = m_stop.get_token();
    m_work.run(
        FormWork::Kind::listing,
        [=, secrets = m_context.secrets] {
            Listing listing;
            listing.asked = asked;
            try {
                listing.ids = fetchOrgIDs(clientID, teamID, keyID, privatePEM, http, base, tokenHost, stop);
            } catch (...) {
                listing.error = std::current_exception();
                return listing;
            }
            // What is stored once the list is in, each failed read counting as nothing stored.
            if (const auto credentials = readOrNothing([&] { return secrets->loadCredentials(); }))
                listing.storedOrg = credentials->orgID;
            listing.storedPick = readOrNothing([&] { return secrets->loadASAOrgPick(); });
            return listing;
        },
        [this, autoStoreSingle](Listing listing) { finishListing(autoStoreSingle, std::move(listing)); });
    render();
}

void ASAConnectForm::finishListing(bool autoStoreSingle, Listing listing)
{
    // Ids typed while Apple answered are another account's: what it listed is not theirs to store.
    if (listing.asked != idsInFields()) {
        endListing();
        return;
    }
    if (!listing.ids) {
        m_error = connectionFailed(errorDescription(listing.error));
        endListing();
        return;
    }
    m_orgs = std::move(*listing.ids);
    m_listedIDs = listing.asked;
    if (m_orgs.empty()) {
        m_error = QStringLiteral("Apple accepted the key but returned no organizations.");
        m_connectedOrg.reset();
        endListing();
        return;
    }

    const std::optional<std::int64_t> storedOrg = listing.storedOrg;
    const std::optional<std::int64_t> storedPick = listing.storedPick;
    if (const auto single = autoSelectedOrgID(m_orgs);
        single && (autoStoreSingle || !storedPick || *storedPick != *single)) {
        // The listing ends once the save has.
        saveOrg(*single, [this](const std::exception_ptr& failure) {
            if (failure)
                m_error = connectionFailed(errorDescription(failure));
            endListing();
        });
        return;
    }

    const bool storedListed = storedOrg && std::find(m_orgs.begin(), m_orgs.end(), *storedOrg) != m_orgs.end();
    if (storedListed) {
        m_pickedOrg = *storedOrg;
        if (storedPick == storedOrg)
            m_connectedOrg = storedOrg;
        else
            m_connectedOrg.reset();
    } else {
        m_pickedOrg = m_orgs.front();
        m_connectedOrg.reset();
    }
    // The engine raises its "pick an organisation" prompt on this.
    if (m_orgs.size() >= 2 && !m_connectedOrg)
        emit m_context.events->tessikASACredentialsChanged();
    endListing();
}

void ASAConnectForm::endListing()
{
    render();
    emit listingFinished();
}

void ASAConnectForm::saveOrg(std::int64_t orgID, std::function<void(const std::exception_ptr&)> done)
{
    const ASACredentials credentials{orgID, m_listedIDs[0], m_listedIDs[1], m_listedIDs[2], m_privatePEM};
    // The steps run in order and stop at the first failure, leaving the earlier ones done; they
    // finish even when the form has gone by then.
    m_work.run(
        FormWork::Kind::write,
        [db = m_context.db, secrets = m_context.secrets, credentials] {
            return failureOf([&] {
                db.write([orgID = credentials.orgID](Database& d) { selectASAOrg(d, orgID); });
                secrets->saveCredentials(credentials);
                secrets->saveASAOrgPick(credentials.orgID);
            });
        },
        [this, orgID, done = std::move(done)](const std::exception_ptr& failure) {
            if (!failure) {
                m_connectedOrg = orgID;
                m_pickedOrg = orgID;
                emit m_context.events->tessikASACredentialsChanged();
            }
            done(failure);
        });
    render();
}

void ASAConnectForm::savePickedOrg()
{
    m_error.reset();
    if (std::find(m_orgs.begin(), m_orgs.end(), m_pickedOrg) == m_orgs.end()) {
        m_error = QStringLiteral("Pick an organization from the list.");
        render();
        return;
    }
    m_work.renew();
    saveOrg(m_pickedOrg, [this](const std::exception_ptr& failure) {
        if (failure)
            m_error = QStringLiteral("Save failed: ") + qs(errorDescription(failure));
        render();
        emit workFinished();
    });
}

void ASAConnectForm::copyKey()
{
    QClipboard* clipboard = QGuiApplication::clipboard();
    clipboard->clear();
    clipboard->setText(m_publicPEM);
    m_copied = true;
    render();
}

void ASAConnectForm::render()
{
    // Until the keyring answers there is no key to show.
    m_keyBlock->setText(isWorking() && m_publicPEM.isEmpty() ? QStringLiteral("Reading your keyring\u2026")
                                                             : m_publicPEM);
    m_keyBlock->updateGeometry();
    m_copyButton->setText(m_copied ? QStringLiteral("Copied") : QStringLiteral("Copy Key"));
    m_copyButton->setSymbol(m_copied ? QStringLiteral("checkmark") : QStringLiteral("doc.on.doc"));
    m_copyButton->setTint(m_copied ? Theme::Role::Win : Theme::Role::Accent);
    // Nothing to copy until the keyring has answered.
    m_copyButton->setEnabled(!m_publicPEM.isEmpty());

    m_clientField->setText(m_clientID);
    m_teamField->setText(m_teamID);
    m_keyField->setText(m_keyID);

    const bool picking = m_orgs.size() >= 2;
    const bool pickAppears = picking && m_pickStep->isHidden();
    m_pickStep->setVisible(picking);
    if (pickAppears && isVisible()) {
        // The choice is what the user came for (often from the banner): bring it into view once
        // the column has its new layout.
        QMetaObject::invokeMethod(
            this, [this] { m_scroll->ensureWidgetVisible(m_pickStep, 0, 14); }, Qt::QueuedConnection);
    }
    {
        const QSignalBlocker blocker(m_orgPicker);
        // Refilled only when the list changed: this also runs while the user is choosing.
        bool same = m_orgPicker->count() == int(m_orgs.size());
        for (int i = 0; same && i < m_orgPicker->count(); ++i)
            same = m_orgPicker->itemData(i).toLongLong() == m_orgs[std::size_t(i)];
        if (!same) {
            m_orgPicker->clear();
            for (const std::int64_t id : m_orgs)
                m_orgPicker->addItem(QStringLiteral("Org ") + QString::number(id), QVariant::fromValue<qlonglong>(id));
        }
        m_orgPicker->setCurrentIndex(m_orgPicker->findData(QVariant::fromValue<qlonglong>(m_pickedOrg)));
    }

    m_connectedLabel->setVisible(m_connectedOrg.has_value());
    if (m_connectedOrg)
        m_connectedLabel->setText(QStringLiteral("Connected: org ") + QString::number(*m_connectedOrg));
    m_errorLabel->setVisible(!m_connectedOrg && m_error.has_value());
    if (m_error)
        m_errorLabel->setText(*m_error);
    // Nothing can be done until everything started has answered.
    const bool busy = m_work.busy();
    m_spinner->setVisible(busy);

    if (picking) {
        m_button->setText(QStringLiteral("Use this org"));
        m_button->setEnabled(!busy && std::find(m_orgs.begin(), m_orgs.end(), m_pickedOrg) != m_orgs.end());
    } else {
        // Without a choice to make, a save is the end of a connection.
        m_button->setText(isConnecting() || m_work.pending(FormWork::Kind::write) ? QStringLiteral("Connecting…")
                                                                                  : QStringLiteral("Connect"));
        m_button->setEnabled(!busy && !m_clientID.isEmpty() && !m_teamID.isEmpty() && !m_keyID.isEmpty());
    }
}

} // namespace ostrel::app
