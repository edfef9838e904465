#include "QN7AddFiles.h"

#include "QN7DropZone.h"
#include "QN7Naming.h"
#include "QN7UploadQueue.h"
#include "QN7UploadStation.h"

#include <QFileDialog>
#include <QPointer>

#include <algorithm>

namespace {

QFileDialog *open(QWidget *parent, QN7UploadStation *station, const QString &title, QFileDialog::FileMode mode)
{
    auto *dialog = new QFileDialog(parent, title);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // The same dialog on every desktop, and one the tests can type into.
    dialog->setOption(QFileDialog::DontUseNativeDialog);
    dialog->setFileMode(mode);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    if (mode == QFileDialog::Directory)
        dialog->setOption(QFileDialog::ShowDirsOnly);
    else
        dialog->setNameFilter(QN7AddFiles::nameFilter(station->queue()->config().movieExtensions));
    QPointer<QN7UploadStation> guarded(station);
    // The widget dialog reports its choice as paths (urlsSelected belongs to native dialogs).
    QObject::connect(dialog, &QFileDialog::filesSelected, dialog, [guarded](const QStringList &paths) {
        QList<QUrl> urls;
        for (const QString &path : paths)
            urls << QUrl::fromLocalFile(path);
        if (guarded)
            QN7DropZone::accept(urls, guarded);
    });
    dialog->open();
    return dialog;
}

QString anyCase(const QString &extension)
{
    QString pattern = QStringLiteral("*.");
    for (const QChar c : extension) {
        if (c.isLetter())
            pattern += u'[' + c.toLower() + c.toUpper() + u']';
        else
            pattern += c;
    }
    return pattern;
}

} // namespace

QFileDialog *QN7AddFiles::chooseFiles(QWidget *parent, QN7UploadStation *station)
{
    return open(parent, station, QStringLiteral("Choose Files"), QFileDialog::ExistingFiles);
}

QFileDialog *QN7AddFiles::chooseFolder(QWidget *parent, QN7UploadStation *station)
{
    return open(parent, station, QStringLiteral("Choose Folder"), QFileDialog::Directory);
}

QString QN7AddFiles::nameFilter(const QStringList &movieExtensions)
{
    QStringList extensions(QN7Naming::photoExtensions().begin(), QN7Naming::photoExtensions().end());
    std::sort(extensions.begin(), extensions.end());
    extensions += movieExtensions;
    QStringList patterns;
    for (const QString &e : extensions)
        patterns << anyCase(e.toLower());
    patterns.removeDuplicates();
    return QStringLiteral("Photos and movies (%1)").arg(patterns.join(u' '));
}
