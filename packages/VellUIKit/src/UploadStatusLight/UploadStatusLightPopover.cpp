/*
 * Draws the popover's content from the controller's inputs and sends button presses back to the
 * controller. Each rebuild makes a complete hidden content first and compares its shape with the
 * one on show. With equal shapes the differences are copied across and the new content is thrown
 * away; otherwise it takes the old one's place, or waits while a button is held down. The panel
 * helpers return null when they have nothing to show, and they rely on m_building, which is set
 * only while buildContent runs.
 */
#include "UploadStatusLightPopover.h"

#include "NamedSymbol.h"
#include "TextStyle.h"
#include "UploadStatusLightController.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

using USL = UploadStatusLight;

namespace {

const QColor kRed(255, 59, 48);
const QColor kOrange(255, 149, 0);

QFont headlineFont()
{
    return textStyleFont(TextStyle::body, QFont::DemiBold);
}
QFont subheadlineFont()
{
    return textStyleFont(TextStyle::subheadline);
}
QFont calloutFont(QFont::Weight weight = QFont::Normal)
{
    return textStyleFont(TextStyle::callout, weight);
}
QFont captionFont()
{
    return textStyleFont(TextStyle::caption);
}

// The capsule's colours written out from the look in force. A style sheet resolves its
// palette() references once, when it first styles the button: a button kept across a switch of
// the look (the content is kept while its shape stays) would keep the old look's fill.
QString capsuleSheet(bool prominent, QPalette pal)
{
    // A widget's palette follows its window's active state. Reading from one fixed group keeps the
    // sheet the same for the same look, so rebuild does not see a difference merely because the
    // window is inactive.
    pal.setCurrentColorGroup(QPalette::Active);
    if (prominent)
        return QStringLiteral("QPushButton { border-radius: 15px; padding: 4px 14px; border: none; "
                              "background: %1; color: white; }"
                              "QPushButton:pressed { background: %2; }")
            .arg(pal.color(QPalette::Highlight).name(), pal.color(QPalette::Dark).name());
    return QStringLiteral("QPushButton { border-radius: 15px; padding: 4px 14px; "
                          "border: 1px solid %1; background: %2; color: %3; }"
                          "QPushButton:pressed { background: %4; }")
        .arg(pal.color(QPalette::Mid).name(), pal.color(QPalette::Button).name(),
             pal.color(QPalette::ButtonText).name(), pal.color(QPalette::Midlight).name());
}

// The parent also supplies the palette for the sheet. A layout may later move the button into a
// panel, but its colours are already written out by then.
QPushButton *capsuleButton(const QString &title, const QString &symbol, bool prominent, QWidget *parent)
{
    auto *b = new QPushButton(title, parent);
    NamedSymbol::setIcon(b, symbol,
                         prominent ? NamedSymbol::Ink([](const QPalette &) { return QColor(Qt::white); })
                                   : NamedSymbol::ink(QPalette::ButtonText));
    // Twice the sheet's 15px radius, so at this height the rounded corners meet in half circles.
    b->setMinimumHeight(30);
    b->setCursor(Qt::PointingHandCursor);
    // A large capsule with a border; the prominent one filled with the accent colour.
    b->setStyleSheet(capsuleSheet(prominent, parent->palette()));
    return b;
}

// The content's shape: its rows and its buttons, in order. Two contents of one shape differ in
// their texts and symbols only.
QStringList shapeOf(const QWidget *content)
{
    // Both contents come from the same building code, so their children are listed in a comparable
    // order. A button counts with its title, so a new title is a new shape; a label counts without
    // its text, so a new message is not.
    QStringList shape;
    for (const QWidget *w : content->findChildren<QWidget *>()) {
        if (auto *b = qobject_cast<const QPushButton *>(w))
            shape << QStringLiteral("button:") + b->text();
        else if (qobject_cast<const QLabel *>(w))
            shape << QStringLiteral("label");
        else
            shape << QStringLiteral("row");
    }
    return shape;
}

// A button is down from the press until the release, and deleting it in between would lose the
// click.
bool holdsPressedButton(const QWidget *content)
{
    for (const QPushButton *b : content->findChildren<QPushButton *>())
        if (b->isDown())
            return true;
    return false;
}

} // namespace

