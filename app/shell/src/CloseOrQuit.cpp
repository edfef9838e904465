/*
 * Asks the user whether to close the window, quit or relaunch, and then carries out the answer.
 * showDialog() takes the counts from the model, has informativeText() word them, runs the box,
 * logs the choice and acts on it. Quitting and relaunching both end in quit(), which sets the
 * shared flag that isQuitting() reports; sessionEnding() sets the same flag without asking
 * anything.
 */
#include "CloseOrQuit.h"

#include "AppPresence.h"
#include "Log.h"
#include "Relauncher.h"
#include "ShellTestHooks.h"
#include "UploaderModel.h"

#include <QApplication>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>

namespace {
// Starts false and becomes true in quit() or sessionEnding(); no function here clears it again.
bool g_quitting = false;
// Empty unless the test hook fills it; while it is empty showDialog() runs the real box.
std::function<CloseOrQuit::Choice(QWidget *)> g_answer;
} // namespace

QString CloseOrQuit::message()
{
    return QStringLiteral("Close the window or quit VellHttpUploader?");
}

// An empty known means the folder could not be read, which is different from 0. With known 3 and
// sending 1 the first line reads "3 items still in forUpload (1 sending now) — they upload the
// next time VellHttpUploader runs." The sending count appears only when something is waiting, and
// the numbers follow the locale.
QString CloseOrQuit::informativeText(std::optional<int> known, int sending, bool hasTray, const QLocale &locale)
{
    QString text;
    // The 0 for an unknown count is never worded as an empty folder, because the !known branch
    // comes first.
    const int waiting = known.value_or(0);
    if (!known) {
        // "Nothing is waiting" would claim an empty folder that cannot be read.
        text = QStringLiteral("Can't read forUpload — what is in it is unknown.");
    } else if (waiting != 0) {
        text = locale.toString(waiting) + QStringLiteral(" item") + (waiting == 1 ? QString() : QStringLiteral("s")) +
               QStringLiteral(" still in forUpload");
        if (sending >= 1)
            text += QStringLiteral(" (") + locale.toString(sending) + QStringLiteral(" sending now)");
        text += waiting == 1 ? QStringLiteral(" — it uploads the next time VellHttpUploader runs.")
                             : QStringLiteral(" — they upload the next time VellHttpUploader runs.");
    } else {
        text = QStringLiteral("Nothing is waiting in forUpload.");
    }
    text += QStringLiteral("\n\n");
    if (hasTray)
        text +=
            QStringLiteral("Close Window keeps VellHttpUploader uploading from the tray — open the window again from "
                           "its tray icon. ");
    text += QStringLiteral("Quit and Relaunch reopens it right away.");
    return text;
}

QString CloseOrQuit::choiceText(Choice choice)
{
    // Without a default label a compiler can warn when a new Choice has no text; until then such a
    // value falls through to "cancelled".
    switch (choice) {
    case Choice::closeWindow:
        return QStringLiteral("close window");
    case Choice::quit:
        return QStringLiteral("quit");
    case Choice::relaunch:
        return QStringLiteral("relaunch");
    case Choice::cancelled:
        break;
    }
    return QStringLiteral("cancelled");
}

void ShellTestHooks::setCloseOrQuitAnswer(std::function<CloseOrQuit::Choice(QWidget *)> answer)
{
    g_answer = std::move(answer);
}

CloseOrQuit::Choice CloseOrQuit::showDialog(QWidget *window)
{
    UploaderModel &model = UploaderModel::shared();
    const int sending = model.sendingCount();
    // Every file still in forUpload, the failed ones included: all of them wait for a next run.
    const FolderCounts counts = model.folderCounts();
    const int inFolder = counts.waiting + counts.failed;
    // Read once, so the text in the box and the way the window is closed further down rest on the
    // same answer.
    const bool hasTray = AppPresence::trayAvailable();
    QPointer<QWidget> target(window);

    QMessageBox box(window);
    box.setWindowTitle(QStringLiteral("VellHttpUploader"));
    box.setIcon(QMessageBox::Question);
    box.setTextFormat(Qt::PlainText);
    box.setText(message());
    box.setInformativeText(
        informativeText(counts.unreadable ? std::nullopt : std::optional<int>(inFolder), sending, hasTray));
    QPushButton *close = box.addButton(QStringLiteral("Close Window"), QMessageBox::AcceptRole);
    QPushButton *quitButton = box.addButton(QStringLiteral("Quit"), QMessageBox::DestructiveRole);
    QPushButton *relaunch = box.addButton(QStringLiteral("Quit and Relaunch"), QMessageBox::ActionRole);
    QPushButton *cancel = box.addButton(QStringLiteral("Cancel"), QMessageBox::RejectRole);
    box.setDefaultButton(close);
    // Escape and the box's own close button count as Cancel, while Enter takes Close Window.
    box.setEscapeButton(cancel);
    Choice choice = Choice::cancelled;
    if (g_answer) {
        // The hook receives the finished box without exec(), so a test can read its texts and
        // buttons without blocking.
        choice = g_answer(&box);
    } else {
        box.exec();
        QAbstractButton *clicked = box.clickedButton();
        // Compares button pointers; a null or unknown button ends as cancelled, the choice that
        // changes nothing.
        choice = clicked == close        ? Choice::closeWindow
                 : clicked == quitButton ? Choice::quit
                 : clicked == relaunch   ? Choice::relaunch
                                         : Choice::cancelled;
    }
    // Logged before acting, so the line is written even when the choice ends the program.
    Log::shared().info(
        QStringLiteral("app"),
        QStringLiteral("✕ pressed: %1 (waiting %2, sending %3)").arg(choiceText(choice)).arg(inFolder).arg(sending));
    switch (choice) {
    case Choice::closeWindow: {
        // The window asked about; else the active one; else the main window.
        QWidget *w = target ? target.data() : QApplication::activeWindow();
        if (!w)
            w = AppPresence::mainWindow();
        if (!w)
            break;
        if (hasTray) {
            // The window asked us; let this close through.
            w->setProperty("vellCloseConfirmed", true);
            // close() delivers the close event before it returns, so the property must already be
            // set by now.
            w->close();
        } else {
            // Without a tray a closed window could not be reopened, and a minimised one only
            // from its taskbar entry: the entry comes back first.
            if (!AppPresence::taskbarEntryShown())
                AppPresence::applyTaskbarEntry(true, false);
            w->showMinimized();
        }
        break;
    }
    case Choice::quit:
        quit();
        break;
    case Choice::relaunch:
        quitAndRelaunch();
        break;
    case Choice::cancelled:
        break;
    }
    // Returns what was chosen, not what came of it: a relaunch that could not start still returns
    // relaunch.
    return choice;
}

bool CloseOrQuit::isQuitting()
{
    return g_quitting;
}

void CloseOrQuit::sessionEnding()
{
    g_quitting = true;
}

void CloseOrQuit::quit()
{
    // The flag goes first because Qt 6 may ask the open windows to close while quitting, and their
    // handlers must already see isQuitting() as true.
    g_quitting = true;
    QCoreApplication::quit();
}

void CloseOrQuit::quitAndRelaunch()
{
    // The new instance is started before this one gives up. If that fails, the user hears a beep
    // and the program keeps running with the quitting flag untouched.
    if (!Relauncher::launch()) {
        QApplication::beep();
        return;
    }
    quit();
}
