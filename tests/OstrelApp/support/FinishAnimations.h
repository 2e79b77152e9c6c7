#pragma once

#include <QAbstractAnimation>
#include <QList>
#include <QObject>
#include <QPointer>

namespace ostrel::app::test {

// Drives every animation running under `root` to its end at once, as if its time had passed:
// tests of cosmetic motion never wait for the clock.
inline void finishAnimations(QObject* root)
{
    QList<QPointer<QAbstractAnimation>> running;
    for (QAbstractAnimation* animation : root->findChildren<QAbstractAnimation*>())
        if (animation->state() == QAbstractAnimation::Running)
            running.append(animation);
    for (const QPointer<QAbstractAnimation>& animation : running)
        if (animation && animation->state() == QAbstractAnimation::Running)
            animation->setCurrentTime(animation->totalDuration());
}

} // namespace ostrel::app::test
