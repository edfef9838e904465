/*
 * Shows a ring, a count and a Cancel button while an import runs, on one line or stacked. The
 * queue's importProgressChanged signal drives follow(), which reads the progress back from the
 * queue and either hides the row or updates the ring and the label. Cancel goes straight to the
 * station and leaves the row's own state alone; the row then follows what the queue reports.
 */
#include "QN7ImportRow.h"

#include "QN7ProgressRing.h"
#include "QN7UploadQueue.h"
#include "QN7UploadStation.h"
#include "TextStyle.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QVBoxLayout>

QN7ImportRow::QN7ImportRow(QN7UploadStation *station, Layout layout, QWidget *parent)
    : QWidget(parent)
    , m_station(station)
    , m_ring(new QN7ProgressRing)
    , m_label(new QLabel)
    , m_cancel(new QPushButton(QStringLiteral("Cancel")))
{
    m_ring->setFixedSize(13, 13);
    m_label->setTextFormat(Qt::PlainText);
    m_cancel->setFont(textStyleFont(TextStyle::callout, m_cancel->font()));
    connect(m_cancel, &QPushButton::clicked, station, &QN7UploadStation::cancelImport);

    auto *line = new QHBoxLayout;
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(8);
    line->addWidget(m_ring);
    line->addWidget(m_label);
    if (layout == Layout::oneLine) {
        line->addStretch(1);
        line->addWidget(m_cancel);
        // The ring, label and button were made without a parent; installing the layout makes them
        // children of the row.
        setLayout(line);
    } else {
        auto *stack = new QVBoxLayout(this);
        stack->setContentsMargins(0, 0, 0, 0);
        stack->setSpacing(6);
        // A stretch at each end keeps the ring and label centred above the button.
        line->insertStretch(0, 1);
        line->addStretch(1);
        stack->addLayout(line);
        stack->addWidget(m_cancel, 0, Qt::AlignHCenter);
    }
    connect(station->queue(), &QN7UploadQueue::importProgressChanged, this, &QN7ImportRow::follow);
    // The signal reports later changes only, so an import already under way is picked up here.
    follow();
}

QString QN7ImportRow::text(const QN7ImportProgress &progress)
{
    const QLocale locale;
    return QStringLiteral("Adding %1 of %2…").arg(locale.toString(progress.completed), locale.toString(progress.total));
}

double QN7ImportRow::fraction(const QN7ImportProgress &progress)
{
    // A total below 1 gives 0 instead of a division by zero; 3 of 12 gives 0.25.
    return progress.total < 1 ? 0.0 : double(progress.completed) / double(progress.total);
}

void QN7ImportRow::follow()
{
    const std::optional<QN7ImportProgress> &progress = m_station->queue()->importProgress();
    if (!progress) {
        hide();
        return;
    }
    // A row not yet placed in a window must not turn into one.
    if (parentWidget())
        show();
    m_ring->setFraction(fraction(*progress));
    m_label->setText(text(*progress));
}
