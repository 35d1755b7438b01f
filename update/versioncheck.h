#pragma once

#include <QByteArray>
#include <QString>

#include "update/archivecheck.h"
#include "update/entrysignature.h"
#include "update/updatesettings.h"

// The update check as plain data: what the version reply says, and what the window does about
// it. The window sends the request and carries out the plan; everything it decides is here.

// Which build is asking: its number, its architecture tag (the key into the reply) and how
// messages name that architecture.
struct BuildIdentity {
    int versionNumber = 0;
    QString archTag;
    QString archLabel;
};

// The build this program is.
BuildIdentity thisBuild();

// The reply's entry for one architecture, read with the defaults of the protocol.
struct VersionEntry {
    int version = 0;
    QString tag;
    QString file;
    QString url; // always HTTPS: the reply's own, or the fallback download URL
    ArchiveExpectation expected;
};

// The fields of entry that its signature covers, for the build that read it.
UpdateStatementFields statementFields(const VersionEntry &entry, const BuildIdentity &build);

// What a version reply body holds for one architecture.
struct VersionReply {
    enum Kind { Invalid /* not a JSON object */, NoEntry /* nothing for this architecture */, Entry };
    Kind kind = Invalid;
    VersionEntry entry;
};

VersionReply readVersionReply(const QByteArray &body, const BuildIdentity &build, const UpdateSettings &settings);

// How a finished check request ended at the network level.
struct CheckResponse {
    bool failed = false;
    QString errorText; // the reply's error text when it failed
    QByteArray body;   // empty when it failed
};

// What the window does once a check has ended, in this order: the status bar, then a box, then
// (instead of a box) the offer of a newer build.
struct CheckPlan {
    enum StatusAction { KeepStatus, ClearStatus, ShowStatus };
    StatusAction status = KeepStatus;
    QString statusText;
    int statusTimeout = 0; // ms; 0 keeps the text until replaced

    enum BoxKind { NoBox, InformationBox, WarningBox };
    BoxKind box = NoBox;
    QString boxTitle;
    QString boxText;

    // The offer: a question box with offerText; accepting downloads offered, declining shows
    // declinedStatusText for declinedStatusTimeout ms.
    bool offer = false;
    QString offerText;
    VersionEntry offered;
    QString declinedStatusText;
    int declinedStatusTimeout = 0;
};

// The plan for a finished check; manual is whether the user asked for it (an automatic check
// shows nothing but an offer). With a signing key in settings, a newer build whose entry's
// signature does not verify over its statement is not offered: the plan is the warning
// "更新失败" with the reason instead, for automatic checks too (it stands where the offer would).
CheckPlan planCheckOutcome(bool manual, const CheckResponse &response, const BuildIdentity &build,
                           const UpdateSettings &settings);

// The status line of a requested check while it runs, and the one for a check refused because
// another check or a download is running.
QString checkRunningStatusText();
QString checkBusyStatusText();
constexpr int checkBusyStatusTimeout = 3000;
