#pragma once

#include <QString>
#include <QWidget>

#include <functional>

class QVBoxLayout;

// The frame of every upload settings section. By default a form section: a header row (the
// title as plain text, the accessory, then free space) above the content; with an empty title
// the content alone. A host may instead give all sections below one of its containers their
// look at once by installing a section wrapper on that container (QN7SectionWrapper::install):
// the wrapper receives the title, the content and the accessory and returns the widget that
// shows them. Installing, replacing or removing a wrapper re-frames every section below.
class QN7Section : public QWidget {
    Q_OBJECT

public:
    // Takes ownership of content and accessory (either may be null: an empty widget is used).
    QN7Section(const QString &title, QWidget *content, QWidget *accessory = nullptr, QWidget *parent = nullptr);
    ~QN7Section() override;

    QString title() const { return m_title; }
    QWidget *content() const { return m_content; }
    QWidget *accessory() const { return m_accessory; }
    // The widget that frames the section now: the wrapper's widget, or the section's own form.
    QWidget *frame() const { return m_frame; }
    // True while the section draws its own header row.
    bool showsOwnHeader() const { return m_ownHeader; }

    // Builds the frame again from the wrapper found through the parent chain.
    void reframe();

protected:
    bool event(QEvent *event) override;

private:
    QString m_title;
    QWidget *m_content;
    QWidget *m_accessory;
    QWidget *m_frame = nullptr;
    QVBoxLayout *m_layout;
    bool m_ownHeader = false;
    const void *m_wrapperSeen = nullptr;
};

// A section wrapper: (title, content, accessory) → the widget that shows them. It takes the
// content and the accessory into its widget; the section takes them back when it re-frames.
using QN7SectionWrapperFunction = std::function<QWidget *(const QString &title, QWidget *content, QWidget *accessory)>;

class QN7SectionWrapper {
public:
    // Installs (or replaces) the wrapper for every section below container; an empty function
    // removes it, so those sections draw their own look again.
    static void install(QWidget *container, QN7SectionWrapperFunction wrapper);
    static void remove(QWidget *container) { install(container, {}); }
    // The wrapper in force at widget: the nearest one installed on it or a widget above it.
    static const QN7SectionWrapperFunction *find(const QWidget *widget);
};
