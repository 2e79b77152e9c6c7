/*
 * Draws a name's placeholder tile: the name yields up to two initials and, through a byte hash
 * reduced to a remainder of 6, one of six theme colours. The static paint() does all the drawing,
 * so the widget's own paintEvent and other painters, such as AppIcon's fallback, produce the same
 * tile. The widget only holds the name and size, and it repaints on a scheme change because the
 * colour is looked up at paint time.
 */
#include "OstrelApp/design/AppAvatar.h"

#include "OstrelApp/design/Typography.h"
#include "OstrelKit/base/UnicodeText.h"

#include <QLinearGradient>
#include <QPainter>

#include <array>
#include <cmath>

namespace ostrel::app {

namespace {

constexpr qreal kCornerRatio = 0.3;
constexpr qreal kInitialsRatio = 0.42;
constexpr qreal kFillOpacity = 0.85;

std::string firstGrapheme(std::string_view word)
{
    return graphemePrefix(word, 1).value_or(std::string());
}

} // namespace

AppAvatar::AppAvatar(const QString& name, qreal size, QWidget* parent) : QWidget(parent), m_name(name), m_size(size)
{
    // Rounded up so that a fractional size still fits inside the fixed square; sizeHint() uses the
    // same value.
    const int side = int(std::ceil(size));
    setFixedSize(side, side);
    setAccessibleName(initials());
    connect(&Theme::instance(), &Theme::schemeChanged, this, qOverload<>(&QWidget::update));
}

QString AppAvatar::initials() const
{
    return QString::fromStdString(initials(m_name.toStdString()));
}

std::string AppAvatar::initials(std::string_view name)
{
    std::string letters;
    int words = 0;
    std::size_t start = 0;
    // `start <= size` lets the last word be read even without a trailing space, because find then
    // returns npos, which is clamped to the end.
    while (words < 2 && start <= name.size()) {
        const std::size_t end = std::min(name.find(' ', start), name.size());
        // Leading or doubled spaces give empty pieces, which are skipped and not counted. For
        // example, "Ab  Cd" gives "Ab", then an empty piece, then "Cd", so the initials are "AC".
        if (end > start) {
            letters += firstGrapheme(name.substr(start, end - start));
            ++words;
        }
        start = end + 1;
    }
    // An empty name, or one made only of spaces, gives "?".
    return words == 0 ? std::string("?") : uppercased(letters);
}

std::uint64_t AppAvatar::hash(std::string_view name)
{
    // Unsigned arithmetic, so the wrap past 2^64 is defined. For example, "A" gives 5381 × 33 + 65
    // = 177638.
    std::uint64_t h = 5381;
    for (const char c : name)
        h = h * 33 + static_cast<unsigned char>(c);
    return h;
}

int AppAvatar::paletteIndex(std::uint64_t hash)
{
    // A negative value's magnitude is its two's complement, computed without signed overflow.
    const bool negative = (hash >> 63) != 0;
    // ~hash + 1 is 2^64 − hash, the absolute value of the signed reading. The top-bit-only value
    // 2^63 maps to itself.
    const std::uint64_t magnitude = negative ? ~hash + 1 : hash;
    return int(magnitude % 6);
}

Theme::Role AppAvatar::tint(std::string_view name)
{
    using Role = Theme::Role;
    static constexpr std::array<Role, 6> palette{Role::Opportunity, Role::Win, Role::Caution,
                                                 Role::Accent,      Role::Pink, Role::Teal};
    // paletteIndex is always 0 to 5, so the index stays inside the array. For example, "A" gives
    // 177638 % 6 = 2, which is Caution.
    return palette[size_t(paletteIndex(hash(name)))];
}

void AppAvatar::paint(QPainter& painter, const QRectF& box, const QString& name)
{
    const std::string utf8 = name.toStdString();
    const QColor color = Theme::instance().color(tint(utf8));
    // The shorter edge sets the corner radius and the font size, so a box that is not square still
    // gets a consistent tile.
    const qreal side = std::min(box.width(), box.height());
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    QLinearGradient gradient(box.topLeft(), box.bottomLeft());
    // The top of the tile is lighter and the bottom is the plain colour. Both ends are at 0.85
    // opacity, so the backdrop shows through slightly.
    gradient.setColorAt(0, Theme::withOpacity(color.lighter(112), kFillOpacity));
    gradient.setColorAt(1, Theme::withOpacity(color, kFillOpacity));
    painter.setPen(Qt::NoPen);
    painter.setBrush(gradient);
    painter.drawRoundedRect(box, side * kCornerRatio, side * kCornerRatio);
    painter.setPen(Qt::white);
    painter.setFont(uiFont(side * kInitialsRatio, FontWeight::Bold, FontDesign::Rounded));
    painter.drawText(box, Qt::AlignCenter | Qt::TextSingleLine, QString::fromStdString(initials(utf8)));
    painter.restore();
}

QSize AppAvatar::sizeHint() const
{
    const int side = int(std::ceil(m_size));
    return QSize(side, side);
}

void AppAvatar::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    paint(p, QRectF(0, 0, m_size, m_size), m_name);
}

} // namespace ostrel::app
