/*
 * Builds a captioned one-line input: an upper-cased small caption above a monospaced line edit,
 * masked in password mode when secure. The caption is the edit's buddy and the edit carries the
 * caller's label as its accessible name. Only user edits reach the caller through textEdited,
 * while setText writes the caller's values in without signalling back. The field's colours come
 * from a style sheet rebuilt on every theme scheme change.
 */
#include "OstrelApp/settings/WizardField.h"

#include "OstrelApp/design/Labels.h"
#include "OstrelApp/design/Theme.h"
#include "OstrelApp/design/Typography.h"
#include "OstrelKit/base/UnicodeText.h"

#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

namespace ostrel::app {

WizardField::WizardField(const QString& label, const QString& placeholder, bool secure, QWidget* parent)
    : QWidget(parent), m_label(label)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);

    // Only the drawn caption is upper-cased; m_label keeps the label as given for label().
    m_caption = makeLabel(QString::fromStdString(uppercased(label.toStdString())),
                          uiFont(9.5, FontWeight::Semibold, FontDesign::Default, 0.5), Theme::Role::Tertiary, this);
    m_caption->setObjectName(QStringLiteral("wizardCaption"));
    column->addWidget(m_caption);

    m_edit = new QLineEdit(this);
    m_edit->setObjectName(QStringLiteral("wizardInput"));
    m_edit->setFont(uiFont(12, FontWeight::Regular, FontDesign::Monospaced));
    m_edit->setPlaceholderText(placeholder);
    // isSecure() reads this echo mode back instead of keeping a separate flag.
    m_edit->setEchoMode(secure ? QLineEdit::Password : QLineEdit::Normal);
    // The caption names the field for assistive technology; a value never does.
    m_edit->setAccessibleName(label);
    m_caption->setBuddy(m_edit);
    column->addWidget(m_edit);
    // QLineEdit emits textEdited only for user changes, not for setText, so values the caller puts
    // in are not announced back.
    connect(m_edit, &QLineEdit::textEdited, this, &WizardField::textEdited);

    applyColors();
    connect(&Theme::instance(), &Theme::schemeChanged, this, &WizardField::applyColors);
}

bool WizardField::isSecure() const
{
    return m_edit->echoMode() == QLineEdit::Password;
}

QString WizardField::text() const
{
    return m_edit->text();
}

void WizardField::setText(const QString& text)
{
    // An equal value is skipped so a refresh with unchanged text leaves the user's cursor and
    // selection alone.
    if (m_edit->text() != text)
        m_edit->setText(text);
}

void WizardField::applyColors()
{
    const Theme& theme = Theme::instance();
    // The border is 1 px inside the field's bounds; the padding makes 9 h / 7 v from the edge.
    m_edit->setStyleSheet(QStringLiteral("QLineEdit { background-color: %1; border: 1px solid %2; border-radius: 7px;"
                                         " padding: 6px 8px; }"
                                         "QLineEdit:focus { border: 1px solid %3; }")
                              .arg(Theme::css(theme.primaryFill(0.04)), Theme::css(theme.primaryFill(0.07)),
                                   Theme::css(Theme::withOpacity(theme.color(Theme::Role::Accent), 0.6))));
}

} // namespace ostrel::app
