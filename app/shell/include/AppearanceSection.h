#pragma once

#include <QWidget>

class QButtonGroup;
class QCheckBox;
class QLabel;
class QRadioButton;
class QWidget;
class SettingsSection;
class SettingsStore;

// "Appearance & Taskbar": the look, the taskbar entry, whether the window shows at launch and
// how a launch without it is announced, and opening at login. Every row writes its setting at
// once; the look and the taskbar entry apply at once, the launch rows at the next launch.
class AppearanceSection : public QWidget {
    Q_OBJECT
public:
    explicit AppearanceSection(SettingsStore *store = nullptr, QWidget *parent = nullptr);

    SettingsSection *section() const { return m_section; }
    QButtonGroup *appearancePicker() const { return m_appearance; }
    QCheckBox *taskbarToggle() const { return m_taskbar; }
    QLabel *taskbarCaption() const { return m_taskbarCaption; }
    QCheckBox *launchWindowToggle() const { return m_launchWindow; }
    QWidget *announcePicker() const { return m_announceBox; }
    QButtonGroup *announceChoices() const { return m_announce; }

private:
    void follow();

    SettingsStore *m_store;
    SettingsSection *m_section;
    QButtonGroup *m_appearance;
    QCheckBox *m_taskbar;
    QLabel *m_taskbarCaption;
    QCheckBox *m_launchWindow;
    QWidget *m_announceBox;
    QButtonGroup *m_announce;
};
