#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

class QLabel;
class QToolButton;
class SettingsStore;

// A settings section that folds away: a bold title row (a click anywhere on it, blank space
// included, folds or unfolds), an optional accessory after the title, an optional trailing
// widget at the row's far end (hidden while folded), and the content. The fold is remembered
// under "settingsSectionExpanded." followed by the identifier, or the title when none is given;
// sections sharing a key fold together. From the keyboard the chevron is the fold button: Tab
// reaches it, Space folds or unfolds.
class SettingsSection : public QWidget {
    Q_OBJECT
public:
    SettingsSection(const QString &title, QWidget *content, QWidget *accessory = nullptr, QWidget *trailing = nullptr,
                    const QString &id = QString(), SettingsStore *store = nullptr, QWidget *parent = nullptr);

    QString key() const { return m_key; }
    bool isExpanded() const;
    void setExpanded(bool expanded);
    QWidget *header() const { return m_header; }
    QWidget *content() const { return m_content; }
    QWidget *trailing() const { return m_trailing; }
    // The chevron: the keyboard's fold button, named after the title, expanded or collapsed.
    QToolButton *foldButton() const { return m_chevron; }

    static QString keyFor(const QString &title, const QString &id = QString());

private:
    void follow();

    SettingsStore *m_store;
    QString m_key;
    QWidget *m_header;
    QToolButton *m_chevron;
    QWidget *m_content;
    QWidget *m_frame = nullptr;
    QWidget *m_trailing;
};
