/*
 * Turns a snapshot of upload status into what a status light shows and says: its state, texts, log
 * line, badge and visibility. The functions keep nothing between calls, so their answers fit
 * together only when they are given the same snapshot. lightState ranks the conditions and
 * headline words its result, while detailTitle ranks them by a chain of its own. A new condition
 * therefore has to be placed in both, and in isHidden if it should keep the light in view.
 */
#include "UploadStatusLight.h"

#include <QStringList>

namespace {
QString n(int value)
{
    return QString::number(value);
}
} // namespace

bool UploadStatusLight::queueRuns(const Status &s)
{
    // Both parts are needed: a paused queue counts as not running even while isScanning is set.
    return s.isScanning && s.queueState != QueueState::paused;
}

QList<UploadStatusLight::Skipped> UploadStatusLight::sidecarSkipped(const Inputs &in)
{
    QList<Skipped> out;
    // The reason is free text, so the word itself is the test, in any letter case. Rewording a
    // reason can change the light, because a match makes it a problem.
    for (const Skipped &s : in.status.skipped)
        if (s.reason.contains(QLatin1String("sidecar"), Qt::CaseInsensitive))
            out << s;
    return out;
}

StatusLightState UploadStatusLight::lightState(const Inputs &in)
{
    const Status &s = in.status;
    // The first test that matches wins, so the counts matter only once these problems are ruled
    // out.
    if (s.sourceFolderProblem || s.accountProblem || s.settingsProblem)
        return StatusLightState::problem;
    if (!sidecarSkipped(in).isEmpty())
        return StatusLightState::problem;
    if (s.failedCount > 0) {
        // Failures shown apart don't make a problem by themselves while the destination is on and
        // something uploads. With 2 failed and a running queue, 0 uploading gives problem and 1
        // uploading gives busy. A queue that isn't running is left to the pause test below.
        if (!in.failuresApart || !s.isEnabled || (queueRuns(s) && s.uploadingCount < 1))
            return StatusLightState::problem;
    } else if (!s.isEnabled) {
        return StatusLightState::problem;
    }
    if (s.queueState == QueueState::paused || !s.isScanning)
        return in.calmWhenPaused ? StatusLightState::attention : StatusLightState::problem;
    // Either sign is enough: the queue may report uploading while both counts are zero, or hold
    // waiting files before it does.
    if (s.queueState == QueueState::uploading || s.pendingCount + s.uploadingCount > 0)
        return StatusLightState::busy;
    return StatusLightState::ready;
}

QString UploadStatusLight::headline(const Inputs &in)
{
    const Status &s = in.status;
    const int w = s.pendingCount + s.uploadingCount, f = s.failedCount;
    switch (lightState(in)) {
    case StatusLightState::ready:
        return in.name + QStringLiteral(" uploads ready");
    case StatusLightState::busy:
        // Failures reach the busy state only when they are shown apart and at least one upload is
        // under way, so the text can speak of retrying.
        return f <= 0 ? in.name + QStringLiteral(" uploading, ") + n(w) + QStringLiteral(" to go")
                      : in.name + QStringLiteral(" uploading, ") + n(w) + QStringLiteral(" to go, ") + n(f) +
                            QStringLiteral(" failed — retrying");
    case StatusLightState::problem:
        if (s.sourceFolderProblem)
            return in.name + QStringLiteral(" uploads can't read the upload folder");
        if (s.accountProblem)
            return in.name + QStringLiteral(" uploads held — account / location not recognised");
        if (s.settingsProblem)
            return in.name + QStringLiteral(" uploads run on the built-in settings");
        // What remains here is failures, photos skipped over a sidecar, a destination switched
        // off, or a halted queue when calmWhenPaused is off.
        return in.name + QStringLiteral(" uploads need attention");
    case StatusLightState::attention:
        return f <= 0 ? in.name + QStringLiteral(" uploads paused, ") + n(w) + QStringLiteral(" waiting")
                      : in.name + QStringLiteral(" uploads paused, ") + n(w) + QStringLiteral(" waiting, ") + n(f) +
                            QStringLiteral(" failed");
    }
    // The switch has no default, so a compiler can warn about a state added later; this covers a
    // value outside the cases.
    return {};
}

