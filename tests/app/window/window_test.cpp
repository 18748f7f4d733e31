/*
 * Checks MainWindow and the message-box helpers under Qt Test, which runs the private slots in the
 * order they are declared. initTestCase points the configuration at a temporary directory and sets
 * Chinese as the language before any window is built. init installs a hook that records each
 * MessageBoxRequest in boxes_ and answers with answer_, so no real dialog appears. cleanup removes
 * the hook again. Each test builds its own MainWindow, finds widgets and actions by object name
 * and compares their texts, states and the stored settings.
 */
#include "app/mainwindow.h"
#include "shell/language.h"
#include "shell/message_box.h"
#include "shell/settings.h"
#include "shell/translations.h"

#include <QAction>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QSplitter>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <QtTest>
#include <vector>

namespace {

// Separators come back as "-", so a whole menu, separators included, compares as one list.
QStringList actionTexts(const QList<QAction *> &actions) {
    QStringList texts;
    for (const QAction *action : actions) {
        texts << (action->isSeparator() ? QStringLiteral("-") : action->text());
    }
    return texts;
}

} // namespace

class WindowTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void messageBoxesGoThroughTheHook();
    void frameMatchesTheForm();
    void exitClosesAndReceiveMessageRestores();
    void toolsThatAreNotInstalledAreDisabled();
    void languageMenuStoresAndAsksToRestart();
    void chineseRunTranslatesTheToolkitsOwnTexts();
    // Installs the English translator for good, so it runs last.
    void englishInterfaceFromTheShippedFiles();

private:
    // The settings live here for the whole run; the directory goes away with the test object.
    QTemporaryDir config_;
    // Every request the hook received since init, in the order shown.
    std::vector<MessageBoxRequest> boxes_;
    // Button index the hook returns; askQuestion yields true for 0 and false for 1.
    int answer_ = 0;
};

void WindowTest::initTestCase() {
    // Never the real user's configuration.
    QVERIFY(config_.isValid());
    qputenv("XDG_CONFIG_HOME", config_.path().toUtf8());
    QCoreApplication::setOrganizationName(QStringLiteral("Velkor"));
    QCoreApplication::setApplicationName(QStringLiteral("velkor-devtool"));
    QVERIFY(SettingsDocument::instance().filePath().startsWith(config_.path()));
    // Every window built afterwards starts in Chinese, which frameMatchesTheForm checks through
    // the menu marks.
    LanguageSettings::instance().setLanguage(kLanguageChinese);
}

void WindowTest::init() {
    boxes_.clear();
    answer_ = 0;
    // answer_ is read when each box is shown, not when the hook is installed, so a test can change
    // it between two calls.
    setMessageBoxHook([this](const MessageBoxRequest &request) {
        boxes_.push_back(request);
        return answer_;
    });
}

void WindowTest::cleanup() {
    // Unsets the hook between tests; init installs a fresh one that captures this object.
    setMessageBoxHook(nullptr);
}

void WindowTest::messageBoxesGoThroughTheHook() {
    // With only a text given, the box takes the application title, no informative text and a
    // single button.
    showMessage(nullptr, QStringLiteral("打开锁失败，"));
    QCOMPARE(boxes_.size(), size_t(1));
    QCOMPARE(boxes_[0].title, QStringLiteral("Velkor开发商工具"));
    QCOMPARE(boxes_[0].text, QStringLiteral("打开锁失败，"));
    QCOMPARE(boxes_[0].informativeText, QString());
    QCOMPARE(boxes_[0].buttons, QStringList{QStringLiteral("确定")});

    const QString title = QStringLiteral("T"), text = QStringLiteral("X"), info = QStringLiteral("I");
    answer_ = 0;
    // Answer 0 picks the first button ("A") and counts as yes; answer 1 picks "R" and counts as
    // no.
    QVERIFY(askQuestion(nullptr, title, text, info, QStringLiteral("A"), QStringLiteral("R")));
    answer_ = 1;
    QVERIFY(!askQuestion(nullptr, title, text, info, QStringLiteral("A"), QStringLiteral("R")));
    QCOMPARE(boxes_.back().informativeText, info);
    QCOMPARE(boxes_.back().buttons, (QStringList{QStringLiteral("A"), QStringLiteral("R")}));
}

