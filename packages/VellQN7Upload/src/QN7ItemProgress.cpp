/*
 * Holds an item's optional progress and signals only when it changes.
 */
#include "QN7ItemProgress.h"

void QN7ItemProgress::setProgress(const std::optional<QN7Progress> &progress)
{
    if (m_progress == progress)
        return;
    m_progress = progress;
    Q_EMIT progressChanged();
}
