// The gate that holds a view's display work while no one can see it: it
// tells the view's coming and going, and tells nothing once the view, or the
// object its callback works on, is being destroyed (QWidget's own destructor
// hides a shown widget after the parts the callbacks use are gone).
#include "kit/SeenGate.h"
#include "support/TestEnv.h"

#include <QVBoxLayout>
#include <QWidget>

namespace {

// A view whose destructor marks the moment its own parts are gone.
class View : public QWidget
{
    Q_OBJECT

public:
    View(QStringList *calls, bool *gone, QWidget *parent = nullptr)
        : QWidget(parent)
        , gone_(gone)
    {
        gate = new SeenGate(this, [calls, gone] { *calls << (*gone ? QStringLiteral("show after") : QStringLiteral("show")); });
        gate->onSeenChanged([calls, gone](bool seen) {
            *calls << (*gone ? QStringLiteral("change after") : (seen ? QStringLiteral("seen") : QStringLiteral("unseen")));
        });
        resize(200, 100);
    }
    ~View() override { *gone_ = true; }

    SeenGate *gate = nullptr;

private:
    bool *gone_;
};

// A window whose own parts a gate on its child works on.
class Owner : public QWidget
{
    Q_OBJECT

public:
    Owner(QStringList *calls, bool *gone)
        : gone_(gone)
    {
        auto *layout = new QVBoxLayout(this);
        child = new QWidget(this);
        layout->addWidget(child);
        auto *gate = new SeenGate(child, {});
        gate->onSeenChanged(
            [calls, gone](bool seen) {
                *calls << (*gone ? QStringLiteral("change after") : (seen ? QStringLiteral("seen") : QStringLiteral("unseen")));
            },
            this);
        resize(200, 100);
    }
    ~Owner() override { *gone_ = true; }

    QWidget *child = nullptr;

private:
    bool *gone_;
};

} // namespace

class TestSeenGate : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void comingAndGoingAreTold()
    {
        QStringList calls;
        bool gone = false;
        View view(&calls, &gone);
        view.gate->request(); // not seen: held
        QVERIFY(view.gate->isPending());
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        QCOMPARE(calls, (QStringList{QStringLiteral("show"), QStringLiteral("seen")}));
        view.hide();
        QCOMPARE(calls.last(), QStringLiteral("unseen"));
    }

    void aViewBeingDestroyedIsToldNothing()
    {
        QStringList calls;
        bool gone = false;
        auto *view = new View(&calls, &gone);
        view->show();
        QVERIFY(QTest::qWaitForWindowExposed(view));
        view->gate->request();
        delete view; // shown: QWidget's destructor hides it
        QVERIFY2(!calls.join(QLatin1Char(' ')).contains(QStringLiteral("after")), qPrintable(calls.join(QLatin1Char(' '))));
    }

    void anOwnerBeingDestroyedIsToldNothing()
    {
        QStringList calls;
        bool gone = false;
        auto *owner = new Owner(&calls, &gone);
        owner->show();
        QVERIFY(QTest::qWaitForWindowExposed(owner));
        QCOMPARE(calls, QStringList{QStringLiteral("seen")});
        delete owner; // its window closes and hides the child
        QVERIFY2(!calls.join(QLatin1Char(' ')).contains(QStringLiteral("after")), qPrintable(calls.join(QLatin1Char(' '))));
    }
};

QUENLARK_TEST_MAIN(TestSeenGate)
#include "tst_seengate.moc"
