/*
 * Shows a running import as one row with a ring, a count and a Cancel button. The queue's
 * importProgressChanged signal drives follow(), which hides the row whenever there is no progress
 * to show; Cancel goes to the station and leaves the row to the next signal.
 */
#include "ImportRow.h"

#include "QN7ProgressRing.h"
#include "QN7UploadQueue.h"
#include "QN7UploadStation.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPushButton>

ImportRow::ImportRow(QN7UploadStation *station, QWidget *parent)
    : QWidget(parent)
    , m_station(station)
    , m_ring(new QN7ProgressRing(this))
    , m_label(new QLabel(this))
    , m_cancel(new QPushButton(QStringLiteral("Cancel"), this))
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    m_ring->setFixedSize(13, 13);
    m_label->setTextFormat(Qt::PlainText);
    QFont f = m_label->font();
    m_label->setFont(f);
    QFont small = m_cancel->font();
    // A font sized in points reports a pixel size of -1, so each unit is scaled by itself. 13 px
    // becomes 11, and 8 px is held at 9.
    if (small.pixelSize() > 0)
        small.setPixelSize(qMax(9, qRound(small.pixelSize() * 0.85)));
    else
        small.setPointSizeF(small.pointSizeF() * 0.85);
    m_cancel->setFont(small);
    m_cancel->setAutoDefault(false);
    row->addWidget(m_ring);
    row->addWidget(m_label);
    row->addStretch(1);
    row->addWidget(m_cancel);
    connect(m_cancel, &QPushButton::clicked, this, [this] {
        if (m_station)
            m_station->cancelImport();
    });
    connect(station->queue(), &QN7UploadQueue::importProgressChanged, this, &ImportRow::follow);
    // Sets the first state by hand, since an import may already be running or none may ever
    // signal.
    follow();
}

QString ImportRow::text() const
{
    return m_label->text();
}

void ImportRow::follow()
{
    if (!m_station)
        return;
    const std::optional<QN7ImportProgress> &progress = m_station->queue()->importProgress();
    setVisible(progress.has_value());
    if (!progress)
        return;
    const QLocale locale;
    // A total of 0 gives an empty ring instead of a division by zero; 3 of 4 gives 0.75.
    m_ring->setFraction(progress->total < 1 ? 0.0 : double(progress->completed) / progress->total);
    m_label->setText(QStringLiteral("Adding %1 of %2…").arg(locale.toString(progress->completed), locale.toString(progress->total)));
}
