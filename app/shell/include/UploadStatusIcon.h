#pragma once

#include <QColor>
#include <QWidget>

#include <functional>

class QN7UploadStation;
class QN7UploadStatusLight;

// The upload status light of the main window's toolbar: the station's light with the window's
// own light style, and "Open Settings" in its popover.
class UploadStatusIcon : public QWidget {
    Q_OBJECT
public:
    UploadStatusIcon(QN7UploadStation *station, qreal diameter, std::function<void()> onOpenSettings,
                     QWidget *parent = nullptr);

    QN7UploadStatusLight *light() const { return m_light; }

    // The count colour of a busy light: yellow in a dark look, a dark amber in a light one, so
    // the number stays readable on either.
    static QColor busyCountColor(const QPalette &palette);

protected:
    void changeEvent(QEvent *event) override;

private:
    void applyStyle();
    qreal m_diameter;
    QN7UploadStatusLight *m_light;
};
