#pragma once

#include "OstrelApp/design/Theme.h"

#include <QString>
#include <QWidget>

#include <cstdint>
#include <string>
#include <string_view>

class QPainter;

namespace ostrel::app {

// An app's stand-in picture: up to two initials in white on a rounded tile whose colour comes from
// the name, so one app keeps its colour everywhere and from run to run.
class AppAvatar : public QWidget {
    Q_OBJECT
public:
    AppAvatar(const QString& name, qreal size, QWidget* parent = nullptr);

    QString name() const { return m_name; }
    QString initials() const;

    // The first characters (whole graphemes) of the first two words split at U+0020, upper-cased;
    // "?" when there is no word.
    static std::string initials(std::string_view name);
    // h = 5381, then h = h × 33 + byte over the UTF-8 bytes, wrapping modulo 2^64.
    static std::uint64_t hash(std::string_view name);
    // The magnitude of the hash read as a signed 64-bit number, modulo 6. The magnitude is taken in
    // unsigned arithmetic, so the most negative value has one too (2^63).
    static int paletteIndex(std::uint64_t hash);
    // Blue, green, orange, indigo, pink, teal.
    static Theme::Role tint(std::string_view name);

    // Draws the avatar of `name` filling `box` (a square).
    static void paint(QPainter& painter, const QRectF& box, const QString& name);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_name;
    qreal m_size;
};

} // namespace ostrel::app
