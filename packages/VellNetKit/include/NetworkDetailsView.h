#pragma once

#include "InternetCheckResult.h"
#include "NetworkStatus.h"
#include "PrimaryNetworkKind.h"

#include <QList>
#include <QLocale>
#include <QPointer>
#include <QWidget>

#include <optional>

class BusySpinner;
class QGridLayout;
class QLabel;
class QPushButton;

// The full network report of one NetworkStatus: a status header, one sentence of advice, the
// facts of the network and of the last internet check, the checks behind a failed verdict, and
// "Copy Details" (the report as plain text on the clipboard) beside "Check Again". Showing the
// view starts its monitor.
class NetworkDetailsView : public QWidget {
    Q_OBJECT
public:
    // What the report is made of: the monitor's fields at one moment.
    struct Report {
        QString statusText;
        NetworkStatus::Light light = NetworkStatus::Light::problem;
        PrimaryNetworkKind kind = PrimaryNetworkKind::unavailable;
        std::optional<QString> ssid;
        std::optional<QString> interfaceName;
        std::optional<QString> localIP;
        std::optional<InternetCheckResult> internet;
        // The local network label, shown for Wi-Fi without a readable name.
        QString networkLabel;
        friend bool operator==(const Report &, const Report &) = default;

        static Report of(const NetworkStatus &status);
    };
    struct Row {
        QString label;
        QString value;
        bool monospaced = false;
        friend bool operator==(const Row &, const Row &) = default;
    };
    struct StepRow {
        QString name;
        bool ok = false;
        QString detail;
        friend bool operator==(const StepRow &, const StepRow &) = default;
    };

    // The text rules, free of any widget.
    static QString interfaceText(PrimaryNetworkKind kind, const std::optional<QString> &interfaceName);
    static QString advice(PrimaryNetworkKind kind, NetworkStatus::Light light,
                          const std::optional<InternetCheckResult> &internet);
    static QString headerSymbol(NetworkStatus::Light light);
    static QList<Row> rows(const Report &report, const QLocale &locale = QLocale());
    // The steps under the rows: only for a held result whose verdict is not online.
    static QList<StepRow> stepRows(const Report &report);
    static QString detailsText(const Report &report, const QLocale &locale = QLocale());

    // status stays the caller's; NetworkStatus::shared() when none is given.
    explicit NetworkDetailsView(NetworkStatus *status = nullptr, QWidget *parent = nullptr);

    NetworkStatus *status() const { return m_status; }
    bool isCopied() const { return m_copied; }
    void copyDetails();

    QSize sizeHint() const override;

protected:
    void showEvent(QShowEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void follow();
    void rebuildRows(const QList<Row> &rows, const QList<StepRow> &steps);
    void setCopied(bool copied);

    QPointer<NetworkStatus> m_status;
    QLabel *m_headerSymbol;
    QLabel *m_headerText;
    BusySpinner *m_spinner;
    QLabel *m_advice;
    QGridLayout *m_rows;
    QPushButton *m_copy;
    QPushButton *m_checkAgain;
    // Each press of "Copy Details" starts a timer of its own; the first to end clears the mark.
    bool m_copied = false;
    std::optional<std::pair<QList<Row>, QList<StepRow>>> m_shown;
};
