#pragma once

#include <QWidget>

class QPushButton;

// The window's own 72-pixel title bar in place of the system's: icon, title, version line,
// 检查更新 and the three window buttons. It only reports clicks; the window decides what they do.
// Its object names are the style sheet's (TitleBar, WinIcon, WinTitle, WinSub, WinBtnRow and the
// Win*Btn buttons).
class TitleBar : public QWidget {
    Q_OBJECT

public:
    explicit TitleBar(QWidget *parent = nullptr);

    // Caption area: the bar wherever a press would not reach one of its buttons (the icon, the
    // texts, the spacing between the buttons and the margins). Screen coordinates.
    bool isCaptionPoint(int screenX, int screenY) const;

    // The maximise button shows restore (❐) for a maximised window, maximise (□) otherwise.
    void setMaximized(bool maximized);

signals:
    void updateCheckRequested();
    void minimizeRequested();
    void maximizeToggleRequested();
    void closeRequested();

private:
    QPushButton *maxButton = nullptr;
};
