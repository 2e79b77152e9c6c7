/*
 * Turns stored reviews into display rows, building each row's texts in one pass when setReviews
 * runs, so data() only hands back ready values by role. Each time point is converted to a local
 * QDateTime, so "new" is judged on the raw time points while the relative date text is counted on
 * the local calendar against the same `now`.
 */
#include "OstrelApp/sheets/ReviewListModel.h"

#include "OstrelApp/sheets/RelativeDateText.h"
#include "OstrelKit/appstore/Storefronts.h"

#include <QDateTime>

#include <algorithm>
#include <climits>

namespace ostrel::app {

namespace {

QDateTime localDateTime(TimePoint time)
{
    // duration_cast truncates toward zero, so any part below a millisecond is dropped before Qt
    // sees the value.
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(time.time_since_epoch()).count();
    return QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC).toLocalTime();
}

} // namespace

void ReviewListModel::setReviews(const std::vector<Review>& reviews, TimePoint now)
{
    beginResetModel();
    m_rows.clear();
    m_rows.reserve(reviews.size());
    const QDateTime localNow = localDateTime(now);
    for (const Review& review : reviews) {
        const Storefront market = Storefronts::named(review.storefront);
        Row row;
        // A review without a stored id shows as id 0.
        row.id = review.id.value_or(0);
        // The clamp keeps a rating outside the int range from wrapping when narrowed; an ordinary
        // rating such as 5 passes through unchanged.
        row.rating = int(std::clamp<std::int64_t>(review.rating, INT_MIN, INT_MAX));
        row.isNew = isNew(review.updatedAt, now);
        row.title = QString::fromStdString(review.title);
        row.body = QString::fromStdString(review.body);
        row.flag = QString::fromStdString(market.flag);
        row.marketName = QString::fromStdString(market.name);
        // Both sides are converted to local time the same way, so "yesterday" follows the local
        // calendar day.
        row.date = relativeDateText(localDateTime(review.updatedAt), localNow);
        row.author = QString::fromStdString(review.author);
        if (review.version)
            row.version = QStringLiteral("\u00B7 v") + QString::fromStdString(*review.version);
        m_rows.push_back(std::move(row));
    }
    endResetModel();
}

int ReviewListModel::rowCount(const QModelIndex& parent) const
{
    // A flat list: only the invalid root index has rows.
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant ReviewListModel::data(const QModelIndex& index, int role) const
{
    // Rows out of range, and roles not listed below, give an empty QVariant.
    if (!index.isValid() || index.row() >= int(m_rows.size()))
        return {};
    const Row& r = m_rows[std::size_t(index.row())];
    switch (role) {
    case TitleRole:
        return r.title;
    case BodyRole:
        return r.body;
    case RatingRole:
        return r.rating;
    case FlagRole:
        return r.flag;
    case MarketNameRole:
        return r.marketName;
    case IsNewRole:
        return r.isNew;
    case DateTextRole:
        return r.date;
    case AuthorRole:
        return r.author;
    case VersionTextRole:
        return r.version;
    case ReviewIDRole:
        return QVariant::fromValue<qint64>(r.id);
    default:
        return {};
    }
}

} // namespace ostrel::app
