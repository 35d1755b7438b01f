// Construction of the main window: the designer form, then the rows added in code, the
// scrolling form body, the status bar and the objects later work needs.
#include "ui/kstool.h"
#include "ui_kstool.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QNetworkAccessManager>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QStandardPaths>
#include <QStatusBar>
#include <QTimer>
#include <QVBoxLayout>

#include "buildconstants.h"
#include "pipeline/discovery.h"
#include "ui/assocrows.h"
#include "ui/dialogs.h"
#include "ui/formrows.h"
#include "ui/nowheelcombofilter.h"
#include "ui/schemeform.h"
#include "ui/skincatalog.h"
#include "ui/skinpreview.h"
#include "ui/slidestrip.h"

namespace {

// The layout is installed on owner at once, so owner must not have a layout yet. Its margins are
// zero because the containers already sit in a spaced grid cell.
QVBoxLayout *vbox(QWidget *owner, int spacing)
{
    auto *box = new QVBoxLayout(owner);
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(spacing);
    return box;
}

// Unlike vbox(), the row starts without an owner; the caller must pass it to addLayout(), which
// takes it over.
QHBoxLayout *hbox(int spacing)
{
    auto *box = new QHBoxLayout;
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(spacing);
    return box;
}

// Hints share one object name, so a single style selector can reach them all, but a lookup by that
// name cannot tell them apart. Wrapping matters because the form never scrolls sideways.
QLabel *hintLabel(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setObjectName(QStringLiteral("SlideHint"));
    label->setWordWrap(true);
    return label;
}

// The fixed size stops layouts from stretching the button; 36 is also the height buildForm() gives
// the line edits.
QPushButton *fixedButton(const QString &text, QWidget *parent, int width)
{
    auto *button = new QPushButton(text, parent);
    button->setFixedSize(width, 36);
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

} // namespace

// The order matters: setupUi() creates the designer's widgets, buildForm() rearranges them inside
// the designer's central widget, and setupTitleBar() then moves that whole widget below the title
// bar. Work that needs the finished window is left to the two timers at the end.
ksTool::ksTool(QWidget *parent) : QMainWindow(parent), ui(new Ui::ksTool)
{
    ui->setupUi(this);
    setWindowTitle(QStringLiteral("Velora安装包制作助手 %1 · Win-%2").arg(versionText(), QLatin1String(archTag)));
    resize(980, 860);
    setMinimumSize(900, 680);

    // If the resource cannot be opened, the window silently keeps the default style.
    QFile styleSheet(QStringLiteral(":/kstool.qss"));
    if (styleSheet.open(QIODevice::ReadOnly))
        setStyleSheet(QString::fromUtf8(styleSheet.readAll()));

    buildForm();
    setupTitleBar();

    // A permanent status bar widget is not covered by showMessage(), so the percentage stays
    // visible beside the texts a build reports.
    progressBar = new QProgressBar(this);
    progressBar->setRange(0, 100);
    progressBar->setValue(0);
    progressBar->setFixedWidth(180);
    progressBar->setTextVisible(true);
    progressBar->setFormat(QStringLiteral("%p%"));
    statusBar()->addPermanentWidget(progressBar, 0);

    connect(ui->btnBrowseSource, &QPushButton::clicked, this, &ksTool::onBrowseSource);
    connect(ui->btnBrowseOutput, &QPushButton::clicked, this, &ksTool::onBrowseOutput);
    connect(ui->btnBrowseIcon, &QPushButton::clicked, this, &ksTool::onBrowseIcon);
    connect(ui->btnBrowseLicense, &QPushButton::clicked, this, &ksTool::onBrowseLicense);
    connect(ui->btnBrowseUiImage, &QPushButton::clicked, this, &ksTool::onBrowseUiImage);
    connect(ui->btnBrowseIscc, &QPushButton::clicked, this, &ksTool::onBrowseIscc);
    connect(ui->btnBuild, &QPushButton::clicked, this, &ksTool::onBuild);
    connect(ui->btnOpenOutput, &QPushButton::clicked, this, &ksTool::onOpenOutput);
    // textChanged also fires for text set in code, not just for typing, so the slot must cope with
    // both.
    connect(ui->editAppName, &QLineEdit::textChanged, this, &ksTool::onAppNameChanged);

    ui->editIscc->setPlaceholderText(QStringLiteral("未找到 ISCC.exe，请浏览选择或放置 innosetup 目录"));
    // May put up a message box. The timers are started only after it returns, so neither the
    // scheme restore nor the update check can run while the constructor is still waiting here.
    showCompilerDiscovery();
    ui->editOutputDir->setText(
        QDir::toNativeSeparators(QStandardPaths::writableLocation(QStandardPaths::DesktopLocation)));

    networkManager = new QNetworkAccessManager(this);
    // Set before the first check is due; a setUpdateSettings() call made within the timer's 1200
    // ms therefore still applies to that check.
    updateSettings = compiledUpdateSettings();

    // A zero delay means the next turn of the event loop, after construction has finished. Both
    // timers name the window as context, so they are dropped if it is destroyed first.
    QTimer::singleShot(0, this, &ksTool::restoreLastScheme);
    // The quiet check of every start, once the window is up.
    QTimer::singleShot(1200, this, [this] { checkForUpdates(false); });
}

// Fills the compiler path, or says that there is none; the box comes before the window itself.
void ksTool::showCompilerDiscovery()
{
    const QString iscc = findIscc();
    if (!iscc.isEmpty()) {
        ui->editIscc->setText(iscc);
        statusBar()->showMessage(QStringLiteral("就绪 — 请选择绿色工具文件夹"));
        return;
    }
    // Clearing the box brings up the placeholder set in the constructor.
    ui->editIscc->clear();
    statusBar()->showMessage(QStringLiteral("未找到 ISCC.exe"));
    showInformation(this, QStringLiteral("未找到 Inno Setup 编译器"),
                    QStringLiteral("未找到 ISCC.exe。\n\n请将 innosetup 放到本程序目录，或点击「浏览…」选择 ISCC.exe。\n"
                                   "另请先编译 orvane 并用 windeployqt 部署到 orvane/dist。"));
}

ksTool::~ksTool()
{
    // The compiler may still run when the window goes without a close event (the program
    // ends); nothing of it may reach the slots of a window that is half destroyed.
    abandonBuild();
    // Comes last because abandonBuild() still uses the build button and the log through ui. This
    // frees only the struct of pointers; the widgets are children of the window and go with it.
    delete ui;
}

// Asks first, then saves, then stops the build. With no build running, the question and the stop
// both return at once. After abandonBuild() the run pointer is null, so the destructor's second
// call does nothing.
void ksTool::closeEvent(QCloseEvent *event)
{
    // A refused close changes nothing: the build goes on and no scheme is saved.
    if (!mayCloseDuringBuild()) {
        event->ignore();
        return;
    }
    saveLastScheme();
    abandonBuild();
    QMainWindow::closeEvent(event);
}

// Sizes the designer's widgets, adds the rows made in code, and finally moves the three finished
// groups into the scroll area. The findChildren() sweeps reach only widgets that exist at that
// moment, so moving a step changes what they cover.
void ksTool::buildForm()
{
    for (QGridLayout *grid : {ui->gridSource, ui->gridApp, ui->gridOutput}) {
        grid->setHorizontalSpacing(12);
        grid->setVerticalSpacing(12);
        grid->setContentsMargins(16, 22, 16, 14);
        grid->setColumnStretch(1, 1);
    }
    // Runs before the coded rows are built, so a line edit created later has to set its own
    // height.
    for (QLineEdit *edit : findChildren<QLineEdit *>())
        edit->setFixedHeight(36);
    ui->comboMainExe->setFixedHeight(36);

    ui->groupSource->setMinimumHeight(148);
    // The three minimums add up to 148 + 1080 + 210 = 1438 pixels before spacing, more than the
    // window's initial 860, which is why the form scrolls. buildScrollingForm() also reads this
    // value for the body's first size.
    ui->groupApp->setMinimumHeight(1080);
    ui->groupOutput->setMinimumHeight(210);
    ui->groupSource->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Minimum);
    ui->groupApp->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Minimum);

    pairEditWithButton(ui->gridSource, ui->editSourceDir, ui->btnBrowseSource, 0, 1, 2);
    pairEditWithButton(ui->gridOutput, ui->editOutputDir, ui->btnBrowseOutput, 0, 1, 2);
    pairEditWithButton(ui->gridOutput, ui->editIscc, ui->btnBrowseIscc, 2, 1, 2);
    pairEditWithButton(ui->gridApp, ui->editIcon, ui->btnBrowseIcon, 3, 1, 3);
    pairEditWithButton(ui->gridApp, ui->editLicense, ui->btnBrowseLicense, 4, 1, 3);

    buildHomePictureRow();
    buildSlideRow();
    buildSkinRow();
    fillSkinChoosers();

    // One filter, owned by the window, serves every combo box found here. It is installed after
    // buildSkinRow() so that the skin and layout choosers are included; a combo box created later
    // would be missed.
    auto *comboFilter = new NoWheelComboFilter(this);
    for (QComboBox *combo : findChildren<QComboBox *>())
        combo->installEventFilter(comboFilter);

    buildAssocRow();
    ui->groupOutput->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Minimum);
    buildScrollingForm();

    ui->appTitle->hide();
    ui->appSub->hide();
    ui->logView->setMinimumHeight(120);
}

