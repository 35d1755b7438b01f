#include "pipeline/uistage.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

#include "pipeline/discovery.h"
#include "pipeline/stagedpicture.h"
#include "pipeline/staging.h"

namespace {

struct PictureJob {
    QString source;
    QString stem;
    QString what; // how the log names it
    StagedPicture staged;
};

// A camera photo takes a few tenths of a second to decode, scale and encode; the pictures are staged
// side by side, a few at a time (each holds a decoded photo in memory meanwhile).
void stagePictures(std::vector<PictureJob> &jobs, const QString &stageDir)
{
    const int workers = int(std::min<size_t>(jobs.size(), size_t(qBound(1, QThread::idealThreadCount(), 4))));
    std::atomic<size_t> next{0};
    const auto work = [&] {
        for (size_t i = next++; i < jobs.size(); i = next++)
            jobs[i].staged = stagePicture(jobs[i].source, stageDir, jobs[i].stem);
    };
    std::vector<std::thread> threads;
    for (int k = 1; k < workers; ++k)
        threads.emplace_back(work);
    work();
    for (std::thread &thread : threads)
        thread.join();
}

// The staged picture's name, or empty when it was left out; its log line goes to notes.
QString stagedName(const PictureJob &job, QStringList &notes)
{
    const QString shown = QDir::toNativeSeparators(job.source);
    switch (job.staged.outcome) {
    case StagedPicture::Missing:
        notes << QStringLiteral("%1不存在，已略过：%2").arg(job.what, shown);
        return QString();
    case StagedPicture::Unreadable:
        notes << QStringLiteral("无法读取%1，已略过：%2").arg(job.what, shown);
        return QString();
    case StagedPicture::WriteFailed:
    case StagedPicture::Staged:
        break;
    }
    if (!job.staged.change.isEmpty())
        notes << QStringLiteral("%1已转换：%2 → %3（%4）").arg(job.what, shown, job.staged.name, job.staged.change);
    return job.staged.name;
}

} // namespace

bool stageInstallUi(const StagingInput &input, QStringList &notes, QString &error)
{
    if (input.runtimeDir.isEmpty()) {
        error = QStringLiteral("未找到 orvane/dist/Orvane.exe");
        return false;
    }
    const QString stage = input.stageDir;
    QDir(stage).removeRecursively();
    if (!copyDirRecursive(input.runtimeDir, stage, error))
        return false;
    // The runtime's own notes are for its developers, not for the people installing the app.
    QFile::remove(stage + QStringLiteral("/README.txt"));

    const QString payloadName = QStringLiteral("payload_Setup.exe");
    if (!replaceStagedFile(input.payloadExe, stage + QLatin1Char('/') + payloadName)) {
        error = QStringLiteral("无法复制 payload_Setup.exe 到 UI 舞台目录");
        return false;
    }

    SetupDescription description;
    if (!copyLicense(input.license, stage, description.licenseFile, error))
        return false;

    // The home picture first, then the slides. A slide keeps its strip index even when an earlier
    // one was left out, so the names show where each picture sat in the strip.
    std::vector<PictureJob> jobs;
    const bool hasHome = !input.homePicture.isEmpty();
    if (hasHome)
        jobs.push_back({input.homePicture, stagedHomePictureStem(), QStringLiteral("安装首页图片"), {}});
    for (int i = 0; i < input.slides.size(); ++i)
        jobs.push_back({input.slides.at(i), stagedSlideStem(i), QStringLiteral("进度轮播图片"), {}});
    stagePictures(jobs, stage);

    for (size_t i = 0; i < jobs.size(); ++i) {
        const PictureJob &job = jobs[i];
        const bool home = hasHome && i == 0;
        if (job.staged.outcome == StagedPicture::WriteFailed) {
            error = (home ? QStringLiteral("无法复制安装首页图片：%1") : QStringLiteral("无法复制进度轮播图片：%1"))
                        .arg(job.source);
            return false;
        }
        const QString name = stagedName(job, notes);
        if (home)
            description.installImage = name;
        else if (!name.isEmpty())
            description.installImages << name;
    }
    if (description.installImages.isEmpty() && !description.installImage.isEmpty())
        description.installImages << description.installImage;

    description.appName = input.appName;
    description.appVersion = input.version.isEmpty() ? QStringLiteral("1.0.0") : input.version;
    description.publisher = input.publisher;
    description.payloadExe = payloadName;
    description.defaultDir = input.defaultDir;
    description.mainExe = input.mainExe;
    description.skin = input.skin;
    description.layout = input.layout;

    // A setup.json cut short by a full disk would still be packed into an installer that
    // cannot start.
    if (!writeWholeFile(stage + QStringLiteral("/setup.json"), setupJson(description))) {
        error = QStringLiteral("无法写入 setup.json");
        return false;
    }
    return true;
}
