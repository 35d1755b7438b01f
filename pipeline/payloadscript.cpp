#include "pipeline/payloadscript.h"

#include <QFileInfo>
#include <QRegularExpression>

#include "pipeline/innoscript.h"
#include "platform/host.h"

namespace {

// A Pascal Script string literal: single quotes, an inner single quote doubled.
QString pascalLiteral(const QString &text)
{
    return QLatin1Char('\'') + QString(text).replace(QLatin1Char('\''), QLatin1String("''")) + QLatin1Char('\'');
}

bool isSeparator(QChar c)
{
    return c == QLatin1Char('/') || c == QLatin1Char('\\');
}

// The part of absIcon below absFolder (without leading separators), or a null string when the icon
// lies elsewhere. A sibling folder whose name merely starts with the folder's name ("app2" next to
// "app") is elsewhere. Compared without regard to case because the installer's target file system
// is Windows'.
QString pathBelow(const QString &absFolder, const QString &absIcon)
{
    if (absFolder.isEmpty() || absIcon.size() <= absFolder.size() ||
        !absIcon.startsWith(absFolder, Qt::CaseInsensitive))
        return QString();
    if (!isSeparator(absFolder.back()) && !isSeparator(absIcon.at(absFolder.size())))
        return QString();

    QString rest = absIcon.mid(absFolder.size());
    int skip = 0;
    while (skip < rest.size() && isSeparator(rest.at(skip)))
        ++skip;
    rest.remove(0, skip);
    // The reference is resolved on the installed Windows system, whatever host built the script.
    return rest.replace(QLatin1Char('/'), QLatin1Char('\\'));
}

// Placeholders are filled with one multi-argument arg() call each, so a "%2" inside a value is
// never substituted again.

// %1 N, %2 V, %3 P, %4 X, %5 G, %6 D, %7 O, %8 B.
//
// LZMAUseSeparateProcess: the compiler is a 32-bit program; with this line it compresses in its
// own helper, the 64-bit islzma64.exe on 64-bit Windows (and under wine, where the 32-bit
// compiler itself may be emulated while the helper runs natively). The installer is the same
// byte for byte; under emulated wine the payload of bench_build's 200 MB folder compiles in about
// 0.4 of the time (bench_build prints the ratio). The helper ends by itself when the compiler does.
const char16_t setupTemplate[] = uR"(; Silent payload installer for Orvane

#define MyAppName "%1"
#define MyAppVersion "%2"
#define MyAppPublisher "%3"
#define MyAppExeName "%4"

[Setup]
AppId={{%5}}
AppName={#MyAppName}
AppVersion={#MyAppVersion}
AppVerName={#MyAppName} {#MyAppVersion}
AppPublisher={#MyAppPublisher}
DefaultDirName=%6
DefaultGroupName={#MyAppName}
DisableProgramGroupPage=yes
DisableWelcomePage=yes
DisableDirPage=yes
DisableReadyPage=yes
DisableFinishedPage=yes
AllowNoIcons=yes
OutputDir=%7
OutputBaseFilename=%8
Compression=lzma
SolidCompression=no
LZMAUseSeparateProcess=yes
WizardStyle=modern
ShowLanguageDialog=no
PrivilegesRequired=admin
UsedUserAreasWarning=no
ArchitecturesAllowed=x86compatible
ArchitecturesInstallIn64BitMode=x64compatible
UninstallDisplayIcon={app}\{#MyAppExeName}
CloseApplications=force
CloseApplicationsFilter=*.exe
RestartApplications=no
ChangesAssociations=yes
VersionInfoVersion={#MyAppVersion}
VersionInfoProductName={#MyAppName}
VersionInfoCompany={#MyAppPublisher}
)";

// %1 S, %2 the exclusions.
//
// A folder copied out of an earlier installation often still holds that installation's
// uninstaller (unins000.exe and .dat beside the program). Packed, it would overwrite the one
// this installer writes into {app} and uninstalling would run the stale one, so uninstaller
// files at the top of the folder are left out ("\" anchors a pattern at the folder's top).
const char16_t filesTemplate[] = uR"(
[Languages]
Name: "zh"; MessagesFile: "ChineseSimplified.isl"

[Tasks]
Name: "desktopicon"; Description: "创建桌面快捷方式"; GroupDescription: "附加选项:"; Flags: unchecked
Name: "autostart"; Description: "开机自动启动"; GroupDescription: "附加选项:"; Flags: unchecked

[Files]
Source: "%1\*"; DestDir: "{app}"; Excludes: "%2"; Flags: ignoreversion recursesubdirs createallsubdirs
)";

const char16_t registryTemplate[] = uR"(
[Icons]
Name: "{group}\{#MyAppName}"; Filename: "{app}\{#MyAppExeName}"
Name: "{group}\卸载 {#MyAppName}"; Filename: "{uninstallexe}"
Name: "{autodesktop}\{#MyAppName}"; Filename: "{app}\{#MyAppExeName}"; Tasks: desktopicon

[Registry]
Root: HKCU; Subkey: "Software\Microsoft\Windows\CurrentVersion\Run"; ValueType: string; ValueName: "{#MyAppName}"; ValueData: """{app}\{#MyAppExeName}"""; Flags: uninsdeletevalue; Tasks: autostart
)";

// %1 ext, %2 ProgID, %3 description, %4 icon reference.
//
// The extension's value carries no uninstall flag: another application may take the extension
// over after this one was installed, and uninstalling this one must not take it away from that
// one. The [Code] section removes the value only while it still names this ProgID.
const char16_t assocRegistryTemplate[] =
    uR"(Root: HKCR; Subkey: "%1"; ValueType: string; ValueData: "%2"
Root: HKCR; Subkey: "%2"; ValueType: string; ValueData: "%3"; Flags: uninsdeletekey
Root: HKCR; Subkey: "%2\DefaultIcon"; ValueType: string; ValueData: "%4,0"
)";

// Follows the ProgID. Its "%1" is not filled here: it is the placeholder through which Windows
// passes the opened document.
const char16_t openCommandLine[] =
    uR"(\shell\open\command"; ValueType: string; ValueData: """{app}\{#MyAppExeName}"" ""%1"""
)";

// %1 the main executable and %2 the question to close it, both as Pascal string expressions.
//
// A running program keeps its files locked and the uninstaller would leave them behind, so
// uninstalling first asks to close it. After installing, Explorer is told that associations
// changed; otherwise documents keep their old icon until the next logon.
const char16_t codeTemplate[] = uR"(
[Run]
Filename: "{app}\{#MyAppExeName}"; Description: "立即运行 {#MyAppName}"; Flags: nowait postinstall skipifsilent unchecked

[UninstallDelete]
Type: filesandordirs; Name: "{app}"

[Code]
function InitializeUninstall(): Boolean;
var
  ExeName, ImageName, Params: String;
  ResultCode: Integer;
begin
  Result := True;
  ExeName := ExpandConstant('{app}') + '\' + %1;
  ImageName := ExtractFileName(ExeName);
  if ImageName = '' then
    Exit;
  Params := '/C tasklist /FI "IMAGENAME eq ' + ImageName + '" | find /I "' + ImageName + '"';
  if not Exec(ExpandConstant('{cmd}'), Params, '', SW_HIDE, ewWaitUntilTerminated, ResultCode) then
    Exit;
  if ResultCode <> 0 then
    Exit;
  if MsgBox(%2, mbConfirmation, MB_YESNO) = IDNO then
  begin
    Result := False;
    Exit;
  end;
  Exec(ExpandConstant('{sys}\taskkill.exe'), '/F /T /IM "' + ImageName + '"', '', SW_HIDE, ewWaitUntilTerminated, ResultCode);
  Sleep(400);
end;

procedure SHChangeNotify(wEventId: Longint; uFlags: Cardinal; dwItem1, dwItem2: Integer);
  external 'SHChangeNotify@shell32.dll stdcall';

procedure CurStepChanged(CurStep: TSetupStep);
begin
  if CurStep = ssPostInstall then
    SHChangeNotify($08000000, $0000, 0, 0);
end;
)";

// Written after the [Code] section above when the script registers associations; each
// association adds one call (assocUninstallCall) between the two parts.
//
// HKCR here is the same registry view as in [Registry]: in 64-bit install mode both default to
// the 64-bit view, and the uninstaller runs in the mode the installation was made in. The value
// is removed at usUninstall, before the uninstall log is processed, so the shell's notice that
// associations changed (ChangesAssociations) comes after it.
const char16_t assocUninstallHead[] = uR"(
procedure RemoveOwnAssociation(const Ext, ProgId: String);
var
  Current: String;
begin
  if RegQueryStringValue(HKCR, Ext, '', Current) and (CompareText(Current, ProgId) = 0) then
    RegDeleteValue(HKCR, Ext, '');
end;

procedure CurUninstallStepChanged(CurUninstallStep: TUninstallStep);
begin
  if CurUninstallStep = usUninstall then
  begin
)";

// %1 ext and %2 ProgID, both as Pascal string literals.
const char16_t assocUninstallCall[] = uR"(    RemoveOwnAssociation(%1, %2);
)";

const char16_t assocUninstallTail[] = uR"(  end;
end;
)";

QString fromTemplate(const char16_t *text)
{
    return QString::fromUtf16(text);
}

QString payloadScriptText(const PayloadScriptInput &input)
{
    // Names inside the script are Windows paths: the main executable is relative to {app}.
    const QString exePath = compilerPath(input.mainExe);
    const QString version = payloadVersion(input.version);
    const QString publisher = payloadPublisher(input.publisher);
    const QString baseName =
        input.outputBaseName.isEmpty() ? input.appName + QStringLiteral("_Payload") : input.outputBaseName;
    const QString defaultDir =
        input.defaultDir.isEmpty() ? QStringLiteral("{autopf}\\") + input.appName : input.defaultDir;
    const QString appId = input.appId.isEmpty() ? appIdFor(input.appName) : input.appId;

    QString script =
        fromTemplate(setupTemplate)
            .arg(escapeInno(input.appName), escapeInno(version), escapeInno(publisher), escapeInno(exePath), appId,
                 defaultDir, compilerPath(input.compileDir), escapeInno(baseName));
    const QString iconLine = setupIconLine(input.setupIcon);
    if (!iconLine.isEmpty())
        script += iconLine + QLatin1Char('\n');
    QStringList excludes;
    for (const QString &pattern : payloadExcludedTopLevelPatterns())
        excludes << QLatin1Char('\\') + pattern;
    script += fromTemplate(filesTemplate)
                  .arg(escapeInno(compilerPath(input.sourceDir)), excludes.join(QLatin1Char(',')));

    const QList<PayloadAssoc> registrations =
        payloadAssociations(input.appName, appId, input.sourceDir, input.assocs);
    for (const PayloadAssoc &reg : registrations) {
        if (reg.packedSeparately)
            script += QStringLiteral("Source: \"%1\"; DestDir: \"{app}\"; DestName: \"%2\"; Flags: ignoreversion\n")
                          .arg(escapeInno(compilerPath(reg.iconSource)), reg.iconTarget);
    }

    script += fromTemplate(registryTemplate);
    for (const PayloadAssoc &reg : registrations) {
        const QString iconRef = QStringLiteral("{app}\\") + reg.iconTarget;
        const QString description = input.appName + QLatin1Char(' ') + reg.ext + QStringLiteral(" 文件");
        script += fromTemplate(assocRegistryTemplate)
                      .arg(reg.ext, reg.progId, escapeInno(description), escapeInno(iconRef));
        script += QStringLiteral("Root: HKCR; Subkey: \"") + reg.progId + fromTemplate(openCommandLine);
    }

    const QString confirmText =
        pascalLiteral(input.appName + QStringLiteral(" 正在运行。")) + QStringLiteral(" + #13#10 + ") +
        pascalLiteral(QStringLiteral("卸载前必须先退出程序，否则文件会残留。")) + QStringLiteral(" + #13#10#13#10 + ") +
        pascalLiteral(QStringLiteral("是否立即强制关闭并继续卸载？"));
    script += fromTemplate(codeTemplate).arg(pascalLiteral(exePath), confirmText);
    if (!registrations.isEmpty()) {
        script += fromTemplate(assocUninstallHead);
        for (const PayloadAssoc &reg : registrations)
            script += fromTemplate(assocUninstallCall).arg(pascalLiteral(reg.ext), pascalLiteral(reg.progId));
        script += fromTemplate(assocUninstallTail);
    }
    return script;
}

} // namespace

