#include "QN7AddFiles.h"

#include "QN7DropZone.h"
#include "QN7Naming.h"
#include "QN7UploadQueue.h"
#include "QN7UploadStation.h"

#include <QFileDialog>
#include <QPointer>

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
    // The patterns are shown as a person reads them; the list matches them in any case.
    dialog->setFilter(dialog->filter() & ~QDir::CaseSensitive);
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
    // The photo kinds in the order people know them, then the movie kinds as configured.
    QStringList extensions{QStringLiteral("jpg"), QStringLiteral("jpeg"), QStringLiteral("png")};
    for (const QString &e : QN7Naming::photoExtensions())
        if (!extensions.contains(e))
            extensions << e;
    extensions += movieExtensions;
    QStringList patterns;
    for (const QString &e : extensions)
        patterns << QStringLiteral("*.") + e.toLower();
    patterns.removeDuplicates();
    return QStringLiteral("Photos and movies (%1)").arg(patterns.join(u' '));
}
