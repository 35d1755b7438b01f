/*
 * Stands in for the user by registering three responders, which record a request and return a
 * prepared answer at once. The test fills the answer lists beforehand and reads the recorded
 * requests afterwards. The responders are shared by the whole program, so a second recorder would
 * replace the first one's, and destroying either clears them.
 */
#include "support/dialogrecorder.h"

#include <QStringList>
#include <QTest>

DialogRecorder::DialogRecorder()
{
    setDialogResponder([this](const DialogRequest &request) {
        // The hook runs before the request is stored, so requests does not yet hold the current
        // box while it runs.
        if (onRequest)
            onRequest(request);
        requests.append(request);
        return request.kind == DialogRequest::Question ? questionAnswer : QMessageBox::Ok;
    });
    setFileChooserResponder([this](const FileChooserRequest &request) {
        // Recorded before the check below, so an unexpected chooser is in the list as well.
        chooserRequests.append(request);
        if (chosenPaths.isEmpty()) {
            QTest::qFail(qPrintable(QStringLiteral("unexpected chooser \"%1\"").arg(request.title)), __FILE__, __LINE__);
            return QString();
        }
        return chosenPaths.takeFirst();
    });
    setFilesChooserResponder([this](const FileChooserRequest &request) {
        chooserRequests.append(request);
        if (chosenFileLists.isEmpty()) {
            QTest::qFail(qPrintable(QStringLiteral("unexpected chooser \"%1\"").arg(request.title)), __FILE__, __LINE__);
            return QStringList();
        }
        return chosenFileLists.takeFirst();
    });
}

DialogRecorder::~DialogRecorder()
{
    // The responders hold this object's address and must not outlive it.
    setDialogResponder(nullptr);
    setFileChooserResponder(nullptr);
    setFilesChooserResponder(nullptr);
}

QStringList DialogRecorder::titles() const
{
    QStringList result;
    for (const DialogRequest &request : requests)
        result << request.title;
    return result;
}

bool DialogRecorder::has(const QString &title) const
{
    return titles().contains(title);
}

DialogRequest DialogRecorder::last(const QString &title) const
{
    for (auto it = requests.crbegin(); it != requests.crend(); ++it)
        if (it->title == title)
            return *it;
    // UTF-8 whatever the local code page: a Windows test program's log is read on Linux.
    const QString shown = requests.isEmpty() ? QString()
                                             : QStringLiteral("; the last one says: ") + requests.last().text;
    // All three texts go into one arg call, so a %1 inside a title is not itself replaced. qFail
    // only marks the test as failed; the code goes on and returns an empty request.
    QTest::qFail(QStringLiteral("no message box titled \"%1\" (shown: %2%3)")
                     .arg(title, titles().join(QStringLiteral(", ")), shown)
                     .toUtf8()
                     .constData(),
                 __FILE__, __LINE__);
    return {};
}