bool buildPayloadScript(const PayloadScriptInput &input, QString &script, QString &error)
{
    const QString folder = input.sourceDir.trimmed();
    if (folder.isEmpty()) {
        error = QStringLiteral("未填写工具文件夹，无法生成安装内核。");
        return false;
    }
    if (!isFullLocalPath(folder)) {
        error = QStringLiteral("工具文件夹必须是完整路径（从盘符或根目录开始）：%1").arg(folder);
        return false;
    }
    script = payloadScriptText(input);
    return true;
}

QStringList payloadExcludedTopLevelPatterns()
{
    return {QStringLiteral("unins???.exe"), QStringLiteral("unins???.dat"), QStringLiteral("unins???.msg")};
}

bool payloadLeavesOut(const QString &relativePath)
{
    QString path = relativePath;
    while (!path.isEmpty() && isSeparator(path.front()))
        path.remove(0, 1);
    for (const QChar c : path) {
        if (isSeparator(c))
            return false; // below the top: an ordinary file
    }
    for (const QString &pattern : payloadExcludedTopLevelPatterns()) {
        const QRegularExpression re(QRegularExpression::wildcardToRegularExpression(pattern),
                                    QRegularExpression::CaseInsensitiveOption);
        if (re.match(path).hasMatch())
            return true;
    }
    return false;
}

