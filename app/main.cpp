#include "app/TApplication.h"
#include "app/TGui.h"
#include "sampling/ScreenSource.h"
#include "ui/MenuImages.h"
#include "ui/TForm1.h"

namespace {
int Run(TApplication& application) {
    TForm1 Form1(CreatePlatformScreenSource(TApplication::platformName().toStdString()));
    Form1.show();
    Form1.activateWindow();
    return application.exec();
}
} // namespace

// Arguments are ignored. A start that failed is reported in the error box and
// ends with status 1.
int main(int argc, char** argv) {
    PrepareWindowSystem();
    TApplication application(argc, argv);
    TApplication::setWindowIcon(ProgramIcon());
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
