#pragma once
#include "model/AppData.h"
#include "model/AppSystemOptions.h"
#include "model/Image.h"
#include "screen/ScreenSource.h"
#include "model/ViewerDrawing.h"
#include "ui/FramePacer.h"
#include "ui/MenuImages.h"
#include "ui/X11MotionRoute.h"

#include <QMainWindow>

#include <array>
#include <memory>
#include <vector>

class QAction;
class QCheckBox;
class QColorDialog;
class QComboBox;
class QLineEdit;
class QMenu;
class QMenuBar;
class QPainter;
class QPushButton;
class QSessionManager;
class TPaintBox;

// The one main window: its controls and menus, all of the program's state,
// and the handlers that act on it. Its operations are defined in this folder,
// a file per concern: TForm1.cpp (life, history, boxes), Layout.cpp
// (controls, menus, events), Commands.cpp, Options.cpp, SettingsFile.cpp,
// Drag.cpp and DragPointer.cpp (the sampling drag), Viewers.cpp (drawing and
// painting), Accessibility.cpp, Topmost.cpp.
class TForm1 : public QMainWindow {
public:
    explicit TForm1(std::unique_ptr<ScreenSource> screen, QWidget* parent = nullptr);
    ~TForm1() override;

    // --- Controls, in creation order (later ones lie above earlier ones).
    TPaintBox* PaintBox2 = nullptr;  // colour viewer, top right; also slot 0, the back one
    TPaintBox* PaintBox5 = nullptr;  // RGB graph under the colour viewer (option Graph)
    TPaintBox* PaintBox1 = nullptr;  // zoom viewer, top left
    TPaintBox* PaintBox3 = nullptr;  // slot 1, over slot 0
    TPaintBox* PaintBox4 = nullptr;  // slot 2, the front one
    QPushButton* Button2 = nullptr;  // "A": copies all three slots
    QCheckBox* CheckBox1 = nullptr;  // "Sync": a colour drag also takes a zoom picture
    QComboBox* ComboBox1 = nullptr;  // notation list
    QLineEdit* Edit1 = nullptr;      // colour text of the active slot
    QPushButton* Button1 = nullptr;  // "C": copies the colour text

    // The viewer of each slot, by slot.
    std::array<TPaintBox*, 3> SlotViewers() const { return {PaintBox2, PaintBox3, PaintBox4}; }

    // --- Components without a place on the window.
    QMenu* PopupMenu1 = nullptr;
    // Made by CreateColorDialog1() when the dialog is first wanted.
    QColorDialog* ColorDialog1 = nullptr;
    MenuImages ImageList1;
    QMenuBar* MainMenu1 = nullptr;
    MenuImageBinding MainMenu1Images;
    MenuImageBinding PopupMenu1Images;

    // --- Main menu: Function (Undo, Redo | Random, Dialog | Options | Exit)
    // and Help (Help, Tips | About); N1 to N5 are the separators "|", N4 the
    // one before Options > Default.
    QMenu* Function_MItem = nullptr;
    QAction* Function_Undo_MItem = nullptr;
    QAction* Function_Redo_MItem = nullptr;
    QAction* N1 = nullptr;
    QAction* Function_Random_MItem = nullptr;
    QAction* Function_Dialog_MItem = nullptr;
    QAction* N2 = nullptr;
    QMenu* Function_Options_MItem = nullptr;
    QAction* Function_Options_Zoom_MItem = nullptr;
    QAction* Function_Options_Snap_MItem = nullptr;
    QAction* Function_Options_Graph_MItem = nullptr;
    QAction* Function_Options_BGR_MItem = nullptr;
    QAction* Function_Options_Topmost_MItem = nullptr;
    QAction* Function_Options_MenuBar_MItem = nullptr;
    QAction* Function_Options_MenuIcons_MItem = nullptr;
    QAction* Function_Options_Confirm_MItem = nullptr;
    QAction* N4 = nullptr;
    QAction* Function_Options_Default_MItem = nullptr;
    QAction* N3 = nullptr;
    QAction* Function_Exit_MItem = nullptr;
    QMenu* Help_MItem = nullptr;
    QAction* Help_Help_MItem = nullptr;
    QAction* Help_Tips_MItem = nullptr;
    QAction* N5 = nullptr;
    QAction* Help_About_MItem = nullptr;