QList<PayloadAssoc> payloadAssociations(const QString &appName, const QString &appId, const QString &sourceDir,
                                        const FileAssocList &assocs)
{
    const QString id = appId.isEmpty() ? appIdFor(appName) : appId;
    const QString absFolder = sourceDir.trimmed().isEmpty() ? QString() : QFileInfo(sourceDir).absoluteFilePath();
    QList<PayloadAssoc> accepted;
    for (const FileAssocEntry &entry : assocs) {
        const QString ext = normalizeAssocExt(entry.ext);
        const QString icon = entry.icon.trimmed();
        if (ext.isEmpty() || icon.isEmpty() || !QFileInfo(icon).isFile())
            continue;

        PayloadAssoc assoc;
        assoc.ext = ext;
        assoc.progId = progIdFor(appName, ext, id);
        assoc.iconSource = QFileInfo(icon).absoluteFilePath();
        const QString below = pathBelow(absFolder, assoc.iconSource);
        if (!below.isEmpty()) {
            // Installed with the application folder already.
            assoc.iconTarget = below;
        } else {
            assoc.iconTarget = QStringLiteral("assoc_%1.ico").arg(accepted.size() + 1);
            assoc.packedSeparately = true;
        }
        accepted << assoc;
    }
    return accepted;
}

QString payloadUninstallKeyName(const QString &appId)
{
    return QLatin1Char('{') + appId + QStringLiteral("}}_is1");
}

QString payloadVersion(const QString &version)
{
    return version.isEmpty() ? QStringLiteral("1.0.0") : version;
}

QString payloadPublisher(const QString &publisher)
{
    return publisher.isEmpty() ? QStringLiteral("Unknown") : publisher;
}