// Has no parent widget, so whoever creates it must delete it. It starts without content: rebuild
// has to run before the first show. Closing only hides it, which lets the same popover be opened
// again.
UploadStatusLightPopover::UploadStatusLightPopover(UploadStatusLightController *controller)
    : QFrame(nullptr, Qt::Popup)
    , m_controller(controller)
{
    setObjectName(QStringLiteral("uploadStatusLightPopover"));
    setAttribute(Qt::WA_DeleteOnClose, false);
    setFrameShape(QFrame::StyledPanel);
    setFixedWidth(contentWidth);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
}

QLabel *UploadStatusLightPopover::text(const QString &s, const QFont &font, const QColor &color, bool wraps)
{
    auto *l = new QLabel;
    // Everything here may carry outside text: a path, a server's message, a file name.
    l->setTextFormat(Qt::PlainText);
    l->setText(s);
    l->setFont(font);
    l->setWordWrap(wraps);
    // The colour is kept in the palette, where rebuild can compare it and copy it to a label
    // already on show.
    QPalette p = l->palette();
    p.setColor(QPalette::WindowText, color);
    l->setPalette(p);
    l->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return l;
}

// The icon is as tall as one line of the label's font, so the label must have its font before it
// comes here. Top alignment keeps the icon beside the first line when the text wraps. The row's
// layout takes over the label.
QWidget *UploadStatusLightPopover::iconLabel(const QString &symbol, const QColor &tint, QLabel *label)
{
    auto *row = new QWidget;
    auto *h = new QHBoxLayout(row);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(6);
    auto *icon = new QLabel;
    const int side = QFontMetrics(label->font()).height();
    icon->setPixmap(NamedSymbol::pixmap(symbol, side, tint, devicePixelRatioF()));
    icon->setAlignment(Qt::AlignTop);
    h->addWidget(icon, 0, Qt::AlignTop);
    h->addWidget(label, 1);
    return row;
}

void UploadStatusLightPopover::rebuild()
{
    // Screen readers read the popover as a dialog under its title.
    setAccessibleName(USL::detailTitle(m_controller->inputs()));
    // A hidden child of the popover that is not yet in its layout, so it can be deleted below
    // without disturbing what is on show.
    QWidget *next = buildContent();
    if (m_content && shapeOf(m_content) == shapeOf(next)) {
        // Same rows and buttons: the texts and symbols move over, the buttons stay under the
        // pointer and keep the keyboard focus.
        const QList<QLabel *> shown = m_content->findChildren<QLabel *>();
        // Equal shapes hold equally many labels and buttons, so an index into the shown list is
        // valid in the fresh one too.
        const QList<QLabel *> fresh = next->findChildren<QLabel *>();
        for (qsizetype i = 0; i < shown.size(); ++i) {
            if (fresh[i]->pixmap().isNull()) {
                // A label whose text is unchanged is left alone, so text the user has selected in
                // it stays selected.
                if (shown[i]->text() != fresh[i]->text())
                    shown[i]->setText(fresh[i]->text());
                if (shown[i]->palette() != fresh[i]->palette())
                    shown[i]->setPalette(fresh[i]->palette());
            } else if (shown[i]->pixmap().toImage() != fresh[i]->pixmap().toImage()) {
                // Reached only when the pixels differ: QPixmap has no comparison of its own, so
                // both are compared as images.
                shown[i]->setPixmap(fresh[i]->pixmap());
            }
        }
        // The buttons take the colours of the look in force (another look since they were made).
        const QList<QPushButton *> shownButtons = m_content->findChildren<QPushButton *>();
        const QList<QPushButton *> freshButtons = next->findChildren<QPushButton *>();
        for (qsizetype i = 0; i < shownButtons.size(); ++i)
            if (shownButtons[i]->styleSheet() != freshButtons[i]->styleSheet())
                shownButtons[i]->setStyleSheet(freshButtons[i]->styleSheet());
        delete next;
        // The new texts may wrap to more or fewer lines than the old ones.
        fitHeight();
        return;
    }
    if (m_content && holdsPressedButton(m_content)) {
        // A press in progress finishes on the button it started on; the new buttons come after.
        delete next;
        // One timer is enough however many changes arrive during the press, because the retry
        // reads the inputs afresh. If the button is still down after 100 ms, the retry arms the
        // next one. If the popover has closed meanwhile nothing is built, as opening it rebuilds
        // anyway.
        if (!m_rebuildPending) {
            m_rebuildPending = true;
            QTimer::singleShot(100, this, [this] {
                m_rebuildPending = false;
                if (isVisible())
                    rebuild();
            });
        }
        return;
    }
    // Deleting the old content also takes it out of the layout, which then holds just the new one.
    delete m_content;
    m_content = next;
    layout()->addWidget(m_content);
    // Needed because buildContent hid the content explicitly, and showing the popover would not
    // undo that.
    m_content->show();
    ++m_builds;
    fitHeight();
}

