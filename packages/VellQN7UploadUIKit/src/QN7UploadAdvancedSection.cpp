/*
 * Offers the upload server's address as a form field bound to its key in the preferences store.
 * The field gets the key, the default address and a validity check, and a commit makes the station
 * apply its settings.
 */
#include "QN7UploadAdvancedSection.h"

#include "QN7Section.h"
#include "QN7SettingLineEdit.h"
#include "QN7SettingsCaption.h"
#include "QN7UploadPrefs.h"
#include "QN7UploadStation.h"

#include <QFormLayout>

QN7UploadAdvancedSection::QN7UploadAdvancedSection(QN7UploadStation *station, QWidget *parent)
    : QN7Section(QStringLiteral("Uploads — Advanced"), new QWidget, nullptr, parent)
    , m_station(station)
{
    const QN7UploadPrefs &prefs = station->prefs();
    QWidget *content = this->content();
    auto *form = new QFormLayout(content);
    // Lets the address field take the form's spare width on platforms whose style would keep it at
    // its size hint.
    form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    m_server = new QN7SettingLineEdit(prefs.defaults(), prefs.key(QN7UploadPrefs::Key::baseURL), prefs.defaultBaseURL);
    m_server->setAccessibleName(QStringLiteral("Server"));
    m_server->setValidity(&QN7UploadPrefs::isUsableBaseURL);
    m_server->setOnCommit([this] {
        // A commit comes long after construction, so the station is checked again before use.
        if (m_station)
            m_station->applySettings();
    });
    form->addRow(QStringLiteral("Server"), m_server);
    form->addRow(QN7SettingsCaption::secondary(
        QStringLiteral("Photos go to /upload; a movie and its thumbnail go to /upload/video together in one POST.")));
}
