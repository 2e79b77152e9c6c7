#include "OstrelApp/design/FieldFocus.h"

#include "OstrelApp/design/FilledBox.h"

#include <QApplication>

namespace ostrel::app {

void onFieldFocus(QWidget* field, std::function<void(bool focused)> changed)
{
    QObject::connect(qApp, &QApplication::focusChanged, field,
                     [field, changed = std::move(changed)](QWidget* old, QWidget* now) {
                         if (old == field || now == field)
                             changed(field->hasFocus());
                     });
}

void outlineWhileFocused(FilledBox* frame, QWidget* field, std::optional<Tint> rest)
{
    frame->setStroke(field->hasFocus() ? kFieldFocusOutline : rest);
    // A frame that is taken down while its field holds the focus takes the focus away on the way,
    // when it is no box any more: then there is nothing to stroke.
    QWidget* box = frame;
    onFieldFocus(field, [box, rest](bool focused) {
        if (auto* filled = qobject_cast<FilledBox*>(box))
            filled->setStroke(focused ? kFieldFocusOutline : rest);
    });
}

} // namespace ostrel::app
