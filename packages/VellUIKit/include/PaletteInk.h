#pragma once

#include <QObject>
#include <QPalette>

#include <functional>

class QWidget;

// Keeps one colour role of a widget computed from the palette the widget would have without it
// (its parent's, or the application's), again at every palette change. A role set once with
// setPalette stays in the colours of the look it was set under: after a live switch from light
// to dark it would draw dark text on a dark background.
class PaletteInk : public QObject {
    Q_OBJECT
public:
    using Ink = std::function<QColor(const QPalette &inherited)>;

    // Replaces an earlier ink of the same role on this widget; applies it at once.
    static void follow(QWidget *widget, Ink ink, QPalette::ColorRole role = QPalette::WindowText);
    // Applies the widget's inks again now (their inputs changed).
    static void refresh(QWidget *widget);
    // The palette the widget inherits.
    static QPalette inherited(const QWidget *widget);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    PaletteInk(QWidget *widget, Ink ink, QPalette::ColorRole role);
    void apply();

    QWidget *m_widget;
    Ink m_ink;
    QPalette::ColorRole m_role;
    bool m_applying = false;
};
