#pragma once

class QGridLayout;
class QLineEdit;
class QPushButton;
class QWidget;

// Puts an edit and its browse button side by side in one row widget at the given grid cell:
// the edit stretches, the button keeps its 72 x 36 size.
QWidget *pairEditWithButton(QGridLayout *grid, QLineEdit *edit, QPushButton *button, int row, int column,
                            int columnSpan);
