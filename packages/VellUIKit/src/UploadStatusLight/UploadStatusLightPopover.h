#pragma once

#include <QFrame>

class QBoxLayout;
class QLabel;
class UploadStatusLightController;

// The upload light's popover: title, counts, event, explanation, the folder panel, the skipped
// panel and the actions, rebuilt from the controller whenever it changes while open.
class UploadStatusLightPopover : public QFrame {
    Q_OBJECT
public:
    static constexpr int contentWidth = 320;

    explicit UploadStatusLightPopover(UploadStatusLightController *controller);
    void rebuild();

private:
    QLabel *text(const QString &text, const QFont &font, const QColor &color, bool wraps);
    QWidget *iconLabel(const QString &symbol, const QColor &tint, QLabel *label);
    QWidget *folderPanel();
    QWidget *skippedPanel();
    QWidget *actionsRow();

    UploadStatusLightController *m_controller;
    QWidget *m_content = nullptr;
};
