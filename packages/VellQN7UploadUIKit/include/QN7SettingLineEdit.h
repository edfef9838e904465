#pragma once

#include <QLineEdit>

#include <functional>

class SettingsStore;

// A text field bound to one settings key that commits when editing finishes (Return, the field
// losing focus, a click on the background, Escape, the window closing), never per keystroke:
// only then, and only when the text differs from what is stored, is the key written and
// onCommit called, once. A change of the key elsewhere shows in the field unless the user is
// editing it.
class QN7SettingLineEdit : public QLineEdit {
    Q_OBJECT
public:
    QN7SettingLineEdit(SettingsStore *store, const QString &key, const QString &fallback, QWidget *parent = nullptr);

    void setOnCommit(std::function<void()> onCommit) { m_onCommit = std::move(onCommit); }
    // Draws the text in red while the function says the text is not usable.
    void setValidity(std::function<bool(const QString &)> isValid);
    // Writes the text when it changed; what editing's end does.
    void commit();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    QString stored() const;
    void showValidity();

    SettingsStore *m_store;
    QString m_key;
    QString m_fallback;
    std::function<void()> m_onCommit;
    std::function<bool(const QString &)> m_isValid;
};
