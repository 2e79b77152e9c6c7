#include "OstrelApp/shell/Preferences.h"

#include <QDateTime>
#include <QSettings>
#include <QThread>

#include <chrono>

namespace ostrel::app {

namespace {

QString keyText(std::string_view key)
{
    return QString::fromUtf8(key.data(), static_cast<qsizetype>(key.size()));
}

} // namespace

QString Preferences::defaultFileName()
{
    return QSettings(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("Tessik"),
                     QStringLiteral("Tessik"))
        .fileName();
}

Preferences::Preferences(QString fileName, QObject* parent) : QObject(parent), m_fileName(std::move(fileName)) {}

QVariant Preferences::read(std::string_view key) const
{
    const QSettings settings(m_fileName, QSettings::IniFormat);
    return settings.value(keyText(key));
}

void Preferences::write(std::string_view key, const QVariant& value)
{
    const QString name = keyText(key);
    {
        QSettings settings(m_fileName, QSettings::IniFormat);
        if (value.isValid())
            settings.setValue(name, value);
        else
            settings.remove(name);
        settings.sync();
    }
    announce(name);
}

void Preferences::announce(const QString& key)
{
    if (QThread::currentThread() == thread())
        emit changed(key);
    else
        QMetaObject::invokeMethod(this, [this, key] { emit changed(key); }, Qt::QueuedConnection);
}

std::optional<bool> Preferences::readBool(std::string_view key) const
{
    const QVariant value = read(key);
    if (value.typeId() == QMetaType::Bool)
        return value.toBool();
    if (value.typeId() == QMetaType::QString) {
        const QString text = value.toString();
        if (text == QLatin1String("true"))
            return true;
        if (text == QLatin1String("false"))
            return false;
    }
    return std::nullopt;
}

std::optional<TimePoint> Preferences::readDate(std::string_view key) const
{
    const QVariant value = read(key);
    if (value.typeId() != QMetaType::QDateTime)
        return std::nullopt;
    const QDateTime date = value.toDateTime();
    if (!date.isValid())
        return std::nullopt;
    // A hand-edited date beyond what a TimePoint holds (about ±292 years around 1970) is no date.
    const auto milliseconds = std::chrono::milliseconds(date.toMSecsSinceEpoch());
    if (std::chrono::abs(milliseconds) > std::chrono::duration_cast<std::chrono::milliseconds>(TimePoint::duration::max()))
        return std::nullopt;
    return TimePoint(milliseconds);
}

std::optional<std::string> Preferences::readString(std::string_view key) const
{
    const QVariant value = read(key);
    // A bool written in this process is still a bool here; after a restart it is its text.
    if (value.typeId() == QMetaType::QString || value.typeId() == QMetaType::Bool)
        return value.toString().toStdString();
    return std::nullopt;
}

void Preferences::setBool(std::string_view key, bool value)
{
    write(key, value);
}

void Preferences::setDate(std::string_view key, TimePoint value)
{
    const auto milliseconds = std::chrono::floor<std::chrono::milliseconds>(value.time_since_epoch());
    write(key, QDateTime::fromMSecsSinceEpoch(milliseconds.count(), Qt::UTC));
}

void Preferences::setString(std::string_view key, std::string_view value)
{
    write(key, QString::fromUtf8(value.data(), static_cast<qsizetype>(value.size())));
}

void Preferences::remove(std::string_view key)
{
    write(key, QVariant());
}

} // namespace ostrel::app
