/*
 * A text field bound to one key of a settings store. It shows the stored text, or a fallback while
 * the key is absent, and writes back when editing ends or the field is hidden. Changes made
 * elsewhere in the store flow into the field unless it has focus, so they do not overwrite what is
 * being typed.
 */
#include "QN7SettingLineEdit.h"

#include "PaletteInk.h"

#include "QN7SettingsCaption.h"
#include "SettingsStore.h"

#include <QKeyEvent>

QN7SettingLineEdit::QN7SettingLineEdit(SettingsStore *store, const QString &key, const QString &fallback,
                                       QWidget *parent)
    : QLineEdit(parent)
    , m_store(store)
    , m_key(key)
    , m_fallback(fallback)
{
    // Filled before the connections are made, so the initial text does not run showValidity().
    setText(stored());
    connect(this, &QLineEdit::editingFinished, this, &QN7SettingLineEdit::commit);
    connect(this, &QLineEdit::textChanged, this, &QN7SettingLineEdit::showValidity);
    connect(m_store, &SettingsStore::changed, this, [this](const QString &changedKey) {
        if (changedKey == m_key && !hasFocus() && text() != stored())
            setText(stored());
    });
}

QString QN7SettingLineEdit::stored() const
{
    return m_store->contains(m_key) ? m_store->stringValue(m_key) : m_fallback;
}

void QN7SettingLineEdit::setValidity(std::function<bool(const QString &)> isValid)
{
    m_isValid = std::move(isValid);
    showValidity();
}

void QN7SettingLineEdit::showValidity()
{
    const bool ok = !m_isValid || m_isValid(text());
    PaletteInk::follow(
        this, [ok](const QPalette &p) { return ok ? p.color(QPalette::Text) : QN7SettingsCaption::redColor(p); },
        QPalette::Text);
}

void QN7SettingLineEdit::commit()
{
    // One edit can reach this more than once, for example on Return and again on hiding. Text that
    // matches the store, or the fallback of an absent key, is not written and does not run
    // m_onCommit.
    if (text() == stored())
        return;
    m_store->setValue(m_key, text());
    if (m_onCommit)
        m_onCommit();
}

void QN7SettingLineEdit::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        // Escape ends editing like a click on the background, and goes no further.
        clearFocus();
        event->accept();
        return;
    }
    QLineEdit::keyPressEvent(event);
}

void QN7SettingLineEdit::hideEvent(QHideEvent *event)
{
    // A window closing hides the field before any focus change is reported.
    commit();
    QLineEdit::hideEvent(event);
}
