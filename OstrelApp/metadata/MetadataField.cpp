/*
 * Builds one labelled text entry with a live count/limit counter and an optional hint, and keeps
 * the counter and the entry's border in step with the text. Every text change runs refresh(),
 * which recounts through MetadataLimits::length and switches to the loss tint once the count
 * passes the limit. setText raises m_settingText around the replacement, so the change handler
 * still refreshes but emits edited() only for changes the user made. An event filter on the entry
 * turns Return or Enter into submitted() instead of a line break.
 */
#include "OstrelApp/metadata/MetadataField.h"

#include "OstrelApp/design/Typography.h"
#include "OstrelApp/metadata/MetadataStyle.h"
#include "OstrelKit/analysis/MetadataAnalysis.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QVBoxLayout>

namespace ostrel::app {

namespace {

// Well colours. refresh() swaps kWellStroke for kWellStrokeOver while the count is over the limit;
// the fill stays the same.
const Tint kWellFill{Theme::Role::Primary, 0.05};
const Tint kWellStroke{Theme::Role::Primary, 0.07};
const Tint kWellStrokeOver{Theme::Role::Loss, 0.6};

} // namespace

MetadataField::MetadataField(const QString& label, std::size_t limit, std::optional<QString> hint, QWidget* parent)
    : QWidget(parent), m_limit(limit)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);

    auto* top = new QHBoxLayout;
    top->setSpacing(8);
    top->addWidget(new ThemedLabel(label, uiFont(12, FontWeight::Semibold), Tint{Theme::Role::Primary, 1}, this));
    top->addStretch(1);
    m_counter = new ThemedLabel(QString(), uiFont(11, FontWeight::Regular, FontDesign::Monospaced),
                                Tint{Theme::Role::Secondary, 1}, this);
    m_counter->setObjectName(QStringLiteral("counter"));
    top->addWidget(m_counter);
    column->addLayout(top);

    m_well = new FilledBox(kWellFill, kWellStroke, this);
    auto* wellLayout = new QVBoxLayout(m_well);
    wellLayout->setContentsMargins(9, 7, 9, 7);
    m_entry = new WrappingText(uiFont(13), 3, m_well);
    m_entry->setObjectName(QStringLiteral("entry"));
    m_entry->setAccessibleName(label);
    // This widget filters the entry's events so eventFilter can catch Return before the entry
    // inserts a newline.
    m_entry->installEventFilter(this);
    wellLayout->addWidget(m_entry);
    column->addWidget(m_well);

    if (hint) {
        auto* hintLabel = new ThemedLabel(*hint, uiFont(10.5), Tint{Theme::Role::Tertiary, 1}, this);
        hintLabel->setObjectName(QStringLiteral("hint"));
        hintLabel->setWordWrap(true);
        column->addWidget(hintLabel);
    }

    // refresh runs for every change, including those from setText; only the edited() signal is
    // held back while m_settingText is up.
    connect(m_entry, &QPlainTextEdit::textChanged, this, [this] {
        refresh();
        if (!m_settingText)
            emit edited();
    });
    // Sets the counter text and colours for the empty entry before any text arrives.
    refresh();
}

QString MetadataField::text() const
{
    return m_entry->toPlainText();
}

void MetadataField::setText(const QString& text)
{
    // The flag must be up while setPlainText fires textChanged, or the handler would report a user
    // edit.
    m_settingText = true;
    m_entry->setPlainText(text);
    m_settingText = false;
    // Refreshes directly as well, so the counter is current when setText returns, whatever signals
    // the entry sent.
    refresh();
}

QString MetadataField::counterText() const
{
    return QStringLiteral("%1/%2").arg(m_count).arg(m_limit);
}

void MetadataField::refresh()
{
    // Counts the UTF-8 text through MetadataLimits::length, not QString::size, whose UTF-16 units
    // can differ from the limit rule's count.
    m_count = MetadataLimits::length(text().toStdString());
    m_counter->setText(counterText());
    // Strictly greater: a text exactly at the limit, such as 30/30, keeps the secondary tint.
    const bool over = isOverLimit();
    m_counter->setTint(Tint{over ? Theme::Role::Loss : Theme::Role::Secondary, 1});
    m_well->setStroke(over ? kWellStrokeOver : kWellStroke);
}

bool MetadataField::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_entry && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        // Either Return key, with any modifier, submits; modifiers are not checked.
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            emit submitted();
            // Returning true consumes the key press, so the entry never receives it.
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace ostrel::app
