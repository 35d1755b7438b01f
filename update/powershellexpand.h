#pragma once

#include <QString>
#include <QStringList>

// Unpacking with PowerShell's Expand-Archive, as the Windows build does it.

// Whether PowerShell takes c as a single quote: ' and the typographic ‘ ’ ‚ ‛ (U+2018–U+201B).
bool isPowerShellSingleQuote(QChar c);

// path with native separators and every single quote of each of those five kinds doubled, to
// stand inside '…' in a script.
QString powerShellLiteral(const QString &path);

// path as a PowerShell wildcard pattern that matches only itself: "`" before every "[", "]", "*",
// "?" and "`".
QString powerShellWildcardEscaped(const QString &path);

// "-NoProfile", "-ExecutionPolicy", "Bypass", "-Command" and
// "Expand-Archive -LiteralPath '<zip>' -DestinationPath '<dest>' -Force", zip as a literal and
// dest as a wildcard-escaped pattern, both in powerShellLiteral()'s form.
QStringList expandArchiveArguments(const QString &zipPath, const QString &destDir);

// Runs program with arguments and waits startMs for it to start and finishMs for it to end. True
// on a normal exit with code 0; otherwise false with "无法启动 PowerShell 解压。", "解压超时。"
// (after killing it), its error output, else its normal output (both in the local 8-bit code
// page), else "解压失败（退出码 <code>）".
bool runExpandArchive(const QString &program, const QStringList &arguments, QString &error, int startMs = 15000,
                      int finishMs = 600000);
