#pragma once

#include <QPointer>
#include <QWidget>

class QAbstractButton;
class StatusLight;
class UploadStatusLightController;
class UploadStatusLightPopover;

// The upload light on screen: a flat button showing the light (pressing opens the popover, it
// never toggles; tooltip and accessible name are the headline) and, under it, a popover of
// details and actions. In the hidden case it takes no room. It draws what its controller holds
// and leaves every effect to it.
class UploadStatusLightView : public QWidget {
    Q_OBJECT
public:
    explicit UploadStatusLightView(UploadStatusLightController *controller, QWidget *parent = nullptr);
    ~UploadStatusLightView() override;

    UploadStatusLightController *controller() const { return m_controller; }
    StatusLight *light() const { return m_light; }
    QAbstractButton *button() const { return m_button; }
    // The open popover, or null.
    QWidget *popover() const;
    void openPopover();

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void sync();

    UploadStatusLightController *m_controller;
    QAbstractButton *m_button;
    StatusLight *m_light;
    QPointer<UploadStatusLightPopover> m_popover;
};
