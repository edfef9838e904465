/*
 * Builds the form of upload settings and keeps it in step with the settings store and the upload
 * station. The user's edits flow out: a text field or picker writes the store first, then the
 * station is told. Changes flow in through followStore(), which selects the stored value for the
 * key that changed, and followStation(), which updates the run checkbox, its caption and the hold
 * notice. Both block the signals of the widget they set, so an incoming value is not sent back as
 * an edit.
 */
#include "QN7UploadAccountSection.h"

#include "AccessibleViews.h"
#include "QN7PickerChange.h"
#include "QN7AccountCheckRow.h"
#include "QN7Section.h"
#include "QN7SettingLineEdit.h"
#include "QN7SettingsCaption.h"
#include "QN7UploadPrefs.h"
#include "QN7UploadStation.h"
#include "SettingsStore.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QSignalBlocker>

using Key = QN7UploadPrefs::Key;

namespace {
// Fills a picker with (label, stored value) rows and selects the stored value, or nothing
// when the stored text matches no row.
void selectStored(QComboBox *box, const QVariant &stored)
{
    const QSignalBlocker block(box);
    // findData() gives -1 when no row matches, and setting index -1 clears the selection.
    box->setCurrentIndex(box->findData(stored));
    // The counterpart of take() in the pick handlers: the row shown is reported after each
    // programmatic selection, so that a pick of the same row can be told from a change.
    QN7PickerChange::shown(box);
}
} // namespace

QN7UploadAccountSection::QN7UploadAccountSection(QN7UploadStation *station, bool showsRunningToggle, QWidget *parent)
    : QN7Section(QStringLiteral("Uploads"), new QWidget, nullptr, parent)
    , m_station(station)
{
    // Before the pickers are made: they read as named by their labels.
    AccessibleViews::install();
    const QN7UploadPrefs &prefs = station->prefs();
    SettingsStore *store = prefs.defaults();
    QWidget *content = this->content();
    auto *form = new QFormLayout(content);
    form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);

    // The checkbox and its caption exist only when asked for, which is why followStation() tests
    // m_running before using them.
    if (showsRunningToggle) {
        m_running = new QCheckBox(QStringLiteral("Uploading"));
        m_runningCaption = QN7SettingsCaption::secondary(QString());
        form->addRow(m_running);
        form->addRow(m_runningCaption);
        // Only a value that differs from the station's is passed on, so a toggle that merely
        // agrees with it does not call setRunning().
        connect(m_running, &QCheckBox::toggled, this, [this](bool on) {
            if (m_station && m_station->wantsRunning() != on)
                m_station->setRunning(on);
        });
    }

    // Account / Location
    m_account = new QN7SettingLineEdit(store, prefs.key(Key::account), prefs.defaultAccount);
    m_location = new QN7SettingLineEdit(store, prefs.key(Key::locationID), prefs.defaultLocationID);
    // The two fields and the slash share one form row, so they need a widget of their own; its
    // margins are zero to add no space within the row.
    auto *pair = new QWidget;
    auto *pairRow = new QHBoxLayout(pair);
    pairRow->setContentsMargins(0, 0, 0, 0);
    pairRow->setSpacing(6);
    for (auto [field, placeholder, name] :
         {std::tuple{m_account, "account", "Account"}, std::tuple{m_location, "location", "Location"}}) {
        field->setPlaceholderText(QString::fromLatin1(placeholder));
        // The form's label covers the pair, so each field gets its own name for screen readers.
        field->setAccessibleName(QString::fromLatin1(name));
        field->setFixedWidth(140);
        field->setAlignment(Qt::AlignCenter);
        // Runs after the field has written its text to the store, and only if the text changed, so
        // applySettings() is not called for an edit that ends where it began.
        field->setOnCommit([this] {
            if (m_station)
                m_station->applySettings();
        });
    }
    auto *slash = QN7SettingsCaption::secondary(QStringLiteral("/"));
    pairRow->addWidget(m_account);
    pairRow->addWidget(slash);
    pairRow->addWidget(m_location);
    pairRow->addStretch(1);
    form->addRow(QStringLiteral("Account / Location"), pair);

    m_checkRow = new QN7AccountCheckRow(station->account());
    form->addRow(QStringLiteral("Event"), m_checkRow);

    // Built once with fixed text; followStation() decides when it is visible.
    m_held = QN7SettingsCaption::red(QStringLiteral(
        "Uploads are held: the server doesn't recognise this account / location. Files wait in forUpload; "
        "fix them above, or press ↻ to check again."));
    form->addRow(m_held);
    form->addRow(
        QN7SettingsCaption::secondary(QStringLiteral("The code comes from each file's name: basecode_nnn.jpg, or "
                                                     "basecode_nnn.mp4 with basecode_nnn.mp4.jpg → basecode.")));

    m_photos = new QComboBox;
    // The number is both the label and the item data. Selection goes by the data, so a stored
    // limit that is not among the choices leaves the picker with nothing selected.
    for (int n : QN7UploadPrefs::photoLimitChoices)
        m_photos->addItem(QString::number(n), n);
    form->addRow(QStringLiteral("Photos at once"), m_photos);
    m_movies = new QComboBox;
    for (int n : QN7UploadPrefs::movieLimitChoices)
        m_movies->addItem(QString::number(n), n);
    form->addRow(QStringLiteral("Movies at once"), m_movies);
    form->addRow(
        QN7SettingsCaption::secondary(QStringLiteral("A movie and its thumbnail go up together as one upload.")));

    m_importCollision = new QComboBox;
    // The second text is what gets stored and what importCollisionFromRawValue() reads back; the
    // first is only shown. Changing a label is harmless to saved settings, while changing the
    // stored text would leave existing ones without a matching row.
    m_importCollision->addItem(QStringLiteral("Skip"), QStringLiteral("skip"));
    m_importCollision->addItem(QStringLiteral("Replace"), QStringLiteral("replace"));
    m_importCollision->addItem(QStringLiteral("Duplicate"), QStringLiteral("duplicate"));
    form->addRow(QStringLiteral("Name already waiting"), m_importCollision);
    m_doneCollision = new QComboBox;
    // The stored texts here are read by doneCollisionFromRawValue(), a separate set from the one
    // above even though both have a "replace".
    m_doneCollision->addItem(QStringLiteral("Keep both"), QStringLiteral("keepBoth"));
    m_doneCollision->addItem(QStringLiteral("Replace"), QStringLiteral("replace"));
    form->addRow(QStringLiteral("Name already in doneUpload"), m_doneCollision);
    form->addRow(QN7SettingsCaption::secondary(QStringLiteral(
        "Duplicate and Keep both add the next free -N (morik_010 → morik_010-1, -2 …). Replace switches to "
        "Duplicate if that file is uploading.")));

    // A pick is the user's: the stored value is written and handed to the station. Programmatic
    // selection (following the store) is silenced, so opening the section calls nothing; picking
    // the row already shown is no change and calls nothing either.
    connect(m_photos, &QComboBox::activated, this, [this](int i) {
        if (!QN7PickerChange::take(m_photos, i))
            return;
        const int n = m_photos->itemData(i).toInt();
        // If this write reports a change, followStore() selects the row that was just picked, with
        // signals blocked, so the handler is not entered again.
        m_station->prefs().defaults()->setValue(m_station->prefs().key(Key::maxConcurrentPhotos), n);
        m_station->setMaxConcurrentPhotos(n);
    });
    connect(m_movies, &QComboBox::activated, this, [this](int i) {
        if (!QN7PickerChange::take(m_movies, i))
            return;
        const int n = m_movies->itemData(i).toInt();
        m_station->prefs().defaults()->setValue(m_station->prefs().key(Key::maxConcurrentMovies), n);
        m_station->setMaxConcurrentMovies(n);
    });
    connect(m_importCollision, &QComboBox::activated, this, [this](int i) {
        if (!QN7PickerChange::take(m_importCollision, i))
            return;
        const QString raw = m_importCollision->itemData(i).toString();
        m_station->prefs().defaults()->setValue(m_station->prefs().key(Key::importCollision), raw);
        // The text is turned into a policy before the station is told; one that matches no policy
        // leaves the station's setting as it was.
        if (const auto policy = importCollisionFromRawValue(raw))
            m_station->setImportCollision(*policy);
    });
    connect(m_doneCollision, &QComboBox::activated, this, [this](int i) {
        if (!QN7PickerChange::take(m_doneCollision, i))
            return;
        const QString raw = m_doneCollision->itemData(i).toString();
        m_station->prefs().defaults()->setValue(m_station->prefs().key(Key::doneCollision), raw);
        if (const auto policy = doneCollisionFromRawValue(raw))
            m_station->setDoneCollision(*policy);
    });

    // The first selection takes the same path as later store changes, one call per picker, so
    // stored values and defaults are treated alike in both cases.
    for (Key k : {Key::maxConcurrentPhotos, Key::maxConcurrentMovies, Key::importCollision, Key::doneCollision})
        followStore(prefs.key(k));
    connect(store, &SettingsStore::changed, this, &QN7UploadAccountSection::followStore);
    // Both signals lead to the same method because the hold notice depends on both states.
    connect(station, &QN7UploadStation::wantsRunningChanged, this, &QN7UploadAccountSection::followStation);
    connect(station, &QN7UploadStation::accountHoldChanged, this, &QN7UploadAccountSection::followStation);
    followStation();
}

