#pragma once
#include <QIcon>
#include <QString>

// The desktop theme's icon `name`, else `fallback`, as QIcon::fromTheme
// gives it, but looked up only when the icon is first drawn or measured:
// the first look-up reads the theme's index and folders, which costs a
// seventh of the start-up, and most runs never open a menu. The icon counts
// as not null from the start.
QIcon ThemeIcon(const QString& name, const QIcon& fallback);
