#pragma once

#include <QObject>

class QWidget;

// Makes the window that shows the detail view an ordinary one: titled, resizable and active.
// It runs once each time the view is shown, after the view has settled into its window.
class DetailWindowResizer : public QObject {
    Q_OBJECT
public:
    explicit DetailWindowResizer(QWidget *view);

    // Adjusts the view's window now (it does nothing while the view has no visible window).
    static void configureHostWindow(QWidget *view);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
};
