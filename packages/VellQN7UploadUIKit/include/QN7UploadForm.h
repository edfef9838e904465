#pragma once

#include <QWidget>

class QN7UploadStation;

// Every upload setting of one station in one form, in a fixed order: the account section with
// its run switch, the folders, adding files, the queue with its title, and the advanced section.
// A section wrapper installed above the form gives all of them their look.
class QN7UploadForm : public QWidget {
    Q_OBJECT
public:
    explicit QN7UploadForm(QN7UploadStation *station, QWidget *parent = nullptr);
    // The sections in their order.
    QList<QWidget *> sections() const { return m_sections; }

private:
    QList<QWidget *> m_sections;
};