void QN7UploadAccountSection::followStation()
{
    if (!m_station)
        return;
    const bool on = m_station->wantsRunning();
    if (m_running) {
        // setChecked() emits toggled when the state changes, which would send the station's own
        // state back to it.
        const QSignalBlocker block(m_running);
        m_running->setChecked(on);
        m_runningCaption->setText(
            on ? QStringLiteral("Sending everything in forUpload. Untick to pause; nothing is lost.")
               : QStringLiteral("Paused — files wait in forUpload until this is ticked."));
    }
    // A hold is shown only while uploading is wanted; when paused, the notice stays hidden even if
    // the account is held.
    m_held->setVisible(on && m_station->accountHold().has_value());
}

// Receives every key the store reports; one that belongs to none of the four pickers changes
// nothing.
void QN7UploadAccountSection::followStore(const QString &key)
{
    if (!m_station)
        return;
    const QN7UploadPrefs &prefs = m_station->prefs();
    const SettingsStore *store = prefs.defaults();
    // The picker items carry int data, so the stored number is cast to int and compared as the
    // same type. The default passed along is the one from the preferences, so an unset key shows
    // the default row if the choices include it.
    if (key == prefs.key(Key::maxConcurrentPhotos))
        selectStored(m_photos, int(store->intValue(key, prefs.defaultMaxConcurrentPhotos)));
    else if (key == prefs.key(Key::maxConcurrentMovies))
        selectStored(m_movies, int(store->intValue(key, prefs.defaultMaxConcurrentMovies)));
    else if (key == prefs.key(Key::importCollision))
        selectStored(m_importCollision, store->stringValue(key, rawValue(prefs.defaultImportCollision)));
    else if (key == prefs.key(Key::doneCollision))
        selectStored(m_doneCollision, store->stringValue(key, rawValue(prefs.defaultDoneCollision)));
}
