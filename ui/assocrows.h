#pragma once

#include <QList>
#include <QWidget>

#include "pipeline/fileassoc.h"

class QVBoxLayout;
struct AssocRowText;

// The form's file association rows: a hint, the list of rows and 添加关联…. Each row (AssocRow)
// is an extension (AssocExt), its icon's preview (AssocIconPreview) and path (AssocIcon), and
// the buttons to choose the icon (btnBrowseAssoc) and remove the row (btnRemoveAssoc). Bad input
// is marked red as it is typed; the build takes the rows through collectFileAssocs. The list
// always holds at least one row.
class AssocRows : public QWidget {
    Q_OBJECT

public:
    // Starts with one blank row.
    explicit AssocRows(QWidget *parent = nullptr);

    // Appends a row with these texts; no limit applies.
    void addFileAssocRow(const QString &ext = QString(), const QString &icon = QString());
    // Takes every row out of the list, leaving it empty until the caller adds rows again.
    void clearRows();
    int rowCount() const;

    // The rows' texts as typed, numbered from 1 with blank rows counted.
    QList<AssocRowText> assocRowTexts() const;
    // The validated associations in row order; at the first bad row *error (when given) gets its
    // message and the result is empty.
    FileAssocList collectFileAssocs(QString *error) const;
    // Extensions that another program on this computer owns, a line each; empty when the rows
    // are bad (the check before a build reports those) or nothing is taken.
    QString occupiedAssocWarning() const;

public slots:
    // The add button: a blank row, or a message at the limit of 20 rows.
    void onAddFileAssoc();
    // Re-marks one row and redraws its icon preview.
    void refreshAssocRow(QWidget *row);

private:
    void browseAssocIcon(QWidget *row);
    void removeAssocRow(QWidget *row);

    QVBoxLayout *rowsLayout = nullptr;
};
