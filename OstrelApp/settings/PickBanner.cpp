/*
 * Builds a warning strip: a caution tile, a title with a wrapping message, and a button, all
 * inside one card. The button stores the tab key from Texts under the settings-tab preference and
 * then emits openSettingsRequested. An open settings window follows that preference, so it
 * switches tab even before the request is handled. The two subclasses only supply texts and an
 * object name, and their tab keys match entries in the settings window's tab list.
 */
#include "OstrelApp/settings/PickBanner.h"

#include "OstrelApp/design/CardFrame.h"
#include "OstrelApp/design/Labels.h"
#include "OstrelApp/design/ProminentButton.h"
#include "OstrelApp/design/Symbol.h"
#include "OstrelApp/design/Theme.h"
#include "OstrelApp/design/Typography.h"
#include "OstrelApp/settings/FormStyle.h"
#include "OstrelApp/shell/Preferences.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace ostrel::app {

namespace {

constexpr int kTile = 30;
constexpr qreal kTileSymbol = 13;

} // namespace

// A 30-unit square with a rounded, caution-tinted fill and a 13-unit warning symbol centred in it.
class PickBanner::Tile : public QWidget {
public:
    explicit Tile(QWidget* parent) : QWidget(parent)
    {
        setFixedSize(kTile, kTile);
        setProperty("symbol", QStringLiteral("exclamationmark.triangle.fill"));
        // Colours are read at paint time, so a scheme change only needs a repaint.
        connect(&Theme::instance(), &Theme::schemeChanged, this, qOverload<>(&QWidget::update));
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        const QColor caution = Theme::instance().color(Theme::Role::Caution);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        // The fill is the caution colour at 13% opacity, so the symbol drawn in full caution
        // stands out against it.
        p.setBrush(Theme::withOpacity(caution, 0.13));
        p.drawRoundedRect(QRectF(rect()), 8, 8);
        // Centred on both axes: (30 − 13) / 2 = 8.5.
        const QRectF box((kTile - kTileSymbol) / 2, (kTile - kTileSymbol) / 2, kTileSymbol, kTileSymbol);
        Symbol::paint(p, box, QStringLiteral("exclamationmark.triangle.fill"), caution);
    }
};

PickBanner::PickBanner(const AppContext& context, Texts texts, QWidget* parent)
    : QWidget(parent), m_context(context), m_texts(std::move(texts))
{
    const QMargins shadow = CardFrame::shadowMargins();
    auto* outer = new QVBoxLayout(this);
    // The strip's own room around the card, less what the card keeps for its shadow.
    outer->setContentsMargins(std::max(0, 16 - shadow.left()), std::max(0, 8 - shadow.top()),
                              std::max(0, 16 - shadow.right()), std::max(0, 4 - shadow.bottom()));
    outer->setSpacing(0);
    auto* card = new CardFrame(this);
    outer->addWidget(card);

    auto* row = new QHBoxLayout(card);
    row->setContentsMargins(14, 14, 14, 14);
    row->setSpacing(10);
    // Top-aligned so the tile stays beside the title when the message wraps onto more lines.
    row->addWidget(new Tile(card), 0, Qt::AlignTop);

    auto* column = new QVBoxLayout;
    column->setSpacing(3);
    auto* title = makeLabel(m_texts.title, uiFont(13, FontWeight::Semibold), Theme::Role::Primary, card);
    title->setObjectName(QStringLiteral("bannerTitle"));
    column->addWidget(title);
    auto* message = makeWrappedLabel(m_texts.message, uiFont(12), Theme::Role::Secondary, card);
    message->setObjectName(QStringLiteral("bannerMessage"));
    column->addWidget(message);
    row->addLayout(column, 1);

    auto* button = new ProminentButton(m_texts.button, ProminentButton::Size::Small, card);
    button->setObjectName(QStringLiteral("bannerButton"));
    row->addWidget(button, 0, Qt::AlignTop);
    connect(button, &QPushButton::clicked, this, [this] {
        // Written before the signal, so whoever opens the window finds the tab already stored.
        m_context.preferences->setString(preference_key::tessikSettingsTab, m_texts.tab.toStdString());
        emit openSettingsRequested();
    });
}

ASAOrgPickBanner::ASAOrgPickBanner(const AppContext& context, QWidget* parent)
    : PickBanner(context,
                 {QStringLiteral("Pick an Apple Ads organization"),
                  QStringLiteral("This key sees several organizations. Choose one so ads metrics can load."),
                  QStringLiteral("Choose org"), QStringLiteral("appleAds")},
                 parent)
{
    setObjectName(QStringLiteral("asaOrgPickBanner"));
}

RevenueCatProjectPickBanner::RevenueCatProjectPickBanner(const AppContext& context, QWidget* parent)
    : PickBanner(context,
                 {QStringLiteral("Pick a RevenueCat project"),
                  QStringLiteral("This API key sees several projects. Choose one so revenue can load."),
                  QStringLiteral("Choose project"), QStringLiteral("revenueCat")},
                 parent)
{
    setObjectName(QStringLiteral("revenueCatProjectPickBanner"));
}

} // namespace ostrel::app
