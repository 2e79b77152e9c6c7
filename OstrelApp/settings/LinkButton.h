#pragma once

#include <QAbstractButton>

namespace ostrel::app {

// A borderless link: a symbol and a text in the accent colour, underlined under the pointer.
// What it opens is the caller's business (clicked()).
class LinkButton : public QAbstractButton {
    Q_OBJECT
public:
    LinkButton(const QString& text, const QString& symbol, QWidget* parent = nullptr);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_symbol;
};

} // namespace ostrel::app
