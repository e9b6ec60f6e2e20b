// The commands of the menus, the copy buttons, the notation list and the
// colour text.
#include "ui/TGui.h"
#include "model/Notations.h"
#include "ui/QtConversions.h"
#include "ui/TForm1.h"

#include <QAction>
#include <QClipboard>
#include <QColorDialog>
#include <QComboBox>
#include <QDesktopServices>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLineEdit>
#include <QUrl>

#include <cstdlib>
#include <utility>

namespace {
const char* const kTipsText = "[Mouse Operation]\r\n"
                              "To zoom in around the mouse pointer, start dragging from top left "
                              "viewer.\r\n"
                              "To pick up a color, start dragging from top right viewer.\r\n"
                              "\r\n"
                              "[Key Function While Dragging]\r\n"
                              "To suspend the state, press Shift Key.\r\n"
                              "To cancel, press Escape Key.\r\n"
                              "To update while Options-Snap is checked on, press Control Key.\r\n"
                              "\r\n"
                              " [Others]\r\n"
                              " To show Color Dialog, double click on top right viewer.";

// Opens the page with the desktop's program for it, without a shell. A
// missing page is not handed over: the opener would report it, and a
// missing page must go unreported.
void OpenHelpPage() {
    if (QFileInfo::exists(HelpPath))
        QDesktopServices::openUrl(QUrl::fromLocalFile(HelpPath));
}

// On X11 the clipboard is served by its owner; when the program ends, Qt
// hands the text over to a running clipboard manager as the application
// object is destroyed, so it stays pasteable after a normal exit.
void PutOnClipboard(const QString& text) {
    QGuiApplication::clipboard()->setText(text);
}

// Undo and Redo swap the records themselves; the record handed to the
// history is then the snapshot itself, so only the menu state changes.
void ExchangeWithSnapshot(TForm1& form, bool undo) {
    std::swap(form.Current, form.UndoSnapshot);
    if (undo)
        form.SaveRedo(*form.UndoSnapshot);
    else
        form.SaveUndo(*form.UndoSnapshot);
    form.RepaintViewer();
    form.RefreshColour();
}

// Red, green and blue are drawn in this order from the C runtime's
// generator, seeded once at start. The zoom image is left as it is.
void PutRandomColour(TForm1& form) {
    form.SaveUndo(*form.Current);
    const int red = std::rand() % 256;
    const int green = std::rand() % 256;
    const int blue = std::rand() % 256;
    form.Current->SetActiveColour(TColor(red + green * 256 + blue * 65536));
    form.RefreshColour();
}

// A confirmed dialog makes a history step even for an unchanged colour; a
// cancelled one changes nothing.
void RunColourDialog(TForm1& form) {
    form.CreateColorDialog1();
    form.ColorDialog1->setCurrentColor(QColorOf(form.Current->GetActiveColour()));
    if (form.ColorDialog1->exec() != QDialog::Accepted)
        return;
    form.SaveUndo(*form.Current);
    form.Current->SetActiveColour(ColourOf(form.ColorDialog1->selectedColor()));
    form.RefreshColour();
}

// Typed text that was not applied with Enter gives way to the active
// colour, and so does text that a running drag has not yet shown.
void ShowActiveColourText(TForm1& form) {
    if (!form.Edit1->isModified() && !form.ColourUnshown)
        return;
    form.Edit1->setModified(false);
    form.RefreshColour();
}
} // namespace

void TForm1::Function_MItemClick(QObject* Sender) {
    EndDrag(false);
    if (Sender == Function_Undo_MItem || Sender == Function_Redo_MItem) {
        ExchangeWithSnapshot(*this, Sender == Function_Undo_MItem);
    } else if (Sender == Function_Random_MItem) {
        PutRandomColour(*this);
    } else if (Sender == Function_Dialog_MItem) {
        RunColourDialog(*this);
    } else if (const int option = OptionIndexOfItem(Sender); option >= 0) {
        ToggleOption(option);
    } else if (Sender == Function_Options_Default_MItem) {
        RestoreDefaultOptions();
    } else if (Sender == Function_Exit_MItem) {
        close();
    }
}

void TForm1::Help_MItemClick(QObject* Sender) {
    EndDrag(false);
    if (Sender == Help_Help_MItem) {
        if (AskQuestion("Opening HTML help file.\r\n\r\nSure?", "Help"))
            OpenHelpPage();
    } else if (Sender == Help_Tips_MItem) {
        ShowInformation(kTipsText, "Tips");
    } else if (Sender == Help_About_MItem) {
        ShowInformation(ProductName + " " + PlatformText + " " + VersionText + ".\r\n\r\n" +
                            CopyrightText,
                        "About");
    }
}

void TForm1::Button1Click(QObject*) {
    ShowActiveColourText(*this);
    PutOnClipboard(Edit1->text());
}

void TForm1::Button2Click(QObject*) {
    ShowActiveColourText(*this);
    QString all;
    for (int slot = 2; slot >= 0; --slot) {
        QString line;
        FormatColour(Current->GetColour(slot), line);
        all += line + "\r\n";
    }
    PutOnClipboard(all);
}

void TForm1::ComboBox1Click(QObject*) {
    RefreshColour();
}

void TForm1::Edit1KeyPress(QObject*, char& Key) {
    if (Key != '\r' && Key != '\n')
        return;
    ApplyText(Edit1->text());
    Key = '\0';
}

bool TForm1::ApplyText(QString text) {
    TColor colour = 0;
    const bool parsed = ParseColour(text, colour);
    if (parsed) {
        SaveUndo(*Current);
        Current->SetActiveColour(colour);
    }
    RefreshColour();
    return parsed;
}

bool TForm1::FormatColour(TColor colour, QString& text) const {
    const auto written = WriteColour(ComboBox1->currentIndex(), colour);
    if (!written)
        return false;
    text = TextOf(*written);
    return true;
}

// Latin-1 keeps one byte per character, so character positions (which the
// binary notations count) survive; a character beyond it becomes '?', which
// every notation reads like any other stray character.
bool TForm1::ParseColour(const QString& text, TColor& colour) const {
    const QByteArray bytes = text.toLatin1();
    const auto read =
        ReadColour(ComboBox1->currentIndex(), std::string_view(bytes.constData(), bytes.size()));
    if (!read)
        return false;
    colour = *read;
    return true;
}
