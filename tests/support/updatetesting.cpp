/*
 * Switches the process-wide default TLS trust for tests and scripts the answers to dialogs. Every
 * trust change starts from one remembered configuration, so changes replace each other instead of
 * adding up.
 */
#include "support/updatetesting.h"

#include <QNetworkReply>
#include <QSslConfiguration>

#include "support/dialogrecorder.h"

namespace {

const QSslConfiguration &startingConfiguration()
{
    // Captured on the first call, which each trust function makes before it sets a new default.
    static const QSslConfiguration starting = QSslConfiguration::defaultConfiguration();
    return starting;
}

} // namespace

void trustAlso(const QList<QSslCertificate> &cas)
{
    QSslConfiguration tls = startingConfiguration();
    tls.addCaCertificates(cas);
    QSslConfiguration::setDefaultConfiguration(tls);
}

void trustOnly(const QList<QSslCertificate> &cas)
{
    QSslConfiguration tls = startingConfiguration();
    tls.setCaCertificates(cas);
    QSslConfiguration::setDefaultConfiguration(tls);
}

void restoreDefaultTrust()
{
    QSslConfiguration::setDefaultConfiguration(startingConfiguration());
}

void answerChoices(DialogRecorder &recorder, bool accept)
{
    // The recorder is captured by reference and must outlive this responder. Its onRequest hook
    // runs before the request is added to the list.
    setDialogResponder([&recorder, accept](const DialogRequest &request) {
        if (recorder.onRequest)
            recorder.onRequest(request);
        recorder.requests.append(request);
        if (request.kind == DialogRequest::Choice)
            return accept ? QMessageBox::Yes : QMessageBox::No;
        return request.kind == DialogRequest::Question ? recorder.questionAnswer : QMessageBox::Ok;
    });
}

bool noUpdateRequestAlive(const QObject *window)
{
    // The search covers all descendants, not just direct children.
    return window->findChildren<QNetworkReply *>().isEmpty();
}
