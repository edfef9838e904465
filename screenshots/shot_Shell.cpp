// The shell's login pieces: the "Open at Login" row of the settings, the package's login item
// toggle in its states and the diagnostic panel, light and dark.
#include "LoginItem.h"
#include "LoginItemPanel.h"
#include "LoginItemRows.h"
#include "LoginItemToggle.h"
#include "MiniSwitchStyle.h"
#include "Shot.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QVBoxLayout>

namespace {

QString autostartFolder()
{
    return QFileInfo(LoginItem::entryPath()).absolutePath();
}

void clearEntry()
{
    QDir(autostartFolder()).removeRecursively();
    QFile::remove(autostartFolder());
}

// A regular file where the autostart folder belongs: every change fails.
void blockFolder()
{
    clearEntry();
    QFile file(autostartFolder());
    if (file.open(QIODevice::WriteOnly))
        file.close();
}

QLabel *heading(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    QFont f = label->font();
    f.setBold(true);
    label->setFont(f);
    return label;
}

// Each row reads the disk whenever it is shown, so every state is pictured on its own, while
// the disk holds that state, and the pictures are put together afterwards.
void addState(QVBoxLayout *layout, const QString &title, QWidget *row)
{
    row->setFixedWidth(420);
    // A window of its own would give its switch the keyboard focus and its ring.
    for (QCheckBox *box : row->findChildren<QCheckBox *>())
        box->setFocusPolicy(Qt::NoFocus);
    row->show();
    Shot::settle();
    auto *picture = new QLabel;
    picture->setPixmap(row->grab());
    delete row;
    layout->addWidget(heading(title, nullptr));
    layout->addWidget(picture);
}

template <typename Row> QWidget *styled(Row *row)
{
    MiniSwitchStyle::apply(row);
    return row;
}

void toggles(const QString &suffix)
{
    QWidget page;
    auto *layout = new QVBoxLayout(&page);
    layout->setContentsMargins(16, 16, 16, 16);
    layout->setSpacing(8);

    clearEntry();
    addState(layout, QStringLiteral("Settings row, off"), styled(new LoginItemRows));
    LoginItem::registerItem();
    addState(layout, QStringLiteral("Settings row, on"), styled(new LoginItemRows));
    blockFolder();
    auto *failed = new LoginItemRows;
    failed->setItemEnabled(true);
    addState(layout, QStringLiteral("Settings row, a change that failed"), styled(failed));
    auto *toggle = new LoginItemToggle(QStringLiteral("Launch at Login"));
    toggle->setItemEnabled(true);
    addState(layout, QStringLiteral("Package toggle, a change that failed"), styled(toggle));
    clearEntry();
    LoginItem::registerItem();
    addState(layout, QStringLiteral("Package toggle, on"),
             styled(new LoginItemToggle(QStringLiteral("Launch at Login"))));
    clearEntry();
    Shot::save(&page, QStringLiteral("shell-login-toggle") + suffix);
}

void panels(const QString &suffix)
{
    clearEntry();
    LoginItem::registerItem();
    LoginItemPanel enabled;
    enabled.perform(QStringLiteral("register"), &LoginItem::registerItem);
    Shot::save(&enabled, QStringLiteral("shell-login-panel") + suffix);

    blockFolder();
    LoginItemPanel failed;
    failed.perform(QStringLiteral("register"), &LoginItem::registerItem);
    Shot::save(&failed, QStringLiteral("shell-login-panel-failed") + suffix);

    clearEntry();
    AutostartEntry(QStringLiteral("/opt/moved/VellHttpUploader")).registerEntry();
    LoginItemPanel notFound;
    Shot::save(&notFound, QStringLiteral("shell-login-panel-notfound") + suffix);
    clearEntry();
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    Shot::init(argc, argv);
    Shot::lightAndDark([](const QString &suffix) {
        toggles(suffix);
        panels(suffix);
    });
    return 0;
}
