#include "OstrelApp/shell/Preferences.h"

#include <QDateTime>
#include <QSettings>
#include <QThread>

#include <chrono>
#include <utility>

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

void Preferences::writeFile(const QString& fileName, const Changes& changes)
{
    QSettings settings(fileName, QSettings::IniFormat);
    for (auto change = changes.cbegin(); change != changes.cend(); ++change) {
        if (change.value().isValid())
            settings.setValue(change.key(), change.value());
        else
            settings.remove(change.key());
    }
    settings.sync();
}

Preferences::Preferences(QString fileName, QObject* parent) : Preferences(std::move(fileName), writeFile, parent) {}

Preferences::Preferences(QString fileName, FileWriter writer, QObject* parent)
    : QObject(parent),
      m_fileName(std::move(fileName)),
      m_writeFile(std::move(writer)),
      m_writer([this](std::stop_token stop) { runWriter(std::move(stop)); })
{
}

Preferences::~Preferences()
{
    // The writer first, so that what still waits goes to the file here and nothing writes after.
    m_writer.request_stop();
    m_writer.join();
    flush();
}

QVariant Preferences::read(std::string_view key) const
{
    const QString name = keyText(key);
    {
        const std::lock_guard lock(m_mutex);
        for (const Changes* waiting : {&m_pending, &m_writing}) {
            if (const auto found = waiting->constFind(name); found != waiting->cend())
                return found.value();
        }
    }
    const QSettings settings(m_fileName, QSettings::IniFormat);
    return settings.value(name);
}

void Preferences::write(std::string_view key, const QVariant& value)
{
    const QString name = keyText(key);
    const bool fromOwnThread = QThread::currentThread() == thread();
    bool postWake = false;
    {
        const std::lock_guard lock(m_mutex);
        m_pending.insert(name, value);
        postWake = fromOwnThread && !std::exchange(m_wakePosted, true);
    }
    // The writer wakes once the event loop is back, so that the writes of one pass (a window's
    // geometry and whether it is maximised, say) reach the file as one.
    if (postWake)
        QMetaObject::invokeMethod(this, &Preferences::wakeWriter, Qt::QueuedConnection);
    if (!fromOwnThread)
        flush();
    announce(name);
}

void Preferences::wakeWriter()
{
    {
        const std::lock_guard lock(m_mutex);
        m_wakePosted = false;
        m_due = true;
    }
    m_wake.notify_one();
}

void Preferences::runWriter(std::stop_token stop)
{
    std::unique_lock lock(m_mutex);
    while (m_wake.wait(lock, stop, [this] { return m_due; })) {
        m_due = false;
        lock.unlock();
        flush();
        lock.lock();
    }
}

void Preferences::flush()
{
    // Whoever takes a batch writes it before the next batch can be taken: once this holds the disk,
    // every write made before the call is either still pending or in the file.
    const std::lock_guard disk(m_diskMutex);
    Changes batch;
    {
        const std::lock_guard lock(m_mutex);
        if (m_pending.isEmpty())
            return;
        m_writing = std::exchange(m_pending, {});
        batch = m_writing;
    }
    m_writeFile(m_fileName, batch);
    const std::lock_guard lock(m_mutex);
    m_writing.clear();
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
