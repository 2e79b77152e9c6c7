#pragma once

#include <QLabel>

namespace ostrel::app {

// A one-line label that may be narrower than its text: it ends with "…" instead of clipping, and
// text() keeps the whole text.
class ElidedLabel : public QLabel {
    Q_OBJECT
public:
    explicit ElidedLabel(const QString& text = {}, QWidget* parent = nullptr);

    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace ostrel::app
