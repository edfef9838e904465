#pragma once

#include <QLocale>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

// What closing the main window asks: close the window and keep uploading from the tray, quit,
// or quit and start again, with how many files still wait. Quitting sets a process-wide flag
// first, so the windows Qt closes on the way out do not ask again.
class CloseOrQuit {
public:
    enum class Choice { closeWindow, quit, relaunch, cancelled };

    static QString message();
    // The dialog's informative text. Without a tray the sentence about the tray icon is left out
    // (Close Window then minimises).
    // `waiting` is none while forUpload cannot be read: what is in it is then unknown.
    static QString informativeText(std::optional<int> waiting, int sending, bool hasTray,
                                   const QLocale &locale = QLocale());
    static QString choiceText(Choice choice);

    // Asks (modally) about window, logs the choice under "app" and carries it out.
    static Choice showDialog(QWidget *window);

    // True from the first quit request on.
    static bool isQuitting();
    // Sets the flag and ends the event loop.
    static void quit();
    // Sets the flag only: the desktop session is ending and will close every window itself; a
    // question then would hold up the log-out.
    static void sessionEnding();
    // Starts the relauncher, then quits; a relauncher that cannot start beeps and nothing ends.
    static void quitAndRelaunch();
};