// With a frame 1 pixel wide, the content gets 320 - 2 = 318 pixels, of which the side margins of
// 16 leave 286 for a row. The layout's height for that width already includes its top and bottom
// margins, so only the frame is added back.
void UploadStatusLightPopover::fitHeight()
{
    // Wrapped labels need their height for the popover's fixed width, not their natural width.
    const int inner = contentWidth - 2 * frameWidth();
    m_content->setFixedWidth(inner);
    QLayout *v = m_content->layout();
    // A layout without wrapped labels has no height that depends on width, and its size hint is
    // used instead.
    const int h = v->hasHeightForWidth() ? v->heightForWidth(inner) : v->sizeHint().height();
    setFixedHeight(h + 2 * frameWidth());
}

QWidget *UploadStatusLightPopover::buildContent()
{
    // As a child of the popover it inherits the popover's palette, which the capsule buttons read
    // through m_building. It stays hidden so that it does not appear over the current content.
    auto *content = new QWidget(this);
    content->hide();
    m_building = content;
    auto *v = new QVBoxLayout(content);
    v->setContentsMargins(16, 16, 16, 16);
    v->setSpacing(10);
    v->setAlignment(Qt::AlignTop | Qt::AlignLeft);

    const USL::Inputs &in = m_controller->inputs();
    const USL::Status &s = in.status;
    const QColor ink = palette().color(QPalette::WindowText);
    const QColor secondary = palette().color(QPalette::PlaceholderText);

    QLabel *title = text(USL::detailTitle(in), headlineFont(), ink, true);
    v->addWidget(iconLabel(in.systemImage, ink, title));
    v->addWidget(text(USL::countsLine(in), subheadlineFont(), secondary, true));
    // An account problem takes the event line away, even when an event name is set.
    if (s.eventName && !s.accountProblem)
        v->addWidget(text(QStringLiteral("Event: ") + *s.eventName, subheadlineFont(), secondary, true));
    // The probe may still be running at this point. When it finishes, the controller's changed
    // signal leads to another rebuild with the result.
    if (const auto why = USL::explanation(in, m_controller->probed()))
        v->addWidget(text(*why, calloutFont(), ink, true));
    if (QWidget *panel = folderPanel())
        v->addWidget(panel);
    if (QWidget *panel = skippedPanel())
        v->addWidget(panel);
    if (QWidget *row = actionsRow())
        v->addWidget(row);
    if (in.extraAction) {
        auto *b = capsuleButton(in.extraAction->title, in.extraAction->systemImage, false, content);
        // The other buttons call the controller directly and leave the popover open. Closing does
        // not delete this object, so m_controller can still be used on the next line.
        connect(b, &QPushButton::clicked, this, [this] {
            close(); // the popover goes first, then the owner's action runs
            m_controller->runExtraAction();
        });
        v->addWidget(b, 0, Qt::AlignLeft);
    }
    // The content may be deleted soon after it is returned, so no pointer to it is kept here.
    m_building = nullptr;
    return content;
}

// The panel has no parent until buildContent adds it to the content's layout.
QWidget *UploadStatusLightPopover::folderPanel()
{
    const USL::Inputs &in = m_controller->inputs();
    const auto problem = m_controller->folderProblem();
    if (!problem)
        return nullptr;
    auto *panel = new QWidget;
    auto *v = new QVBoxLayout(panel);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(6);
    v->addWidget(iconLabel(QStringLiteral("lock.trianglebadge.exclamationmark"), kRed,
                           text(problem->message, calloutFont(QFont::DemiBold), kRed, true)));
    // No privacy protection guards folders here, so no hint and no settings button follow; the
    // rules stay in one place should a platform bring one.
    if (const auto hint = FolderAccessProblem::privacyHint(*problem)) {
        // The extra sentence is joined to the hint only when the start hint applies, so both wrap
        // as one text.
        const QString tail =
            USL::showsStartHint(in, m_controller->probed()) ? QStringLiteral(" Then press Start Uploads.") : QString();
        v->addWidget(text(*hint + tail, captionFont(), palette().color(QPalette::PlaceholderText), true));
    }
    return panel;
}