// Takes the designer's edit and button out of their grid cells and regroups them in a container,
// so that a hint fits beneath them within the same grid row.
void ksTool::buildHomePictureRow()
{
    // Blocks typing only; code can still set the path with setText().
    ui->editUiImage->setReadOnly(true);
    ui->editUiImage->setPlaceholderText(QStringLiteral("可选，png/jpg/gif"));

    auto *container = new QWidget(ui->groupApp);
    QVBoxLayout *column = vbox(container, 2);
    QHBoxLayout *row = hbox(8);
    // removeWidget() drops just the layout item and leaves the parent as it was, hence the
    // separate setParent() calls.
    ui->gridApp->removeWidget(ui->editUiImage);
    ui->gridApp->removeWidget(ui->btnBrowseUiImage);
    ui->editUiImage->setParent(container);
    ui->btnBrowseUiImage->setParent(container);
    ui->editUiImage->setFixedHeight(36);
    ui->btnBrowseUiImage->setFixedSize(72, 36);
    ui->btnBrowseUiImage->setCursor(Qt::PointingHandCursor);
    row->addWidget(ui->editUiImage, 1);
    row->addWidget(ui->btnBrowseUiImage, 0, Qt::AlignVCenter);
    column->addLayout(row);
    // Created under groupApp, but adding it to the container's layout makes it a child of the
    // container.
    column->addWidget(hintLabel(QStringLiteral("任意尺寸都会居中裁切，铺满首页 820×320。"), ui->groupApp));
    ui->gridApp->addWidget(container, 5, 1, 1, 3);
}

