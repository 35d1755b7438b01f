// The slide strip's "添加…" button: the chosen pictures join the strip, and the user is told
// how many did not fit.
#include "ui/kstool.h"

#include <QStringList>

#include "ui/dialogs.h"
#include "ui/slidestrip.h"

void ksTool::onAddSlides()
{
    const QStringList files =
        chooseOpenFiles(this, QStringLiteral("添加进度轮播图（可多选，最多 15 张）"), QString(),
                        QStringLiteral("图片 (*.png *.jpg *.jpeg *.gif *.bmp *.webp);;所有文件 (*.*)"));
    if (files.isEmpty() || !slideStrip)
        return;
    const int refused = slideStrip->addSlidePaths(files);
    if (refused >= 1)
        showInformation(this, QStringLiteral("提示"),
                        QStringLiteral("进度轮播最多 15 张，多出的 %1 张未添加。").arg(refused));
}
