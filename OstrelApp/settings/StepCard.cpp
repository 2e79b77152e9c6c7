/*
 * Lays out a numbered step card: a title row with a painted number disc beside a column holding
 * the title and an optional wrapped subtitle, then the caller's controls appended below in one
 * vertical layout. The disc paints a circle of the accent at 14% opacity with the number in bold
 * accent, repainting on scheme change. The title column is shifted down so its first line is
 * centred on the disc. The accessors read the labels' current text, and the subtitle accessor
 * reports absence when no subtitle label was built.
 */
#include "OstrelApp/settings/StepCard.h"

#include "OstrelApp/design/Labels.h"
#include "OstrelApp/design/Theme.h"
#include "OstrelApp/design/Typography.h"
#include "OstrelApp/settings/FormStyle.h"

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include <cmath>

namespace ostrel::app {

namespace {

constexpr int kDisc = 20;
// Inner margin on all four sides of the card's column, between the card edge and its contents.
constexpr int kPadding = 14;

} // namespace

class StepCard::Disc : public QWidget {
public:
    // The number is turned into text once; a disc never changes its number afterwards.
    Disc(int number, QWidget* parent) : QWidget(parent), m_text(QString::number(number))
    {
        setFixedSize(kDisc, kDisc);
        connect(&Theme::instance(), &Theme::schemeChanged, this, qOverload<>(&QWidget::update));
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        const QColor accent = Theme::instance().color(Theme::Role::Accent);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(Theme::withOpacity(accent, 0.14));
        // The circle fills the whole fixed 20 x 20 widget.
        p.drawEllipse(QRectF(rect()));
        p.setPen(accent);
        p.setFont(uiFont(11, FontWeight::Bold));
        p.drawText(QRectF(rect()), Qt::AlignCenter, m_text);
    }

private:
    QString m_text;
};

StepCard::StepCard(int number, const QString& title, const std::optional<QString>& subtitle, QWidget* parent)
    : CardFrame(parent), m_number(number)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    m_column = new QVBoxLayout(this);
    // The card's own contents margins already keep the layout off the shadow.
    m_column->setContentsMargins(kPadding, kPadding, kPadding, kPadding);
    m_column->setSpacing(10);

    auto* titleBlock = new QHBoxLayout;
    titleBlock->setSpacing(9);
    // AlignTop keeps the disc at the top of the title block however many lines the subtitle wraps
    // to.
    titleBlock->addWidget(new Disc(number, this), 0, Qt::AlignTop);

    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    const QFont titleFont = uiFont(13, FontWeight::Semibold);
    // The disc is taller than a title line: centre the first line on it, so later wrapped lines
    // of the subtitle never push the disc down.
    const int lead = std::max(0, int(std::lround((kDisc - QFontMetricsF(titleFont).height()) / 2)));
    texts->setContentsMargins(0, lead, 0, 0);
    m_title = makeLabel(title, titleFont, Theme::Role::Primary, this);
    m_title->setObjectName(QStringLiteral("stepTitle"));
    texts->addWidget(m_title);
    // Without a subtitle m_subtitle stays null, which is how subtitle() tells the two cases apart.
    if (subtitle) {
        m_subtitle = makeWrappedLabel(*subtitle, uiFont(11), Theme::Role::Secondary, this);
        m_subtitle->setObjectName(QStringLiteral("stepSubtitle"));
        texts->addWidget(m_subtitle);
    }
    titleBlock->addLayout(texts, 1);
    m_column->addLayout(titleBlock);
}

QString StepCard::title() const
{
    return m_title->text();
}

std::optional<QString> StepCard::subtitle() const
{
    if (!m_subtitle)
        return std::nullopt;
    return m_subtitle->text();
}

void StepCard::addContent(QWidget* widget)
{
    // The card becomes the widget's parent, so the card deletes it along with itself.
    widget->setParent(this);
    m_column->addWidget(widget);
}

void StepCard::addContent(QLayout* layout)
{
    // The layout is nested into the column and placed after everything added before it.
    m_column->addLayout(layout);
}

} // namespace ostrel::app
