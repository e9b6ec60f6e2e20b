#include "app/TApplication.h"
#include "ui/TGui.h"
#include "app/TerminationSignals.h"
#include "screen/ScreenSource.h"
#include "ui/MenuImages.h"
#include "ui/PermissionStore.h"
#include "ui/TForm1.h"

namespace {
// A signal to end is a close that asks nothing: a running drag is cancelled,
// every loop ends, and the window's destructor saves the settings.
void EndOnSignal(TForm1& form) {
    form.FormClose(&form);
    QCoreApplication::exit(0);
}

int Run(TApplication& application) {
    TForm1 Form1(CreatePlatformScreenSource(TApplication::platformName().toStdString(),
                                            TokenStoreIn(RestoreTokenFile::ForUser())));
    TerminationListener termination([&Form1] { EndOnSignal(Form1); });
    Form1.show();
    Form1.activateWindow();
    return application.exec();
}
} // namespace

// The command line is ignored: Qt is given the program's name alone, so that
// none of its own options (-platform, -geometry, -title, ...) act. A start
// that failed is reported in the error box and ends with status 1.
int main(int, char** argv) {
    CatchTerminationSignals();
    PrepareWindowSystem();
    int qtArgumentCount = 1;
    char* qtArguments[] = {argv[0], nullptr};
    TApplication application(qtArgumentCount, qtArguments);
    TApplication::setWindowIcon(ProgramIcon());
    TApplication::setDesktopFileName(QStringLiteral(VELTRO_APP_ID));
    InitializeTGui();
    int status = 1;
    try {
        status = Run(application) == 0 ? 0 : 1;
    } catch (...) {
        ShowCurrentException();
    }
    FinalizeTGui();
    return status;
}
