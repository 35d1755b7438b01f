#pragma once

#include <QList>
#include <QSslCertificate>

class DialogRecorder;
class QObject;

// What the update tests share beside the local server.

// The TLS trust of every request made from now on: the system's CAs and these as well, or these
// alone.
void trustAlso(const QList<QSslCertificate> &cas);
void trustOnly(const QList<QSslCertificate> &cas);
// Puts back the trust the program started with.
void restoreDefaultTrust();

// Lets recorder answer the offer of a newer build (and every other two-button choice): accept
// or decline. Everything else is answered and recorded as the recorder does.
void answerChoices(DialogRecorder &recorder, bool accept);

// Whether no update request of the window (a check or a download) is alive, finished replies
// being deleted only after their handlers ran.
bool noUpdateRequestAlive(const QObject *window);
