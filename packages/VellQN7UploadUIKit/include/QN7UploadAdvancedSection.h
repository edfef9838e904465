#pragma once

#include <QPointer>
#include "QN7Section.h"

class QN7SettingLineEdit;
class QN7UploadStation;

// The "Uploads — Advanced" settings section: the service's address. The text is stored as
// typed when editing ends and the station applies it; a text that is not an http(s) address with
// a host shows in red, and the station keeps using the default address meanwhile.
class QN7UploadAdvancedSection : public QN7Section {
    Q_OBJECT
public:
    explicit QN7UploadAdvancedSection(QN7UploadStation *station, QWidget *parent = nullptr);

    QN7SettingLineEdit *serverField() const { return m_server; }

private:
    QPointer<QN7UploadStation> m_station;
    QN7SettingLineEdit *m_server;
};
