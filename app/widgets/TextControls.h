#pragma once

class QEvent;
class QObject;
class QWidget;

// What the window focus helpers count as a text control, and the tests they share.
namespace TextControls {

// A line edit, a text or plain-text edit, a spin or date box, or a label, or a widget inside one
// (a spin box's inner line edit, a text edit's viewport).
bool isTextControl(const QWidget *widget);

// The window's focus widget when it is a text control; null otherwise.
QWidget *focusedTextControl(QWidget *window);

// Whether the mouse event that `receiver` gets lands on a text control (or inside one) of the
// window; the deepest widget at the click decides, whichever parent the event has reached.
bool clickHitsText(QObject *receiver, QEvent *event, QWidget *window);

// The widget that gets the event, when it belongs to the window; null for every other receiver.
QWidget *widgetOf(QObject *receiver, QWidget *window);

// Takes the focus away from any text control: the window itself holds it, so that the line edit
// emits editingFinished and re-activating the window does not hand the focus back to the first
// field.
void resignFocus(QWidget *window);

} // namespace TextControls