void WindowTest::frameMatchesTheForm() {
    {
        MainWindow window;
        QCOMPARE(MainWindow::instance(), &window);
        QCOMPARE(window.windowTitle(), QStringLiteral("Velkor开发商工具_1.0.0.42968"));
        // The form's size, wider where the pages need room for a whole row of their hex views.
        QCOMPARE(window.size(), QSize(1003, 518).expandedTo(window.sizeHint()));

        auto *tree = window.findChild<QTreeWidget *>(QStringLiteral("treeWidget_lock"));
        QVERIFY(tree != nullptr);
        QCOMPARE(tree->topLevelItemCount(), 0); // the form's sample groups are gone
        QCOMPARE(tree->currentItem(), nullptr);
        QCOMPARE(tree->headerItem()->text(0), QStringLiteral("设备列表"));
        QCOMPARE(tree->minimumWidth(), 260);
        QCOMPARE(tree->indentation(), 10);
        QVERIFY(tree->rootIsDecorated());

        auto *refresh = window.findChild<QPushButton *>(QStringLiteral("pushButton_lock_refresh"));
        QVERIFY(refresh != nullptr);
        QCOMPARE(refresh->text(), QStringLiteral("刷新"));

        auto *tabs = window.findChild<QTabWidget *>(QStringLiteral("tabWidget_main"));
        QVERIFY(tabs != nullptr);
        // The three pages, in their order.
        QCOMPARE(tabs->count(), 3);
        QCOMPARE(tabs->tabText(0), QStringLiteral("基本信息"));
        QCOMPARE(tabs->tabText(1), QStringLiteral("文件管理"));
        QCOMPARE(tabs->tabText(2), QStringLiteral("PIN管理"));

        auto *splitter = window.findChild<QSplitter *>(QStringLiteral("splitter"));
        QVERIFY(splitter != nullptr);
        QCOMPARE(splitter->orientation(), Qt::Horizontal);
        QCOMPARE(splitter->widget(0)->objectName(), QStringLiteral("widget"));
        QCOMPARE(splitter->widget(1)->objectName(), QStringLiteral("widget1"));
        // The right pane takes the larger share when the splitter is resized.
        QCOMPARE(splitter->widget(1)->sizePolicy().horizontalStretch(), 5);

        // These objects have no behaviour worth checking; only their presence under these names is
        // checked.
        for (const char *name :
             {"centralWidget", "horizontalLayout", "verticalLayout", "verticalLayout_2", "statusBar"}) {
            QVERIFY2(window.findChild<QObject *>(QLatin1String(name)) != nullptr, name);
        }

        auto *menuBar = window.findChild<QMenuBar *>(QStringLiteral("menuBar"));
        QVERIFY(menuBar != nullptr);
        QCOMPARE(actionTexts(menuBar->actions()),
                 (QStringList{QStringLiteral("文件"), QStringLiteral("工具"), QStringLiteral("语言"),
                              QStringLiteral("帮助")}));
        // Each menu's object name, with the texts of its actions in order and "-" for a separator.
        const struct {
            const char *menu;
            QStringList actions;
        } menus[] = {
            {"menu_2", {QStringLiteral("退出")}},
            {"menu",
             {QStringLiteral("打开密码学算法工具"), QStringLiteral("打开批量设置工具"), QStringLiteral("-"),
              QStringLiteral("制作升级包")}},
            {"menu_4", {QStringLiteral("简体中文"), QStringLiteral("English")}},
        };
        for (const auto &m : menus) {
            auto *menu = window.findChild<QMenu *>(QLatin1String(m.menu));
            QVERIFY2(menu != nullptr, m.menu);
            QCOMPARE(actionTexts(menu->actions()), m.actions);
        }
        // The marks show the running language (Chinese here).
        auto *chinese = window.findChild<QAction *>(QStringLiteral("actionchinese_simpilified"));
        auto *english = window.findChild<QAction *>(QStringLiteral("actionenglish"));
        QVERIFY(chinese->isCheckable() && english->isCheckable());
        QVERIFY(chinese->isChecked());
        QVERIFY(!english->isChecked());
    }
    QCOMPARE(MainWindow::instance(), nullptr);
}

