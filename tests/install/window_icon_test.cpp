// The window's icon is the one installed in the icon theme: the same pictures,
// in every size the theme has, so that no size is scaled from another.

#include "support/main_window_fixture.h"

#include <QIcon>
#include <QImage>
#include <gtest/gtest.h>

namespace {

using WindowIcon = MainWindowTest;

TEST_F(WindowIcon, EveryThemeSizeAsInstalled)
{
    const QIcon icon = form->windowIcon();
    QList<QSize> sizes;
    for (int size : {16, 22, 24, 32, 48, 64, 128, 256}) {
        SCOPED_TRACE(size);
        sizes.append(QSize(size, size));
        const QImage installed(
            QStringLiteral(CESTOMER_ICON_TREE "/%1x%1/apps/cz.cestomer.Cestomer.png").arg(size));
        ASSERT_EQ(installed.size(), QSize(size, size));
        // Compared as the pixmap holds them: premultiplied alpha rounds back unevenly.
        const QImage shown = icon.pixmap(QSize(size, size)).toImage();
        EXPECT_TRUE(shown == installed.convertToFormat(shown.format()));
    }
    EXPECT_EQ(icon.availableSizes(), sizes);
}

} // namespace