void ksTool::buildSlideRow()
{
    auto *label = new QLabel(QStringLiteral("进度轮播"), ui->groupApp);
    auto *container = new QWidget(ui->groupApp);
    QVBoxLayout *column = vbox(container, 2);
    QLabel *hint = hintLabel(QStringLiteral("点击看大图，拖动排序，点 × 移除。最多 15 张，不选则用首页图。"
                                            "任意尺寸都会居中裁切，铺满进度页 828×360。"),
                             container);
    slideStrip = new SlideStrip(container);
    QPushButton *addSlides = fixedButton(QStringLiteral("添加…"), container, 72);
    addSlides->setObjectName(QStringLiteral("btnAddSlides"));
    addSlides->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    connect(addSlides, &QPushButton::clicked, this, &ksTool::onAddSlides);

    column->addWidget(hint);
    QHBoxLayout *row = hbox(8);
    row->addWidget(slideStrip, 1);
    row->addWidget(addSlides, 0, Qt::AlignVCenter);
    column->addLayout(row);
    // Aligned to the top so the label stands beside the first line of a tall cell instead of
    // halfway down.
    ui->gridApp->addWidget(label, 6, 0, Qt::AlignTop);
    ui->gridApp->addWidget(container, 6, 1, 1, 3);
}

void ksTool::buildSkinRow()
{
    auto *label = new QLabel(QStringLiteral("安装皮肤"), ui->groupApp);
    auto *container = new QWidget(ui->groupApp);
    QVBoxLayout *column = vbox(container, 8);

    skinCombo = new QComboBox(container);
    skinCombo->setFixedHeight(36);
    skinCombo->setMinimumWidth(180);
    layoutCombo = new QComboBox(container);
    layoutCombo->setFixedHeight(36);
    layoutCombo->setMinimumWidth(160);
    // The id travels as item data behind the displayed name, so a layout can be found by id
    // whatever its name or position.
    for (const LayoutChoice &layout : installLayoutChoices())
        layoutCombo->addItem(layout.name, layout.id);

    skinPreview = new SkinPreview(container);
    QLabel *hint = hintLabel(QStringLiteral("切换皮肤或版式可实时预览。预览安装界面会打开真实窗口，不编译安装包。"), container);
    QPushButton *saveScheme = fixedButton(QStringLiteral("保存方案"), container, 96);
    QPushButton *openScheme = fixedButton(QStringLiteral("打开方案"), container, 96);
    QPushButton *preview = fixedButton(QStringLiteral("预览安装界面"), container, 128);
    connect(saveScheme, &QPushButton::clicked, this, &ksTool::onSaveScheme);
    connect(openScheme, &QPushButton::clicked, this, &ksTool::onOpenScheme);
    connect(preview, &QPushButton::clicked, this, &ksTool::onPreviewInstaller);

    QHBoxLayout *choosers = hbox(8);
    choosers->addWidget(skinCombo, 1);
    choosers->addWidget(layoutCombo, 1);
    column->addLayout(choosers);
    column->addWidget(hint);
    QHBoxLayout *buttons = hbox(8);
    buttons->addWidget(saveScheme);
    buttons->addWidget(openScheme);
    buttons->addWidget(preview);
    buttons->addStretch();
    column->addLayout(buttons);
    // Left alignment keeps the preview at its own width instead of stretching it across the
    // column.
    column->addWidget(skinPreview, 0, Qt::AlignLeft);

    ui->gridApp->addWidget(label, 7, 0, Qt::AlignTop);
    ui->gridApp->addWidget(container, 7, 1, 1, 3);
}

