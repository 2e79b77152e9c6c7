#pragma once

#include <QString>
#include <QWidget>

class QLabel;
class QLineEdit;

namespace ostrel::app {

// A captioned one-line input for identifiers and keys, plain or masked. It keeps nothing of its
// own: every keystroke goes straight to the caller through textEdited().
//
// A masked field is a password-mode line edit: it keeps pasted line breaks (a PEM key survives)
// and refuses copy and cut, so a key typed or re-filled into it cannot be lifted out again.
class WizardField : public QWidget {
    Q_OBJECT
public:
    WizardField(const QString& label, const QString& placeholder, bool secure, QWidget* parent = nullptr);

    // The caption as the caller gave it (it is drawn upper-cased).
    const QString& label() const { return m_label; }
    bool isSecure() const;

    QString text() const;
    // Puts the caller's value into the field without announcing it back.
    void setText(const QString& text);

    QLineEdit* lineEdit() const { return m_edit; }

signals:
    // The user changed the text (typing, pasting, deleting).
    void textEdited(const QString& text);

private:
    void applyColors();

    QString m_label;
    QLabel* m_caption;
    QLineEdit* m_edit;
};

} // namespace ostrel::app
