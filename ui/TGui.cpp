/*
 * Fills the program-wide texts and paths on the outermost initialisation and empties them on the
 * matching finalisation, so calls must come in pairs. Both paths are worked out from the folder of
 * the running executable, so they hold whatever the current directory is.
 */
#include "ui/TGui.h"
#include "settings/SettingsStorage.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

QString ProductName;
QString PlatformText;
QString VersionText;
QString CopyrightText;
QString SettingsPath;
QString HelpPath;
QString OnText;
QString OffText;

namespace {
// Initialisation and finalisation nest: repeated calls build and release once.
int nesting = 0;
} // namespace

// The kernel's link is resolved to the real file, so starting through a symbolic link still gives
// the folder of the program itself.
QString ExecutableFolder() {
    const QString executable = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
    return QFileInfo(executable).absolutePath() + '/';
}

QString ChooseHelpPath(const QString& executableFolder) {
    const QString beside = executableFolder + QStringLiteral("help/index.html");
    // For "/usr/bin/" this gives "/usr/share/veltro/help/index.html".
    const QString installed =
        QDir::cleanPath(executableFolder + QStringLiteral("../share/veltro/help/index.html"));
    for (const QString& candidate : {beside, installed})
        if (QFileInfo::exists(candidate))
            return candidate;
    return beside;
}

void InitializeTGui() {
    // The count runs downwards: two nested calls take it from 0 to -2, and only the one that finds
    // 0 builds.
    if (nesting-- != 0)
        return;
    ProductName = QStringLiteral("Veltro");
    PlatformText = QStringLiteral("for Linux");
    VersionText = QStringLiteral("Version " VELTRO_VERSION);
    CopyrightText = QStringLiteral("Copyright (C) 2026 The Veltro developers.");
    // Beside an unpacked program, in the user's configuration folder for an
    // installed one: see SettingsPathFor.
    SettingsPath = QFile::decodeName(
        SettingsPathFor(QFile::encodeName(ExecutableFolder()).toStdString()).c_str());
    HelpPath = ChooseHelpPath(ExecutableFolder());
    OnText = QStringLiteral("1");
    OffText = QStringLiteral("0");
}

void FinalizeTGui() {
    // Going back up from -2, the call that finds -1 is the outermost and releases.
    if (nesting++ != -1)
        return;
    for (QString* text : {&OffText, &OnText, &HelpPath, &SettingsPath, &CopyrightText,
                          &VersionText, &PlatformText, &ProductName})
        text->clear();
}