// Until this has run assocRows is null, and the forwarding methods then do nothing or return empty
// results. The scheme restore is queued for later, so it finds the rows in place.
void ksTool::buildAssocRow()
{
    auto *label = new QLabel(QStringLiteral("关联文件图标"), ui->groupApp);
    // The rows start with one blank row.
    assocRows = new AssocRows(ui->groupApp);
    ui->gridApp->addWidget(label, 8, 0, Qt::AlignTop);
    ui->gridApp->addWidget(assocRows, 8, 1, 1, 3);
}

void ksTool::buildScrollingForm()
{
    // The groups leave the old layout but are not deleted; adding them to bodyLayout below gives
    // them body as parent. The casts give the list one element type.
    for (QWidget *group : {static_cast<QWidget *>(ui->groupOutput), static_cast<QWidget *>(ui->groupApp),
                           static_cast<QWidget *>(ui->groupSource)})
        ui->verticalLayout_main->removeWidget(group);

    // Has no parent yet; setWidget() below hands it to the scroll area, which then owns it.
    auto *body = new QWidget;
    body->setObjectName(QStringLiteral("FormBody"));
    auto *bodyLayout = new QVBoxLayout(body);
    bodyLayout->setContentsMargins(0, 4, 0, 4);
    bodyLayout->setSpacing(12);
    bodyLayout->addWidget(ui->groupSource);
    bodyLayout->addWidget(ui->groupApp);
    bodyLayout->addWidget(ui->groupOutput);
    // Takes up spare height when the viewport is taller than the form, so the groups stay packed
    // at the top.
    bodyLayout->addStretch(1);

    // The scroll area sizes the body itself; an explicit size spares it computing the whole
    // form's size hint now, before the style sheet has set the fonts that hint depends on.
    body->resize(width(), ui->groupApp->minimumHeight());
    auto *scroll = new QScrollArea(ui->centralwidget);
    scroll->setObjectName(QStringLiteral("FormScroll"));
    // Lets the body follow the viewport's width, but not below its minimum. As the horizontal bar
    // is off, anything wider would be cut off.
    scroll->setWidgetResizable(true);
    scroll->setWidget(body);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The window's gradient shows through the form: nothing between them paints a background.
    scroll->viewport()->setAutoFillBackground(false);
    scroll->viewport()->setAttribute(Qt::WA_StyledBackground, true);
    ui->centralwidget->setAttribute(Qt::WA_StyledBackground, true);
    // Index 2 counts the items left after the three groups were removed, so the removal has to
    // come first. The stretch of 1 gives the form the window's extra height.
    ui->verticalLayout_main->insertWidget(2, scroll, 1);
}