// Lists at most three files. With 5 skipped, the heading says 5, three lines follow and the last
// reads "and 2 more…"; with 3 there is no such line. One file held back for its sidecar is enough
// to turn the heading orange.
QWidget *UploadStatusLightPopover::skippedPanel()
{
    const USL::Inputs &in = m_controller->inputs();
    const auto &skipped = in.status.skipped;
    if (skipped.isEmpty())
        return nullptr;
    const QColor secondary = palette().color(QPalette::PlaceholderText);
    const bool sidecars = !USL::sidecarSkipped(in).isEmpty();
    auto *panel = new QWidget;
    auto *v = new QVBoxLayout(panel);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(4);
    const QColor headTint = sidecars ? kOrange : secondary;
    v->addWidget(iconLabel(QStringLiteral("exclamationmark.triangle.fill"), headTint,
                           text(QString::number(skipped.size()) + QStringLiteral(" not queued"),
                                calloutFont(QFont::DemiBold), headTint, false)));
    for (int i = 0; i < std::min<int>(3, int(skipped.size())); ++i) {
        QLabel *line =
            text(skipped[i].url.fileName() + QStringLiteral(" — ") + skipped[i].reason, captionFont(), secondary, true);
        // For a line spacing of 14 this gives 2 * 14 + 2 = 30 pixels; a longer reason is cut off
        // there instead of stretching the popover.
        line->setMaximumHeight(2 * QFontMetrics(line->font()).lineSpacing() + 2); // at most two lines
        v->addWidget(line);
    }
    if (skipped.size() >= 4)
        v->addWidget(text(QStringLiteral("and ") + QString::number(skipped.size() - 3) + QStringLiteral(" more…"),
                          captionFont(), secondary, false));
    // showInFileManager returns at once without a queue folder, so the button appears only when
    // there is one.
    if (in.queueFolder) {
        v->addSpacing(2);
        auto *b = capsuleButton(QStringLiteral("Show in File Manager"), QStringLiteral("folder"), false, m_building);
        connect(b, &QPushButton::clicked, m_controller, &UploadStatusLightController::showInFileManager);
        v->addWidget(b, 0, Qt::AlignLeft);
    }
    return panel;
}

// Start is offered when uploads are enabled but the queue is not running; the other two need both
// their callback and something to act on. With the retry callback set, a failed count going from 0
// to 1 adds a button and so changes the shape, while 1 to 2 leaves this row as it is.
QWidget *UploadStatusLightPopover::actionsRow()
{
    const USL::Inputs &in = m_controller->inputs();
    const USL::Status &s = in.status;
    const bool start = s.isEnabled && !USL::queueRuns(s);
    const bool checkAgain = in.retryAccount && s.accountProblem;
    const bool retry = in.retryFailed && s.failedCount > 0;
    if (!start && !checkAgain && !retry)
        return nullptr;
    auto *row = new QWidget;
    auto *h = new QHBoxLayout(row);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(10);
    if (start) {
        auto *b =
            capsuleButton(QStringLiteral("Start Uploads"), QStringLiteral("arrow.up.circle.fill"), true, m_building);
        connect(b, &QPushButton::clicked, m_controller, &UploadStatusLightController::startUploads);
        h->addWidget(b);
    }
    if (checkAgain) {
        auto *b = capsuleButton(QStringLiteral("Check Again"), QStringLiteral("arrow.clockwise"), false, m_building);
        connect(b, &QPushButton::clicked, m_controller, &UploadStatusLightController::checkAgain);
        h->addWidget(b);
    }
    if (retry) {
        auto *b = capsuleButton(QStringLiteral("Retry Failed"), QStringLiteral("arrow.clockwise"), false, m_building);
        connect(b, &QPushButton::clicked, m_controller, &UploadStatusLightController::retryFailed);
        h->addWidget(b);
    }
    // Takes up the spare width, so the buttons stay together on the left.
    h->addStretch(1);
    return row;
}