    // --- Context menu: the Function menu's items but Exit, then (only
    // without the menu bar) Popup_N3 and the Help menu. Each item forwards
    // its click to its main-menu twin.
    QAction* Popup_Undo_MItem = nullptr;
    QAction* Popup_Redo_MItem = nullptr;
    QAction* Popup_N1_MItem = nullptr;
    QAction* Popup_Random_MItem = nullptr;
    QAction* Popup_Dialog_MItem = nullptr;
    QAction* Popup_N2_MItem = nullptr;
    QMenu* Popup_Options_MItem = nullptr;
    QAction* Popup_Options_Zoom_MItem = nullptr;
    QAction* Popup_Options_Snap_MItem = nullptr;
    QAction* Popup_Options_Graph_MItem = nullptr;
    QAction* Popup_Options_BGR_MItem = nullptr;
    QAction* Popup_Options_Topmost_MItem = nullptr;
    QAction* Popup_Options_MenuBar_MItem = nullptr;
    QAction* Popup_Options_MenuIcons_MItem = nullptr;
    QAction* Popup_Options_Confirm_MItem = nullptr;
    QAction* Popup_Options_N1_MItem = nullptr;
    QAction* Popup_Options_Default_MItem = nullptr;
    QAction* Popup_N3_MItem = nullptr;
    QMenu* Popup_Help_MItem = nullptr;
    QAction* Popup_Help_Help_MItem = nullptr;
    QAction* Popup_Help_Tips_MItem = nullptr;
    QAction* Popup_Help_N1_MItem = nullptr;
    QAction* Popup_Help_About_MItem = nullptr;

    // Each context-menu item (submenus included) with its main-menu twin,
    // paired once as the context menu is built.
    struct MenuTwin {
        QAction* Popup;
        QAction* Main;
    };
    std::vector<MenuTwin> MenuTwins;

    // --- State, in declaration order; the owned ones are freed in reverse.
    std::unique_ptr<Image> SwatchBitmap;
    std::unique_ptr<Image> GraphBitmap;
    std::unique_ptr<AppData> Current;
    std::unique_ptr<AppData> DragBackup;
    std::unique_ptr<AppData> UndoSnapshot;
    TPaintBox* DragSource = nullptr;
    bool ViewerCaptured = false;
    bool DragChanged = false;
    // The drag changed the colour since the text, the swatches and the
    // graph were last drawn; they are drawn once per frame.
    bool ColourUnshown = false;
    bool DialogRequested = false;
    // Shift holds the drag's samples: a live drag follows no move and no
    // frame until it is released.
    bool DragFrozen = false;
    AppSystemOptions Options;
    std::unique_ptr<ScreenSource> Screen;
    // The run has told the user that the screen cannot be read here.
    bool ScreenUnavailableShown = false;
    // The screen source's news waits for the event loop, and is not taken
    // up inside a sample that runs one of its own while it waits for frames.
    bool ScreenUpdatePending = false;
    bool Sampling = false;
    // The window position the settings file held at start-up.
    QPoint StoredPosition;
    // The zoom viewer's enlarged picture, what SwatchBitmap holds, and the
    // window's paints, one per frame.
    ZoomPicture PaintBox1Picture;
    SwatchPicture SwatchBitmapDrawn;
    FramePacer Painting{this};
    // The drag's moves on X11, taken ahead of Qt's delivery.
    X11MotionRoute DragMotion;

