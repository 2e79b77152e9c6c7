/*
 * Shared building blocks for sheets: an EmptyState page that centres a symbol and added lines
 * vertically and can swap them for an error message, a centring band, a spinner page, a Done
 * button, a button that selects the "appStoreConnect" settings tab, and helpers that classify and
 * word load failures.
 */
#include "OstrelApp/sheets/SheetParts.h"

#include "OstrelApp/design/Labels.h"
#include "OstrelApp/design/LayoutMarks.h"
#include "OstrelApp/design/ProminentButton.h"
#include "OstrelApp/design/Spinner.h"
#include "OstrelApp/design/SymbolLabel.h"
#include "OstrelApp/sheets/ErrorText.h"
#include "OstrelApp/shell/Preferences.h"
#include "OstrelKit/connect/ASCError.h"
#include "OstrelKit/connect/ASCPushError.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

namespace ostrel::app {

EmptyState::EmptyState(const QString& symbol, qreal symbolSize, Theme::Role symbolRole, int spacing, QWidget* parent)
    : QWidget(parent)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 0, 24, 0);
    column->setSpacing(0);
    // Stretches above and below centre the content and the error text vertically.
    column->addStretch(1);
    m_content = new QWidget(this);
    m_content->setObjectName(QStringLiteral("emptyContent"));
    m_lines = new QVBoxLayout(m_content);
    m_lines->setContentsMargins(0, 0, 0, 0);
    m_lines->setSpacing(spacing);
    auto* mark = new SymbolLabel(symbol, symbolSize, symbolRole, m_content);
    markState(mark, ShownState::empty);
    m_lines->addWidget(mark, 0, Qt::AlignHCenter);
    column->addWidget(m_content);
    // The error text sits outside m_content, so hiding the content leaves the error visible.
    m_error = new ErrorText(std::nullopt, this);
    m_error->setObjectName(QStringLiteral("loadError"));
    column->addLayout(centredBand(m_error));
    column->addStretch(1);
}

QLabel* EmptyState::addLine(const QString& text, const QFont& font, Theme::Role role, int maxWidth)
{
    // The line takes the whole width (up to its maximum, centred) and centres its lines in it.
    auto* line = new WrappingLabel(text, font, role, m_content);
    markState(line, ShownState::empty);
    line->setAlignment(Qt::AlignCenter);
    if (maxWidth > 0)
        line->setMaximumWidth(maxWidth);
    auto* band = new QHBoxLayout;
    band->setContentsMargins(0, 0, 0, 0);
    band->addStretch(0);
    band->addWidget(line, 1);
    band->addStretch(0);
    m_lines->addLayout(band);
    return line;
}

void EmptyState::addWidget(QWidget* widget)
{
    m_lines->addWidget(widget, 0, Qt::AlignHCenter);
}

void EmptyState::setError(std::optional<QString> message)
{
    // A message hides the symbol and lines; nullopt brings them back.
    m_content->setVisible(!message);
    m_error->setMessage(std::move(message));
}

QHBoxLayout* centredBand(QWidget* widget)
{
    auto* band = new QHBoxLayout;
    band->setContentsMargins(0, 0, 0, 0);
    band->addStretch(1);
    band->addWidget(widget);
    band->addStretch(1);
    return band;
}

QWidget* makeLoadingPage(QWidget* parent)
{
    auto* page = new QWidget(parent);
    auto* layout = new QVBoxLayout(page);
    auto* spinner = new Spinner(Spinner::Size::Regular, page);
    spinner->setObjectName(QStringLiteral("spinner"));
    layout->addWidget(spinner, 0, Qt::AlignCenter);
    return page;
}

QPushButton* makeDoneButton(QDialog* sheet, bool isDefault, QWidget* parent)
{
    auto* done = new QPushButton(QStringLiteral("Done"), parent);
    done->setObjectName(QStringLiteral("done"));
    // autoDefault off, so a focused Done does not take Return; it is the default button only when
    // asked.
    done->setAutoDefault(false);
    done->setDefault(isDefault);
    // accept closes the sheet with the Accepted result.
    QObject::connect(done, &QPushButton::clicked, sheet, &QDialog::accept);
    return done;
}

QPushButton* makeOpenASCSettingsButton(Preferences* preferences, QWidget* parent, SettingsButtonEmphasis emphasis)
{
    const QString title = QStringLiteral("Open Settings\u2026");
    QPushButton* open = nullptr;
    if (emphasis == SettingsButtonEmphasis::Filled) {
        auto* filled = new ProminentButton(title, ProminentButton::Size::Regular, parent);
        filled->setTint(Theme::Role::Accent);
        open = filled;
    } else {
        open = new QPushButton(title, parent);
        open->setAutoDefault(false);
    }
    open->setObjectName(QStringLiteral("openSettings"));
    // The button is the connection's context, so the connection ends with the button; with null
    // preferences the click records nothing.
    QObject::connect(open, &QPushButton::clicked, open, [preferences] {
        if (preferences)
            preferences->setString(preference_key::tessikSettingsTab, "appStoreConnect");
    });
    return open;
}

bool isRejectedASCKey(const std::exception_ptr& failure)
{
    if (!failure)
        return false;
    try {
        // Rethrown only to match the exception's type.
        std::rethrow_exception(failure);
    } catch (const ASCError& error) {
        // Only HTTP status 401 counts as a rejected key.
        return error.status() == 401;
    } catch (const ASCPartialPushError& error) {
        // Looks through to the cause, which may itself be a partial push error; a null cause gives
        // false.
        return isRejectedASCKey(error.cause());
    } catch (...) {
        return false;
    }
}

QString loadErrorText(const char* description)
{
    // E.g. "timeout" gives "Couldn't load: timeout"; the description is read as UTF-8.
    return QStringLiteral("Couldn't load: ") + QString::fromUtf8(description);
}

} // namespace ostrel::app
