#include "QN7Reveal.h"
#include "QN7Section.h"
#include "TestFileManager.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>

namespace {
// Null when the section has no header of its own, which the tests use as proof that none is left
// behind.
QLabel *titleLabel(const QN7Section &s)
{
    return s.findChild<QLabel *>(QStringLiteral("QN7SectionTitle"));
}

// A wrapper that records what it was given and frames the content under a tag.
struct Recorder {
    QString tag;
    QStringList titles;
    // The returned function holds a pointer to this recorder, so the recorder must outlive the
    // time its wrapper is installed.
    QN7SectionWrapperFunction function()
    {
        return [this](const QString &title, QWidget *content, QWidget *accessory) {
            titles << title;
            auto *w = new QWidget;
            w->setObjectName(tag);
            auto *l = new QVBoxLayout(w);
            // Adding to the layout also makes both widgets children of the new frame, which
            // isAncestorOf relies on later.
            l->addWidget(accessory);
            l->addWidget(content);
            return w;
        };
    }
};
} // namespace

class tst_QN7Section : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void withoutAWrapperTheSectionFramesItself()
    {
        QWidget form;
        auto *layout = new QVBoxLayout(&form);
        auto *content = new QLabel("content");
        auto *titled = new QN7Section("Uploads", content);
        auto *untitled = new QN7Section("", new QLabel("bare"));
        layout->addWidget(titled);
        layout->addWidget(untitled);
        // isVisible() is true only once the top-level window is shown, so this must come before
        // the checks.
        form.show();
        QVERIFY(titled->showsOwnHeader());
        QCOMPARE(titleLabel(*titled)->text(), QStringLiteral("Uploads"));
        // Plain text keeps markup in a title from being rendered.
        QCOMPARE(titleLabel(*titled)->textFormat(), Qt::PlainText);
        QVERIFY(content->isVisible());
        // The header row lies above the content.
        QVERIFY(titleLabel(*titled)->mapTo(&form, QPoint()).y() < content->mapTo(&form, QPoint()).y());
        QVERIFY(!untitled->showsOwnHeader());
        QVERIFY(!titleLabel(*untitled));
        QVERIFY(untitled->content()->isVisible());
    }

    void aWrapperFramesEverySectionBelowUntilItIsRemoved()
    {
        QWidget form;
        auto *layout = new QVBoxLayout(&form);
        auto *inner = new QWidget;
        auto *innerLayout = new QVBoxLayout(inner);
        auto *a = new QN7Section("Account", new QLabel("a"));
        auto *b = new QN7Section("", new QLabel("b"));
        layout->addWidget(a);
        innerLayout->addWidget(b);
        // b sits one level deeper than a, so the wrapper has to reach nested sections as well as
        // direct children.
        layout->addWidget(inner);
        form.show();
        QWidget *contentA = a->content();

        Recorder first{"first", {}};
        QN7SectionWrapper::install(&form, first.function());
        // Installing wraps the existing sections at once, each one time, and an untitled section
        // is wrapped too.
        QCOMPARE(first.titles, (QStringList{"Account", ""}));
        for (QN7Section *s : {a, b}) {
            QCOMPARE(s->frame()->objectName(), QStringLiteral("first"));
            QVERIFY(!s->showsOwnHeader());
            QVERIFY(!titleLabel(*s));
            QVERIFY(s->frame()->isAncestorOf(s->content()));
        }
        QCOMPARE(a->content(), contentA);

        Recorder second{"second", {}};
        QN7SectionWrapper::install(&form, second.function());
        // The second wrapper replaces the first and does not nest in it: it gets the same two
        // titles again.
        QCOMPARE(second.titles, (QStringList{"Account", ""}));
        QCOMPARE(a->frame()->objectName(), QStringLiteral("second"));
        QCOMPARE(b->frame()->objectName(), QStringLiteral("second"));
        QVERIFY(contentA->isVisible());

        // A section added later under the container finds the wrapper through its parents.
        auto *c = new QN7Section("Later", new QLabel("c"));
        // The layout gives c its parent here, and only then is there a wrapper above it to find.
        innerLayout->addWidget(c);
        QCOMPARE(c->frame()->objectName(), QStringLiteral("second"));

        QN7SectionWrapper::remove(&form);
        QVERIFY(a->showsOwnHeader());
        QCOMPARE(titleLabel(*a)->text(), QStringLiteral("Account"));
        // b had no title, so it goes back to having no header.
        QVERIFY(!b->showsOwnHeader());
        QVERIFY(c->showsOwnHeader());
        QVERIFY(contentA->isVisible());
    }

    void revealShowsAnExistingFileAndTheFolderOfAMissingOne()
    {
        TestFileManager fm;
        QVERIFY(fm.isRegistered());
        QTemporaryDir dir;
        const QString file = dir.filePath("IMG_1.jpg");
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.close();
        QN7Reveal::reveal(file);
        QVERIFY(fm.waitForCalls(1));
        QCOMPARE(fm.calls().at(0).method, QStringLiteral("ShowItems"));
        QCOMPARE(fm.calls().at(0).paths, QStringList{file});
        // This file was never created, so its folder is opened instead.
        QN7Reveal::reveal(dir.filePath("moved-away.jpg"));
        // The recorded calls add up, so the second reveal is the call at index 1.
        QVERIFY(fm.waitForCalls(2));
        QCOMPARE(fm.calls().at(1).method, QStringLiteral("ShowFolders"));
        // The folder is compared in its cleaned form, without redundant separators.
        QCOMPARE(fm.calls().at(1).paths, QStringList{QDir::cleanPath(dir.path())});
    }
};

QTEST_MAIN(tst_QN7Section)
#include "tst_QN7Section.moc"
