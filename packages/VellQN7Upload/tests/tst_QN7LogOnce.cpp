// What the queue says once: a condition's line when it begins or changes and once when it ends,
// and each odd name of a listing once while it stays.

#include "QN7LoggedCondition.h"
#include "QN7LoggedNames.h"

#include <QTest>

namespace {

using Change = QN7LoggedCondition::Change;

// "-" stands for no condition.
std::optional<QString> seenAs(const QString &text)
{
    // An empty text still becomes a condition whose text is empty; only "-" maps to nullopt, so
    // rows can tell the two apart.
    return text == QLatin1String("-") ? std::nullopt : std::optional<QString>(text);
}

// Turning each answer into a word lets a whole row be compared as one QStringList, and a mismatch
// prints readable text.
QString changeName(Change c)
{
    switch (c) {
    case Change::none:
        return QStringLiteral("none");
    case Change::began:
        return QStringLiteral("began");
    case Change::changed:
        return QStringLiteral("changed");
    case Change::ended:
        return QStringLiteral("ended");
    }
    // Reached only by a value outside the four enumerators; no row expects "?", so such an answer
    // fails the comparison.
    return QStringLiteral("?");
}

} // namespace

class TestQN7LogOnce : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void condition_data();
    void condition();
    void conditionWithoutText();
    void names_data();
    void names();
};

void TestQN7LogOnce::condition_data()
{
    QTest::addColumn<QStringList>("seen");
    // Runs parallel to "seen": entry i is the answer to the i-th note, so both lists in a row need
    // the same length.
    QTest::addColumn<QStringList>("said");

    QTest::newRow("nothing wrong, ever") << QStringList{"-", "-", "-"} << QStringList{"none", "none", "none"};
    QTest::newRow("once however often it is seen")
        << QStringList{"Permission denied (POSIX 13)", "Permission denied (POSIX 13)", "Permission denied (POSIX 13)"}
        << QStringList{"began", "none", "none"};
    QTest::newRow("another text is said again")
        << QStringList{"Permission denied (POSIX 13)", "Operation not permitted (POSIX 1)",
                       "Operation not permitted (POSIX 1)"}
        << QStringList{"began", "changed", "none"};
    // The end clears the remembered text, so the same text afterwards gives "began" again, not
    // "none" or "changed".
    QTest::newRow("its end once, then it may begin again")
        << QStringList{"Permission denied (POSIX 13)", "-", "-", "Permission denied (POSIX 13)"}
        << QStringList{"began", "ended", "none", "began"};
    QTest::newRow("an empty text is a condition too")
        << QStringList{"", "", "-"} << QStringList{"began", "none", "ended"};
}

void TestQN7LogOnce::condition()
{
    QFETCH(QStringList, seen);
    QFETCH(QStringList, said);
    // One object lives through the whole row, because each answer depends on what the notes before
    // it left behind.
    QN7LoggedCondition c;
    QStringList got;
    for (const QString &s : seen) {
        got << changeName(c.note(seenAs(s)));
        // Checked after every note, also when the answer is "none": the current condition must
        // follow the input whether or not anything is said.
        QVERIFY(c.current() == seenAs(s));
    }
    QCOMPARE(got, said);
}

void TestQN7LogOnce::conditionWithoutText()
{
    // A folder that is gone: said when it goes and when it is back, once each.
    QN7LoggedCondition gone;
    // A new object holds no condition, so a first false is no change and gives no "ended".
    QCOMPARE(gone.note(false), Change::none);
    QCOMPARE(gone.note(true), Change::began);
    QCOMPARE(gone.note(true), Change::none);
    QCOMPARE(gone.note(false), Change::ended);
    QCOMPARE(gone.note(false), Change::none);
    QVERIFY(!gone.current());
}

void TestQN7LogOnce::names_data()
{
    QTest::addColumn<QList<QStringList>>("listings");
    QTest::addColumn<QList<QStringList>>("said");

    QTest::newRow("each name once while it stays")
        << QList<QStringList>{{"b", "a"}, {"a", "b"}, {"a", "b"}} << QList<QStringList>{{"b", "a"}, {}, {}};
    QTest::newRow("only the new ones, in listing order")
        << QList<QStringList>{{"a"}, {"c", "a", "b"}} << QList<QStringList>{{"a"}, {"c", "b"}};
    // The second listing lacks "a", which drops it; the third then says "a" alone, since "b"
    // stayed throughout.
    QTest::newRow("a name that left and came back is said again")
        << QList<QStringList>{{"a", "b"}, {"b"}, {"a", "b"}} << QList<QStringList>{{"a", "b"}, {}, {"a"}};
    QTest::newRow("an empty listing forgets every name")
        << QList<QStringList>{{"a"}, {}, {"a"}} << QList<QStringList>{{"a"}, {}, {"a"}};
}

void TestQN7LogOnce::names()
{
    QFETCH(QList<QStringList>, listings);
    QFETCH(QList<QStringList>, said);
    QN7LoggedNames names;
    QList<QStringList> got;
    for (const QStringList &listing : listings) {
        got << names.note(listing);
        // What is kept is the last listing, no more: the set never outgrows the folder.
        QCOMPARE(names.size(), QSet<QString>(listing.cbegin(), listing.cend()).size());
        // Together with the equal size above, finding every listed name proves that the kept set
        // is exactly this listing, with no name left over from an earlier one.
        for (const QString &n : listing)
            QVERIFY(names.contains(n));
    }
    QCOMPARE(got, said);
}

QTEST_GUILESS_MAIN(TestQN7LogOnce)
#include "tst_QN7LogOnce.moc"
