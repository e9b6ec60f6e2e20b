// While a message box or the colour dialog is open, no press, move or
// release reaches the viewers: no drag starts, nothing is sampled and the
// colour dialog is not asked for again.
#include "DragFixture.h"

#include <QAbstractButton>
#include <QColorDialog>
#include <QMessageBox>
#include <QTimer>

#include <functional>

namespace {
// Collects Qt's warnings while it lives (a second exec of the open colour
// dialog is refused with one).
class Warnings {
  public:
    Warnings() { previous_ = qInstallMessageHandler(Record); }
    ~Warnings() { qInstallMessageHandler(previous_); }
    static QStringList& Seen() {
        static QStringList seen;
        return seen;
    }

  private:
    static void Record(QtMsgType type, const QMessageLogContext&, const QString& message) {
        if (type == QtWarningMsg)
            Seen().append(message);
    }
    QtMessageHandler previous_ = nullptr;
};

// Rejects every modal window that opens over `outer` while `outer` lives and
// counts them, so that a leak shows as a count instead of a test that waits.
void CloseModalsOpenedOver(QWidget* outer, int& opened) {
    auto* poll = new QTimer(outer);
    poll->setInterval(0);
    QObject::connect(poll, &QTimer::timeout, poll, [outer, &opened] {
        auto* top = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (top && top != outer) {
            ++opened;
            top->reject();
        }
    });
    poll->start();
}
} // namespace

class ModalTest : public DragTest {
  protected:
    // Everything a user can do with the mouse on each viewer.
    void PressMoveReleaseAndDoubleClickEveryViewer() {
        for (TPaintBox* viewer : Viewers()) {
            Press(viewer);
            Move(viewer, 100, 50);
            Release(viewer);
            DoubleClick(viewer);
        }
    }

    // Runs `poke` from inside the next modal window, records what the
    // window's state was then, and closes the window with `close`.
    void WhileTheNextModalIsOpen(const std::function<void()>& poke,
                                 const std::function<void(QWidget*)>& close) {
        OnNextModal([=](QWidget* modal) {
            CloseModalsOpenedOver(modal, modalsOpenedInside);
            poke();
            dragRanInside = form->DragSource != nullptr;
            dialogAskedInside = form->DialogRequested;
            stateInside = CurrentState();
            close(modal);
        });
    }

    static void PressOk(QWidget* modal) {
        static_cast<QMessageBox*>(modal)->button(QMessageBox::Ok)->click();
    }
    static void Cancel(QWidget* modal) { static_cast<QDialog*>(modal)->reject(); }

    int modalsOpenedInside = 0;
    bool dragRanInside = true;
    bool dialogAskedInside = true;
    RecordState stateInside;
};

TEST_F(ModalTest, AMessageBoxKeepsPressesMovesAndReleasesFromTheViewers) {
    SetSnap(false);
    const RecordState before = CurrentState();
    screen->ResetCounts();
    WhileTheNextModalIsOpen([this] { PressMoveReleaseAndDoubleClickEveryViewer(); }, PressOk);
    TForm1::Click(form->Help_Tips_MItem);

    EXPECT_EQ(modalsOpenedInside, 0);
    EXPECT_FALSE(dragRanInside);
    EXPECT_FALSE(dialogAskedInside);
    EXPECT_EQ(stateInside, before);
    EXPECT_EQ(screen->PointerReads() + screen->Captures() + screen->PixelReads(), 0);
    EXPECT_FALSE(UndoEnabled());
    ExpectRestHandlers();
}

TEST_F(ModalTest, TheColourDialogKeepsAPickFromStartingBehindIt) {
    const RecordState before = CurrentState();
    screen->ResetCounts();
    WhileTheNextModalIsOpen([this] { PressMoveReleaseAndDoubleClickEveryViewer(); }, Cancel);
    TForm1::Click(form->Function_Dialog_MItem);

    EXPECT_EQ(modalsOpenedInside, 0);
    EXPECT_FALSE(dragRanInside);
    EXPECT_FALSE(dialogAskedInside);
    EXPECT_EQ(stateInside, before);
    EXPECT_EQ(screen->PixelReads(), 0);
    EXPECT_EQ(CurrentState(), before);
    EXPECT_FALSE(UndoEnabled());
    ExpectRestHandlers();
}

TEST_F(ModalTest, TheColourDialogOfADoubleClickIsNeverOpenedTwice) {
    Warnings warnings;
    int opened = 0;
    WhileTheNextModalIsOpen(
        [&] {
            ++opened;
            DoubleClick(form->PaintBox3);
            DoubleClick(form->PaintBox4);
        },
        Cancel);
    DoubleClick(form->PaintBox3);

    EXPECT_EQ(opened, 1);
    EXPECT_EQ(modalsOpenedInside, 0);
    EXPECT_FALSE(dragRanInside);
    EXPECT_TRUE(Warnings::Seen().filter("Recursive").isEmpty()) << Warnings::Seen().join('\n').toStdString();
    EXPECT_EQ(form->Current->GetActive(), 1);
    EXPECT_FALSE(form->DialogRequested);
    ExpectRestHandlers();
}

TEST_F(ModalTest, MovesOfARunningDragSampleNothingWhileTheCloseQuestionIsOpen) {
    SetSnap(false);
    SetOptions([](AppSystemOptions& o) { o.Confirm = true; });
    Press(form->PaintBox3);
    Move(form->PaintBox3, 100, 50);
    const RecordState picked = CurrentState();
    screen->ResetCounts();
    WhileTheNextModalIsOpen([this] { Move(form->PaintBox3, 200, 60); },
                            [](QWidget* modal) {
                                static_cast<QMessageBox*>(modal)
                                    ->button(QMessageBox::Cancel)
                                    ->click();
                            });
    EXPECT_FALSE(form->close());

    EXPECT_EQ(stateInside, picked);
    EXPECT_EQ(screen->PixelReads(), 0);
    EXPECT_EQ(form->DragSource, form->PaintBox3) << "the drag goes on after Cancel";
    Move(form->PaintBox3, 200, 60);
    EXPECT_EQ(form->Current->GetColour(1), PatternColour(200, 60));
}