void WindowTest::exitClosesAndReceiveMessageRestores() {
    MainWindow window;
    window.show();
    // Waiting for the window to be exposed means showMinimized below acts on a real mapped window.
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    window.showMinimized();
    // The message text plays no part; any message brings the minimized window back.
    window.ReceiveMessage(QStringLiteral("ignored"));
    QVERIFY(!window.isMinimized());

    // actionExit hides the window; the test only checks that it is no longer visible.
    window.findChild<QAction *>(QStringLiteral("actionExit"))->trigger();
    QVERIFY(!window.isVisible());
}

void WindowTest::toolsThatAreNotInstalledAreDisabled() {
    // The tools are looked for beside the running program, which here is the test binary's own
    // directory.
    const QString dir = QCoreApplication::applicationDirPath();
    const auto action = [](const MainWindow &window, const char *name) {
        return window.findChild<QAction *>(QLatin1String(name));
    };
    {
        MainWindow window;
        // Precondition: none of the tools exist yet, or the disabled states below would prove
        // nothing.
        for (const char *tool : {"CipherBench", "BulkSetup", "PackageForge"}) {
            QVERIFY2(!QFile::exists(dir + QLatin1Char('/') + QLatin1String(tool)), tool);
        }
        // Tooltips are shown on the tools menu, so a disabled entry can tell why it is disabled.
        QVERIFY(window.findChild<QMenu *>(QStringLiteral("menu"))->toolTipsVisible());
        QAction *cipher = action(window, "actionOpen_Encryption_Tool");
        QVERIFY(!cipher->isEnabled());
        // The tooltip names the full path that was looked for, built from dir.
        QCOMPARE(cipher->toolTip(), QStringLiteral("未安装：找不到%1/CipherBench").arg(dir));
        QVERIFY(!action(window, "actionOpen_Batch_Tool")->isEnabled());
        QCOMPARE(action(window, "actionMake_K2U")->toolTip(),
                 QStringLiteral("未安装：找不到%1/PackageForge").arg(dir));
    }
    // A program beside ours that can be run is offered; a file that cannot be run is not.
    QFile program(dir + QStringLiteral("/BulkSetup"));
    QFile notAProgram(dir + QStringLiteral("/PackageForge"));
    QVERIFY(program.open(QIODevice::WriteOnly) && notAProgram.open(QIODevice::WriteOnly));
    program.close();
    notAProgram.close();
    QVERIFY(program.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    // The results are kept in variables and checked only after the files are removed, since a
    // failing QVERIFY returns early and would leave the files in the program directory.
    bool batchOffered = false;
    bool packageOffered = true;
    {
        // A fresh window, because the first one was built before the files existed.
        MainWindow window;
        batchOffered = action(window, "actionOpen_Batch_Tool")->isEnabled() &&
                       !action(window, "actionOpen_Batch_Tool")->toolTip().contains(QStringLiteral("未安装"));
        packageOffered = action(window, "actionMake_K2U")->isEnabled();
    }
    program.remove();
    notAProgram.remove();
    QVERIFY(batchOffered);
    QVERIFY(!packageOffered);
}

void WindowTest::languageMenuStoresAndAsksToRestart() {
    MainWindow window;
    window.show();
    auto *chinese = window.findChild<QAction *>(QStringLiteral("actionchinese_simpilified"));
    auto *english = window.findChild<QAction *>(QStringLiteral("actionenglish"));
    // Index 1 is the second button ("later"), so nothing restarts and the window stays open.
    answer_ = 1; // "稍后"

    english->trigger();
    // The choice is stored at once as "2" for English, yet the running language and the check
    // marks stay Chinese until a restart.
    QCOMPARE(SettingsDocument::instance().settingValue("config.language"), std::string("2"));
    QCOMPARE(LanguageSettings::instance().language(), kLanguageChinese);
    QVERIFY(chinese->isChecked());
    QVERIFY(!english->isChecked());
    QCOMPARE(boxes_.size(), size_t(1));
    QCOMPARE(boxes_[0].title, QStringLiteral("提示"));
    QCOMPARE(boxes_[0].text, QStringLiteral("语言设置成功！重启程序后生效！"));
    QCOMPARE(boxes_[0].informativeText, QStringLiteral("重启前请保存项目，现在重启？"));
    QCOMPARE(boxes_[0].buttons, (QStringList{QStringLiteral("现在"), QStringLiteral("稍后")}));
    QVERIFY(window.isVisible());

    // Choosing the running language again stores it back; the marks stay.
    chinese->trigger();
    QCOMPARE(SettingsDocument::instance().settingValue("config.language"), std::string("1"));
    QVERIFY(chinese->isChecked());
    QVERIFY(!english->isChecked());
    QVERIFY(window.isVisible());
}

void WindowTest::chineseRunTranslatesTheToolkitsOwnTexts() {
    // The standard buttons of file and progress dialogs come from the toolkit's messages.
    QCOMPARE(QCoreApplication::translate("QPlatformTheme", "Cancel"), QStringLiteral("Cancel"));
    loadTranslations(kLanguageChinese);
    // Loading Chinese installs the toolkit's translations too, not only the program's.
    QCOMPARE(QCoreApplication::translate("QPlatformTheme", "Cancel"), QStringLiteral("取消"));
    // The menus open from the keyboard: Alt and the letter in brackets.
    MainWindow window;
    QCOMPARE(actionTexts(window.findChild<QMenuBar *>(QStringLiteral("menuBar"))->actions()),
             (QStringList{QStringLiteral("文件(&F)"), QStringLiteral("工具(&T)"), QStringLiteral("语言(&L)"),
                          QStringLiteral("帮助(&H)")}));
    QCOMPARE(window.findChild<QAction *>(QStringLiteral("actionExit"))->text(), QStringLiteral("退出(&X)"));
}

void WindowTest::englishInterfaceFromTheShippedFiles() {
    // Not removed afterwards, which is why this slot is declared last.
    loadTranslations(kLanguageEnglish);
    MainWindow window;
    QCOMPARE(window.windowTitle(), QStringLiteral("Velkor Developer Tool_1.0.0.42968"));
    QCOMPARE(actionTexts(window.findChild<QMenuBar *>(QStringLiteral("menuBar"))->actions()),
             (QStringList{QStringLiteral("&File"), QStringLiteral("&Tools"), QStringLiteral("&Language"),
                          QStringLiteral("&Help")}));
    QCOMPARE(window.findChild<QPushButton *>(QStringLiteral("pushButton_lock_refresh"))->text(),
             QStringLiteral("Refresh"));
    // Until the window has shown itself and read the locks.
    QCOMPARE(window.findChild<QLabel *>(QStringLiteral("label_reading_locks"))->text(),
             QStringLiteral("Reading locks…"));

    answer_ = 1;
    window.findChild<QAction *>(QStringLiteral("actionenglish"))->trigger();
    QCOMPARE(boxes_.size(), size_t(1));
    QCOMPARE(boxes_[0].title, QStringLiteral("Notice"));
    QCOMPARE(boxes_[0].buttons, (QStringList{QStringLiteral("Now"), QStringLiteral("Later")}));
}

QTEST_MAIN(WindowTest)
#include "window_test.moc"
