#include "OstrelApp/settings/ASCConnectForm.h"

#include "OstrelApp/design/ProminentButton.h"
#include "OstrelApp/design/Theme.h"
#include "OstrelApp/settings/FormStyle.h"
#include "OstrelApp/settings/StatusLabel.h"
#include "OstrelApp/settings/StepCard.h"
#include "OstrelApp/settings/WizardField.h"
#include "OstrelApp/shell/AppEvents.h"
#include "OstrelApp/shell/Background.h"
#include "OstrelKit/base/Error.h"
#include "OstrelKit/base/UnicodeText.h"
#include "OstrelKit/connect/ASCToken.h"
#include "OstrelKit/secrets/ASCCredentials.h"

#include <QShowEvent>
#include <QVBoxLayout>

namespace ostrel::app {

namespace {

constexpr std::chrono::seconds kTokenLifetime{900};

QString qs(const std::string& text)
{
    return QString::fromStdString(text);
}

} // namespace

ASCConnectForm::ASCConnectForm(const AppContext& context, QWidget* parent)
    : QWidget(parent), m_context(context), m_work(this, [this] { render(); })
{
    const FormScaffold scaffold = buildFormScaffold(this, true);

    auto* create = new StepCard(1, QStringLiteral("Create an API key"),
                                QStringLiteral("App Store Connect → Users and Access → Integrations → App Store Connect "
                                               "API. A key with the App Manager role is enough; Tessik reads listings "
                                               "and writes only the fields you push."));
    create->setObjectName(QStringLiteral("asc.step1"));
    scaffold.addCard(create);

    auto* details = new StepCard(2, QStringLiteral("Enter the key details"),
                                 QStringLiteral("Issuer ID and Key ID are shown on the same page. The .p8 file downloads "
                                                "once; open it in a text editor and paste its contents."));
    details->setObjectName(QStringLiteral("asc.step2"));
    auto* fields = new QVBoxLayout;
    fields->setSpacing(8);
    m_issuerField = new WizardField(QStringLiteral("Issuer ID"), QStringLiteral("69a6de7e-…"), false, details);
    m_issuerField->setObjectName(QStringLiteral("asc.issuerID"));
    m_keyIDField = new WizardField(QStringLiteral("Key ID"), QStringLiteral("2X9R4HXF34"), false, details);
    m_keyIDField->setObjectName(QStringLiteral("asc.keyID"));
    m_keyField = new WizardField(QStringLiteral("Private key (.p8)"), QStringLiteral("-----BEGIN PRIVATE KEY-----…"),
                                 true, details);
    m_keyField->setObjectName(QStringLiteral("asc.privateKey"));
    for (auto [field, value] : {std::pair{m_issuerField, &m_issuerID}, std::pair{m_keyIDField, &m_keyID},
                                std::pair{m_keyField, &m_privateKeyPEM}}) {
        fields->addWidget(field);
        connect(field, &WizardField::textEdited, this, [this, target = value](const QString& text) {
            *target = text;
            m_work.noteEdit();
            render();
        });
    }
    details->addContent(fields);
    scaffold.addCard(details);
    scaffold.steps->addStretch(1);

    m_savedLabel = new StatusLabel(QStringLiteral("checkmark.circle.fill"), Theme::Role::Win, this);
    m_savedLabel->setObjectName(QStringLiteral("asc.saved"));
    m_savedLabel->setText(QStringLiteral("Saved to your keyring"));
    scaffold.footer->addWidget(m_savedLabel, 1);
    m_errorLabel = StatusLabel::error(this);
    m_errorLabel->setObjectName(QStringLiteral("asc.error"));
    scaffold.footer->addWidget(m_errorLabel, 1);
    scaffold.footer->addStretch(0);
    m_button = new ProminentButton(QStringLiteral("Save"), ProminentButton::Size::Regular, this);
    m_button->setObjectName(QStringLiteral("asc.button"));
    connect(m_button, &QPushButton::clicked, this, &ASCConnectForm::save);
    scaffold.footer->addWidget(m_button);
    render();
}

void ASCConnectForm::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (!event->spontaneous())
        load();
}

void ASCConnectForm::load()
{
    // A save under way ends in what is stored; a read now could bring back the record it replaces.
    if (m_work.pending(FormWork::Kind::write))
        return;
    m_work.renew();
    m_work.run(
        FormWork::Kind::read,
        [secrets = m_context.secrets]() -> std::optional<ASCCredentials> {
            // A failed read leaves the fields as they are.
            try {
                return secrets->loadASCCredentials();
            } catch (const std::exception&) {
                return std::nullopt;
            }
        },
        [this](const std::optional<ASCCredentials>& stored) {
            // What the user typed while the keyring answered stays.
            if (stored && !m_work.editedSinceRenewal()) {
                m_issuerID = qs(stored->issuerID);
                m_keyID = qs(stored->keyID);
                m_privateKeyPEM = qs(stored->privateKeyPEM);
            }
            render();
            emit workFinished();
        });
    render();
}

void ASCConnectForm::save()
{
    m_saved = false;
    const ASCCredentials credentials{trimWhitespaceAndNewlines(m_issuerID.toStdString()),
                                     trimWhitespaceAndNewlines(m_keyID.toStdString()),
                                     trimWhitespaceAndNewlines(m_privateKeyPEM.toStdString())};
    try {
        // Signing locally is the whole check: App Store Connect itself is not asked.
        (void)ASCToken::make(credentials, m_context.clock->now(), kTokenLifetime);
    } catch (...) {
        m_error = QStringLiteral("That doesn't look like a valid .p8 private key.");
        render();
        return;
    }
    m_work.renew();
    m_work.run(
        FormWork::Kind::write,
        [secrets = m_context.secrets, credentials] {
            return failureOf([&] { secrets->saveASCCredentials(credentials); });
        },
        [this](const std::exception_ptr& failure) {
            if (failure) {
                m_error = QStringLiteral("Save failed: ") + qs(errorDescription(failure));
            } else {
                m_error.reset();
                m_saved = true;
            }
            render();
            // Open sheets waiting for a key hear of a saved one only.
            if (!failure)
                emit m_context.events->tessikASCCredentialsChanged();
            emit workFinished();
        });
    render();
}

void ASCConnectForm::render()
{
    m_issuerField->setText(m_issuerID);
    m_keyIDField->setText(m_keyID);
    m_keyField->setText(m_privateKeyPEM);

    m_savedLabel->setVisible(m_saved);
    m_errorLabel->setVisible(!m_saved && m_error.has_value());
    if (m_error)
        m_errorLabel->setText(*m_error);

    const auto filled = [](const QString& text) { return !trimHorizontalWhitespace(text.toStdString()).empty(); };
    m_button->setText(m_work.pending(FormWork::Kind::write) ? QStringLiteral("Saving\u2026") : QStringLiteral("Save"));
    m_button->setEnabled(!isWorking() && filled(m_issuerID) && filled(m_keyID) && filled(m_privateKeyPEM));
}

} // namespace ostrel::app
