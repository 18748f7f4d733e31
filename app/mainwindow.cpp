#include "mainwindow.h"
#include "ui_mainwindow.h"

#include "language.h"
#include "message_box.h"
#include "text_table.h"

#include <QCoreApplication>
#include <QProcess>

namespace {

constexpr const char *kVersion = "1.0.0.42968";

MainWindow *g_mainWindow = nullptr;

// Sibling tools are separate programs installed beside ours; whether they start is their concern.
void startSiblingTool(const char *fileName) {
    QProcess::startDetached(
        QCoreApplication::applicationDirPath() + QLatin1Char('/') + QLatin1String(fileName), QStringList());
}

} // namespace

MainWindow::MainWindow(QWidget *parent) : QMainWindow(parent), ui_(std::make_unique<Ui::MainWindow>()) {
    ui_->setupUi(this);
    setWindowTitle(translate("Velkor开发商工具") + QLatin1Char('_') + QLatin1String(kVersion));
    ui_->splitter->setStretchFactor(1, 5);
    g_mainWindow = this;
    // The form's sample groups only show the layout in the designer.
    ui_->treeWidget_lock->clear();
    showRunningLanguage();
}

MainWindow::~MainWindow() {
    if (g_mainWindow == this) {
        g_mainWindow = nullptr;
    }
}

MainWindow *MainWindow::instance() {
    return g_mainWindow;
}

void MainWindow::ReceiveMessage(QString) {
    showNormal();
}

void MainWindow::on_actionOpen_Encryption_Tool_triggered() {
    startSiblingTool("CipherBench");
}

void MainWindow::on_actionExit_triggered() {
    close();
}

void MainWindow::on_actionOpen_Batch_Tool_triggered() {
    startSiblingTool("BulkSetup");
}

void MainWindow::on_actionMake_K2U_triggered() {
    startSiblingTool("PackageForge");
}

void MainWindow::on_actionchinese_simpilified_triggered() {
    switchLanguage(kLanguageChinese);
}

void MainWindow::on_actionenglish_triggered() {
    switchLanguage(kLanguageEnglish);
}

void MainWindow::showRunningLanguage() {
    const int running = LanguageSettings::instance().language();
    ui_->actionchinese_simpilified->setChecked(running == kLanguageChinese);
    ui_->actionenglish->setChecked(running == kLanguageEnglish);
}

void MainWindow::switchLanguage(int language) {
    const bool stored = LanguageSettings::instance().storeLanguage(language) == 0;
    showRunningLanguage();
    if (!stored) {
        showMessage(this, translate("语言设置保存失败！"));
        return;
    }
    const bool restartNow =
        askQuestion(this, translate("提示"), translate("语言设置成功！重启程序后生效！"),
                    translate("重启前请保存项目，现在重启？"), translate("现在"), translate("稍后"));
    if (restartNow && close()) {
        QProcess::startDetached(QCoreApplication::applicationFilePath(), QStringList());
    }
}
