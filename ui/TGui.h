#pragma once
#include <QString>

// The program's global texts and paths, built once before the window exists
// and released after it is gone.
extern QString ProductName;
extern QString PlatformText;
extern QString VersionText;
extern QString CopyrightText;
extern QString SettingsPath;
extern QString HelpPath;
extern QString OnText;
extern QString OffText;

void InitializeTGui();
void FinalizeTGui();

// The running executable's folder, ending with a separator.
QString ExecutableFolder();

// The help page: beside the executable (a build tree), else under the
// installed data folder; the first when neither exists.
QString ChooseHelpPath(const QString& executableFolder);
