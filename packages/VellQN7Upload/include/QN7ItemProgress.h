#pragma once

#include "QN7Progress.h"

#include <QObject>

#include <optional>

// The byte progress of one file as a row view shows it. Shared (QSharedPointer) between the
// queue and the views; a view keeps the object it was given and redraws from progress() alone.
class QN7ItemProgress : public QObject {
    Q_OBJECT

public:
    explicit QN7ItemProgress(QObject *parent = nullptr) : QObject(parent) {}

    // None until the first publication, and again once the file's job has ended.
    std::optional<QN7Progress> progress() const { return m_progress; }
    // Notifies only when the value really changes.
    void setProgress(const std::optional<QN7Progress> &progress);

Q_SIGNALS:
    void progressChanged();

private:
    std::optional<QN7Progress> m_progress;
};
