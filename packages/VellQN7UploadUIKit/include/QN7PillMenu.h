#pragma once

#include <QStringList>
#include <QToolButton>

// A pill-shaped filter menu: the chosen option (or the all-title when none is chosen) with a
// small chevron, and a menu of the all entry followed by the options. The empty text means all.
class QN7PillMenu : public QToolButton {
    Q_OBJECT

public:
    QN7PillMenu(const QString &allTitle, const QStringList &options, QWidget *parent = nullptr);

    QString selection() const { return m_selection; }
    void setSelection(const QString &selection);
    void setOptions(const QStringList &options);
    QStringList options() const { return m_options; }
    QString shownText() const { return m_selection.isEmpty() ? m_allTitle : m_selection; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

Q_SIGNALS:
    void selectionChanged(const QString &selection);

protected:
    void paintEvent(QPaintEvent *) override;

private:
    void rebuildMenu();

    QString m_allTitle;
    QStringList m_options;
    QString m_selection;
};
