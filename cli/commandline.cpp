/*
 * Recognises a start with options, turns the argument list into a CommandLine and supplies the
 * help text. isCommandLineInvocation is a loose test on the raw argv that accepts unknown options
 * too; parseCommandLine is the strict one and refuses them with a message. Nothing here prints or
 * exits: results and errors go back to the caller.
 */
#include "cli/commandline.h"

#include <QFileInfo>

#include <cstring>

namespace {

const QString buildOption = QStringLiteral("--build");
const QString outputDirOption = QStringLiteral("--output-dir");
const QString verifyOption = QStringLiteral("--verify");

bool isHelp(const QString &argument)
{
    return argument == QLatin1String("--help") || argument == QLatin1String("-h");
}

} // namespace

// The options are ASCII, so the raw bytes tell them whatever the arguments' encoding.
bool isCommandLineInvocation(int argc, const char *const *argv)
{
    bool option = false;
    for (int i = 1; i < argc; ++i) {
        // Wins wherever it stands, even after another option, so the loop can't return true at the
        // first match.
        if (std::strcmp(argv[i], "--apply-update") == 0)
            return false;
        if (std::strncmp(argv[i], "--", 2) == 0 || std::strcmp(argv[i], "-h") == 0)
            option = true;
    }
    return option;
}

// Fills *commandLine only on success; on failure it stays untouched and *error holds the message.
// Both pointers must be valid.
bool parseCommandLine(const QStringList &arguments, CommandLine *commandLine, QString *error)
{
    CommandLine parsed;
    parsed.program = QFileInfo(arguments.value(0)).fileName();
    if (parsed.program.isEmpty())
        parsed.program = QStringLiteral("Kestrum");
    bool haveBuild = false;
    bool haveOutputDir = false;
    for (int i = 1; i < arguments.size(); ++i) {
        const QString argument = arguments.at(i);
        if (isHelp(argument)) {
            // Parsing goes on, so a later unknown option still fails despite the help request.
            parsed.help = true;
            continue;
        }
        const int equals = argument.indexOf(QLatin1Char('='));
        // Splits at the first '=' only: "--build=a=b.json" gives the name "--build" and the value
        // "a=b.json".
        const QString name = argument.startsWith(QLatin1String("--")) && equals > 0 ? argument.left(equals) : argument;
        if (name == verifyOption) {
            if (equals > 0) {
                *error = QStringLiteral("选项 %1 不带值。").arg(verifyOption);
                return false;
            }
            parsed.verify = true;
            continue;
        }
        if (name != buildOption && name != outputDirOption) {
            *error = argument.startsWith(QLatin1Char('-')) ? QStringLiteral("未知选项：%1").arg(argument)
                                                           : QStringLiteral("多余的参数：%1").arg(argument);
            return false;
        }
        QString value;
        if (equals > 0) {
            value = argument.mid(equals + 1);
        } else if (i + 1 < arguments.size()) {
            // Takes the next argument whatever it looks like, so "--build --help" reads "--help"
            // as the scheme path.
            value = arguments.at(++i);
        }
        // Catches both "--build" at the end and "--build=", which doesn't fall back on the next
        // argument.
        if (value.isEmpty()) {
            *error = QStringLiteral("选项 %1 需要一个值。").arg(name);
            return false;
        }
        // A reference, so setting seen below marks the right option as given.
        bool &seen = name == buildOption ? haveBuild : haveOutputDir;
        if (seen) {
            *error = QStringLiteral("选项 %1 只能给一次。").arg(name);
            return false;
        }
        seen = true;
        (name == buildOption ? parsed.schemePath : parsed.outputDir) = value;
    }
    // Help alone is valid without a scheme.
    if (!parsed.help && !haveBuild) {
        *error = QStringLiteral("缺少 --build 方案文件。");
        return false;
    }
    *commandLine = parsed;
    return true;
}

QString usageText(const QString &program)
{
    return QStringLiteral(
        "用法：%1 --build 方案.json [--output-dir 目录] [--verify]\n"
        "\n"
        "不打开窗口，按保存的打包方案生成安装包（与窗口中“一键生成安装包”相同的检查与编译）。\n"
        "\n"
        "  --build 方案.json     要生成的打包方案（窗口中“保存方案”得到的文件）\n"
        "  --output-dir 目录     安装包放到这个目录，而不是方案中的输出目录\n"
        "  --verify              生成后在临时 wine 前缀中安装、检查、卸载，报告缺少和残留的项目\n"
        "                        （仅限通过 wine 运行 Windows 程序的主机）\n"
        "  -h, --help            显示本说明\n"
        "\n"
        "进度和编译日志写到标准输出，成功时最后一行是安装包的路径；错误写到标准错误。\n"
        "退出码：0 成功；2 命令行有误；3 方案无法读取或表单检查未通过；4 编译失败；\n"
        "        5 安装验证未通过；130 被中断。")
        .arg(program);
}
