/*
 * Shows a caption above the current folder path, with one button to choose another folder and one
 * to reveal the current one. m_path is the state behind it: setPath stores a new value, lets sync
 * update the label and the reveal button, and then emits pathChanged. A folder picked in the
 * dialog also goes through setPath, so it has the same effect as one set by code.
 */
#include "FolderPickerWithReveal.h"

#include "ElidedLabel.h"
#include "FileManagerReveal.h"
#include "PhotoPaint.h"
#include "ScaledFont.h"

#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

FolderPickerWithReveal::FolderPickerWithReveal(const QString &label, const QString &path, QWidget *parent)
    : QWidget(parent)
    , m_path(path)
{
    setObjectName(QStringLiteral("folderPicker"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    m_label = new QLabel(label, this);
    m_label->setTextFormat(Qt::PlainText);
    QPalette pal = m_label->palette();
    // The colour goes into the caption's own palette, so the path label beside the buttons keeps
    // the normal text colour.
    pal.setColor(QPalette::WindowText, PhotoPaint::secondary(palette()));
    m_label->setPalette(pal);
    column->addWidget(m_label);

    auto *row = new QHBoxLayout;
    row->setSpacing(8);
    // Eliding in the middle keeps both the start of the path and the folder's own name in sight.
    // sync supplies the text.
    m_pathLabel = new ElidedLabel(QString(), Qt::ElideMiddle, this);
    m_pathLabel->setObjectName(QStringLiteral("folderPath"));
    m_pathLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_choose = new QPushButton(tr("Choose…"), this);
    m_reveal = new QPushButton(tr("Reveal"), this);
    for (QPushButton *b : {m_choose, m_reveal})
        b->setFont(scaledFont(b->font(), 0.9));
    row->addWidget(m_pathLabel, 1);
    row->addWidget(m_choose);
    row->addWidget(m_reveal);
    column->addLayout(row);
    connect(m_choose, &QPushButton::clicked, this, &FolderPickerWithReveal::choose);
    connect(m_reveal, &QPushButton::clicked, this, &FolderPickerWithReveal::reveal);
    // Shows the initial path without emitting pathChanged.
    sync();
}

void FolderPickerWithReveal::setPath(const QString &path)
{
    // An owner that writes the path back while handling pathChanged ends here, not in a loop.
    if (path == m_path)
        return;
    m_path = path;
    sync();
    Q_EMIT pathChanged(path);
}

QString FolderPickerWithReveal::shownPath() const
{
    // This is the text before eliding, and for an empty path it is the dash, not an empty string.
    return m_pathLabel->fullText();
}

void FolderPickerWithReveal::sync()
{
    m_pathLabel->setFullText(m_path.isEmpty() ? QStringLiteral("—") : m_path);
    m_reveal->setEnabled(!m_path.isEmpty());
}

void FolderPickerWithReveal::choose()
{
    // While a dialog is recorded here, another click opens no second one.
    if (m_dialog)
        return;
    auto *dialog = new QFileDialog(this, m_label->text(), m_path);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setFileMode(QFileDialog::Directory);
    QFileDialog::Options options = QFileDialog::ShowDirsOnly;
    if (!m_native)
        options |= QFileDialog::DontUseNativeDialog;
    dialog->setOptions(options);
    connect(dialog, &QFileDialog::filesSelected, this, [this](const QStringList &folders) {
        if (!folders.isEmpty() && !folders.first().isEmpty())
            setPath(folders.first());
    });
    m_dialog = dialog;
    // open returns at once, so the choice arrives through filesSelected, and the dialog lives on
    // the heap and deletes itself on closing.
    dialog->open();
}

void FolderPickerWithReveal::reveal()
{
    // The path as the owner gave it: no expansion of "~" or variables.
    if (!m_path.isEmpty())
        FileManagerReveal::reveal(m_path);
}
