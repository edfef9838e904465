// The pass's state: which moves the pass takes, what each state says about the pass, and that a
// move off those is reported and still taken.

#include "QN7PassState.h"

#include <QRegularExpression>
#include <QTest>

Q_DECLARE_METATYPE(QN7PassState::Step)

namespace {

using Step = QN7PassState::Step;
using Relist = QN7PassState::Relist;
using Index = QN7PassState::Index;

const QList<Step> everyStep{Step::idle,       Step::posted,  Step::listing,      Step::listingWoken, Step::merging,
                            Step::scheduling, Step::waiting, Step::waitingWoken, Step::throttling};

// The moves of the pass as its maintainer draws them: a relist asked for while no pass runs is
// posted; a pass lists first or schedules from what it knows; a wake-up is posted once.
const QList<std::pair<Step, Step>> passMoves{
    {Step::idle, Step::posted},
    {Step::idle, Step::listing},
    {Step::idle, Step::scheduling},
    {Step::posted, Step::listing},
    {Step::posted, Step::scheduling},
    {Step::listing, Step::listingWoken},
    {Step::listingWoken, Step::listing},
    {Step::listing, Step::merging},
    {Step::listingWoken, Step::merging},
    {Step::merging, Step::scheduling},
    {Step::merging, Step::waiting},
    {Step::scheduling, Step::idle},
    {Step::scheduling, Step::waiting},
    {Step::waiting, Step::waitingWoken},
    {Step::waitingWoken, Step::scheduling},
    {Step::waitingWoken, Step::throttling},
    {Step::waitingWoken, Step::listing},
    {Step::throttling, Step::listing},
    {Step::throttling, Step::scheduling},
};

// The moves the pass takes from idle to the given step.
QList<Step> pathTo(Step step)
{
    switch (step) {
    case Step::idle:
        return {};
    case Step::posted:
        return {Step::posted};
    case Step::listing:
        return {Step::listing};
    case Step::listingWoken:
        return {Step::listing, Step::listingWoken};
    case Step::merging:
        return {Step::listing, Step::merging};
    case Step::scheduling:
        return {Step::scheduling};
    case Step::waiting:
        return {Step::scheduling, Step::waiting};
    case Step::waitingWoken:
        return {Step::scheduling, Step::waiting, Step::waitingWoken};
    case Step::throttling:
        return {Step::scheduling, Step::waiting, Step::waitingWoken, Step::throttling};
    }
    return {};
}

// A state in the given step, reached by moves the pass takes.
QN7PassState at(Step step)
{
    QN7PassState s;
    for (Step to : pathTo(step))
        s.enter(to);
    return s;
}

} // namespace

class TestQN7PassState : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void constructed();
    void moves_data();
    void moves();
    void whatAStepSays_data();
    void whatAStepSays();
    void relistWish();
    void indexTrust();
    void aWrongMoveIsReportedAndTaken();
};

void TestQN7PassState::init()
{
    // Any report a test does not expect fails it.
    QTest::failOnWarning(QRegularExpression(QStringLiteral("^QN7 pass: ")));
}

void TestQN7PassState::constructed()
{
    // A new queue runs no pass, owes a walk and has listed nothing; its journal is still to mend.
    const QN7PassState s;
    QCOMPARE(s.step(), Step::idle);
    QVERIFY(!s.busy());
    QVERIFY(s.relistOwed());
    QVERIFY(!s.hasListed());
    QVERIFY(!s.verifyBeforeStart());
    QVERIFY(!s.movesRecovered());
}

void TestQN7PassState::moves_data()
{
    QTest::addColumn<Step>("from");
    QTest::addColumn<Step>("to");
    QTest::addColumn<bool>("allowed");
    for (Step from : everyStep)
        for (Step to : everyStep)
            QTest::addRow("%s -> %s", QN7PassState::name(from), QN7PassState::name(to))
                << from << to << passMoves.contains({from, to});
}

