/*
 * Tests how the application object creates forms and modules, owns and destroys them, and shows
 * errors. Probe classes write their construction and destruction steps into a shared event log.
 * The global pointers are the references that CreateForm fills. Each test starts with a fresh
 * ScopedApplication titled "Title" and a MessageBoxRecorder, so error boxes are captured instead
 * of shown. The tests then check that references are set before constructors run, emptied when
 * construction fails, and emptied when the application is destroyed.
 */
#include "Application.h"
#include "Exceptions.h"
#include "TestSupport.h"

#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <memory>

namespace {

// Shared log of construction and destruction steps. init clears it, so each test compares only its
// own entries.
std::vector<std::string> events;

// Records its destruction.
class TProbeOwned : public TComponent {
public:
    using TComponent::TComponent;
    ~TProbeOwned() override { events.push_back("destroyed " + Name); }
};

class TProbeForm;
TProbeForm* ProbeForm = nullptr;
TProbeForm* OtherForm = nullptr;
bool failConstruction = false;

class TProbeForm : public TForm {
public:
    explicit TProbeForm(TComponent* owner) : TForm(owner)
    {
        // Records whether CreateForm stored the new form in its reference before this constructor
        // body ran.
        events.push_back(ProbeForm == this || OtherForm == this ? "reference set" : "reference not set");
        // Gives a failed construction an owned child to destroy, which shows up in the log as
        // "destroyed child".
        Adopt(std::make_unique<TProbeOwned>(this))->Name = "child";
        // Throwing after the child is adopted lets the test check both the child's destruction and
        // the emptied reference.
        if (failConstruction)
            throw Exception("construction failed");
    }
    ~TProbeForm() override { events.push_back("form destroyed"); }
};

class TProbeModule;
TProbeModule* ProbeModule = nullptr;

class TProbeModule : public TDataModule {
public:
    explicit TProbeModule(TComponent* owner) : TDataModule(owner) {}
    ~TProbeModule() override { events.push_back("module destroyed"); }
};

// A form whose creation handler fails half-way with the given error.
class TFailingCreate : public TForm {
public:
    explicit TFailingCreate(TComponent* owner) : TForm(owner)
    {
        // The handler throws between its two log entries. A log of "handler started" then
        // "constructed" therefore shows that the error stopped the handler but not the
        // constructor.
        DoCreate([this] {
            events.push_back("handler started");
            throwError();
            events.push_back("handler finished");
        });
        events.push_back("constructed");
    }
    // Set by each test before CreateForm runs; the creation handler calls it to raise that test's
    // error.
    static inline std::function<void()> throwError;
};
TFailingCreate* FailingCreate = nullptr;

class TClickForm : public TForm {
public:
    explicit TClickForm(TComponent* owner) : TForm(owner), button(new QPushButton(this))
    {
        // Clicking runs ButtonClick, which throws, so the error is raised inside the event loop.
        BindClick(button, &TClickForm::ButtonClick);
    }
    void ButtonClick(TObject*) { throw Exception("handler failed"); }
    QPushButton* button;
};
TClickForm* ClickForm = nullptr;

// A form whose creation handler reaches it through its reference, as creation handlers do.
class TSelfNaming;
TSelfNaming* SelfNaming = nullptr;
class TSelfNaming : public TForm {
public:
    explicit TSelfNaming(TComponent* owner) : TForm(owner)
    {
        // The lambda captures nothing and reaches the form only through SelfNaming, so it works
        // only if the reference is set before the handler runs.
        DoCreate([] { SelfNaming->Name = "named through its reference"; });
    }
};

} // namespace

class TestApplication : public QObject {
    Q_OBJECT

    std::unique_ptr<ScopedApplication> application;
    std::unique_ptr<MessageBoxRecorder> messages;

private slots:
    void init()
    {
        events.clear();
        failConstruction = false;
        // Title is set right after creation because the error box test expects "Title" as its
        // caption.
        application = std::make_unique<ScopedApplication>();
        (*application)->Title = "Title";
        messages = std::make_unique<MessageBoxRecorder>();
    }
    void cleanup()
    {
        // Destroys the recorder before the application, the reverse of the order init created them
        // in.
        messages.reset();
        application.reset();
    }

    void creationHandlersReachTheFormThroughItsReference()
    {
        Application->CreateForm(SelfNaming);
        QCOMPARE(SelfNaming->Name, std::string("named through its reference"));
        QVERIFY(messages->boxes.empty());
        // Destroying the application destroys the form it owns, which must also empty the form's
        // reference.
        application.reset();
        QCOMPARE(SelfNaming, nullptr);
    }

