/*
 * Shows one titled folder path with buttons to change it and to open it in the file manager, and
 * colours the path by whether it is a directory. The check runs on a worker pool, and its answer
 * returns to the application's thread, where showPath() redraws the label. Checks start when the
 * row is shown, its window is activated, its path changes or an owner calls recheck(). A numbered
 * generation keeps a late answer from overriding a newer question.
 */
#include "QN7UploadFolderRow.h"

#include "AccessibleViews.h"
#include "PaletteInk.h"
#include "PlainToolTip.h"
#include "SystemColors.h"
#include "FileManagerReveal.h"
#include "NamedSymbol.h"
#include "QN7SettingsCaption.h"
#include "WorkerPools.h"
#include "TextStyle.h"

#include <QCoreApplication>
#include <QDir>
#include <QEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTextDocument>
#include <QToolButton>

QN7UploadFolderRow::QN7UploadFolderRow(const QString &title, const QString &path, QWidget *parent)
    : QWidget(parent)
    , m_title(title)
    , m_path(path)
    , m_pathLabel(new QLabel(this))
    , m_change(new QPushButton(QStringLiteral("Change…"), this))
    , m_reveal(new QToolButton(this))
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    auto *titleLabel = new QLabel(title + QLatin1Char(':'), this);
    titleLabel->setTextFormat(Qt::PlainText);
    m_pathLabel->setTextFormat(Qt::PlainText);
    m_pathLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_pathLabel->setMinimumWidth(40);
    // Ignored keeps a long path from widening the row: the label takes what the layout leaves, and
    // showPath() shortens the text to fit.
    m_pathLabel->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    m_pathLabel->setFont(textStyleFont(TextStyle::caption));
    m_change->setAutoDefault(false);
    // Two rows each have a "Change…": the name says which folder, the value which folder it is now.
    AccessibleViews::setValue(m_change, path);
    m_change->setAccessibleName(QStringLiteral("Change %1 folder…").arg(title));
    m_reveal->setAutoRaise(true);
    NamedSymbol::setIcon(m_reveal, QStringLiteral("folder"), NamedSymbol::ink(QPalette::WindowText));
    const QString revealText = QStringLiteral("Show %1 in File Manager").arg(title);
    m_reveal->setToolTip(revealText);
    m_reveal->setAccessibleName(revealText);
    row->addWidget(titleLabel);
    row->addWidget(m_pathLabel, 1);
    row->addSpacing(4);
    row->addWidget(m_change);
    row->addWidget(m_reveal);
    connect(m_change, &QPushButton::clicked, this, &QN7UploadFolderRow::chooseFolder);
    connect(m_reveal, &QToolButton::clicked, this, [this] { FileManagerReveal::openFolder(expandTilde(m_path)); });
    showPath();
}

// Only a bare "~" or a leading "~/" is expanded: "~/Photos" becomes the home path plus "/Photos".
// Something like "~name/x" comes back unchanged and, not being absolute, later counts as no
// directory.
QString QN7UploadFolderRow::expandTilde(const QString &path)
{
    if (path == QLatin1String("~"))
        return QDir::homePath();
    if (path.startsWith(QLatin1String("~/")))
        return QDir::homePath() + path.mid(1);
    return path;
}

// Does not emit pathPicked, so an owner can push a stored path into the row without it coming back
// as a user's choice.
void QN7UploadFolderRow::setPath(const QString &path)
{
    if (path == m_path)
        return;
    m_path = path;
    showPath();
    recheck();
}

void QN7UploadFolderRow::showPath()
{
    // The label's own text may be shortened already, so eliding starts from m_path each time. The
    // floor of 40 matches the label's minimum width and covers a label not yet laid out.
    const QString shown =
        m_pathLabel->fontMetrics().elidedText(m_path, Qt::ElideMiddle, qMax(40, m_pathLabel->width()));
    m_pathLabel->setText(shown);
    // The label may show the path shortened; screen readers get it whole.
    m_pathLabel->setAccessibleName(m_path);
    AccessibleViews::setValue(m_change, m_path);
    // A folder's name may hold "&" or "<".
    PlainToolTip::set(m_pathLabel, m_path, Qt::WhiteSpaceNoWrap);
    // The colour function holds a copy of m_isDirectory, so a new answer shows only after
    // showPath() installs it again.
    PaletteInk::follow(m_pathLabel, [folder = m_isDirectory](const QPalette &p) {
        const QColor window = p.color(QPalette::Window);
        return folder ? SystemColors::legible(SystemColors::secondary(p), window, 3.0)
                      : QN7SettingsCaption::redColor(p);
    });
}

void QN7UploadFolderRow::recheck()
{
    // Example: two quick calls take generations 1 and 2. If answer 1 arrives last, it lowers
    // m_pending but leaves the result of 2 in place.
    const quint64 generation = ++m_generation;
    ++m_pending;
    const QString path = expandTilde(m_path);
    QPointer<QN7UploadFolderRow> self(this);
    // The worker gets copies and never dereferences the row. The answer is queued to the
    // application object because the row may be gone by then; the QPointer is tested there, on the
    // thread that owns the widget.
    WorkerPools::start(WorkerPools::Pool::userInitiated, [self, path, generation] {
        const bool isDir = !path.isEmpty() && QDir::isAbsolutePath(path) && QFileInfo(path).isDir();
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self, generation, isDir] {
                if (!self)
                    return;
                // Lowered before the generation test, so outdated answers are counted off too.
                --self->m_pending;
                if (generation != self->m_generation)
                    return; // a newer question is on its way
                self->m_isDirectory = isDir;
                self->showPath();
            },
            Qt::QueuedConnection);
    });
}

void QN7UploadFolderRow::chooseFolder()
{
    auto *dialog = new QFileDialog(window(), QStringLiteral("Choose %1").arg(m_title), expandTilde(m_path));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setFileMode(QFileDialog::Directory);
    dialog->setOption(QFileDialog::ShowDirsOnly);
    // The row takes the cleaned path first, then announces it, so listeners and row agree. Picking
    // the current folder again still emits; the listener decides whether that matters.
    connect(dialog, &QFileDialog::fileSelected, this, [this](const QString &folder) {
        if (folder.isEmpty())
            return;
        setPath(QDir::cleanPath(folder));
        Q_EMIT pathPicked(m_path);
    });
    // open() returns at once, so the result arrives through fileSelected and the dialog deletes
    // itself on closing.
    dialog->open();
}

void QN7UploadFolderRow::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    recheck();
}

bool QN7UploadFolderRow::event(QEvent *event)
{
    // The folder may have been made, moved or removed in another program while this window was
    // inactive.
    if (event->type() == QEvent::WindowActivate)
        recheck();
    return QWidget::event(event);
}

void QN7UploadFolderRow::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    showPath();
}
