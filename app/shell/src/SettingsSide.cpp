#include "SettingsSide.h"

#include "AccessibleViews.h"
#include "AppearanceSection.h"
#include "MiniSwitchStyle.h"
#include "QN7Section.h"
#include "QN7UploadAccountSection.h"
#include "QN7UploadAdvancedSection.h"
#include "QN7UploadDisplaySection.h"
#include "QN7UploadFoldersSection.h"
#include "SettingsSection.h"
#include "SettingsStore.h"
#include "TextStyle.h"

#include <QVBoxLayout>

SettingsSide::SettingsSide(QN7UploadStation *station, SettingsStore *appStore, QWidget *parent) : QScrollArea(parent)
{
    AccessibleViews::install();
    SettingsStore *store = appStore ? appStore : &SettingsStore::shared();
    setWidgetResizable(true);
    setFrameShape(QFrame::NoFrame);
    // Tab goes from the toolbar straight to the first section's header, not to the scroll area
    // (it scrolls the control that takes focus into view).
    setFocusPolicy(Qt::NoFocus);
    auto *page = new QWidget;
    page->setObjectName(QStringLiteral("settingsPage"));
    auto *column = new QVBoxLayout(page);
    column->setContentsMargins(16, 8, 16, 12);
    column->setSpacing(6);

    // The upload sections frame themselves through the wrapper found above them: here each
    // becomes a folding settings section remembered under its title.
    auto *uploads = new QWidget(page);
    QN7SectionWrapper::install(uploads,
                               [store](const QString &title, QWidget *content, QWidget *accessory) -> QWidget * {
                                   return new SettingsSection(title, content, accessory, nullptr, QString(), store);
                               });
    auto *uploadColumn = new QVBoxLayout(uploads);
    uploadColumn->setContentsMargins(0, 0, 0, 0);
    uploadColumn->setSpacing(6);
    m_account = new QN7UploadAccountSection(station, false);
    m_folders = new QN7UploadFoldersSection(station);
    m_display = new QN7UploadDisplaySection(station);
    m_advanced = new QN7UploadAdvancedSection(station);
    for (QWidget *section : {static_cast<QWidget *>(m_account), static_cast<QWidget *>(m_folders),
                             static_cast<QWidget *>(m_display), static_cast<QWidget *>(m_advanced)})
        uploadColumn->addWidget(section);
    column->addWidget(uploads);
    m_appearance = new AppearanceSection(store);
    column->addWidget(m_appearance);
    column->addStretch(1);
    // The form's look: the subheadline font, its switches drawn small.
    page->setFont(textStyleFont(TextStyle::subheadline, page->font()));
    MiniSwitchStyle::apply(page);
    setWidget(page);
}