    void failedConstructionEmptiesTheReference()
    {
        failConstruction = true;
        try {
            Application->CreateForm(ProbeForm);
            QFAIL("no error raised");
        } catch (const Exception& error) {
            QCOMPARE(error.Message(), std::string("construction failed"));
        }
        // Not QCOMPARE: printing a pointer that is left would read the destroyed form.
        QVERIFY2(ProbeForm == nullptr, "the reference still names the destroyed form");
        // "form destroyed" is missing because a constructor that throws never runs its own class's
        // destructor; only the adopted child is destroyed.
        QCOMPARE(events, (std::vector<std::string>{"reference set", "destroyed child"}));
        QCOMPARE(Application->ComponentCount(), std::size_t{0});
        QCOMPARE(Application->MainForm(), nullptr);
    }

    void firstFormBecomesMainAndModulesNever()
    {
        // A data module created first must not become the main form. The first form then does, and
        // the later OtherForm does not replace it.
        Application->CreateForm(ProbeModule);
        QCOMPARE(Application->MainForm(), nullptr);
        Application->CreateForm(ProbeForm);
        Application->CreateForm(OtherForm);
        QCOMPARE(Application->MainForm(), static_cast<TForm*>(ProbeForm));
    }

    void ownedComponentsAreDestroyedNewestFirst()
    {
        Application->CreateForm(ProbeModule);
        Application->CreateForm(ProbeForm);
        // Drops the construction entries so that only the destruction order is compared.
        events.clear();
        application.reset();
        // The newest form goes first, with its child destroyed after the form's destructor body,
        // and then the older module.
        QCOMPARE(events, (std::vector<std::string>{"form destroyed", "destroyed child", "module destroyed"}));
    }

    void errorBoxText_data()
    {
        QTest::addColumn<QByteArray>("message");
        QTest::addColumn<QByteArray>("text");
        // A full stop is added after a letter, digit or slash, but not after an existing full
        // stop, a closing quote or a comma. Empty text stays empty.
        QTest::newRow("letter gets a full stop") << QByteArray("Failed") << QByteArray("Failed.");
        QTest::newRow("digit gets a full stop") << QByteArray("code 7") << QByteArray("code 7.");
        QTest::newRow("full stop stays single") << QByteArray("Done.") << QByteArray("Done.");
        QTest::newRow("closing quote sorts before the full stop")
            << QByteArray("Invalid data type for 'USERNAME'") << QByteArray("Invalid data type for 'USERNAME'");
        QTest::newRow("comma sorts before") << QByteArray("a,") << QByteArray("a,");
        QTest::newRow("slash sorts after") << QByteArray("a/") << QByteArray("a/.");
        QTest::newRow("Chinese character gets a full stop") << QByteArray("\xB4\xED") << QByteArray("\xB4\xED.");
        QTest::newRow("empty message stays empty") << QByteArray() << QByteArray();
    }
    void errorBoxText()
    {
        QFETCH(QByteArray, message);
        QFETCH(QByteArray, text);
        Application->ShowException(Exception(message.toStdString()));
        QCOMPARE(messages->boxes.size(), std::size_t{1});
        QCOMPARE(QByteArray::fromStdString(messages->boxes[0].text), text);
        QCOMPARE(messages->boxes[0].caption, std::string("Title"));
        QCOMPARE(messages->boxes[0].flags, 16u);
    }

    void silentAbortShowsNothing()
    {
        // EAbort is silent and must produce no box at all.
        Application->ShowException(EAbort("aborted"));
        QVERIFY(messages->boxes.empty());
    }

    void creationHandlerErrorIsShownAndTheWindowStillOpens()
    {
        TFailingCreate::throwError = [] { throw Exception("in handler"); };
        Application->CreateForm(FailingCreate);
        QCOMPARE(events, (std::vector<std::string>{"handler started", "constructed"}));
        QCOMPARE(messages->boxes.size(), std::size_t{1});
        QCOMPARE(messages->boxes[0].text, std::string("in handler."));
        // The handler's error is shown, but the form still becomes the main form.
        QCOMPARE(Application->MainForm(), static_cast<TForm*>(FailingCreate));
    }

    void handlerErrorDuringTheLoopIsShownAndTheLoopGoesOn()
    {
        Application->CreateForm(ClickForm);
        // Queuing the click makes it happen inside Run's event loop. The close is queued one turn
        // later, so the loop ends only after the error box, and Run returns 0.
        QTimer::singleShot(0, [] {
            QTest::mouseClick(ClickForm->button, Qt::LeftButton);
            QTimer::singleShot(0, [] { Application->MainForm()->close(); });
        });
        QCOMPARE(Application->Run(), 0);
        QCOMPARE(messages->boxes.size(), std::size_t{1});
        QCOMPARE(messages->boxes[0].text, std::string("handler failed."));
    }
};

// Factory called from the forms test main to hand this test object to the runner.
QObject* NewTestApplication()
{
    return new TestApplication;
}

#include "TestApplication.moc"