QString UploadStatusLight::detailTitle(const Inputs &in)
{
    const Status &s = in.status;
    const int w = s.pendingCount + s.uploadingCount, f = s.failedCount;
    const int sidecars = int(sidecarSkipped(in).size());
    // The first cause that applies gives the title, in an order that differs from the light's.
    // With a paused queue and one sidecar skip the light shows a problem, yet the title says
    // paused, because the queue is tested before the skipped photos.
    QString tail;
    if (s.sourceFolderProblem)
        tail = QStringLiteral(" uploads — can't read the upload folder");
    else if (s.accountProblem)
        tail = QStringLiteral(" uploads — account / location not recognised");
    else if (s.settingsProblem)
        tail = QStringLiteral(" uploads — settings could not be read");
    else if (!s.isEnabled)
        tail = QStringLiteral(" uploads — switched off");
    else if (s.queueState == QueueState::paused)
        tail = QStringLiteral(" uploads — paused");
    else if (!s.isScanning)
        tail = QStringLiteral(" uploads — not running");
    else if (sidecars > 0)
        tail = QStringLiteral(" uploads — ") + n(sidecars) +
               (sidecars == 1 ? QStringLiteral(" photo") : QStringLiteral(" photos")) + QStringLiteral(" not queued");
    else if (f > 0 && in.failuresApart && s.uploadingCount > 0)
        tail = QStringLiteral(" uploads — uploading, ") + n(f) + QStringLiteral(" to retry");
    else if (f > 0)
        tail = QStringLiteral(" uploads — some failed");
    else if (w > 0 || s.queueState == QueueState::uploading)
        tail = QStringLiteral(" uploads — uploading");
    else
        tail = QStringLiteral(" uploads — all sent");
    return in.name + tail;
}

QString UploadStatusLight::countsLine(const Inputs &in)
{
    const Status &s = in.status;
    if (s.sourceFolderProblem) {
        // The number waiting is unknown here, so pendingCount is left out, and the other counts
        // appear only above zero. The usual line below gives all three, zeros included.
        QStringList parts{QStringLiteral("Waiting: unknown — can't read the folder")};
        if (s.uploadingCount > 0)
            parts << n(s.uploadingCount) + QStringLiteral(" uploading");
        if (s.failedCount > 0)
            parts << n(s.failedCount) + QStringLiteral(" failed");
        return parts.join(QStringLiteral(" · "));
    }
    return n(s.pendingCount) + QStringLiteral(" waiting · ") + n(s.uploadingCount) + QStringLiteral(" uploading · ") +
           n(s.failedCount) + QStringLiteral(" failed");
}

std::optional<QString> UploadStatusLight::explanation(const Inputs &in, const Probed &probed)
{
    // The account, settings and switched-off texts are given even while the queue runs; after
    // those, a running queue needs no explanation.
    const Status &s = in.status;
    if (s.accountProblem)
        return QStringLiteral("Uploads are held — files wait in the upload folder until the account / location is "
                              "fixed. (") +
               *s.accountProblem + QStringLiteral(")");
    if (s.settingsProblem)
        return QStringLiteral("The settings file could not be read, so the built-in settings are in use — check the "
                              "service, account and location, then start the uploads. (") +
               *s.settingsProblem + QStringLiteral(")");
    if (!s.isEnabled)
        return QStringLiteral("These photos will not upload until the destination is switched back on in Settings.");
    if (queueRuns(s))
        return std::nullopt;
    if (s.sourceFolderProblem) {
        const auto problem = folderAccessProblem(in, probed);
        // Silent when the folder problem has a privacy hint: showsStartHint is true in that case.
        if (problem && FolderAccessProblem::privacyHint(*problem))
            return std::nullopt;
    }
    return QStringLiteral("Nothing will upload until the queue is started.");
}

