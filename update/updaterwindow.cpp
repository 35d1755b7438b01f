/*
 * Builds a fixed-width modal dialog whose widgets are parented to it, so Qt deletes them along
 * with the window. The caller drives it through the setters, which replace the two texts and
 * switch the bar between busy and percentage by changing its range. No code here closes the
 * window, and reject() does nothing, so the caller has to end it another way, such as accept().
 */
#include "update/updaterwindow.h"

#include <QLabel>
#include <QProgressBar>
#include <QVBoxLayout>

UpdaterWindow::UpdaterWindow()
    : QDialog(nullptr, Qt::Dialog | Qt::WindowTitleHint | Qt::CustomizeWindowHint),
      status(new QLabel(QStringLiteral("等待主程序退出…"), this)), progress(new QProgressBar(this)),
      detail(new QLabel(QStringLiteral(" "), this))
{
    setWindowTitle(QStringLiteral("正在更新 — Velora安装包制作助手"));
    setFixedWidth(460);
    setModal(true);

    auto *heading = new QLabel(QStringLiteral("正在安装更新"), this);
    heading->setStyleSheet(QStringLiteral("font-size:15px;font-weight:700;color:#1e293b;"));
    status->setWordWrap(true);
    status->setStyleSheet(QStringLiteral("color:#475569;font-size:12px;"));
    progress->setRange(0, 100);
    progress->setValue(0);
    progress->setTextVisible(true);
    progress->setFormat(QStringLiteral("%p%"));
    progress->setFixedHeight(22);
    detail->setWordWrap(true);
    detail->setStyleSheet(QStringLiteral("color:#64748b;font-size:11px;"));

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(22, 20, 22, 18);
    layout->setSpacing(12);
    layout->addWidget(heading);
    layout->addWidget(status);
    layout->addWidget(progress);
    layout->addWidget(detail);
}

void UpdaterWindow::setStatus(const QString &text)
{
    status->setText(text);
}

void UpdaterWindow::setDetail(const QString &text)
{
    detail->setText(text);
}

void UpdaterWindow::setBusy()
{
    // An empty range from 0 to 0 is what makes QProgressBar show its busy animation.
    progress->setRange(0, 0);
}

void UpdaterWindow::setPercent(int percent)
{
    // Restoring the range ends the busy state. QProgressBar then ignores a value outside 0 to 100.
    progress->setRange(0, 100);
    progress->setValue(percent);
}

void UpdaterWindow::reject()
{
}
