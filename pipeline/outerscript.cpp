#include "pipeline/outerscript.h"

#include "pipeline/innoscript.h"
#include "platform/host.h"

namespace {

// %1 N, %2 V, %3 P, %4 O, %5 B; filled by one arg() call, so a "%2" inside a value stays as it is.
// LZMAUseSeparateProcess as in the payload script: compression in the compiler's 64-bit helper.
const char16_t setupTemplate[] = uR"(; Outer shell — extracts Orvane and launches it

#define MyAppName "%1"
#define MyAppVersion "%2"

[Setup]
AppName={#MyAppName} 安装向导
AppVersion={#MyAppVersion}
AppPublisher=%3
DefaultDirName={tmp}\kest_ui_{#MyAppName}
DisableDirPage=yes
DisableProgramGroupPage=yes
DisableReadyPage=yes
DisableWelcomePage=yes
DisableFinishedPage=yes
DisableStartupPrompt=yes
CreateAppDir=yes
Uninstallable=no
OutputDir=%4
OutputBaseFilename=%5
Compression=lzma
SolidCompression=no
LZMAUseSeparateProcess=yes
WizardStyle=modern
ShowLanguageDialog=no
PrivilegesRequired=admin
UsedUserAreasWarning=no
)";

// %1 S.
//
// Staging puts stage 1's installer at the top of S as payload_Setup.exe. It is LZMA-compressed
// already, so it is stored as it is: compressing it again took most of the second compile for
// nothing (bench_build, 109 MB payload: 76 s recompressed, 10 s stored, installer 0.8 % smaller
// stored; 12 MB payload: 13 s against 5 s, 0.45 MB larger, as its loader compresses). The rest
// (runtime, pictures, setup.json) stays compressed: storing it too saved 2 s but added 2 %. The
// leading backslash anchors the Excludes pattern at the top of S, so a file of that name deeper
// in the runtime's tree still goes in with the rest.
//
// The shell's own wizard must never be seen: Inno Setup still shows the Ready page when no
// earlier page was shown (DisableReadyPage is ignored then), so the form is parked off-screen,
// kept out of the taskbar, and its Next button is clicked from code. The unpacked files live in
// {tmp}, which setup deletes when it ends, so it waits for the install UI to finish.
const char16_t filesAndCodeTemplate[] = uR"(
[Languages]
Name: "zh"; MessagesFile: "ChineseSimplified.isl"

[Files]
Source: "%1\*"; DestDir: "{app}"; Excludes: "\payload_Setup.exe"; Flags: ignoreversion recursesubdirs createallsubdirs
Source: "%1\payload_Setup.exe"; DestDir: "{app}"; Flags: ignoreversion nocompression


[Code]
const
  GWL_EXSTYLE = -20;
  WS_EX_APPWINDOW = $00040000;
  WS_EX_TOOLWINDOW = $00000080;
  BM_CLICK = $00F5;

function ShowWindow(hWnd: LongInt; nCmdShow: Integer): Boolean;
  external 'ShowWindow@user32.dll stdcall';
function GetWindowLong(hWnd: LongInt; nIndex: Integer): LongInt;
  external 'GetWindowLongW@user32.dll stdcall';
function SetWindowLong(hWnd: LongInt; nIndex: Integer; dwNewLong: LongInt): LongInt;
  external 'SetWindowLongW@user32.dll stdcall';
function PostMessage(hWnd: LongInt; Msg: Cardinal; wParam, lParam: LongInt): LongInt;
  external 'PostMessageW@user32.dll stdcall';

procedure HideInnoWizard;
var
  ExStyle: LongInt;
begin
  WizardForm.BorderStyle := bsNone;
  WizardForm.Position := poDesigned;
  WizardForm.Left := -32000;
  WizardForm.Top := -32000;
  WizardForm.ClientWidth := 1;
  WizardForm.ClientHeight := 1;
  WizardForm.Visible := False;
  ShowWindow(WizardForm.Handle, SW_HIDE);
  ExStyle := GetWindowLong(WizardForm.Handle, GWL_EXSTYLE);
  ExStyle := (ExStyle and (not WS_EX_APPWINDOW)) or WS_EX_TOOLWINDOW;
  SetWindowLong(WizardForm.Handle, GWL_EXSTYLE, ExStyle);
  ShowWindow(WizardForm.Handle, SW_HIDE);
end;

function ShouldSkipPage(PageID: Integer): Boolean;
begin
  Result := True;
end;

procedure InitializeWizard;
begin
  HideInnoWizard;
end;

procedure CurPageChanged(CurPageID: Integer);
begin
  HideInnoWizard;
  if (CurPageID = wpReady) or (CurPageID = wpFinished) then
    PostMessage(WizardForm.NextButton.Handle, BM_CLICK, 0, 0);
end;

procedure CurStepChanged(CurStep: TSetupStep);
var
  ResultCode: Integer;
begin
  if CurStep = ssInstall then
    HideInnoWizard
  else if CurStep = ssPostInstall then
  begin
    HideInnoWizard;
    Exec(ExpandConstant('{app}\Orvane.exe'), '', ExpandConstant('{app}'), SW_SHOWNORMAL, ewWaitUntilTerminated, ResultCode);
  end;
end;
)";

} // namespace

QString buildOuterScript(const OuterScriptInput &input)
{
    const QString version = input.version.isEmpty() ? QStringLiteral("1.0.0") : input.version;
    const QString publisher = input.publisher.isEmpty() ? QStringLiteral("Unknown") : input.publisher;

    QString script = QString::fromUtf16(setupTemplate)
                         .arg(escapeInno(input.appName), escapeInno(version), escapeInno(publisher),
                              compilerPath(input.compileDir), escapeInno(input.outputBaseName));
    const QString iconLine = setupIconLine(input.setupIcon);
    if (!iconLine.isEmpty())
        script += iconLine + QLatin1Char('\n');
    script += QString::fromUtf16(filesAndCodeTemplate).arg(escapeInno(compilerPath(input.stagingDir)));
    return script;
}
