#pragma once

#include <QMetaType>

namespace ostrel::app {

// The sheets the keyword screen's top bar opens.
enum class KeywordSheet { gap, reviews, metadata, productPages };

} // namespace ostrel::app

Q_DECLARE_METATYPE(ostrel::app::KeywordSheet)