void TestQN7PassState::moves()
{
    QFETCH(Step, from);
    QFETCH(Step, to);
    QFETCH(bool, allowed);
    QCOMPARE(QN7PassState::allowed(from, to), allowed);
    QN7PassState s = at(from);
    QCOMPARE(s.step(), from);
    if (!allowed)
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^QN7 pass: step ")));
    s.enter(to);
    QCOMPARE(s.step(), to);
}

void TestQN7PassState::whatAStepSays_data()
{
    QTest::addColumn<Step>("step");
    QTest::addColumn<bool>("busy");
    QTest::addColumn<bool>("listing");

    // A posted pass has not begun: the queue counts as idle until it runs.
    QTest::newRow("idle") << Step::idle << false << false;
    QTest::newRow("posted") << Step::posted << false << false;
    QTest::newRow("listing") << Step::listing << true << true;
    QTest::newRow("listingWoken") << Step::listingWoken << true << true;
    // Once the walk's result is being applied, the queue's own changes need no more recording.
    QTest::newRow("merging") << Step::merging << true << false;
    QTest::newRow("scheduling") << Step::scheduling << true << false;
    QTest::newRow("waiting") << Step::waiting << true << false;
    QTest::newRow("waitingWoken") << Step::waitingWoken << true << false;
    QTest::newRow("throttling") << Step::throttling << true << false;
}

void TestQN7PassState::whatAStepSays()
{
    QFETCH(Step, step);
    QFETCH(bool, busy);
    QFETCH(bool, listing);
    const QN7PassState s = at(step);
    QCOMPARE(s.busy(), busy);
    QCOMPARE(s.listing(), listing);
}

void TestQN7PassState::relistWish()
{
    QN7PassState s;
    s.setRelist(Relist::none);
    QVERIFY(!s.relistOwed());
    s.owe();
    QCOMPARE(s.relist(), Relist::owed);
    s.setRelist(Relist::sentAhead);
    // Asking again keeps the schedule step already taken ahead of the walk: one per walk.
    s.owe();
    QCOMPARE(s.relist(), Relist::sentAhead);
    QVERIFY(s.relistOwed());
    // The walk begins.
    s.setRelist(Relist::none);
    QVERIFY(!s.relistOwed());
    QVERIFY(!QN7PassState::allowed(Relist::none, Relist::sentAhead));
}

void TestQN7PassState::indexTrust()
{
    QN7PassState s;
    // The first walk begins: the journal is read once, whatever comes after.
    s.setIndex(Index::unlisted);
    QVERIFY(s.movesRecovered());
    QVERIFY(!s.hasListed());
    s.setIndex(Index::listed);
    QVERIFY(s.hasListed());
    QVERIFY(!s.verifyBeforeStart());
    // A start: jobs sent before the next walk is applied are looked at first.
    s.setIndex(Index::listedBefore);
    QVERIFY(s.hasListed());
    QVERIFY(s.verifyBeforeStart());
    // Another folder: nothing listed, and no walk of the old one to verify against.
    s.setIndex(Index::unlisted);
    QVERIFY(!s.hasListed());
    QVERIFY(!s.verifyBeforeStart());
    QVERIFY(s.movesRecovered());
    QVERIFY(!QN7PassState::allowed(Index::unlisted, Index::neverListed));
    QVERIFY(!QN7PassState::allowed(Index::unlisted, Index::listedBefore));
}

void TestQN7PassState::aWrongMoveIsReportedAndTaken()
{
    QN7PassState s;
    // Setting what is there already is no move.
    s.setIndex(Index::neverListed);
    s.setRelist(Relist::owed);
    QTest::ignoreMessage(QtWarningMsg, "QN7 pass: index neverListed -> listed is not a move of the pass");
    s.setIndex(Index::listed);
    QCOMPARE(s.index(), Index::listed);
    // The pass never steps into the step it is in.
    s.enter(Step::scheduling);
    QTest::ignoreMessage(QtWarningMsg, "QN7 pass: step scheduling -> scheduling is not a move of the pass");
    s.enter(Step::scheduling);
    QCOMPARE(s.step(), Step::scheduling);
}

QTEST_GUILESS_MAIN(TestQN7PassState)
#include "tst_QN7PassState.moc"
