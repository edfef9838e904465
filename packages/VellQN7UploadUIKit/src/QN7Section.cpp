/*
 * Lets a container decide how the titled sections beneath it are framed. The wrapper function is
 * stored on the container; a section searches upwards from its parent, takes the nearest one, and
 * builds a plain frame if there is none or it returns null. reframe() does this at construction,
 * when install() changes a wrapper above the section, and when the section moves under a different
 * one.
 */
#include "QN7Section.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace {
// Holds a container's wrapper as a child of that container.
class WrapperHolder : public QObject {
public:
    WrapperHolder(QWidget *container, QN7SectionWrapperFunction f) : QObject(container), function(std::move(f))
    {
        setObjectName(QStringLiteral("QN7SectionWrapper"));
    }
    QN7SectionWrapperFunction function;
};

WrapperHolder *holderOf(const QWidget *w)
{
    // WrapperHolder has no Q_OBJECT macro, so qobject_cast could not tell it apart; dynamic_cast
    // can.
    for (QObject *child : w->children())
        if (auto *h = dynamic_cast<WrapperHolder *>(child))
            return h;
    return nullptr;
}
} // namespace

void QN7SectionWrapper::install(QWidget *container, QN7SectionWrapperFunction wrapper)
{
    // Removing the old holder first keeps one per container. An empty function therefore just
    // uninstalls.
    delete holderOf(container);
    if (wrapper)
        new WrapperHolder(container, std::move(wrapper));
    // Outer sections first, so an inner section is framed once its outer frame stands.
    for (QN7Section *s : container->findChildren<QN7Section *>())
        s->reframe();
    if (auto *self = qobject_cast<QN7Section *>(container))
        self->reframe();
}

const QN7SectionWrapperFunction *QN7SectionWrapper::find(const QWidget *widget)
{
    // The widget itself is searched first, then its ancestors. The returned pointer refers into
    // the holder and is valid only until that holder is deleted.
    for (const QWidget *w = widget; w; w = w->parentWidget())
        if (WrapperHolder *h = holderOf(w))
            return &h->function;
    return nullptr;
}

QN7Section::QN7Section(const QString &title, QWidget *content, QWidget *accessory, QWidget *parent)
    : QWidget(parent)
    , m_title(title)
    , m_content(content ? content : new QWidget)
    , m_accessory(accessory ? accessory : new QWidget)
    , m_layout(new QVBoxLayout(this))
{
    m_layout->setContentsMargins(0, 0, 0, 0);
    // Both widgets exist from here on, even when null was passed, so reframe() needs no null
    // checks.
    m_content->setParent(this);
    m_accessory->setParent(this);
    // An accessory made here is pinned to zero size so that it takes no room in the header.
    if (!accessory)
        m_accessory->setFixedSize(0, 0);
    reframe();
}

QN7Section::~QN7Section() = default;

void QN7Section::reframe()
{
    const QN7SectionWrapperFunction *wrapper = QN7SectionWrapper::find(parentWidget());
    // Take content and accessory back before the old frame goes.
    m_content->setParent(this);
    m_accessory->setParent(this);
    // Deleting a frame deletes its children, so content or accessory left inside would be lost
    // with it.
    delete m_frame;
    m_frame = nullptr;
    m_ownHeader = false;
    // event() compares this address with a fresh lookup and does not call through it, so a move
    // that keeps the same wrapper builds no new frame.
    m_wrapperSeen = wrapper;
    if (wrapper) {
        m_frame = (*wrapper)(m_title, m_content, m_accessory);
    }
    // Reached both without a wrapper and when the wrapper declined by returning null.
    if (!m_frame) {
        m_frame = new QWidget;
        auto *form = new QVBoxLayout(m_frame);
        form->setContentsMargins(0, 0, 0, 0);
        if (!m_title.isEmpty()) {
            m_ownHeader = true;
            auto *header = new QHBoxLayout;
            header->setSpacing(6);
            auto *title = new QLabel(m_title);
            title->setObjectName(QStringLiteral("QN7SectionTitle"));
            title->setTextFormat(Qt::PlainText);
            QFont f = title->font();
            f.setWeight(QFont::DemiBold);
            title->setFont(f);
            header->addWidget(title);
            header->addWidget(m_accessory);
            header->addStretch(1);
            form->addLayout(header);
        }
        form->addWidget(m_content);
        // Changing a widget's parent hides it, so the content needs an explicit show().
        m_content->show();
        // Without a title there is no header row to hold the accessory; it stays a hidden child of
        // the section.
        if (m_title.isEmpty())
            m_accessory->hide();
        else
            m_accessory->show();
    }
    m_layout->addWidget(m_frame);
    m_frame->show();
}

bool QN7Section::event(QEvent *event)
{
    // Moved under another container: the wrapper in force may be another one.
    if (event->type() == QEvent::ParentChange && QN7SectionWrapper::find(parentWidget()) != m_wrapperSeen)
        reframe();
    return QWidget::event(event);
}
