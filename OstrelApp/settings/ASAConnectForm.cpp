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
    : QWidget(parent), m_context(context), m_legacyKeyFile(std::move(legacyKeyFile))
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
        connect(field, &WizardField::textEdited, this, [this, value](const QString& text) {
            *value = text;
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

void ASAConnectForm::appear()
{
    std::optional<ASACredentials> stored;
    try {
        stored = m_context.secrets->loadCredentials();
    } catch (const std::exception&) {
        stored.reset();
    }
    if (stored)
        restoreIfNeeded();
    else
        prepareKey();
    render();
}

void ASAConnectForm::prepareKey()
{
    std::optional<std::string> draft;
    try {
        draft = m_context.secrets->loadDraftASAKey();
    } catch (const std::exception&) {
        draft.reset();
    }
    if (draft && !draft->empty()) {
        m_privatePEM = *draft;
    } else if (const auto legacy = readUTF8File(m_legacyKeyFile)) {
        m_privatePEM = trimWhitespaceAndNewlines(*legacy);
        try {
            m_context.secrets->saveDraftASAKey(m_privatePEM);
        } catch (const std::exception&) {
            // The key then lives only in the form; the next appearance prepares one again.
        }
    } else {
        m_privatePEM = generateASAKeyPair().privatePEM;
        try {
            m_context.secrets->saveDraftASAKey(m_privatePEM);
        } catch (const std::exception&) {
        }
    }
    derivePublicKey(false);
}

void ASAConnectForm::derivePublicKey(bool keepOnFailure)
{
    try {
        // The export ends with a line break; the text shown and copied is the key's lines alone.
        m_publicPEM = qs(trimWhitespaceAndNewlines(P256SigningKey::fromPEM(m_privatePEM).publicKeyPEM()));
    } catch (const std::exception&) {
        if (!keepOnFailure)
            m_publicPEM.clear();
    }
}

void ASAConnectForm::restoreIfNeeded()
{
    std::optional<ASACredentials> credentials;
    try {
        credentials = m_context.secrets->loadCredentials();
    } catch (const std::exception&) {
        return;
    }
    if (!credentials)
        return;
    m_clientID = qs(credentials->clientID);
    m_teamID = qs(credentials->teamID);
    m_keyID = qs(credentials->keyID);
    m_privatePEM = credentials->privateKeyPEM;
    derivePublicKey(true);
    m_pickedOrg = credentials->orgID;
    std::optional<std::int64_t> pick;
    try {
        pick = m_context.secrets->loadASAOrgPick();
    } catch (const std::exception&) {
        pick.reset();
    }
    if (pick && *pick == credentials->orgID)
        m_connectedOrg = credentials->orgID;
    listOrgs(false);
}

void ASAConnectForm::connectAccount()
{
    m_error.reset();
    m_connectedOrg.reset();
    m_orgs.clear();
    m_clientID = qs(trimHorizontalWhitespace(m_clientID.toStdString()));
    m_teamID = qs(trimHorizontalWhitespace(m_teamID.toStdString()));
    m_keyID = qs(trimHorizontalWhitespace(m_keyID.toStdString()));
    listOrgs(true);
}

void ASAConnectForm::listOrgs(bool autoStoreSingle)
{
    m_connecting = true;
    render();
    const std::string clientID = m_clientID.toStdString();
    const std::string teamID = m_teamID.toStdString();
    const std::string keyID = m_keyID.toStdString();
    const std::string privatePEM = m_privatePEM;
    const std::shared_ptr<HttpClient> http = m_context.http();
    const Url base = m_context.endpoints.searchAds;
    const Url tokenHost = m_context.endpoints.oauth;
    const std::stop_token stop = m_stop.get_token();
    runInBackground(
        this,
        [=] {
            return outcomeOf(
                [&] { return fetchOrgIDs(clientID, teamID, keyID, privatePEM, http, base, tokenHost, stop); });
        },
        [this, autoStoreSingle](const BackgroundOutcome<std::vector<std::int64_t>>& outcome) {
            finishListing(autoStoreSingle, outcome.value ? &*outcome.value : nullptr, outcome.error);
        });
}

void ASAConnectForm::finishListing(bool autoStoreSingle, const std::vector<std::int64_t>* ids,
                                   const std::exception_ptr& error)
{
    [&] {
        if (!ids) {
            m_error = connectionFailed(errorDescription(error));
            return;
        }
        m_orgs = *ids;
        if (m_orgs.empty()) {
            m_error = QStringLiteral("Apple accepted the key but returned no organizations.");
            m_connectedOrg.reset();
            return;
        }

        std::optional<std::int64_t> storedOrg;
        std::optional<std::int64_t> storedPick;
        try {
            if (const auto credentials = m_context.secrets->loadCredentials())
                storedOrg = credentials->orgID;
        } catch (const std::exception&) {
        }
        try {
            storedPick = m_context.secrets->loadASAOrgPick();
        } catch (const std::exception&) {
        }
        const bool storedListed = storedOrg && std::find(m_orgs.begin(), m_orgs.end(), *storedOrg) != m_orgs.end();

        if (const auto single = autoSelectedOrgID(m_orgs);
            single && (autoStoreSingle || !storedPick || *storedPick != *single)) {
            try {
                saveOrg(*single);
            } catch (const std::exception& e) {
                m_error = connectionFailed(e.what());
            }
            return;
        }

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
    }();
    m_connecting = false;
    render();
    emit listingFinished();
}

void ASAConnectForm::saveOrg(std::int64_t orgID)
{
    m_context.db.write([orgID](Database& db) { selectASAOrg(db, orgID); });
    m_context.secrets->saveCredentials(ASACredentials{orgID, m_clientID.toStdString(), m_teamID.toStdString(),
                                                      m_keyID.toStdString(), m_privatePEM});
    m_context.secrets->saveASAOrgPick(orgID);
    m_connectedOrg = orgID;
    m_pickedOrg = orgID;
    emit m_context.events->tessikASACredentialsChanged();
}

void ASAConnectForm::savePickedOrg()
{
    m_error.reset();
    if (std::find(m_orgs.begin(), m_orgs.end(), m_pickedOrg) != m_orgs.end()) {
        try {
            saveOrg(m_pickedOrg);
        } catch (const std::exception& e) {
            m_error = QStringLiteral("Save failed: ") + qs(e.what());
        }
    } else {
        m_error = QStringLiteral("Pick an organization from the list.");
    }
    render();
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
    m_keyBlock->setText(m_publicPEM);
    m_keyBlock->updateGeometry();
    m_copyButton->setText(m_copied ? QStringLiteral("Copied") : QStringLiteral("Copy Key"));
    m_copyButton->setSymbol(m_copied ? QStringLiteral("checkmark") : QStringLiteral("doc.on.doc"));
    m_copyButton->setTint(m_copied ? Theme::Role::Win : Theme::Role::Accent);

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
    m_spinner->setVisible(m_connecting);

    if (picking) {
        m_button->setText(QStringLiteral("Use this org"));
        m_button->setEnabled(!m_connecting && std::find(m_orgs.begin(), m_orgs.end(), m_pickedOrg) != m_orgs.end());
    } else {
        m_button->setText(m_connecting ? QStringLiteral("Connecting…") : QStringLiteral("Connect"));
        m_button->setEnabled(!m_connecting && !m_clientID.isEmpty() && !m_teamID.isEmpty() && !m_keyID.isEmpty());
    }
}

} // namespace ostrel::app
