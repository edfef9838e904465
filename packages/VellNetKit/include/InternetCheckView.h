#pragma once

#include "InternetCheckResult.h"
#include "InternetChecker.h"
#include "NetworkTint.h"

#include <QList>
#include <QLocale>
#include <QPointer>
#include <QWidget>

#include <optional>

class BusySpinner;
class DisclosureGroup;
class QGridLayout;
class QLabel;
class QPushButton;
class QVBoxLayout;

// One InternetChecker as form sections: "Internet" with the verdict and "Check Again", then,
// once a result exists, "Network" with the facts of the result and "Details" with the checks
// behind the verdict in two collapsible groups. Showing the view runs a first check when the
// checker holds no result.
class InternetCheckView : public QWidget {
    Q_OBJECT
public:
    // A labelled row of the "Network" section.
    struct Row {
        QString label;
        QString value;
        NetworkTint tint = NetworkTint::primary;
        bool selectable = false;
        friend bool operator==(const Row &, const Row &) = default;
    };
    // One check of the "Details" groups.
    struct CheckRow {
        QString title;
        bool ok = false;
        std::optional<qint64> milliseconds;
        QString detail;
        friend bool operator==(const CheckRow &, const CheckRow &) = default;
    };
    // The verdict line: no symbol while there is no result.
    struct VerdictLine {
        QString symbol;
        QString text;
        NetworkTint tint = NetworkTint::secondary;
        friend bool operator==(const VerdictLine &, const VerdictLine &) = default;
    };

    // The text rules, free of any widget.
    static QString interfaceLabel(const InternetCheckResult::Interface &interface);
    static VerdictLine verdictLine(const std::optional<InternetCheckResult> &result);
    static QString checkedLine(const InternetCheckResult &result, const QLocale &locale = QLocale());
    static QString countLine(const QList<CheckRow> &checks);
    static NetworkTint countTint(const QList<CheckRow> &checks);
    static QString durationText(const std::optional<qint64> &milliseconds);
    static QList<Row> networkRows(const InternetCheckResult &result, const std::optional<QString> &ssid,
                                  const std::optional<QString> &ssidNote);
    // A step without ok counts as failed.
    static QList<CheckRow> stepRows(const InternetCheckResult &result);
    static QList<CheckRow> interfaceRows(const InternetCheckResult &result);

    // checker stays the caller's; without one the view builds its own, which checks through the
    // shared network monitor.
    explicit InternetCheckView(InternetChecker *checker = nullptr, QWidget *parent = nullptr);

    InternetChecker *checker() const { return m_checker; }

protected:
    void showEvent(QShowEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    QWidget *section(const QString &header, QVBoxLayout **content, QLabel **footer);
    void follow();
    void rebuildNetwork(const QList<Row> &rows);
    void rebuildDetails(const QList<CheckRow> &steps, const QList<CheckRow> &interfaces);
    void addCheckRows(QGridLayout *grid, const QList<CheckRow> &checks, QWidget *parent);

    QPointer<InternetChecker> m_checker;

    QLabel *m_verdictSymbol;
    QLabel *m_verdictText;
    BusySpinner *m_spinner;
    QPushButton *m_checkAgain;
    QLabel *m_checkedLine;
    QWidget *m_networkSection;
    QVBoxLayout *m_networkContent;
    QWidget *m_detailsSection;
    QVBoxLayout *m_detailsContent;
    DisclosureGroup *m_checks = nullptr;
    DisclosureGroup *m_interfaces = nullptr;

    bool m_showChecks = false;
    bool m_showInterfaces = false;
    std::optional<QList<Row>> m_shownRows;
    std::optional<std::pair<QList<CheckRow>, QList<CheckRow>>> m_shownChecks;
};
