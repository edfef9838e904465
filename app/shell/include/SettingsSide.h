#pragma once

#include <QScrollArea>

class AppearanceSection;
class QN7UploadAccountSection;
class QN7UploadAdvancedSection;
class QN7UploadDisplaySection;
class QN7UploadFoldersSection;
class QN7UploadStation;
class SettingsStore;

// The settings page: the station's upload sections, each folding like the application's own
// sections (its fold stored under "settingsSectionExpanded." and its title), then the
// appearance and presence section. Every control writes its setting at once.
class SettingsSide : public QScrollArea {
    Q_OBJECT
public:
    explicit SettingsSide(QN7UploadStation *station, SettingsStore *appStore = nullptr, QWidget *parent = nullptr);

    QN7UploadAccountSection *accountSection() const { return m_account; }
    QN7UploadFoldersSection *foldersSection() const { return m_folders; }
    QN7UploadDisplaySection *displaySection() const { return m_display; }
    QN7UploadAdvancedSection *advancedSection() const { return m_advanced; }
    AppearanceSection *appearanceSection() const { return m_appearance; }

private:
    QN7UploadAccountSection *m_account;
    QN7UploadFoldersSection *m_folders;
    QN7UploadDisplaySection *m_display;
    QN7UploadAdvancedSection *m_advanced;
    AppearanceSection *m_appearance;
};
