#include "update/versioncheck.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QUrl>

#include "buildconstants.h"
#include "update/entrysignature.h"

namespace {

QString versionTextOf(int number)
{
    return QStringLiteral("v%1").arg(number);
}

bool isHttpsUrl(const QString &url)
{
    if (url.isEmpty())
        return false;
    return QUrl(url, QUrl::TolerantMode).scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0;
}

// What the entry says the archive must be; anything of another type or out of range counts as
// not given.
ArchiveExpectation readExpectation(const QJsonObject &entry)
{
    ArchiveExpectation expected;
    expected.sha256Hex = entry.value(QLatin1String("sha256")).toString().trimmed();
    expected.signatureBase64 = entry.value(QLatin1String("signature")).toString().trimmed();
    const QJsonValue size = entry.value(QLatin1String("size"));
    if (size.isDouble()) {
        const double bytes = size.toDouble();
        // Whole numbers that a double holds exactly, and no more.
        if (bytes >= 0 && bytes <= 9007199254740992.0 && qint64(bytes) == bytes)
            expected.size = qint64(bytes);
    }
    return expected;
}

bool mentionsCertificates(const QString &errorText)
{
    for (const char *word : {"ssl", "tls", "certificate"}) {
        if (errorText.contains(QLatin1String(word), Qt::CaseInsensitive))
            return true;
    }
    return false;
}

void setBox(CheckPlan &plan, CheckPlan::BoxKind kind, const QString &title, const QString &text)
{
    plan.box = kind;
    plan.boxTitle = title;
    plan.boxText = text;
}

} // namespace

UpdateStatementFields statementFields(const VersionEntry &entry, const BuildIdentity &build)
{
    UpdateStatementFields fields;
    fields.arch = build.archTag;
    fields.version = entry.version;
    fields.tag = entry.tag;
    fields.file = entry.file;
    fields.size = entry.expected.size;
    fields.sha256Hex = entry.expected.sha256Hex;
    return fields;
}

BuildIdentity thisBuild()
{
    return {versionNumber, QString::fromLatin1(archTag), QString::fromUtf8(archLabel)};
}

VersionReply readVersionReply(const QByteArray &body, const BuildIdentity &build, const UpdateSettings &settings)
{
    VersionReply reply;
    const QJsonDocument document = QJsonDocument::fromJson(body);
    if (!document.isObject())
        return reply;

    const QJsonObject entry =
        document.object().value(QLatin1String("latest")).toObject().value(build.archTag).toObject();
    if (entry.isEmpty()) {
        reply.kind = VersionReply::NoEntry;
        return reply;
    }

    reply.kind = VersionReply::Entry;
    VersionEntry &read = reply.entry;
    read.version = entry.value(QLatin1String("version")).toInt(0);
    read.tag = entry.value(QLatin1String("tag")).toString(versionTextOf(read.version));
    read.file = entry.value(QLatin1String("file")).toString();
    read.url = entry.value(QLatin1String("url")).toString();
    // The archive is only ever fetched over HTTPS: a plain or odd URL falls back to the
    // fixed download address.
    if (!isHttpsUrl(read.url))
        read.url = fallbackDownloadUrl(settings, build.archTag);
    read.expected = readExpectation(entry);
    return reply;
}

CheckPlan planCheckOutcome(bool manual, const CheckResponse &response, const BuildIdentity &build,
                           const UpdateSettings &settings)
{
    CheckPlan plan;
    const QString ownVersion = versionTextOf(build.versionNumber);
    const QString failedTitle = QStringLiteral("检查更新失败");

    if (response.failed) {
        if (!manual)
            return plan;
        plan.status = CheckPlan::ClearStatus;
        QString detail = response.errorText;
        if (mentionsCertificates(response.errorText)) {
            // Joined, not filled in: neither the error text nor the host may be read as a
            // placeholder.
            detail = response.errorText + QStringLiteral("\n\n这通常是官网 HTTPS 证书问题（证书域名必须包含 ") +
                     settings.host +
                     QStringLiteral("），与是否已上传安装包无关。请在服务器为该域名重新申请/绑定 SSL 证书。");
        }
        setBox(plan, CheckPlan::WarningBox, failedTitle, QStringLiteral("无法连接官网检查更新。\n\n%1").arg(detail));
        return plan;
    }

    const VersionReply reply = readVersionReply(response.body, build, settings);
    if (reply.kind == VersionReply::Invalid) {
        if (manual) {
            plan.status = CheckPlan::ClearStatus;
            setBox(plan, CheckPlan::WarningBox, failedTitle, QStringLiteral("官网返回的版本信息无效，请稍后再试。"));
        }
        return plan;
    }
    if (reply.kind == VersionReply::NoEntry) {
        if (manual) {
            plan.status = CheckPlan::ClearStatus;
            setBox(plan, CheckPlan::InformationBox, QStringLiteral("检查更新"),
                   QStringLiteral("官网暂未上传当前架构（Win-%1）的安装包。\n\n当前版本：%2").arg(build.archTag, ownVersion));
        }
        return plan;
    }

    const VersionEntry &entry = reply.entry;
    if (entry.version <= build.versionNumber) {
        if (manual) {
            plan.status = CheckPlan::ShowStatus;
            plan.statusText = QStringLiteral("已是最新版本 %1").arg(ownVersion);
            plan.statusTimeout = 5000;
            setBox(plan, CheckPlan::InformationBox, QStringLiteral("检查更新"),
                   QStringLiteral("当前已是最新版本。\n\n版本：%1\n架构：Win-%2（%3）")
                       .arg(ownVersion, build.archTag, build.archLabel));
        }
        return plan;
    }

    if (manual)
        plan.status = CheckPlan::ClearStatus;
    // A build with a signing key believes nothing of a newer build's entry that its publisher did
    // not sign: not the version (an old build offered as newer), not the names that decide where
    // files go, not the size and digest the download is checked against.
    QString signatureError;
    if (!settings.signingPublicKey.isEmpty() &&
        !verifyUpdateStatement(statementFields(entry, build), entry.expected.signatureBase64,
                               settings.signingPublicKey, signatureError)) {
        setBox(plan, CheckPlan::WarningBox, QStringLiteral("更新失败"),
               QStringLiteral("官网公布的新版本未通过数字签名校验，已拒绝更新，没有下载任何文件。\n\n%1")
                   .arg(signatureError));
        return plan;
    }
    plan.offer = true;
    plan.offered = entry;
    // One pass over all four: a tag that itself holds "%2" stays as it is.
    plan.offerText = QStringLiteral("发现新版本 %1（当前 %2，%3）。\n\n更新包：%4\n\n"
                                    "将下载绿色版压缩包，自动解压并覆盖安装目录（先显示下载进度，再显示覆盖进度）。\n"
                                    "也可点「暂不更新」；下次启动仍会提醒。")
                         .arg(entry.tag, ownVersion, build.archLabel, entry.file.isEmpty() ? entry.url : entry.file);
    plan.declinedStatusText = QStringLiteral("已跳过更新（%1 → %2），下次启动仍会提醒").arg(ownVersion, entry.tag);
    plan.declinedStatusTimeout = 6000;
    return plan;
}

QString checkRunningStatusText()
{
    return QStringLiteral("正在检查更新…");
}

QString checkBusyStatusText()
{
    return QStringLiteral("正在检查更新，请稍候…");
}
