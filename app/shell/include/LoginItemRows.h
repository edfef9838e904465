#pragma once

#include <QWidget>

class QCheckBox;
class QLabel;

// The "Open at Login" row of the appearance settings: a switch over the program's autostart
// entry and, below it, either why the last change failed (orange) or what the switch does. Every
// change is logged under "app". The status is read again whenever the application becomes
// active, so an entry removed by hand shows.
class LoginItemRows : public QWidget {
    Q_OBJECT
public:
    explicit LoginItemRows(QWidget *parent = nullptr);

    int status() const { return m_status; }
    // The switch reads on only while the entry is enabled.
    bool isOn() const;
    QString errorText() const { return m_error; }
    QCheckBox *toggle() const { return m_toggle; }
    // The caption under the switch as shown.
    QString detailText() const;

    void setItemEnabled(bool on);
    void refreshStatus();

private:
    void updateRows();

    int m_status = 0;
    QString m_error;
    QCheckBox *m_toggle = nullptr;
    QWidget *m_approvalRow = nullptr;
    QLabel *m_errorLabel = nullptr;
    QLabel *m_explanation = nullptr;
};