    // --- Handlers of the window, menus and controls.
    void FormCloseQuery(QObject* Sender, bool& CanClose);
    void FormClose(QObject* Sender);
    void SessionEndQuery(QSessionManager& manager);
    void Popup_MItemClick(QObject* Sender);
    void Function_MItemClick(QObject* Sender);
    void Help_MItemClick(QObject* Sender);
    void Button1Click(QObject* Sender);
    void Button2Click(QObject* Sender);
    void ComboBox1Click(QObject* Sender);
    void Edit1KeyPress(QObject* Sender, char& Key);

    // --- Handlers of the viewers and the drag's keys.
    void PaintBoxMouseDown(TPaintBox* Sender, Qt::MouseButton Button, Qt::KeyboardModifiers Shift,
                           const PointerEvent& At);
    void PaintBoxMouseMove(TPaintBox* Sender, Qt::KeyboardModifiers Shift, const PointerEvent& At);
    void PaintBoxMouseUp(TPaintBox* Sender, Qt::MouseButton Button, Qt::KeyboardModifiers Shift,
                         const PointerEvent& At);
    void PaintBoxDblClick(TPaintBox* Sender);
    void FormKeyDown(QObject* Sender, int& Key, Qt::KeyboardModifiers Shift);
    void FormKeyUp(QObject* Sender, int& Key, Qt::KeyboardModifiers Shift);
    void PopupMenu1Popup(QObject* Sender);
    void PaintBox1Paint(TPaintBox* Sender, QPainter& Canvas);
    void PaintBox2Paint(TPaintBox* Sender, QPainter& Canvas);
    void PaintBox5Paint(TPaintBox* Sender, QPainter& Canvas);

    // --- Handler of the Sync box.
    void CheckBox1Click(QObject* Sender);

    // --- Sampling drag and drawing.
    // What asked for a sample: a move reads the newest frame at the event's
    // position; the release and the keys want the screen as it is now, and a
    // key has no position of its own.
    enum class SampleCause { Move, Release, Key };
    void StartDrag(TPaintBox* viewer, const PointerEvent& press);
    void Sample(SampleCause cause);
    void EndDrag(bool commit);
    // The cross pointer while a drag runs from the viewer, else the normal one.
    void ShowDragPointer(TPaintBox* viewer, bool dragging);
    void ToggleCentreMark();
    void RepaintViewer();
    void RefreshColour();
    // Tells assistive technology each slot's colour text and the graph's
    // components.
    void DescribeColours();

    // --- Colour text and commands.
    void CreateColorDialog1();
    bool FormatColour(TColor colour, QString& text) const;
    bool ParseColour(const QString& text, TColor& colour) const;
    bool ApplyText(QString text);

    // --- History.
    void ResetHistory();
    void SaveUndo(const AppData& record);
    void SaveRedo(const AppData& record);

    // --- Options and settings.
    void ApplyOptions(AppSystemOptions options);
    // The option field (0..8) an option item of either menu toggles, or -1.
    int OptionIndexOfItem(const QObject* item) const;
    void ToggleOption(int index);
    void RestoreDefaultOptions();
    // Puts the window into or out of the always-on-top group without
    // hiding or moving it.
    void SetTopmost(bool on);
    void LoadSettings();
    void SaveSettings();

    // Runs the item's click handler unless the item is disabled.
    static void Click(QAction* item);
    // The question and information boxes of the program: true for OK.
    bool AskQuestion(const QString& text, const QString& caption);
    void ShowInformation(const QString& text, const QString& caption);

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void BuildControls();
    void NameControls();
    void BuildMainMenu();
    void BuildPopupMenu();
    QAction* AddTwin(QMenu* menu, const QString& caption, QAction* main);
    void BindEvents();
    void MirrorHistory();
    int SlotOfViewer(const TPaintBox* viewer) const;
    void AttachRestHandlers(TPaintBox* viewer);
    void AttachDragHandlers(TPaintBox* viewer);
    void CheckScreenState();
    void ListenToScreen();
    void TakeScreenUpdate();
    void PopupMenuAt(QWidget* control, const QPoint& position);
};
