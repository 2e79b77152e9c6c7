#pragma once

#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <QVariant>

namespace ostrel::app::test {

// What a preferences file holds under `key` now, as the next process would read it: read from a copy
// under a name of its own, so that this process's QSettings cache of the file plays no part.
inline QVariant inPreferencesFile(const QString& fileName, const QString& key)
{
    const QTemporaryDir dir;
    const QString copy = dir.filePath(QStringLiteral("copy.conf"));
    if (!QFile::copy(fileName, copy))
        return {};
    return QSettings(copy, QSettings::IniFormat).value(key);
}

} // namespace ostrel::app::test