QString UploadStatusLight::logSummary(const Inputs &in)
{
    const Status &s = in.status;
    QStringList parts;
    parts.reserve(3);
    // Where detailTitle stops at the first cause, this line collects them, so a paused queue with
    // an account problem lists both.
    parts << (s.sourceFolderProblem ? QStringLiteral("waiting unknown")
                                    : n(s.pendingCount) + QStringLiteral(" waiting"));
    parts << n(s.uploadingCount) + QStringLiteral(" uploading");
    parts << n(s.failedCount) + QStringLiteral(" failed");
    if (!s.isEnabled)
        parts << QStringLiteral("destination OFF");
    // One entry at most for the queue: paused hides "not running".
    if (s.queueState == QueueState::paused)
        parts << QStringLiteral("paused");
    else if (!s.isScanning)
        parts << QStringLiteral("not running");
    if (s.sourceFolderProblem)
        parts << QStringLiteral("CAN'T READ the upload folder: ") + *s.sourceFolderProblem;
    if (s.accountProblem)
        parts << QStringLiteral("HELD: ") + *s.accountProblem;
    if (s.settingsProblem)
        parts << QStringLiteral("SETTINGS UNREADABLE: ") + *s.settingsProblem;
    // The first number counts all skipped entries, the second those over a sidecar: 3 skipped, 1
    // of them for a sidecar, reads "3 not queued (1 photo(s) missing a sidecar)".
    if (!s.skipped.isEmpty())
        parts << n(int(s.skipped.size())) + QStringLiteral(" not queued (") + n(int(sidecarSkipped(in).size())) +
                     QStringLiteral(" photo(s) missing a sidecar)");
    return parts.join(QStringLiteral(", "));
}

std::optional<FolderAccessProblem> UploadStatusLight::folderAccessProblem(const Inputs &in, const Probed &probed)
{
    const auto &reported = in.status.sourceFolderProblem;
    // The report decides whether there is a problem at all; a probe result without one is ignored.
    if (!reported)
        return std::nullopt;
    // With no queue folder known, the root path stands in, and a probe result is passed over.
    if (!in.queueFolder)
        return FolderAccessProblem(QUrl::fromLocalFile(QStringLiteral("/")), *reported, false);
    if (probed)
        return probed;
    return FolderAccessProblem(*in.queueFolder, *reported, false);
}

bool UploadStatusLight::showsStartHint(const Inputs &in, const Probed &probed)
{
    const Status &s = in.status;
    // A start hint makes sense only where starting is possible and still to be done: destination
    // on, queue not running.
    if (!s.sourceFolderProblem || !s.isEnabled || queueRuns(s))
        return false;
    const auto problem = folderAccessProblem(in, probed);
    return problem && FolderAccessProblem::privacyHint(*problem).has_value();
}

bool UploadStatusLight::isHidden(const Inputs &in)
{
    const Status &s = in.status;
    // One failed upload or one sidecar skip keeps a switched-off light in view; skips for other
    // reasons don't. A light that is switched on is not hidden.
    return !s.isEnabled && s.pendingCount + s.uploadingCount + s.failedCount <= 0 && sidecarSkipped(in).isEmpty() &&
           !s.sourceFolderProblem && !s.accountProblem && !s.settingsProblem;
}

int UploadStatusLight::badge(const Inputs &in)
{
    const Status &s = in.status;
    const int w = s.pendingCount + s.uploadingCount;
    // With 3 pending, 1 uploading and 2 failed, failures apart give a badge of 4 and an alert of
    // 2. Otherwise the badge is 2 and the alert 0, so failures displace the work count.
    if (in.failuresApart)
        return w;
    return s.failedCount > 0 ? s.failedCount : w;
}

int UploadStatusLight::alert(const Inputs &in)
{
    return in.failuresApart ? in.status.failedCount : 0;
}
