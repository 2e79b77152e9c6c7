/*
 * Shows keyword coverage as fixed-height painted rows. CoverageModel holds one KeywordCoverage per
 * row and exposes it through list-model roles. CoverageList draws straight from the model's
 * entries rather than through data(). A model reset reaches rowsChanged(), which sets the widget's
 * height to the row count times kRowHeight, while a dataChanged only repaints. paintEvent clips to
 * a rounded outline, paints only the rows the damaged rectangle touches, then draws the border
 * unclipped.
 */
#include "OstrelApp/metadata/CoverageList.h"

#include "OstrelApp/design/Symbol.h"
#include "OstrelApp/design/Theme.h"
#include "OstrelApp/design/Typography.h"

#include <QFontMetricsF>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <QStringList>

#include <algorithm>
#include <utility>

namespace ostrel::app {

namespace {

// Corner radius, side padding, mark size and mark-to-text gap in pixels; text starts at kPadH +
// kSymbol + kGap = 30.
constexpr qreal kRadius = 8;
constexpr qreal kPadH = 10;
constexpr qreal kSymbol = 12;
constexpr qreal kGap = 8;

} // namespace

// Example: five rows before and after, with rows 1 and 3 changed, gives first 1 and last 3, so one
// dataChanged covers rows 1 to 3 with row 2 included.
void CoverageModel::setEntries(std::vector<MetadataAnalysis::KeywordCoverage> entries)
{
    // A different row count can't be expressed as changed rows, so views are reset instead.
    if (entries.size() != m_entries.size()) {
        beginResetModel();
        m_entries = std::move(entries);
        endResetModel();
        return;
    }
    int first = -1;
    int last = -1;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (entries[i] == m_entries[i])
            continue;
        if (first < 0)
            first = int(i);
        last = int(i);
    }
    m_entries = std::move(entries);
    if (first >= 0)
        emit dataChanged(index(first), index(last));
}

int CoverageModel::rowCount(const QModelIndex& parent) const
{
    // A flat list: only the invisible root has children.
    return parent.isValid() ? 0 : int(m_entries.size());
}

QVariant CoverageModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= int(m_entries.size()))
        return {};
    const auto& entry = m_entries[std::size_t(index.row())];
    switch (role) {
    case Qt::DisplayRole:
        return QString::fromStdString(entry.keyword);
    case CoveredRole:
        return entry.covered;
    case MissingRole:
        return missingText(entry);
    default:
        return {};
    }
}

// Returns empty for a covered entry; otherwise missing words free and offline give "missing: free,
// offline".
QString CoverageModel::missingText(const MetadataAnalysis::KeywordCoverage& entry)
{
    if (entry.covered)
        return {};
    QStringList words;
    for (const std::string& word : entry.missingWords)
        words << QString::fromStdString(word);
    return QStringLiteral("missing: ") + words.join(QStringLiteral(", "));
}

CoverageList::CoverageList(QWidget* parent) : QWidget(parent), m_model(this)
{
    setObjectName(QStringLiteral("coverageList"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // A reset changes the row count and so the height; changed rows and a theme change only need a
    // repaint.
    connect(&m_model, &QAbstractItemModel::modelReset, this, &CoverageList::rowsChanged);
    connect(&m_model, &QAbstractItemModel::dataChanged, this, qOverload<>(&QWidget::update));
    connect(&Theme::instance(), &Theme::schemeChanged, this, qOverload<>(&QWidget::update));
    rowsChanged();
}

QSize CoverageList::sizeHint() const
{
    // The height follows the rows, e.g. 5 rows give 140 pixels.
    return QSize(200, m_model.rowCount() * kRowHeight);
}

QSize CoverageList::minimumSizeHint() const
{
    return QSize(100, m_model.rowCount() * kRowHeight);
}

void CoverageList::rowsChanged()
{
    setFixedHeight(m_model.rowCount() * kRowHeight);
    update();
}

void CoverageList::paintEvent(QPaintEvent* event)
{
    const Theme& theme = Theme::instance();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath outline;
    outline.addRoundedRect(QRectF(rect()), kRadius, kRadius);
    p.setClipPath(outline);

    const QFont keywordFont = uiFont(12.5);
    const QFont missingFont = uiFont(11, FontWeight::Regular, FontDesign::Monospaced);
    const QFontMetricsF keywordMetrics(keywordFont);
    const QFontMetricsF missingMetrics(missingFont);
    const QColor openFill = theme.primaryFill(0.03);
    const QColor primary = theme.color(Theme::Role::Primary);
    const QColor secondary = theme.color(Theme::Role::Secondary);
    const QColor win = theme.color(Theme::Role::Win);

    const int rows = m_model.rowCount();
    // These are the rows hit by the damaged area: top 30 and bottom 90 give rows 1 to 3; with no
    // rows last is -1 and the loop does nothing.
    const int first = std::max(0, event->rect().top() / kRowHeight);
    const int last = std::min(rows - 1, event->rect().bottom() / kRowHeight);
    for (int row = first; row <= last; ++row) {
        const auto& entry = m_model.entries()[std::size_t(row)];
        const QRectF box(0, row * kRowHeight, width(), kRowHeight);
        if (!entry.covered)
            p.fillRect(box, openFill);
        const qreal mid = box.center().y();
        Symbol::paint(p, QRectF(kPadH, mid - kSymbol / 2, kSymbol, kSymbol),
                      entry.covered ? QStringLiteral("checkmark.circle.fill") : QStringLiteral("circle.dashed"),
                      entry.covered ? win : secondary);
        const qreal textLeft = kPadH + kSymbol + kGap;
        const qreal right = width() - kPadH;
        qreal keywordRight = right;
        if (!entry.covered) {
            // The missing words get at most half the row; the keyword keeps the rest.
            const qreal room = (right - textLeft) / 2;
            // For width 300, right is 290 and textLeft is 30, so the missing text is cut to at
            // most 130 pixels and drawn against the right edge.
            const QString missing = missingMetrics.elidedText(CoverageModel::missingText(entry), Qt::ElideRight, room);
            const qreal missingWidth = missingMetrics.horizontalAdvance(missing);
            p.setFont(missingFont);
            p.setPen(secondary);
            p.drawText(QRectF(right - missingWidth, box.top(), missingWidth, box.height()),
                       Qt::AlignRight | Qt::AlignVCenter, missing);
            // The keyword ends a gap short of the missing text, or at the right padding on a
            // covered row.
            keywordRight = right - missingWidth - kGap;
        }
        p.setFont(keywordFont);
        p.setPen(primary);
        const QString keyword = keywordMetrics.elidedText(QString::fromStdString(entry.keyword), Qt::ElideRight,
                                                          std::max<qreal>(0, keywordRight - textLeft));
        p.drawText(QRectF(textLeft, box.top(), keywordRight - textLeft, box.height()), Qt::AlignLeft | Qt::AlignVCenter,
                   keyword);
    }

    // The border is drawn unclipped and inset half a pixel so the 1-pixel pen lies inside the
    // widget.
    p.setClipping(false);
    p.setPen(QPen(theme.primaryFill(0.07), 1));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), kRadius - 0.5, kRadius - 0.5);
}

} // namespace ostrel::app
