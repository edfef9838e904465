/*
 * Edits two queue display settings, thumbnails on or off and the progress style, with the settings
 * store as the one source of what the controls show. A user's change is written to the store, and
 * the store's change signal leads to follow(), which sets both controls and the caption. Changes
 * made elsewhere under the same keys take the same path.
 */
#include "QN7UploadDisplaySection.h"

#include "AccessibleViews.h"
#include "QN7PickerChange.h"
#include "QN7ProgressStyle.h"
#include "QN7Section.h"
#include "QN7SettingsCaption.h"
#include "QN7UploadPrefs.h"
#include "QN7UploadStation.h"
#include "SettingsStore.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QLabel>
#include <QSignalBlocker>

using Key = QN7UploadPrefs::Key;

QN7UploadDisplaySection::QN7UploadDisplaySection(QN7UploadStation *station, QWidget *parent)
    : QN7Section(QStringLiteral("Queue"), new QWidget, nullptr, parent)
    , m_store(station->prefs().defaults())
    , m_thumbnailsKey(station->prefs().key(Key::showThumbnails))
    , m_progressKey(station->prefs().key(Key::progressStyle))
{
    AccessibleViews::install();
    QWidget *content = this->content();
    auto *form = new QFormLayout(content);
    m_thumbnails = new QCheckBox(QStringLiteral("Show thumbnails in the queue"));
    form->addRow(m_thumbnails);
    m_progress = new QComboBox;
    // Each entry carries the style's string form as its data; that string is what gets stored, and
    // follow() finds the entry by it, so titles can change without touching saved settings.
    for (QN7ProgressStyle style : allProgressStyles())
        m_progress->addItem(progressStyleTitle(style), toString(style));
    form->addRow(QStringLiteral("Progress"), m_progress);
    m_caption = QN7SettingsCaption::secondary(QString());
    form->addRow(m_caption);

    connect(m_thumbnails, &QCheckBox::toggled, this, [this](bool on) { m_store->setValue(m_thumbnailsKey, on); });
    // activated comes from a user's pick, not from setCurrentIndex, so following the store does
    // not count as a choice.
    connect(m_progress, &QComboBox::activated, this, [this](int i) {
        if (QN7PickerChange::take(m_progress, i))
            m_store->setValue(m_progressKey, m_progress->itemData(i).toString());
    });
    connect(m_store, &SettingsStore::changed, this, [this](const QString &key) {
        if (key == m_thumbnailsKey || key == m_progressKey)
            follow();
    });
    follow();
}

void QN7UploadDisplaySection::follow()
{
    const bool on = m_store->boolValue(m_thumbnailsKey, true);
    {
        // Without the blocker, setChecked would emit toggled and write the value just read back to
        // the store, even when it is only the default.
        const QSignalBlocker block(m_thumbnails);
        m_thumbnails->setChecked(on);
    }
    {
        const QSignalBlocker block(m_progress);
        // A missing or unknown stored style falls back to ring, so findData looks for a known
        // style.
        const QN7ProgressStyle style =
            progressStyleFromString(m_store->stringValue(m_progressKey)).value_or(QN7ProgressStyle::ring);
        m_progress->setCurrentIndex(m_progress->findData(toString(style)));
        QN7PickerChange::shown(m_progress);
    }
    // With thumbnails off the style can't be changed, but the stored choice stays and shows again
    // when they return.
    m_progress->setEnabled(on);
    m_caption->setText(
        on ? QStringLiteral("How an uploading photo shows its progress. With thumbnails off, rows show a "
                            "photo / movie icon instead — lighter on a slow network forUpload folder.")
           : QStringLiteral("Thumbnails off: rows show a photo / movie icon and a progress ring."));
}
