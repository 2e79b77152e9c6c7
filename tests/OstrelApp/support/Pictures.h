#pragma once

#include <QColor>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QString>

namespace ostrel::app::test {

// A square stand-in for an app icon, `size` pixels wide, coloured after `key` (an address), so
// different apps look different in pictures and the same app looks the same.
inline QImage placeholderPicture(const QString& key, int size)
{
    int hue = 0;
    for (const QChar c : key)
        hue = (hue * 31 + c.unicode()) % 360;
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    QLinearGradient g(0, 0, size, size);
    g.setColorAt(0, QColor::fromHsv(hue, 120, 250));
    g.setColorAt(1, QColor::fromHsv((hue + 40) % 360, 200, 200));
    QPainter p(&image);
    p.fillRect(image.rect(), g);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 255, 255, 220));
    p.drawEllipse(QPointF(size / 2.0, size / 2.0), size * 0.22, size * 0.22);
    p.end();
    return image;
}

} // namespace ostrel::app::test
