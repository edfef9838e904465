#include "QN7AccountCheck.h"

#include "LogText.h"
#include "QN7HttpClient.h"

#include <QTimer>
#include <QUrl>

namespace {

// The service's answers are tiny and not always well-formed XML, so the tag is found literally
// rather than parsed; "&amp;" is the one entity the service is known to write.
std::optional<QString> tagText(const QString &name, const QString &body)
{
    const QString open = QLatin1Char('<') + name + QLatin1Char('>');
    const qsizetype openAt = body.indexOf(open);
    if (openAt < 0)
        return std::nullopt;
    const qsizetype start = openAt + open.size();
    const qsizetype closeAt = body.indexOf(QLatin1String("</") + name + QLatin1Char('>'), start);
    if (closeAt < 0)
        return std::nullopt;
    // Event names and messages come from the service: they are shown and logged, so no control
    // character of theirs gets through (a line break would forge a log line); each becomes a
    // blank, so that words on two lines stay two words.
    QString text = controlCharactersAsSpaces(body.mid(start, closeAt - start)).trimmed();
    text.replace(QLatin1String("&amp;"), QLatin1String("&"));
    if (text.isEmpty())
        return std::nullopt;
    return text;
}

QN7AccountCheck::State classify(int status, const QString &body)
{
    using State = QN7AccountCheck::State;
    if (status == 200)
        return State::valid(tagText(QStringLiteral("event"), body).value_or(QString()));
    if (status == 401 || status == 403)
        return State::invalid(tagText(QStringLiteral("msg"), body).value_or(QStringLiteral("not recognised")));
    // Redirects land here too: the check's answer must come from the configured server itself.
    return State::unreachable(QStringLiteral("server answered %1").arg(status));
}

QN7AccountCheck::State fromAnswer(const QN7HttpClient::Answer &answer)
{
    if (!answer.status)
        return QN7AccountCheck::State::unreachable(answer.errorText.isEmpty() ? QStringLiteral("no answer")
                                                                              : answer.errorText);
    return classify(*answer.status, QString::fromUtf8(answer.body));
}

// The service decodes the query as a form: "&", "=", "+" (a blank there), "?" and "#" would
// change what it reads, so they are encoded; the other sub-delimiters may stay as they are.
QString encodedQueryValue(const QString &value)
{
    return QString::fromLatin1(QUrl::toPercentEncoding(value, QByteArrayLiteral("!$'()*,/:;@")));
}

std::optional<QUrl> authorizeURL(const QUrl &base, const QString &account, const QString &location)
{
    QString text = base.toString(QUrl::FullyEncoded);
    while (text.endsWith(QLatin1Char('/')))
        text.chop(1);
    text += QLatin1String("/account/authorize?photographer=") + encodedQueryValue(account) +
            QLatin1String("&locationid=") + encodedQueryValue(location);
    const QUrl url(text, QUrl::StrictMode);
    // Anything else would hand the account to a scheme or a place that is no web service.
    const QString scheme = url.scheme();
    if (!url.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")) || url.host().isEmpty())
        return std::nullopt;
    return url;
}

} // namespace

QN7AccountCheck::State QN7AccountCheck::State::valid(const QString &event)
{
    return State(Kind::valid, event);
}

QN7AccountCheck::State QN7AccountCheck::State::invalid(const QString &reason)
{
    return State(Kind::invalid, reason);
}

QN7AccountCheck::State QN7AccountCheck::State::unreachable(const QString &reason)
{
    return State(Kind::unreachable, reason);
}

QN7AccountCheck::State QN7AccountCheck::State::checking()
{
    return State(Kind::checking, QString());
}

QN7AccountCheck::State QN7AccountCheck::State::noServer()
{
    return State(Kind::noServer, QN7UploadConfig::noServerText());
}

QString QN7AccountCheck::State::logText() const
{
    switch (m_kind) {
    case Kind::valid:
        return QStringLiteral("valid, event \"%1\"").arg(m_text);
    case Kind::invalid:
        return QStringLiteral("NOT recognised (%1)").arg(m_text);
    case Kind::unreachable:
        return QStringLiteral("can't reach server (%1) \u2014 retry in %2 s").arg(m_text).arg(retryIntervalSeconds);
    case Kind::noServer:
        return m_text;
    case Kind::checking:
        break;
    }
    return QStringLiteral("checking");
}

QN7AccountCheck::QN7AccountCheck(ConfigProvider config, LogFunction log, QN7HttpClient *client, QObject *parent)
    : QObject(parent)
    , m_config(std::move(config))
    , m_log(std::move(log))
    , m_client(client ? client : new QN7HttpClient(this))
    , m_settleTimer(new QTimer(this))
    , m_retryTimer(new QTimer(this))
{
    m_settleTimer->setSingleShot(true);
    // A coarse timer may fire up to 5 % early; the settle delay is a promise to the user.
    m_settleTimer->setTimerType(Qt::PreciseTimer);
    m_retryTimer->setSingleShot(true);
    connect(m_settleTimer, &QTimer::timeout, this, &QN7AccountCheck::check);
    // A fired single-shot timer is no longer pending, so the check it starts cannot cancel it
    // (and with it, itself) when it clears a pending retry.
    connect(m_retryTimer, &QTimer::timeout, this, [this] {
        if (m_state.kind() == State::Kind::unreachable)
            check();
    });
}

QN7AccountCheck::~QN7AccountCheck() = default;

std::optional<QString> QN7AccountCheck::eventName() const
{
    if (m_state.kind() != State::Kind::valid || m_state.text().isEmpty())
        return std::nullopt;
    return m_state.text();
}

void QN7AccountCheck::setOnResult(std::function<void(const State &)> onResult)
{
    m_onResult = std::move(onResult);
}

QString QN7AccountCheck::checkKey(const QN7UploadConfig &config)
{
    return config.baseURL.toString(QUrl::FullyEncoded) + QLatin1Char('|') + config.account + QLatin1Char('|') +
           config.locationID;
}

void QN7AccountCheck::check()
{
    if (m_inFlight)
        return;
    m_inFlight = true;
    setIsChecking(true);
    m_retryTimer->stop();
    m_started.start();
    const QN7UploadConfig config = m_config();
    m_checkedKey = checkKey(config);
    // The placeholder's host cannot exist: asking the resolver for it only leaks the attempt.
    if (!config.hasServer()) {
        finish(config, State::noServer());
        return;
    }
    if (config.account.isEmpty() || config.locationID.isEmpty()) {
        finish(config, State::invalid(QStringLiteral("account or location is empty")));
        return;
    }
    const std::optional<QUrl> url = authorizeURL(config.baseURL, config.account, config.locationID);
    if (!url) {
        finish(config, State::invalid(QStringLiteral("server address isn't valid")));
        return;
    }
    m_client->get(*url, m_requestTimeoutMs, this,
                  [this, config](const QN7HttpClient::Answer &answer) { finish(config, fromAnswer(answer)); });
}

void QN7AccountCheck::finish(const QN7UploadConfig &checked, const State &result)
{
    const qint64 remaining = minimumCheckMilliseconds - m_started.elapsed();
    if (remaining <= 0) {
        complete(checked, result);
        return;
    }
    QTimer::singleShot(int(remaining), Qt::PreciseTimer, this, [this, checked, result] { complete(checked, result); });
}

void QN7AccountCheck::complete(const QN7UploadConfig &checked, const State &result)
{
    setIsChecking(false);
    if (checkKey(m_config()) != checkKey(checked)) {
        // The answer is about settings that are gone; the edit gets a check of its own.
        m_checkedKey.clear();
        checkIfChanged();
        m_inFlight = false;
        Q_EMIT checkFinished(m_state);
        return;
    }
    // No server is the configuration's fault, which the station logs once; the check asked no one.
    if (result != m_state && result.kind() != State::Kind::noServer) {
        const QString host = checked.baseURL.host().isEmpty() ? QStringLiteral("?") : checked.baseURL.host();
        m_log(QN7UploadLogLevel::info, QLatin1String("Account ") + escapeLogText(checked.account) +
                                           QLatin1String(" / ") + escapeLogText(checked.locationID) +
                                           QLatin1String(" @ ") + escapeLogText(host) + QLatin1String(": ") +
                                           result.logText());
    }
    setState(result);
    if (result.kind() == State::Kind::unreachable)
        scheduleRetry();
    // A copy, so that a result function that replaces itself is not destroyed while it runs.
    if (const auto onResult = m_onResult)
        onResult(result);
    m_inFlight = false;
    Q_EMIT checkFinished(result);
}

void QN7AccountCheck::checkIfChanged()
{
    if (checkKey(m_config()) == m_checkedKey)
        return;
    m_settleTimer->start(m_settleMs);
}

void QN7AccountCheck::recheck()
{
    m_settleTimer->stop();
    m_checkedKey.clear();
    QMetaObject::invokeMethod(this, &QN7AccountCheck::check, Qt::QueuedConnection);
}

void QN7AccountCheck::setIsChecking(bool on)
{
    if (m_isChecking == on)
        return;
    m_isChecking = on;
    Q_EMIT isCheckingChanged();
}

void QN7AccountCheck::setState(const State &state)
{
    if (m_state == state)
        return;
    m_state = state;
    Q_EMIT stateChanged();
}

void QN7AccountCheck::scheduleRetry()
{
    m_retryTimer->start(m_retryMs);
}
