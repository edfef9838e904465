/*
 * Lets the user choose the waiting and done folders and keeps two folder rows in step with the
 * settings store. A pick goes from the row to the store, then the station applies it and both rows
 * check their folders again. A change reported by the store goes the other way, into the matching
 * row, without applying settings.
 */
#include "QN7UploadFoldersSection.h"

#include "QN7Section.h"
#include "QN7UploadFolderRow.h"
#include "QN7UploadPrefs.h"
#include "QN7UploadStation.h"
#include "SettingsStore.h"

#include <QVBoxLayout>

using Key = QN7UploadPrefs::Key;

QN7UploadFoldersSection::QN7UploadFoldersSection(QN7UploadStation *station, QWidget *extra, QWidget *parent)
    : QN7Section(QStringLiteral("Upload Folders"), new QWidget, nullptr, parent)
    , m_station(station)
{
    const QN7UploadPrefs &prefs = station->prefs();
    SettingsStore *store = prefs.defaults();
    // An absent key gives the default folder, while a stored value is shown as it is, even if
    // empty. The lambda copies prefs because the store connection below keeps using it after the
    // constructor ends.
    auto stored = [store, prefs](Key key) {
        return store->contains(prefs.key(key)) ? store->stringValue(prefs.key(key)) : prefs.defaultFolderPath(key);
    };
    QWidget *content = this->content();
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    m_forUpload = new QN7UploadFolderRow(QStringLiteral("forUpload"), stored(Key::forUploadFolder));
    m_done = new QN7UploadFolderRow(QStringLiteral("doneUpload"), stored(Key::doneFolder));
    column->addWidget(m_forUpload);
    column->addWidget(m_done);
    if (extra)
        column->addWidget(extra);

    for (auto [row, key] : {std::pair{m_forUpload, Key::forUploadFolder}, std::pair{m_done, Key::doneFolder}}) {
        connect(row, &QN7UploadFolderRow::pathPicked, this, [this, key = key](const QString &path) {
            if (!m_station)
                return;
            const QN7UploadPrefs &p = m_station->prefs();
            // Skips only a path that is already stored. Picking the default folder while nothing
            // is stored still writes it, which makes the choice explicit.
            if (p.defaults()->contains(p.key(key)) && p.defaults()->stringValue(p.key(key)) == path)
                return;
            p.defaults()->setValue(p.key(key), path);
            m_station->applySettings();
            // Applying may create a default folder: ask the rows again.
            m_forUpload->recheck();
            m_done->recheck();
        });
    }
    connect(store, &SettingsStore::changed, this, [this, stored](const QString &key) {
        if (!m_station)
            return;
        // After a pick the row already holds this path, so setPath() returns early and the
        // exchange ends there.
        if (key == m_station->prefs().key(Key::forUploadFolder))
            m_forUpload->setPath(stored(Key::forUploadFolder));
        else if (key == m_station->prefs().key(Key::doneFolder))
            m_done->setPath(stored(Key::doneFolder));
    });
}
