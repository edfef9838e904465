#pragma once

#include <QFrame>

class QBoxLayout;
class QLabel;
class UploadStatusLightController;

// The upload light's popover: title, counts, event, explanation, the folder panel, the skipped
// panel and the actions, following the controller while open: texts change in place, and the
// content is built anew only when its buttons or rows change, never under a pressed button.
class UploadStatusLightPopover : public QFrame {
    Q_OBJECT
public:
    static constexpr int contentWidth = 320;

    explicit UploadStatusLightPopover(UploadStatusLightController *controller);
    void rebuild();
    // How many times the content was built anew (texts updated in place do not count).
    int buildCount() const { return m_builds; }

private:
    QLabel *text(const QString &text, const QFont &font, const QColor &color, bool wraps);
    QWidget *iconLabel(const QString &symbol, const QColor &tint, QLabel *label);
    QWidget *folderPanel();
    QWidget *skippedPanel();
    QWidget *actionsRow();
    QWidget *buildContent();
    void fitHeight();

    UploadStatusLightController *m_controller;
    QWidget *m_content = nullptr;
    QWidget *m_building = nullptr;
    int m_builds = 0;
    bool m_rebuildPending = false;
};
