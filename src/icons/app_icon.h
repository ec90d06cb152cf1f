#pragma once

#include <QIcon>

// The program's icon in every size drawn at build time from packaging/icons,
// the same pictures the desktop's icon theme gets.
QIcon AppIcon();
